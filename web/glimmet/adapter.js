// The drawn-outline synth's picture: outlines A and B, sixteen points each over one cycle,
// painted by dragging (each change goes to the kernel as a "kurve" command), the cycle the
// voices read (the engine's display points: the morph of both outlines with the polygon
// pulled in), and the oscillator stack with its scale steps and stereo places.
(function () {
  const W = 1232, H = 208, Y0 = 30, KH = 138, KB = 300, AX = 40, BX = 380, CX = 730, CB = 300, SX = 1070, SX1 = 1190;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  // The reset button under outline B, clear of its title line.
  const KNOPF = { x: BX + KB - 110, y: Y0 + KH + 8, b: 110, h: 18 };
  const rampe = Array.from({ length: 16 }, (_, i) => i * 0.9 / 15 + 0.1);
  // Outlines the kernel reports are taken over once the page's own last change has had time to arrive.
  const RUHE = 0.4;

  function anlegen(api) {
    const E = api.extra, L = window.VyxMalbahn, P = window.VyxPunkte, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    const bahnen = [L.bahn({ x: AX, y: Y0, b: KB, h: KH }, 16), L.bahn({ x: BX, y: Y0, b: KB, h: KH }, 16)];
    const kurven = [rampe.slice(), rampe.map((_, i) => Math.cos(i * 2 * Math.PI * 0.0625) * 0.45 + 0.5)];
    const offen = [false, false];
    let zug = -1, letzteAenderung = -1e9, jetzt = 0, kv = -1;

    function uebernehmen(a) {
      if (zug >= 0 || offen[0] || offen[1] || jetzt - letzteAenderung < RUHE) return;
      if (!a || !Array.isArray(a.k) || a.kv === kv) return;
      a.k.forEach((r, k) => { if (k < 2 && Array.isArray(r) && r.length === 16 && r.every(isFinite)) kurven[k] = r.map(Number); });
      kv = a.kv;
    }
    function senden() {
      offen.forEach((o, k) => {
        if (!o) return;
        offen[k] = false;
        E.befehl("kurve", k + ":" + kurven[k].map((v) => klemme(v, 0, 1).toFixed(4)).join(","));
      });
    }

    function umriss(c, F, k) {
      const bahn = bahnen[k], { x, y, b, h } = bahn.box, p = kurven[k];
      const morph = klemme(zahl("morph", 0) / 100, 0, 1), anteil = k ? morph : 1 - morph;
      const farbe = k ? F.cyan : F.pink;
      c.fillStyle = F.gedaempft; c.fillRect(x, y, b, h);
      c.strokeStyle = F.linie; c.lineWidth = 1;
      for (let i = 0; i <= 4; i++) { c.beginPath(); c.moveTo(x, y + h * i / 4); c.lineTo(x + b, y + h * i / 4); c.stroke(); }
      for (let i = 0; i < 16; i++) { c.beginPath(); c.moveTo(bahn.mitte(i), y); c.lineTo(bahn.mitte(i), y + h); c.stroke(); }
      // The cycle wraps: the stretch before point 0 and after point 15 joins them.
      const rand = (p[15] + p[0]) / 2;
      c.setLineDash([3, 3]); c.strokeStyle = F.leise;
      c.beginPath(); c.moveTo(x, bahn.hoehe(rand)); c.lineTo(bahn.mitte(0), bahn.hoehe(p[0]));
      c.moveTo(bahn.mitte(15), bahn.hoehe(p[15])); c.lineTo(x + b, bahn.hoehe(rand)); c.stroke(); c.setLineDash([]);
      c.strokeStyle = farbe; c.lineWidth = 2; c.globalAlpha = 0.35 + 0.65 * anteil; c.beginPath();
      p.forEach((v, i) => (i ? c.lineTo(bahn.mitte(i), bahn.hoehe(v)) : c.moveTo(bahn.mitte(i), bahn.hoehe(v))));
      c.stroke(); c.lineWidth = 1; c.globalAlpha = 1;
      p.forEach((v, i) => P.punkt(c, bahn.mitte(i), bahn.hoehe(v), true, { r: 4.5 }));
      c.fillStyle = farbe; c.font = "700 11px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "bottom";
      c.fillText("OUTLINE " + (k ? "B" : "A"), x, y - 6);
      c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace";
      c.fillText(Math.round(anteil * 100) + " % IN THE MIX", x + 84, y - 6);
    }

    // The cycle as the voices read it (-1 .. 1), drawn twice so its seam shows.
    function zyklus(c, F, a, pegel) {
      const form = a && Array.isArray(a.form) && a.form.length ? a.form : null, mitte = Y0 + KH / 2;
      c.fillStyle = F.gedaempft; c.fillRect(CX, Y0, CB, KH);
      c.strokeStyle = F.linie; c.beginPath(); c.moveTo(CX, mitte); c.lineTo(CX + CB, mitte); c.moveTo(CX + CB / 2, Y0); c.lineTo(CX + CB / 2, Y0 + KH); c.stroke();
      if (form) {
        c.strokeStyle = F.lime; c.lineWidth = 2; c.globalAlpha = 0.55 + 0.45 * Math.min(1, pegel * 3); c.beginPath();
        for (let i = 0; i <= 2 * form.length; i++) {
          const v = klemme(+form[i % form.length] || 0, -1, 1), x = CX + CB * i / (2 * form.length), y = mitte - v * (KH / 2 - 4);
          if (i) c.lineTo(x, y); else c.moveTo(x, y);
        }
        c.stroke(); c.lineWidth = 1; c.globalAlpha = 1;
      }
      c.fillStyle = F.lime; c.font = "700 11px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "bottom";
      c.fillText("CYCLE", CX, Y0 - 6);
      c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace";
      const zug = zahl("pull", 0);
      c.fillText("MORPH " + E.wertText("morph") + (zug > 0 ? "  ·  " + E.wertText("facets") + " FACETS AT " + E.wertText("pull") : ""), CX + 50, Y0 - 6);
      c.textBaseline = "top";
      c.fillText("TWO CYCLES", CX, Y0 + KH + 6);
    }

    // The oscillators a note stacks: steps of the scale, and where each sits in the stereo field.
    function stapel(c, F, a) {
      const n = klemme(Math.round(zahl("voices", 1)), 1, 4), breite = klemme(zahl("spread", 50) / 100, 0, 1);
      c.fillStyle = F.text; c.font = "700 11px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "bottom";
      c.fillText("STACK", SX, Y0 - 6);
      const zeile = 22;
      for (let i = 0; i < 4; i++) {
        const s = Math.round(zahl("step" + (i + 1), 0)), y = Y0 + i * zeile, an = i < n;
        c.fillStyle = an ? [F.pink, F.cyan, F.lime, F.rot][i] : F.gedaempft;
        const mitte = SX + 60, b = 50 * s / 12;
        c.fillRect(Math.min(mitte, mitte + b), y + 4, Math.max(2, Math.abs(b)), 12);
        c.fillStyle = an ? F.text : F.leise; c.font = "400 10px 'Special Elite', monospace"; c.textBaseline = "middle";
        c.fillText((s > 0 ? "+" : "") + s, SX, y + 10);
      }
      // stereo places: oscillator i at (2i / (n - 1) - 1) x spread
      const py = Y0 + 4 * zeile + 18, x0 = SX, x1 = SX1 - 10;
      c.strokeStyle = F.linie; c.beginPath(); c.moveTo(x0, py); c.lineTo(x1, py); c.stroke();
      for (let i = 0; i < n; i++) {
        const p = n < 2 ? 0 : (2 * i / (n - 1) - 1) * breite;
        P.punkt(c, x0 + (x1 - x0) * (p + 1) / 2, py, false, { r: 4, farbe: [F.pink, F.cyan, F.lime, F.rot][i] });
      }
      c.fillStyle = F.leise; c.textBaseline = "top"; c.textAlign = "left"; c.fillText("L", x0, py + 6);
      c.textAlign = "right"; c.fillText("R", x1, py + 6);
      c.textAlign = "left";
      c.fillText((a && isFinite(a.v) ? a.v : 0) + " SOUNDING", x0, py + 22);
    }

    return {
      W, H,
      zeichneLive(c, RT, t) {
        jetzt = t;
        senden();
        const F = E.farben(), a = E.anz(), pegel = RT.pegel || 0;
        uebernehmen(a);
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        umriss(c, F, 0);
        umriss(c, F, 1);
        T.knopf(c, F, KNOPF, "DEFAULT OUTLINES", { px: 9 });
        zyklus(c, F, a, pegel);
        stapel(c, F, a);
        T.pegel(c, F, W - 22, Y0, KH, pegel);
      },
      maus(art, x, y) {
        if (art === "down") {
          if (T.trifft(KNOPF, x, y)) {
            E.befehl("kurven_vorgabe", "");
            letzteAenderung = -1e9; kv = -1;
            return false;
          }
          zug = bahnen.findIndex((b) => b.trifft(x, y));
          if (zug < 0) return false;
        } else if (art === "up" || art === "leave") {
          if (zug >= 0) bahnen[zug].ende();
          zug = -1;
          return false;
        } else if (art !== "move" || zug < 0) return false;
        if (bahnen[zug].male(kurven[zug], x, y)) { offen[zug] = true; letzteAenderung = jetzt; }
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("glimmet", { skripte: ["/gemeinsam/punkte.js", "/gemeinsam/malbahn.js", "/gemeinsam/bildteile.js"], anlegen });
})();
