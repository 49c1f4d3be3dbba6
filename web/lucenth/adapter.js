// The spectral effect's picture: the spectrum of the output (96 bands from 20 Hz to 20 kHz,
// in dB) under the five morph curves on the same frequency axis. The tabs choose the curve
// that is painted (Time, Feedback, Decay, Threshold, Filter); a tab is bright when a slot's
// stone reads its curve. Pressing and dragging over the spectrum paints the chosen curve
// (one "kurve" command per change), a double click puts it back to its default, "DEFAULTS"
// sends "kurven_vorgabe".
(function () {
  const W = 1232, H = 328, X = 56, B = 1040, Y = 40, HH = 250, DB_LO = -100, DB_HI = 0, RUHE_MS = 400;
  const NAMEN = ["TIME", "FEEDBACK", "DECAY", "THRESHOLD", "FILTER"], VORGABE = [0.35, 0.5, 0.5, 0.5, 0.5];
  // The stone types that read each curve: bin delay (0, 1), decay (2), trace and dynamics (3), filter (4).
  const LESER = [[2], [2], [8], [6, 13], [16]];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const TABS = NAMEN.map((n, k) => ({ x: X + k * 112, y: 10, b: 104, h: 20 }));
  const RESET = { x: X + B - 90, y: 10, b: 90, h: 20 };

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    const kurven = VORGABE.map((v) => Array(64).fill(v));
    let aktiv = 0, gesendet = -1e9, zug = null;

    const xVonPunkt = (p) => X + B * p / 63;
    const punktBei = (x) => klemme(Math.round((x - X) / B * 63), 0, 63);
    const wertBei = (y) => klemme(1 - (y - Y) / HH, 0, 1);
    const yVonWert = (v) => Y + HH * (1 - v);
    const imFeld = (x, y) => x >= X - 6 && x <= X + B + 6 && y >= Y - 6 && y <= Y + HH + 6;

    function stand() {
      const a = E.anz();
      return a && Array.isArray(a.sp) && Array.isArray(a.k) && a.k.length === 5 && a.k.every((c) => Array.isArray(c) && c.length === 64) ? a : null;
    }
    function uebernehmen(a) {
      // A status asked for before the last send shows the curve without it.
      if (zug || performance.now() - gesendet < RUHE_MS || !a || !E.frisch("kurve", "kurven_vorgabe")) return;
      a.k.forEach((c, k) => c.forEach((v, i) => { if (isFinite(v)) kurven[k][i] = klemme(+v, 0, 1); }));
    }
    function senden(k) {
      gesendet = performance.now();
      E.befehl("kurve", k + ":" + kurven[k].map((v) => v.toFixed(3)).join(","));
    }
    const gelesen = (k) => [1, 2, 3, 4].some((n) => LESER[k].includes(Math.round(zahl("s" + n + "_typ", 0))));

    function spektrum(c, F, a) {
      c.fillStyle = F.gedaempft; c.fillRect(X, Y, B, HH);
      c.font = "400 9px 'Special Elite', monospace"; c.fillStyle = F.leise; c.textBaseline = "top"; c.textAlign = "center";
      [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000].forEach((f) => {
        const x = X + B * Math.log(f / 20) / Math.log(1000);
        c.strokeStyle = F.linie; c.beginPath(); c.moveTo(x, Y); c.lineTo(x, Y + HH); c.stroke();
        c.fillText(f >= 1000 ? f / 1000 + "k" : String(f), x, Y + HH + 4);
      });
      c.textAlign = "right"; c.textBaseline = "middle";
      for (let db = DB_LO; db <= DB_HI; db += 20) c.fillText(db + " dB", X - 6, Y + HH * (DB_HI - db) / (DB_HI - DB_LO));
      if (!a || !a.sp.length) return;
      c.beginPath(); c.moveTo(X, Y + HH);
      a.sp.forEach((db, b) => c.lineTo(X + B * (b + 0.5) / a.sp.length, Y + HH * klemme((DB_HI - db) / (DB_HI - DB_LO), 0, 1)));
      c.lineTo(X + B, Y + HH); c.closePath();
      c.globalAlpha = 0.45; c.fillStyle = F.cyan; c.fill(); c.globalAlpha = 1;
    }

    function kurve(c, F, k) {
      const an = k === aktiv;
      c.strokeStyle = an ? F.lime : F.leise; c.lineWidth = an ? 3 : 1; c.globalAlpha = an ? 1 : 0.5;
      c.beginPath();
      kurven[k].forEach((v, p) => (p ? c.lineTo(xVonPunkt(p), yVonWert(v)) : c.moveTo(xVonPunkt(p), yVonWert(v))));
      c.stroke();
      if (an) { c.fillStyle = F.lime; kurven[k].forEach((v, p) => c.fillRect(xVonPunkt(p) - 2, yVonWert(v) - 2, 4, 4)); }
      c.lineWidth = 1; c.globalAlpha = 1;
    }

    return {
      W, H,
      zeichneLive(c) {
        const F = E.farben(), a = stand();
        uebernehmen(a);
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        spektrum(c, F, a);
        for (let k = 0; k < 5; k++) if (k !== aktiv) kurve(c, F, k);
        kurve(c, F, aktiv);
        TABS.forEach((t, k) => T.knopf(c, F, t, NAMEN[k], { rand: k === aktiv ? F.lime : F.linie, aus: !gelesen(k) && k !== aktiv }));
        T.knopf(c, F, RESET, "DEFAULTS");
        c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace"; c.textAlign = "right"; c.textBaseline = "middle";
        c.fillText("FFT " + (a && a.n ? a.n : "-"), X + B - 100, 20);
      },
      maus(art, x, y) {
        if (art === "up" || art === "leave") {
          if (zug) gesendet = performance.now();
          zug = null;
          return false;
        }
        if (art === "down") {
          const t = TABS.findIndex((q) => T.trifft(q, x, y));
          if (t >= 0) { aktiv = t; return false; }
          if (T.trifft(RESET, x, y)) { VORGABE.forEach((v, k) => kurven[k].fill(v)); gesendet = performance.now(); E.befehl("kurven_vorgabe", ""); return false; }
          if (!imFeld(x, y)) return false;
          zug = { letzter: punktBei(x) };
        } else if (art === "dbl") {
          if (imFeld(x, y)) { kurven[aktiv].fill(VORGABE[aktiv]); senden(aktiv); }
          zug = null;
          return false;
        } else if (art !== "move" || !zug) return false;
        // Every point between the last one and this one takes the value, so quick strokes leave no gaps.
        const i = punktBei(x), v = Math.round(wertBei(y) * 1000) / 1000;
        let geaendert = false;
        for (let j = Math.min(i, zug.letzter); j <= Math.max(i, zug.letzter); j++)
          if (kurven[aktiv][j] !== v) { kurven[aktiv][j] = v; geaendert = true; }
        zug.letzter = i;
        if (geaendert) senden(aktiv);
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("lucenth", { skripte: ["/gemeinsam/bildteile.js"], anlegen });
})();
