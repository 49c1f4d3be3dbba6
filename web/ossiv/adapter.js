// The resonator's picture: three octaves of the scale the page sees (a major scale on the
// root, which is what the module follows without a leader), and the four voices at their
// steps, moved by their accent counters, with their partials as a comb.
(function () {
  const W = 1232, H = 168, X0 = 40, X1 = 1190, Y0 = 22, Y1 = 128, OKTAVEN = 4;
  const DUR = [0, 2, 4, 5, 7, 9, 11], NAMEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
  const STIMMEN = ["a", "b", "c", "d"];
  const px = (halbton) => X0 + (X1 - X0) * halbton / (12 * OKTAVEN);

  function anlegen(api) {
    const E = api.extra, gezeigt = [0, 0, 0, 0];
    // Semitones above the lowest C for a scale step (1-based), the page's view of the engine's grid.
    function halbton(stufe, okt, grund) {
      const s = Math.floor(stufe + 0.5) - 1, o = Math.floor(s / 7), d = ((s % 7) + 7) % 7;
      return 12 + grund + (o + okt) * 12 + DUR[d];
    }
    return {
      W, H,
      zeichneLive(c, RT, t) {
        const F = E.farben(), a = E.anz() || {}, cur = a.cur || [0, 0, 0, 0], grund = E.root ? E.root() : 0;
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        // scale grid
        c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "top";
        for (let h = 0; h <= 12 * OKTAVEN; h++) {
          const pc = ((h - grund) % 12 + 12) % 12, inSkala = DUR.indexOf(pc) >= 0, x = px(h);
          c.strokeStyle = pc === 0 ? F.text : inSkala ? F.leise : F.linie;
          c.lineWidth = pc === 0 ? 2 : 1;
          c.beginPath(); c.moveTo(x, Y0); c.lineTo(x, Y1); c.stroke();
          if (inSkala) { c.fillStyle = pc === 0 ? F.text : F.leise; c.fillText(NAMEN[h % 12], x, Y1 + 4); }
        }
        c.lineWidth = 1;
        STIMMEN.forEach((v, i) => {
          const an = (+E.param("v" + v + "_on") || 0) >= 0.5, pegel = +E.param("v" + v + "_level") || 0;
          const stufe = (+E.param("v" + v + "_step") || 1) + (+E.param("v" + v + "_acc") || 0) * (+cur[i] || 0);
          const ziel = halbton(stufe, +E.param("v" + v + "_oct") || 0, grund);
          gezeigt[i] += (ziel - gezeigt[i]) * (Math.abs(ziel - gezeigt[i]) > 24 ? 1 : 0.35);
          const x = px(Math.max(0, Math.min(12 * OKTAVEN, gezeigt[i]))), y = Y0 + 14 + i * 26;
          const farbe = [F.pink, F.lime, F.cyan, F.rot][i];
          c.globalAlpha = an ? 1 : 0.3;
          // partials: a comb above the voice's pitch, fading
          c.strokeStyle = farbe;
          for (let k = 2; k <= 6; k++) {
            const xk = px(gezeigt[i] + 12 * Math.log2(k));
            if (xk > X1) break;
            c.globalAlpha = (an ? 1 : 0.3) * (0.6 / k) * (0.4 + pegel);
            c.beginPath(); c.moveTo(xk, y - 6); c.lineTo(xk, y + 6); c.stroke();
          }
          c.globalAlpha = an ? 1 : 0.3;
          c.fillStyle = farbe;
          c.beginPath(); c.arc(x, y, 5 + 5 * pegel * (0.6 + 0.4 * Math.min(1, RT.pegel * 3)), 0, Math.PI * 2); c.fill();
          c.fillStyle = F.text; c.textAlign = "left"; c.textBaseline = "middle";
          c.fillText(v.toUpperCase() + "  " + E.wertText("v" + v + "_type") + "  #" + (+cur[i] || 0), x + 12, y);
          c.globalAlpha = 1;
        });
        void t;
      },
      maus: () => false,
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("ossiv", { skripte: [], anlegen });
})();
