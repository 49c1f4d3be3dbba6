// zintra's view: the drawn surprisal curve (a drag draws it, one stroke one undo step),
// the point the last step read and how surprising its note was, the curve shapes, the
// model commands, a small keyboard whose keys the device hears and learns, and the
// link state.
(function () {
  const { kit } = window.VyxAnsicht;
  const FORMEN = ["loop", "rise", "fall", "arch", "wave", "break", "dice"];
  window.VyxAnsicht.melde("zintra", (wurzel, geraet) => {
    const kopf = kit.zeile(wurzel, "kopf");
    let kurve = [], strich = false, zuletzt = null;
    const saeulen = kit.saeulen(wurzel, 128, (i, h) => {
      const v = Math.round(h * 255);
      if (!strich) { strich = true; geraet.befehl("malstart"); }
      if (kurve[i] === v) return;
      kurve[i] = v;
      zeigen();
      geraet.befehl("mal", i, i, v, v);
    }, () => { strich = false; });
    saeulen.spalten[0].parentNode.classList.add("kurve");
    const schritt = kit.zeile(wurzel, "schritt");
    kit.knoepfe(wurzel, FORMEN.map((f) => [f.toUpperCase(), () => geraet.befehl("kurvenform", f)])
      .concat([["UNDO", () => geraet.befehl("rueck")], ["FORGET", () => geraet.befehl("vergessen")]]));
    const tasten = kit.zeile(wurzel, "tore tasten");
    let grund = 60;
    const tastenKnoepfe = [];
    for (let i = 0; i < 13; i++) {
      const t = kit.el("button", "tor");
      t.dataset.i = String(i);
      t.addEventListener("pointerdown", () => geraet.befehl("taste", grund + i, 100));
      t.addEventListener("pointerup", () => geraet.befehl("tastelos", grund + i));
      t.addEventListener("pointerleave", (ev) => { if (ev.buttons) geraet.befehl("tastelos", grund + i); });
      tasten.appendChild(t);
      tastenKnoepfe.push(t);
    }
    const folge = kit.zeile(wurzel, "folge");
    let skala = new Array(12).fill(1), lang = 0;

    function zeigen() {
      for (let i = 0; i < 128; i++)
        saeulen.setze(i, typeof kurve[i] === "number" ? kurve[i] / 255 : null, { jetzt: !!zuletzt && zuletzt[0] === i });
      tastenKnoepfe.forEach((t, i) => t.classList.toggle("an", !!skala[(grund + i) % 12]));
    }
    return {
      bild(b) {
        if (b.kurve) kurve = b.kurve.slice(0, 128);
        if (b.leiter) { grund = b.leiter[1]; skala = b.leiter.slice(4, 16); }
        if (b.verlauf) lang = b.verlauf[0];
        if (b.wt && b.wt.length) {
          zuletzt = b.wt[b.wt.length - 1];
          lang = zuletzt[6];
          schritt.textContent = (zuletzt[3] ? "YOU" : "ZINTRA") + " \u00b7 " + (zuletzt[1] / 100).toFixed(2) +
            " BITS FOR " + (zuletzt[2] / 100).toFixed(2) + (zuletzt[5] < 0 ? " \u00b7 REST" : "");
        }
        if (b.folg) folge.textContent = String(b.folg[1]).replace(/_/g, " ");
        kopf.textContent = "ZINTRA \u00b7 " + lang + " NOTES LEARNED" + (typeof b.status === "string" && /muted/.test(b.status) ? " \u00b7 MUTED" : "");
        zeigen();
      },
      sync: false,
    };
  });
})();
