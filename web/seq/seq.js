// The sequencer device page on the module pages' frame: the head line with the device's
// programs, its state, the leader channel and the zoom steps; the device's own view
// (ansicht.js) in #ansicht; below it every device parameter in its group, shown as the
// module pages show theirs (values with units, choices as buttons or menus).
import { getNativeFunction } from "/juce/index.js";

const N = window.VyxBuehne.verbinde(getNativeFunction, window.VYX_NACHBAU || {});
const B = window.ZQ7;
const S = window.VyxModulSeite;
const TAKT = window.__seqTakt || 50;
const eigene = {};          // id -> time of our own last set
const eigeneNr = {};        // id -> number of our own last write (VyxSeqKopf.schreibt)
const spaet = {};           // id -> the device's latest value not yet taken (see neu)
const regler = {};          // id -> the control's handle
// programm: the program the device's state comes from, -1 for none (the chooser then
// shows the device's own name for its state).
let stand = null, auswahl = null, kanal = null, programm = -1, programmZahl = 0, gewaehltUm = -1e9, gewaehltNr = 0;
// The number of the view's last command or set (VyxSeqKopf.schreibt): a picture in a reply
// asked for before it shows what the user edits in the view from before that edit.
let ansichtNr = 0;

function klemme(v, a, b) { return Math.max(a, Math.min(b, v)); }

// The value a control sends: in range, whole for a row that takes steps.
function roh(p, v) {
  v = klemme(v, p.min, p.max);
  return p.typ === 1 ? Math.round(v) : v;
}

function setze(p, v) {
  eigene[p.id] = performance.now();
  eigeneNr[p.id] = window.VyxSeqKopf.schreibt();
  // A value the device reported before this set is older than it.
  delete spaet[p.id];
  N.rufe("vyx_set", p.id, roh(p, v));
}

function waehle(i) {
  if (!programmZahl) return;
  i = ((i % programmZahl) + programmZahl) % programmZahl;
  programm = i;
  gewaehltUm = performance.now();
  gewaehltNr = window.VyxSeqKopf.schreibt();
  if (auswahl) auswahl.setze(i);
  N.rufe("vyx_cmd", "preset", i).then(() => N.rufe("vyx_presets")).then(zeigeProgramme);
}

// A device without programs reports one entry without a name: the chooser stays hidden.
function zeigeProgramme(pr) {
  if (!pr || !Array.isArray(pr.L)) return;
  const ziel = document.getElementById("programme");
  const namen = pr.L.map((e) => String(e[0] || ""));
  programmZahl = namen.length;
  programm = Math.max(-1, pr.w | 0);
  ziel.style.display = namen.length > 1 || namen[0] ? "" : "none";
  const neu = B.auswahl({ optionen: namen.map((t) => t || "-"), wert: programm, ohne: String(pr.n || ""), bei: waehle });
  neu.el.title = "Program";
  neu.el.classList.add("ms-programm");
  if (auswahl) auswahl.el.replaceWith(neu.el);
  else {
    const zurueck = B.knopf({ text: "\u2039", klein: true, quadrat: true, titel: "Previous program",
      bei: () => waehle(programm < 0 ? -1 : programm - 1) });
    const vor = B.knopf({ text: "\u203a", klein: true, quadrat: true, titel: "Next program", bei: () => waehle(programm + 1) });
    ziel.append(zurueck.el, neu.el, vor.el);
  }
  auswahl = neu;
}

// The poll's word on the program: a device that edits its state, or chooses another
// program itself, says so here.
function zeigeProgramm(pg, ab) {
  // A reply asked for before our own choice names the program from before it; the device
  // loads a program on its worker, so one asked for just after may still do so.
  if (!pg || !auswahl || ab < gewaehltNr || performance.now() - gewaehltUm < 300) return;
  programm = Math.max(-1, pg.w | 0);
  if (programm < 0) auswahl.ohne(String(pg.n || ""));
  auswahl.setze(programm);
}

// ab: see neu; the first state has none.
function zeigeLauf(s, ab) {
  if (kanal) { if (ab == null) kanal.setze(s.bus); else kanal.gemeldet(s.bus, ab); }
  const st = document.getElementById("status");
  st.classList.toggle("fehler", !!s.fehler);
  st.textContent = s.fehler || ((s.lauf ? "PLAYING " : "STOPPED ") + s.bpm + " BPM" + (s.busLebt ? " / TESSICK" : ""));
}

// A poll reply brings only the values that changed: one that comes while the control is
// held or was just set here waits in spaet and is taken on a later reply, not dropped. A
// value in a reply asked for before the page's own set of it is the one from before the set.
function neu(s, ab) {
  const jetzt = performance.now();
  Object.keys(s.v).forEach((id) => { if ((eigeneNr[id] || 0) <= ab) spaet[id] = s.v[id]; });
  Object.keys(spaet).forEach((id) => {
    const e = regler[id];
    if (e && (e.beruehrt() || jetzt - (eigene[id] || -1e9) < 300)) return;
    if (e) e.setze(spaet[id]);
    delete spaet[id];
  });
  (s.ui || []).forEach((m) => { if (Array.isArray(m) && m[0] === "bild") window.VyxAnsicht.bild(m, s.mik, s.folg, ab < ansichtNr); });
  zeigeProgramm(s.prog, ab);
  zeigeLauf(s, ab);
}

function gruppen(schluessel) {
  const karten = {};
  const wurzel = document.getElementById("gruppen");
  const programme = stand.presets && Array.isArray(stand.presets.L) ? stand.presets.L.map((e) => String(e[0] || "")) : [];
  stand.params.forEach((p) => {
    const g = p.grp || "MAIN";
    if (!karten[g]) {
      const karte = B.el("div", "ms-gruppe flaeche");
      const titel = karte.appendChild(B.el("div", "ms-gruppentitel", g));
      titel.dataset.text = g;
      karten[g] = { zeile: karte.appendChild(B.el("div", "ms-zeile")), farbe: B.spurFarben[Object.keys(karten).length % B.spurFarben.length], eintraege: [] };
      wurzel.appendChild(karte);
    }
    const w = window.VyxSeqWerte.wie(schluessel, p, programme);
    const q = { id: p.id, min: p.min, max: p.max, exp: 1, einheit: w.einheit, ganz: p.typ === 1, auswahl: w.auswahl };
    const label = p.name || p.id;
    karten[g].eintraege.push({ label, baue: (kurz) => {
      const z = S.zelle({
        q, label: kurz, titel: label, farbe: karten[g].farbe, wert: p.v, standard: p.v,
        runden: (v) => roh(p, v),
        sende: (v) => setze(p, v),
      });
      regler[p.id] = z;
      return z.el;
    } });
  });
  // Numbered parts (kettrin's statements) and named ones (morvane's walkers) as rows.
  Object.values(karten).forEach((k) => S.reihen(k.eintraege).forEach((e) => k.zeile.appendChild(e)));
}

function zeigeTexte() {
  document.querySelectorAll("[data-text]").forEach((e) => {
    e.textContent = window.vyxHellText ? window.vyxHellText(e.dataset.text) : e.dataset.text;
  });
}

async function los() {
  stand = await N.rufe("vyx_init");
  if (!stand || !stand.params) { document.getElementById("status").textContent = "NO STATE"; return; }
  const name = document.getElementById("titel");
  name.dataset.text = stand.modul;
  name.textContent = stand.modul;
  kanal = window.VyxSeqKopf.kanal(N, document.getElementById("kanal"));
  window.VyxSeqKopf.zoom(N, document.getElementById("zoom"), stand);
  zeigeProgramme(stand.presets);
  const schluessel = window.VyxAnsicht.schluessel(stand.modul);
  gruppen(schluessel);
  window.VyxAnsicht.starte(stand.modul, document.getElementById("ansicht"), {
    befehl: (name, ...a) => { ansichtNr = window.VyxSeqKopf.schreibt(); return N.rufe("vyx_cmd", name, ...a.map(String)); },
    setze: (id, v) => {
      const e = regler[id];
      const p = stand.params.find((q) => q.id === id);
      if (!p) return;
      if (e) e.setze(roh(p, v));
      setze(p, v);
      ansichtNr = eigeneNr[p.id];
    },
  });
  if (window.vyxHellSeite) window.vyxHellSeite(zeigeTexte, document.getElementById("kopf"));
  window.vyxHellGeaendert = () => {
    zeigeTexte();
    Object.values(regler).forEach((r) => { if (r.neu) r.neu(); });
  };
  zeigeTexte();
  zeigeLauf(stand);
  window.VyxSeqKopf.poll(N, TAKT, neu);
  window.__seqBereit = true;
}
los();
