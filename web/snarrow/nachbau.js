// Stand-in natives for a plain browser: the generated programs, and the map and register
// stepped eight times a second by the engine's rules (split, taps, degrees and octaves
// from the register's upper bits), with Lock freezing the last Loop steps; not step-exact.
(function () {
  const D = window.VYX_DATEN, index = (id) => D.params.findIndex((p) => p.id === id);
  let x = 0.5, reg = 0x5a, n = 0, hist = [], cap = [], idx = -1;
  const paritaet = (q) => { q ^= q >> 4; q ^= q >> 2; return (q ^ (q >> 1)) & 1; };
  window.VYX_NACHBAU = VyxModulSeite.nachbau(D, (t, werte) => {
    const w = (id) => werte[index(id)];
    const r = w("chaos"), split = w("thr") / 100, taps = w("taps") & 255, stufen = w("steps"), okt = w("octs");
    const lock = w("lock") >= 0.5, L = w("loop");
    while (n < Math.floor(t * 8)) {
      const bit = x > split ? 1 : 0, naechstes = ((reg & 0x7f) << 1) | (paritaet(reg & taps) ^ bit);
      const stufe = Math.min(stufen - 1, Math.floor(stufen * x)), oktave = (naechstes >> 5) % (okt + 1);
      hist.push(oktave * stufen + stufe);
      if (hist.length > 32) hist.shift();
      reg = naechstes & 255;
      x = r * x * (1 - x);
      if (x <= 1e-7 || x >= 0.9999999) x = 0.3 + 0.4 * Math.random();
      n++;
    }
    if (!lock) { cap = []; idx = -1; } else {
      if (!cap.length) cap = hist.slice(-L);
      idx = n % cap.length;
    }
    return { x, reg, r, n, idx, hist: hist.slice(), lock: lock ? 1 : 0, L: cap.length, cap: cap.slice(),
      sc: [0, 200, 400, 500, 700, 900, 1100], per: 1200, bpm: 120, vpt: 4 };
  }, () => {});
})();
