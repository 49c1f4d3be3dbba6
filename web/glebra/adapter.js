// The arrival-figure device's picture: eight bars with the three repetitions of the figure
// (their steps as dots on the line's values, arcs that rise with Build) ending on the
// arrival point, the play position and handles that drag the arrival, the phrase length,
// the gap and the build; below it the 16-step line the figure plays, painted by dragging
// (upper band) with rests toggled in the lower band and sent as one "line" command; and
// the switches of when the figure comes, with the button that brings one on demand.
(function () {
  const W = 1232, H = 348, FX = 36, FB = W - 72, BAND = 160, LY = 222, LH = 64, RY = 290, RH = 20, SY = 318, SH = 24;
  const REST = 99, GRIFF = 24;
  const PHRASEN = [0.5, 0.75, 1, 1.5, 2, 3, 4];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const naechster = (v, liste) => liste.reduce((b, s, i) => (Math.abs(v - s) < Math.abs(v - liste[b]) ? i : b), 0);
  const knoepfe = (x0, werte, texte, id) => werte.map((w, n) => ({ id, wert: w, text: texte[n], x: x0 + n * 50, y: SY, b: 44, h: SH }));
  const SCHALTER = [].concat(knoepfe(170, [1, 2, 4, 8], ["1", "2", "4", "8"], "glebra"),
    knoepfe(500, [0, 4, 8, 16], ["OFF", "4", "8", "16"], "every"));
  const JETZT = { x: W - 36 - 180, y: SY, b: 180, h: SH };

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    const feld = window.VyxLinienFeld.neu({ x: FX, b: FB, y: LY, h: LH, ry: RY, rh: RH,
      linie: [0, 2, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], senden: (l) => E.befehl("line", l.join(",")), frisch: () => E.frisch("line") });

    // What a page without status draws.
    function figur() {
      const a = E.anz();
      const gut = a && [a.D, a.p, a.g, a.ph, a.vpt].every((v) => isFinite(+v)) && a.D > 0;
      return gut ? { D: +a.D, p: +a.p, g: +a.g, ph: +a.ph, vpt: Math.max(1, +a.vpt), man: !!a.man, left: +a.left || 0 }
        : { D: 16, p: 4, g: 2, ph: -1, vpt: 4, man: false, left: 0 };
    }
    const xq = (f, q) => FX + q * FB / (8 * f.vpt);
    const qx = (f, x) => (x - FX) * 8 * f.vpt / FB;
    const bogenY = (i) => 120 - 14 * (1 + (i + 1) * klemme(zahl("build", 40) / 100, 0, 1) * 1.5);

    function griffe(f) {
      const l = [{ art: "ankunft", x: xq(f, f.D), y: 196 }, { art: "phrase", x: xq(f, f.p), y: BAND - 24 },
        { art: "luecke", x: xq(f, f.p + f.g), y: BAND + 24 }];
      for (let i = 0; i < 3; i++) l.push({ art: "bogen", i, x: xq(f, i * (f.p + f.g) + f.p / 2), y: bogenY(i) });
      return l;
    }

    function zeichneFigur(c, F, f) {
      const steps = klemme(Math.round(zahl("steps", 5)), 2, 16), linie = feld.linie();
      c.fillStyle = F.gedaempft; c.fillRect(FX, 20, FB, 184);
      // bars and beats
      for (let q = 0; q <= 8 * f.vpt; q++) {
        const x = xq(f, q), takt = q % f.vpt === 0;
        c.strokeStyle = takt ? F.linie : F.grund; c.lineWidth = takt ? 1.5 : 1;
        c.beginPath(); c.moveTo(x, 20); c.lineTo(x, 204); c.stroke();
        if (takt && q < 8 * f.vpt) {
          c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace"; c.textAlign = "left"; c.textBaseline = "top";
          c.fillText(String(q / f.vpt + 1), x + 4, 24);
        }
      }
      c.lineWidth = 1;
      // after the arrival
      const xa = xq(f, f.D);
      c.fillStyle = "rgba(0,0,0,0.35)"; c.fillRect(xa, 20, Math.max(0, FX + FB - xa), 184);
      for (let i = 0; i < 3; i++) {
        const s = i * (f.p + f.g), x0 = xq(f, s), x1 = xq(f, s + f.p), top = bogenY(i);
        c.fillStyle = F.grund; c.fillRect(x0, BAND - 32, Math.max(2, x1 - x0), 64);
        c.strokeStyle = [F.cyan, F.lime, F.pink][i]; c.strokeRect(x0, BAND - 32, Math.max(2, x1 - x0), 64);
        // the arc over the block: a quadratic curve whose peak is top
        c.beginPath(); c.moveTo(x0, 128); c.quadraticCurveTo((x0 + x1) / 2, 2 * top - 128, x1, 128); c.stroke();
        if (i < 2) {
          c.setLineDash([4, 4]); c.strokeStyle = F.leise;
          c.beginPath(); c.moveTo(x1, BAND); c.lineTo(xq(f, s + f.p + f.g), BAND); c.stroke(); c.setLineDash([]);
        }
        for (let k = 0; k < steps; k++) {
          const v = linie[k];
          if (v === REST) continue;
          const x = x0 + (k + 0.5) / steps * (x1 - x0), y = BAND - klemme(v, -12, 12) * 2.5;
          const gross = i === 2 && k === steps - 1;
          window.VyxPunkte.punkt(c, x, y, false, { r: gross ? 6 : 3, farbe: gross ? F.pink : F.text });
        }
      }
      c.strokeStyle = F.pink; c.lineWidth = 2;
      c.beginPath(); c.moveTo(xa, 20); c.lineTo(xa, 204); c.stroke();
      c.lineWidth = 1;
      if (f.ph >= 0 && f.ph <= 1.02) {
        const xp = xq(f, f.ph * f.D);
        c.strokeStyle = F.lime; c.lineWidth = 2; c.beginPath(); c.moveTo(xp, 20); c.lineTo(xp, 204); c.stroke(); c.lineWidth = 1;
      }
      griffe(f).forEach((g) => window.VyxPunkte.punkt(c, g.x, g.y, true, {}));
      T.titel(c, F, FX, 16, "FIGURE", "ARRIVAL AFTER " + (f.D / f.vpt).toFixed(f.D % f.vpt ? 1 : 0) + " BARS  ·  PHRASE " +
        f.p.toFixed(2) + " BT  ·  GAP " + f.g.toFixed(2) + " BT" + (f.ph >= 0 ? "  ·  " + f.left.toFixed(1) + " BEATS LEFT" : "  ·  STOPPED") +
        (f.man ? "  ·  ON DEMAND" : ""));
    }

    function zeichneLinie(c, F) {
      const steps = klemme(Math.round(zahl("steps", 5)), 2, 16);
      feld.zeichne(c, F, steps, (k) => (k === steps - 1 ? F.pink : F.cyan));
      T.titel(c, F, FX, LY - 2, "LINE", steps + " OF 16 STEPS  ·  SCALE STEPS -12..12  ·  LOWER ROW: REST");
    }

    function zeichneSchalter(c, F) {
      c.fillStyle = F.text; c.font = "700 11px 'Space Grotesk', sans-serif"; c.textAlign = "left"; c.textBaseline = "middle";
      c.fillText("GLEBRA IN (BARS)", FX, SY + SH / 2);
      c.fillText("EVERY (BARS)", 400, SY + SH / 2);
      const an = { glebra: Math.round(zahl("glebra", 4)), every: Math.round(zahl("every", 8)) };
      SCHALTER.forEach((k) => T.knopf(c, F, k, k.text, { fuellung: an[k.id] === k.wert ? F.pink : F.gedaempft }));
      T.knopf(c, F, JETZT, "GLEBRA", { rand: F.pink, fuellung: F.gedaempft, px: 12 });
    }

    function ziehen(g, x, y) {
      const f = figur(), q = qx(f, x);
      if (g.art === "ankunft") {
        const bars = [1, 2, 4, 8][naechster(q / f.vpt, [1, 2, 4, 8])];
        if (bars !== Math.round(zahl("glebra", 4))) api.paramSet("glebra", bars);
      } else if (g.art === "phrase") {
        const n = naechster(q, PHRASEN) + 1;
        if (n !== Math.round(zahl("phrase", 0))) api.paramSet("phrase", n);
      } else if (g.art === "luecke") {
        if (Math.round(zahl("phrase", 0)) !== 0) api.paramSet("phrase", 0);
        // the second block starts at p + g, where p = (D - 2 g) / 3
        const gg = Math.max(0, 3 * q - f.D);
        const gap = f.D - 2 * gg <= 0.01 ? 200 : klemme(100 * 3 * gg / (f.D - 2 * gg), 0, 200);
        api.paramSet("gap", Math.round(gap * 10) / 10);
      } else if (g.art === "bogen") {
        const b = klemme(((120 - y) / 14 - 1) / ((g.i + 1) * 1.5), 0, 1) * 100;
        api.paramSet("build", Math.round(b * 10) / 10);
      }
    }

    let griff = null;
    return {
      W, H,
      zeichneLive(c) {
        const F = E.farben(), f = figur();
        feld.uebernehmen(E.anz());
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        zeichneFigur(c, F, f);
        zeichneLinie(c, F);
        zeichneSchalter(c, F);
      },
      maus(art, x, y) {
        if (art === "down") {
          const k = SCHALTER.find((q) => T.trifft(q, x, y));
          if (k) { api.paramSet(k.id, k.wert); return false; }
          if (T.trifft(JETZT, x, y)) { E.befehl("glebra", "1"); return false; }
          if (feld.druck(x, y)) return false;
          const f = figur();
          let best = null, d = GRIFF;
          griffe(f).forEach((g) => { const e = Math.hypot(g.x - x, g.y - y); if (e <= d) { d = e; best = g; } });
          griff = best;
          if (griff) ziehen(griff, x, y);
          return false;
        }
        if (art === "up" || art === "leave") {
          feld.los();
          griff = null;
          return false;
        }
        if (art !== "move") return false;
        if (griff) ziehen(griff, x, y);
        else feld.zug(x, y);
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("glebra", { skripte: ["/gemeinsam/punkte.js", "/gemeinsam/bildteile.js", "/gemeinsam/linienfeld.js"], anlegen });
})();
