// vurmik's view: the phrase playing as sixteen bars (a hit's height its contour, a ghost
// low and dimmed, a rest empty; outlined at the step playing), the number, sequence and
// part it comes from, and the preset and groove commands.
(function () {
  const { kit } = window.VyxAnsicht;
  window.VyxAnsicht.melde("vurmik", (wurzel, geraet) => {
    const kopf = kit.zeile(wurzel, "kopf");
    const saeulen = kit.saeulen(wurzel, 16, () => {});
    const folgeZeile = kit.zeile(wurzel, "phrase");
    let hits = 7;
    kit.knoepfe(wurzel, [["< PRESET", () => geraet.befehl("action", "presetstep", -1)],
      ["PRESET >", () => geraet.befehl("action", "presetstep", 1)],
      ["FEWER HITS", () => { hits = Math.max(0, hits - 1); geraet.setze("hits", hits); }],
      ["MORE HITS", () => { hits = Math.min(16, hits + 1); geraet.setze("hits", hits); }]]);
    const folge = kit.zeile(wurzel, "folge");
    let phrase = null, phase = -1;

    function zeigen() {
      for (let i = 0; i < 16; i++) {
        const st = phrase ? phrase.steps[i] : -1, u = phrase && phrase.contour ? phrase.contour[i] : 0;
        saeulen.setze(i, st === -1 ? null : st === -2 ? 0.08 : 0.12 + 0.88 * u,
          { aus: st === -2, gruppe: !!phrase && phrase.levels[i] >= 3, jetzt: i === phase });
      }
    }
    return {
      bild(b, mik, folg, alt) {
        if (b.state) {
          const s = b.state;
          phrase = s.phrase;
          // What the user edits here stays as the view has it when the picture is older than the edit.
          if (!alt) hits = s.settings.hits;
          if (typeof s.phase === "number") phase = s.phase;
          kopf.textContent = (s.preset || "CUSTOM") + " \u00b7 " + s.rate + " \u00b7 " + s.scaleName;
          folgeZeile.textContent = "N " + phrase.n + " \u00b7 PART " + (phrase.j + 1) + " OF " + phrase.S + " \u00b7 " +
            phrase.length + " VALUES" + (phrase.final ? " \u00b7 LANDS ON 1" : "") + (s.pending ? " \u00b7 CHANGE NEXT PHRASE" : "");
          folge.textContent = s.follow.text;
        }
        if (b.phase) phase = b.phase[0];
        zeigen();
      },
    };
  });
})();
