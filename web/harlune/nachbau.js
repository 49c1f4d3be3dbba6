// Stand-in natives for a plain browser: the generated programs, a held A whose partials
// fall off as the default soft table does, the formant curve flat, no analysis.
window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, (t) => {
  const a = [], soft = [], loud = [];
  for (let k = 0; k < 64; k++) {
    soft.push(Math.exp(-k / 6) / (k + 1)); loud.push(1 / (k + 1));
    a.push((0.6 + 0.4 * Math.sin(t * 2 + k / 5)) * Math.exp(-k / 9) / (k + 1));
  }
  return { v: 1, akt: 1, f0: 220, fv: 8 * Math.sin(t), mp: 0, a4: 440, rs: 0, rt: "", a, soft, loud, form: new Array(128).fill(1) };
});
