// A lane of n values 0..1 across a box, painted by dragging: a press sets the step under
// the pointer, every movement the steps it passed, interpolated from the last point so a
// fast stroke leaves no gaps. The pictures hold the values; the lane only changes them.
(function () {
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));

  // box {x, y, b, h}; o.runde(v): a value the lane may take (default: any).
  function bahn(box, n, o) {
    o = o || {};
    const runde = o.runde || ((v) => v);
    let letzter = null;
    const schritt = (x) => klemme(Math.floor((x - box.x) / (box.b / n)), 0, n - 1);
    const wert = (y) => klemme((box.y + box.h - y) / box.h, 0, 1);
    return {
      box, n,
      trifft: (x, y) => x >= box.x - 6 && x <= box.x + box.b + 6 && y >= box.y - 10 && y <= box.y + box.h + 10,
      mitte: (i) => box.x + (i + 0.5) * box.b / n,
      hoehe: (v) => box.y + box.h * (1 - klemme(+v || 0, 0, 1)),
      // True when a value changed.
      male(werte, x, y) {
        const i = schritt(x), v = wert(y), von = letzter || [i, v];
        let anders = false;
        for (let k = Math.min(von[0], i); k <= Math.max(von[0], i); k++) {
          const u = i === von[0] ? 1 : (k - von[0]) / (i - von[0]);
          const w = runde(von[1] + (v - von[1]) * u);
          if (werte[k] !== w) { werte[k] = w; anders = true; }
        }
        letzter = [i, v];
        return anders;
      },
      ende() { letzter = null; },
      aktiv: () => letzter !== null,
    };
  }
  window.VyxMalbahn = { bahn };
})();
