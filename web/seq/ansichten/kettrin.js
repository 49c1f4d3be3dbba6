// kettrin's view: the sixteen statements as tiles (lit where the proven pattern plays,
// marked where the pattern breaks its rule, outlined at the step playing); a click selects
// a statement, whose rule the rule buttons set through its parameter. Below: the proof's
// status, the last patterns, and the commands that rewrite the rules.
(function () {
  const { kit } = window.VyxAnsicht;
  const REGELN = ["ON", "OFF", "COPY", "NOT", "XOR", "AND", "OR", "ECHO", "OPEN"];
  window.VyxAnsicht.melde("kettrin", (wurzel, geraet) => {
    const kopf = kit.zeile(wurzel, "kopf");
    const kacheln = kit.zeile(wurzel, "kacheln regeln");
    const kachel = [];
    for (let i = 0; i < 16; i++) {
      const k = kit.el("button", "kachel");
      k.dataset.i = String(i);
      k.addEventListener("click", () => { gewaehlt = i; zeigen(); geraet.befehl("action", "select", i); });
      kacheln.appendChild(k);
      kachel.push(k);
    }
    const aussage = kit.zeile(wurzel, "aussage");
    const wahl = kit.knoepfe(wurzel, REGELN.map((r, op) => [r, () => {
      if (gewaehlt < 0 || !regeln[gewaehlt]) return;
      regeln[gewaehlt].op = op;
      zeigen();
      geraet.setze("s" + gewaehlt + "_op", op);
    }]));
    wahl.classList.add("regelwahl");
    const beweis = kit.zeile(wurzel, "beweis");
    const verlauf = kit.zeile(wurzel, "verlauf");
    kit.knoepfe(wurzel, [["REFLECT", () => geraet.befehl("action", "reflect")],
      ["SEAL", () => geraet.befehl("action", "seal")], ["ESCAPE", () => geraet.befehl("action", "escape")],
      ["OPEN RULE", () => { if (gewaehlt >= 0) geraet.befehl("action", "openrule", gewaehlt); }],
      ["UNDO", () => geraet.befehl("action", "undo")]]);
    const folge = kit.zeile(wurzel, "folge");
    let regeln = [], muster = 0, bruch = 0, phase = -1, gewaehlt = -1, tonhoehen = [];

    const NAMEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
    function zeigen() {
      kachel.forEach((k, i) => {
        const r = regeln[i];
        k.textContent = (i < 9 ? "0" : "") + (i + 1) + " " + (r ? REGELN[r.op] || "" : "");
        k.classList.toggle("an", !!((muster >> i) & 1));
        k.classList.toggle("bruch", !!((bruch >> i) & 1));
        k.classList.toggle("jetzt", i === phase);
        k.classList.toggle("gewaehlt", i === gewaehlt);
      });
      const r = regeln[gewaehlt];
      const p = tonhoehen[gewaehlt];
      aussage.textContent = r ? (gewaehlt < 9 ? "0" : "") + (gewaehlt + 1) + ": " + r.text +
        (typeof p === "number" ? " \u00b7 " + NAMEN[p % 12] + (Math.floor(p / 12) - 1) : "") : "";
      for (const k of wahl.children) k.classList.toggle("an", !!r && k.dataset.befehl === REGELN[r.op]);
    }
    return {
      bild(b, mik, folg, alt) {
        if (b.state) {
          const s = b.state;
          // What the user edits here stays as the view has it when the picture is older than the edit.
          if (!alt) regeln = s.rules || [];
          tonhoehen = s.pitches || [];
          if (!alt && typeof s.selected === "number" && s.selected >= 0) gewaehlt = s.selected;
          if (typeof s.phase === "number") phase = s.phase;
          if (s.proof) {
            muster = s.proof.pattern;
            bruch = s.proof.broken;
            beweis.textContent = s.proof.text + (s.pending ? " \u00b7 NEXT CYCLE PROVED AGAIN" : "");
            beweis.classList.toggle("blockiert", !!s.proof.blocked);
          }
          kopf.textContent = s.name + " \u00b7 " + s.rate + " \u00b7 " + s.scaleName + " \u00b7 CYCLE " + (s.cycle + 1);
          verlauf.textContent = (s.history || []).map((m) => {
            let t = "";
            for (let i = 0; i < 16; i++) t += (m >> i) & 1 ? "\u25cf" : "\u00b7";
            return t;
          }).slice(-4).join("  ");
          folge.textContent = s.follow.text;
        }
        if (b.phase) phase = b.phase[0];
        zeigen();
      },
    };
  });
})();
