// The page side of the script-hosted generators: polls the script's display messages and
// dialog requests, writes the script's "__datei" files back, answers the file dialogs and
// sends page commands. A cancelled dialog sends nothing; the script's other requests (a page's
// own panels) go to the page.
(function () {
  const US = "\x1f";
  const ARTEN = { save: "cyrrel_save", open: "cyrrel_open", sopen: "cyrrel_open", bfold: "cyrrel_dir" };

  // One list per harvest; lists of lists are unpacked one level.
  function liste(t) {
    if (t === "" || t == null) return [];
    let l;
    try { l = typeof t === "string" ? JSON.parse(t) : t; } catch (e) { return []; }
    if (!Array.isArray(l)) return [];
    const aus = [];
    l.forEach((e) => { if (Array.isArray(e) && e.length && e.every(Array.isArray)) e.forEach((x) => aus.push(x)); else aus.push(e); });
    return aus;
  }

  // N(): the page's natives; nachricht(m): each display message but "__datei"; anfrage(a), when
  // given: each dialog request the bridge does not answer itself.
  function starte(N, nachricht, anfrage) {
    let runde = false;
    function dialog(a) {
      if (!Array.isArray(a)) return;
      if (!ARTEN[a[0]]) { if (anfrage) anfrage(a); return; }
      N().rufe("vyx_datei", ARTEN[a[0]]).then((p) => {
        if (!p) return;
        if (a[0] === "save" || a[0] === "open") N().rufe("vyx_extra", "cyrrelDatei", a[0] + US + p);
        else N().rufe("vyx_extra", "cyrrelBefehl", (a[0] === "sopen" ? "u_spfad" : "u_bdir") + US + p);
      });
    }
    function anzeige(m) {
      if (!Array.isArray(m)) return;
      if (m[0] === "__datei") N().rufe("vyx_extra", "cyrrelDatei", "write" + US + m[1] + US + m[2]);
      else nachricht(m);
    }
    async function holen() {
      if (runde || !N()) return;
      runde = true;
      try {
        liste(await N().rufe("vyx_hole", 0)).forEach(anzeige);
        liste(await N().rufe("vyx_hole", 1)).forEach(dialog);
      } catch (e) { /* the next round asks again */ }
      runde = false;
    }
    const uhr = setInterval(holen, 50);
    const befehl = (fn, ...a) => N() && N().rufe("vyx_extra", "cyrrelBefehl", [fn].concat(a).join(US));
    // The script sends its whole editor state on opening and keeps it fresh while it hears the heartbeat.
    befehl("editoroffen");
    const lebt = setInterval(() => befehl("editorlebt"), 500);
    return { befehl, ende() { clearInterval(uhr); clearInterval(lebt); } };
  }

  window.VyxGeneratorBruecke = { liste, starte };
})();
