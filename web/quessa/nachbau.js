// Stand-in natives for a plain browser: the generated programs, a swell following its
// shape over one bar and scrub decisions that change every eighth at 120 bpm.
window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, (t, werte) => {
  const swell = (werte[29] || 0) / 100, phase = (t / 2) % 1, scrub = (werte[35] || 0) > 0;
  const schritt = Math.floor(t * 4), wurf = (Math.sin(schritt * 12.9898) * 43758.5453) % 1;
  return { v: 3, sw: 1 - swell + swell * phase, sc: scrub ? Math.floor(Math.abs(wurf) * 4) + ((werte[40] || 0) >= 0.5 ? 4 : 0) : 0 };
});
