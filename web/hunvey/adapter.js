// The tempo-canon device's picture: from half a cycle before to half a cycle after the
// cycle, each voice's step curve j(tau) through the convergence point (the part the Window
// leaves out faint), the steps inside the cycle as dots (rests hollow, the meeting note
// large), the play position and a light on each voice's last note; handles drag the
// convergence point (a press elsewhere moves it there), the spread (on the last voice's
// curve) and the curve (on the first voice's), at the cycle end away from the meeting.
// Below, the 16-step line the voices read, painted there, with each voice's last index.
(function () {
  const W = 1232, H = 348, FX = 36, FB = 1160, Y0 = 24, Y1 = 206, MITTE = (Y0 + Y1) / 2;
  const LY = 236, LH = 54, RY = 294, RH = 18, GRIFF = 14, ABSTAND = 26, BLITZ_MS = 260, DREIECK_MS = 400;
  const D0 = [1, 1 / 2, 1 / 3, 1 / 4, 1 / 6, 1 / 8], REST = 99;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const xVon = (zyklen) => FX + (zyklen + 0.5) * FB / 2;
  const zyklenVon = (x) => (x - FX) * 2 / FB - 0.5;

  // The cycle as the engine lays it out: S beats, per voice speed B and curvature A.
  function geometrie(w, vpt, saetze) {
    const nv = klemme(Math.round(w.voices), 1, 4), S = klemme(Math.round(w.length), 1, 16) * vpt;
    const d0 = D0[klemme(Math.round(w.rate), 0, 5)], satz = saetze[klemme(Math.round(w.set), 0, 15)] || { r: [1, 1, 1, 1] };
    const stimmen = [];
    for (let i = 0; i < 4; i++) {
      const r = Math.max(0.05, 1 + (satz.r[i] - 1) * w.spread / 100), B = r / d0, sv = nv < 2 ? 0 : 1 - 2 * i / (nv - 1);
      stimmen.push({ q: satz.r[i], r, B, A: sv * (w.curve / 100) * B / (2 * S), sv });
    }
    return { nv, S, conv: w.conv / 100, d0, stimmen };
  }
  const jVon = (B, A, tau) => B * tau + A * tau * tau;
  const tauVon = (B, A, j) => 2 * j / (B + Math.sqrt(B * B + 4 * A * j));
  // The rising branch of the parabola, as a range of tau.
  const ast = (s) => (s.A > 0 ? [-s.B / (2 * s.A), Infinity] : s.A < 0 ? [-Infinity, -s.B / (2 * s.A)] : [-Infinity, Infinity]);
  // The spread that puts the last voice's step j at tau (null when no spread can).
  function spreadFuer(g, w, tau, j) {
    const s = g.stimmen[g.nv - 1], k = tau + s.sv * (w.curve / 100) * tau * tau / (2 * g.S);
    if (Math.abs(k) < 1e-9 || Math.abs(s.q - 1) < 1e-9) return null;
    return klemme((j * g.d0 / k - 1) / (s.q - 1) * 100, 0, 200);
  }
  // The curve that puts the first voice's step j at tau.
  function curveFuer(g, tau, j) {
    const s = g.stimmen[0];
    if (Math.abs(tau) < 1e-9 || s.sv === 0) return null;
    return klemme((j / s.B - tau) * 2 * g.S / (tau * tau) / s.sv * 100, -100, 100);
  }

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile, saetze = (window.VYX_DATEN && window.VYX_DATEN.sets) || [];
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    const feld = window.VyxLinienFeld.neu({ x: FX, b: FB, y: LY, h: LH, ry: RY, rh: RH,
      linie: [0, 1, 2, 4, 2, 1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0], senden: (l) => E.befehl("line", l.join(",")), frisch: () => E.frisch("line") });
    const zaehler = [-1, -1, -1, -1], neuSeit = [-1e9, -1e9, -1e9, -1e9];
    let griff = null;

    function werte() {
      const w = {};
      [["voices", 3], ["set", 3], ["spread", 100], ["conv", 50], ["length", 4], ["rate", 1], ["curve", 0], ["side", 0], ["steps", 8],
        ["mode1", 0], ["mode2", 0], ["mode3", 0], ["mode4", 0]].forEach(([id, d]) => { w[id] = zahl(id, d); });
      return w;
    }
    function lage() {
      const a = E.anz(), vpt = a && +a.vpt >= 1 ? +a.vpt : 4, w = werte(), g = geometrie(w, vpt, saetze);
      // The fastest voice at its ratio (the spread left aside, so the spread handle moves)
      // reaches the top half a cycle from the meeting.
      const jmax = Math.max(1, ...g.stimmen.slice(0, g.nv).map((s) => s.q / g.d0 * g.S / 2));
      return { a, w, g, yVon: (j) => MITTE - j * (MITTE - Y0) / jmax, jVonY: (y) => (MITTE - y) * jmax / (MITTE - Y0) };
    }
    // The cycle end farther from the meeting, and the two handles there.
    function enden(L) {
      const ende = L.g.conv <= 0.5 ? 1 : 0, tau = (ende - L.g.conv) * L.g.S, x = xVon(ende);
      const sl = L.g.stimmen[L.g.nv - 1], s0 = L.g.stimmen[0];
      let ys = L.yVon(jVon(sl.B, sl.A, tau)), yc = L.yVon(jVon(s0.B, s0.A, tau));
      if (Math.abs(ys - yc) < ABSTAND) { const m = (ys + yc) / 2, z = ys >= yc ? 1 : -1; ys = m + z * ABSTAND / 2; yc = m - z * ABSTAND / 2; }
      return { tau, x, ys, yc };
    }

    function zeichneKurven(c, F, L, jetzt) {
      const { g, w, a } = L, farben = [F.pink, F.lime, F.cyan, "#e8c547"], linie = feld.linie(), st = klemme(Math.round(w.steps), 2, 16);
      c.fillStyle = F.grund; c.fillRect(FX, Y0, FB, Y1 - Y0);
      c.fillStyle = F.gedaempft; c.fillRect(xVon(0), Y0, xVon(1) - xVon(0), Y1 - Y0);
      // Curves leave the chart half a cycle out from the meeting: they end at its edges,
      // not in the line's row below or the title above.
      c.save(); c.beginPath(); c.rect(FX, Y0, FB, Y1 - Y0); c.clip();
      const takte = Math.max(1, Math.round(g.S / Math.max(1, a && +a.vpt >= 1 ? +a.vpt : 4)));
      for (let k = -takte; k <= 2 * takte; k++) {
        const x = xVon(k / takte / 1);
        if (x < FX || x > FX + FB) continue;
        c.strokeStyle = k % takte === 0 ? F.text : F.linie; c.beginPath(); c.moveTo(x, Y0); c.lineTo(x, Y1); c.stroke();
      }
      c.setLineDash([5, 4]); c.strokeStyle = F.leise; c.beginPath(); c.moveTo(FX, MITTE); c.lineTo(FX + FB, MITTE); c.stroke(); c.setLineDash([]);
      const seite = Math.round(w.side);
      for (let i = 0; i < g.nv; i++) {
        const s = g.stimmen[i], [t0, t1] = ast(s);
        c.strokeStyle = farben[i]; c.lineWidth = 2;
        for (let k = 0; k < 240; k++) {
          const ta = (-0.5 + k / 120 - g.conv) * g.S, tb = (-0.5 + (k + 1) / 120 - g.conv) * g.S;
          if (ta < t0 || tb > t1) continue;
          const aus = (seite === 1 && ta >= 0) || (seite === 2 && tb <= 0);
          c.globalAlpha = aus ? 0.25 : 1;
          c.beginPath(); c.moveTo(xVon(ta / g.S + g.conv), L.yVon(jVon(s.B, s.A, ta))); c.lineTo(xVon(tb / g.S + g.conv), L.yVon(jVon(s.B, s.A, tb))); c.stroke();
        }
        c.globalAlpha = 1; c.lineWidth = 1;
        // The steps inside the cycle: j from the cycle's start to its end on the rising branch.
        const lo = Math.max(-g.conv * g.S, t0), hi = Math.min((1 - g.conv) * g.S, t1);
        if (!(hi > lo)) continue;
        const j0 = Math.ceil(jVon(s.B, s.A, lo)), j1 = Math.floor(jVon(s.B, s.A, hi)), zahlJ = j1 - j0 + 1;
        const jede = Math.max(1, Math.ceil(zahlJ * 6 / ((hi - lo) / g.S * FB / 2)));
        const modus = Math.round(w["mode" + (i + 1)]);
        for (let j = j0; j <= j1 && zahlJ < 20000; j++) {
          if (j !== 0 && ((j % jede) + jede) % jede) continue;
          if (s.B * s.B + 4 * s.A * j <= 0) continue;
          const tau = tauVon(s.B, s.A, j);
          if ((seite === 1 && tau > 0) || (seite === 2 && tau < 0)) continue;
          const li = ((((modus & 2) ? -j : j) % st) + st) % st, x = xVon(tau / g.S + g.conv), y = L.yVon(j);
          if (linie[li] === REST) { c.strokeStyle = farben[i]; c.beginPath(); c.arc(x, y, 3, 0, Math.PI * 2); c.stroke(); }
          else window.VyxPunkte.punkt(c, x, y, false, { r: j === 0 ? 6 : 2.5, farbe: farben[i] });
        }
        // The voice's light on its last note, flashing when a note is new.
        const v = a && Array.isArray(a.v) ? a.v[i] : null;
        if (v && a.pos >= 0) {
          if (v[1] !== zaehler[i]) { zaehler[i] = v[1]; neuSeit[i] = jetzt; }
          if (s.B * s.B + 4 * s.A * v[2] > 0) {
            const tau = tauVon(s.B, s.A, v[2]), glanz = jetzt - neuSeit[i] < BLITZ_MS;
            c.save(); c.shadowColor = farben[i]; c.shadowBlur = glanz ? 18 : 4; c.fillStyle = glanz ? "#ffffff" : farben[i];
            c.beginPath(); c.arc(xVon(tau / g.S + g.conv), L.yVon(v[2]), glanz ? 7 : 4, 0, Math.PI * 2); c.fill(); c.restore();
          }
        }
      }
      if (a && a.pos >= 0) { const x = xVon(+a.pos); c.strokeStyle = F.text; c.lineWidth = 2; c.beginPath(); c.moveTo(x, Y0); c.lineTo(x, Y1); c.stroke(); c.lineWidth = 1; }
      // The handles stay whole at the chart's edges.
      c.restore();
      window.VyxPunkte.punkt(c, xVon(g.conv), MITTE, true, { r: 7 });
      if (g.nv >= 2) {
        const e = enden(L);
        c.fillStyle = F.cyan; c.fillRect(e.x - 6, e.ys - 6, 12, 12);
        c.fillStyle = F.lime; c.beginPath(); c.moveTo(e.x, e.yc - 8); c.lineTo(e.x + 8, e.yc); c.lineTo(e.x, e.yc + 8); c.lineTo(e.x - 8, e.yc); c.closePath(); c.fill();
      }
      T.titel(c, F, FX, Y0 - 6, "CANON", "MEETING AT " + Math.round(g.conv * 100) + " %  ·  " + (g.S / Math.max(1, a && +a.vpt >= 1 ? +a.vpt : 4)).toFixed(0) +
        " BARS  ·  CONVERGE (CIRCLE), SPREAD (SQUARE), CURVE (DIAMOND)");
    }

    function zeichneLinie(c, F, L, jetzt) {
      const st = klemme(Math.round(L.w.steps), 2, 16), a = L.a, farben = [F.pink, F.lime, F.cyan, "#e8c547"];
      feld.zeichne(c, F, st);
      if (a && Array.isArray(a.v)) a.v.forEach((v, i) => {
        if (v[0] < 0) return;
        const x = feld.spalteX(v[0]) - 12 + 8 * i;
        c.globalAlpha = jetzt - neuSeit[i] < DREIECK_MS ? 1 : 0.45; c.fillStyle = farben[i];
        c.beginPath(); c.moveTo(x - 4, LY - 9); c.lineTo(x + 4, LY - 9); c.lineTo(x, LY - 2); c.closePath(); c.fill();
      });
      c.globalAlpha = 1;
      T.titel(c, F, FX + 400, LY - 10, "LINE", st + " OF 16 STEPS  ·  SCALE STEPS -12..12  ·  LOWER ROW: REST");
    }

    function ziehen(x, y) {
      const L = lage();
      if (griff === "conv") {
        const v = klemme(Math.round(zyklenVon(x) * 1000) / 10, -50, 150);
        if (v !== zahl("conv", 50)) api.paramSet("conv", v);
        return;
      }
      const e = enden(L), j = L.jVonY(y);
      const v = griff === "spread" ? spreadFuer(L.g, L.w, e.tau, j) : curveFuer(L.g, e.tau, j);
      if (v != null && Math.round(v * 10) / 10 !== zahl(griff, 0)) api.paramSet(griff, Math.round(v * 10) / 10);
    }

    return {
      W, H,
      zeichneLive(c) {
        const F = E.farben(), L = lage(), jetzt = performance.now();
        feld.uebernehmen(L.a);
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        zeichneKurven(c, F, L, jetzt);
        zeichneLinie(c, F, L, jetzt);
      },
      maus(art, x, y) {
        if (art === "down") {
          griff = null;
          if (feld.druck(x, y)) return false;
          const L = lage(), e = L.g.nv >= 2 ? enden(L) : null;
          if (Math.hypot(x - xVon(L.g.conv), y - MITTE) <= GRIFF) griff = "conv";
          else if (e && Math.hypot(x - e.x, y - e.ys) <= GRIFF) griff = "spread";
          else if (e && Math.hypot(x - e.x, y - e.yc) <= GRIFF) griff = "curve";
          else if (y >= Y0 && y <= Y1 && x >= FX && x <= FX + FB) { griff = "conv"; ziehen(x, y); }
          return false;
        }
        if (art === "up" || art === "leave") { feld.los(); griff = null; return false; }
        if (art !== "move") return false;
        if (griff) ziehen(x, y);
        else feld.zug(x, y);
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("hunvey", { skripte: ["/gemeinsam/punkte.js", "/gemeinsam/bildteile.js", "/gemeinsam/linienfeld.js"], anlegen,
    geometrie, jVon, tauVon, spreadFuer, curveFuer });
})();
