// yorvald's page: its rows in the engine's groups (analysis, arrangement in
// time, echo, grid and length, pitch, rendering, playback); a tool row that loads a file,
// the built-in sample or the newest file of the user folder and steps through a folder;
// and the picture of the result's component groups over time.
import { getNativeFunction } from "/juce/index.js";

let N = null, ordnerLeiste = null, neuesteKnopf = null;
const WAHL = {
  order: ["As found", "Reversed", "Shuffled"],
  pitchmode: ["Off", "Transpose", "Scale"],
  bars: ["Free", "1/4 bar", "1/2 bar", "1 bar", "2 bars", "4 bars", "8 bars"],
  grid: ["Free", "1 beat", "1/2", "1/4", "1/8", "1/3", "1/6", "1/12"],
  renderengine: ["Components", "Phase scale"],
  scalemodel: ["Harmonic", "Strict"],
};
const texte = {};
Object.keys(WAHL).forEach((id) => { texte[id] = (v) => WAHL[id][Math.max(0, Math.min(WAHL[id].length - 1, Math.round(v)))]; });
["mode", "audition", "autopitch", "levelmatch", "follow"].forEach((id) => { texte[id] = (v) => (v >= 0.5 ? "On" : "Off"); });
texte.echo = (v) => (Math.round(v) ? Math.round(v) + " beat" + (Math.round(v) > 1 ? "s" : "") : "Off");

function werkzeuge(seite, extra) {
  const B = window.ZQ7, el = B.el;
  const zeile = el("div", "ms-gruppe flaeche yv-werkzeuge");
  zeile.style.cssText = "display:flex;flex-wrap:wrap;gap:6px;align-items:center;padding:6px 10px";
  const knopf = (text, titel, bei) => { const k = B.knopf({ text, titel, klein: true, bei }); zeile.appendChild(k.el); return k; };
  knopf("Load sample", "Analyse an audio file (at most 30 s are used)", () => N && N.rufe("vyx_datei", "datei").then((p) => p, () => ""));
  knopf("Built-in", "Play the built-in drone", () => extra.befehl("bett", "1"));
  neuesteKnopf = knopf("Newest", "The newest file of the Yorvald user folder", () => extra.befehl("neueste", "1"));
  ordnerLeiste = window.VyxOrdner.bau({ B, N: { rufe: (...a) => (N ? N.rufe(...a) : Promise.resolve("")) }, slot: 0 });
  zeile.appendChild(ordnerLeiste.el);
  seite.appendChild(zeile);
}

// The sample's status, then why a path the page named was refused.
function status(a) {
  const s = probeStatus(a);
  return a && a.pathMsg ? (s ? s + "  \u00b7  " : "") + a.pathMsg : s;
}

function probeStatus(a) {
  if (!a || !("st" in a)) return "";
  if (a.leer) return "No sample loaded - load one, drop one on the window, or take the built-in drone";
  const teile = [];
  if (a.ersatz) teile.push((a.name || "the file") + " could not be read: the built-in drone plays");
  else teile.push(a.bett ? "built-in drone" : a.name || "sample");
  teile.push((+a.qs || 0).toFixed(1) + " s" + (a.cut >= 0 ? " from " + (+a.cut).toFixed(0) + " s" : ""));
  if (a.st === 1) teile.push("analysing…");
  else if (a.st === 2) teile.push("result " + a.rev + ": " + (+a.dn || 0).toFixed(2) + " s, " + (a.g || []).length + " groups" +
    (Math.abs(+a.ht || 0) >= 0.01 ? ", shifted " + (+a.ht).toFixed(2) + " st" : ""));
  else if (a.st === 3) teile.push(a.fe === 1 ? "failed: the source is longer than 30 seconds" : "the last job failed: the previous result plays");
  if (a.sp) teile.push(a.lauf ? "looping" : "sounding");
  return teile.join("  \u00b7  ");
}

const start = VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 270,
  gruppen: [
    { titel: "Analysis", ids: ["width", "thresh", "group"] },
    { titel: "Arrange", ids: ["order", "unfold", "scatter", "spread", "seed", "timeamount", "protectbass"] },
    { titel: "Echo", ids: ["echo", "copies", "spacing", "poly", "rest"] },
    { titel: "Grid and length", ids: ["grid", "quantize", "swing", "bars"] },
    { titel: "Pitch", ids: ["pitchmode", "autopitch", "sourcenote", "scalemodel", "scaleamount", "tune", "noise", "attack"] },
    { titel: "Render", ids: ["renderengine", "phasescale", "levelmatch"] },
    { titel: "Play", ids: ["mode", "audition", "crossfade", "mix", "follow"] },
  ],
  kurz: { thresh: "Threshold", timeamount: "Time", protectbass: "Keep bass", sourcenote: "Source note", scalemodel: "Model",
    scaleamount: "Amount", noise: "Noise keep", attack: "Attack keep", renderengine: "Engine", phasescale: "Phase",
    levelmatch: "Level match", pitchmode: "Pitch", autopitch: "Auto pitch", mode: "Loop" },
  ganz: { order: true, copies: true, echo: true, bars: true, grid: true, pitchmode: true, seed: true, renderengine: true, sourcenote: true },
  texte,
  // The leader's scale, the group shifts and solos are set by the host and the picture.
  ohne: (id) => /^(c_|sh[0-9]|solo[01]$|padsync$|randomscope$)/.test(id),
  zeile: werkzeuge,
  nachPoll: (seite, extra) => {
    const a = extra.anz();
    if (ordnerLeiste) {
      const od = a && a.od;
      ordnerLeiste.setze(od ? { n: od.n, pos: od.pos, sucht: !!od.su, grenze: !!od.bg, name: od.nm, dir: od.dir } : {});
    }
    if (neuesteKnopf) neuesteKnopf.el.disabled = !(a && a.alt);
  },
  statusText: status,
});
N = start.N;
