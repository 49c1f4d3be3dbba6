// The Walsh synth's picture: on the left the 63 slot weights of the program's tables after
// the spectral window (the window itself as a curve over them), on the right the 64-step
// staircase those weights sum to, read through the dyadic shift. Soft and loud table (or
// the four morph tables) are drawn together, as a held note at full slot envelopes plays
// them. The cells come from the chosen program of the generated data.
(function () {
  const W = 1232, H = 208, BX0 = 40, BX1 = 580, SX0 = 660, SX1 = 1190, Y0 = 22, Y1 = 176, YM = (Y0 + Y1) / 2;
  const ERSTE_ZELLE = 37, FAMILIEN = ["soft", "loud", "p1", "p2", "p3", "p4"];
  const gray = (k) => k ^ (k >> 1);
  const bitrev6 = (k) => { let r = 0; for (let b = 0; b < 6; b++) if (k & (1 << b)) r |= 1 << (5 - b); return r; };
  // Slot -> Hadamard index for the orderings "Walsh", "Paley", "Hadamard".
  const ORDNUNG = [(k) => bitrev6(gray(k)), (k) => bitrev6(k), (k) => k];

  // Spectral weight window over the slots, as the engine shapes the tables.
  function fenster(E) {
    const c = Math.max(+E.param("center") || 0, 0.01), b = +E.param("width"), tilt = +E.param("tilt") || 0;
    const cs = +E.param("calsal") || 0, w = new Array(64).fill(0);
    for (let k = 1; k < 64; k++) {
      const g = b >= 64 ? 1 : Math.exp(-0.5 * Math.pow((k - c) / Math.max(b, 0.01), 2));
      const t = Math.pow(10, tilt * Math.log2(k / c) / 20);
      const cal = k % 2 === 0 ? 1 + Math.min(cs, 0) : 1 - Math.max(cs, 0);
      w[k] = g * t * cal;
    }
    return w;
  }

  // Table f of the chosen program (the starting values where a program names none).
  function tabelle(f, programm) {
    const D = window.VYX_DATEN || { params: [], programme: [] }, werte = (D.programme[programm] || {}).werte || [];
    const t = new Array(64).fill(0);
    for (let k = 1; k < 64; k++) {
      const i = ERSTE_ZELLE + 64 * f + k, v = werte[i];
      t[k] = v != null && isFinite(v) ? v : (D.params[i] ? D.params[i].start : 0);
    }
    return t;
  }

  // Weights into Walsh-Hadamard order, a fast transform, then the dyadic shift at d.
  function treppe(e, ordnung, d) {
    const x = new Array(64).fill(0), abb = ORDNUNG[ordnung] || ORDNUNG[0];
    for (let k = 1; k < 64; k++) x[abb(k)] = e[k];
    for (let h = 1; h < 64; h <<= 1)
      for (let i = 0; i < 64; i += 2 * h)
        for (let j = i; j < i + h; j++) { const a = x[j], b = x[j + h]; x[j] = a + b; x[j + h] = a - b; }
    d -= 64 * Math.floor(d / 64);
    const i = Math.floor(d), fr = d - i, j = i === 63 ? 0 : i + 1, y = new Array(64);
    for (let n = 0; n < 64; n++) y[n] = (1 - fr) * x[n ^ gray(i)] + fr * x[n ^ gray(j)];
    return y;
  }

  function anlegen(api) {
    const E = api.extra;
    // Shift modulation for the picture: the LFO's triangle, saw or a held random step.
    function modulation(t) {
      if (Math.floor(+E.param("dmode") || 0) !== 1) return 0;
      const ph = (t * (+E.param("drate") || 0)) % 1, form = Math.round(+E.param("dshape") || 0);
      if (form === 1) return 2 * ph - 1;
      if (form === 2) { const n = Math.floor(t * (+E.param("drate") || 0)); return Math.sin(n * 12.9898) * 0.5 + Math.sin(n * 78.233) * 0.5; }
      return 1 - 4 * Math.abs(ph - 0.5);
    }
    return {
      W, H,
      zeichneLive(c, RT, t) {
        const F = E.farben(), programm = E.preset(), w = fenster(E);
        const morph = (+E.param("morph") || 0) >= 0.5, ordnung = Math.round(+E.param("order") || 0);
        const d = (+E.param("dyad") || 0) + (+E.param("ddepth") || 0) * modulation(t);
        const familien = morph ? [2, 3, 4, 5] : [0, 1], farbe = morph ? [F.pink, F.cyan, F.lime, F.text] : [F.cyan, F.pink];
        const gewichte = familien.map((f) => tabelle(f, programm).map((v, k) => v * w[k]));
        const treppen = gewichte.map((e) => treppe(e, ordnung, d));
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        c.font = "700 10px 'Space Grotesk', sans-serif"; c.textBaseline = "middle";
        // slot weights
        const gMax = Math.max(1e-9, ...gewichte.map((e) => Math.max(...e.map(Math.abs))));
        const sb = (BX1 - BX0) / 63;
        c.strokeStyle = F.linie; c.beginPath(); c.moveTo(BX0, YM); c.lineTo(BX1, YM); c.stroke();
        gewichte.forEach((e, n) => {
          c.fillStyle = farbe[n]; c.globalAlpha = n === gewichte.length - 1 ? 0.9 : 0.45;
          const breite = sb / gewichte.length;
          for (let k = 1; k < 64; k++) {
            const h = (Y1 - Y0) / 2 * e[k] / gMax, x = BX0 + (k - 1) * sb + n * breite;
            c.fillRect(x, h >= 0 ? YM - h : YM, Math.max(1, breite - 0.5), Math.abs(h));
          }
        });
        c.globalAlpha = 1;
        const wMax = Math.max(1e-9, ...w);
        c.strokeStyle = F.text; c.setLineDash([3, 3]); c.beginPath();
        for (let k = 1; k < 64; k++) {
          const x = BX0 + (k - 0.5) * sb, y = YM - (Y1 - Y0) / 2 * w[k] / wMax;
          if (k === 1) c.moveTo(x, y); else c.lineTo(x, y);
        }
        c.stroke(); c.setLineDash([]);
        c.fillStyle = F.leise; c.textAlign = "left";
        c.fillText("SLOT 1", BX0, Y1 + 16);
        c.textAlign = "right"; c.fillText("63", BX1, Y1 + 16);
        c.textAlign = "center"; c.fillText("WEIGHTS \u00b7 " + E.wertText("order").toUpperCase() + " ORDER \u00b7 WINDOW", (BX0 + BX1) / 2, 10);
        // staircase
        const sMax = Math.max(1e-9, ...treppen.map((y) => Math.max(...y.map(Math.abs))));
        const st = (SX1 - SX0) / 64;
        c.strokeStyle = F.linie; c.strokeRect(SX0, Y0, SX1 - SX0, Y1 - Y0);
        c.beginPath(); c.moveTo(SX0, YM); c.lineTo(SX1, YM); c.stroke();
        treppen.forEach((y, n) => {
          c.strokeStyle = farbe[n]; c.lineWidth = n === treppen.length - 1 ? 2 : 1.5;
          c.globalAlpha = n === treppen.length - 1 ? 1 : 0.55;
          c.beginPath();
          for (let i = 0; i < 64; i++) {
            const yy = YM - (Y1 - Y0) / 2 * 0.95 * y[i] / sMax;
            if (i === 0) c.moveTo(SX0, yy); else c.lineTo(SX0 + i * st, yy);
            c.lineTo(SX0 + (i + 1) * st, yy);
          }
          c.stroke();
        });
        c.globalAlpha = 1; c.lineWidth = 1;
        c.fillStyle = F.text; c.textAlign = "center";
        c.fillText("STAIRCASE \u00b7 64 STEPS \u00b7 SHIFT " + (d - 64 * Math.floor(d / 64)).toFixed(1), (SX0 + SX1) / 2, 10);
        c.textAlign = "left"; c.fillStyle = F.leise;
        const namen = morph ? ["P1", "P2", "P3", "P4"] : ["SOFT", "LOUD"];
        namen.forEach((nm, n) => { c.fillStyle = farbe[n]; c.fillText(nm, SX0 + n * 48, Y1 + 16); });
        c.fillStyle = F.leise; c.textAlign = "right";
        c.fillText(E.wertText("engine").toUpperCase(), SX1, Y1 + 16);
        // output level
        c.fillStyle = F.gedaempft; c.fillRect(W - 22, Y0, 10, Y1 - Y0);
        const lh = (Y1 - Y0) * Math.min(1, RT.pegel);
        c.fillStyle = F.lime; c.fillRect(W - 22, Y1 - lh, 10, lh);
      },
      maus: () => false,
      werte: () => ({}),
      neuLesen() {},
    };
  }
  // treppe is handed out too, so the page test can hold it to the engine's staircase.
  window.MXG.register("quadrev", { skripte: [], anlegen, treppe });
})();
