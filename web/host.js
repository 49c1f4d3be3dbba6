// The page of modules without a page of their own: runs the module's device drawing
// through its adapter and bridges it to the module page natives.
import { getNativeFunction } from "/juce/index.js";

const US = "\x1f";
const N = window.VyxBuehne.verbinde(getNativeFunction, window.VYX_NACHBAU || {});
const karte = document.getElementById("karte");
const SKALEN = (window.VYX_SKALEN || []).map((s) => s.name);

let stand = null, ids = [], werte = {}, ziehen = false, handle = null;
let pegel = 0, laeuft = false, bpm = 120, ppq = 0, folgt = 0, grundton = 0, programm = 0;

window.addEventListener("pointerdown", () => { ziehen = true; }, true);
window.addEventListener("pointerup", () => { ziehen = false; }, true);
window.addEventListener("pointercancel", () => { ziehen = false; }, true);

function paramGet(id) { return werte[id]; }
function paramSet(id, v) {
  const i = ids.indexOf(id);
  if (i < 0) return;
  werte[id] = v;
  gesetztBei[id] = ++saetze;
  N.rufe("vyx_set", i, v);
}

// Generator bridge of the script-hosted devices. The page polls the kernel's page messages
// from its start, so that a "status" message's text reaches the head line even without a
// drawing; the messages wait for a drawing, the oldest dropped when none takes them.
let zyklus = false;
const anzeigen = [], anfragen = [];
const MAX_WARTEND = 4000;
// A status message's text: its words after "status" (and the status object's "set").
const statusText = (e) => e.slice(e[1] === "set" ? 2 : 1).map((w) => String(w)).join(" ");
function statusZeigen(t) {
  const el = document.getElementById("status");
  el.textContent = t;
  el.title = t;
}
function liste(t) {
  if (t === "" || t == null) return [];
  const l = typeof t === "string" ? JSON.parse(t) : t;
  if (!Array.isArray(l)) return [];
  const aus = [];
  l.forEach((e) => { if (Array.isArray(e) && e.length && e.every(Array.isArray)) e.forEach((x) => aus.push(x)); else aus.push(e); });
  return aus;
}
function dialog(a) {
  const art = a[0];
  const kinds = { save: "cyrrel_save", open: "cyrrel_open", sopen: "cyrrel_open", bfold: "cyrrel_dir" };
  if (!kinds[art]) { anfragen.push(a); if (anfragen.length > MAX_WARTEND) anfragen.shift(); return; }
  N.rufe("vyx_datei", kinds[art]).then((p) => {
    if (!p) return;
    if (art === "save" || art === "open") N.rufe("vyx_extra", "cyrrelDatei", art + US + p);
    else N.rufe("vyx_extra", "cyrrelBefehl", (art === "sopen" ? "u_spfad" : "u_bdir") + US + p);
  });
}
async function runde() {
  try {
    const m = liste(await N.rufe("vyx_hole", 0));
    m.forEach((e) => {
      if (Array.isArray(e) && e[0] === "__datei") N.rufe("vyx_extra", "cyrrelDatei", "write" + US + e[1] + US + e[2]);
      else {
        if (Array.isArray(e) && e[0] === "status") statusZeigen(statusText(e));
        anzeigen.push(e);
        if (anzeigen.length > MAX_WARTEND) anzeigen.shift();
      }
    });
    liste(await N.rufe("vyx_hole", 1)).forEach(dialog);
  } catch (e) { /* not JSON this round */ }
  setTimeout(runde, 25);
}
function starteZyklus() { if (!zyklus) { zyklus = true; runde(); } }

const extra = {
  spur: 0,
  get slot() { return stand && stand.effekt ? 0 : -1; },
  pegel: () => pegel, laeuft: () => laeuft, bpm: () => bpm, position: () => ppq,
  get presets() { return stand ? stand.presets : []; },
  preset: () => programm,
  presetSetzen: (i) => N.rufe("vyx_preset", i).then(() => { programm = i; zeigeProgramm(); return poll(true); }),
  fxExtra: (k) => (k === "follow" || k === "g_folgen" ? folgt : k === "root" ? grundton : undefined),
  setzeFxExtra: (k, v) => {
    if (k === "follow" || k === "g_folgen") { folgt = v ? 1 : 0; return N.rufe("vyx_extra", "follow", folgt); }
    if (k === "root") { grundton = v | 0; return N.rufe("vyx_extra", "root", grundton); }
  },
  tessick: () => ({ grundton, skala: 0, folgt: !!folgt, skalen: SKALEN }),
  panik: () => N.rufe("vyx_extra", "panik", 1),
  noten: () => [],
  ausloesen: () => N.rufe("vyx_extra", "ausloesen", 1),
  cyrrelBefehl: (fn, args) => N.rufe("vyx_extra", "cyrrelBefehl", [fn].concat(args || []).join(US)),
  cyrrelHole: () => { starteZyklus(); return anfragen.splice(0).concat(anzeigen.splice(0)); },
  cyrrelTransport: () => {},
  cyrrelWahl: (slot) => N.rufe("vyx_datei", "cyrrel_dir").then((p) => {
    if (p) N.rufe("vyx_extra", "cyrrelBefehl", ["__ordner", "scan", slot, p].join(US));
    return p;
  }),
  ruf: (fn, ...args) => N.rufe("vyx_extra", "ruf", [fn].concat(args).join(US)),
  anzeige: () => { starteZyklus(); return anzeigen.splice(0); },
};

// The module's factory programs as a chooser in the head line; hidden without programs.
let wahl = null;
function baueProgramme(namen) {
  if (!Array.isArray(namen) || !namen.length) return;
  wahl = window.ZQ7.auswahl({ optionen: namen.map((t) => t || "-"), wert: programm, bei: (i) => extra.presetSetzen(i) });
  wahl.el.title = "Program";
  document.getElementById("programme").appendChild(wahl.el);
}
function zeigeProgramm() { if (wahl) wahl.setze(programm); }

// After a program change the page polls at once; a poll already on its way may carry
// the values from before the change, so one more follows it.
let pollLaeuft = false, nachProgramm = false;
// A reply to a poll sent before a row was set carries the row's old value: each set is
// numbered and such a reply leaves that row alone (the next poll brings it).
let saetze = 0;
const gesetztBei = {};
async function poll(programmGewechselt) {
  if (programmGewechselt) nachProgramm = true;
  if (pollLaeuft) return;
  pollLaeuft = true;
  try {
    const abSatz = saetze;
    const s = await N.rufe("vyx_poll");
    if (s && s.w) {
      const neuGelesen = nachProgramm;
      nachProgramm = false;
      pegel = s.pegel || 0; laeuft = !!s.laeuft; bpm = s.bpm || 120; ppq = s.ppq || 0;
      let anders = neuGelesen || s.preset !== programm || s.follow !== folgt || s.root !== grundton;
      folgt = s.follow; grundton = s.root; programm = s.preset;
      zeigeProgramm();
      s.w.forEach((v, i) => {
        const id = ids[i];
        if (id != null && werte[id] !== v && !ziehen && !(gesetztBei[id] > abSatz)) { werte[id] = v; anders = true; }
      });
      if (anders && handle) handle.neuLesen();
    }
  } finally {
    pollLaeuft = false;
    if (nachProgramm) poll();
  }
}

// Drawings of the generator modules keep their own size; the window follows them.
const GENERATOREN = ["cyrrel", "vandril", "amdrel", "cyrrelnotes"];
function folgeGroesse() {
  let alt = "";
  setInterval(() => {
    const cv = karte.querySelector("canvas.mxg-canvas");
    if (!cv || cv.clientWidth <= 50 || cv.clientHeight <= 50) return;
    const neu = cv.clientWidth + "x" + cv.clientHeight;
    if (neu === alt) return;
    alt = neu;
    N.rufe("vyx_size", 100, cv.clientWidth + 24, cv.clientHeight + 16);
  }, 150);
}

function seitenAbwurf() {
  const endungen = /\.(wav|aif|aiff|flac|mp3|m4a|caf)$/i;
  window.addEventListener("dragover", (ev) => ev.preventDefault());
  window.addEventListener("drop", (ev) => {
    ev.preventDefault();
    const f = ev.dataTransfer && ev.dataTransfer.files[0];
    if (!f || !endungen.test(f.name) || f.size > 96 * 1024 * 1024) return;
    const r = new FileReader();
    r.onload = () => N.rufe("vyx_drop", f.name, String(r.result).split(",")[1] || "");
    r.readAsDataURL(f);
  });
}

async function los() {
  stand = await N.rufe("vyx_init");
  if (!stand || !stand.params) { document.getElementById("status").textContent = "NO STATE"; return; }
  ids = stand.params.map((p) => p.id);
  stand.params.forEach((p) => { werte[p.id] = p.wert; });
  programm = stand.preset | 0; folgt = stand.follow | 0; grundton = stand.root | 0;
  baueProgramme(stand.presets);
  const id = stand.id;
  document.getElementById("name").textContent = window.vyxHellText ? window.vyxHellText(stand.name) : stand.name;
  if (stand.midi !== undefined) document.getElementById("midi").style.display = "block";
  if (id === "scrivane") seitenAbwurf();
  if (window.vyxHellSeite) window.vyxHellSeite(null, document);
  if (GENERATOREN.includes(id)) {
    window.__mxgBreite = () => window.__cyrrelW || 1000;
    window.__mxgHoehe = () => Math.max(window.innerHeight, 160 + (window.__cyrrelH || 169));
  }
  starteZyklus();
  window.MXG.suche([id]);
  let versuche = 0;
  const warte = setInterval(() => {
    if (window.MXG.bereit(id)) {
      clearInterval(warte);
      handle = window.editorOriginal(id, karte, paramGet, paramSet, extra);
      setInterval(poll, 60);
      if (GENERATOREN.includes(id) || window.__mxgFolgen) folgeGroesse();
    } else if (++versuche >= 200) {
      clearInterval(warte);
      karte.textContent = "NO UI ADAPTER: " + id;
    }
  }, 30);
}
los();
