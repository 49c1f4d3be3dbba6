// The chaotic-map device's picture: the map's bifurcation diagram (the values it settles
// on for r from 2.5 to 4) with the current r as a marker, its attractor as rings and the
// played x as a dot, the split as a dashed line and the degree rows behind; the 8-bit
// shift register with its taps (a click toggles a tap); the cobweb of the current step on
// the parabola; and the strip of the steps just played, or of the frozen loop repeated.
// r is dragged on the marker's handle, set by a touch in the diagram or dragged upright
// in the cobweb; the split is dragged at the diagram's right edge; a click on the strip
// turns Lock on or off.
(function () {
  const W = 1232, H = 348;
  const BX0 = 26, BX1 = 756, BY0 = 226, BY1 = 18, RAND = 764;
  const RX0 = 800, RY = 26, RB = 40;
  // The cobweb's title keeps a line's gap below the register's bit numbers.
  const KX0 = 812, KX1 = 1190, KY0 = 110, KY1 = 226;
  // The strip starts below the diagram's r axis labels, so its heading clears them.
  const SX0 = 26, SX1 = 1206, SY0 = 272, SY1 = 340, SPALTEN = 32;
  const GRIFF = 14;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const xVonR = (r) => BX0 + (r - 2.5) / 1.5 * (BX1 - BX0);
  const rVonX = (x) => 2.5 + klemme((x - BX0) / (BX1 - BX0), 0, 1) * 1.5;
  const yVonWert = (v) => BY0 - v * (BY0 - BY1);
  const wertVonY = (y) => (BY0 - y) / (BY0 - BY1);
  const kx = (u) => KX0 + u * (KX1 - KX0), ky = (u) => KY1 - u * (KY1 - KY0);

  // The points the map settles on at r: 400 steps from 0.31, then 64 more merged at 1/400.
  function attraktor(r) {
    let x = 0.31;
    for (let i = 0; i < 400; i++) x = r * x * (1 - x);
    const da = new Set();
    for (let i = 0; i < 64; i++) { x = r * x * (1 - x); da.add(Math.round(x * 400)); }
    return [...da].sort((a, b) => a - b).map((k) => k / 400);
  }

  // The strip's 32 columns: the frozen loop repeated from the left (with the column of the
  // playing loop step lit and a mark where each repetition starts), else the last steps
  // played, right-aligned. Each column {v, an, start}; v -1 a rest, null an empty column.
  function streifen(a) {
    const spalten = [];
    if (a && a.lock && a.L > 0 && Array.isArray(a.cap) && a.cap.length >= a.L) {
      for (let c = 0; c < SPALTEN; c++) spalten.push({ v: a.cap[c % a.L], an: c % a.L === a.idx, start: c % a.L === 0 });
      return spalten;
    }
    const h = a && Array.isArray(a.hist) ? a.hist.slice(-SPALTEN) : [];
    for (let c = 0; c < SPALTEN - h.length; c++) spalten.push({ v: null, an: false, start: false });
    h.forEach((v, k) => spalten.push({ v, an: k === h.length - 1, start: false }));
    return spalten;
  }

  function anlegen(api) {
    const E = api.extra, T = window.VyxBildteile, bif = (window.VYX_DATEN && window.VYX_DATEN.bif) || [];
    const zahl = (id, d) => { const v = +E.param(id); return isFinite(v) ? v : d; };
    let griff = null, ring = { r: -1, punkte: [] }, punkteFarbe = null, punkteLeinwand = null;

    // The table's dots drawn once (again when the theme's colour changes), at twice the size for sharpness.
    function punktBild(farbe) {
      if (punkteLeinwand && punkteFarbe === farbe) return punkteLeinwand;
      punkteLeinwand = document.createElement("canvas");
      punkteLeinwand.width = 2 * W; punkteLeinwand.height = 2 * H;
      const p = punkteLeinwand.getContext("2d");
      p.scale(2, 2); p.fillStyle = farbe;
      bif.forEach((zeile) => {
        const x = xVonR(zeile[0]);
        for (let k = 1; k < zeile.length; k++) p.fillRect(x - 1, yVonWert(zeile[k]) - 1, 2, 2);
      });
      punkteFarbe = farbe;
      return punkteLeinwand;
    }

    function punkte(r) {
      if (ring.r !== r) ring = { r, punkte: attraktor(r) };
      return ring.punkte;
    }
    const setzeChaos = (r) => { const v = Math.round(klemme(r, 2.5, 4) * 1000) / 1000; if (v !== zahl("chaos", 3.2)) api.paramSet("chaos", v); };
    const setzeSplit = (y) => { const v = klemme(Math.round(wertVonY(y) * 100), 10, 90); if (v !== Math.round(zahl("thr", 50))) api.paramSet("thr", v); };

    function zeichneDiagramm(c, F, a) {
      const r = zahl("chaos", 3.2), stufen = klemme(Math.round(zahl("steps", 8)), 3, 16), split = zahl("thr", 50) / 100;
      c.fillStyle = F.gedaempft; c.fillRect(BX0, BY1, BX1 - BX0, BY0 - BY1);
      c.strokeStyle = F.grund; c.lineWidth = 1;
      for (let k = 1; k < stufen; k++) { const y = yVonWert(k / stufen); c.beginPath(); c.moveTo(BX0, y); c.lineTo(BX1, y); c.stroke(); }
      c.drawImage(punktBild(F.text), 0, 0, W, H);
      const xr = xVonR(r);
      c.fillStyle = "rgba(0,0,0,0.4)"; c.fillRect(xr, BY1, BX1 - xr, BY0 - BY1);
      c.setLineDash([5, 4]); c.strokeStyle = F.cyan;
      c.beginPath(); c.moveTo(BX0, yVonWert(split)); c.lineTo(BX1, yVonWert(split)); c.stroke(); c.setLineDash([]);
      c.strokeStyle = F.pink; c.lineWidth = 2; c.beginPath(); c.moveTo(xr, BY1); c.lineTo(xr, BY0); c.stroke(); c.lineWidth = 1;
      punkte(r).forEach((v) => { c.strokeStyle = F.pink; c.beginPath(); c.arc(xr, yVonWert(v), 4, 0, Math.PI * 2); c.stroke(); });
      if (a && isFinite(+a.x)) window.VyxPunkte.punkt(c, xr, yVonWert(klemme(+a.x, 0, 1)), false, { r: 4, farbe: F.lime });
      window.VyxPunkte.punkt(c, xr, BY0 + 12, true, {});
      window.VyxPunkte.punkt(c, RAND, yVonWert(split), true, { farbe: F.cyan });
      // The axis sits between the r handle and the strip's heading, clear of both.
      c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textBaseline = "top";
      [2.5, 3, 3.5, 4].forEach((v) => { c.textAlign = "center"; c.fillText(v.toFixed(1), klemme(xVonR(v), BX0 + 10, BX1 - 10), BY0 + 17); });
      T.titel(c, F, BX0, 14, "MAP", "r " + r.toFixed(3) + "  ·  SPLIT " + Math.round(split * 100) + " %  ·  " + stufen + " DEGREES");
    }

    function zeichneRegister(c, F, a) {
      const taps = Math.round(zahl("taps", 0)) & 255, reg = a && Number.isInteger(a.reg) ? a.reg & 255 : 0;
      for (let k = 0; k < 8; k++) {
        const bit = 7 - k, x = RX0 + 50 * k, an = (reg >> bit) & 1, tap = (taps >> bit) & 1;
        c.fillStyle = an ? (bit >= 5 ? F.pink : bit >= 3 ? F.lime : F.cyan) : F.gedaempft;
        c.fillRect(x, RY, RB, RB);
        c.strokeStyle = tap ? F.text : F.linie; c.lineWidth = tap ? 3 : 1; c.strokeRect(x, RY, RB, RB); c.lineWidth = 1;
        if (tap) { c.fillStyle = F.text; c.fillRect(x, RY + RB + 4, RB, 4); }
        c.fillStyle = F.leise; c.font = "400 9px 'Special Elite', monospace"; c.textAlign = "center"; c.textBaseline = "top";
        c.fillText(String(bit), x + RB / 2, RY + RB + 10);
      }
      T.titel(c, F, RX0, 20, "REGISTER", "TAPS " + taps + "  ·  OCTAVE BITS 7..5  ·  ACCENT 4..3");
    }

    function zeichneNetz(c, F, a) {
      const r = zahl("chaos", 3.2), split = zahl("thr", 50) / 100;
      c.fillStyle = F.gedaempft; c.fillRect(KX0, KY0, KX1 - KX0, KY1 - KY0);
      c.strokeStyle = F.linie; c.beginPath(); c.moveTo(kx(0), ky(0)); c.lineTo(kx(1), ky(1)); c.stroke();
      c.strokeStyle = F.text; c.beginPath();
      for (let k = 0; k <= 64; k++) { const u = k / 64, y = ky(r * u * (1 - u)); if (k) c.lineTo(kx(u), y); else c.moveTo(kx(u), y); }
      c.stroke();
      c.setLineDash([4, 4]); c.strokeStyle = F.cyan; c.beginPath(); c.moveTo(kx(split), KY0); c.lineTo(kx(split), KY1); c.stroke(); c.setLineDash([]);
      const x = a && isFinite(+a.x) ? klemme(+a.x, 0, 1) : 0.5, y = r * x * (1 - x);
      c.strokeStyle = F.pink; c.lineWidth = 2; c.beginPath();
      c.moveTo(kx(x), ky(x)); c.lineTo(kx(x), ky(y)); c.lineTo(kx(y), ky(y)); c.stroke(); c.lineWidth = 1;
      window.VyxPunkte.punkt(c, kx(x), ky(y), false, { r: 4, farbe: F.lime });
      T.titel(c, F, KX0, KY0 - 4, "STEP", "x " + x.toFixed(3) + " \u2192 " + y.toFixed(3));
    }

    function zeichneStreifen(c, F, a) {
      const stufen = klemme(Math.round(zahl("steps", 8)), 3, 16), oktaven = klemme(Math.round(zahl("octs", 1)), 0, 3);
      const hoch = Math.max(1, stufen * (oktaven + 1) - 1), b = (SX1 - SX0) / SPALTEN;
      const gefroren = !!(a && a.lock && a.L > 0);
      c.fillStyle = F.gedaempft; c.fillRect(SX0, SY0, SX1 - SX0, SY1 - SY0);
      streifen(a).forEach((s, k) => {
        const x = SX0 + k * b;
        if (s.start && k) { c.strokeStyle = F.text; c.lineWidth = 2; c.beginPath(); c.moveTo(x, SY0); c.lineTo(x, SY1); c.stroke(); c.lineWidth = 1; }
        if (s.v == null) return;
        c.fillStyle = s.an ? F.pink : gefroren ? F.cyan : F.lime;
        if (s.v < 0) c.fillRect(x + 8, SY1 - 6, b - 16, 3);
        else { const h = 4 + (SY1 - SY0 - 8) * klemme(s.v / hoch, 0, 1); c.fillRect(x + 4, SY1 - h, b - 8, h); }
      });
      T.titel(c, F, SX0, SY0 - 4, gefroren ? "LOOP" : "STEPS", gefroren ? a.L + " STEPS FROZEN  ·  CLICK TO RELEASE" : "THE LAST 32 STEPS  ·  CLICK TO LOCK");
    }

    function ziehen(x, y) {
      if (griff === "chaos") setzeChaos(rVonX(x));
      else if (griff === "split") setzeSplit(y);
      else if (griff === "netz") setzeChaos(4 * klemme((KY1 - y) / (KY1 - KY0), 0.625, 1));
    }

    return {
      W, H,
      zeichneLive(c) {
        const F = E.farben(), a = E.anz();
        c.fillStyle = F.grund; c.fillRect(0, 0, W, H);
        zeichneDiagramm(c, F, a);
        zeichneRegister(c, F, a);
        zeichneNetz(c, F, a);
        zeichneStreifen(c, F, a);
      },
      maus(art, x, y) {
        if (art === "down") {
          griff = null;
          const split = zahl("thr", 50) / 100;
          if (Math.hypot(x - RAND, y - yVonWert(split)) <= GRIFF) griff = "split";
          else if (x < RAND && y >= BY1 - 6 && y <= BY0 + 24) griff = "chaos";
          else if (x >= KX0 && x <= KX1 && y >= KY0 && y <= KY1) griff = "netz";
          else if (y >= RY && y <= RY + RB + 10 && x >= RX0 && x < RX0 + 50 * 8 && (x - RX0) % 50 <= RB) {
            const bit = 7 - Math.floor((x - RX0) / 50);
            api.paramSet("taps", (Math.round(zahl("taps", 0)) & 255) ^ (1 << bit));
          } else if (x >= SX0 && x <= SX1 && y >= SY0 && y <= SY1) api.paramSet("lock", Math.round(zahl("lock", 0)) ? 0 : 1);
          if (griff) ziehen(x, y);
          return false;
        }
        if (art === "up" || art === "leave") { griff = null; return false; }
        if (art === "move" && griff) ziehen(x, y);
        return false;
      },
      werte: () => ({}),
      neuLesen() {},
    };
  }
  window.MXG.register("snarrow", { skripte: ["/gemeinsam/punkte.js", "/gemeinsam/bildteile.js"], anlegen, streifen, attraktor });
})();
