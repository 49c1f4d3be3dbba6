// Stand-in natives for a plain browser: the generated programs, a line that takes the
// page's "line" command, and the voices' last steps at 120 bpm in 4/4 from the cycle's
// geometry (speed and curvature per voice from the generated ratio sets).
(function () {
  const D = window.VYX_DATEN, index = (id) => D.params.findIndex((p) => p.id === id);
  const D0 = [1, 1 / 2, 1 / 3, 1 / 4, 1 / 6, 1 / 8];
  let linie = [0, 1, 2, 4, 2, 1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0], lv = 1;
  window.VYX_NACHBAU = VyxModulSeite.nachbau(D, (t, werte) => {
    const w = (id) => werte[index(id)], beat = t * 2, S = w("length") * 4, nv = w("voices"), conv = w("conv") / 100;
    const satz = (D.sets || [])[w("set")] || { r: [1, 1, 1, 1] }, zyklus = Math.floor(beat / S), pos = beat / S - zyklus;
    const L = w("steps");
    const v = [];
    for (let i = 0; i < nv; i++) {
      const B = Math.max(0.05, 1 + (satz.r[i] - 1) * w("spread") / 100) / D0[w("rate")];
      const A = (nv < 2 ? 0 : 1 - 2 * i / (nv - 1)) * (w("curve") / 100) * B / (2 * S);
      let tau = (pos - conv) * S;
      if (A !== 0 && (A > 0 ? tau < -B / (2 * A) : tau > -B / (2 * A))) tau = -B / (2 * A);
      const j = Math.floor(B * tau + A * tau * tau), li = (((w("mode" + (i + 1)) & 2 ? -j : j) % L) + L) % L;
      v.push([li, Math.floor(beat * B), j]);
    }
    return { lv, pos, S, v, line: linie.slice(), sc: [0, 200, 400, 500, 700, 900, 1100], per: 1200, bpm: 120, vpt: 4 };
  }, (name, wert) => {
    if (name !== "line") return;
    const z = wert.split(",").map(Number);
    if (z.length === 16 && z.every(Number.isInteger)) { linie = z.map((x) => (x === 99 ? 99 : Math.max(-24, Math.min(24, x)))); lv++; }
  });
})();
