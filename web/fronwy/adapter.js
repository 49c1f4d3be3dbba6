// The self-similar series device's picture: five lanes, one per level (each at half the
// speed of the one above), over a window of 64 steps of the fastest level with 16 behind
// the playing position; every step drawn at its pitch with its velocity and gate, rests
// as dots, the lane tinted by the level's weight under the focus. Dragging up and down on
// the lanes moves the focus, the strip at the right sets the spread, the bar of a lane its
// loudness, its label switches it, and a double click on a step cuts its series position
// (sent as a "cut" command; "CLEAR CUTS" takes every cut back).
(function () {
  const W = 1232, H = 338, OY = 28, LH = 60, SX = 96, SB = 940, BX = 1056, BB = 100, FX = 1176, FB = 24;
  const NAMEN = ["x1", "x1/2", "x1/4", "x1/8", "x1/16"];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const LEEREN = { x: BX, y: 2, b: BB, h: 20 };

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    let zug = null;

    function stand() {
      const a = E.anz();
      return a && Array.isArray(a.s) && a.s.length === 5 && Array.isArray(a.v) && isFinite(+a.bq) && a.bq > 0 ? a : null;
    }
    const bahnY = (e) => OY + e * LH;
    const bahnVon = (y) => klemme(Math.floor((y - OY) / LH), 0, 4);
    // The window starts 16 fastest steps before the position.
    const xZeit = (a, t) => SX + (t - (a.pos - 16 * a.bq)) / a.bq * (SB / 64);

    function bahnen(c, F, a) {
      for (let e = 0; e < 5; e++) {
        const y0 = bahnY(e), an = zahl("on" + e, 1) >= 0.5, w = a && Array.isArray(a.w) ? klemme(+a.w[e] / 1000, 0, 1) : 0;
        c.fillStyle = F.gedaempft; c.fillRect(SX, y0 + 2, SB, LH - 4);
        c.globalAlpha = 0.05 + 0.3 * w; c.fillStyle = [F.pink, F.lime, F.cyan, F.rot, F.text][e];
        c.fillRect(SX, y0 + 2, SB, LH - 4); c.globalAlpha = 1;
        // the switch
        T.knopf(c, F, { x: 8, y: y0 + 16, b: 76, h: 28 }, NAMEN[e], { fuellung: an ? F.pink : F.gedaempft, aus: !an });
        // the loudness bar
        const lv = klemme(zahl("lvl" + e, 100), 0, 100);
        c.fillStyle = F.gedaempft; c.fillRect(BX, y0 + 22, BB, 16);
        c.fillStyle = F.cyan; c.fillRect(BX, y0 + 22, BB * lv / 100, 16);
        c.fillStyle = F.text; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "bottom";
        c.fillText(Math.round(lv) + " %", BX, y0 + 20);
        if (!a) continue;
        const schritt = (1 << e) * a.bq, R = Math.max(1, +a.R || 1), cut = (a.cut || [])[e] | 0;
        const gate = klemme(((a.g || [])[e] || 800) / 1000, 0.05, 2);
        (a.s[e] || []).forEach((s, k) => {
          const j = (a.ko[e] | 0) + k, t = j * schritt, x = xZeit(a, t);
          if (x < SX - 1 || x > SX + SB || j < 0) return;
          const v = (a.v[e] || [])[k] | 0, y = y0 + LH - 8 - klemme((s - (a.root | 0)) / R, 0, 1) * (LH - 20);
          if (!v) {
            window.VyxPunkte.punkt(c, x + 2, y, false, { r: 1.5, farbe: cut ? F.rot : F.leise });
            return;
          }
          const b = Math.max(2, gate * schritt / a.bq * (SB / 64) - 1), h = 2 + 6 * v / 127;
          c.fillStyle = an ? [F.pink, F.lime, F.cyan, F.rot, F.text][e] : F.linie;
          c.fillRect(x, y - h / 2, b, h);
          if (a.play && t <= a.pos && a.pos < t + gate * schritt) { c.strokeStyle = F.text; c.strokeRect(x - 1, y - h / 2 - 2, b + 2, h + 4); }
        });
      }
      if (a) {
        const xp = SX + 16 * SB / 64;
        c.strokeStyle = F.lime; c.lineWidth = 2; c.beginPath(); c.moveTo(xp, OY); c.lineTo(xp, OY + 5 * LH); c.stroke(); c.lineWidth = 1;
      }
    }

    // The focus as a line across the lanes (lane centre = level), the spread as a strip.
    function fokus(c, F, a) {
      const fe = a && isFinite(+a.fe) ? +a.fe : zahl("focus", 1), y = OY + (fe + 0.5) * LH;
      c.strokeStyle = F.pink; c.setLineDash([6, 4]); c.beginPath(); c.moveTo(SX, y); c.lineTo(SX + SB, y); c.stroke(); c.setLineDash([]);
      window.VyxPunkte.punkt(c, SX + SB - 10, OY + (zahl("focus", 1) + 0.5) * LH, true, {});
      const sp = klemme(zahl("spread", 1.6), 1, 6), ys = OY + (6 - sp) / 5 * 5 * LH;
      c.fillStyle = F.gedaempft; c.fillRect(FX, OY, FB, 5 * LH);
      c.fillStyle = F.pink; c.fillRect(FX, ys, FB, OY + 5 * LH - ys);
      c.fillStyle = F.text; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "bottom";
      c.fillText("SPREAD " + sp.toFixed(1), FX + FB / 2 - 20, OY - 4);
    }

    function ziehen(x, y) {
      if (zug === "fokus") api.paramSet("focus", Math.round(klemme((y - OY) / LH - 0.5, 0, 4) * 100) / 100);
      else if (zug === "spread") api.paramSet("spread", Math.round(klemme(6 - 5 * (y - OY) / (5 * LH), 1, 6) * 100) / 100);
      else if (zug && zug.startsWith("lvl")) api.paramSet(zug, Math.round(klemme((x - BX) / BB * 100, 0, 100)));
    }

    // A double click on a lane cuts the nearest step when it lies close enough.
    function schneiden(x, y) {
      const a = stand();
      if (!a || x < SX || x > SX + SB) return;
      const e = bahnVon(y), schritt = (1 << e) * a.bq, t = (x - SX) / (SB / 64) * a.bq + (a.pos - 16 * a.bq);
      const j = Math.round(t / schritt);
      if (j < 0 || Math.abs(j * schritt - t) > Math.max(0.8 * schritt, 0.2)) return;
      E.befehl("cut", e + "," + j);
    }

    return {
      W, H,
      zeichneLive(c) {
        const F = E.farben(), a = stand();
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        T.titel(c, F, SX, OY - 6, "LEVELS", a ? (a.play ? "BEAT " + (+a.pos).toFixed(2) : "STOPPED") + "  ·  RANGE " + a.R +
          " STEPS  ·  " + (a.m | 0) + " SCALE STEPS  ·  DRAG: FOCUS  ·  DOUBLE CLICK: CUT" : "");
        bahnen(c, F, a);
        fokus(c, F, a);
        if (a && (a.cut || []).some((m) => m)) T.knopf(c, F, LEEREN, "CLEAR CUTS", { rand: F.rot });
      },
      maus(art, x, y) {
        if (art === "down") {
          const a = stand();
          if (a && (a.cut || []).some((m) => m) && T.trifft(LEEREN, x, y)) { E.befehl("cut_clear", ""); return false; }
          if (x >= 8 && x <= 84 && y >= OY && y <= OY + 5 * LH) {
            const e = bahnVon(y);
            if (y >= bahnY(e) + 16 && y <= bahnY(e) + 44) api.paramSet("on" + e, zahl("on" + e, 1) >= 0.5 ? 0 : 1);
            return false;
          }
          if (x >= FX - 4 && x <= FX + FB + 4 && y >= OY - 4 && y <= OY + 5 * LH + 4) zug = "spread";
          else if (x >= BX - 4 && x <= BX + BB + 4 && y >= OY && y <= OY + 5 * LH) zug = "lvl" + bahnVon(y);
          else if (x >= SX && x <= SX + SB && y >= OY && y <= OY + 5 * LH) { zug = "fokusWartet"; return false; }
          else return false;
          ziehen(x, y);
          return false;
        }
        if (art === "dbl") { schneiden(x, y); return false; }
        if (art === "up" || art === "leave") { zug = null; return false; }
        if (art !== "move" || !zug) return false;
        // The focus follows a drag, not a press, so a double click does not move it.
        if (zug === "fokusWartet") zug = "fokus";
        ziehen(x, y);
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("fronwy", { skripte: ["/gemeinsam/punkte.js", "/gemeinsam/bildteile.js"], anlegen });
})();
