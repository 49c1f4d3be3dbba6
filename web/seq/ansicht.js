// The device view of the sequencer page: loads the view script of the device shown
// ("/seq/ansichten/<device key>.js"), hands it the device's pictures and gives it the
// way back to the script. A view script registers itself with VyxAnsicht.melde(key,
// fabrik); fabrik(wurzel, geraet) returns { bild(b, mik, folg, alt) }, where b holds the
// picture's parts parsed ("state", "frame", "catalogue" as objects, "phase", "notes")
// and geraet offers befehl(name, ...args) (a page command into the script) and
// setze(id, value) (a device parameter, as a knob sets it). alt says that the picture
// came in a reply asked for before the view's last command or set: what the user edits in
// the view shows there as it was before that edit, and the view keeps its own. A device
// without a view script shows none.
(function () {
  // Keys of devices whose display name is not their key.
  const SCHLUESSEL = { TRIVORN: "morvane" };
  const fabriken = {};
  let ansicht = null, wartend = null, wurzel = null, geraet = null, schluessel = "";

  function teile(text) {
    let b;
    try { b = JSON.parse(text); } catch (e) { return null; }
    if (!b || typeof b !== "object") return null;
    for (const k of ["state", "frame", "catalogue"]) {
      if (typeof b[k] !== "string") continue;
      try { b[k] = JSON.parse(b[k]); } catch (e) { delete b[k]; }
    }
    return b;
  }

  function anlegen() {
    const f = fabriken[schluessel];
    if (!f || ansicht || !wurzel) return;
    wurzel.dataset.ansicht = schluessel;
    ansicht = f(wurzel, geraet);
    if (wartend) { ansicht.bild(wartend.b, wartend.mik, wartend.folg); wartend = null; }
    // Devices whose pages take no "action" (sync: false) send their pictures when the page opens.
    if (ansicht.sync !== false) geraet.befehl("action", "sync");
  }

  // Small building blocks the views share.
  const kit = {
    el(tag, klasse, text) {
      const e = document.createElement(tag);
      if (klasse) e.className = klasse;
      if (text !== undefined) e.textContent = text;
      return e;
    },
    // A row of buttons [text, action]; each button carries its text as data-befehl.
    knoepfe(ziel, liste) {
      const leiste = kit.el("div", "ansicht-knoepfe");
      for (const [text, bei] of liste) {
        const k = kit.el("button", "zq-knopf klein", text);
        k.dataset.befehl = text;
        k.addEventListener("click", bei);
        leiste.appendChild(k);
      }
      ziel.appendChild(leiste);
      return leiste;
    },
    // n columns of bars; bei(i, wert 0..1 from the bottom) on a click or drag, ende() after it.
    saeulen(ziel, n, bei, ende) {
      const feld = kit.el("div", "ansicht-saeulen");
      const spalten = [];
      let zieht = false;
      function treffer(ev) {
        const s = ev.target.closest(".saeule");
        if (!s) return;
        const r = s.getBoundingClientRect();
        bei(Number(s.dataset.i), Math.max(0, Math.min(1, (r.bottom - ev.clientY) / r.height)));
      }
      for (let i = 0; i < n; i++) {
        const s = kit.el("div", "saeule");
        s.dataset.i = String(i);
        s.appendChild(kit.el("div", "balken"));
        feld.appendChild(s);
        spalten.push(s);
      }
      feld.addEventListener("pointerdown", (ev) => { zieht = true; treffer(ev); });
      feld.addEventListener("pointermove", (ev) => { if (zieht) treffer(ev); });
      window.addEventListener("pointerup", () => { if (zieht) { zieht = false; if (ende) ende(); } });
      ziel.appendChild(feld);
      return {
        spalten,
        // Height 0..1 of column i, or null for an empty column; klassen toggles marks.
        setze(i, hoehe, klassen) {
          const s = spalten[i];
          if (!s) return;
          s.classList.toggle("leer", hoehe === null);
          s.firstChild.style.height = hoehe === null ? "0" : Math.round(hoehe * 100) + "%";
          for (const k in klassen || {}) s.classList.toggle(k, !!klassen[k]);
        },
      };
    },
    zeile(ziel, klasse) { return ziel.appendChild(kit.el("div", "ansicht-zeile " + (klasse || ""))); },
  };

  window.VyxAnsicht = {
    kit,
    // The key of the device with display name modul, as its view script is named.
    schluessel(modul) { return SCHLUESSEL[modul] || String(modul || "").toLowerCase(); },
    melde(key, fabrik) { fabriken[key] = fabrik; if (key === schluessel) anlegen(); },
    // The view of the device with display name modul into the element ziel.
    starte(modul, ziel, g) {
      wurzel = ziel;
      geraet = g;
      schluessel = window.VyxAnsicht.schluessel(modul);
      if (!/^[a-z0-9]+$/.test(schluessel)) return;
      if (fabriken[schluessel]) { anlegen(); return; }
      const s = document.createElement("script");
      s.src = "/seq/ansichten/" + schluessel + ".js";
      s.onerror = () => { wurzel.dataset.ansicht = ""; };
      document.head.appendChild(s);
    },
    // One "bild" entry of a poll: ["bild", picture text]; alt: see above.
    bild(m, mik, folg, alt) {
      const b = teile(m[1]);
      if (!b) return;
      if (ansicht) ansicht.bild(b, mik, folg, !!alt);
      else {
        // Until the view is there, keep the newest of each part.
        const alt = wartend ? wartend.b : {};
        if (b.notes && alt.notes) b.notes = alt.notes.concat(b.notes).slice(-400);
        wartend = { b: Object.assign(alt, b), mik, folg };
      }
    },
  };
})();
