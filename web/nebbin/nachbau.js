// Stand-in natives for a plain browser: the generated programs and a held chord's partials.
window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, function (t) {
  const l = [];
  for (let i = 0; i < 64; i++) {
    const an = i < 24, c = -1200 + i * 150 + 20 * Math.sin(t + i);
    l.push(an ? c : 0, an ? 0.3 * Math.exp(-i / 10) * (0.7 + 0.3 * Math.sin(t * 3 + i)) : 0, an ? Math.round(c / 100) * 100 : 0, an ? c + 30 : 0);
  }
  return { l, fr: 1, akt: 0.6, ip: 0.5, wp: 0.4, per: 1200, root: 0, st: [200, 400, 500, 700, 900, 1100] };
});
