// The additive synth's picture: the 64 partials the newest sounding voice aims at, in dB
// to the strongest, over the program's soft and loud spectra (the velocity blend without
// morph); the 128-point formant curve over pitch with the places the partials read it,
// moved by the formant shift; and the voices, the pitch, the reference and the analysis.
(function () {
  const W = 1232, H = 198, Y0 = 26, YH = 140, SX = 40, SB = 640, FX = 720, FB = 300, IX = 1060, IB = 130, DB = 60;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const zahlVon = (v, d) => (isFinite(+v) ? +v : d);
  const reihe = (a, n) => (Array.isArray(a) && a.length === n ? a.map((v) => zahlVon(v, 0)) : null);

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => zahlVon(E.param(id), d);

    const titel = (c, F, x, text, neben) => T.titel(c, F, x, Y0 - 6, text, neben);
    const hoehe = (v, ref) => Y0 + YH * klemme(-20 * Math.log10(Math.max(Math.abs(v), 1e-12) / ref) / DB, 0, 1);
    const groesste = (w) => Math.max(1e-12, ...w.map(Math.abs));

    function spektrum(c, F, a) {
      const teile = reihe(a && a.a, 64), soft = reihe(a && a.soft, 64), loud = reihe(a && a.loud, 64), b = SB / 64;
      const ersterTon = zahl("hrange", 0) >= 0.5 ? 65 : 1, morph = zahl("morph", 0) >= 0.5;
      c.fillStyle = F.gedaempft; c.fillRect(SX, Y0, SB, YH);
      c.strokeStyle = F.linie;
      for (let d = 12; d < DB; d += 12) { const y = Y0 + YH * d / DB; c.beginPath(); c.moveTo(SX, y); c.lineTo(SX + SB, y); c.stroke(); }
      // the program's spectra, as outlines
      if (soft && loud && !morph) {
        const ref = groesste(loud.concat(soft));
        [[soft, F.cyan], [loud, F.pink]].forEach(([w, farbe]) => {
          c.strokeStyle = farbe; c.lineWidth = 1.5; c.globalAlpha = 0.8; c.beginPath();
          w.forEach((v, k) => { const x = SX + (k + 0.5) * b, y = hoehe(v, ref); if (k) c.lineTo(x, y); else c.moveTo(x, y); });
          c.stroke(); c.globalAlpha = 1; c.lineWidth = 1;
        });
      }
      const klingt = teile && a.akt > 0 && teile.some((v) => v !== 0);
      if (klingt) {
        const ref = groesste(teile);
        teile.forEach((v, k) => {
          const y = hoehe(v, ref);
          c.fillStyle = k % 2 ? F.lime : F.text;
          c.fillRect(SX + k * b + 1, y, b - 2, Y0 + YH - y);
        });
      }
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textBaseline = "top"; c.textAlign = "center";
      [0, 15, 31, 47, 63].forEach((k) => c.fillText(String(ersterTon + k), SX + (k + 0.5) * b, Y0 + YH + 6));
      c.textAlign = "right"; c.textBaseline = "middle";
      for (let d = 0; d <= DB; d += 24) c.fillText(-d + " DB", SX - 4, Y0 + YH * d / DB);
      titel(c, F, SX, "PARTIALS", (klingt ? "SOUNDING" : "NOTHING SOUNDING") + "  ·  " + (morph ? "MORPH AT " + zahlVon(a && a.mp, 0).toFixed(2) :
        "SOFT AND LOUD SPECTRA") + "  ·  LOW " + E.wertText("hlo") + "  ·  HIGH " + E.wertText("hhi"));
    }

    // The curve's point i is read by a partial of frequency f at i = 12 log2(f / 440) + 70 - shift.
    function formant(c, F, a) {
      const form = reihe(a && a.form, 128), schieb = zahlVon(a && a.fv, zahl("fbias", 0)), f0 = zahlVon(a && a.f0, 0);
      c.fillStyle = F.gedaempft; c.fillRect(FX, Y0, FB, YH);
      const x = (i) => FX + FB * klemme(i, 0, 127) / 127;
      if (form) {
        const oben = Math.max(1, ...form), y = (v) => Y0 + 6 + (YH - 12) * (1 - klemme(v / oben, 0, 1));
        c.strokeStyle = F.pink; c.lineWidth = 2; c.beginPath();
        form.forEach((v, i) => { if (i) c.lineTo(x(i), y(v)); else c.moveTo(x(i), y(v)); });
        c.stroke(); c.lineWidth = 1;
        if (a && a.akt > 0 && f0 > 0) {
          const stretch = zahl("stretch", 0), ersterTon = zahl("hrange", 0) >= 0.5 ? 65 : 1;
          c.strokeStyle = F.lime;
          for (let k = 0; k < 64; k++) {
            const n = ersterTon + k, f = Math.sqrt(stretch * n * n + 1) * n * f0;
            if (f >= 21600) break;
            const i = klemme(12 * Math.log2(f / 440) + 70 - schieb, 0, 127), j = Math.min(Math.floor(i), 126);
            const g = form[j] + (i - j) * (form[j + 1] - form[j]);
            c.beginPath(); c.moveTo(x(i), Y0 + YH); c.lineTo(x(i), y(g)); c.stroke();
          }
        }
      }
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textBaseline = "top"; c.textAlign = "center";
      [[70 - 36, "110"], [70, "440"], [70 + 36, "3.5K"]].forEach(([i, t]) => c.fillText(t, x(i), Y0 + YH + 6));
      titel(c, F, FX, "FORMANT", "SHIFT " + schieb.toFixed(1) + (E.wertText("fmode") ? "  ·  " + E.wertText("fmode").toUpperCase() : ""));
    }

    function stimmen(c, F, a) {
      const akt = a ? a.akt | 0 : 0, v = a ? a.v | 0 : 0, n = klemme(Math.round(zahl("voices", 8)), 1, 8);
      for (let i = 0; i < 8; i++) {
        c.globalAlpha = i < n ? 1 : 0.25;
        c.fillStyle = i < akt ? (i < v ? F.lime : F.cyan) : F.linie;
        c.fillRect(IX + i * 16, Y0 + 4, 12, 12);
      }
      c.globalAlpha = 1;
      c.fillStyle = F.text; c.font = "700 22px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "top";
      c.fillText(a && akt > 0 && a.f0 > 0 ? (+a.f0).toFixed(1) : "--", IX, Y0 + 30);
      c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace";
      c.fillText("HZ, NEWEST VOICE", IX, Y0 + 58);
      c.fillText("A4 " + Math.round(zahlVon(a && a.a4, 440)) + " HZ", IX, Y0 + 80);
      const rs = a ? a.rs | 0 : 0;
      c.fillText(rs === 2 ? "ANALYSING" : rs === 100 ? "ANALYSED TABLE" : rs === -1 ? "ANALYSIS FAILED" : "", IX, Y0 + 98);
      titel(c, F, IX, "VOICES", akt + " OF " + n);
    }

    return {
      W, H,
      zeichneLive(c, RT) {
        const F = E.farben(), a = E.anz();
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        spektrum(c, F, a);
        formant(c, F, a);
        stimmen(c, F, a);
        T.pegel(c, F, W - 22, Y0, YH, RT.pegel || 0);
      },
      maus: () => false,
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("harlune", { skripte: ["/gemeinsam/bildteile.js"], anlegen });
})();
