// Stand-in natives for a plain browser: the generated programs, the pattern position running
// at 120 bpm over the chosen length, and the twelve curves taking the page's "kurve" and
// "kurven_vorgabe" commands.
(function () {
  const D = window.VYX_DATEN, index = (id) => D.params.findIndex((p) => p.id === id);
  const PUNKTE = [64, 64, 64, 64, 64, 8, 8, 8, 64, 64, 64, 64];
  const vorgabe = () => [0, 0, 0.51, 1, 1, 0.5, null, 1, 0, 0, 0, 0].map((v, k) =>
    v === null ? [0.9, 0.75, 0.6, 0.48, 0.38, 0.3, 0.24, 0.19] : Array(PUNKTE[k]).fill(v));
  let k = vorgabe(), kv = 1;
  window.VYX_NACHBAU = VyxModulSeite.nachbau(D, (t, werte) => {
    const takte = Math.pow(2, Math.round(werte[index("length")]));
    return { pos: ((t * 2 / 4) % takte) / takte, f0: 0, kv, k: k.map((c) => c.slice()) };
  }, (name, wert) => {
    if (name === "kurven_vorgabe") { k = vorgabe(); kv++; return; }
    const doppel = String(wert).indexOf(":"), i = parseInt(wert, 10);
    if (name !== "kurve" || doppel < 0 || !(i >= 0 && i < 12)) return;
    const z = String(wert).slice(doppel + 1).split(",").map(Number).slice(0, PUNKTE[i]);
    if (z.length < PUNKTE[i] || !z.every(isFinite)) return;
    k[i] = z.map((v) => Math.max(0, Math.min(1, v)));
    kv++;
  });
})();
