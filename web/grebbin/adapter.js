// The zone sampler's picture: the four zones A..D as lanes, each with its eight stages (the
// playing one lit, the one shown on the page ringed; a press picks a stage), the main
// sample's waveform with its onsets, the last trigger and the playhead, and its stems.
// A press on a waveform auditions the sample there.
(function () {
  const W = 1232, H = 300, Y0 = 26, ZH = 66, SX = 40, SB = 22, WX = 270, WB = 920;
  const STEMS = ["D", "B", "V", "R"];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const S = window.VyxGrebbin || {};
    const zeileY = (z) => Y0 + z * ZH;
    const farbe = (F, z) => [F.pink, F.lime, F.cyan, F.rot][z];
    const stufeBox = (z, s) => ({ x: SX + 28 + s * (SB + 3), y: zeileY(z) + 8, b: SB, h: 20 });
    const welle = (z) => ({ x: WX, y: zeileY(z) + 4, b: WB, h: ZH - 12 });

    function zone(c, F, z, a) {
      const y = zeileY(z), f = farbe(F, z), w = welle(z);
      c.fillStyle = z === (S.zone | 0) ? f : F.text; c.font = "700 13px 'Space Grotesk', sans-serif";
      c.textAlign = "left"; c.textBaseline = "middle";
      c.fillText("ABCD"[z], SX, y + 18);
      for (let s = 0; s < 8; s++) {
        const k = stufeBox(z, s), an = a && a.st === s + 1;
        c.globalAlpha = a && a.mu && an ? 0.4 : 1;
        c.fillStyle = an ? f : F.gedaempft; c.fillRect(k.x, k.y, k.b, k.h);
        c.globalAlpha = 1;
        c.strokeStyle = z === (S.zone | 0) && s === (S.stufe | 0) ? F.text : F.linie; c.strokeRect(k.x, k.y, k.b, k.h);
        c.fillStyle = an ? F.grund : F.leise; c.font = "400 10px 'Special Elite', monospace"; c.textAlign = "center";
        c.fillText(String(s + 1), k.x + k.b / 2, k.y + k.h / 2 + 1);
      }
      // Pulses of the playing stage under the boxes.
      if (a && a.st > 0)
        for (let p = 0; p < Math.min(8, a.pu | 0); p++) {
          c.fillStyle = p === (a.pk | 0) ? f : F.linie;
          c.fillRect(stufeBox(z, 0).x + p * 12, y + 34, 9, 4);
        }
      // Loaded stems.
      STEMS.forEach((t, i) => {
        const an = a && (a.sm >> i) & 1;
        c.fillStyle = an ? f : F.leise; c.globalAlpha = an ? 1 : 0.45; c.textAlign = "left";
        c.fillText(t, SX + 28 + i * 16, y + 50);
        c.globalAlpha = 1;
      });

      c.fillStyle = F.gedaempft; c.fillRect(w.x, w.y, w.b, w.h);
      if (!a || !a.f) {
        c.fillStyle = F.leise; c.textAlign = "center"; c.fillText("NO SAMPLE", w.x + w.b / 2, w.y + w.h / 2);
        return;
      }
      const pe = Array.isArray(a.pe) ? a.pe : [], n = pe.length, mitte = w.y + w.h / 2;
      c.fillStyle = f; c.globalAlpha = 0.75;
      for (let i = 0; i < n; i++) {
        const h = klemme(+pe[i] || 0, 0, 255) / 255 * (w.h / 2 - 2);
        c.fillRect(w.x + i * w.b / n, mitte - h, Math.max(1, w.b / n - 0.4), 2 * h);
      }
      c.globalAlpha = 1;
      c.strokeStyle = F.text; c.globalAlpha = 0.5;
      (a.bt || []).forEach((t) => { const x = w.x + klemme(+t || 0, 0, 1) * w.b; c.beginPath(); c.moveTo(x, w.y); c.lineTo(x, w.y + 6); c.stroke(); });
      c.globalAlpha = 1;
      if (Array.isArray(a.h) && a.hn > 0) {
        const x = w.x + klemme(+a.h[0] || 0, 0, 100) / 100 * w.b;
        c.fillStyle = F.text; c.beginPath(); c.moveTo(x - 4, w.y + w.h); c.lineTo(x + 4, w.y + w.h); c.lineTo(x, w.y + w.h - 7); c.fill();
      }
      if (a.c >= 0) {
        const x = w.x + klemme(a.c, 0, 1) * w.b;
        c.strokeStyle = F.text; c.lineWidth = 2; c.beginPath(); c.moveTo(x, w.y); c.lineTo(x, w.y + w.h); c.stroke(); c.lineWidth = 1;
      }
      c.fillStyle = F.leise; c.textAlign = "right"; c.textBaseline = "top";
      c.fillText((+a.d || 0).toFixed(2) + " S" + (a.ga ? "  GRAINS" : ""), w.x + w.b - 4, w.y + 3);
    }

    return {
      W, H,
      zeichneLive(c, RT) {
        const F = E.farben(), a = (E.anz() || {}).a || [];
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        T.titel(c, F, SX, Y0 - 8, "ZONES", "PRESS A STAGE TO SHOW IT  \u00b7  PRESS THE WAVE TO AUDITION");
        for (let z = 0; z < 4; z++) zone(c, F, z, a[z]);
        T.pegel(c, F, W - 22, Y0, 4 * ZH - 10, RT.pegel || 0);
      },
      maus(art, x, y) {
        if (art !== "down") return false;
        for (let z = 0; z < 4; z++) {
          for (let s = 0; s < 8; s++)
            if (T.trifft(stufeBox(z, s), x, y)) {
              if (S.waehle) S.waehle(z, s);
              E.befehl("stage", z + ":" + s);
              return false;
            }
          const w = welle(z);
          if (T.trifft(w, x, y)) {
            E.befehl("preview", z + ":" + (100 * (x - w.x) / w.b).toFixed(2));
            return false;
          }
        }
        return false;
      },
      werte: () => ({}),
    };
  }
  window.MXG.register("grebbin", { skripte: ["/gemeinsam/bildteile.js"], anlegen });
})();
