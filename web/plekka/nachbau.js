// Stand-in natives for a plain browser: the generated programs, a chord on the fretboard,
// a moving step and the pattern the page edits with its commands.
(function () {
  const pat = Array.from({ length: 16 }, (_, i) => [i % 4 === 0 ? 1 : i % 2 ? 2 : 0, 100, 120]);
  let aud = 0;
  window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, (t) => ({
    step: Math.floor(t * 4) % 16, bar: Math.floor(t) % 4, barNum: Math.floor(t), aud, tesk: 0, teskSec: 0, teskSecN: 0,
    chord: "Em7", link: "NO LINK", busRoot: "", busOct: 0, busChord: 0,
    amp: [0, 1, 2, 3, 4, 5].map((k) => Math.max(0, Math.sin(t * 3 + k) * 0.8)), frets: [0, 2, 2, 0, 3, 0],
    pat: pat.map((s) => s.slice()),
  }), (name, wert) => {
    if (name === "audition") aud = wert === "1" ? 1 : 0;
    else if (name === "clear") pat.forEach((s, i) => { s[0] = i === 0 ? 1 : 0; s[1] = 100; s[2] = 120; });
    else if (name === "step") {
      const z = String(wert).split(":").map(Number);
      if (z.length === 4 && z.every(Number.isInteger) && z[0] >= 0 && z[0] < 16)
        pat[z[0]] = [Math.max(0, Math.min(14, z[1])), Math.max(1, Math.min(127, z[2])), Math.max(15, Math.min(180, z[3]))];
    }
  });
})();
