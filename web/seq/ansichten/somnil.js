// somnil's view: the contour of 48 columns (a click paints a height, the bottom tenth a
// rest), the sixteen gates, the step playing, and the contour commands, motifs and tools.
(function () {
  const { kit } = window.VyxAnsicht;
  window.VyxAnsicht.melde("somnil", (wurzel, geraet) => {
    const kopf = kit.zeile(wurzel, "kopf");
    let kontur = [], tore = [], phase = -1;
    const saeulen = kit.saeulen(wurzel, 48, (i, h) => {
      const v = h < 0.1 ? -1 : Math.min(99, Math.round((h - 0.1) / 0.9 * 99));
      kontur[i] = v;
      zeigen();
      geraet.befehl("paint", i, v);
    }, () => geraet.befehl("paintend"));
    const torLeiste = kit.zeile(wurzel, "tore");
    const torKnoepfe = [];
    for (let i = 0; i < 16; i++) {
      const t = kit.el("button", "tor");
      t.dataset.i = String(i);
      t.addEventListener("click", () => {
        tore[i] = tore[i] ? 0 : 1;
        zeigen();
        geraet.befehl("gate", i, tore[i]);
        geraet.befehl("gateend");
      });
      torLeiste.appendChild(t);
      torKnoepfe.push(t);
    }
    kit.knoepfe(wurzel, [["CLEAR", () => geraet.befehl("action", "clear")],
      ["SOMNIL", () => geraet.befehl("action", "somnil")], ["UNDO", () => geraet.befehl("action", "undo")]]);
    const motive = kit.zeile(wurzel, "motive"), werkzeuge = kit.zeile(wurzel, "werkzeuge");
    const folge = kit.zeile(wurzel, "folge");
    let listen = "";

    function zeigen() {
      for (let i = 0; i < 48; i++) {
        const v = kontur[i];
        saeulen.setze(i, v === undefined || v < 0 ? null : (v + 1) / 100, { jetzt: Math.floor(i / 3) === phase });
      }
      torKnoepfe.forEach((t, i) => { t.classList.toggle("an", !!tore[i]); t.classList.toggle("jetzt", i === phase); });
    }
    function listenZeigen(s) {
      const neu = JSON.stringify([s.motifs, s.tools]);
      if (neu === listen) return;
      listen = neu;
      motive.replaceChildren();
      werkzeuge.replaceChildren();
      kit.knoepfe(motive, s.motifs.map((m, i) => [m, () => geraet.befehl("action", "motif", i)]));
      kit.knoepfe(werkzeuge, s.tools.map((w, i) => [w, () => geraet.befehl("action", "shape", i)]));
    }
    return {
      bild(b, mik, folg, alt) {
        if (b.state) {
          const s = b.state;
          // What the user edits here stays as the view has it when the picture is older than the edit.
          if (!alt) { kontur = s.contour.slice(); tore = s.gates.slice(); }
          kopf.textContent = s.scaleName + " \u00b7 " + s.rate + " \u00b7 " + (s.arp === "CHORD" ? s.planing : s.arp);
          folge.textContent = s.follow.text;
          if (typeof s.phase === "number") phase = s.phase;
          listenZeigen(s);
        }
        if (b.phase) phase = b.phase[0];
        zeigen();
      },
    };
  });
})();
