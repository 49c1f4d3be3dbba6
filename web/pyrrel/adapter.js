// The resynthesis instrument's picture: the output spectrum with the sweep comb and the
// tame cuts over it and the source's envelope as a line; the captured stem with its loop
// head; the output's Lissajous figure and correlation; and a two-octave keyboard that
// plays the instrument (a press sends "note_on", the release "note_off").
(function () {
  const W = 1232, H = 300, Y0 = 30, BH = 180, SX = 10, SB = 620, TX = 650, TB = 340, LX = 1010, LB = 180;
  const KY = 236, KH = 56, KX = 10, KB = 1180, TIEF = 48, TASTEN = 24;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const zahl = (v) => (Number.isFinite(+v) ? +v : 0);
  const schwarz = (t) => [1, 3, 6, 8, 10].includes(((t % 12) + 12) % 12);

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const P = (window.VyxPyrrel = window.VyxPyrrel || {});
    const befehl = (n, w) => (P.befehl ? P.befehl(n, w) : E.befehl(n, String(w)));
    let gedrueckt = -1;

    function spektrum(c, F, a) {
      c.fillStyle = F.gedaempft; c.fillRect(SX, Y0, SB, BH);
      const spec = Array.isArray(a.spec) ? a.spec : [], b = SB / 64;
      for (let k = 0; k < 64; k++) {
        const h = BH * klemme((zahl(spec[k]) + 60) / 60, 0, 1);
        c.fillStyle = F.lime; c.globalAlpha = 0.75;
        c.fillRect(SX + k * b + 1, Y0 + BH - h, Math.max(1, b - 2), h);
        const cut = Array.isArray(a.tame) ? klemme(zahl(a.tame[k]), 0, 1) : 0;
        if (cut > 0.01) { c.fillStyle = F.pink; c.globalAlpha = 0.85; c.fillRect(SX + k * b + 1, Y0 + BH - h, Math.max(1, b - 2), Math.min(h, cut * 40)); }
      }
      c.globalAlpha = 1;
      const linie = (werte, n, y, farbe) => {
        if (!Array.isArray(werte) || werte.length !== n) return;
        c.strokeStyle = farbe; c.lineWidth = 2; c.beginPath();
        for (let k = 0; k < n; k++) {
          const x = SX + (SB * (k + 0.5)) / n, yy = y(zahl(werte[k]));
          if (k) c.lineTo(x, yy); else c.moveTo(x, yy);
        }
        c.stroke();
      };
      linie(a.sweep, 64, (v) => Y0 + BH * (1 - klemme(v, 0, 1)) * 0.5, F.cyan);
      linie(a.ceps, 32, (v) => Y0 + BH * (1 - klemme(v / 2, 0, 1)), F.text);
      T.titel(c, F, SX, Y0 - 6, "SPECTRUM", "ENVELOPE (LINE) \u00b7 SWEEP (CYAN) \u00b7 TAME " + zahl(a.tameDb).toFixed(1) + " DB");
    }

    function stem(c, F, a) {
      c.fillStyle = F.gedaempft; c.fillRect(TX, Y0, TB, BH);
      const st = Array.isArray(a.stem) ? a.stem : [], b = TB / 64, mitte = Y0 + BH / 2;
      c.fillStyle = a.capOn ? F.pink : F.text; c.globalAlpha = a.capOn ? 0.9 : 0.5;
      for (let k = 0; k < 64; k++) {
        const h = (BH / 2 - 4) * klemme(zahl(st[k]), 0, 1);
        c.fillRect(TX + k * b, mitte - h, Math.max(1, b - 1), 2 * h);
      }
      c.globalAlpha = 1;
      if (a.capOn) {
        const x = TX + TB * klemme(zahl(a.capHead), 0, 1);
        c.strokeStyle = F.lime; c.lineWidth = 2;
        c.beginPath(); c.moveTo(x, Y0); c.lineTo(x, Y0 + BH); c.stroke();
      }
      T.titel(c, F, TX, Y0 - 6, "STEM", a.capOn ? "LOOPING" : "CAPTURING");
    }

    function lissajous(c, F, a) {
      c.fillStyle = F.gedaempft; c.fillRect(LX, Y0, LB, BH);
      const l = Array.isArray(a.lissL) ? a.lissL : [], r = Array.isArray(a.lissR) ? a.lissR : [];
      const mx = LX + LB / 2, my = Y0 + BH / 2, s = Math.min(LB, BH) / 2 - 6;
      c.strokeStyle = F.linie; c.beginPath(); c.moveTo(mx, Y0); c.lineTo(mx, Y0 + BH); c.moveTo(LX, my); c.lineTo(LX + LB, my); c.stroke();
      c.fillStyle = F.cyan;
      for (let i = 0; i < Math.min(l.length, r.length); i++) {
        const sx = klemme(zahl(l[i]) - zahl(r[i]), -1, 1) * 0.7, sy = klemme(zahl(l[i]) + zahl(r[i]), -1, 1) * 0.7;
        c.fillRect(mx + sx * s - 1.5, my - sy * s - 1.5, 3, 3);
      }
      T.titel(c, F, LX, Y0 - 6, "STEREO", "CORR " + zahl(a.corr).toFixed(2));
    }

    function tastatur(c, F, a) {
      const weisse = [];
      for (let t = TIEF; t < TIEF + TASTEN; t++) if (!schwarz(t)) weisse.push(t);
      const b = KB / weisse.length;
      const spielt = (t) => t === gedrueckt || (a.vox > 0 && t === a.note);
      weisse.forEach((t, i) => {
        c.fillStyle = spielt(t) ? F.lime : F.text; c.globalAlpha = spielt(t) ? 1 : 0.85;
        c.fillRect(KX + i * b + 1, KY, b - 2, KH);
      });
      c.globalAlpha = 1;
      for (let t = TIEF; t < TIEF + TASTEN; t++) {
        if (!schwarz(t)) continue;
        const i = weisse.filter((w) => w < t).length;
        c.fillStyle = spielt(t) ? F.lime : F.grund;
        c.fillRect(KX + i * b - b * 0.3, KY, b * 0.6, KH * 0.6);
      }
    }

    function tasteBei(x, y) {
      if (y < KY || y > KY + KH || x < KX || x > KX + KB) return -1;
      const weisse = [];
      for (let t = TIEF; t < TIEF + TASTEN; t++) if (!schwarz(t)) weisse.push(t);
      const b = KB / weisse.length;
      if (y < KY + KH * 0.6)
        for (let t = TIEF; t < TIEF + TASTEN; t++) {
          if (!schwarz(t)) continue;
          const i = weisse.filter((w) => w < t).length, x0 = KX + i * b - b * 0.3;
          if (x >= x0 && x <= x0 + b * 0.6) return t;
        }
      return weisse[klemme(Math.floor((x - KX) / b), 0, weisse.length - 1)];
    }

    function loslassen() {
      if (gedrueckt >= 0) befehl("note_off", gedrueckt);
      gedrueckt = -1;
    }

    return {
      W, H,
      zeichneLive(c, RT) {
        const F = E.farben(), a = E.anz() || {};
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        spektrum(c, F, a);
        stem(c, F, a);
        lissajous(c, F, a);
        tastatur(c, F, a);
        const quelle = a.userValid ? a.userName : "BUILT-IN";
        T.titel(c, F, KX, KY - 8, "KEYS", (a.scLabel || "") + "  \u00b7  F0 " + zahl(a.f0).toFixed(1) + " HZ  \u00b7  USER " + (quelle || "") +
          "  \u00b7  LATENCY " + (a.lat | 0));
        T.pegel(c, F, W - 22, Y0, BH, RT.pegel || 0);
      },
      maus(art, x, y) {
        if (art === "down") {
          const t = tasteBei(x, y);
          if (t < 0) return false;
          loslassen();
          gedrueckt = t;
          befehl("note_on", t + ":0.9");
          return false;
        }
        if (art === "move" && gedrueckt >= 0) {
          const t = tasteBei(x, y);
          if (t >= 0 && t !== gedrueckt) { loslassen(); gedrueckt = t; befehl("note_on", t + ":0.9"); }
          return false;
        }
        if (art === "up" || art === "leave") loslassen();
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("pyrrel", { skripte: ["/gemeinsam/bildteile.js"], anlegen });
})();
