// The main sequencer's page: both tracks' eight stages as a step grid with the track
// settings, the modulation lane, programs with undo, the scale with root and octave, and
// what the script reports (status, the playing stage, the notes it sends).
import { getNativeFunction } from "/juce/index.js";

const N = window.VyxBuehne.verbinde(getNativeFunction, window.VYX_NACHBAU || {});
const B = window.ZQ7;
const TAKT = 33;
const SKALEN = window.vyxSkalen || [];
const NOTEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
const DIVS = [1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64];      // in sixteenths
const DIV_NAMEN = ["1/16", "1/8", "3/16", "1/4", "3/8", "1/2", "3/4", "1 BAR", "1.5 BARS", "2 BARS", "3 BARS", "4 BARS"];
const ORDNUNGEN = ["Linear", "PingPong", "Pendulum", "Odd/Even", "Jump 2", "Jump 3", "Jump 4", "Jump 5", "Hopscotch",
  "Arp3 -1", "Arp4 -2", "Arp4 -1", "Converge", "Diverge", "Growing", "Shrinking", "Pedal", "Brownian", "Shuffle", "Random"];
const ZIELE = ["Off", "Pitch (degrees)", "Pitch (semitones)", "Octave", "Gate length", "Probability", "Pulses", "Ratchets",
  "Swing", "Slide", "Velocity", "Pressure", "Timbre", "Stages length", "Offset", "Root", "Mute", "Reset", "Backwards",
  "Accum. on", "Accum. step", "Transpose", "Bend cents", "Gate type", "Rest", "Stage skip", "Slide on", "Ratchet divider",
  "Extern"];
const GATES = ["REST", "ONE", "MULTI", "HOLD"];
// Stage fields in grid order: a bar is dragged or clicked to a height, a cycle steps on
// each click, a switch paints one state across the stages it passes.
const FELDER = [
  { feld: "pitch", name: "PITCH", art: "balken", hoehe: 66 },
  { feld: "pulse", name: "PULSES", art: "balken", hoehe: 30 },
  { feld: "gate", name: "GATE", art: "zyklus", hoehe: 22 },
  { feld: "ratch", name: "RATCHETS", art: "balken", hoehe: 30 },
  { feld: "prob", name: "PROB %", art: "balken", hoehe: 30 },
  { feld: "skip", name: "SKIP", art: "schalter", hoehe: 18 },
];

const par = {};             // id -> { min, max, typ }
const werte = {};           // id -> value as last known
const eigene = {};          // id -> time of our own last set
const anzeigen = {};        // id -> redraw functions
const klang = { 1: null, 2: null };       // per track the stages' pitches the script reported
const jetzt = { 1: -1, 2: -1, lane: -1 }; // playing stage (0-based), -1 none
let gewaehlt = null, statusText = "", statusFarbe = null, lauf = {}, bilder = {};
let auswahl = null, kanal = null, undoKnoepfe = [], presets = null;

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
        text.textContent = v >= 0.5 ? "SKIP" : "";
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
  box.appendChild(kopf);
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
  kopf.appendChild(beschriftet("TRACKS", wahl("m1_trk", ["TRACK 1", "TRACK 2", "BOTH"], 0).el));
  kopf.appendChild(beschriftet("STAGES", wahl("m1_len", ["1", "2", "3", "4", "5", "6", "7", "8"], 1).el));
  kopf.appendChild(beschriftet("ORDER", wahl("m1_order", ORDNUNGEN, 0).el));
  kopf.appendChild(schalter("m1_ramp", "RAMP").el);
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
    name.textContent = bilder.scale || (sk ? sk.name : "#" + i);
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
    SKALEN.forEach((s, i) => { const n = s.name.toLowerCase(); if (worte.every((w) => n.indexOf(w) >= 0)) alle.push(i); });
    return alle.slice(0, 400);
  }
  function zeige() {
    liste.textContent = "";
    const q = feld.value.trim();
    if (!q) { liste.classList.remove("offen"); return; }
    treffer = suche(q);
    treffer.slice(0, 40).forEach((k, i) => {
      const e = B.el("div", "eintrag", SKALEN[k].name);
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
  box.appendChild(knopf("ROLL SCALE", () => befehl("swuerfeln")).el);
  box.appendChild(beschriftet("ROOT", wahl("g_root", NOTEN, 0).el));
  box.appendChild(beschriftet("OCTAVE", wahl("g_okt", ["0", "1", "2", "3", "4", "5", "6", "7", "8"], 0).el));
}

function zeigeProgramme(pr) {
  if (!pr || !pr.L) return;
  presets = pr;
  const neu = B.auswahl({
    optionen: pr.L.map((e) => e[0] || "-"), wert: pr.w,
    bei: (i) => befehl("preset", i),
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

function zeigeStatus(s) {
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
  if (kanal) kanal.setze(lauf.bus);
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
  case "preset": holePresets(); break;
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
function neu(s) {
  const t = performance.now();
  Object.keys(s.v).forEach((id) => {
    if (t - (eigene[id] || -1e9) < 300) return;
    werte[id] = s.v[id];
    zeigeNeu(id);
  });
  (s.ui || []).forEach(meldung);
  lauf = s;
  zeigeStatus(s);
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
