// The coupled oscillators' picture: the mode bank as eight channels by twenty filter rows
// (each channel's row lit, brighter while it sounds, and chosen there by a click), the
// coupling between them as thick as the interaction; beside them the sixteen snapshot slots, lit when stored
// (from the module's status). A click on a stored slot recalls it, on an empty slot (or
// with shift) stores into it, both through the command row.
(function () {
  const W = 1232, H = 168, LX = 20, LX1 = 800, LY0 = 10, LY1 = 146, SX = 850, SX1 = 1190, SY0 = 24, SY1 = 140;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const SPALTEN = 8, ZEILEN = 2;

  function anlegen(api) {
    const E = api.extra;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    // Slots the page has stored into count as full until the status shows them so: the
    // engine takes the command with a later block, and a status from before shows them empty
    // (two seconds at most, should the engine not take it).
    let gespeichert = 0, gespeichertBis = 0;
    const maske = () => {
      const a = E.anz(), m = a && isFinite(a.mask) ? a.mask | 0 : 0;
      if (performance.now() > gespeichertBis) gespeichert = 0;
      gespeichert &= ~m;
      return m | gespeichert;
    };
    const zelle = (k) => {
      const b = (SX1 - SX) / SPALTEN, h = (SY1 - SY0) / ZEILEN;
      return { x: SX + (k % SPALTEN) * b + 3, y: SY0 + Math.floor(k / SPALTEN) * h + 3, b: b - 6, h: h - 6 };
    };

    // The bank as a grid: eight channels by the twenty filter rows, the row each channel
    // plays lit (brighter while it sounds); a click on a cell gives the channel that row.
    const zellB = (LX1 - LX - 96) / 20, zellH = (LY1 - LY0) / 8;
    function bank(c, F, t, pegel) {
      const kopplung = klemme(zahl("csg_p7", 1), 0, 1), laeuft = zahl("csg_run", 1) >= 0.5;
      const x0 = LX + 96;
      for (let k = 0; k < 8; k++) {
        const zeile = Math.round(klemme(zahl("csg_p" + (8 + k), 1), 1, 20)), y = LY0 + k * zellH;
        const farbe = [F.pink, F.cyan, F.lime][k % 3];
        c.fillStyle = laeuft ? F.text : F.leise; c.font = "700 10px 'Space Grotesk', sans-serif";
        c.textAlign = "left"; c.textBaseline = "middle";
        c.fillText("CH " + (k + 1), LX + 12, y + zellH / 2);
        c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace";
        c.fillText("ROW " + zeile, LX + 50, y + zellH / 2);
        for (let r = 1; r <= 20; r++) {
          const x = x0 + (r - 1) * zellB;
          if (r === zeile) {
            c.fillStyle = farbe;
            c.globalAlpha = laeuft ? 0.45 + 0.55 * Math.min(1, pegel * 4) * (0.75 + 0.25 * Math.sin(t * 6 + k)) : 0.3;
          } else { c.fillStyle = F.gedaempft; c.globalAlpha = 1; }
          c.fillRect(x + 1, y + 1, zellB - 2, zellH - 2);
        }
        c.globalAlpha = 1;
      }
      // The channels' coupling: a rail beside them as thick as the interaction.
      c.strokeStyle = F.pink; c.lineWidth = 1 + 4 * kopplung; c.globalAlpha = 0.3 + 0.7 * kopplung;
      c.beginPath(); c.moveTo(LX + 4, LY0 + zellH / 2); c.lineTo(LX + 4, LY1 - zellH / 2); c.stroke();
      c.globalAlpha = 1; c.lineWidth = 1;
      c.fillStyle = F.leise; c.font = "400 8px 'Special Elite', monospace"; c.textAlign = "center"; c.textBaseline = "top";
      for (let r = 1; r <= 20; r += 1) c.fillText(String(r), x0 + (r - 0.5) * zellB, LY1 + 2);
    }

    function slots(c, F) {
      const m = maske(), a = E.anz();
      c.fillStyle = F.text; c.font = "700 9px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "top";
      c.fillText("SNAPSHOTS", SX, LY0);
      c.fillStyle = F.leise; c.textAlign = "right";
      c.fillText((a && a.recall > 0 ? a.recall + " RECALLS" : "NO RECALLS"), SX1, LY0);
      for (let k = 0; k < 16; k++) {
        const z = zelle(k), voll = (m & (1 << k)) !== 0;
        c.fillStyle = voll ? F.cyan : F.gedaempft; c.globalAlpha = voll ? 0.85 : 1;
        c.fillRect(z.x, z.y, z.b, z.h); c.globalAlpha = 1;
        c.strokeStyle = F.linie; c.strokeRect(z.x, z.y, z.b, z.h);
        c.fillStyle = voll ? F.grund : F.leise; c.font = "700 12px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "middle";
        c.fillText(String(k + 1), z.x + z.b / 2, z.y + z.h / 2 - 6);
        c.font = "400 8px 'Special Elite', monospace";
        c.fillText(voll ? "RECALL" : "STORE", z.x + z.b / 2, z.y + z.h / 2 + 10);
      }
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "left"; c.textBaseline = "top";
      c.fillText("SHIFT-CLICK STORES OVER A SLOT  ·  KEYS 0-15 RECALL", SX, SY1 + 6);
    }

    // One command per click: a fresh sequence number times 64 plus the code.
    let folge = 0;
    function befehl(code) {
      const alt = Math.round(zahl("csg_cmd", 0)) >> 6;
      folge = (Math.max(folge, alt) % 255) + 1;
      api.paramSet("csg_cmd", folge * 64 + code);
    }

    return {
      W, H,
      zeichneLive(c, RT, t) {
        const F = E.farben(), pegel = RT.pegel || 0;
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        bank(c, F, t, pegel);
        slots(c, F);
        c.fillStyle = F.gedaempft; c.fillRect(W - 16, LY0, 8, LY1 - LY0);
        const lh = (LY1 - LY0) * Math.min(1, pegel);
        c.fillStyle = F.lime; c.fillRect(W - 16, LY1 - lh, 8, lh);
      },
      maus(art, x, y, ev) {
        if (art !== "down") return false;
        const x0 = LX + 96;
        if (x >= x0 && x < x0 + 20 * zellB && y >= LY0 && y < LY1) {
          api.paramSet("csg_p" + (8 + Math.floor((y - LY0) / zellH)), 1 + Math.floor((x - x0) / zellB));
          return false;
        }
        for (let k = 0; k < 16; k++) {
          const z = zelle(k);
          if (x < z.x || x > z.x + z.b || y < z.y || y > z.y + z.h) continue;
          const voll = (maske() & (1 << k)) !== 0, laden = voll && !(ev && ev.shiftKey);
          if (!laden) { gespeichert |= 1 << k; gespeichertBis = performance.now() + 2000; }
          befehl(laden ? 18 + k : 2 + k);
          return false;
        }
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("mulvo", { skripte: [], anlegen });
})();
