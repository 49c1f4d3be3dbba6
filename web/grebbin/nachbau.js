// Stand-in natives for a plain browser: the generated programs, four zones with a made-up
// waveform and onsets, a playhead moving through the stages, and the commands the page sends.
(function () {
  const pe = Array.from({ length: 400 }, (_, i) => Math.round(255 * Math.abs(Math.sin(i * 0.07)) * Math.exp(-(i % 50) / 30)));
  const sl = Array.from({ length: 20 }, (_, i) => ({ s: i < 5 ? 2 : 0, d: i < 5 ? 8 : 0, n: i < 5 ? "Start set" : "", p: "" }));
  let art = "frei", pm = "", pz = 0;
  const pool = [];
  window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, (t) => ({
    run: 1, bar: Math.floor(t * 384) % 768, lane: 0, lpos: 1, bpm: 120, N: 400, kf: 0,
    a: [0, 1, 2, 3].map((z) => ({
      f: z === 0 ? 1 : 0, d: 8, c: z === 0 ? (t / 8) % 1 : -1, st: z === 0 ? 1 + Math.floor(t * 2) % 8 : 0, pk: Math.floor(t * 8) % 4,
      nb: 8, hn: Math.floor(t * 2), h: [(t * 12.5) % 100, 0, 0, 100, 120], pu: 4, mu: 0, ga: 0, sm: z === 0 ? 15 : 0,
      au: Array(24).fill(0), bt: z === 0 ? [0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875] : [], pe: z === 0 ? pe : Array(400).fill(0),
    })),
    sl,
    sc: { av: 1, ph: 0, g: 0, f: 0, n: 0, d: 0, s: 0, ix: 0, ld: 3, src: 0, pz, art, pool: pool.slice(), m: "", pm },
  }), (name, wert) => {
    if (name === "kind") art = wert;
    else if (name === "passend") pm = "No index yet: add a folder and press Scan";
    else if (name === "scanadd" && wert && pool.length < 16 && !pool.includes(wert)) pool.push(wert);
    else if (name === "scanremove") pool.splice(+wert, 1);
    else if (name === "startset") sl.forEach((s, i) => Object.assign(s, i < 5 ? { s: 2, n: "Start set", p: "" } : { s: 0, n: "", p: "" }));
    else if (/^slotclear[0-4]$/.test(name)) Object.assign(sl[+name.slice(9)], { s: 0, d: 0, n: "", p: "" });
  });
})();
