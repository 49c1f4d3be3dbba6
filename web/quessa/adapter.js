// The keys synth's picture: one cycle of the oscillator pair as the engine forms it (saw
// minus a shifted saw: a saw at wave 0, a pulse of the set width at wave 100) with the sub
// an octave down; the ladder's response around the cutoff of middle C and where the
// filter envelope takes it; the swell's level over two of its periods with the level the
// engine reports; and the tape scrub's decisions as they came, one column per frame.
(function () {
  const W = 1232, H = 178, Y0 = 26, YH = 118, OX = 40, OB = 260, FX = 340, FB = 260, SX = 640, SB = 250, KX = 930, KB = 250;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const saege = (p) => 2 * (p - Math.floor(p)) - 1;
  // Swell periods in quarter notes (a bar of four) and the scrub grid, as the engine reads them.
  const PERIODE = ["1 BEAT", "2 BEATS", "1 BAR", "2 BARS"], RASTER = ["1/32", "1/16", "1/8", "1/4", "1/2"];
  const ART = ["PLAIN", "REPEAT", "REVERSE", "STUTTER"];

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile;
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    const verlauf = new Array(KB / 2).fill(-1);
    let gezeigt = 1;

    const titel = (c, F, x, text, neben) => T.titel(c, F, x, Y0 - 6, text, neben);
    function kasten(c, F, x, b) { c.fillStyle = F.gedaempft; c.fillRect(x, Y0, b, YH); }
    function kurve(c, farbe, n, x0, b, f, breite) {
      c.strokeStyle = farbe; c.lineWidth = breite || 2; c.beginPath();
      for (let i = 0; i <= n; i++) { const [x, y] = [x0 + b * i / n, f(i / n)]; if (i) c.lineTo(x, y); else c.moveTo(x, y); }
      c.stroke(); c.lineWidth = 1;
    }

    function paar(c, F, a) {
      const w1 = zahl("wave", 50) / 100, p = klemme(zahl("pw", 50) / 100, 0.05, 0.95), e = zahl("osc2", 50) / 100, w2 = zahl("osc2_wave", 60) / 100;
      const rho = 1 - 6 * p * (1 - p), norm = (w) => 1 / Math.sqrt(Math.max(w * w + 1 - 2 * w * rho, 0.1));
      const osz = (w, ph) => (saege(ph) - w * saege(ph + p)) * norm(w);
      const r2 = Math.pow(2, Math.round(zahl("osc2_tune", 0)) / 12), sub = zahl("sub", 0) / 100, mitte = Y0 + YH / 2, h = YH / 2 - 8;
      kasten(c, F, OX, OB);
      c.strokeStyle = F.linie; c.beginPath(); c.moveTo(OX, mitte); c.lineTo(OX + OB, mitte); c.stroke();
      if (sub > 0) { c.globalAlpha = 0.4 + 0.6 * sub; kurve(c, F.lime, 200, OX, OB, (u) => mitte - Math.sin(Math.PI * u) * h * 0.9, 1.5); c.globalAlpha = 1; }
      if (e > 0) { c.globalAlpha = 0.3 + 0.7 * e; kurve(c, F.cyan, 400, OX, OB, (u) => mitte - klemme(osz(w2, u * r2), -1.4, 1.4) * h * 0.7, 1.5); c.globalAlpha = 1; }
      kurve(c, F.pink, 400, OX, OB, (u) => mitte - klemme(osz(w1, u), -1.4, 1.4) * h * 0.7);
      titel(c, F, OX, "PAIR", "OSC 2 " + E.wertText("osc2_tune") + "  ·  DETUNE " + E.wertText("detune"));
      // the voices the engine sounds, of those allowed
      const n = klemme(Math.round(zahl("voices", 5)), 1, 8), v = a && isFinite(a.v) ? a.v : 0;
      for (let i = 0; i < 8; i++) {
        c.globalAlpha = i < n ? 1 : 0.25;
        c.fillStyle = i < v ? F.lime : F.linie;
        c.fillRect(OX + i * 16, Y0 + YH + 8, 12, 8);
      }
      c.globalAlpha = 1;
      c.fillStyle = F.leise; c.font = "400 10px 'Special Elite', monospace"; c.textAlign = "left"; c.textBaseline = "top";
      c.fillText(v + " SOUNDING", OX + 136, Y0 + YH + 7);
    }

    // Four one-pole stages with the resonance fed back (4 x reso at the top), on 20 Hz .. 20 kHz.
    function filter(c, F) {
      const fc = klemme(40 * Math.pow(2, zahl("cutoff", 55) * 0.088), 20, 20000), k = 4 * klemme(zahl("reso", 12) / 100, 0, 1);
      const env = klemme(zahl("env_amt", 18) / 100, -1, 1), fx = (f) => FX + FB * Math.log(f / 20) / Math.log(1000);
      const antwort = (f, g) => {
        const w = f / g, re0 = 1 / (1 + w * w), im0 = -w / (1 + w * w);
        let re = 1, im = 0;
        for (let i = 0; i < 4; i++) [re, im] = [re * re0 - im * im0, re * im0 + im * re0];
        const dr = 1 + k * re, di = k * im, m = Math.hypot(re, im) / Math.hypot(dr, di);
        return 20 * Math.log10(Math.max(1e-6, m * (1 + k)));
      };
      const db = (v) => Y0 + YH * klemme((12 - v) / 60, 0, 1);
      kasten(c, F, FX, FB);
      c.strokeStyle = F.linie;
      [100, 1000, 10000].forEach((f) => { c.beginPath(); c.moveTo(fx(f), Y0); c.lineTo(fx(f), Y0 + YH); c.stroke(); });
      const ziel = klemme(fc * Math.pow(2, env * 5), 20, 20000);
      if (Math.abs(env) > 1e-3) {
        c.setLineDash([3, 3]); c.globalAlpha = 0.7;
        kurve(c, F.leise, 160, FX, FB, (u) => db(antwort(20 * Math.pow(1000, u), ziel)), 1);
        c.setLineDash([]); c.globalAlpha = 1;
      }
      kurve(c, F.cyan, 160, FX, FB, (u) => db(antwort(20 * Math.pow(1000, u), fc)));
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "center"; c.textBaseline = "top";
      [[100, "100"], [1000, "1K"], [10000, "10K"]].forEach(([f, t]) => c.fillText(t, fx(f), Y0 + YH + 6));
      titel(c, F, FX, "FILTER", Math.round(fc) + " HZ AT C4" + (Math.abs(env) > 1e-3 ? "  ·  ENV TO " + Math.round(ziel) + " HZ" : ""));
    }

    // Level over two periods: 1 - swell + swell x shape, the shape a rise, a rise and fall, or once per note.
    function schwell(c, F, a) {
      const w = klemme(zahl("swell", 0) / 100, 0, 1), form = klemme(Math.round(zahl("swell_shape", 0)), 0, 2);
      const rate = klemme(Math.round(zahl("swell_rate", 2)), 0, 3), y = (v) => Y0 + 6 + (YH - 12) * (1 - v);
      const s = (u) => { const phi = (2 * u) % 1; return form === 2 ? Math.min(1, 2 * u) : form === 1 ? 1 - Math.abs(2 * phi - 1) : phi; };
      kasten(c, F, SX, SB);
      c.strokeStyle = F.linie; c.beginPath(); c.moveTo(SX + SB / 2, Y0); c.lineTo(SX + SB / 2, Y0 + YH); c.stroke();
      kurve(c, w > 0 ? F.pink : F.leise, 200, SX, SB, (u) => y(w * s(u) + 1 - w));
      gezeigt += ((a && isFinite(a.sw) ? +a.sw : 1) - gezeigt) * 0.5;
      c.strokeStyle = F.lime; c.lineWidth = 2; c.beginPath(); c.moveTo(SX, y(gezeigt)); c.lineTo(SX + SB, y(gezeigt)); c.stroke(); c.lineWidth = 1;
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "left"; c.textBaseline = "top";
      c.fillText(form === 2 ? "FROM EACH NOTE" : "TWO PERIODS", SX, Y0 + YH + 6);
      c.textAlign = "right"; c.fillText("NOW " + Math.round(gezeigt * 100) + " %", SX + SB, Y0 + YH + 6);
      titel(c, F, SX, "SWELL", w > 0 ? E.wertText("swell") + " OVER " + PERIODE[rate] : "OFF");
    }

    // One column per frame, newest on the right: forward repeat, reversed, stutter loop; frozen outlined.
    function scrub(c, F, a) {
      const sc = a && isFinite(a.sc) ? a.sc | 0 : 0, an = zahl("scrub", 0) > 0;
      verlauf.shift(); verlauf.push(an ? sc : -1);
      kasten(c, F, KX, KB);
      const farbe = [F.linie, F.cyan, F.pink, F.lime];
      verlauf.forEach((v, i) => {
        if (v < 0) return;
        const art = v & 3, x = KX + i * 2, h = art ? YH - 30 : 6;
        c.fillStyle = farbe[art]; c.fillRect(x, Y0 + YH - 10 - h, 2, h);
        if (v & 4) { c.fillStyle = F.rot; c.fillRect(x, Y0 + 4, 2, 6); }
      });
      c.fillStyle = an ? F.text : F.leise; c.font = "700 10px 'Space Grotesk', sans-serif"; c.textAlign = "right"; c.textBaseline = "top";
      c.fillText(an ? ART[sc & 3] + (sc & 4 ? " · FROZEN" : "") : "OFF", KX + KB - 6, Y0 + 14);
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "left";
      c.fillText("NOW", KX + KB - 22, Y0 + YH + 6);
      titel(c, F, KX, "SCRUB", an ? E.wertText("scrub") + " ON A " + RASTER[klemme(Math.round(zahl("scrub_size", 2)), 0, 4)] + " GRID" : "");
    }

    return {
      W, H,
      zeichneLive(c, RT) {
        const F = E.farben(), a = E.anz();
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        paar(c, F, a);
        filter(c, F);
        schwell(c, F, a);
        scrub(c, F, a);
        T.pegel(c, F, W - 22, Y0, YH, RT.pegel || 0);
      },
      maus: () => false,
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("quessa", { skripte: ["/gemeinsam/bildteile.js"], anlegen });
})();
