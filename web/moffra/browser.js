// The sample browser: a panel over the page with a folder tree (pool folders and their
// subfolders with counts), a type filter, a search over root and path (every word must
// occur) and a list that draws only its visible rows (26 pixels each, up to 20000 entries).
// A click or an arrow key puts the file on the track at once (no undo step) and auditions it; "use", Enter or a double click keep it as one undo
// step; "cancel", Escape or a click outside bring back the sample, kit and blend from when
// it opened.
(function () {
  const ZEILE = 26, SICHTBAR = 16, MAX = 20000;

  // o: {eintraege, ordner (pool folder labels), aktuell (path or ""), probieren(e), behalten(e),
  // abbrechen(), keine(), ordnerHinzu(), rescan()}
  function oeffne(wurzel, o) {
    const el = (tag, klasse, text) => { const e = document.createElement(tag); if (klasse) e.className = klasse; if (text != null) e.textContent = text; return e; };
    const panel = el("div", "mf-browser");
    const kopf = el("div", "mf-browser-kopf");
    const suche = el("input", "mf-suche");
    suche.placeholder = "search";
    const art = el("select", "mf-art");
    ["all"].concat(window.MoffraPool.KLASSEN).forEach((k) => { const op = el("option", "", k); op.value = k; art.appendChild(op); });
    const zahl = el("span", "mf-zahl");
    kopf.append(suche, art, zahl);
    const mitte = el("div", "mf-browser-mitte");
    const baum = el("div", "mf-baum");
    baum.style.height = ZEILE * SICHTBAR + "px";
    const liste = el("div", "mf-liste");
    liste.style.height = ZEILE * SICHTBAR + "px";
    mitte.append(baum, liste);
    const innen = el("div", "mf-innen");
    liste.appendChild(innen);
    const fuss = el("div", "mf-browser-fuss");
    const knopf = (t, f) => { const b = el("button", "ms-pille", t); b.addEventListener("click", f); fuss.appendChild(b); return b; };
    let treffer = [], wahl = -1, zu = false, letzterKlick = { i: -1, t: 0 }, tastenZeit = null, zweig = "", baumVon = null;

    // The folder tree: each pool folder and its subfolders with their file counts, made once per list.
    function baumBauen() {
      if (baumVon === o.eintraege) return;
      baumVon = o.eintraege;
      const zahl = new Map();
      (o.ordner || []).forEach((r) => zahl.set(r, 0));
      o.eintraege.forEach((e) => {
        let k = e.root;
        zahl.set(k, (zahl.get(k) || 0) + 1);
        const teile = e.path.split("/");
        for (let i = 0; i < teile.length - 1; i++) { k += "/" + teile[i]; zahl.set(k, (zahl.get(k) || 0) + 1); }
      });
      baum.textContent = "";
      const alle = el("div", "mf-zweig" + (zweig ? "" : " an"), "all folders  " + o.eintraege.length);
      alle.dataset.zweig = "";
      baum.appendChild(alle);
      [...zahl.keys()].sort().forEach((k) => {
        const tiefe = k.split("/").length - 1, z = el("div", "mf-zweig" + (k === zweig ? " an" : ""), k.split("/").pop() + "  " + zahl.get(k));
        z.style.paddingLeft = 6 + 12 * tiefe + "px";
        z.dataset.zweig = k;
        baum.appendChild(z);
      });
    }
    baum.addEventListener("click", (ev) => {
      const z = ev.target.closest(".mf-zweig");
      if (!z) return;
      zweig = z.dataset.zweig;
      baum.querySelectorAll(".mf-zweig").forEach((b) => b.classList.toggle("an", b === z));
      filtern();
    });

    function zeichne() {
      innen.style.height = treffer.length * ZEILE + "px";
      innen.textContent = "";
      const von = Math.floor(liste.scrollTop / ZEILE), bis = Math.min(treffer.length, von + SICHTBAR + 1);
      for (let i = von; i < bis; i++) {
        const e = treffer[i], z = el("div", "mf-zeile" + (i === wahl ? " an" : ""), e.name);
        z.style.top = i * ZEILE + "px";
        z.title = e.root + "/" + e.path;
        z.appendChild(el("span", "mf-klasse", e.klasse));
        z.dataset.i = i;
        innen.appendChild(z);
      }
      zahl.textContent = treffer.length + " of " + o.eintraege.length;
    }
    function filtern() {
      baumBauen();
      let alle = window.MoffraPool.filter(o.eintraege, suche.value, art.value);
      if (zweig) { const vor = zweig.toLowerCase() + "/"; alle = alle.filter((e) => e.such.startsWith(vor)); }
      treffer = alle.slice(0, MAX);
      wahl = treffer.findIndex((e) => e.path === o.aktuell);
      zeichne();
    }
    function schliesse() {
      if (zu) return;
      zu = true;
      panel.remove();
      document.removeEventListener("keydown", taste, true);
      document.removeEventListener("pointerdown", aussen, true);
    }
    // A click outside the panel cancels, as Escape does.
    function aussen(ev) { if (!panel.contains(ev.target) && !ev.target.closest(".zq-liste")) abbruch(); }
    function probiere(i) { if (i < 0 || i >= treffer.length) return; wahl = i; o.probieren(treffer[i]); zeichne(); }
    function behalte() { if (wahl >= 0) o.behalten(treffer[wahl]); schliesse(); }
    function abbruch() { o.abbrechen(); schliesse(); }
    function taste(ev) {
      if (ev.target === suche && ev.key !== "Enter" && ev.key !== "Escape" && ev.key !== "ArrowDown" && ev.key !== "ArrowUp") return;
      if (ev.key === "Escape") abbruch();
      else if (ev.key === "Enter") behalte();
      else if (ev.key === "ArrowDown" || ev.key === "ArrowUp") {
        wahl = Math.max(0, Math.min(treffer.length - 1, wahl + (ev.key === "ArrowDown" ? 1 : -1)));
        liste.scrollTop = Math.max(0, wahl * ZEILE - ZEILE * (SICHTBAR - 2));
        zeichne();
        clearTimeout(tastenZeit);
        tastenZeit = setTimeout(() => probiere(wahl), 90);
      } else return;
      ev.preventDefault();
    }
    liste.addEventListener("scroll", zeichne);
    innen.addEventListener("click", (ev) => {
      const z = ev.target.closest(".mf-zeile");
      if (!z) return;
      const i = +z.dataset.i, jetzt = performance.now();
      if (letzterKlick.i === i && jetzt - letzterKlick.t < 400) { behalte(); return; }
      letzterKlick = { i, t: jetzt };
      probiere(i);
    });
    suche.addEventListener("input", filtern);
    art.addEventListener("change", filtern);
    knopf("use", behalte);
    knopf("cancel", abbruch);
    knopf("no sample", () => { o.keine(); schliesse(); });
    knopf("dice", () => { if (treffer.length) probiere(Math.floor(Math.random() * treffer.length)); });
    if (o.ordnerHinzu) knopf("add folder", () => o.ordnerHinzu());
    if (o.rescan) knopf("rescan", () => o.rescan());
    panel.append(kopf, mitte, fuss);
    wurzel.appendChild(panel);
    document.addEventListener("keydown", taste, true);
    document.addEventListener("pointerdown", aussen, true);
    filtern();
    suche.focus();
    return { filtern, schliesse, treffer: () => treffer, suche, art };
  }
  window.MoffraBrowser = { oeffne, ZEILE };
})();
