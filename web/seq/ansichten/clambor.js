// clambor's view: the staircase of 24 nodes (bar height the degree, dimmed when off; a
// click sets a node's degree through its parameter), where each voice stands, the
// pattern and link state, and the walk commands.
(function () {
  const { kit } = window.VyxAnsicht;
  const STIMMEN = ["a", "r", "d"];
  window.VyxAnsicht.melde("clambor", (wurzel, geraet) => {
    const kopf = kit.zeile(wurzel, "kopf");
    let knoten = [], orte = [];
    const saeulen = kit.saeulen(wurzel, 24, (i, h) => {
      const d = Math.round(-7 + h * 21);
      if (knoten[i]) knoten[i].degree = d;
      zeigen();
      geraet.setze("n" + i + "_degree", d);
    });
    kit.knoepfe(wurzel, [["RESET", () => geraet.befehl("action", "reset")],
      ["MUTATE", () => geraet.befehl("action", "mutate")], ["PANIC", () => geraet.befehl("action", "panic")]]);
    const folge = kit.zeile(wurzel, "folge");
    let katalog = [], muster = 0;

    function zeigen() {
      for (let i = 0; i < 24; i++) {
        const n = knoten[i];
        const k = { aus: !!n && !n.active, ecke: i % 8 === 0 };
        STIMMEN.forEach((s, v) => { k["stimme-" + s] = orte[v] === i; });
        saeulen.setze(i, n ? (n.degree + 8) / 22 : null, k);
      }
    }
    return {
      bild(b) {
        if (b.catalogue) katalog = b.catalogue;
        if (b.state) {
          knoten = b.state.s.nodes;
          muster = b.state.s.preset;
          folge.textContent = b.state.tessick.text;
        }
        if (b.frame && b.frame.events) orte = b.frame.events.map((e) => (e && typeof e.node === "number" ? e.node : -1));
        const name = katalog[muster] ? katalog[muster].name : "";
        kopf.textContent = name + (b.frame ? " \u00b7 FOLDS " + b.frame.folds : "");
        zeigen();
      },
    };
  });
})();
