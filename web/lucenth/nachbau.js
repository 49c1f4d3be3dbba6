// Stand-in natives for a plain browser: the generated programs, a drifting spectrum of a few
// partials at the chosen frame size, and the five curves taking the page's "kurve" and
// "kurven_vorgabe" commands.
(function () {
  const D = window.VYX_DATEN, index = (id) => D.params.findIndex((p) => p.id === id);
  const vorgabe = () => [0.35, 0.5, 0.5, 0.5, 0.5].map((v) => Array(64).fill(v));
  let k = vorgabe(), kv = 1;
  window.VYX_NACHBAU = VyxModulSeite.nachbau(D, (t, werte) => {
    const sp = Array.from({ length: 96 }, (_, b) => {
      const f = 20 * Math.pow(1000, b / 96);
      let db = -90 + 8 * Math.sin(b * 0.3 + t);
      [110, 220, 330, 440, 880].forEach((p, n) => { if (Math.abs(Math.log2(f / p)) < 0.06) db = Math.max(db, -12 - 6 * n); });
      return db;
    });
    return { sp, n: [1024, 2048, 4096][Math.round(werte[index("groesse")])] || 2048, kv, k: k.map((c) => c.slice()) };
  }, (name, wert) => {
    if (name === "kurven_vorgabe") { k = vorgabe(); kv++; return; }
    const doppel = String(wert).indexOf(":"), i = parseInt(wert, 10);
    if (name !== "kurve" || doppel < 0 || !(i >= 0 && i < 5)) return;
    const z = String(wert).slice(doppel + 1).split(",").map(Number).slice(0, 64);
    if (z.length < 64 || !z.every(isFinite)) return;
    k[i] = z.map((v) => Math.max(0, Math.min(1, v)));
    kv++;
  });
})();
