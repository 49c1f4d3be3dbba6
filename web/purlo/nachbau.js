// Stand-in natives for a plain browser: the generated programs, the factory voices loaded
// with a small tone list for set A, and an import that runs for a few seconds when asked.
(function () {
  let importBeginn = -1, zaehler = 0, werk = 0;
  const band = Array.from({ length: 60 }, (_, i) => [36 + i, 0, 800 + (i * 397) % 2400, 1 + (i % 5), i % 9]);
  window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, (t, werte) => {
    const idx = (id) => (window.VYX_DATEN.params || []).findIndex((p) => p.id === id);
    const anteil = importBeginn >= 0 ? Math.min(1, (t - importBeginn) / 4) : 0;
    if (importBeginn >= 0 && anteil >= 1) { importBeginn = -1; zaehler++; }
    return {
      vokal: werte[idx("vowel")] || 0, stimmen: 0, gehalten: 0, geladen: [werk, werk, werk, werk, werk, werk, werk, werk, werk],
      werk, uda: zaehler ? 1 : 0, uan: zaehler ? 1 : 0, leer: werk || zaehler ? 0 : 1, status: werk ? "Voices" : "No voices loaded",
      user: [zaehler ? 1 : 0, 0, 0, 0], kons: [0, 0, 0, 0], satz: Math.round(werte[idx("satz")] || 0),
      si: { da: werk, toene: werk ? band.length : 0, tasten: werk ? 61 : 0, saenger: 9, sek: 84 },
      namen: [], band: werk ? band : [], tasten: [],
      imp: { aktiv: importBeginn >= 0 ? 1 : 0, anteil, zeile: importBeginn >= 0 ? "reading take " + Math.ceil(anteil * 12) + " of 12" : "",
             fehler: "", fertig: zaehler ? 1 : 0, zaehler, platz: 1 },
    };
  }, (name) => {
    if (name === "werk") werk = 1;
    if (name === "importstop") importBeginn = -1;
  });
  // The folder dialog answers at once in a plain browser.
  const datei = window.VYX_NACHBAU.vyx_datei;
  window.VYX_NACHBAU.vyx_datei = function (art) {
    if (art === "import" && importBeginn < 0) importBeginn = (Date.now() - window.VYX_NACHBAU.__t0) / 1000;
    return datei ? datei(art) : "";
  };
  window.VYX_NACHBAU.__t0 = Date.now();
})();
