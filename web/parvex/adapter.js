// The singing voice's picture: the first two formants on a vowel chart (F2 falling to the
// right, F1 down, as phoneticians draw it) with the path the voice has just taken and the
// reference vowels of an adult voice; the three formants as resonance peaks over the
// spectrum, as tall as the voicing; and the articulation of the syllable that sings, with
// the syllable numbers and the held notes of the voices allowed.
(function () {
  const W = 1232, H = 188, Y0 = 26, YH = 128, VX = 40, VB = 380, SX = 460, SB = 400, AX = 900, AB = 290;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const PHASEN = ["REST", "ONSET", "VOWEL", "CODA", "RELEASE"];
  // Vowel chart bounds in Hz: F2 2600 .. 600 across, F1 200 .. 950 down, both on log scales.
  const F2 = [2600, 600], F1 = [200, 950];
  // Reference vowels (F1, F2) of an adult male voice.
  const VOKALE = [["i", 270, 2290], ["\u026a", 390, 1990], ["\u025b", 530, 1840], ["\u00e6", 660, 1720], ["\u0251", 730, 1090],
    ["\u0254", 570, 840], ["\u028a", 440, 1020], ["u", 300, 870], ["\u028c", 640, 1190], ["\u0259", 500, 1500]];
  const SPUR = 48;

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    const spur = [];
    const log = (v, [a, b]) => Math.log(v / a) / Math.log(b / a);
    const px = (f2) => VX + VB * klemme(log(f2, F2), 0, 1), py = (f1) => Y0 + YH * klemme(log(f1, F1), 0, 1);

    const titel = (c, F, x, text, neben) => T.titel(c, F, x, Y0 - 6, text, neben);

    function vokalkarte(c, F, a) {
      c.fillStyle = F.gedaempft; c.fillRect(VX, Y0, VB, YH);
      c.strokeStyle = F.linie;
      [2000, 1500, 1000].forEach((f) => { c.beginPath(); c.moveTo(px(f), Y0); c.lineTo(px(f), Y0 + YH); c.stroke(); });
      [300, 500, 700].forEach((f) => { c.beginPath(); c.moveTo(VX, py(f)); c.lineTo(VX + VB, py(f)); c.stroke(); });
      c.fillStyle = F.leise; c.font = "400 13px 'Special Elite', monospace"; c.textAlign = "center"; c.textBaseline = "middle";
      VOKALE.forEach(([z, f1, f2]) => c.fillText(z, px(f2), py(f1)));
      c.font = "400 9px 'Special Elite', monospace"; c.textBaseline = "top";
      [[2000, "2K"], [1500, "1.5K"], [1000, "1K"]].forEach(([f, t]) => c.fillText(t, px(f), Y0 + YH + 4));
      c.textAlign = "left";
      c.fillText("F2 \u2190", VX, Y0 + YH + 4);
      // The path: newest brightest; a voice that is silent leaves no point.
      const f = a && Array.isArray(a.formanten) ? a.formanten.map(Number) : [0, 0, 0], laut = a && +a.pegel > 1e-4 && f[0] > 0 && f[1] > 0;
      if (laut) spur.push([f[0], f[1]]);
      else if (spur.length) spur.shift();
      while (spur.length > SPUR) spur.shift();
      for (let i = 1; i < spur.length; i++) {
        c.globalAlpha = i / spur.length; c.strokeStyle = F.cyan; c.lineWidth = 1.5;
        c.beginPath(); c.moveTo(px(spur[i - 1][1]), py(spur[i - 1][0])); c.lineTo(px(spur[i][1]), py(spur[i][0])); c.stroke();
      }
      c.globalAlpha = 1; c.lineWidth = 1;
      if (laut) {
        c.fillStyle = F.pink; c.beginPath(); c.arc(px(f[1]), py(f[0]), 6, 0, 2 * Math.PI); c.fill();
      }
      titel(c, F, VX, "VOWEL", laut ? "F1 " + Math.round(f[0]) + " HZ  ·  F2 " + Math.round(f[1]) + " HZ" : "SILENT");
    }

    // Three resonance peaks (bandwidths widening with the formant) on 100 Hz .. 5 kHz.
    function spektrum(c, F, a) {
      const f = a && Array.isArray(a.formanten) ? a.formanten.map((v) => +v || 0) : [0, 0, 0];
      const pegel = klemme(a ? +a.pegel || 0 : 0, 0, 1), fx = (v) => SX + SB * Math.log(v / 100) / Math.log(50);
      const breite = [90, 120, 170], farbe = [F.pink, F.cyan, F.lime];
      c.fillStyle = F.gedaempft; c.fillRect(SX, Y0, SB, YH);
      c.strokeStyle = F.linie;
      [300, 1000, 3000].forEach((v) => { c.beginPath(); c.moveTo(fx(v), Y0); c.lineTo(fx(v), Y0 + YH); c.stroke(); });
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "center"; c.textBaseline = "top";
      [[300, "300"], [1000, "1K"], [3000, "3K"]].forEach(([v, t]) => c.fillText(t, fx(v), Y0 + YH + 4));
      const hoehe = (YH - 14) * Math.max(0.04, pegel);
      c.strokeStyle = pegel > 1e-4 ? F.text : F.leise; c.lineWidth = 2; c.beginPath();
      for (let i = 0; i <= 200; i++) {
        const v = 100 * Math.pow(50, i / 200);
        let h = 0;
        f.forEach((fi, k) => { if (fi > 0) h = Math.max(h, 1 / (1 + Math.pow((v - fi) / breite[k], 2)) * (1 - 0.2 * k)); });
        const y = Y0 + YH - 4 - hoehe * h;
        if (i) c.lineTo(fx(v), y); else c.moveTo(fx(v), y);
      }
      c.stroke(); c.lineWidth = 1;
      f.forEach((fi, k) => {
        if (!(fi > 0)) return;
        c.fillStyle = farbe[k]; c.fillRect(fx(klemme(fi, 100, 5000)) - 1, Y0 + 2, 2, 8);
        c.font = "700 9px 'Space Grotesk', sans-serif"; c.textBaseline = "top"; c.fillText("F" + (k + 1), fx(klemme(fi, 100, 5000)), Y0 + 12);
      });
      titel(c, F, SX, "FORMANTS", "F3 " + Math.round(f[2]) + " HZ  ·  VOICING " + Math.round(pegel * 100) + " %  ·  " + E.wertText("era"));
    }

    // The articulation: phase lamps, the syllable numbers and the held notes.
    function artikulation(c, F, a) {
      const phase = a ? klemme(a.phase | 0, 0, 4) : 0, b = (AB - 4 * 4) / 5;
      PHASEN.forEach((t, i) => {
        const x = AX + i * (b + 4), an = i === phase;
        c.fillStyle = an ? [F.linie, F.cyan, F.pink, F.lime, F.leise][i] : F.gedaempft;
        c.fillRect(x, Y0, b, 22);
        c.fillStyle = !an ? F.leise : i ? F.grund : F.text;
        c.font = "700 9px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "middle";
        c.fillText(t, x + b / 2, Y0 + 12);
      });
      const silbe = a && Number.isInteger(a.silbe) ? a.silbe : -1, naechste = a && Number.isInteger(a.naechste) ? a.naechste : 0;
      c.fillStyle = silbe >= 0 ? F.pink : F.leise; c.font = "400 44px 'Anton', Impact, sans-serif"; c.textAlign = "left"; c.textBaseline = "top";
      c.fillText(silbe >= 0 ? String(silbe + 1) : "\u2013", AX, Y0 + 34);
      c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace";
      c.fillText("SYLLABLE SINGING", AX, Y0 + 86);
      c.fillStyle = F.cyan; c.font = "400 44px 'Anton', Impact, sans-serif";
      c.fillText(String(naechste + 1), AX + 150, Y0 + 34);
      c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace";
      c.fillText("NEXT NOTE SINGS", AX + 150, Y0 + 86);
      const n = klemme(Math.round(zahl("voices", 4)), 1, 4), g = a ? a.gehalten | 0 : 0;
      for (let i = 0; i < 4; i++) {
        c.globalAlpha = i < n ? 1 : 0.25;
        c.fillStyle = i < g ? F.lime : F.linie;
        c.fillRect(AX + i * 16, Y0 + YH - 8, 12, 8);
      }
      c.globalAlpha = 1;
      c.fillStyle = F.leise; c.textBaseline = "top";
      c.fillText(g + " HELD", AX + 70, Y0 + YH - 9);
      titel(c, F, AX, "SYLLABLE", "SPEED " + E.wertText("speed") + "  ·  OCTAVE " + E.wertText("octave"));
    }

    return {
      W, H,
      zeichneLive(c, RT) {
        const F = E.farben(), a = E.anz();
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        vokalkarte(c, F, a);
        spektrum(c, F, a);
        artikulation(c, F, a);
        T.pegel(c, F, W - 22, Y0, YH, RT.pegel || 0);
      },
      maus: () => false,
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("parvex", { skripte: ["/gemeinsam/bildteile.js"], anlegen });
})();
