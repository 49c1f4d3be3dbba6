// The tab bar under the lanes and the panes the page builds itself: Sample (pitch, decay,
// type, browser, shuffle, folder bar), Global (the global length, pool folders), Hit, Play
// and Random (per-hit values of the selected hits) and Manage. The host knobs of the frame
// join the Synth, Sample, Mix and Global panes; a pane shows the selected track's cards.
(function () {
  const REITER = ["Synth", "Sample", "Mix", "Global", "Hit", "Play", "Random", "Manage"];
  const MIT_AUSWAHL = ["Hit", "Play", "Random"];
  const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
  const zahlText = (v) => (+v).toFixed(2);

  function bau(S, B, N, kopfzeile) {
    const el = B.el, M = window.MoffraModell;
    const leiste = el("div", "mf-reiter");
    const knoepfe = {};
    REITER.forEach((r) => {
      const b = el("button", "ms-pille mf-reiter-" + r.toLowerCase(), r);
      b.addEventListener("click", () => S.reiterWaehlen(r));
      knoepfe[r] = b;
      leiste.appendChild(b);
    });
    kopfzeile.parentNode.insertBefore(leiste, kopfzeile.nextSibling);
    const karten = [];
    const neuer = [];

    function karte(reiter, titel, klasse) {
      const k = el("div", "ms-gruppe flaeche mf-karte " + (klasse || ""));
      k.dataset.reiter = reiter;
      k.appendChild(el("div", "ms-gruppentitel", titel));
      const z = el("div", "ms-zeile");
      k.appendChild(z);
      karten.push(k);
      return z;
    }
    // A knob over a page value: holen() 0..1 position, setzen(x) with the drag grouped by
    // start/ende, text(x) shown while touched.
    function knopf(ziel, o) {
      const zelle = el("div", "ms-zelle mf-" + o.name);
      const r = B.regler({ id: "mf_" + o.name, name: o.titel, groesse: 44, farbe: o.farbe, wert: o.holen(), standard: o.standard,
        anzeige: (x) => o.text(x), start: () => o.start && o.start(), bei: (x) => o.setzen(x), ende: () => o.ende && o.ende() });
      zelle.appendChild(r.el);
      ziel.appendChild(zelle);
      neuer.push(() => { if (!r.beruehrt()) r.setze(o.holen()); });
      return r;
    }
    function taste(ziel, text, bei, klasse) {
      const b = el("button", "ms-pille mf-taste " + (klasse || ""), text);
      b.addEventListener("click", bei);
      ziel.appendChild(b);
      return b;
    }

    // Sample pane: pitch and decay live in the state only.
    const probe = karte("Sample", "Sample", "mf-probe-karte");
    const spurUi = () => S.modell.ui.tracks[S.spur];
    const zustandsKnopf = (name, titel, text) => knopf(probe, { name, titel, holen: () => spurUi()[name], standard: name === "stune" ? 0.5 : 1,
      setzen: (x) => { spurUi()[name] = x; S.geaendert(); }, text });
    zustandsKnopf("stune", "Pitch", (v) => { const st = (v - 0.5) * 48; return (st > 0 ? "+" : "") + st.toFixed(1) + " st"; });
    zustandsKnopf("sdecay", "Decay", (v) => Math.round(v * 100) + " %");
    const art = B.auswahl({ optionen: ["auto"].concat(window.MoffraProben.ARTEN), wert: 0,
      bei: (i) => { spurUi().type = i ? window.MoffraProben.ARTEN[i - 1] : ""; S.geaendert(); } });
    art.el.classList.add("mf-art-wahl");
    probe.appendChild(art.el);
    neuer.push(() => art.setze(Math.max(0, window.MoffraProben.ARTEN.indexOf(spurUi().type) + 1)));
    const spalte = el("div", "mf-spalte");
    taste(spalte, "sample", () => S.browserOeffnen(document.body), "mf-sample");
    const mischen = taste(spalte, "Shuffle all", () => S.alleMischen(), "mf-mischen");
    neuer.push(() => { mischen.disabled = !S.pool.length; });
    probe.appendChild(spalte);
    const ordner = window.VyxOrdner.bau({ B, N, slot: 0, sender: (text, cmd, arg) => {
      if (cmd === "scan") S.ordnerGewaehlt(S.spur, arg);
      else if (cmd === "step") S.ordnerSchritt(+arg);
      else if (cmd === "rand") S.ordnerZufall();
      return Promise.resolve(1);
    } });
    ordner.el.classList.add("mf-ordnerleiste");
    probe.appendChild(ordner.el);
    neuer.push(() => { if (S.reiter === "Sample") ordner.setze(S.ordnerStand()); });

    // Global pane: the global length and the pool's folders.
    const glob = karte("Global", "Pattern and pool", "mf-global-karte");
    taste(glob, "G \u00d72", () => S.globalSetzen("x2"), "mf-g-x2");
    taste(glob, "G \u00bd", () => S.globalSetzen("halb"), "mf-g-halb");
    taste(glob, "G free", () => S.globalSetzen("frei"), "mf-g-frei");
    taste(glob, "folder", () => S.poolOrdnerWaehlen(), "mf-pool-ordner");
    taste(glob, "rescan", () => S.rescan(), "mf-rescan");
    const chips = el("div", "mf-chips");
    glob.appendChild(chips);
    let chipText = "";
    neuer.push(() => {
      const liste = (S.poolStand && S.poolStand.folders) || [];
      const t = JSON.stringify(liste);
      if (t === chipText) return;
      chipText = t;
      chips.textContent = "";
      liste.forEach((f) => taste(chips, f + " \u00d7", () => S.poolOrdnerWeg(f), "mf-chip"));
    });

    // Per-hit values of the selected hits: a knob per key, the drag one undo step.
    function wertKnopf(ziel, key, titel, text) {
      const [a, b, leer, ganz] = key === "vel" || key === "place" ? [0, 1, 0.5] : M.WERTE[key];
      const lesen = () => {
        const e = S.ausgewaehlt()[0];
        if (!e) return leer;
        if (key === "vel" || key === "place") return e.e[key];
        return e.e.x && e.e.x[key] != null ? e.e.x[key] : leer;
      };
      const wert = (x) => { const v = a + (b - a) * x; return ganz ? Math.round(v) : v; };
      knopf(ziel, { name: "w_" + key, titel, holen: () => (lesen() - a) / (b - a), standard: (leer - a) / (b - a),
        start: () => { S.modell.merke(); }, text: (x) => (text ? text(wert(x)) : zahlText(wert(x))),
        setzen: (x) => S.hitWerteSetzen(key, wert(x)) });
    }
    const hit = karte("Hit", "Selected hits", "mf-hit-karte");
    [["tn", "Tune", (v) => v.toFixed(1) + " st"], ["bd", "Body"], ["ht", "Hit"], ["mt", "Material"], ["sn", "Snap"], ["fm", "Form"],
      ["dc", "Decay"], ["pn", "Pan"], ["bl", "Blend"], ["sp", "Pitch"], ["vel", "Strength"], ["place", "Place"],
      ["sk", "Kit", (v) => (v < 0 ? "auto" : String(v))]].forEach(([k, t, f]) => wertKnopf(hit, k, t, f));
    const spiel = karte("Play", "Chance, ratchets, flam, jitter", "mf-spiel-karte");
    [["ch", "Chance", (v) => Math.round(v * 100) + " %"], ["ra", "Ratchet", (v) => String(v)], ["rt", "Spacing", (v) => v.toFixed(0) + " ms"],
      ["rd", "R Decay"], ["fl", "Flam", (v) => v.toFixed(1) + " ms"]].forEach(([k, t, f]) => wertKnopf(spiel, k, t, f));
    [0, 8, 16, 30].forEach((ms) => taste(spiel, ms + " ms", () => { S.modell.merke(); S.hitWerteSetzen("fl", ms); }, "mf-flam-" + ms));
    wertKnopf(spiel, "jt", "Jitter", (v) => v.toFixed(1) + " ms");

    // Random pane: the twelve wobble amounts, the amount kept by the browser, and the buttons.
    const zufall = karte("Random", "Random and wobble", "mf-zufall-karte");
    M.WOBBEL.forEach((k, i) => {
      const max = i ? 1 : 12;
      knopf(zufall, { name: "wb_" + k, titel: "~" + k, holen: () => { const e = S.ausgewaehlt()[0]; return e && e.e.x && e.e.x.wb ? e.e.x.wb[i] / max : 0; },
        standard: 0, start: () => S.modell.merke(), text: (x) => (i ? Math.round(x * 100) + " %" : (x * 12).toFixed(1) + " st"),
        setzen: (x) => S.wobbelSetzen(i, x * max) });
    });
    knopf(zufall, { name: "menge", titel: "Amount", holen: () => S.menge(), standard: 0.5, text: (x) => Math.round(x * 100) + " %",
      setzen: (x) => S.menge(x) });
    const ops = el("div", "mf-spalte mf-ops");
    [["randomize", "randomize"], ["mutate", "mutate"], ["humanize", "humanize"], ["rnd sample", "rndSample"], ["wobble", "wobble"],
      ["wob off", "wobAus"], ["kit shuffle", "kitMischen"], ["lock seed", "saatSperre"], ["new seed", "neueSaat"]]
      .forEach(([t, op]) => taste(ops, t, () => S.zufallsOp(op), "mf-op-" + op));
    zufall.appendChild(ops);

    const verwalten = karte("Manage", "Manage", "mf-verwalten-karte");
    [["reset", "zuruecksetzen"], ["copy sound", "klangKopieren"], ["paste sound", "klangEinfuegen"], ["preview", "probe"],
      ["select track", "spurWaehlen"], ["select none", "keineWahl"]].forEach(([t, op]) => taste(verwalten, t, () => S.verwalten(op), "mf-v-" + op));

    // The frame's host cards: each goes to its tab and track by its first row's id.
    function einordnen() {
      const flaeche = document.querySelector(".ms-gruppen");
      if (!flaeche) return;
      flaeche.querySelectorAll(".ms-gruppe").forEach((k) => {
        if (k.dataset.reiter) return;
        const z = k.querySelector(".ms-zelle[data-id]"), id = z ? z.dataset.id : "";
        const m = /^t([1-5])_(\w+)$/.exec(id);
        if (!m) { k.dataset.reiter = "Global"; return; }
        k.dataset.spur = String(+m[1] - 1);
        k.dataset.reiter = m[2] === "blend" ? "Sample" : m[2] === "level" ? "Mix" : "Synth";
      });
      const blend = Array.from(flaeche.querySelectorAll('.ms-gruppe[data-reiter="Sample"]'));
      karten.forEach((k) => flaeche.appendChild(k));
      // The blend knob leads the sample pane.
      const erste = flaeche.querySelector(".mf-probe-karte");
      blend.forEach((b) => flaeche.insertBefore(b, erste));
    }
    function zeige() {
      const aus = MIT_AUSWAHL.indexOf(S.reiter) >= 0 && !S.auswahl.size;
      document.querySelectorAll(".ms-gruppen .ms-gruppe").forEach((k) => {
        const sichtbar = k.dataset.reiter === S.reiter && (k.dataset.spur == null || +k.dataset.spur === S.spur);
        k.style.display = sichtbar ? "" : "none";
        k.classList.toggle("mf-aus", aus && MIT_AUSWAHL.indexOf(k.dataset.reiter) >= 0);
      });
      REITER.forEach((r) => knoepfe[r].classList.toggle("an", r === S.reiter));
      neuer.forEach((f) => f());
    }
    return { einordnen, zeige, ordner, REITER };
  }
  window.MoffraReiter = { bau, REITER, klemme };
})();
