// Stand-in natives for a plain browser: the generated programs and the string as the
// engine computes it (strike shapes seeded from the same 64-bit hash, the wave step with
// loss and smoothing, the energy ratio and the pickups' degrees) on ticks at 120 bpm,
// struck by the cycle and by the page's "harpik" command; the notes are only indicative.
(function () {
  const D = window.VYX_DATEN, index = (id) => D.params.findIndex((p) => p.id === id);
  const TICK = [1, 0.5, 1 / 3, 0.25, 1 / 6, 0.125], M64 = (1n << 64n) - 1n;
  const f3 = (x) => {
    x &= M64; x ^= x >> 33n; x = (x * 0xFF51AFD7ED558CCDn) & M64; x ^= x >> 33n; x = (x * 0xC4CEB9FE1A85EC53n) & M64; return x ^ (x >> 33n);
  };
  const einheit = (h) => Number(h % 20001n) / 10000 - 1;
  function form(art, n, c0, w, saat) {
    const d = (i, x) => { let t = i - x; for (let k = 0; k < 8 && t > n / 2; k++) t -= n; for (let k = 0; k < 8 && t < -n / 2; k++) t += n; return t; };
    const tri = (t) => Math.max(0, 1 - Math.abs(t) / w);
    let u = Array.from({ length: n }, (_, i) => {
      const t = d(i, c0), q = t / (0.5 * w);
      return [tri(t), Math.abs(t) <= Math.max(0.5 * w, 0.5) ? 1 : 0, Math.abs(t) <= w ? t / w : 0, Math.abs(q) < 1 ? (1 - q * q) ** 3 : 0,
        einheit(f3(saat ^ (BigInt(i + 1) * 0x9E3779B97F4A7C15n))), tri(t) - tri(d(i, c0 + n / 2))][art];
    });
    if (art === 4) for (let p = 0; p < 2; p++) u = u.map((v, i) => 0.25 * u[(i + n - 1) % n] + 0.5 * v + 0.25 * u[(i + 1) % n]);
    const mittel = u.reduce((a, b) => a + b, 0) / n;
    u = u.map((v) => v - mittel);
    const gross = Math.max(...u.map(Math.abs));
    return gross < 1e-12 ? u.map(() => 0) : u.map((v) => v / gross);
  }
  const energie = (u, o, l) => Math.max(0, 0.5 * u.reduce((s, v, i) => s + (v - o[i]) ** 2, 0) +
    0.5 * l * l * u.reduce((s, v, i) => s + (u[(i + 1) % u.length] - v) * (o[(i + 1) % u.length] - o[i]), 0));
  let u = Array(16).fill(0), o = u.slice(), H0 = 0, tick = -1, anfrage = null, e = 0, d = [0];
  window.VYX_NACHBAU = VyxModulSeite.nachbau(D, (t, werte) => {
    const w = (id) => werte[index(id)], L = TICK[w("rate")], n = w("cells");
    const c = Math.max(0.05, Math.min(4, w("tension") / 100)), teile = Math.ceil(c / 0.8 - 1e-9), lam = c / teile;
    const M = w("every") < 1 ? 0 : Math.max(1, Math.round(w("every") * 4 / L));
    for (const jetzt = Math.floor(t * 2 / L); tick < jetzt;) {
      tick++;
      let staerke = -1, pos = 0;
      if (anfrage) [pos, staerke] = anfrage, anfrage = null;
      else if (M > 0 && tick % M === 0) [pos, staerke] = [w("pos") / 100, w("str") / 100];
      if (staerke >= 0 || u.length !== n) {
        const saat = f3(BigInt(tick) * 0xA24BAED4963EE407n ^ BigInt(w("seed")));
        u = form(w("shape"), n, pos * n, Math.max(0.75, w("width") / 100 * 0.5 * n), saat).map((v) => v * Math.max(0, staerke));
        o = u.slice(); H0 = energie(u, o, lam);
        continue;
      }
      const g = Math.max(0, Math.min(1, 1 - 0.15 * (w("damp") / 100) ** 2 / teile)), b = Math.max(0, Math.min(0.25, 0.2 * (w("smooth") / 100) ** 2 / teile));
      for (let k = 0; k < teile; k++) {
        const v = u.map((x, i) => lam * lam * (u[(i + n - 1) % n] + u[(i + 1) % n]) + (2 - 2 * lam * lam) * x - o[i]);
        const neuO = u.map((x, i) => g * (x + b * (u[(i + n - 1) % n] - 2 * x + u[(i + 1) % n])));
        u = v.map((x, i) => g * (x + b * (v[(i + n - 1) % n] - 2 * x + v[(i + 1) % n])));
        o = neuO;
      }
    }
    e = H0 > 1e-12 ? Math.min(1, Math.sqrt(energie(u, o, lam) / H0)) : 0;
    const nv = w("voices");
    d = Array.from({ length: nv }, (_, v) => {
      let f = w("pick") / 100 + v * w("spread") / 100 * 0.25;
      while (f >= 1) f -= 1;
      const x = f * n, i = Math.floor(x) % n, r = x - Math.floor(x);
      return Math.max(-48, Math.min(48, w("range") * ((1 - r) * u[i] + r * u[(i + 1) % n]) + w("rest")));
    });
    return { N: n, nv, e, tk: tick, ph: (t * 2 / (Math.max(1, M) * L)) % 1, u: u.slice(), d,
      sc: [0, 200, 400, 500, 700, 900, 1100], per: 1200, bpm: 120, vpt: 4 };
  }, (name, wert) => {
    if (name !== "harpik") return;
    const [p, s] = wert.split(",").map(Number);
    if (isFinite(p)) anfrage = [Math.max(0, Math.min(100, p)) / 100, Math.max(0, Math.min(100, isFinite(s) ? s : 100)) / 100];
  });
})();
