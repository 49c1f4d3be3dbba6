// Stand-in natives for a plain browser: the generated programs, four voices on C major
// gated in turn at 120 bpm, and the two lanes taking the page's "vox" and "bass" commands.
(function () {
  const D = window.VYX_DATEN, index = (id) => D.params.findIndex((p) => p.id === id);
  const DUR = [0, 200, 400, 500, 700, 900, 1100];
  let lv = Array(16).fill(-99), lb = Array(16).fill(-99), lver = 0;
  window.VYX_NACHBAU = VyxModulSeite.nachbau(D, (t, werte) => {
    const w = (id) => werte[index(id)], n = Math.max(1, Math.min(8, Math.round(w("notes"))));
    const st = Array(8).fill(-1), hz = Array(8).fill(0), g = Array(8).fill(0), schritt = Math.floor(t * 4) % n;
    for (let i = 0; i < n; i++) {
      st[i] = (2 * i) % 7;
      hz[i] = 130.81 * Math.pow(2, (DUR[st[i]] + 1200 * Math.floor(2 * i / 7)) / 1200);
      g[i] = w("arp") >= 1 ? (i === schritt ? 1 : 0) : 1;
    }
    const pos = w("vox_lane") >= 0.5 || w("bass_lane") >= 0.5 ? Math.floor(t * 2) % Math.round(w("lane_length")) : -1;
    return { hz, g, st, tr: 0.2 + 0.2 * Math.sin(t * 3), wob: 0, n, eng: Math.round(w("engine")), snap: w("snap"),
      sc: DUR, f0: 261.626, per: 1200, pos, bhz: pos >= 0 && lb[pos] !== -99 ? 55 : 0, lver, lv: lv.slice(), lb: lb.slice() };
  }, (name, wert) => {
    const z = String(wert).split(",").map(Number);
    if ((name !== "vox" && name !== "bass") || z.length < 16 || !z.slice(0, 16).every(Number.isInteger)) return;
    const s = z.slice(0, 16).map((v) => (v === -99 ? -99 : Math.max(-7, Math.min(14, v))));
    if (name === "vox") lv = s; else lb = s;
    lver++;
  });
})();
