// The vocal instrument's page: a row that loads the factory voices or the user sets and
// imports a folder of sung notes (the host's folder dialog, progress, stop, the result),
// then the parameters in the engine's groups (sets and layers, sound, scatter, vowel LFO,
// speech). The picture shows the vowel path, the keys that sound and the tones of set A.
import { getNativeFunction } from "/juce/index.js";

let N = null, importZeile = null;
const daten = window.VYX_DATEN || { params: [] };
const index = (id) => (daten.params || []).findIndex((p) => p.id === id);

function importBereich(seite, extra) {
  const B = window.ZQ7, el = B.el;
  const zeile = el("div", "ms-gruppe flaeche pu-import");
  zeile.style.cssText = "display:flex;flex-wrap:wrap;gap:8px;align-items:center;padding:6px 10px";
  const knopf = (text, titel, bei) => { const k = B.knopf({ text, titel, klein: true, bei }); zeile.appendChild(k.el); return k; };
  knopf("Factory voices", "Load the nine factory vocal sets", () => extra.befehl("werk", ""));
  knopf("My voices", "Load the user sets of the chosen slots", () => extra.befehl("meine", ""));
  const ordner = knopf("Import", "Import a folder of sung notes into the user slot Sample Set shows", () => {
    const imp = (extra.anz() || {}).imp || {};
    if (imp.aktiv) extra.befehl("importstop", "1");
    else if (N) N.rufe("vyx_datei", "import").then((p) => p, () => "");
  });
  const balken = el("div", "pu-balken");
  balken.style.cssText = "width:440px;height:10px;border:1px solid currentColor;position:relative;flex:none";
  const fuellung = el("div", "pu-anteil");
  fuellung.style.cssText = "position:absolute;left:0;top:0;bottom:0;width:0;background:currentColor";
  balken.appendChild(fuellung);
  zeile.appendChild(balken);
  const text = el("div", "pu-zeile");
  text.style.cssText = "flex:1 1 200px;min-width:0;overflow:hidden;text-overflow:ellipsis;white-space:nowrap";
  zeile.appendChild(text);
  seite.appendChild(zeile);

  // A folder dropped on the page is looked for by its name; the page never sees its path.
  seite.addEventListener("dragover", (e) => { e.preventDefault(); zeile.classList.add("an"); });
  seite.addEventListener("dragleave", () => zeile.classList.remove("an"));
  seite.addEventListener("drop", (e) => {
    e.preventDefault();
    zeile.classList.remove("an");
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
    // A finished import chooses the slot it filled, so its set is loaded and plays.
    if (!Number.isInteger(imp.zaehler)) return;
    if (zaehler !== null && imp.zaehler > zaehler && !imp.fehler && !laeuft && imp.fertig > 0) {
      const wahl = imp.fertig === 1 ? 1 : imp.fertig + 8, i = index("satz");
      if (i >= 0 && extra.param("satz") !== wahl && N) N.rufe("vyx_set", i, wahl);
    }
    zaehler = imp.zaehler;
  };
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

const start = VyxModulSeite.starte(getNativeFunction, {
  texte,
  bildHoehe: 160,
  gruppen: [
    { titel: "Sets", ids: ["satz", "setb", "blend", "choir", "mode", "walk", "lglide"] },
    { titel: "Envelope", ids: ["attack", "decay", "sustain", "release"] },
    { titel: "Filter", ids: ["ftype", "cutoff", "reso", "envamt"] },
    { titel: "Room and output", ids: ["size", "damp", "predelay", "mix", "vol"] },
    { titel: "Scatter", ids: ["scatter", "sloppy", "span", "jump", "jmode", "sstart", "rev", "drop", "lvl", "seed", "lock", "reroll", "smode"] },
    { titel: "Vowel LFO", ids: ["vowel", "lshape", "lsync", "lretrig", "lrate", "ldepth", "lspread"] },
    { titel: "Speech", ids: ["spsrc", "spcons", "spsync", "spfilt", "spmix", "sprate", "spdecay", "sprelease"] },
  ],
  kurz: {
    satz: "Set A", setb: "Set B", choir: "Layers", walk: "Walk", lglide: "Glide", ftype: "Type", envamt: "Env Amt",
    damp: "Damping", vol: "Volume", scatter: "Singer", span: "Pan", jmode: "Interval", sstart: "Start", lvl: "Level",
    smode: "Scatter", lshape: "Shape", lsync: "Sync", lretrig: "Retrigger", lrate: "Rate", ldepth: "Depth", lspread: "Spread",
    spsrc: "Source", spcons: "Cons Group", spsync: "Sync", spfilt: "Filter", spmix: "Mix", sprate: "Rate", spdecay: "Decay",
    sprelease: "Release",
  },
  ganz: { choir: true, seed: true },
  zeile: importBereich,
  nachPoll: (seite, extra) => { if (importZeile) importZeile(extra.anz()); },
  statusText: (a) => {
    if (!a || !Array.isArray(a.geladen)) return "";
    return (a.status || "") + "  \u00b7  " + (a.stimmen | 0) + " sounding";
  },
});
N = start.N;
