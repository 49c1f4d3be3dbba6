// Stand-in natives for a plain browser: the generated programs, a step running at 120 bpm
// sixteenths, and a mask that takes the page's mask, dice, undo and default commands.
(function () {
  const vorgabe = [1, 0.5, 0.5, 0.5, 0.8, 0.5, 0.5, 0.5, 1, 0.5, 0.5, 0.5, 0.8, 0.5, 0.5, 0.5];
  let maske = vorgabe.slice(), mv = 2;
  const undo = [];
  const setze = (m) => { maske = m; mv++; };
  const merken = () => { undo.push(maske.slice()); if (undo.length > 16) undo.shift(); };
  window.VYX_NACHBAU = VyxModulSeite.nachbau(window.VYX_DATEN, (t, werte) => {
    const laenge = Math.max(1, Math.min(16, Math.round(werte[5] || 16)));
    return { mv, pos: Math.floor(t * 8) % laenge, v: 3, mask: maske.slice(), ak: [0, 400, 700], sc: [0, 200, 400, 500, 700, 900, 1100],
      f0: 261.626, per: 1200, undo: undo.length };
  }, (name, wert) => {
    if (name === "mask") {
      const m = wert.split(",").map(Number);
      if (m.length >= 16 && m.slice(0, 16).every(isFinite)) setze(m.slice(0, 16).map((v) => Math.max(0, Math.min(1, v))));
    } else if (name === "mask_vorgabe") { merken(); setze(vorgabe.slice()); }
    else if (name === "dice_pattern") {
      merken();
      const m = maske.map(() => (Math.random() < 0.3 ? 0 : Math.random() < 0.3 ? 1 : 0.5));
      m[0] = Math.max(m[0], 0.8);
      setze(m);
    } else if (name === "dice_notes") merken();
    else if (name === "undo" && undo.length) setze(undo.pop());
  });
})();
