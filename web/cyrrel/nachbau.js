// Stand-in natives for a plain browser: the generated rows, and a drum circle that keeps
// its points for the page's commands and answers vyx_hole with its page messages.
(function () {
  const D = window.VYX_DATEN;
  const US = "\x1f";
  let punkte = [{ id: 1, th: Math.PI / 2, r: 0.4, vel: 0.95, en: 1, ek: 1 }], naechste = 2, post = [];
  const kod = (o) => encodeURIComponent(JSON.stringify(o)).replace(/'/g, "%27");
  const pts = () => post.push(["mini", "pts", punkte.length ? punkte[0].id : 0, kod(punkte)]);
  pts();
  const basis = VyxModulSeite.nachbau(D, () => ({ bereit: 1, st: punkte.length, noten: 0 }), (name, wert) => {
    if (name !== "cyrrelBefehl") return;
    const a = wert.split(US), f = a[0], n = a.slice(1).map(Number);
    if (f === "u_add" && punkte.length < 16) punkte.push({ id: naechste++, th: n[0], r: n[1], vel: 0.7, en: 1, ek: 1 });
    else if (f === "u_move") { const p = punkte.find((q) => q.id === n[0]); if (p) { p.th = n[1]; p.r = n[2]; } }
    else if (f === "u_del") punkte = punkte.filter((q) => q.id !== n[0]);
    else return;
    pts();
  });
  basis.vyx_hole = (art) => (art === 0 ? JSON.stringify([post.splice(0)]) : "[]");
  window.VYX_NACHBAU = basis;
})();
