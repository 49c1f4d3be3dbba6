// Stand-in natives for a plain browser: the generated programs, a figure on the root
// note whose playing step moves every eighth at 120 bpm, and an empty user library.
(function () {
  const namen = [];
  window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, (t, werte) => {
    const idx = (id) => (window.VYX_DATEN.params || []).findIndex((p) => p.id === id);
    const len = Math.round(werte[idx("len")] || 8), schritt = Math.floor(t * 4);
    const figur = [len], wurzel = [len];
    for (let i = 0; i < len; i++) { figur.push(Math.round(werte[idx("s" + (i + 1) + "_stufe")]) ? 40 : -1); wurzel.push(40); }
    return { kopf: [schritt % len, schritt], figur, wurzel, status: "Running: transport.", sel: 0, keys: 0, undo: [0, 0],
             user: { sounds: namen.map((n) => JSON.stringify({ n, w: {} })), patterns: [], fav: "" } };
  }, (name, wert) => {
    if (name === "usave") namen.push(wert.split("\t")[1] || "?");
  });
})();
