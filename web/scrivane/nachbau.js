// Stand-in natives for a plain browser: the generated programs, a table of 64 frames whose
// cells fall off as a saw's do and breathe slowly, one voice walking through it, and the
// table commands answered with nothing.
(function () {
  let sicht = [0, 0, 0], rev = 1;
  const hex = (b) => (b < 16 ? "0" : "") + b.toString(16);
  window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, (t) => {
    const nfr = 64, pos = (t * 20) % nfr, a = { rev, pos: +pos.toFixed(2), nv: 1, busy: 0, st: "", stn: 0 };
    if (!sicht[0]) return {};
    Object.assign(a, { k: sicht[1], art: sicht[2], nfr, fms: 20, nc: nfr, mask: new Array(32).fill(100), d: [] });
    for (let q = 0; q < 32; q++) {
      let zeile = "";
      for (let j = 0; j < nfr; j++) {
        const v = sicht[2] ? Math.round(1 + Math.log2((q + 1) * 16) * 25.4) : Math.round(255 * (0.5 + 0.5 * Math.sin(j / 9 + q)) / (q + 1));
        zeile += hex(Math.max(0, Math.min(255, v)));
      }
      a.d.push(zeile);
    }
    return a;
  }, (name, wert) => {
    if (name === "sicht") { sicht = wert.split(" ").map(Number); rev++; }
  });
})();
