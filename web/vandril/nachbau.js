// Stand-in natives for a plain browser: the generated rows, and a circle sequencer that keeps
// its points, poles, maps and A/B slots for the page's commands and answers vyx_hole with its
// page messages.
(function () {
  const D = window.VYX_DATEN;
  const US = "\x1f";
  let punkte = [{ id: 1, th: Math.PI / 2, r: 0.4, vel: 0.7, dec: 1 }], naechste = 2, post = [], ab = [0, 0];
  const karten = [0, 1, 2].map(() => new Array(4096).fill(0));
  const pole = [74, 71, 73, 1].map((cc) => ({ art: 2, on: "", inst: "", cc: cc, lo: 0, hi: 1, rg: 0.5, basis: -1, u: 0, auto: 0 }));
  const NAMEN = ["Cutoff", "Resonance", "Drive", "Attack", "Decay", "Release", "Volume"];
  const kod = (o) => encodeURIComponent(JSON.stringify(o)).replace(/'/g, "%27");
  const pts = () => post.push(["mini", "pts", punkte.length ? punkte[0].id : 0, kod(punkte)]);
  const pol = () => post.push(["mini", "pole", kod(pole)]);
  const ziele = () => {
    const n = pole.filter((q) => q.art === 1 && q.on).length;
    post.push(["mini", "ziele", kod({ s: "Stand-in \u00b7 " + n + (n === 1 ? " target" : " targets"), st: "known", w: [], a: NAMEN })]);
  };
  const karte = (k) => {
    const l = [];
    karten[k].forEach((v) => { const q = Math.round(v * 127); if (l.length && l[l.length - 1][0] === q) l[l.length - 1][1]++; else l.push([q, 1]); });
    post.push(["mini", "karte", k, kod(l)]);
  };
  const abSenden = () => post.push(["mini", "ab", ab[0], ab[1], ab[0] && ab[1] ? "A" : "-", kod({ a: [], b: [] })]);
  pts(); pol(); ziele(); abSenden();
  const basis = VyxModulSeite.nachbau(D, () => null, (name, wert) => {
    if (name !== "cyrrelBefehl") return;
    const a = wert.split(US), f = a[0], n = a.slice(1).map(Number), p = punkte.find((q) => q.id === n[0]);
    if (f === "u_add" && punkte.length < 16) { punkte.push({ id: naechste++, th: n[0], r: n[1], vel: 0.7, dec: 1 }); pts(); }
    else if (f === "u_move" && p) { p.th = n[1]; p.r = n[2]; pts(); }
    else if (f === "u_del") { punkte = punkte.filter((q) => q.id !== n[0]); pts(); }
    else if (f === "u_wheel" && p) { p.vel = Math.min(1, Math.max(0.05, p.vel * (1 + 0.06 * n[1]))); p.dec = Math.min(4, Math.max(0.25, p.dec * (1 + 0.08 * n[2]))); pts(); }
    else if (f === "u_pole" && pole[n[0]]) {
      const q = pole[n[0]];
      if (a[2] === "ziel") { q.art = 1; q.on = a[3] === "-" ? "" : decodeURIComponent(a[3]); } else if (a[2] in q) q[a[2]] = n[2];
      q.u = 1; pol(); ziele();
    } else if (f === "u_paint" && karten[n[0]]) {
      const w = n[4] || 0.25;
      karten[n[0]].forEach((v, i) => {
        const gx = (i % 64) / 63 * 2 - 1, gy = Math.floor(i / 64) / 63 * 2 - 1, d2 = (gx - n[1]) ** 2 + (gy - n[2]) ** 2;
        if (d2 <= 4 * w * w) karten[n[0]][i] = Math.max(-1, Math.min(1, v + n[3] * Math.exp(-d2 / (w * w))));
      });
      karte(n[0]);
    } else if (f === "u_clear" && karten[n[0]]) { karten[n[0]].fill(0); karte(n[0]); }
    else if (f === "u_ab") { ab[a[1] === "b" ? 1 : 0] = 1; abSenden(); }
  });
  basis.vyx_hole = (art) => (art === 0 ? JSON.stringify([post.splice(0)]) : "[]");
  window.VYX_NACHBAU = basis;
})();
