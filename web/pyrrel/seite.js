// The resynthesis instrument's page: its parameters in the engine's groups (source and
// oscillators, resynthesis, filter, envelope, focus and sweep, tame, stem capture, output);
// a tool row that loads, drops and steps through samples, picks the own scale and clears
// the captured stem; and the picture of the source, the spectra and the stem.
import { getNativeFunction } from "/juce/index.js";

const SKALEN = ["PHRYGIAN", "MINOR", "HARM MIN", "HIJAZ", "DORIAN", "MAJOR", "LOCRIAN", "PELOG", "7-EDO", "BOHLEN-P"];
const P = (window.VyxPyrrel = window.VyxPyrrel || {});
let N = null, extraApi = null, ordnerLeiste = null, skala = null;
P.befehl = (name, wert) => (extraApi ? extraApi.befehl(name, String(wert)) : Promise.resolve());

function werkzeuge(seite, extra) {
  extraApi = extra;
  const B = window.ZQ7, el = B.el;
  const zeile = el("div", "ms-gruppe flaeche py-werkzeuge");
  zeile.style.cssText = "display:flex;flex-wrap:wrap;gap:6px;align-items:center;padding:6px 10px";
  const knopf = (text, titel, bei) => { const k = B.knopf({ text, titel, klein: true, bei }); zeile.appendChild(k.el); return k; };
  knopf("Load sample", "Analyse an audio file into the user source", () =>
    N && N.rufe("vyx_datei", "sample").then((p) => p, () => ""));
  ordnerLeiste = window.VyxOrdner.bau({ B, N: { rufe: (...a) => (N ? N.rufe(...a) : Promise.resolve("")) }, slot: 0 });
  zeile.appendChild(ordnerLeiste.el);
  skala = B.gruppe({ optionen: SKALEN, klein: true, wert: 0, bei: (n) => P.befehl("scale", n) });
  skala.el.title = "Own scale (used while no leader gives one)";
  zeile.appendChild(skala.el);
  knopf("Clear stem", "Stop the captured loop and clear it", () => P.befehl("clear_stem", ""));
  knopf("All off", "Release every held note", () => P.befehl("all_off", ""));
  seite.appendChild(zeile);

  // An audio file dropped on the page (at most 96 MiB) reaches the kernel as a private copy.
  seite.addEventListener("dragover", (e) => e.preventDefault());
  seite.addEventListener("drop", (e) => {
    e.preventDefault();
    const f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
    if (!f || !N || !/\.(wav|aif|aiff|flac|ogg|mp3|m4a|caf)$/i.test(f.name) || f.size > 96 * 1024 * 1024) return;
    const r = new FileReader();
    r.onload = () => N.rufe("vyx_drop", f.name, String(r.result).split(",")[1] || "");
    r.readAsDataURL(f);
  });
}

const LADEN = ["", "loading", "loaded", "load failed"];

const start = VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 300,
  gruppen: [
    { titel: "Source", ids: ["source", "scan", "motion", "tilt", "stretch", "resynth"] },
    { titel: "Oscillators", ids: ["osc_wave", "osc_shape", "unison", "detune", "halo", "sub", "pinch", "snap", "mono"] },
    { titel: "Filter", ids: ["flt_mode", "flt_cut", "flt_reso", "flt_env", "flt_move", "shift", "formant", "drive", "noise"] },
    { titel: "Envelope", ids: ["attack", "decay", "sustain", "release"] },
    { titel: "Focus", ids: ["focus_mix", "focus_amt", "focus_tune", "focus_wide", "focus_wave", "focus_win"] },
    { titel: "Sweep", ids: ["sweep_depth", "sweep_speed", "sweep_bands", "sweep_phase", "sweep_scale", "sweep_blur"] },
    { titel: "Tame", ids: ["tame_amt", "tame_mode", "tame_hold", "tame_low", "tame_high", "tame_gate", "tame_atk", "tame_rel", "tame_win"] },
    { titel: "Stem", ids: ["hold", "glitch", "freq_shift"] },
    { titel: "Output", ids: ["sparkle", "width", "pocket", "volume"] },
  ],
  kurz: {
    osc_wave: "Wave", osc_shape: "Shape", flt_mode: "Filter", flt_cut: "Cutoff", flt_reso: "Reso", flt_env: "Env", flt_move: "Mod",
    focus_mix: "Mix", focus_amt: "Focus", focus_tune: "Tune", focus_wide: "Wide", focus_wave: "Ref", focus_win: "Window",
    sweep_depth: "Depth", sweep_speed: "Rate", sweep_bands: "Bands", sweep_phase: "Comb pos", sweep_scale: "Hz / oct", sweep_blur: "Smear",
    tame_amt: "Amount", tame_mode: "Mode", tame_hold: "Freeze", tame_low: "Low", tame_high: "High", tame_gate: "Gate",
    tame_atk: "Response", tame_rel: "Release", tame_win: "Window", freq_shift: "Shift", mono: "Voicing",
  },
  ganz: { unison: true },
  zeile: werkzeuge,
  nachPoll: (seite, extra) => {
    const a = extra.anz();
    if (ordnerLeiste) {
      const od = a && a.od;
      ordnerLeiste.setze(od ? { n: od.n, pos: od.pos, sucht: !!od.su, grenze: !!od.bg, name: od.nm, dir: od.dir } : {});
    }
    // A status asked for before the page's own choice shows the scale from before it.
    if (skala && a && Number.isInteger(a.fbScale) && skala.setze && extra.frisch("scale")) skala.setze(a.fbScale);
  },
  statusText: (a) => {
    if (!a || !("loadState" in a)) return "";
    const teile = [(a.vox | 0) + " sounding", a.scLabel || ""];
    if (a.userName) teile.push("user: " + a.userName + (LADEN[a.loadState] ? " (" + LADEN[a.loadState] + ")" : ""));
    if (a.loadMsg) teile.push(a.loadMsg);
    if (a.pathMsg) teile.push(a.pathMsg);
    if (a.stateMsg) teile.push("state refused: " + a.stateMsg);
    return teile.join("  \u00b7  ");
  },
});
N = start.N;
