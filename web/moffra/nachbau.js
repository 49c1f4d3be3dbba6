// Stand-in natives for a plain browser: the generated rows, a state text that keeps what
// the page sends as "muster", the example's sounds, and a pool of a few hundred made-up
// files in the eleven classes.
(function () {
  const D = window.VYX_DATEN;
  const klassen = ["kick", "snare", "clap", "hat", "ohat", "cym", "tom", "perc", "shaker", "unknown", "loop"];
  const pool = Array.from({ length: 300 }, (_, i) => ["Drums", klassen[i % 11] + "s/" + klassen[i % 11] + "_" + i + ".wav", i % 11, 0]);
  const klaenge = [["fremd_gummi_kick", "Gummi-Kick", 0, [0.38, 0.6, 0.7, 0.75, 0.5, 0.7]], ["fremd_glas_snare", "Glas-Snare", 1, [0.45, 0.4, 0.7, 0.85, 0.8, 0.35]],
    ["fremd_tonaler_hat", "Tonaler Hat", 3, [0.8, 0.2, 0.65, 0.55, 0.5, 1]], ["fremd_fallende_membran", "Fallende Membran", 6, [0.4, 0.45, 0.6, 0.3, 0.3, 1]],
    ["clap", "Clap", 2, [0.45, 0.45, 0.65, 0.5, 0.5, 0]]].map(([id, name, ct, w]) => ({ id, name, group: "Werk", ct,
    tune: w[0], body: w[1], hit: w[2], material: w[3], snap: w[4], form: w[5] }));
  let zustand = window.MoffraModell.schreibe(window.MoffraModell.neuesMuster(), window.MoffraModell.neueUi());
  const huelle = JSON.stringify({ a: [1, 0.6, 0.35, 0.2, 0.1, 0.05, 0.02], dt: 0.01, dur: 0.07 });
  const N = VyxModulSeite.nachbau(D, () => ({
    pool: { v: 1, n: pool.length, busy: 0, ana: 0, done: 0, cap: 0, counts: klassen.map(() => 27), folders: ["Drums"], missing: [] }, sv: 0, ab: 0,
  }), (name, wert) => { if (name === "muster" && wert) zustand = wert; });
  N.vyx_zustand = () => zustand;
  const welle = JSON.stringify({ a: Array.from({ length: 40 }, (_, i) => +Math.exp(-i / 8).toFixed(3)), dt: 0.01, dur: 0.4 });
  N.vyx_hole = (art) => (art === 1 ? JSON.stringify(klaenge) : art === 2 ? JSON.stringify(pool) : art === 4 ? "[" + Array(5).fill(welle) + "]"
    : art === 5 ? JSON.stringify(Array(5).fill(huelle)) : "");
  N.vyx_datei = () => "";
  window.VYX_NACHBAU = N;
})();
