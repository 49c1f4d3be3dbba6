// Stand-in natives for a plain browser: the generated programs, the five levels at 120 bpm
// with the binary digit-sum series folded into the range (no rests, no randomness), and
// cut masks that take the page's "cut" and "cut_clear" commands.
(function () {
  const D = window.VYX_DATEN, index = (id) => D.params.findIndex((p) => p.id === id);
  const SCHRITT = [1, 1 / 2, 1 / 3, 1 / 4, 1 / 6, 1 / 8];
  const bits = (n) => { let z = 0; for (; n > 0; n = Math.floor(n / 2)) z += n % 2; return z; };
  const cut = [0, 0, 0, 0, 0];
  window.VYX_NACHBAU = VyxModulSeite.nachbau(D, (t, werte) => {
    const w = (id) => werte[index(id)], bq = SCHRITT[Math.round(w("rate"))] || 0.5, pos = t * 2;
    const R = Math.round(w("range")), zell = Math.round(w("cell")), fokus = w("focus"), breite = w("spread");
    const ko = [], s = [], v = [], gewicht = [];
    for (let e = 0; e < 5; e++) {
      gewicht.push(Math.round(1000 * Math.exp(-Math.pow((e - fokus) / breite, 2))));
      ko.push(Math.floor((pos - 16 * bq) / ((1 << e) * bq)));
      const se = [], ve = [];
      for (let k = 0; k < 64 >> e; k++) {
        const j = ko[e] + k, u = j + (Math.round(w("start")) >> e);
        let p = (bits(Math.max(0, u)) * zell) % (2 * R);
        if (p > R) p = 2 * R - p;
        const an = j >= 0 && w("on" + e) >= 0.5 && !(cut[e] >> (u % 16) & 1);
        se.push(j < 0 ? 0 : p + Math.round(w("root")));
        ve.push(an ? Math.round(w("vel") * w("lvl" + e) / 100) : 0);
      }
      s.push(se); v.push(ve);
    }
    return { play: 1, pos, bq, fe: fokus, R, root: Math.round(w("root")), m: 7, w: gewicht, g: [800, 800, 800, 800, 800], cut: cut.slice(),
      hit: [0, 0, 0, 0, 0], lk: [-1, -1, -1, -1, -1], ko, s, v };
  }, (name, wert) => {
    if (name === "cut_clear") cut.fill(0);
    else if (name === "cut") {
      const [e, k] = wert.split(",").map(Number);
      if (Number.isInteger(e) && Number.isInteger(k) && e >= 0 && e <= 4 && k >= 0) cut[e] ^= 1 << (k % 16);
    }
  });
})();
