// Stand-in natives for a plain browser: the generated programs, a line that takes the
// page's "line" command, blocks swapped in every other cycle as a variant, and "dice" and
// "undo" over a list of seeds; the steps move at 120 bpm.
(function () {
  const D = window.VYX_DATEN, index = (id) => D.params.findIndex((p) => p.id === id);
  let linie = [0, 2, 4, 2, 5, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0], lv = 1, stapel = [];
  const RATE = [1, 2, 4, 8];
  window.VYX_NACHBAU = VyxModulSeite.nachbau(D, (t, werte) => {
    const w = (id) => werte[index(id)], n = w("steps"), bl = w("block"), ret = w("ret");
    const schritt = t * 2 * RATE[w("rate")], cyc = Math.floor(schritt / n), thema = cyc % ret === 0;
    const bloecke = Math.ceil(n / bl), varr = [], col = [];
    for (let k = 0; k < n; k++) {
      const q = Math.floor(k / bl), quelle = thema ? q : (q + cyc) % bloecke, s = Math.min(n - 1, quelle * bl + (k % bl));
      varr.push(s); col.push(Math.floor(s / bl));
    }
    return { lv, pos: (schritt % n) / n, cyc, thema, undo: stapel.length, blk: bl, line: linie.slice(), var: varr, col,
      sc: [0, 200, 400, 500, 700, 900, 1100], per: 1200, bpm: 120, vpt: 4 };
  }, (name, wert) => {
    const seed = index("seed");
    if (name === "line") {
      const z = wert.split(",").map(Number);
      if (z.length === 16 && z.every(Number.isInteger)) { linie = z.map((v) => (v >= 99 ? 99 : Math.max(-24, Math.min(24, v)))); lv++; }
    } else if (name === "dice") {
      const neu = 1 + Math.floor(Math.random() * 999);
      stapel = stapel.concat([window.VYX_NACHBAU.vyx_poll().w[seed]]).slice(-16);
      window.VYX_NACHBAU.vyx_set(seed, neu);
    } else if (name === "undo" && stapel.length) {
      window.VYX_NACHBAU.vyx_set(seed, stapel.pop());
    }
  });
})();
