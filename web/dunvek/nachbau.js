// Stand-in natives for a plain browser: the generated programs, a figure on the root
// note whose playing step moves every eighth at 120 bpm, a pattern chooser over three
// named patterns, and a user library kept in memory.
(function () {
  const MUSTER = [["Basics", "Root 8ths"], ["Basics", "Octave Bounce"], ["Acid", "Slide Line"]];
  const bib = { sounds: [], patterns: [], fav: "" };
  let muster = -1;
  window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, (t, werte) => {
    const idx = (id) => (window.VYX_DATEN.params || []).findIndex((p) => p.id === id);
    const len = Math.round(werte[idx("len")] || 8), schritt = Math.floor(t * 4);
    const figur = [len], wurzel = [len];
    for (let i = 0; i < len; i++) { figur.push(Math.round(werte[idx("s" + (i + 1) + "_stufe")]) ? 40 : -1); wurzel.push(40); }
    const m = MUSTER[muster];
    return { kopf: [schritt % len, schritt], figur, wurzel, status: "Running: transport.", sel: 0, keys: 0, undo: [0, 0],
             muster: [m ? muster : -1, m ? m[0] : "", m ? m[1] : "", MUSTER.length],
             user: { sounds: bib.sounds.slice().sort(), patterns: bib.patterns.slice().sort(), fav: bib.fav } };
  }, (name, wert) => {
    const [ordner, n, text] = String(wert).split("\t");
    const liste = bib[ordner];
    if (name === "pwahl") muster = Math.max(0, Math.min(MUSTER.length - 1, parseInt(wert, 10) || 0));
    else if (name === "usave" && liste) { bib[ordner] = liste.filter((t) => JSON.parse(t).n !== n); bib[ordner].push(text || ""); }
    else if (name === "udel" && liste) bib[ordner] = liste.filter((t) => JSON.parse(t).n !== n);
    else if (name === "ufav") bib.fav = String(wert);
  });
})();
