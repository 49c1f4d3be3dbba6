// Stand-in natives for a plain browser: the generated programs and a relief of twelve
// pulses with fixed weights, the level and trims choosing the sounding pulses, the sculpt
// taking the page's "sculpt" and "sculpt_reset" commands; the pulse moves at 120 bpm.
(function () {
  const D = window.VYX_DATEN, index = (id) => D.params.findIndex((p) => p.id === id);
  const GEWICHT = [1000, 91, 455, 182, 727, 273, 909, 136, 545, 227, 818, 364];
  let sc = Array(32).fill(0);
  window.VYX_NACHBAU = VyxModulSeite.nachbau(D, (t, werte) => {
    const n = 12, w = (id) => werte[index(id)];
    const t2 = GEWICHT.map((g, i) => Math.max(0, Math.min(1000, g + 10 * sc[i])));
    const folge = t2.map((g, i) => [g, i]).sort((a, b) => b[0] - a[0]).map((p) => p[1]);
    const lv = ["low", "mid", "top"].map((s) => Math.max(0, Math.min(100, w("level") + w(s + "_trim"))));
    const k = lv.map((l) => Math.floor(l / 100 * (n - 1) + 0.5) + 1);
    const m = k.map((kk, j) => (w(["low", "mid", "top"][j] + "_role") >= 1 ? folge.slice(0, kk).reduce((a, i) => a | (1 << i), 0) : 0));
    const e = Math.floor(t * 4);
    return { n, nb: 16, cur: e % n, run: 1, cyc: Math.floor(e / n), t: t2, m, lv: lv.map(Math.round), k, hit: [0, 0, 0], hi: [-1, -1, -1], sc: sc.slice(0, n) };
  }, (name, wert) => {
    if (name === "sculpt_reset") sc = Array(32).fill(0);
    else if (name === "sculpt") {
      const z = wert.split(",").map(Number);
      if (z.length >= 32 && z.slice(0, 32).every(Number.isInteger)) sc = z.slice(0, 32).map((v) => Math.max(-100, Math.min(100, v)));
    }
  });
})();
