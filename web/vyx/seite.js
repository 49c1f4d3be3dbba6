// The main sequencer's page: both tracks' eight stages as a step grid with the track
// settings, the modulation lane, programs with undo, the scale with root and octave, and
// what the script reports (status, the playing stage, the notes it sends).
import { getNativeFunction } from "/juce/index.js";

const N = window.VyxBuehne.verbinde(getNativeFunction, window.VYX_NACHBAU || {});
const B = window.ZQ7;
const TAKT = 33;
const SKALEN = window.vyxSkalen || [];
const DATEN = window.VYX_SEQ_DATEN || { kat: [], katVon: [] };
// The rows' words, from the table the workstation's texts are read from as well.
const worte = (id) => window.VyxSeqWerte.wie("vyx", { id, min: 0, max: 1, typ: 1 }).auswahl || [];
const NOTEN = worte("g_root");
// Scale names as users read them (the search still runs over the table's own names).
const SKALEN_NAMEN = worte("g_skala");
const DIVS = [1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64];      // in sixteenths
const DIV_NAMEN = ["1/16", "1/8", "3/16", "1/4", "3/8", "1/2", "3/4", "1 BAR", "1.5 BARS", "2 BARS", "3 BARS", "4 BARS"];
const ORDNUNGEN = worte("t1_order");
const ZIELE = worte("m1_dest");
const GATES = worte("t1s1_gate");
// Stage fields in grid order: a bar is dragged or clicked to a height, a cycle steps on
// each click, a switch paints one state across the stages it passes.
const FELDER = [
  { feld: "pitch", name: "PITCH", art: "balken", hoehe: 52 },
  { feld: "pulse", name: "PULSES", art: "balken", hoehe: 22 },
  { feld: "gate", name: "GATE", art: "zyklus", hoehe: 20 },
  { feld: "ratch", name: "RATCHETS", art: "balken", hoehe: 22 },
  { feld: "prob", name: "PROB %", art: "balken", hoehe: 22 },
  { feld: "acc", name: "ACCUM \u00b1", art: "balken", hoehe: 22 },
  { feld: "slide", name: "SLIDE", art: "schalter", hoehe: 16, an: "SLIDE" },
  { feld: "skip", name: "SKIP", art: "schalter", hoehe: 16, an: "SKIP" },
];
// A track's settings beyond the grid, in the groups the script's locks and hints use:
// [field, label, kind, labels for a chooser].
const SPUR_EINSTELLUNGEN = [
  ["TIMING", [["off", "OFFSET"], ["swing", "SWING"], ["pulses", "PULSES"], ["pcount", "PULSE OVR"]]],
  ["GATE", [["gate", "GATE %"], ["gtype", "GATE OVR", worte("t1_gtype")],
            ["rest", "REST PITCH", "schalter"], ["pdiv", "RATCH DIV"], ["rmode", "RATCH MODE", worte("t1_rmode")],
            ["stretch", "STRETCH", "schalter"], ["ptrig", "PROB", worte("t1_ptrig")]]],
  ["PITCH", [["okt", "OCTAVE"], ["transp", "TRANSPOSE"], ["slide", "SLIDE AMT"], ["stype", "SLIDE", worte("t1_stype")]]],
  ["VELOCITY", [["vel", "VELOCITY"], ["vzuf", "RANDOM", "schalter"], ["vmin", "MIN"], ["vmax", "MAX"]]],
  ["ACCUMULATOR", [["atrig", "STEP ON", worte("t1_atrig")], ["amode", "PER", worte("t1_amode")],
                   ["apol", "RANGE", worte("t1_apol")], ["alimp", "LIMIT +"], ["alimn", "LIMIT \u2212"],
                   ["aord", "AT LIMIT", worte("t1_aord")], ["areset", "RESET", "schalter"]]],
  ["LOOPY", [["loopy", "LOOPY", "schalter"], ["lvon", "FROM"], ["lbis", "TO"], ["lpulses", "PULSES"]]],
  ["DICE", [["wd", "DENSITY"], ["ww", "RANGE"]]],
];
const UEBERGAENGE = worte("g_uebergang");
const ROLLEN = worte("g_sync");

const par = {};             // id -> { min, max, typ }
const werte = {};           // id -> value as last known
const eigene = {};          // id -> time of our own last set
const eigeneNr = {};        // id -> number of our own last write (VyxSeqKopf.schreibt)
const spaet = {};           // id -> the device's latest value not yet taken (see neu)
const anzeigen = {};        // id -> redraw functions
const klang = { 1: null, 2: null };       // per track the stages' pitches the script reported
const jetzt = { 1: -1, 2: -1, lane: -1 }; // playing stage (0-based), -1 none
let gewaehlt = null, statusText = "", statusFarbe = null, lauf = {}, bilder = {};
let auswahl = null, kanal = null, undoKnoepfe = [], presets = null, kategorie = 0;

const wert = (id) => (typeof werte[id] === "number" ? werte[id] : 0);
const klemme = (v, a, b) => Math.max(a, Math.min(b, v));
function roh(id, v) {
  const p = par[id];
  if (!p) return v;
  v = klemme(v, p.min, p.max);
  return p.typ === 1 ? Math.round(v) : v;
}
function zeigeNeu(id) { (anzeigen[id] || []).forEach((f) => f()); }
function melde(id, f) { (anzeigen[id] = anzeigen[id] || []).push(f); f(); }
function setze(id, v) {
  if (!par[id]) return;
  v = roh(id, v);
  if (v === werte[id]) return;
  werte[id] = v;
  eigene[id] = performance.now();
  eigeneNr[id] = window.VyxSeqKopf.schreibt();
  // A value the device reported before this set is older than it.
  delete spaet[id];
  zeigeNeu(id);
  N.rufe("vyx_set", id, v);
}
const befehl = (name, ...a) => N.rufe("vyx_cmd", name, ...a.map(String)).then(holePresets);
// An edit by pointer is one undo step: the script snapshots on "maus" 1 and keeps the step
// on "maus" 0 when something changed, so the release waits for the values to reach it.
function mausAn() { N.rufe("vyx_cmd", "maus", "1"); }
function mausAus() { setTimeout(() => N.rufe("vyx_cmd", "maus", "0"), 150); }

function notenName(halbtoene) {
  if (!(halbtoene === halbtoene)) return "";
  const k = Math.round(halbtoene), c = Math.round((halbtoene - k) * 100);
  return NOTEN[((k % 12) + 12) % 12] + (Math.floor(k / 12) - 2) + (c ? (c > 0 ? " +" : " ") + c : "");
}
// The pitch of a stage as the script computes it, until the script reports its own.
function stufenHoehe(t, s) {
  if (klang[t] && klang[t][s] != null) return klang[t][s];
  const sk = SKALEN[wert("g_skala")];
  if (!sk) return NaN;
  const n = sk.stufen.length, g = wert("t" + t + "s" + (s + 1) + "_pitch"), o = Math.floor(g / n);
  const cent = o * sk.periode + sk.stufen[g - o * n];
  return 12 * (wert("g_okt") + 2) + wert("g_root") + cent / 100 + wert("t" + t + "_okt") * sk.periode / 100 + wert("t" + t + "_transp");
}

// One row of eight stage cells for one field of track t (or the lane when t is 0).
function zeile(t, f) {
  const z = B.el("div", "zeile feld-" + f.feld);
  z.appendChild(B.el("div", "name", f.name));
  const reihe = B.el("div", "stufen");
  reihe.style.height = f.hoehe + "px";
  z.appendChild(reihe);
  const ids = [], zellen = [];
  for (let s = 0; s < 8; s++) {
    const id = t ? "t" + t + "s" + (s + 1) + "_" + f.feld : "m1s" + (s + 1);
    ids.push(id);
    const c = B.el("div", "zelle " + f.art);
    c.dataset.id = id; c.dataset.s = s;
    const balken = B.el("div", "balken"), text = B.el("div", "text");
    c.appendChild(balken); c.appendChild(text);
    reihe.appendChild(c);
    zellen.push(c);
    melde(id, () => {
      const p = par[id] || { min: 0, max: 1 }, v = wert(id), n = p.max > p.min ? (v - p.min) / (p.max - p.min) : 0;
      if (f.art === "balken") {
        if (p.min < 0) {         // bipolar: from the middle line
          const m = -p.min / (p.max - p.min);
          balken.style.bottom = (Math.min(n, m) * 100) + "%";
          balken.style.height = (Math.abs(n - m) * 100) + "%";
        } else { balken.style.bottom = "0"; balken.style.height = (n * 100) + "%"; }
        text.textContent = (p.min < 0 && v > 0 ? "+" : "") + v;
      } else if (f.art === "zyklus") {
        text.textContent = GATES[v] || String(v);
        c.dataset.gate = v;
      } else {
        c.classList.toggle("an", v >= 0.5);
        text.textContent = v >= 0.5 ? f.an : "";
      }
    });
  }
  // Bars take the height under the pointer; a drag paints across the stages it passes.
  let zug = null;
  const stufeBei = (ev) => { const r = reihe.getBoundingClientRect(); return klemme(Math.floor((ev.clientX - r.left) / r.width * 8), 0, 7); };
  // The outer twentieth at the top and bottom reaches the limits, so they are easy to hit.
  const hoeheBei = (ev) => { const r = reihe.getBoundingClientRect(); return klemme((1 - (ev.clientY - r.top) / r.height - 0.05) / 0.9, 0, 1); };
  function male(ev) {
    const s = stufeBei(ev), id = ids[s], p = par[id];
    if (!p) return;
    if (f.art === "balken") setze(id, p.min + hoeheBei(ev) * (p.max - p.min));
    else if (f.art === "schalter") setze(id, zug.zustand);
  }
  reihe.addEventListener("pointerdown", (ev) => {
    reihe.setPointerCapture(ev.pointerId);
    const s = stufeBei(ev), id = ids[s];
    mausAn();
    if (f.art === "zyklus") { const p = par[id]; if (p) setze(id, wert(id) >= p.max ? p.min : wert(id) + 1); zug = { zyklus: true }; return; }
    zug = { zustand: wert(id) >= 0.5 ? 0 : 1 };
    male(ev);
  });
  reihe.addEventListener("pointermove", (ev) => { if (zug && !zug.zyklus) male(ev); });
  const los = () => { if (!zug) return; zug = null; mausAus(); };
  reihe.addEventListener("pointerup", los);
  reihe.addEventListener("pointercancel", los);
  // The wheel steps a bar by one.
  reihe.addEventListener("wheel", (ev) => {
    if (f.art !== "balken") return;
    ev.preventDefault();
    const id = ids[stufeBei(ev)];
    mausAn();
    setze(id, wert(id) + (ev.deltaY < 0 ? 1 : -1));
    mausAus();
  }, { passive: false });
  return { el: z, zellen };
}

// A chooser over a list of labels for one parameter, value = first + index.
function wahl(id, optionen, erster, bei) {
  const a = B.auswahl({ optionen, wert: 0, blaettern: true,
    bei: (i) => (bei ? bei(i) : (mausAn(), setze(id, erster + i), mausAus())) });
  a.el.dataset.id = id;
  melde(id, () => a.setze(Math.round(wert(id)) - erster));
  return a;
}
function schalter(id, text) {
  const k = B.knopf({ text, klein: true, bei: () => { mausAn(); setze(id, wert(id) >= 0.5 ? 0 : 1); mausAus(); } });
  k.el.dataset.id = id;
  melde(id, () => k.setze(wert(id) >= 0.5));
  return k;
}
function beschriftet(text, el) {
  const e = B.el("label", "feld");
  e.appendChild(B.el("span", null, text));
  e.appendChild(el);
  return e;
}
function knopf(text, bei, titel) {
  const k = B.knopf({ text, klein: true, titel, bei });
  k.el.dataset.befehl = text;
  return k;
}

// A knob over one parameter's whole range; the value shows under its name.
function regler(id, name) {
  const p = par[id] || { min: 0, max: 1, typ: 0 };
  const norm = (v) => (p.max > p.min ? (v - p.min) / (p.max - p.min) : 0);
  const box = B.el("div", "knauf");
  const r = B.regler({ name, groesse: 36, wert: norm(wert(id)), start: mausAn, ende: mausAus,
    anzeige: (w) => String(roh(id, p.min + w * (p.max - p.min))),
    bei: (w) => setze(id, p.min + w * (p.max - p.min)) });
  const zahl = B.el("div", "zahl");
  box.dataset.id = id;
  box.appendChild(r.el);
  box.appendChild(zahl);
  melde(id, () => {
    if (!r.beruehrt()) r.setze(norm(wert(id)));
    const v = wert(id);
    zahl.textContent = p.typ === 1 ? String(Math.round(v)) : String(Math.round(v * 100) / 100);
  });
  return { el: box };
}
// One setting: a knob, a chooser over labels, or a switch.
function einstellung(id, name, art) {
  if (Array.isArray(art)) return beschriftet(name, wahl(id, art, Math.round((par[id] || { min: 0 }).min)).el);
  if (art === "schalter") return schalter(id, name).el;
  return regler(id, name).el;
}
// A panel over the grid, opened and closed by its button; one is open at a time.
let offeneTafel = null;
function tafel(knopfText, titel) {
  const el = B.el("div", "tafel");
  el.dataset.tafel = titel;
  const k = knopf(knopfText, () => {
    const auf = !el.classList.contains("offen");
    if (offeneTafel && offeneTafel !== el) offeneTafel.classList.remove("offen");
    el.classList.toggle("offen", auf);
    offeneTafel = auf ? el : null;
  });
  return { el, knopf: k };
}
function gruppe(titel, inhalt) {
  const g = B.el("div", "gruppe");
  g.appendChild(B.el("h3", null, titel));
  const reihe = B.el("div", "reihe");
  inhalt.forEach((e) => reihe.appendChild(e));
  g.appendChild(reihe);
  return g;
}

// A track's settings, locks and sequence edits.
function baueSpurTafel(t) {
  const tf = tafel("SETUP", "spur" + t);
  SPUR_EINSTELLUNGEN.forEach(([titel, zeilen]) =>
    tf.el.appendChild(gruppe(titel, zeilen.map(([f, name, art]) => einstellung("t" + t + "_" + f, name, art)))));
  const anderer = t === 1 ? 2 : 1;
  tf.el.appendChild(gruppe("LOCKS", [schalter("g_lock_t" + t + "n", "NOTES").el, schalter("g_lock_t" + t + "r", "RHYTHM").el,
                                     schalter("g_lock_t" + t + "s", "SETUP").el]));
  tf.el.appendChild(gruppe("SEQUENCE", [
    knopf("\u25c2 SHIFT", () => befehl("folge_schieben", t, -1)).el, knopf("SHIFT \u25b8", () => befehl("folge_schieben", t, 1)).el,
    knopf("REVERSE", () => befehl("folge_umkehren", t)).el, knopf("ROLL PITCHES", () => befehl("nwuerfeln", t)).el,
    knopf("COPY TO TRACK " + anderer, () => befehl("spur_kopieren", t, anderer)).el]));
  return tf;
}

// Everything that is not a track: link and leader, transitions, MIDI set-up, the other
// locks, own programs and the reset.
function baueGlobalTafel() {
  const tf = tafel("SETUP", "global");
  tf.el.appendChild(gruppe("LINK", [schalter("g_folgen", "FOLLOW TESSICK").el, einstellung("g_sync", "ROLE", ROLLEN),
                                    schalter("g_akkordfolgen", "FOLLOW CHORD").el, schalter("schloss_verbund", "LOCK LINK").el]));
  tf.el.appendChild(gruppe("PROGRAMS", [einstellung("g_uebergang", "TRANSITION", UEBERGAENGE),
                                        schalter("g_mitton", "PROGRAM SETS SCALE").el]));
  tf.el.appendChild(gruppe("MIDI", [einstellung("g_bend", "BEND RANGE", worte("g_bend")),
                                    einstellung("g_kanal", "CHANNELS", worte("g_kanal")),
                                    einstellung("g_tuning", "TUNING", worte("g_tuning")),
                                    schalter("g_hoeren", "AUDITION").el]));
  tf.el.appendChild(gruppe("KEY", [regler("g_fremd", "STRANGE").el]));
  tf.el.appendChild(gruppe("LOCKS", [schalter("g_lock_ton", "KEY").el, schalter("g_lock_folge", "SCALE SEQUENCE").el,
                                     schalter("g_lock_mod", "MOD LANE").el]));
  const name = B.el("input", "suche");
  name.placeholder = "PROGRAM NAME";
  name.spellcheck = false;
  name.dataset.feld = "pname";
  // The typed name reaches the script first; saving then uses it.
  const mitName = (cmd) => () => N.rufe("vyx_cmd", "pname", ...name.value.trim().split(/\s+/).filter((w) => w !== ""))
    .then(() => befehl(cmd));
  tf.el.appendChild(gruppe("OWN PROGRAMS", [name, knopf("SAVE NEW", mitName("pneu")).el, knopf("SAVE", mitName("pspeichern")).el,
                                            knopf("DELETE", () => befehl("ploeschen")).el,
                                            knopf("RESET ALL", () => befehl("resetall")).el]));
  return tf;
}

// The scale sequence: up to eight steps of scale, root and bars.
function baueFolgeTafel() {
  const tf = tafel("SEQUENCE", "folge");
  const namen = SKALEN_NAMEN;
  tf.el.appendChild(gruppe("SCALE SEQUENCE", [schalter("f_an", "ON").el,
    beschriftet("STEPS", wahl("f_len", ["1", "2", "3", "4", "5", "6", "7", "8"], 1).el),
    knopf("+ CURRENT SCALE", () => befehl("fplus")).el, knopf("UNDO STEP EDIT", () => befehl("zurueck")).el,
    schalter("g_lock_folge", "LOCK").el]));
  const schritte = B.el("div", "schritte");
  for (let n = 1; n <= 8; n++) {
    const sp = B.el("div", "schritt");
    sp.dataset.n = n;
    sp.appendChild(B.el("h3", null, "STEP " + n));
    sp.appendChild(wahl("f" + n + "_skala", namen.length ? namen : ["0"], 0).el);
    sp.appendChild(beschriftet("ROOT", wahl("f" + n + "_root", NOTEN, 0).el));
    sp.appendChild(beschriftet("BARS", wahl("f" + n + "_takte", Array.from({ length: 16 }, (_, i) => String(i + 1)), 1).el));
    sp.appendChild(knopf("\u2715", () => befehl("entf", n), "remove step " + n).el);
    schritte.appendChild(sp);
  }
  const dimme = () => schritte.querySelectorAll(".schritt").forEach((e) =>
    e.classList.toggle("draussen", Number(e.dataset.n) > Math.round(wert("f_len")) || wert("f_an") < 0.5));
  ["f_len", "f_an"].forEach((id) => melde(id, dimme));
  tf.el.appendChild(schritte);
  return tf;
}

function baueSpur(t) {
  const box = B.el("div", "spur");
  box.dataset.spur = t;
  const kopf = B.el("div", "spurkopf");
  kopf.appendChild(B.el("h2", null, "TRACK " + t));
  kopf.appendChild(schalter("t" + t + "_mute", "MUTE").el);
  kopf.appendChild(beschriftet("STAGES", wahl("t" + t + "_len", ["1", "2", "3", "4", "5", "6", "7", "8"], 1).el));
  const div = wahl("t" + t + "_div", DIV_NAMEN, 0, (i) => befehl("divwahl", t, i));
  // The divider is one of a list of values: the chooser shows its place in the list.
  anzeigen["t" + t + "_div"] = [() => div.setze(Math.max(0, DIVS.indexOf(Math.round(wert("t" + t + "_div")))))];
  zeigeNeu("t" + t + "_div");
  kopf.appendChild(beschriftet("STEP", div.el));
  kopf.appendChild(beschriftet("ORDER", wahl("t" + t + "_order", ORDNUNGEN, 0).el));
  kopf.appendChild(schalter("t" + t + "_dir", "BACKWARDS").el);
  const note = B.el("span", "note");
  note.dataset.spur = t;
  kopf.appendChild(B.el("span", "platz"));
  kopf.appendChild(note);
  kopf.appendChild(knopf("ROLL PATTERN", () => befehl("mwuerfeln", t)).el);
  kopf.appendChild(knopf("ROLL RHYTHM", () => befehl("rwuerfeln", t)).el);
  const einst = baueSpurTafel(t);
  kopf.appendChild(einst.knopf.el);
  box.appendChild(kopf);
  box.appendChild(einst.el);
  const kopfzeile = B.el("div", "zeile nummern");
  kopfzeile.appendChild(B.el("div", "name"));
  const nummern = B.el("div", "stufen");
  const spalten = [];
  for (let s = 0; s < 8; s++) { const n = B.el("div", "zelle nummer", String(s + 1)); n.dataset.s = s; nummern.appendChild(n); spalten.push([n]); }
  kopfzeile.appendChild(nummern);
  box.appendChild(kopfzeile);
  FELDER.forEach((f) => {
    const z = zeile(t, f);
    z.zellen.forEach((c, s) => spalten[s].push(c));
    box.appendChild(z.el);
  });
  // Under the pitch bars: the note each stage plays.
  const namen = B.el("div", "zeile tonnamen");
  namen.appendChild(B.el("div", "name"));
  const nr = B.el("div", "stufen");
  for (let s = 0; s < 8; s++) {
    const n = B.el("div", "zelle tonname");
    n.dataset.s = s;
    nr.appendChild(n);
    spalten[s].push(n);
    const neu = () => { n.textContent = notenName(stufenHoehe(t, s)); };
    ["t" + t + "s" + (s + 1) + "_pitch", "g_skala", "g_root", "g_okt", "t" + t + "_okt", "t" + t + "_transp"].forEach((id) => melde(id, neu));
    melde("klang" + t, neu);
  }
  namen.appendChild(nr);
  box.insertBefore(namen, box.children[3]);
  // Stages outside the track's length are dimmed; the playing one and the step-input one marked.
  const fenster = () => {
    const len = Math.round(wert("t" + t + "_len")), off = Math.round(wert("t" + t + "_off")) - 1;
    spalten.forEach((zellen, s) => {
      const drin = ((s - off + 8) % 8) < len;
      zellen.forEach((c) => {
        c.classList.toggle("draussen", !drin);
        c.classList.toggle("jetzt", jetzt[t] === s);
        c.classList.toggle("gewaehlt", !!gewaehlt && gewaehlt[0] === t && gewaehlt[1] === s);
      });
    });
    note.textContent = bilder["note" + t] || "";
  };
  ["t" + t + "_len", "t" + t + "_off", "spur" + t].forEach((id) => melde(id, fenster));
  return box;
}

function baueLane() {
  const box = B.el("div", "spur lane");
  const kopf = B.el("div", "spurkopf");
  kopf.appendChild(B.el("h2", null, "MOD LANE"));
  kopf.appendChild(beschriftet("TARGET", wahl("m1_dest", ZIELE, 0).el));
  kopf.appendChild(beschriftet("TRACKS", wahl("m1_trk", worte("m1_trk"), 0).el));
  kopf.appendChild(beschriftet("STAGES", wahl("m1_len", ["1", "2", "3", "4", "5", "6", "7", "8"], 1).el));
  kopf.appendChild(beschriftet("ORDER", wahl("m1_order", ORDNUNGEN, 0).el));
  kopf.appendChild(schalter("m1_ramp", "RAMP").el);
  kopf.appendChild(schalter("g_lock_mod", "LOCK").el);
  box.appendChild(kopf);
  const z = zeile(0, { feld: "wert", name: "VALUE", art: "balken", hoehe: 48 });
  box.appendChild(z.el);
  const fenster = () => {
    const len = Math.round(wert("m1_len")), aus = Math.round(wert("m1_dest")) === 0;
    box.classList.toggle("aus", aus);
    z.zellen.forEach((c, s) => { c.classList.toggle("draussen", s >= len); c.classList.toggle("jetzt", jetzt.lane === s); });
  };
  ["m1_len", "m1_dest", "lane"].forEach((id) => melde(id, fenster));
  return box;
}

// The scale: its name with previous/next, a search over the names the script searches, root and octave.
function baueSkala() {
  const box = document.getElementById("skala");
  box.appendChild(B.el("h2", null, "SCALE"));
  box.appendChild(knopf("\u25c2", () => befehl("szurueck"), "previous scale").el);
  const name = B.el("span", "skalenname");
  box.appendChild(name);
  box.appendChild(knopf("\u25b8", () => befehl("svor"), "next scale").el);
  melde("g_skala", () => {
    const i = Math.round(wert("g_skala")), sk = SKALEN[i];
    name.textContent = bilder.scale || (sk ? SKALEN_NAMEN[i] : "#" + i);
  });
  melde("bild:scale", () => zeigeNeu("g_skala"));
  const feld = B.el("input", "suche");
  feld.placeholder = "SEARCH SCALES";
  feld.spellcheck = false;
  box.appendChild(feld);
  const liste = B.el("div", "treffer");
  box.appendChild(liste);
  let treffer = [], uhr = null;
  // The same hits as the script's search, so hit i of this list is hit i there.
  function suche(q) {
    const worte = q.toLowerCase().split(/\s+/).filter((w) => w !== "");
    const alle = [];
    SKALEN.forEach((s, i) => {
      if (kategorie > 0 && DATEN.katVon[i] !== kategorie - 1) return;
      const n = s.name.toLowerCase();
      if (worte.every((w) => n.indexOf(w) >= 0)) alle.push(i);
    });
    return alle.slice(0, 400);
  }
  function zeige() {
    liste.textContent = "";
    const q = feld.value.trim();
    if (!q) { liste.classList.remove("offen"); return; }
    treffer = suche(q);
    treffer.slice(0, 40).forEach((k, i) => {
      const e = B.el("div", "eintrag", SKALEN_NAMEN[k]);
      e.dataset.i = i;
      e.addEventListener("click", () => {
        // Words that narrow the script's search by another measure: choose by number then.
        if (/\b(zahm|tame)\b/i.test(q)) { mausAn(); setze("g_skala", k); mausAus(); } else befehl("wahl", i);
        feld.value = ""; zeige();
      });
      liste.appendChild(e);
    });
    liste.classList.toggle("offen", treffer.length > 0);
  }
  feld.addEventListener("input", () => {
    zeige();
    clearTimeout(uhr);
    uhr = setTimeout(() => befehl("suche", feld.value.trim()), 200);
  });
  feld.addEventListener("keydown", (ev) => {
    if (ev.key === "Enter" && treffer.length) liste.firstChild && liste.firstChild.click();
    else if (ev.key === "Escape") { feld.value = ""; zeige(); }
  });
  // The category narrows the script's search and the list here alike.
  const kat = B.auswahl({ optionen: ["ALL SCALES"].concat(DATEN.kat.map((k) => k.replace(/\s*\(.*\)\s*$/, ""))), wert: 0,
    bei: (i) => { kategorie = i; befehl("kategorie", i); zeige(); } });
  kat.el.dataset.id = "kategorie";
  box.appendChild(kat.el);
  box.appendChild(knopf("ROLL SCALE", () => befehl("swuerfeln")).el);
  box.appendChild(beschriftet("ROOT", wahl("g_root", NOTEN, 0).el));
  box.appendChild(beschriftet("OCTAVE", wahl("g_okt", ["0", "1", "2", "3", "4", "5", "6", "7", "8"], 0).el));
  box.appendChild(schalter("g_lock_ton", "LOCK").el);
  const folge = baueFolgeTafel();
  box.appendChild(folge.knopf.el);
  document.getElementById("tafeln").appendChild(folge.el);
}

function zeigeProgramme(pr) {
  if (!pr || !pr.L) return;
  presets = pr;
  // An own program lies past the factory list: it shows by the name the script reports.
  const optionen = pr.L.map((e) => e[0] || "-");
  const eigenes = !!bilder.preset && optionen[pr.w] !== bilder.preset;
  if (eigenes) optionen.push(bilder.preset);
  const neu = B.auswahl({
    optionen, wert: eigenes ? optionen.length - 1 : pr.w,
    bei: (i) => (eigenes && i === optionen.length - 1 ? null : befehl("preset", i)),
  });
  neu.el.id = "programm";
  if (auswahl) auswahl.el.replaceWith(neu.el); else document.getElementById("programme").appendChild(neu.el);
  auswahl = neu;
}
function holePresets() { return N.rufe("vyx_presets").then(zeigeProgramme); }
function programmSchritt(d) {
  if (!presets || !presets.L.length) return;
  const n = presets.L.length, i = ((presets.w < 0 ? 0 : presets.w + d) % n + n) % n;
  befehl("preset", i);
}

// ab: see neu; the first state and a picture have none.
function zeigeStatus(s, ab) {
  const st = document.getElementById("status");
  const fehler = s && s.fehler;
  st.classList.toggle("fehler", !!fehler);
  st.textContent = fehler || statusText;
  st.style.color = !fehler && statusFarbe ? statusFarbe : "";
  const l = document.getElementById("lauf");
  const teile = [(lauf.lauf ? "PLAYING " : "STOPPED ") + (lauf.bpm != null ? lauf.bpm : "") + " BPM"];
  if (lauf.lauf && bilder.beat != null) teile.push("BEAT " + (bilder.beat + 1));
  if (bilder.seq > 0) teile.push("SCALE STEP " + bilder.seq);
  if (bilder.followtext) teile.push(bilder.followtext);
  else if (lauf.busLebt) teile.push("TESSICK");
  l.textContent = teile.join(" \u00b7 ");
  if (kanal) { if (ab == null) kanal.setze(lauf.bus); else kanal.gemeldet(lauf.bus, ab); }
}

// One script picture: ["bild", "rt", key, words...].
function bild(m) {
  const k = m[2], w = m.slice(3);
  switch (k) {
  case "pos": { const t = Number(w[0]); if (t === 1 || t === 2) { jetzt[t] = Number(w[1]) - 1; zeigeNeu("spur" + t); } break; }
  case "mod": jetzt.lane = Number(w[0]) - 1; zeigeNeu("lane"); break;
  case "run":
    if (Number(w[0]) !== 1) { jetzt[1] = jetzt[2] = jetzt.lane = -1; zeigeNeu("spur1"); zeigeNeu("spur2"); zeigeNeu("lane"); }
    break;
  case "note": {
    const t = Number(w[0]), key = Number(w[1]), bend = Number(w[3]) || 0;
    bilder["note" + t] = "\u266a " + notenName(key + bend) + " \u00b7 " + w[2];
    zeigeNeu("spur" + t);
    break;
  }
  case "klang": {
    const t = Number(w[0]);
    if (t === 1 || t === 2) { klang[t] = w.slice(1, 9).map(Number); zeigeNeu("klang" + t); }
    break;
  }
  case "sel": gewaehlt = [Number(w[0]) + 1, Number(w[1])]; zeigeNeu("spur1"); zeigeNeu("spur2"); break;
  case "scale": bilder.scale = w.join(" "); zeigeNeu("bild:scale"); break;
  case "beat": bilder.beat = Number(w[0]); break;
  case "seq": bilder.seq = Number(w[0]); break;
  case "followtext": bilder.followtext = w.join(" "); break;
  case "undo":
    undoKnoepfe[0].el.disabled = Number(w[0]) === 0;
    undoKnoepfe[1].el.disabled = Number(w[1]) === 0;
    break;
  case "preset": bilder.preset = w.join(" "); holePresets(); break;
  default: break;
  }
}

function meldung(m) {
  if (!Array.isArray(m)) return;
  if (m[0] === "bild" && m[1] === "rt") bild(m);
  else if (m[0] === "status" && m[1] === "set") { statusText = String(m[2] == null ? "" : m[2]); statusFarbe = null; }
  else if (m[0] === "status" && m[1] === "textcolor") {
    const c = m.slice(2, 5).map((x) => Math.round(klemme(Number(x) || 0, 0, 1) * 255));
    statusFarbe = "rgb(" + c.join(",") + ")";
  }
}

// A poll reply: values set here a moment ago keep the page's own until the device has them.
// The poll brings only values that changed, so what it brought meanwhile waits in spaet
// and is taken once the moment has passed (an undo right after an edit is not lost). A
// value in a reply asked for before the page's own set of it is the one from before the set.
function neu(s, ab) {
  const t = performance.now();
  Object.keys(s.v).forEach((id) => { if ((eigeneNr[id] || 0) <= ab) spaet[id] = s.v[id]; });
  Object.keys(spaet).forEach((id) => {
    if (t - (eigene[id] || -1e9) < 300) return;
    werte[id] = spaet[id];
    delete spaet[id];
    zeigeNeu(id);
  });
  (s.ui || []).forEach(meldung);
  lauf = s;
  zeigeStatus(s, ab);
}

async function los() {
  const stand = await N.rufe("vyx_init");
  if (!stand || !stand.params) return;
  stand.params.forEach((p) => { par[p.id] = { min: p.min, max: p.max, typ: p.typ }; werte[p.id] = p.v; });
  document.getElementById("titel").textContent = window.vyxHellText ? window.vyxHellText(stand.modul || "VYX") : (stand.modul || "VYX");
  const pk = document.getElementById("programmknoepfe");
  pk.appendChild(knopf("\u25c2", () => programmSchritt(-1), "previous program").el);
  pk.appendChild(knopf("\u25b8", () => programmSchritt(1), "next program").el);
  const undo = document.getElementById("undo");
  undoKnoepfe = [knopf("UNDO", () => befehl("rueckgaengig")), knopf("REDO", () => befehl("wieder"))];
  undoKnoepfe.forEach((k) => undo.appendChild(k.el));
  kanal = window.VyxSeqKopf.kanal(N, document.getElementById("kanal"));
  window.VyxSeqKopf.zoom(N, document.getElementById("zoom"), stand);
  const global = baueGlobalTafel();
  document.getElementById("undo").appendChild(global.knopf.el);
  document.getElementById("tafeln").appendChild(global.el);
  zeigeProgramme(stand.presets);
  baueSkala();
  const spuren = document.getElementById("spuren");
  spuren.appendChild(baueSpur(1));
  spuren.appendChild(baueSpur(2));
  document.getElementById("lane").appendChild(baueLane());
  if (window.vyxHellSeite) window.vyxHellSeite(null, document);
  lauf = stand;
  zeigeStatus(stand);
  window.VyxSeqKopf.poll(N, TAKT, neu);
  window.__vyxBereit = true;
}
los();
