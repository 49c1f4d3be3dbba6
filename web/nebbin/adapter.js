// The spectral freeze's picture: the scale's pitch grid from the kernel's status, every
// held partial at its pitch with its level, a tick where the input heard it and a line to
// the scale step it is drawn to; the freeze, activity and levels at the side.
(function () {
  const W = 1232, H = 328, X0 = 50, X1 = 1070, Y0 = 20, Y1 = 290, CMIN = -3600, CMAX = 4800;
  const NAMEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
  const cx = (cent) => X0 + (X1 - X0) * (cent - CMIN) / (CMAX - CMIN);
  const dbY = (a) => { const db = a > 1e-6 ? 20 * Math.log10(a) : -90; return Y1 - (Y1 - Y0) * Math.max(0, Math.min(1, (db + 72) / 72)); };

  function anlegen(api) {
    const E = api.extra;
    return {
      W, H,
      zeichneLive(c, RT) {
        const F = E.farben(), a = E.anz() || {}, l = a.l || [], per = a.per > 1 ? a.per : 1200;
        const grund = (a.root || 0) * 100, stufen = [0].concat(a.st || []);
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        // scale grid over the shown range, the root lines strongest
        c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "top";
        const k0 = Math.floor((CMIN - grund) / per) - 1, k1 = Math.ceil((CMAX - grund) / per) + 1;
        for (let k = k0; k <= k1; k++) {
          stufen.forEach((s, j) => {
            const cent = grund + k * per + s;
            if (cent < CMIN || cent > CMAX) return;
            const x = cx(cent);
            c.strokeStyle = j === 0 ? F.text : F.linie; c.lineWidth = j === 0 ? 2 : 1;
            c.beginPath(); c.moveTo(x, Y0); c.lineTo(x, Y1); c.stroke();
            if (j === 0) {
              c.fillStyle = F.text;
              const oktave = Math.floor(cent / 1200) + 4, pc = ((Math.round(cent / 100) % 12) + 12) % 12;
              c.fillText(NAMEN[pc] + oktave, x, Y1 + 6);
            }
          });
        }
        c.lineWidth = 1;
        // partials
        for (let i = 0; i < 64; i++) {
          const jetzt = +l[4 * i], amp = +l[4 * i + 1], ziel = +l[4 * i + 2], ein = +l[4 * i + 3];
          if (!(amp > 1e-5)) continue;
          const x = cx(jetzt), y = dbY(amp);
          c.strokeStyle = F.leise; c.setLineDash([2, 3]);
          c.beginPath(); c.moveTo(cx(ein), Y1); c.lineTo(x, y); c.stroke(); c.setLineDash([]);
          c.strokeStyle = F.lime;
          c.beginPath(); c.moveTo(cx(ziel), y - 8); c.lineTo(cx(ziel), y + 8); c.stroke();
          c.fillStyle = a.fr ? F.cyan : F.pink;
          c.fillRect(x - 2, y, 4, Y1 - y);
          c.beginPath(); c.arc(x, y, 3.5, 0, Math.PI * 2); c.fill();
        }
        // side: frozen, activity, input and wet levels
        const sx = 1100;
        c.fillStyle = a.fr ? F.cyan : F.gedaempft; c.fillRect(sx, Y0, 110, 26);
        c.fillStyle = a.fr ? F.grund : F.leise; c.textAlign = "center"; c.textBaseline = "middle";
        c.font = "700 12px 'Space Grotesk', sans-serif";
        c.fillText(a.fr ? "FROZEN" : "LISTENING", sx + 55, Y0 + 13);
        [["ACT", a.akt || 0, F.pink], ["IN", a.ip || 0, F.lime], ["WET", a.wp || 0, F.cyan], ["OUT", RT.pegel || 0, F.text]].forEach(([name, v, farbe], n) => {
          const x = sx + n * 28, top = Y0 + 40, h = (Y1 - top) * Math.max(0, Math.min(1, v));
          c.fillStyle = F.gedaempft; c.fillRect(x, top, 18, Y1 - top);
          c.fillStyle = farbe; c.fillRect(x, Y1 - h, 18, h);
          c.fillStyle = F.leise; c.font = "700 9px 'Space Grotesk', sans-serif"; c.textBaseline = "top";
          c.fillText(name, x + 9, Y1 + 6);
        });
      },
      maus: () => false,
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("nebbin", { skripte: [], anlegen });
})();
