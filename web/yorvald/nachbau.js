// Stand-in natives for a plain browser: a result of five component groups over a 4 s
// envelope, the loop running at 120 bpm; "bett" and "datei" take the built-in drone or the
// named file, "neueste" does nothing.
(function () {
  let name = "", leer = 1, rev = 1;
  const te = Array.from({ length: 64 }, (_, i) => +(Math.exp(-i / 20) * (0.6 + 0.4 * Math.sin(i / 3) ** 2)).toFixed(3));
  const g = [[0, 5.4, 1.2, 0.4], [1, 6.1, 0.8, 1.1], [2, 7.3, 0.5, 1.9], [3, 6.8, 0.3, 2.6], [4, 8.2, 0.12, 3.3]];
  window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, (t) => ({
    rev, st: leer ? 0 : 2, fe: 0, dau: 4, dn: 4, md: 4, fr: +((t / 4) % 1).toFixed(4), sp: leer ? 0 : 1, bpm: 120, lauf: 1, qs: 4,
    bett: name === "" && !leer ? 1 : 0, g: leer ? [] : g, te: leer ? new Array(64).fill(0) : te, leer, alt: 0, ersatz: 0, name, ht: 0, qn: 0, cut: -1,
  }), (befehl, wert) => {
    if (befehl === "bett") { name = ""; leer = 0; rev++; }
    else if (befehl === "datei" || befehl === "abwurf") { name = String(wert).split("/").pop(); leer = 0; rev++; }
  });
})();
