// The vocal instrument's page: the picture on the left (vowel field above, the curves of the
// chosen tab below), the set column on the right (import of a folder of sung notes, sets A
// and B with their layers) and the controls of the tab under it. A start card offers the
// factory voices, an import or the user's own sets to a new instance.
import { getNativeFunction } from "/juce/index.js";

let N = null, E = null, importZeile = null, tabWahl = null;
const daten = window.VYX_DATEN || { params: [] };
const index = (id) => (daten.params || []).findIndex((p) => p.id === id);
const TABS = ["Sound", "Scatter", "LFO", "Speech"];
// The factory slot a set choice plays (user choices count as slot 0).
const WERK_PLATZ = [0, 0, 1, 2, 0, 3, 4, 5, 6, 7, 0, 0, 0];
let spalte = null, satzOrt = null, tabSpalte = null, tab = 0;

function anz() { return (E && E.anz()) || null; }

// The factory set a program needs that is missing now ("" when none): only once the
// factory sets have loaded, since choosing a program loads them.
function fehlenderSatz(i) {
  const a = anz(), p = (daten.programme || [])[i];
  if (!a || a.werk !== 1 || !p || !Array.isArray(a.geladen) || !a.geladen.length) return "";
  const satz = Math.round(p.werte[index("satz")]), sprache = +p.werte[index("spmix")] || 0;
  if (satz === 9 && a.geladen[7] === 0) return "World";
  if (sprache > 0 && a.geladen[8] === 0 && (satz === 9 || sprache >= 50)) return "Speech";
  return "";
}

function userWahl(platz) { return platz === 1 ? 1 : platz + 8; }
const istUserWahl = (v) => v === 1 || v >= 10;

function satzSpalte(seite, extra) {
  const B = window.ZQ7, el = B.el;
  const reihe = el("div", "pu-reihe");
  const links = el("div", "pu-links");
  const bild = seite.querySelector(".ms-bild");
  if (bild) links.appendChild(bild);
  reihe.appendChild(links);
  spalte = el("div", "pu-spalte");
  reihe.appendChild(spalte);
  seite.appendChild(reihe);

  // The tabs sit on the picture, above the curves they choose.
  const reiter = el("div", "pu-tabs");
  const knoepfe = TABS.map((t, n) => {
    const k = B.knopf({ text: t, klein: true, bei: () => tabWahl(n) });
    k.el.dataset.tab = n;
    reiter.appendChild(k.el);
    return k;
  });
  links.appendChild(reiter);
  tabWahl = (n) => {
    tab = n;
    knoepfe.forEach((k, j) => k.setze(j === n));
    seite.querySelectorAll(".ms-gruppe[data-tab]").forEach((g) => g.classList.toggle("pu-zeigt", +g.dataset.tab === n));
  };
  extra.tab = () => tab;
  const gewuenscht = parseInt(new URLSearchParams(location.search).get("tab"), 10);
  if (gewuenscht >= 0 && gewuenscht <= 3) tab = gewuenscht;
  knoepfe.forEach((k, j) => k.setze(j === tab));
  importBereich(seite, extra);
  satzOrt = el("div", "pu-saetze");
  spalte.appendChild(satzOrt);
  tabSpalte = el("div", "pu-tabspalte");
  spalte.appendChild(tabSpalte);
}

function importBereich(seite, extra) {
  const B = window.ZQ7, el = B.el;
  const bereich = el("div", "ms-gruppe flaeche pu-import");
  bereich.appendChild(el("div", "ms-gruppentitel", "Folder"));
  const zeile = el("div", "pu-knoepfe");
  const knopf = (text, titel, bei) => { const k = B.knopf({ text, titel, klein: true, bei }); zeile.appendChild(k.el); return k; };
  knopf("Factory voices", "Load the nine factory vocal sets", () => extra.befehl("werk", ""));
  knopf("My voices", "Load the user sets of the chosen slots", () => extra.befehl("meine", ""));
  const ordner = knopf("Import", "Import a folder of sung notes into the user slot Set A shows", () => {
    const imp = (anz() || {}).imp || {};
    if (imp.aktiv) extra.befehl("importstop", "1");
    else if (N) N.rufe("vyx_datei", "import").then((p) => p, () => "");
  });
  bereich.appendChild(zeile);
  const balken = el("div", "pu-balken");
  const fuellung = el("div", "pu-anteil");
  balken.appendChild(fuellung);
  bereich.appendChild(balken);
  const text = el("div", "pu-zeile");
  bereich.appendChild(text);
  spalte.appendChild(bereich);

  // A folder dropped on the page is looked for by its name; the page never sees its path.
  seite.addEventListener("dragover", (e) => { e.preventDefault(); bereich.classList.add("an"); });
  seite.addEventListener("dragleave", () => bereich.classList.remove("an"));
  seite.addEventListener("drop", (e) => {
    e.preventDefault();
    bereich.classList.remove("an");
    const f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
    if (f && f.name) extra.befehl("importname", f.name);
  });

  let zaehler = null;
  importZeile = (a) => {
    const imp = (a && a.imp) || {};
    const laeuft = imp.aktiv === 1;
    ordner.el.textContent = laeuft ? "Stop" : "Import";
    fuellung.style.width = laeuft || imp.anteil > 0 ? Math.max(2, Math.round(440 * Math.min(1, Math.max(0, +imp.anteil || 0)))) + "px" : "0";
    // Names and errors are the kernel's texts, shown as text only.
    text.style.color = !laeuft && imp.fehler ? window.ZQ7.farben.rot : "";
    text.textContent = laeuft ? (imp.zeile || "importing")
      : imp.fehler ? imp.fehler
      : imp.fertig > 0 ? "imported into user " + imp.fertig + (imp.zeile ? " - " + imp.zeile : "")
      : "Drop or choose a folder of sung notes";
    text.title = text.textContent;
    // A finished import chooses the slot it filled, so its set is loaded and plays.
    if (!Number.isInteger(imp.zaehler)) return;
    if (zaehler !== null && imp.zaehler > zaehler && !imp.fehler && !laeuft && imp.fertig > 0) {
      const wahl = userWahl(imp.fertig);
      if (extra.param("satz") !== wahl) extra.setze("satz", wahl);
    }
    zaehler = imp.zaehler;
  };
}

// After every poll: what depends on the status (tabs, dimmed controls, set stickers).
function nachPoll(seite, extra) {
  const a = anz();
  // The frame builds the tabs' groups after the page's own parts: the first poll shows them.
  if (!seite.querySelector(".pu-zeigt")) tabWahl(tab);
  if (importZeile) importZeile(a);
  const aus = (id, ja) => { const z = seite.querySelector('.ms-zelle[data-id="' + id + '"]'); if (z) z.classList.toggle("pu-aus", !!ja); };
  aus("lrate", Math.round(extra.param("lsync")) > 0);
  aus("sprate", Math.round(extra.param("spsync")) > 0);
  aus("spcons", Math.round(extra.param("spsrc")) !== 4);
  const geladen = a && Array.isArray(a.geladen) && a.geladen.length ? a.geladen : null;
  for (const id of ["satz", "setb"]) aus(id, geladen && geladen[WERK_PLATZ[Math.round(extra.param(id))] | 0] === 0);
  // Speech has its tab once something can speak: the World or Speech set, or user sets.
  const sprache = !!a && ((geladen && (geladen[7] === 1 || geladen[8] === 1)) || a.uda > 0 || a.uan === 1);
  const reiter = seite.querySelector('.pu-tabs [data-tab="3"]');
  if (reiter) reiter.style.display = sprache ? "" : "none";
  if (a && !sprache && tab === 3) tabWahl(0);
  startKarte(extra);
}

// The start card, built once after the first poll: a new instance has loaded nothing. It
// also shows whenever nothing is loaded and nothing loads (an instance saved before it had
// any voices), until it is answered or put away on this page.
let karte = null, karteErledigt = false;
function startKarte(extra) {
  if (!N || !window.VyxStart) return;
  const leer = () => { const a = anz(); return !!a && a.leer === 1; };
  if (karte) {
    if (!karteErledigt && leer() && !karte.offen()) karte.zeige();
    return;
  }
  const a = anz() || {}, eintraege = [
    { text: "Factory voices", art: "pink", bei: () => extra.befehl("werk", "") },
    { text: "Import your own", bei: () => N.rufe("vyx_datei", "import") },
  ];
  if (a.uda > 0) {
    eintraege.push({ text: "My voices", bei: () => extra.befehl("meine", "").then((r) => {
      if (!istUserWahl(Math.round(extra.param("satz")))) {
        const platz = [1, 2, 3, 4].find((k) => a.uda & (1 << (k - 1)));
        extra.setze("satz", userWahl(platz));
      }
      return r;
    }) });
  }
  karte = window.VyxStart.bau({ N, titel: "Load voices", leer: "Not now", eintraege, halten: () => !karteErledigt && leer(),
                                zu: () => { karteErledigt = true; } });
  if (leer()) karte.zeige();
}

// Values as a singer's instrument reads them: whole percents, long times in seconds,
// high frequencies in kHz, levels with their sign.
function wertText(einheit) {
  if (einheit === "%") return (v) => Math.round(v) + " %";
  if (einheit === "ms") return (v) => (v >= 1000 ? (v / 1000).toFixed(v >= 10000 ? 1 : 2) + " s" : Math.round(v) + " ms");
  if (einheit === "Hz") return (v) => (v >= 1000 ? (v / 1000).toFixed(2) + " kHz" : v < 10 ? v.toFixed(2) + " Hz" : Math.round(v) + " Hz");
  if (einheit === "dB") return (v) => (v > 0 ? "+" : "") + v.toFixed(1) + " dB";
  return null;
}
const texte = {};
(daten.params || []).forEach((p) => { const t = !p.auswahl && wertText(p.einheit); if (t) texte[p.id] = t; });

// The rows the picture edits (envelope, filter, volume, vowel and the scatter fields)
// have no knob of their own.
const imBild = new Set(["attack", "decay", "sustain", "release", "cutoff", "reso", "vol", "vowel", "scatter", "sloppy", "span", "jump"]);
const inSpalte = () => satzOrt;
const inTab = () => tabSpalte;

const start = VyxModulSeite.starte(getNativeFunction, {
  texte,
  bildHoehe: 730,
  bildBreite: 758,
  pollMs: 33,
  gruppen: [
    { titel: "Sets", ids: ["satz", "setb", "blend", "lglide", "choir", "mode", "walk"], in: inSpalte },
    { titel: "Filter", ids: ["ftype", "envamt"], in: inTab, tab: 0 },
    { titel: "Room", ids: ["size", "damp", "predelay", "mix"], in: inTab, tab: 0 },
    { titel: "Jump", ids: ["jmode", "smode"], in: inTab, tab: 1 },
    { titel: "Grains", ids: ["sstart", "rev", "drop", "lvl"], in: inTab, tab: 1 },
    { titel: "Seed", ids: ["seed", "lock", "reroll"], in: inTab, tab: 1 },
    { titel: "Vowel LFO", ids: ["lshape", "lsync", "lretrig"], in: inTab, tab: 2 },
    { titel: "Motion", ids: ["lrate", "ldepth", "lspread"], in: inTab, tab: 2 },
    { titel: "Speech", ids: ["spsrc", "spcons", "spsync", "spfilt"], in: inTab, tab: 3 },
    { titel: "Syllables", ids: ["spmix", "sprate", "spdecay", "sprelease"], in: inTab, tab: 3 },
  ],
  ohne: (id) => imBild.has(id),
  kurz: {
    satz: "Set A", setb: "Set B", choir: "Layers", walk: "Walk", lglide: "Glide", ftype: "Type", envamt: "Env Amt",
    damp: "Damping", jmode: "Jump Interval", sstart: "Start", rev: "Reverse", lvl: "Level", lock: "Seed Lock",
    smode: "Scatter Mode", lshape: "Shape", lsync: "Sync", lretrig: "Retrigger", lrate: "Rate", ldepth: "Depth", lspread: "Spread",
    spsrc: "Source", spcons: "Cons Group", spsync: "Sync", spfilt: "Filter", spmix: "Mix", sprate: "Rate", spdecay: "Decay",
    sprelease: "Release",
  },
  ganz: { choir: true, seed: true },
  auswahl: { choir: ["1", "2", "3", "4"] },
  zeile: (seite, extra) => { E = extra; satzSpalte(seite, extra); },
  nachPoll,
  programmZusatz: (i) => (fehlenderSatz(i) ? "  (set missing)" : ""),
  programmSperre: (i) => { const s = fehlenderSatz(i); return s ? "Needs " + s + " set" : ""; },
  statusText: (a) => {
    if (!a || !Array.isArray(a.geladen)) return "";
    if (a.leer === 1) return a.status || "No voices loaded";
    return (a.status || "") + "  \u00b7  " + (a.stimmen | 0) + " sounding";
  },
});
N = start.N;
