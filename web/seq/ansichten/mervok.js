// mervok's view: the chord tiles of the form (a click toggles the bar's stop), the twelve
// steps of each hand (left on or off; right call, choir answer or rest, in turn), the
// step and bar playing, the hands' last hits, and the hand commands.
(function () {
  const { kit } = window.VyxAnsicht;
  window.VyxAnsicht.melde("mervok", (wurzel, geraet) => {
    const kopf = kit.zeile(wurzel, "kopf");
    const kacheln = kit.zeile(wurzel, "kacheln");
    let masken = { L: [], R: [], S: [] }, phase = -1, takt = -1, gespielt = [new Set(), new Set()];
    let tiles = [];

    // One row of twelve step buttons for a hand; a click sends the step's next value.
    function hand(h, klasse, werte) {
      const leiste = kit.zeile(wurzel, "tore " + klasse);
      const knoepfe = [];
      for (let i = 0; i < 12; i++) {
        const t = kit.el("button", "tor");
        t.dataset.i = String(i);
        t.addEventListener("click", () => {
          const m = h === 0 ? masken.L : masken.R;
          m[i] = ((m[i] || 0) + 1) % werte;
          zeigen();
          geraet.befehl("lens", h, i, m[i]);
        });
        leiste.appendChild(t);
        knoepfe.push(t);
      }
      return knoepfe;
    }
    const rechts = hand(1, "rechts", 3), links = hand(0, "links", 2);
    kit.knoepfe(wurzel, [["NEXT LEFT", () => geraet.befehl("centre", 0)],
      ["NEXT RIGHT", () => geraet.befehl("centre", 1)], ["CLEAR", () => geraet.befehl("action", "clear")],
      ["RESET", () => geraet.befehl("action", "reset")]]);
    const folge = kit.zeile(wurzel, "folge");

    function kachelnZeigen() {
      if (kacheln.children.length !== tiles.length)
        kacheln.replaceChildren(...tiles.map((_, b) => {
          const k = kit.el("button", "kachel");
          k.dataset.i = String(b);
          k.addEventListener("click", () => {
            masken.S[b] = masken.S[b] ? 0 : 1;
            zeigen();
            geraet.befehl("stopbar", b);
          });
          return k;
        }));
      tiles.forEach((t, b) => {
        const k = kacheln.children[b];
        k.textContent = t;
        k.classList.toggle("stopp", !!masken.S[b]);
        k.classList.toggle("jetzt", b === takt);
      });
    }
    function zeigen() {
      kachelnZeigen();
      links.forEach((t, i) => {
        t.classList.toggle("an", !!masken.L[i]);
        t.classList.toggle("jetzt", i === phase);
        t.classList.toggle("schlag", gespielt[0].has(i));
      });
      rechts.forEach((t, i) => {
        t.classList.toggle("an", masken.R[i] === 1);
        t.classList.toggle("chor", masken.R[i] === 2);
        t.classList.toggle("jetzt", i === phase);
        t.classList.toggle("schlag", gespielt[1].has(i));
      });
    }
    return {
      bild(b, mik, folg, alt) {
        if (b.state) {
          const s = b.state;
          // What the user edits here stays as the view has it when the picture is older than the edit.
          if (!alt) masken = { L: s.masks.L.slice(), R: s.masks.R.slice(), S: s.masks.S.slice() };
          tiles = s.tiles.slice();
          takt = s.bar;
          kopf.textContent = s.form + " \u00b7 " + s.chord + " \u00b7 " + s.left + " / " + s.right + " \u00b7 " + s.feel;
          folge.textContent = s.follow.text;
        }
        if (b.phase) { phase = b.phase[0]; takt = b.phase[1]; }
        if (b.notes) {
          // Hits arrive as ["hit", hand, step, kind]; a poll shows those since the last one.
          gespielt = [new Set(), new Set()];
          for (const n of b.notes) if (n[0] === "hit" && (n[1] === 0 || n[1] === 1)) gespielt[n[1]].add(n[2]);
        }
        zeigen();
      },
    };
  });
})();
