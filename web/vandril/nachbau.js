// Stand-in natives for a plain browser: the generated rows, and a circle sequencer that keeps
// its points and poles for the page's commands and answers vyx_hole with its page messages.
(function () {
  const D = window.VYX_DATEN;
  const US = "\x1f";
  let punkte = [{ id: 1, th: Math.PI / 2, r: 0.4, vel: 0.7 }], naechste = 2, post = [];
  const pole = [74, 71, 73, 1].map((cc) => ({ art: 2, on: "", inst: "", cc: cc, lo: 0, hi: 1, rg: 0.5, basis: -1, u: 0, auto: 0 }));
  const kod = (o) => encodeURIComponent(JSON.stringify(o)).replace(/'/g, "%27");
  const pts = () => post.push(["mini", "pts", punkte.length ? punkte[0].id : 0, kod(punkte)]);
  const pol = () => post.push(["mini", "pole", kod(pole)]);
  pts(); pol();
  post.push(["mini", "ziele", kod({ s: "No instrument \u00b7 CC", st: "none", w: [], a: [] })]);
  const basis = VyxModulSeite.nachbau(D, () => null, (name, wert) => {
    if (name !== "cyrrelBefehl") return;
    const a = wert.split(US), f = a[0], n = a.slice(1).map(Number);
    if (f === "u_add" && punkte.length < 16) { punkte.push({ id: naechste++, th: n[0], r: n[1], vel: 0.7 }); pts(); }
    else if (f === "u_move") { const p = punkte.find((q) => q.id === n[0]); if (p) { p.th = n[1]; p.r = n[2]; } pts(); }
    else if (f === "u_del") { punkte = punkte.filter((q) => q.id !== n[0]); pts(); }
    else if (f === "u_pole" && pole[n[0]] && a[2] in pole[n[0]]) { pole[n[0]][a[2]] = n[2]; pol(); }
  });
  basis.vyx_hole = (art) => (art === 0 ? JSON.stringify([post.splice(0)]) : "[]");
  window.VYX_NACHBAU = basis;
})();
