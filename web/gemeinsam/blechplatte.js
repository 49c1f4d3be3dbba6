// The metal plate the struck-plate instrument and the plate effect share, as their
// pictures draw it: the grid (16 x 16, or 11 x 11 in eco), thinner toward the rim as
// "profile" grows and stretched as "shape" grows (both drawn, not measured), the two
// pickups where the engine reads them for "width", and the points where it is struck
// or driven (position 0 at the centre .. 1 toward the edge).
(function () {
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  // As the plate model: the point of position p and the two pickups, in grid units.
  const punkt = (p, n) => [(0.4 * klemme(p, 0, 1) + 0.5) * (n + 1) + 0.35, (0.3 * klemme(p, 0, 1) + 0.5) * (n + 1) + 0.2];
  const abnehmer = (w, n) => [[(0.37 - 0.22 * w) * (n + 1), (0.44 - 0.14 * w) * (n + 1)], [(0.37 + 0.22 * w) * (n + 1), (0.44 + 0.14 * w) * (n + 1)]];

  // Plate rectangle at x0, y0 in a square of side s, and grid units -> pixels.
  function platte(E, x0, y, s) {
    const n = (+E.param("eco") || 0) >= 0.5 ? 11 : 16, form = klemme(+E.param("shape") || 0, 0, 1);
    const w = s * (1 + 0.5 * form), h = s * (1 - 0.2 * form), y0 = y + (s - h) / 2;
    return { n, x0, y0, w, h, px: (gx) => x0 + w * gx / (n + 1), py: (gy) => y0 + h * gy / (n + 1) };
  }
  const abnehmerPixel = (P, w) => abnehmer(w, P.n).map(([gx, gy]) => [P.px(klemme(gx, 1, P.n)), P.py(klemme(gy, 1, P.n))]);

  // o: {width, punkte: [position...], streuung (radius share), quelle (position rings start from), pegel, t}.
  function zeichne(c, F, P, E, o) {
    const n = P.n, pr = klemme(+E.param("profile") || 0, 0, 1);
    const g = c.createRadialGradient(P.x0 + P.w / 2, P.y0 + P.h / 2, 4, P.x0 + P.w / 2, P.y0 + P.h / 2, Math.max(P.w, P.h) * 0.7);
    g.addColorStop(0, F.gedaempft); g.addColorStop(1, pr > 0 ? F.grund : F.gedaempft);
    c.fillStyle = g; c.fillRect(P.x0, P.y0, P.w, P.h);
    c.strokeStyle = F.linie; c.lineWidth = 1; c.globalAlpha = 0.5;
    for (let k = 1; k <= n; k++) {
      c.beginPath(); c.moveTo(P.px(k), P.y0); c.lineTo(P.px(k), P.y0 + P.h); c.stroke();
      c.beginPath(); c.moveTo(P.x0, P.py(k)); c.lineTo(P.x0 + P.w, P.py(k)); c.stroke();
    }
    c.globalAlpha = 1; c.strokeStyle = F.text; c.lineWidth = 2; c.strokeRect(P.x0, P.y0, P.w, P.h); c.lineWidth = 1;
    // rings spreading over the plate while it sounds
    if (o.pegel > 1e-4) {
      const [sx, sy] = punkt(o.quelle, n);
      c.save(); c.beginPath(); c.rect(P.x0, P.y0, P.w, P.h); c.clip();
      for (let r = 0; r < 3; r++) {
        const phase = (o.t * 0.8 + r / 3) % 1;
        c.strokeStyle = F.cyan; c.globalAlpha = (1 - phase) * Math.min(1, o.pegel * 3);
        c.beginPath(); c.arc(P.px(sx), P.py(sy), 6 + phase * P.w * 0.45, 0, 2 * Math.PI); c.stroke();
      }
      c.restore(); c.globalAlpha = 1;
    }
    // the line of positions from centre to edge, with the points on it
    const a = punkt(0, n), b = punkt(1, n);
    c.strokeStyle = F.pink; c.lineWidth = 2;
    c.beginPath(); c.moveTo(P.px(a[0]), P.py(a[1])); c.lineTo(P.px(b[0]), P.py(b[1])); c.stroke(); c.lineWidth = 1;
    (o.punkte || []).forEach((p) => {
      const q = punkt(p, n), x = P.px(q[0]), y = P.py(q[1]);
      if (o.streuung > 0) {
        c.fillStyle = F.pink; c.globalAlpha = 0.2;
        c.beginPath(); c.arc(x, y, 3 + o.streuung * P.w, 0, 2 * Math.PI); c.fill(); c.globalAlpha = 1;
      }
      c.fillStyle = F.pink; c.beginPath(); c.arc(x, y, o.gross ? 6 : 3, 0, 2 * Math.PI); c.fill();
      if (o.gross) { c.strokeStyle = F.text; c.stroke(); }
    });
    c.font = "700 9px 'Space Grotesk', sans-serif"; c.textAlign = "center"; c.textBaseline = "middle";
    abnehmerPixel(P, o.width).forEach(([x, y], s) => {
      c.fillStyle = F.lime; c.beginPath(); c.arc(x, y, 7, 0, 2 * Math.PI); c.fill();
      c.strokeStyle = F.text; c.lineWidth = 2; c.stroke(); c.lineWidth = 1;
      c.fillStyle = F.text; c.fillText(s ? "R" : "L", x, y - 15);
    });
    c.fillStyle = F.leise; c.textAlign = "left"; c.textBaseline = "top";
    c.fillText(n + " x " + n + "  ·  " + E.wertText("tune"), P.x0, P.y0 + P.h + 4);
  }

  // Which pickup (0 left, 1 right) is under x, y; -1 for none.
  const greifeAbnehmer = (P, w, x, y) => abnehmerPixel(P, w).findIndex(([ax, ay]) => Math.hypot(ax - x, ay - y) < 14);
  // The width that puts pickup s under canvas column x.
  function breiteBei(P, s, x) {
    const gx = (x - P.x0) / P.w;
    return klemme(s ? (gx - 0.37) / 0.22 : (0.37 - gx) / 0.22, 0, 1);
  }
  // The position on the centre-to-edge line nearest to x, y.
  function positionBei(P, x, y) {
    const a = punkt(0, P.n), b = punkt(1, P.n);
    const ax = P.px(a[0]), ay = P.py(a[1]), dx = P.px(b[0]) - ax, dy = P.py(b[1]) - ay;
    return klemme(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0, 1);
  }

  window.VyxBlechPlatte = { platte, zeichne, punkt, abnehmer, greifeAbnehmer, breiteBei, positionBei };
})();
