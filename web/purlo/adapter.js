// The vocal instrument's picture: the vowel path through U O A E I with the current vowel,
// the LFO's range along it and a dot for each key that sounds; beside it the tones of set A
// by note and length, coloured by vowel. A click on a vowel sticker chooses that vowel,
// "ANY" lets every vowel play.
(function () {
  const W = 1232, H = 160, PX = 30, PB = 520, PY = 100, TX = 620, TB = 580, TY = 30, TH = 116;
  const VOKALE = ["U", "O", "A", "E", "I"];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  // Path position s (0..4) to a point: a gentle arch from U to I.
  const punkt = (s) => [PX + 20 + (PB - 40) * s / 4, PY - 46 * Math.sin(Math.PI * s / 4)];
  const STICKER = VOKALE.map((t, i) => { const [x, y] = punkt(i); return { x: x - 14, y: y - 12, b: 28, h: 24, v: i + 1, t }; });
  const EGAL = { x: PX + PB + 14, y: PY - 12, b: 48, h: 24, v: 0, t: "ANY" };

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    let geaendert = {};
    const vokal = () => (geaendert.vowel !== undefined ? geaendert.vowel : zahl("vowel", 0));
    const farbeVokal = (F, v) => [F.leise, F.cyan, F.lime, F.pink, F.text, F.rot][klemme(v | 0, 0, 5)];

    function pfad(c, F, a) {
      const v = vokal(), tiefe = zahl("ldepth", 0) / 100, mitte = v < 0.5 ? 2 : v - 1;
      T.titel(c, F, PX, 22, "VOWEL", v < 0.5 ? "ANY" : "VOWEL " + v.toFixed(2) + "  \u00b7  LFO \u00b1" + Math.round(tiefe * 200) + " %");
      c.strokeStyle = F.linie; c.lineWidth = 10; c.lineCap = "round"; c.beginPath();
      for (let k = 0; k <= 200; k++) { const [x, y] = punkt(4 * k / 200); if (k) c.lineTo(x, y); else c.moveTo(x, y); }
      c.stroke();
      // The LFO's range along the path.
      if (tiefe > 0) {
        c.strokeStyle = F.cyan; c.globalAlpha = 0.5; c.beginPath();
        const a0 = klemme(mitte - 2 * tiefe, 0, 4), a1 = klemme(mitte + 2 * tiefe, 0, 4);
        for (let k = 0; k <= 80; k++) { const [x, y] = punkt(a0 + (a1 - a0) * k / 80); if (k) c.lineTo(x, y); else c.moveTo(x, y); }
        c.stroke(); c.globalAlpha = 1;
      }
      c.lineWidth = 1; c.lineCap = "butt";
      STICKER.concat([EGAL]).forEach((k) => T.knopf(c, F, k, k.t, { fuellung: Math.round(v) === k.v && (k.v === 0) === (v < 0.5) ? F.linie : F.gedaempft }));
      if (v >= 0.5) { const [x, y] = punkt(klemme(v - 1, 0, 4)); window.VyxPunkte.punkt(c, x, y, false, { r: 6, farbe: F.pink }); }
      // The keys that sound, each off the path by its singer.
      const tasten = a && Array.isArray(a.tasten) ? a.tasten : [], band = a && Array.isArray(a.band) ? a.band : [];
      const n = a && a.vokal >= 1 ? (tasten.length ? Math.min(14, tasten.length) : Math.min(14, a.gehalten | 0)) : 0;
      for (let k = 0; k < n; k++) {
        const e = tasten[k] ? band[tasten[k][1]] : null, g = e ? e[4] | 0 : k;
        const s = klemme(a.vokal - 1 + (((37 * g) % 7) - 3) * 0.045, 0, 4), [x, y] = punkt(s), [x2] = punkt(klemme(s + 0.01, 0, 4));
        const d = 22 + 7 * (g % 3), seite = (g + k) % 2 ? 1 : -1, winkel = Math.atan2(punkt(klemme(s + 0.01, 0, 4))[1] - y, x2 - x || 1e-6);
        c.fillStyle = F.lime; c.beginPath();
        c.arc(x - Math.sin(winkel) * d * seite, y + Math.cos(winkel) * d * seite, 4, 0, 2 * Math.PI); c.fill();
      }
    }

    function toene(c, F, a) {
      const band = a && Array.isArray(a.band) ? a.band : [], si = (a && a.si) || {};
      T.titel(c, F, TX, 22, "SET A", si.da ? si.toene + " TONES  \u00b7  " + si.tasten + " KEYS  \u00b7  " + (+si.sek || 0).toFixed(1) + " S" : "NOT LOADED");
      c.fillStyle = F.gedaempft; c.fillRect(TX, TY, TB, TH);
      if (!band.length) {
        c.fillStyle = F.leise; c.font = "400 11px 'Special Elite', monospace"; c.textAlign = "center"; c.textBaseline = "middle";
        c.fillText(a && a.werk === 0 ? "no voices loaded" : "no tones in this set", TX + TB / 2, TY + TH / 2);
        return;
      }
      // Notes 24..96 across; length (up to 4 s) upward.
      const gehalten = {};
      (a.tasten || []).forEach((t) => { gehalten[t[1]] = true; });
      band.forEach((e, i) => {
        const x = TX + TB * klemme((e[0] - 24) / 72, 0, 1), h = (TH - 6) * klemme(e[2] / 4000, 0.02, 1);
        c.fillStyle = gehalten[i] ? F.text : farbeVokal(F, e[3]);
        c.fillRect(x, TY + TH - h, 2, h);
      });
    }

    return {
      W, H,
      zeichneLive(c, RT) {
        const F = E.farben(), a = E.anz();
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        pfad(c, F, a);
        toene(c, F, a);
        T.pegel(c, F, W - 22, TY, TH, RT.pegel || 0);
      },
      maus(art, x, y) {
        if (art !== "down") return false;
        const k = STICKER.concat([EGAL]).find((q) => T.trifft(q, x, y));
        if (!k) return false;
        geaendert = { vowel: k.v };
        return true;
      },
      werte: () => Object.assign({}, geaendert),
      neuLesen() { geaendert = {}; },
    };
  }
  window.MXG.register("purlo", { skripte: ["/gemeinsam/punkte.js", "/gemeinsam/bildteile.js"], anlegen });
})();
