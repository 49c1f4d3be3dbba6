// Stand-in natives for a plain browser: the generated programs, a struck chain ringing as
// a few standing waves, two pendulums and a gesture head running over a one-bar loop.
window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, (t, werte) => {
  const x = [];
  for (let k = 0; k < 64; k++) x.push(0.6 * Math.sin(Math.PI * k / 32 * 2 + t * 3) * Math.cos(t * 5) + 0.2 * Math.sin(Math.PI * k / 8 - t * 11));
  const gan = new Array(32).fill(0).map((_, b) => (b % 4 < 2 ? 1 : 0));
  return { v: 2, kl: 2, stoss: 0, ring: (werte[5] || 0) < 0.5 ? 1 : 0, h: 3, env: 0.8, e: 0.5 + 0.3 * Math.sin(t), er: 0.6,
    x, pend: [Math.sin(t * 3), Math.sin(t * 1.7)], g: [(t / 2) % 1, 0, 0.5, 0],
    gan, gort: gan.map((a, b) => (a ? (b / 32) : 0)), gziel: gan.map((a, b) => (a ? Math.sin(b) : 0)) };
});
