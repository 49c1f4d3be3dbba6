// Stand-in natives for a plain browser: the generated programs and tilings, the grid worked
// out as the engine does (units for the twist, the weave scaling the entries, mirror and
// rotation), the pulse moving at 120 bpm and each sounding voice counting its hits.
(function () {
  const D = window.VYX_DATEN, index = (id) => D.params.findIndex((p) => p.id === id);
  const TICKS = [120, 160, 240, 320, 480, 640, 960];
  const ggT = (a, b) => (b ? ggT(b, a % b) : a);
  const treffer = Array(9).fill(0);
  let zuletzt = -1;
  function gitter(w) {
    const t = D.tilings[Math.max(0, Math.min(99, w("tiling")))], n = t.n;
    const einheiten = [];
    for (let u = 1; u < Math.max(n, 2) && einheiten.length < 80; u++) if (ggT(u, n) === 1) einheiten.push(u);
    const c = einheiten.length, m = c ? einheiten[(c + (w("twist") % c)) % c] : 1;
    const sets = [];
    for (let v = 0; v < t.nv; v++) {
      const an = new Set(), shift = Math.floor((w("weave") * t.b[v] + 50) / 100);
      t.A.forEach((a) => {
        let p = (t.k[v] * a + shift) % n;
        if (w("mirror") === 1) p = (n - p) % n;
        an.add((m * p + ((n + (w("rot") % n)) % n)) % n);
      });
      sets.push([...an].sort((x, y) => x - y));
    }
    return { t, sets };
  }
  window.VYX_NACHBAU = VyxModulSeite.nachbau(D, (zeit, werte) => {
    const w = (id) => werte[index(id)], g = gitter(w), n = g.t.n;
    let act = 0;
    for (let v = 0; v < g.t.nv; v++) if (w("pull" + (v + 1)) !== 1) act |= 1 << v;
    const puls = Math.floor(zeit * 2 * 960 / TICKS[w("rate")]), pos = puls % n;
    if (puls !== zuletzt) { zuletzt = puls; g.sets.forEach((s, v) => { if ((act >>> v) & 1 && s.includes(pos)) treffer[v]++; }); }
    return { mv: 1, n, nv: g.t.nv, art: g.t.art, pos, act, hit: treffer.slice(), sets: g.sets };
  });
})();
