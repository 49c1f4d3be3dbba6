// The reverb's picture: its 4, 8 or 16 delay lines as lanes whose lengths follow the room
// size (relative lengths designed for the picture), the pre-delay before them, pulses
// of the output level running along them, and the decay curve coloured by the damping.
(function () {
  const W = 1232, H = 228, LX = 150, LX1 = 760, CX = 820, CX1 = 1200, Y0 = 20, Y1 = 196;
  // Relative lengths of 16 lines, mutually prime-ish like a network's (drawn, not measured).
  const LAENGEN = [0.53, 0.61, 0.67, 0.71, 0.74, 0.79, 0.83, 0.86, 0.89, 0.91, 0.93, 0.95, 0.97, 0.98, 0.99, 1.0];

  function anlegen(api) {
    const E = api.extra;
    const zahl = () => [4, 8, 16][Math.max(0, Math.min(2, Math.round(+E.param("lines") || 0)))];
    // Decay time for the picture: 0.2 s at 0 % to about 20 s at 100 %, longer with room size.
    const nachhall = () => 0.2 * Math.pow(100, (+E.param("decay") || 0) / 100) * (0.5 + (+E.param("size") || 0) / 100);
    return {
      W, H,
      zeichneLive(c, RT, t) {
        const F = E.farben(), n = zahl(), groesse = (+E.param("size") || 0) / 100, vor = +E.param("predelay") || 0;
        const frost = (+E.param("freeze") || 0) >= 0.5, ton = (+E.param("tone") || 0) / 100;
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        c.font = "700 10px 'Space Grotesk', sans-serif"; c.textBaseline = "middle";
        // pre-delay
        const vx = 24 + Math.min(110, vor / 500 * 110);
        c.fillStyle = F.leise; c.textAlign = "left";
        c.fillText("PRE " + Math.round(vor) + " MS", 24, Y1 + 18);
        c.strokeStyle = F.leise; c.setLineDash([4, 4]);
        c.beginPath(); c.moveTo(24, (Y0 + Y1) / 2); c.lineTo(vx, (Y0 + Y1) / 2); c.stroke(); c.setLineDash([]);
        // lines
        const h = (Y1 - Y0) / n;
        for (let i = 0; i < n; i++) {
          const rel = LAENGEN[Math.floor(i * 16 / n + (16 / n - 1))];
          const len = (LX1 - LX) * (0.25 + 0.75 * groesse) * rel, y = Y0 + i * h + h / 2;
          const farbe = [F.pink, F.cyan, F.lime][i % 3];
          c.strokeStyle = F.linie; c.lineWidth = Math.max(2, h * 0.45);
          c.beginPath(); c.moveTo(LX, y); c.lineTo(LX + len, y); c.stroke();
          c.strokeStyle = farbe; c.globalAlpha = 0.25 + 0.75 * Math.min(1, RT.pegel * 2);
          const p = ((t * 0.6 / (0.3 + rel)) % 1) * len;
          c.beginPath(); c.moveTo(LX + Math.max(0, p - 40), y); c.lineTo(LX + p, y); c.stroke();
          c.globalAlpha = 1; c.lineWidth = 1;
          c.beginPath(); c.moveTo(vx, (Y0 + Y1) / 2); c.lineTo(LX, y); c.strokeStyle = F.linie; c.stroke();
        }
        c.fillStyle = F.text; c.textAlign = "left";
        c.fillText(n + " LINES", LX, Y1 + 18);
        // decay curve: level over time, damped highs drawn as the fading second curve
        const rt = nachhall(), spanne = Math.max(2, Math.min(30, rt * 1.3));
        c.strokeStyle = F.linie;
        c.strokeRect(CX, Y0, CX1 - CX, Y1 - Y0);
        [[1, F.pink], [0.35 + 0.65 * ton, F.cyan]].forEach(([daempfung, farbe]) => {
          c.strokeStyle = farbe; c.lineWidth = 2; c.beginPath();
          for (let x = 0; x <= CX1 - CX; x += 4) {
            const s = x / (CX1 - CX) * spanne;
            const db = frost ? 0 : -60 * s / (rt * daempfung);
            const y = Y0 + (Y1 - Y0) * Math.min(1, -db / 60);
            if (x === 0) c.moveTo(CX + x, y); else c.lineTo(CX + x, y);
          }
          c.stroke(); c.lineWidth = 1;
        });
        c.fillStyle = F.text; c.textAlign = "right";
        c.fillText(frost ? "FROZEN" : "RT60 \u2248 " + rt.toFixed(1) + " S", CX1 - 6, Y0 + 12);
        c.fillStyle = F.leise; c.textAlign = "left";
        c.fillText("0 S", CX, Y1 + 18);
        c.textAlign = "right"; c.fillText(spanne.toFixed(0) + " S", CX1, Y1 + 18);
        // output level
        c.fillStyle = F.gedaempft; c.fillRect(W - 20, Y0, 10, Y1 - Y0);
        const lh = (Y1 - Y0) * Math.min(1, RT.pegel);
        c.fillStyle = F.lime; c.fillRect(W - 20, Y1 - lh, 10, lh);
      },
      maus: () => false,
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("lorrow", { skripte: [], anlegen });
})();
