// Stand-in natives for a plain browser: the generated programs, and outlines that take
// the page's "kurve" commands, with the sounding cycle mixed from them as the engine does.
(function () {
  const rampe = Array.from({ length: 16 }, (_, i) => i * 0.9 / 15 + 0.1);
  const kosinus = Array.from({ length: 16 }, (_, i) => Math.cos(i * 2 * Math.PI * 0.0625) * 0.45 + 0.5);
  const k = [rampe.slice(), kosinus.slice()];
  let kv = 2;
  const tabelle = (p) => {
    const t = Array.from({ length: 128 }, (_, i) => { const u = i / 8, j = Math.floor(u); return p[j] + (p[(j + 1) % 16] - p[j]) * (u - j); });
    const m = t.reduce((a, b) => a + b, 0) / 128, s = Math.max(1e-9, ...t.map((v) => Math.abs(v - m)));
    return t.map((v) => (v - m) / s);
  };
  window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, (t, werte) => {
    const morph = (werte[0] || 0) / 100, a = tabelle(k[0]), b = tabelle(k[1]);
    return { kv, v: 2 + Math.round(Math.sin(t) + 1), form: a.map((v, i) => (1 - morph) * v + morph * b[i]), k: k.map((r) => r.slice()) };
  }, (name, wert) => {
    if (name === "kurven_vorgabe") { k[0] = rampe.slice(); k[1] = kosinus.slice(); kv++; return; }
    const m = /^([01]):(.*)$/.exec(wert);
    if (name !== "kurve" || !m) return;
    const p = m[2].split(",").map(Number);
    if (p.length < 16 || !p.slice(0, 16).every(isFinite)) return;
    k[+m[1]] = p.slice(0, 16).map((v) => Math.max(0, Math.min(1, v)));
    kv++;
  });
})();
