// Stand-in natives for a plain browser: the generated programs, the figure laid out as the
// engine does at 120 bpm in 4/4, a line that takes the page's "line" command and an
// arrival on demand from the "glebra" command.
(function () {
  const D = window.VYX_DATEN, index = (id) => D.params.findIndex((p) => p.id === id);
  const PHRASEN = [0.5, 0.75, 1, 1.5, 2, 3, 4];
  let linie = [0, 2, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], lv = 1, bedarf = null;
  const t0 = Date.now();   // the stand-in's clock starts with it
  window.VYX_NACHBAU = VyxModulSeite.nachbau(D, (t, werte) => {
    const beat = t * 2, vpt = 4, l = werte[index("glebra")], e = werte[index("every")];
    let start, ende;
    if (bedarf && bedarf[1] > beat) [start, ende] = bedarf;
    else if (e >= 1) { const z = e * vpt, k = Math.floor(beat / z); ende = (k + 1) * z; start = ende - Math.min(e, l) * vpt; }
    else { start = 0; ende = l * vpt; }
    const d = ende - start, wahl = Math.round(werte[index("phrase")]);
    let p, g;
    if (wahl >= 1) { p = Math.min(PHRASEN[wahl - 1], d / 3); g = (d - 3 * p) / 2; }
    else { const f = werte[index("gap")] / 100; p = d / (3 + 2 * f); g = f * p; }
    return { lv, D: d, p, g, ph: Math.max(0, Math.min(1, (beat - start) / d)), left: Math.max(0, ende - beat), vpt,
      man: bedarf && bedarf[1] > beat ? 1 : 0, line: linie.slice(), sc: [0, 200, 400, 500, 700, 900, 1100], per: 1200, bpm: 120 };
  }, (name, wert) => {
    if (name === "line") {
      const w = wert.split(",").map(Number);
      if (w.length === 16 && w.every(Number.isInteger)) { linie = w.map((v) => (v >= 99 ? 99 : Math.max(-24, Math.min(24, v)))); lv++; }
    } else if (name === "glebra") {
      const o = Math.ceil((Date.now() - t0) / 500);
      let ende = (Math.floor(o / 4) + 4) * 4;
      if (ende - o < 1) ende += 4;
      bedarf = [o, ende];
    }
  });
})();
