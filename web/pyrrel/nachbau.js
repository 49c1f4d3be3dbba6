// Stand-in natives for a plain browser: the generated programs and a status that breathes
// like one held voice of the built-in source, with a captured stem and a Lissajous figure.
(function () {
  let skala = 0, gehalten = -1;
  window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, (t) => {
    const reihe = (n, f) => Array.from({ length: n }, (_, i) => +f(i).toFixed(3));
    const an = gehalten >= 0;
    return {
      f0: an ? 110 : 0, note: gehalten, vox: an ? 1 : 0, focusZ: 3, tameDb: -2.5, scanPos: 0.36 + 0.2 * Math.sin(t),
      sweepPh: (t * 0.2) % 1, fltCut: 6500, envNow: an ? 0.7 : 0, corr: 0.4, capOn: 0, capHead: 0, lat: 1536,
      fbScale: skala, scRoot: 0, scLabel: "C " + ["PHRYGIAN", "MINOR", "HARM MIN", "HIJAZ", "DORIAN", "MAJOR", "LOCRIAN", "PELOG", "7-EDO", "BOHLEN-P"][skala],
      userValid: 0, loadState: 0, userName: "DROP WAV",
      ceps: reihe(32, (i) => 1 + 0.5 * Math.sin(i / 4)), spec: reihe(64, (i) => -12 - i * 0.6 + 6 * Math.sin(i + t)),
      tame: reihe(64, (i) => (i % 9 === 4 ? 0.5 : 0)), sweep: reihe(64, (i) => 0.6 + 0.4 * Math.cos(i / 3 + t)),
      stem: reihe(64, (i) => 0.3 + 0.3 * Math.sin(i / 5)), lissL: reihe(32, (i) => 0.5 * Math.sin(i / 5 + t)),
      lissR: reihe(32, (i) => 0.5 * Math.cos(i / 5 + t)),
    };
  }, (name, wert) => {
    if (name === "scale") skala = Math.max(0, Math.min(9, wert | 0));
    if (name === "note_on") gehalten = parseInt(wert, 10);
    if (name === "note_off" || name === "all_off") gehalten = -1;
  });
})();
