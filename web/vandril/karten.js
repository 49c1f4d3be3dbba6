// The circle sequencer's painted maps (velocity, gate, chance) on its disc. The script keeps
// each map as 64 x 64 cells over -1..1 and reads a point at s = 0.12 + 0.88 r along its
// angle, so the picture shows and paints every map at the radius where the points it shapes
// are drawn.
(function () {
  const ZELLEN = 4096, KANTE = 64, INNEN = 0.12, SPANNE = 0.88;
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));

  // The script's run-length list [[value x 127, count], ...] as 4096 cells.
  function ausRle(l) {
    const m = new Float32Array(ZELLEN);
    if (!Array.isArray(l)) return m;
    let i = 0;
    for (const e of l) {
      if (!Array.isArray(e)) continue;
      const v = klemme(Number(e[0]) / 127, -1, 1) || 0;
      for (let j = 0; j < Number(e[1]) && i < ZELLEN; j++) m[i++] = v;
      if (i >= ZELLEN) break;
    }
    return m;
  }

  // The value a point at angle th and radius r reads, as the script interpolates it.
  function wert(m, th, r) {
    const s = INNEN + SPANNE * klemme(r, 0, 1);
    const x = klemme((s * Math.cos(th) + 1) / 2 * (KANTE - 1), 0, KANTE - 1), y = klemme((s * Math.sin(th) + 1) / 2 * (KANTE - 1), 0, KANTE - 1);
    const x0 = Math.floor(x), y0 = Math.floor(y), x1 = Math.min(KANTE - 1, x0 + 1), y1 = Math.min(KANTE - 1, y0 + 1), fx = x - x0, fy = y - y0;
    return (m[y0 * KANTE + x0] * (1 - fx) + m[y0 * KANTE + x1] * fx) * (1 - fy) + (m[y1 * KANTE + x0] * (1 - fx) + m[y1 * KANTE + x1] * fx) * fy;
  }

  // The map coordinates (-1..1, y up) of a spot on the disc drawn at (cx, cy) with radius R.
  function nachKarte(x, y, cx, cy, R) {
    const th = Math.atan2(cy - y, x - cx), s = INNEN + SPANNE * klemme(Math.hypot(x - cx, y - cy) / R, 0, 1);
    return { ux: s * Math.cos(th), uy: s * Math.sin(th) };
  }

  // A brush of width w (map units) as a radius on the disc.
  const pinselPixel = (w, R) => w * R / SPANNE;

  // The map drawn once into a canvas of the disc's size: raised cells in plus, lowered in minus.
  function bild(m, R, plus, minus) {
    const n = Math.ceil(2 * R), cv = document.createElement('canvas');
    cv.width = cv.height = n;
    const c = cv.getContext('2d'), img = c.createImageData(n, n), farbe = (t) => [1, 3, 5].map((i) => parseInt(t.substr(i, 2), 16));
    const fp = farbe(plus), fm = farbe(minus);
    for (let py = 0; py < n; py++)
      for (let px = 0; px < n; px++) {
        const dx = px + 0.5 - R, dy = R - (py + 0.5), rho = Math.hypot(dx, dy) / R;
        if (rho > 1) continue;
        const v = wert(m, Math.atan2(dy, dx), rho), f = v >= 0 ? fp : fm, o = (py * n + px) * 4;
        img.data[o] = f[0]; img.data[o + 1] = f[1]; img.data[o + 2] = f[2];
        img.data[o + 3] = Math.round(Math.min(1, Math.abs(v)) * 200);
      }
    c.putImageData(img, 0, 0);
    return cv;
  }

  window.VandrilKarten = { ausRle, wert, nachKarte, pinselPixel, bild, NAMEN: ['VEL', 'GATE', 'CHANCE'] };
})();
