// Stand-in natives for a plain browser: the generated programs and counters that step.
window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, function (t) {
  const n = Math.floor(t * 2);
  return { cur: [n % 4, (n + 1) % 4, (n + 2) % 4, n % 2], acc: [n % 4, (n + 1) % 4, (n + 2) % 4, n % 2] };
});
