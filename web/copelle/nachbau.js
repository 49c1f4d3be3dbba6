// Stand-in natives for a plain browser: the generated programs, a phrase made from the
// phrase number, its factor oracle (suffix links and repeated-suffix lengths up to 32), a
// walk that jumps along the links every 220 ms, and the page's "clear".
(function () {
  const D = window.VYX_DATEN, index = (id) => D.params.findIndex((p) => p.id === id);
  let phrase = -1, noten = [], links = [], laengen = [], pos = 1, nj = 0, spruenge = [], hit = 0, schritt = -1;
  function orakel(s) {
    const n = s.length, l = Array(n + 1).fill(-1), lrs = Array(n + 1).fill(0), t = Array.from({ length: n + 1 }, () => new Map());
    for (let i = 1; i <= n; i++) {
      t[i - 1].set(s[i - 1], i);
      let k = l[i - 1], p = i - 1;
      while (k > -1 && !t[k].has(s[i - 1])) { t[k].set(s[i - 1], i); p = k; k = l[k]; }
      l[i] = k === -1 ? 0 : t[k].get(s[i - 1]);
      lrs[i] = l[i] === 0 ? 0 : Math.min(32, (l[i] - 1 === l[p] ? lrs[p] : 0) + 1);
    }
    return { l: l.slice(1), c: lrs.slice(1) };
  }
  function laden(nr) {
    const n = 16 + (nr % 4) * 4;
    noten = Array.from({ length: n }, (_, k) => ({ s: ((k * (nr + 3)) % 7) - 3 + ((k >> 2) % 3), d: 24, e: 18, v: 70 + (k % 4) * 12 }));
    const o = orakel(noten.map((x) => x.s));
    links = o.l; laengen = o.c; pos = 1;
  }
  window.VYX_NACHBAU = VyxModulSeite.nachbau(D, (t, werte) => {
    const w = (id) => werte[index(id)];
    if (w("phrase") !== phrase) { phrase = w("phrase"); laden(phrase); }
    const jetzt = Math.floor(t * 1000 / 220);
    while (noten.length && schritt < jetzt) {
      schritt++; hit++;
      const ziel = links[pos - 1];
      if (ziel > 0 && Math.random() * 100 < w("jump")) { spruenge.unshift([pos, ziel]); spruenge = spruenge.slice(0, 24); nj++; pos = ziel; }
      pos = pos % noten.length + 1;
    }
    return { play: 1, pos: t * 2, m: 7, R: w("range"), root: w("root"), ptr: noten.length ? pos : 0, hit: hit & 0xffff,
      mem: [16, 32, 64, 128, 256, 512][w("memory")], ctx: w("ctx"), learn: w("learn"), nj: nj & 0xffff, n: noten.length,
      tr: noten.length * 2, s: noten.map((x) => x.s), d: noten.map((x) => x.d), e: noten.map((x) => x.e), v: noten.map((x) => x.v),
      l: links.slice(), c: laengen.slice(), j: spruenge.slice() };
  }, (name) => {
    if (name === "clear") { noten = []; links = []; laengen = []; spruenge = []; }
  });
})();
