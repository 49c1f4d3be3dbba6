// The rhythmic echo's picture: on the left the nine lanes over the pattern (Repeat with its
// bands, Reverse, Pitch around its centre, Gate, Send, and the four event lanes Bounce,
// Chord, Split and Foreshadow with their 0.1 threshold), the pattern's bars and beats and the
// playhead at the reported position; on the right the three per-tap echo curves (Step in
// scale steps, Level, Tone) as eight bars each. Pressing and dragging paints the curve under
// the pointer (one "kurve" command per change), a double click on a lane or tap curve puts
// that curve back to its default, and "DEFAULTS" sends "kurven_vorgabe".
(function () {
  const W = 1232, H = 428, LX = 110, LB = 720, LY = 22, LH = 34, LABST = 44, TX = 900, TB = 300, TY = 22, TH = 104, TABST = 134;
  const RUHE_MS = 400;
  const NAMEN = ["REPEAT", "REVERSE", "PITCH", "GATE", "SEND", "STEP", "LEVEL", "TONE", "BOUNCE", "CHORD", "SPLIT", "FORESHADOW"];
  const LANES = [0, 1, 2, 3, 4, 8, 9, 10, 11], TAPS = [5, 6, 7];
  const PUNKTE = [64, 64, 64, 64, 64, 8, 8, 8, 64, 64, 64, 64];
  const VORGABE = [0, 0, 0.51, 1, 1, 0.5, null, 1, 0, 0, 0, 0];
  const PEGEL = [0.9, 0.75, 0.6, 0.48, 0.38, 0.3, 0.24, 0.19];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const RESET = { x: TX + TB - 90, y: H - 26, b: 90, h: 18 };

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    const vorgabe = (k) => (VORGABE[k] === null ? PEGEL.slice() : Array(PUNKTE[k]).fill(VORGABE[k]));
    const kurven = PUNKTE.map((n, k) => vorgabe(k));
    let gesendet = -1e9, zug = null;

    // Where each curve sits: lanes in rows on the left, tap curves in rows on the right.
    const feld = (k) => {
      const l = LANES.indexOf(k);
      if (l >= 0) return { x: LX, y: LY + l * LABST, b: LB, h: LH };
      const t = TAPS.indexOf(k);
      return { x: TX, y: TY + t * TABST, b: TB, h: TH };
    };
    const kurveBei = (x, y) => PUNKTE.findIndex((n, k) => { const f = feld(k); return x >= f.x && x <= f.x + f.b && y >= f.y - 3 && y <= f.y + f.h + 3; });
    const punktBei = (k, x) => { const f = feld(k); return klemme(Math.floor((x - f.x) / (f.b / PUNKTE[k])), 0, PUNKTE[k] - 1); };
    const wertBei = (k, y) => { const f = feld(k); return klemme(1 - (y - f.y) / f.h, 0, 1); };

    function stand() {
      const a = E.anz();
      return a && Array.isArray(a.k) && a.k.length === 12 && a.k.every((c, i) => Array.isArray(c) && c.length === PUNKTE[i]) ? a : null;
    }
    function uebernehmen(a) {
      // A status asked for before the last send shows the curve without it.
      if (zug || performance.now() - gesendet < RUHE_MS || !a || !E.frisch("kurve", "kurven_vorgabe")) return;
      a.k.forEach((c, k) => c.forEach((v, i) => { if (isFinite(v)) kurven[k][i] = klemme(+v, 0, 1); }));
    }
    function senden(k) {
      gesendet = performance.now();
      E.befehl("kurve", k + ":" + kurven[k].map((v) => v.toFixed(3)).join(","));
    }

    function raster(c, F, f) {
      // Bars and beats of the pattern: 4 quarter notes a bar, 1, 2 or 4 bars.
      const takte = Math.pow(2, Math.round(klemme(zahl("length", 0), 0, 2))), viertel = 4 * takte;
      for (let q = 1; q < viertel; q++) {
        const x = f.x + f.b * q / viertel;
        c.strokeStyle = q % 4 === 0 ? F.leise : F.linie; c.beginPath(); c.moveTo(x, f.y); c.lineTo(x, f.y + f.h); c.stroke();
      }
    }

    function lane(c, F, k, a) {
      const f = feld(k), n = PUNKTE[k], b = f.b / n, p = kurven[k];
      c.fillStyle = F.gedaempft; c.fillRect(f.x, f.y, f.b, f.h);
      raster(c, F, f);
      const farbe = k >= 8 ? F.pink : k === 2 ? F.lime : F.cyan;
      // Reference lines: Pitch's centre (no transposition), the events' 0.1 threshold, Repeat's live band.
      const bezug = k === 2 ? 0.51 : k >= 8 || k === 0 ? 0.1 : -1;
      if (bezug >= 0) {
        const y = f.y + f.h * (1 - bezug);
        c.strokeStyle = F.leise; c.setLineDash([3, 3]); c.beginPath(); c.moveTo(f.x, y); c.lineTo(f.x + f.b, y); c.stroke(); c.setLineDash([]);
      }
      c.fillStyle = farbe;
      for (let i = 0; i < n; i++) {
        const v = p[i], h = Math.max(1, v * f.h);
        c.globalAlpha = k >= 8 && v <= 0.1 ? 0.3 : 0.85;
        c.fillRect(f.x + i * b + 1, f.y + f.h - h, Math.max(1, b - 2), h);
      }
      c.globalAlpha = 1;
      c.fillStyle = F.text; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "right"; c.textBaseline = "middle";
      c.fillText(NAMEN[k], f.x - 8, f.y + f.h / 2);
      if (a && a.pos >= 0) {
        const x = f.x + f.b * klemme(+a.pos, 0, 1);
        c.strokeStyle = F.lime; c.lineWidth = 2; c.beginPath(); c.moveTo(x, f.y - 2); c.lineTo(x, f.y + f.h + 2); c.stroke(); c.lineWidth = 1;
      }
    }

    function tap(c, F, k) {
      const f = feld(k), b = f.b / 8, p = kurven[k];
      c.fillStyle = F.gedaempft; c.fillRect(f.x, f.y, f.b, f.h);
      const taps = Math.round(klemme(zahl("taps", 4), 1, 8));
      const mitte = f.y + f.h / 2;
      for (let i = 0; i < 8; i++) {
        c.globalAlpha = i < taps ? 0.9 : 0.3;
        c.fillStyle = k === 5 ? F.lime : k === 6 ? F.cyan : F.pink;
        if (k === 5) {
          // Steps of the scale or chord: round((v - 0.5) * 14), drawn from the centre.
          const s = klemme(Math.round((p[i] - 0.5) * 14), -7, 7), y = f.y + f.h * (1 - p[i]);
          c.fillRect(f.x + i * b + 4, Math.min(y, mitte), b - 8, Math.max(2, Math.abs(mitte - y)));
          c.fillStyle = F.text; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "bottom";
          c.fillText((s > 0 ? "+" : "") + s, f.x + (i + 0.5) * b, f.y + f.h - 2);
        } else {
          const h = Math.max(2, p[i] * f.h);
          c.fillRect(f.x + i * b + 4, f.y + f.h - h, b - 8, h);
        }
      }
      c.globalAlpha = 1;
      if (k === 5) { c.strokeStyle = F.leise; c.beginPath(); c.moveTo(f.x, mitte); c.lineTo(f.x + f.b, mitte); c.stroke(); }
      const neben = k === 5 ? (zahl("step_mode", 0) >= 0.5 ? "CHORD TONES" : "SCALE STEPS") : k === 7 ? "LOW-PASS PER TAP" : taps + " TAPS SOUND";
      T.titel(c, F, f.x, f.y - 4, NAMEN[k], neben);
    }

    return {
      W, H,
      zeichneLive(c) {
        const F = E.farben(), a = stand();
        uebernehmen(a);
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        LANES.forEach((k) => lane(c, F, k, a));
        TAPS.forEach((k) => tap(c, F, k));
        const takte = Math.pow(2, Math.round(klemme(zahl("length", 0), 0, 2)));
        c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace"; c.textAlign = "left"; c.textBaseline = "top";
        c.fillText(takte + (takte > 1 ? " BARS" : " BAR") + (a && a.f0 > 0 ? "  ·  PITCH " + (+a.f0).toFixed(1) + " HZ" : ""), LX, LY + LANES.length * LABST - 4);
        T.knopf(c, F, RESET, "DEFAULTS");
      },
      maus(art, x, y) {
        if (art === "up" || art === "leave") {
          if (zug) gesendet = performance.now();
          zug = null;
          return false;
        }
        if (art === "down") {
          if (T.trifft(RESET, x, y)) { PUNKTE.forEach((n, k) => { kurven[k] = vorgabe(k); }); gesendet = performance.now(); E.befehl("kurven_vorgabe", ""); return false; }
          const k = kurveBei(x, y);
          if (k < 0) return false;
          zug = { k, letzter: punktBei(k, x) };
        } else if (art === "dbl") {
          const k = kurveBei(x, y);
          if (k >= 0) { kurven[k] = vorgabe(k); senden(k); }
          zug = null;
          return false;
        } else if (art !== "move" || !zug) return false;
        // Every point between the last one and this one takes the value, so quick strokes leave no gaps.
        const k = zug.k, i = punktBei(k, x), v = Math.round(wertBei(k, y) * 1000) / 1000;
        let geaendert = false;
        for (let j = Math.min(i, zug.letzter); j <= Math.max(i, zug.letzter); j++)
          if (kurven[k][j] !== v) { kurven[k][j] = v; geaendert = true; }
        zug.letzter = i;
        if (geaendert) senden(k);
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("bondray", { skripte: ["/gemeinsam/bildteile.js"], anlegen });
})();
