// Stand-in natives for a plain browser: the generated programs and a talking voice's
// band envelopes.
window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, function (t) {
  const af = [230, 350, 500, 700, 1000, 1400, 2000, 2800, 3900, 5400];
  const env = af.map((f, i) => Math.max(0, 0.5 + 0.45 * Math.sin(t * 5 + i * 0.9)) * Math.exp(-i * 0.18));
  return { env, pk: 0.4 + 0.3 * Math.sin(t * 4), eg: 0.5 + 0.5 * Math.sin(t * 1.3), af, sf: af, vf: 110 };
});
