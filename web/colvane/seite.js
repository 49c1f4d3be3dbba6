// colvane's page: its rows in the engine's groups (shaper chain, tone, latch, magnet and
// cascade, envelope and voice, unison, LFO, colour envelope, chorus, reverb); a tool row to
// fit a sample or read a fit file, settle the latches, release every note, choose the own
// scale and a lattice preset, and step through a folder; the picture of the partial lattice.
import { getNativeFunction } from "/juce/index.js";

let N = null, ordnerLeiste = null, skalaWahl = null;
const SKALEN = ["MAJOR", "MINOR", "DORIAN", "PHRYGIAN", "HIJAZ", "LYDIAN", "HARM MIN", "PELOG", "7-EDO", "BOHLEN-P"];
function werkzeuge(seite, extra) {
  const B = window.ZQ7, el = B.el;
  const zeile = el("div", "ms-gruppe flaeche cv-werkzeuge");
  zeile.style.cssText = "display:flex;flex-wrap:wrap;gap:6px;align-items:center;padding:6px 10px";
  const knopf = (text, titel, bei) => { const k = B.knopf({ text, titel, klein: true, bei }); zeile.appendChild(k.el); return k; };
  knopf("Fit sample", "Fit the sound to a one-shot sample, or apply a fit file (.json)",
    () => N && N.rufe("vyx_datei", "fit_sample").then((p) => p, () => ""));
  knopf("Settle", "Release every latch without silencing the notes", () => extra.befehl("settle", "1"));
  knopf("All off", "Release every note", () => extra.befehl("all_off", "1"));
  ["flat", "odd", "scoop", "pin"].forEach((w) => knopf(w.toUpperCase(), "Lattice preset: " + w, () => extra.befehl("lat_preset", w)));
  skalaWahl = el("select", "cv-skala");
  skalaWahl.title = "The own scale notes snap to when no leader gives one";
  SKALEN.forEach((n, i) => { const o = document.createElement("option"); o.value = String(i); o.textContent = n; skalaWahl.appendChild(o); });
  skalaWahl.addEventListener("change", () => extra.befehl("scale_fb", skalaWahl.value));
  zeile.appendChild(skalaWahl);
  ordnerLeiste = window.VyxOrdner.bau({ B, N: { rufe: (...a) => (N ? N.rufe(...a) : Promise.resolve("")) }, slot: 0 });
  zeile.appendChild(ordnerLeiste.el);
  seite.appendChild(zeile);
}

function status(a) {
  if (!a || !("fitState" in a)) return "";
  const teile = [];
  if (a.fitState === 1) teile.push("fitting…");
  else if (a.fitState === 2) teile.push("fit: " + (a.fitLabel || "SAMPLE"));
  else if (a.fitState === 3) teile.push("fit failed" + (a.fitMsg ? ": " + a.fitMsg : ""));
  teile.push(a.scLabel || "");
  if (a.note >= 0) teile.push("note " + a.note + "  " + (+a.f0 || 0).toFixed(1) + " Hz");
  if (a.latched) teile.push("latched");
  if (a.pathMsg) teile.push(a.pathMsg);
  return teile.filter((t) => t).join("  \u00b7  ");
}

const start = VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 300,
  gruppen: [
    { titel: "Shaper", ids: ["routing", "sh_bronze", "sh_comb", "sh_ring", "sh_fold", "sh_vowel", "sh_chord"] },
    { titel: "Tone", ids: ["color", "reso", "sub", "drive"] },
    { titel: "Latch", ids: ["trip", "hold", "fury", "loop_poly", "sc_drive"] },
    { titel: "Magnet", ids: ["magnet", "key_snap", "cascade", "cas_sync"] },
    { titel: "Envelope", ids: ["attack", "decay", "sustain", "damp", "mono", "width", "vol"] },
    { titel: "Unison", ids: ["unison", "detune", "spread"] },
    { titel: "LFO", ids: ["lfo_rate", "lfo_sync", "lfo_shape", "lfo_color", "lfo_vowel", "lfo_damp"] },
    { titel: "Colour envelope", ids: ["env_attack", "env_decay", "env_amount"] },
    { titel: "Chorus", ids: ["cho_mix", "cho_rate", "cho_depth"] },
    { titel: "Reverb", ids: ["rev_mix", "rev_size", "rev_decay"] },
  ],
  kurz: { sh_chord: "Halo", loop_poly: "Scope", sc_drive: "Sidechain", cas_sync: "Sync", env_amount: "Amount",
    env_attack: "Attack", env_decay: "Decay", cho_mix: "Mix", cho_rate: "Rate", cho_depth: "Depth", rev_mix: "Mix",
    rev_size: "Size", rev_decay: "Decay", lfo_color: "> Color", lfo_vowel: "> Vowel", lfo_damp: "> Damp" },
  ganz: { routing: true, loop_poly: true, key_snap: true, cas_sync: true, mono: true, unison: true, lfo_sync: true, lfo_shape: true },
  zeile: werkzeuge,
  nachPoll: (seite, extra) => {
    const a = extra.anz();
    if (ordnerLeiste) {
      const od = a && a.od;
      ordnerLeiste.setze(od ? { n: od.n, pos: od.pos, sucht: !!od.su, grenze: !!od.bg, name: od.nm, dir: od.dir } : {});
    }
    // Nor while the user is at the menu, nor from a status asked for before the last choice.
    if (skalaWahl && a && Number.isInteger(a.fbScale) && document.activeElement !== skalaWahl && extra.frisch("scale_fb"))
      skalaWahl.value = String(a.fbScale);
  },
  statusText: status,
});
N = start.N;
