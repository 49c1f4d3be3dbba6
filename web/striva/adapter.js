// The vocoder's picture: ten bands on a logarithmic frequency axis. Each band shows its
// analysis centre below, the synthesis centre it speaks at above (a slanted line when the
// bands are shifted), its live envelope as a column under its level, and the carrier.
(function () {
  const W = 1232, H = 208, X0 = 56, X1 = 1010, Y0 = 18, Y1 = 172, FMIN = 40, FMAX = 16000;
  const fx = (f) => X0 + (X1 - X0) * Math.log(Math.max(FMIN, Math.min(FMAX, f)) / FMIN) / Math.log(FMAX / FMIN);
  const dbY = (db) => Y1 - (Y1 - Y0) * Math.max(0, Math.min(1, (db + 60) / 60));
  const pegelDb = (v) => (v > 1e-6 ? 20 * Math.log10(v) : -120);

  function anlegen(api) {
    const E = api.extra, gezeigt = new Array(10).fill(0);
    function achse(c, F) {
      c.strokeStyle = F.linie; c.lineWidth = 1; c.fillStyle = F.leise;
      c.font = "400 10px 'Special Elite', monospace"; c.textAlign = "center"; c.textBaseline = "top";
      [50, 100, 200, 500, 1000, 2000, 5000, 10000].forEach((f) => {
        const x = fx(f);
        c.beginPath(); c.moveTo(x, Y0); c.lineTo(x, Y1); c.stroke();
        c.fillText(f >= 1000 ? f / 1000 + "k" : String(f), x, Y1 + 18);
      });
      c.textAlign = "right"; c.textBaseline = "middle";
      [0, -20, -40, -60].forEach((db) => { c.fillText(db + " dB", X0 - 8, dbY(db)); });
    }
    return {
      W, H,
      zeichneLive(c, RT, t) {
        const F = E.farben(), a = E.anz() || {};
        const af = a.af || [], sf = a.sf || [], env = a.env || [];
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        achse(c, F);
        for (let i = 0; i < 10; i++) {
          const lv = +E.param("lv" + (i + 1)) || 0;
          gezeigt[i] += ((+env[i] || 0) - gezeigt[i]) * 0.5;
          const xa = fx(af[i] || 230 * Math.pow(1.38, i)), xs = fx(sf[i] || af[i] || 230 * Math.pow(1.38, i));
          const farbe = i % 2 ? F.cyan : F.pink;
          // analysis -> synthesis
          c.strokeStyle = F.leise; c.setLineDash([3, 3]);
          c.beginPath(); c.moveTo(xa, Y1 + 10); c.lineTo(xs, Y1); c.stroke(); c.setLineDash([]);
          c.fillStyle = F.leise; c.fillRect(xa - 3, Y1 + 8, 6, 4);
          // live envelope under the band level
          const oben = dbY(Math.min(lv, lv + pegelDb(gezeigt[i])));
          c.globalAlpha = 0.85; c.fillStyle = farbe; c.fillRect(xs - 9, oben, 18, Y1 - oben); c.globalAlpha = 1;
          c.strokeStyle = F.text; c.lineWidth = 2;
          c.beginPath(); c.moveTo(xs - 13, dbY(lv)); c.lineTo(xs + 13, dbY(lv)); c.stroke(); c.lineWidth = 1;
          c.fillStyle = F.text; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "bottom";
          c.fillText(String(i + 1), xs, Y0 - 2);
        }
        if (a.vf > 0) {
          const x = fx(a.vf);
          c.strokeStyle = F.lime; c.lineWidth = 2;
          c.beginPath(); c.moveTo(x, Y0); c.lineTo(x, Y1); c.stroke(); c.lineWidth = 1;
          c.fillStyle = F.lime; c.textAlign = "left"; c.textBaseline = "top";
          c.fillText("carrier " + a.vf.toFixed(1) + " Hz", x + 4, Y0 + 2);
        }
        // program level and envelope generator
        const mx = 1060;
        [["PROGRAM", a.pk || 0, F.pink], ["EG", a.eg || 0, F.cyan], ["OUT", RT.pegel || 0, F.lime]].forEach(([name, v, farbe], n) => {
          const x = mx + n * 56, h = (Y1 - Y0) * Math.max(0, Math.min(1, (pegelDb(v) + 60) / 60));
          c.fillStyle = F.gedaempft; c.fillRect(x, Y0, 22, Y1 - Y0);
          c.fillStyle = farbe; c.fillRect(x, Y1 - h, 22, h);
          c.fillStyle = F.leise; c.font = "700 9px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "top";
          c.fillText(name, x + 11, Y1 + 18);
        });
        void t;
      },
      maus: () => false,
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("striva", { skripte: [], anlegen });
})();
