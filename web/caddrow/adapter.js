// The unison-saw step synth's picture: the sixteen-step mask as bars (below 0.2 a rest,
// from 0.66 an accent), painted by dragging and sent to the kernel as a "mask" command,
// the pattern length and the step the engine played last; the dice, undo and default
// commands beside it; and the notes of the last step on the scale the engine plays in.
(function () {
  const W = 1232, H = 178, MX = 40, MY = 26, MB = 704, MH = 120, BX = 780, BB = 124, BH = 26, NX = 940, NX1 = 1190;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const VORGABE = [1, 0.5, 0.5, 0.5, 0.8, 0.5, 0.5, 0.5, 1, 0.5, 0.5, 0.5, 0.8, 0.5, 0.5, 0.5];
  // A painted step is a rest, a normal step or an accent.
  const stufe = (v) => (v < 0.2 ? 0 : v < 0.66 ? 0.5 : 1);
  const KNOEPFE = [
    { name: "dice_pattern", text: "DICE PATTERN" },
    { name: "dice_notes", text: "DICE NOTES" },
    { name: "undo", text: "UNDO" },
    { name: "mask_vorgabe", text: "DEFAULT MASK" },
  ].map((k, i) => Object.assign(k, { x: BX, y: MY + i * (BH + 6), b: BB, h: BH }));
  const RUHE = 0.4;

  function anlegen(api) {
    const E = api.extra, L = window.VyxMalbahn, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    const bahn = L.bahn({ x: MX, y: MY, b: MB, h: MH }, 16, { runde: stufe });
    let maske = VORGABE.slice(), mv = -1, zug = false, offen = false, letzteAenderung = -1e9, jetzt = 0;

    function uebernehmen(a) {
      if (zug || offen || jetzt - letzteAenderung < RUHE) return;
      if (!a || !Array.isArray(a.mask) || a.mask.length !== 16 || a.mv === mv || !a.mask.every(isFinite)) return;
      maske = a.mask.map(Number);
      mv = a.mv;
    }

    function schritte(c, F, a) {
      const laenge = klemme(Math.round(zahl("length", 16)), 1, 16), pos = a && isFinite(a.pos) ? a.pos : -1;
      const breite = MB / 16, y = (v) => MY + MH * (1 - v);
      c.fillStyle = F.gedaempft; c.fillRect(MX, MY, MB, MH);
      for (let i = 0; i < 16; i++) {
        const v = klemme(maske[i], 0, 1), x = MX + i * breite;
        const farbe = v < 0.2 ? F.linie : v >= 0.66 ? F.pink : F.cyan;
        c.globalAlpha = i < laenge ? 1 : 0.3;
        c.fillStyle = farbe; c.fillRect(x + 4, y(Math.max(v, 0.03)), breite - 8, MY + MH - y(Math.max(v, 0.03)));
        c.globalAlpha = 1;
        if (i === pos) { c.strokeStyle = F.lime; c.lineWidth = 3; c.strokeRect(x + 2, MY + 1, breite - 4, MH - 2); c.lineWidth = 1; }
        c.fillStyle = i === pos ? F.lime : i % 4 ? F.leise : F.text;
        c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "top";
        c.fillText(String(i + 1), x + breite / 2, MY + MH + 5);
      }
      // where a step turns into a rest and into an accent
      c.setLineDash([4, 4]); c.strokeStyle = F.leise;
      [0.2, 0.66].forEach((v) => { c.beginPath(); c.moveTo(MX, y(v)); c.lineTo(MX + MB, y(v)); c.stroke(); });
      c.setLineDash([]);
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "right"; c.textBaseline = "middle";
      c.fillText("ACCENT", MX - 4, y(0.83)); c.fillText("STEP", MX - 4, y(0.43)); c.fillText("REST", MX - 4, y(0.1));
      c.fillStyle = F.text; c.font = "700 11px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "bottom";
      c.fillText("STEPS", MX, MY - 6);
      c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace";
      c.fillText(laenge + " OF 16  ·  " + E.wertText("rate") + "  ·  " + (pos >= 0 ? "STEP " + (pos + 1) : "STOPPED"), MX + 56, MY - 6);
    }

    function knoepfe(c, F, a) {
      const undo = a && a.undo > 0 ? a.undo | 0 : 0;
      KNOEPFE.forEach((k) => {
        const wuerfel = k.name.startsWith("dice");
        T.knopf(c, F, k, k.name === "undo" ? "UNDO · " + undo : k.text,
          { aus: k.name === "undo" && !undo, rand: wuerfel ? F.pink : F.text, fuellung: wuerfel ? F.gedaempft : F.grund });
      });
    }

    // One period of the scale along the line, its steps as ticks, the last step's notes
    // above it, one row per period they lie above the root.
    function noten(c, F, a) {
      const per = a && a.per > 1 ? a.per : 1200, sc = a && Array.isArray(a.sc) ? a.sc : [], ak = a && Array.isArray(a.ak) ? a.ak : [];
      const lx = (cent) => NX + (NX1 - NX) * (((cent % per) + per) % per) / per, linie = MY + MH - 10;
      c.fillStyle = F.text; c.font = "700 11px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "bottom";
      c.fillText("NOTES", NX, MY - 6);
      c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace";
      c.fillText(sc.length + " STEPS IN " + Math.round(per) + " CENTS" + (a && a.f0 > 0 ? "  ·  ROOT " + a.f0.toFixed(1) + " HZ" : ""), NX + 50, MY - 6);
      c.strokeStyle = F.linie; c.beginPath(); c.moveTo(NX, linie); c.lineTo(NX1, linie); c.stroke();
      c.strokeStyle = F.leise;
      sc.forEach((cent) => { const x = lx(+cent || 0); c.beginPath(); c.moveTo(x, linie - 5); c.lineTo(x, linie + 5); c.stroke(); });
      ak.forEach((cent, i) => {
        const o = klemme(Math.floor((+cent || 0) / per), -1, 3), x = lx(+cent || 0), y = linie - 20 - (o + 1) * 18;
        c.strokeStyle = F.linie; c.beginPath(); c.moveTo(x, y); c.lineTo(x, linie); c.stroke();
        window.VyxPunkte.punkt(c, x, y, false, { r: 5, farbe: [F.pink, F.cyan, F.lime, F.rot][i % 4] });
      });
      if (!ak.length) { c.fillStyle = F.leise; c.textAlign = "center"; c.textBaseline = "middle"; c.fillText("NO STEP PLAYED YET", (NX + NX1) / 2, MY + 40); }
    }

    return {
      W, H,
      zeichneLive(c, RT, t) {
        jetzt = t;
        if (offen) {
          offen = false;
          E.befehl("mask", maske.map((v) => klemme(v, 0, 1).toFixed(3)).join(","));
        }
        const F = E.farben(), a = E.anz(), pegel = RT.pegel || 0;
        uebernehmen(a);
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        schritte(c, F, a);
        knoepfe(c, F, a);
        noten(c, F, a);
        T.pegel(c, F, W - 22, MY, MH, pegel);
      },
      maus(art, x, y) {
        if (art === "down") {
          const k = KNOEPFE.find((q) => T.trifft(q, x, y));
          if (k) {
            E.befehl(k.name, "");
            // What the kernel answers replaces the painted mask at once.
            letzteAenderung = -1e9; mv = -1;
            return false;
          }
          if (!bahn.trifft(x, y)) return false;
          zug = true;
        } else if (art === "up" || art === "leave") {
          bahn.ende();
          zug = false;
          return false;
        } else if (art !== "move" || !zug) return false;
        if (bahn.male(maske, x, y)) { offen = true; letzteAenderung = jetzt; }
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("caddrow", { skripte: ["/gemeinsam/punkte.js", "/gemeinsam/malbahn.js", "/gemeinsam/bildteile.js"], anlegen });
})();
