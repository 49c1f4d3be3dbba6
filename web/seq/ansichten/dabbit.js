// dabbit's view: the row of sixteen values as bars (a click sets a value, the bottom
// fifth a rest), the meter's group starts and the step playing, and the row commands.
(function () {
  const { kit } = window.VyxAnsicht;
  window.VyxAnsicht.melde("dabbit", (wurzel, geraet) => {
    const kopf = kit.zeile(wurzel, "kopf");
    let zeile = [], strich = false;
    const saeulen = kit.saeulen(wurzel, 16, (i, h) => {
      const v = h < 0.2 ? -1 : Math.min(15, Math.floor((h - 0.2) / 0.8 * 16));
      if (zeile[i] === v && strich) return;
      strich = true;
      zeile[i] = v;
      zeigen(-1);
      geraet.befehl("paint", i, v);
    }, () => { strich = false; geraet.befehl("paintend"); });
    kit.knoepfe(wurzel, [["CLEAR", () => geraet.befehl("action", "clear")],
      ["NEW ROW", () => geraet.befehl("action", "somnil")], ["UNDO", () => geraet.befehl("action", "undo")]]);
    const folge = kit.zeile(wurzel, "folge");
    let anfaenge = [0], laenge = 16, phase = -1;

    function zeigen(spielt) {
      for (let i = 0; i < 16; i++) {
        const v = zeile[i];
        saeulen.setze(i, v === undefined || v < 0 ? null : (v + 1) / 16,
          { gruppe: anfaenge.includes(i), aus: i >= laenge, jetzt: i === spielt });
      }
    }
    return {
      bild(b) {
        if (b.state) {
          const s = b.state;
          zeile = s.row.slice();
          anfaenge = [];
          let a = 0;
          for (const g of s.meter) { anfaenge.push(a); a += g; }
          laenge = a;
          kopf.textContent = s.meterText + " \u00b7 " + s.rate + " \u00b7 " + s.scaleName;
          folge.textContent = s.follow.text;
          if (typeof s.phase === "number") phase = s.phase;
        }
        if (b.phase) phase = b.phase[0];
        zeigen(phase);
      },
    };
  });
})();
