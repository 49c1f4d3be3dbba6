// marvish's view: sixteen cells of six dots (riff root, fifth and seventh on the left;
// stab, accent and hold on the right), a click on a dot switches it; the cell playing;
// the cell commands.
(function () {
  const { kit } = window.VyxAnsicht;
  // Dot order as drawn, top to bottom per column: bit of the cell value.
  const PUNKTE = [[2, 3], [1, 4], [0, 5]];
  const NAMEN = { 0: "7", 1: "5", 2: "r", 3: "c", 4: "a", 5: "h" };
  window.VyxAnsicht.melde("marvish", (wurzel, geraet) => {
    const kopf = kit.zeile(wurzel, "kopf");
    const feld = kit.zeile(wurzel, "zellen");
    let zellen = [], phase = -1;
    const knoepfe = [];
    for (let i = 0; i < 16; i++) {
      const z = kit.el("div", "zelle");
      z.dataset.i = String(i);
      for (const reihe of PUNKTE)
        for (const bit of reihe) {
          const p = kit.el("button", "punkt", NAMEN[bit]);
          p.dataset.bit = String(bit);
          p.addEventListener("click", () => {
            zellen[i] = (zellen[i] || 0) ^ (1 << bit);
            zeigen();
            geraet.befehl("paint", i, zellen[i]);
            geraet.befehl("paintend");
          });
          z.appendChild(p);
        }
      feld.appendChild(z);
      knoepfe.push(z);
    }
    kit.knoepfe(wurzel, [["CLEAR", () => geraet.befehl("action", "clear")],
      ["RESET", () => geraet.befehl("action", "reset")], ["UNDO", () => geraet.befehl("action", "undo")]]);
    const folge = kit.zeile(wurzel, "folge");

    function zeigen() {
      knoepfe.forEach((z, i) => {
        z.classList.toggle("jetzt", i === phase);
        for (const p of z.children) p.classList.toggle("an", !!((zellen[i] || 0) & (1 << Number(p.dataset.bit))));
      });
    }
    return {
      bild(b, mik, folg, alt) {
        if (b.state) {
          const s = b.state;
          // What the user edits here stays as the view has it when the picture is older than the edit.
          if (!alt) zellen = s.cells.slice();
          kopf.textContent = s.key + " \u00b7 " + s.chord + " \u00b7 LIFT " + s.lift;
          folge.textContent = s.follow.text;
          if (typeof s.phase === "number") phase = s.phase;
        }
        if (b.phase) phase = b.phase[0];
        zeigen();
      },
    };
  });
})();
