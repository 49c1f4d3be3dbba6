// The phrase-memory device's picture: the memory as a band of notes (height by scale step,
// thickness by velocity, width by length over gap) with the note playing marked; above it
// the latest jumps as arrows from where the walk left to where it landed, the newest
// brightest; below it, faintly, each place's link back to the last place of the same
// context, where that context is as long as Context asks. The strip at the right sets Jump
// (top 100 %), a double click on the band or "CLEAR" empties the memory.
(function () {
  const W = 1232, H = 318, X0 = 30, BB = 1136, BY = 118, BH = 96, OBEN = 24, UNTEN = 304;
  const STREIFEN = { x: 1190, y: OBEN, b: 22, h: UNTEN - OBEN }, LEER = { x: X0 + BB - 100, y: 2, b: 100, h: 18 };
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    let zug = false;
    function stand() {
      const a = E.anz();
      if (!a || !Number.isInteger(a.n) || !Array.isArray(a.s) || a.s.length !== a.n) return null;
      return ["d", "e", "v", "l", "c"].every((k) => Array.isArray(a[k]) && a[k].length === a.n) ? a : null;
    }
    const breite = (a) => BB / Math.max(1, a.mem || 0, a.n);
    const mitte = (a, p) => X0 + (p - 0.5) * breite(a);

    function zeichne(c, F, a) {
      c.fillStyle = F.gedaempft; c.fillRect(X0, BY, BB, BH);
      const n = a ? a.n : 0;
      T.titel(c, F, X0, 16, "MEMORY", a ? n + " OF " + a.mem + " NOTES  ·  " + a.tr + " TRANSITIONS  ·  " + a.nj + " JUMPS" +
        "  ·  LINKS OF CONTEXT " + a.ctx + " AND MORE" : "");
      T.knopf(c, F, LEER, "CLEAR", { rand: F.pink, aus: !n });
      // the jump strip
      const j = klemme(zahl("jump", 25), 0, 100), yj = UNTEN - j / 100 * (UNTEN - OBEN);
      c.fillStyle = F.gedaempft; c.fillRect(STREIFEN.x, STREIFEN.y, STREIFEN.b, STREIFEN.h);
      c.fillStyle = F.pink; c.fillRect(STREIFEN.x, yj, STREIFEN.b, UNTEN - yj);
      c.fillStyle = F.text; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "bottom";
      c.fillText("JUMP " + Math.round(j) + " %", STREIFEN.x + STREIFEN.b / 2 - 20, OBEN - 4);
      if (!a || !n) return;
      const sb = breite(a);
      let lo = Infinity, hi = -Infinity;
      a.s.forEach((s) => { lo = Math.min(lo, s); hi = Math.max(hi, s); });
      const spanne = Math.max(3, hi - lo);
      // links below the band
      c.strokeStyle = F.leise; c.globalAlpha = 0.35;
      a.l.forEach((z, k) => {
        if (!(z > 0) || a.c[k] < a.ctx) return;
        const x1 = mitte(a, k + 1), x0 = mitte(a, z), tief = Math.min(UNTEN - BY - BH - 4, 10 + (x1 - x0) * 0.12);
        c.beginPath(); c.moveTo(x1, BY + BH); c.quadraticCurveTo((x0 + x1) / 2, BY + BH + 2 * tief, x0, BY + BH); c.stroke();
      });
      c.globalAlpha = 1;
      // the notes
      for (let k = 0; k < n; k++) {
        const x = X0 + k * sb, y = BY + BH - 8 - (a.s[k] - lo) / spanne * (BH - 16);
        const dicke = 3 + klemme(a.v[k], 0, 127) / 127 * 6, w = Math.max(1, sb * (a.d[k] > 0 ? Math.min(1, a.e[k] / a.d[k]) : 1));
        const jetzt = k + 1 === a.ptr;
        c.fillStyle = jetzt ? F.lime : F.cyan;
        c.fillRect(x, y - dicke / 2, w, dicke);
        if (jetzt) { c.strokeStyle = F.lime; c.strokeRect(x - 2, BY + 2, Math.max(4, sb + 4), BH - 4); }
      }
      // the jumps above the band, newest first
      (a.j || []).forEach((r, i) => {
        if (!Array.isArray(r) || r.length !== 2) return;
        const x0 = mitte(a, r[0]), x1 = mitte(a, r[1]), hoch = Math.min(BY - OBEN - 6, 12 + Math.abs(x1 - x0) * 0.15);
        c.globalAlpha = 1 - 0.85 * i / 24;
        c.strokeStyle = i ? F.pink : F.lime; c.lineWidth = i ? 1 : 2;
        c.beginPath(); c.moveTo(x0, BY); c.quadraticCurveTo((x0 + x1) / 2, BY - 2 * hoch, x1, BY); c.stroke();
        const seite = x1 >= x0 ? -1 : 1;
        c.beginPath(); c.moveTo(x1, BY); c.lineTo(x1 + 6 * seite, BY - 8); c.lineTo(x1 - 2 * seite, BY - 9); c.closePath();
        c.fillStyle = c.strokeStyle; c.fill();
        c.lineWidth = 1; c.globalAlpha = 1;
      });
      // the place playing and the memory's end
      if (a.ptr > 0) {
        const x = mitte(a, a.ptr);
        c.strokeStyle = F.lime; c.globalAlpha = a.play ? 1 : 0.35; c.lineWidth = 2;
        c.beginPath(); c.moveTo(x, OBEN); c.lineTo(x, UNTEN); c.stroke();
        c.lineWidth = 1; c.globalAlpha = 1;
      }
      const xe = X0 + n * sb;
      c.strokeStyle = F.rot; c.beginPath(); c.moveTo(xe, BY - 6); c.lineTo(xe, BY + BH + 6); c.stroke();
    }

    function jumpSetzen(y) {
      const j = Math.round(klemme((UNTEN - y) / (UNTEN - OBEN) * 100, 0, 100) * 100) / 100;
      if (j !== zahl("jump", 25)) api.paramSet("jump", j);
    }

    return {
      W, H,
      zeichneLive(c) {
        const F = E.farben();
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        zeichne(c, F, stand());
      },
      maus(art, x, y) {
        if (art === "down") {
          if (T.trifft(LEER, x, y)) { E.befehl("clear", ""); return false; }
          if (x >= STREIFEN.x - 6 && x <= STREIFEN.x + STREIFEN.b + 6 && y >= OBEN - 10 && y <= UNTEN + 10) { zug = true; jumpSetzen(y); }
        } else if (art === "dbl") {
          if (x >= X0 && x <= X0 + BB && y >= BY && y <= BY + BH) E.befehl("clear", "");
        } else if (art === "up" || art === "leave") zug = false;
        else if (art === "move" && zug) jumpSetzen(y);
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("copelle", { skripte: ["/gemeinsam/bildteile.js"], anlegen });
})();
