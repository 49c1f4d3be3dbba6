// The motif-variant device's picture: the motif's 16 cells (tones as bars around a zero
// line, drums as one of five slots), coloured by their block with a bracket over each
// block and a rest lane below; the Variation rail with its handle, the Dice and Undo
// buttons; and the cycle playing now, theme or variant, each cell drawn as the motif value
// of its source step in its source block's colour, with the playhead. Dragging over the
// motif paints it and a tap on the rest lane toggles a rest (one "line" command each).
(function () {
  const W = 1232, H = 358, FX = 36, FB = W - 72, MY = 30, MH = 120, RY = 154, RH = 20;
  const SY = 214, RB = 900, VY = 258, VH = 94;
  const DICE = { x: FX + RB + 50, y: SY - 12, b: 96, h: 24 }, UNDO = { x: FX + RB + 160, y: SY - 12, b: 96, h: 24 };
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const DRUMS = ["36", "37", "38", "39", "40"];

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    const REST = window.VyxLinienFeld.REST;
    const L = window.VyxLinienFeld.neu({ x: FX, b: FB, y: MY, h: MH, ry: RY, rh: RH, linie: [0, 2, 4, 2, 5, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0],
      senden: (l) => E.befehl("line", l.join(",")), frisch: () => E.frisch("line") });
    let schiene = false;
    const b = FB / 16;
    const trommeln = () => Math.round(zahl("kind", 0)) === 1;
    const schritte = () => klemme(Math.round(zahl("steps", 8)), 2, 16);
    const block = () => klemme(Math.round(zahl("block", 2)), 1, 8);
    function farbe(F, k) { return [F.pink, F.lime, F.cyan, F.rot, "#f0a030", "#9a7cff", "#ff7a2f", F.text][((k % 8) + 8) % 8]; }
    function stand() {
      const a = E.anz();
      return a && Array.isArray(a.var) && Array.isArray(a.col) && a.var.length === a.col.length ? a : null;
    }
    // The line field reads a stroke's height as a step -12..12; as drums the slot under the
    // pointer (0..4 from the foot) is handed on at the height of that step.
    function hoeheFuer(y) {
      if (!trommeln() || y < MY || y > MY + MH) return y;
      const s = klemme(Math.floor((MY + MH - y) / (MH / 5)), 0, 4);
      return MY + (12 - s) * MH / 24;
    }
    // One cell's value as a bar (tones) or a slot block (drums) in the box at x.
    function zelle(c, F, x, oben, h, v, f) {
      c.fillStyle = f;
      if (trommeln()) {
        const s = klemme(Math.round(v), 0, 4), sh = h / 5;
        c.fillRect(x + 4, oben + h - (s + 1) * sh + 2, b - 8, sh - 4);
      } else {
        const mitte = oben + h / 2, y = mitte - klemme(v, -12, 12) * h / 24;
        c.fillRect(x + 4, Math.min(y, mitte) - 1, b - 8, Math.abs(mitte - y) + 2);
      }
    }
    function raster(c, F, oben, h) {
      c.fillStyle = F.gedaempft; c.fillRect(FX, oben, FB, h);
      c.strokeStyle = F.linie; c.beginPath();
      if (trommeln()) for (let s = 1; s < 5; s++) { c.moveTo(FX, oben + s * h / 5); c.lineTo(FX + FB, oben + s * h / 5); }
      else { c.moveTo(FX, oben + h / 2); c.lineTo(FX + FB, oben + h / 2); }
      c.stroke();
      if (trommeln()) {
        c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "right"; c.textBaseline = "middle";
        DRUMS.forEach((t, s) => c.fillText(t, FX - 4, oben + h - (s + 0.5) * h / 5));
      }
    }

    function zeichneMotiv(c, F) {
      const n = schritte(), bl = block(), w = L.linie();
      raster(c, F, MY, MH);
      c.fillStyle = F.gedaempft; c.fillRect(FX, RY, FB, RH);
      for (let k = 0; k < 16; k++) {
        const x = FX + k * b, v = w[k];
        c.globalAlpha = k < n ? 1 : 0.3;
        if (v === REST) { c.fillStyle = F.rot; c.fillRect(x + 3, RY + 3, b - 6, RH - 6); }
        else {
          zelle(c, F, x, MY, MH, v, farbe(F, Math.floor(k / bl)));
          c.fillStyle = F.text; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "middle";
          c.fillText(trommeln() ? DRUMS[klemme(v, 0, 4)] : (v > 0 ? "+" : "") + v, x + b / 2, RY + RH / 2);
        }
        c.globalAlpha = 1;
        c.strokeStyle = F.grund; c.strokeRect(x, MY, b, MH);
      }
      // a bracket over each block of the motif
      for (let s = 0; s < n; s += bl) {
        const x0 = FX + s * b + 3, x1 = FX + Math.min(n, s + bl) * b - 3;
        c.strokeStyle = farbe(F, s / bl); c.lineWidth = 2;
        c.beginPath(); c.moveTo(x0, MY - 2); c.lineTo(x0, MY - 7); c.lineTo(x1, MY - 7); c.lineTo(x1, MY - 2); c.stroke();
        c.lineWidth = 1;
      }
      T.titel(c, F, FX, MY - 10, "MOTIF", n + " STEPS IN BLOCKS OF " + bl + "  ·  " + (trommeln() ? "DRUM SLOTS" : "SCALE STEPS -12..12") +
        "  ·  LOWER ROW: REST");
    }

    function zeichneSchiene(c, F, a) {
      const d = klemme(zahl("dist", 50), 0, 100), x = FX + d / 100 * RB;
      c.strokeStyle = F.linie; c.lineWidth = 4; c.beginPath(); c.moveTo(FX, SY); c.lineTo(FX + RB, SY); c.stroke();
      c.strokeStyle = F.pink; c.beginPath(); c.moveTo(FX, SY); c.lineTo(x, SY); c.stroke(); c.lineWidth = 1;
      window.VyxPunkte.punkt(c, x, SY, true, { r: 8 });
      T.titel(c, F, FX, SY - 14, "VARIATION", d.toFixed(1) + " %");
      T.knopf(c, F, DICE, "DICE", { rand: F.pink });
      T.knopf(c, F, UNDO, "UNDO" + (a && a.undo > 0 ? " (" + a.undo + ")" : ""), { aus: !(a && a.undo > 0) });
    }

    function zeichneVariante(c, F, a) {
      raster(c, F, VY, VH);
      const w = L.linie();
      if (a) {
        a.var.forEach((q, k) => {
          if (k >= 16) return;
          const v = w[klemme(q, 0, 15)];
          if (v !== REST) zelle(c, F, FX + k * b, VY, VH, v, farbe(F, a.col[k]));
          c.strokeStyle = F.grund; c.strokeRect(FX + k * b, VY, b, VH);
        });
        const n = a.var.length;
        if (a.pos >= 0 && n > 0) {
          const u = klemme(a.pos, 0, 0.99999) * n, k = Math.floor(u), x = FX + k * b;
          c.strokeStyle = F.lime; c.lineWidth = 3; c.strokeRect(x + 1, VY + 1, b - 2, VH - 2); c.lineWidth = 1;
          c.fillStyle = F.lime; c.fillRect(x + (u - k) * b - 1, VY - 4, 3, VH + 8);
        }
      }
      const titel = !a ? "THEME" : a.thema ? "THEME" : "VARIANT";
      T.titel(c, F, FX, VY - 4, titel, a ? "CYCLE " + a.cyc + (a.pos < 0 ? "  ·  STOPPED" : "") + "  ·  THEME EVERY " +
        Math.round(zahl("ret", 4)) + " CYCLES" : "");
    }

    return {
      W, H,
      zeichneLive(c) {
        const F = E.farben(), a = stand();
        L.uebernehmen(E.anz());
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        zeichneMotiv(c, F);
        zeichneSchiene(c, F, a);
        zeichneVariante(c, F, a);
      },
      maus(art, x, y) {
        if (art === "down") {
          if (T.trifft(DICE, x, y)) { E.befehl("dice", "1"); return false; }
          if (T.trifft(UNDO, x, y)) { const a = stand(); if (a && a.undo > 0) E.befehl("undo", "1"); return false; }
          if (x < FX || x > FX + FB || L.druck(x, hoeheFuer(y))) return false;
          if (y >= SY - 16 && y <= VY - 20 && x <= FX + RB + 10) schiene = true;
          else return false;
        } else if (art === "up" || art === "leave") {
          L.los(); schiene = false;
          return false;
        } else if (art !== "move") return false;
        if (schiene) {
          const d = Math.round(klemme((x - FX) / RB * 100, 0, 100) * 10) / 10;
          if (d !== zahl("dist", 50)) api.paramSet("dist", d);
        } else L.zug(x, hoeheFuer(y));
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("tollup", { skripte: ["/gemeinsam/punkte.js", "/gemeinsam/bildteile.js", "/gemeinsam/linienfeld.js"], anlegen });
})();
