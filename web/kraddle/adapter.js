// The metric-skeleton device's picture: one tooth per pulse of metre A, as high as its
// weight, bright where any voice sounds it, the playing pulse outlined and sculpted teeth
// marked; the water level (Level) between the teeth that sound and those that do not, each
// voice's sounding pulses as a stripe below. Dragging near the water line sets Level,
// dragging a tooth its sculpt (sent as one "sculpt" command of 32 values), a double click
// on a sculpted tooth flattens it, and "FLAT" flattens them all.
(function () {
  const W = 1232, H = 288, TX = 60, TB = 1140, TY = 20, TH = 210, SY = 240, RUHE_MS = 400;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const FLACH = { x: TX + TB - 100, y: 0, b: 100, h: 18 };

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    let sc = Array(32).fill(0), gesendet = -1e9, zug = null;

    const hoehe = (t) => TY + TH * (1 - klemme(t, 0, 1000) / 1000);
    const wertVon = (y) => klemme((TY + TH - y) / TH * 1000, 0, 1000);
    function stand() {
      const a = E.anz();
      return a && Number.isInteger(a.n) && a.n > 0 && Array.isArray(a.t) && a.t.length === a.n ? a : null;
    }
    const breite = (a) => TB / a.n;
    // The water lies between the k-th highest tooth and the next.
    function wasser(a) {
      const n = a.n, k = 1 + Math.round(klemme(zahl("level", 60), 0, 100) / 100 * (n - 1));
      const s = a.t.slice().sort((x, y) => y - x);
      return { k, y: (hoehe(s[k - 1]) + hoehe(k < n ? s[k] : 0)) / 2 };
    }
    function uebernehmen(a) {
      // A status asked for before the last send shows the teeth without it.
      if (zug || performance.now() - gesendet < RUHE_MS || !a || !Array.isArray(a.sc) || !E.frisch("sculpt", "sculpt_reset")) return;
      a.sc.forEach((v, i) => { if (i < 32 && Number.isInteger(v)) sc[i] = v; });
      for (let i = a.sc.length; i < 32; i++) sc[i] = 0;
    }
    function senden(name) {
      gesendet = performance.now();
      if (name) E.befehl(name, "1");
      else E.befehl("sculpt", sc.join(","));
    }

    function zeichne(c, F, a) {
      c.fillStyle = F.gedaempft; c.fillRect(TX, TY, TB, TH);
      if (!a) return;
      const b = breite(a), alle = (a.m || []).reduce((x, m) => x | (m >>> 0), 0), w = wasser(a);
      for (let i = 0; i < a.n; i++) {
        const x = TX + i * b, y = hoehe(a.t[i]), an = (alle >>> i) & 1;
        c.fillStyle = an ? F.cyan : F.linie;
        c.fillRect(x + 2, y, b - 4, TY + TH - y);
        if (i === a.cur && a.run) { c.strokeStyle = F.lime; c.lineWidth = 3; c.strokeRect(x + 1, TY + 1, b - 2, TH - 2); c.lineWidth = 1; }
        if (sc[i]) window.VyxPunkte.punkt(c, x + b / 2, y - 8, true, { r: 4, farbe: sc[i] > 0 ? F.pink : F.rot });
        c.fillStyle = i === a.cur && a.run ? F.lime : F.leise; c.font = "700 10px 'Space Grotesk', sans-serif";
        c.textAlign = "center"; c.textBaseline = "top"; c.fillText(String(i + 1), x + b / 2, TY + TH + 2);
        for (let j = 0; j < 3; j++) {
          if (!(((a.m || [])[j] >>> i) & 1)) continue;
          c.fillStyle = [F.pink, F.lime, F.cyan][j]; c.fillRect(x + 4, SY + 16 + j * 10, b - 8, 6);
        }
      }
      c.strokeStyle = F.pink; c.lineWidth = 2; c.beginPath(); c.moveTo(TX, w.y); c.lineTo(TX + TB, w.y); c.stroke(); c.lineWidth = 1;
      c.fillStyle = F.pink; c.font = "700 11px 'Space Grotesk', sans-serif"; c.textAlign = "right"; c.textBaseline = "middle";
      c.fillText(Math.round(zahl("level", 60)) + " %", TX - 6, w.y);
      ["LOW", "MID", "TOP"].forEach((t, j) => {
        c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "right"; c.textBaseline = "middle";
        c.fillText(t, TX - 6, SY + 19 + j * 10);
      });
      T.titel(c, F, TX, TY - 4, "KRADDLE", a.n + " PULSES  ·  " + E.wertText("meter") + (zahl("morph", 0) > 0 ? " TO " + E.wertText("meter_b") : "") +
        "  ·  " + w.k + " ABOVE THE WATER");
      if (sc.slice(0, a.n).some((v) => v)) T.knopf(c, F, FLACH, "FLAT", { rand: F.pink });
    }

    return {
      W, H,
      zeichneLive(c) {
        const F = E.farben(), a = stand();
        uebernehmen(a);
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        zeichne(c, F, a);
      },
      maus(art, x, y) {
        const a = stand();
        if (!a) return false;
        const b = breite(a), i = klemme(Math.floor((x - TX) / b), 0, a.n - 1);
        if (art === "down") {
          if (sc.slice(0, a.n).some((v) => v) && T.trifft(FLACH, x, y)) { sc.fill(0); senden("sculpt_reset"); return false; }
          if (x < TX || x > TX + TB || y < TY || y > TY + TH) return false;
          if (Math.abs(y - wasser(a).y) <= 10) zug = { art: "wasser" };
          else zug = { art: "zahn", i, y0: y, s0: sc[i] };
        } else if (art === "dbl") {
          if (x >= TX && x <= TX + TB && sc[i]) { sc[i] = 0; senden(); }
          return false;
        } else if (art === "up" || art === "leave") {
          if (zug && zug.art === "zahn") gesendet = performance.now();
          zug = null;
          return false;
        } else if (art !== "move" || !zug) return false;
        if (zug.art === "wasser") {
          // as many teeth as stand at or above the pointer sound
          const h = wertVon(y), zahlOben = a.t.filter((t) => t >= h).length;
          const level = a.n > 1 ? (Math.max(1, zahlOben) - 1) / (a.n - 1) * 100 : 0;
          if (Math.abs(level - zahl("level", 60)) > 0.05) api.paramSet("level", Math.round(level * 10) / 10);
        } else if (art === "move") {
          const v = klemme(Math.round(zug.s0 + (zug.y0 - y) / TH * 1000 / 10), -100, 100);
          if (v !== sc[zug.i]) { sc[zug.i] = v; senden(); }
        }
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("kraddle", { skripte: ["/gemeinsam/punkte.js", "/gemeinsam/bildteile.js"], anlegen });
})();
