// Stand-in natives for a plain browser: the generated programs, a voice that sings one
// syllable every second through onset, vowel, coda and release over a few vowels, and the
// page's "text", "springe" and "panik" commands taken as the kernel takes them.
(function () {
  const VOKALE = [[730, 1090, 2440], [270, 2290, 3010], [300, 870, 2240], [530, 1840, 2480], [570, 840, 2410]];
  let text = "", naechste = 0, silbe = -1, takt = -1, still = -1;
  window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, (t) => {
    const s = Math.floor(t), u = t - s;
    if (s !== takt) { takt = s; if (s > still) { silbe = naechste; naechste = (naechste + 1) % 8; } }
    const singt = s > still, phase = !singt ? 0 : u < 0.15 ? 1 : u < 0.6 ? 2 : u < 0.75 ? 3 : u < 0.95 ? 4 : 0;
    const v = VOKALE[(silbe < 0 ? 0 : silbe) % VOKALE.length], p = phase === 2 ? 0.8 : phase ? 0.3 : 0;
    return { formanten: v, pegel: p, phase, silbe: phase ? silbe : -1, naechste, gehalten: phase && phase < 4 ? 1 : 0 };
  }, (name, wert) => {
    if (name === "text") { text = wert; naechste = 0; }
    else if (name === "springe") naechste = (((parseInt(wert, 10) || 0) % 8) + 8) % 8;
    else if (name === "panik") still = takt;
  });
  // The state text is the lyrics.
  window.VYX_NACHBAU.vyx_zustand = () => text;
})();
