// Stand-in natives for a plain browser: the generated programs, the line taking the page's
// "scaf", "roll" and "scaf_clear" commands, and a window of pulses at the zoom's span with
// the scaffold on each tone's first pulse and the elaboration walking to the next tone;
// the playhead moves at 120 bpm.
(function () {
  const D = window.VYX_DATEN, index = (id) => D.params.findIndex((p) => p.id === id);
  const PULS = [1, 1 / 2, 1 / 3, 1 / 4, 1 / 6, 1 / 8];
  let linie = [0, 2, 4, 5, 4, 2, 3, 1, 0, 2, 4, 5, 4, 2, 3, 1];
  window.VYX_NACHBAU = VyxModulSeite.nachbau(D, (t, werte) => {
    const w = (id) => werte[index(id)], pq = PULS[Math.round(w("rate"))] || 0.5, pos = t * 2;
    const z = Math.max(0, Math.min(4, w("zoom"))), n = 1 << Math.min(4, Math.round(z)), L = Math.round(w("len"));
    const gp = Math.floor(pos / pq), g0 = gp - 24, ev = [];
    for (let l = Math.max(0, g0); l < g0 + 96; l++) {
      const o = l % 16, s = Math.floor(o / n), jn = o - s * n, ti = Math.floor(l / 16) * Math.ceil(16 / n) + s;
      const a = linie[ti % L], b = linie[(ti + 1) % L], lage = jn === 0 ? 0 : jn % Math.max(2, n >> 2) === 0 ? 1 : 2;
      const stufe = jn === 0 ? a : a + Math.round((b - a) * w("aim") / 100 * jn / n);
      const an = w("on" + lage) >= 0.5;
      ev.push([l, lage, stufe + Math.round(w("root")), an ? Math.round(w("vel") * w("lvl" + lage) / 100) : 0,
        lage === 0 ? n : lage === 1 ? Math.max(2, n >> 2) : 1, Math.round(w("gate" + lage) * 10)]);
    }
    const gc = Math.floor(gp / 16);
    return { play: 1, pos, pq, n, z, L, ti: (gc * Math.ceil(16 / n) + Math.floor((gp - 16 * gc) / n)) % L, g0, line: linie.slice(),
      mv: Math.round(w("move")), on: [0, 1, 2].map((e) => Math.round(w("on" + e))), hit: [0, 0, 0], ev };
  }, (name, wert) => {
    if (name === "scaf_clear") linie = Array(16).fill(0);
    else if (name === "scaf") {
      const [i, v] = wert.split(",").map(Number);
      if (Number.isInteger(i) && Number.isInteger(v) && i >= 0 && i <= 15) linie[i] = Math.max(-24, Math.min(24, v));
    } else if (name === "roll") {
      let c = 0, x = (parseInt(wert, 10) || 0) * 7 + 3;
      linie = linie.map(() => { const s = c; x = (x * 1103515245 + 12345) % 2147483648; c = Math.max(-7, Math.min(7, c + (x >> 16) % 5 - 2)); return s; });
    }
  });
})();
