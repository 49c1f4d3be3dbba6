// The circle sequencer's page: its rows in the engine's groups (the circle, the poles, the
// notes, the melody and the tail echoes), and the picture of the disc with its points and the
// four poles that modulate the next instrument.
import { getNativeFunction } from "/juce/index.js";

const S = VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 420,
  gruppen: [
    { titel: "Circle", ids: ["o_raster", "o_motion", "o_char", "o_morph", "o_freeze", "o_stumm", "o_folgen"] },
    { titel: "Poles", ids: ["m_tiefe", "m_modus"] },
    { titel: "Notes", ids: ["n_skala", "n_root", "n_range", "n_okt", "n_gate", "n_legato"] },
    { titel: "Melody", ids: ["n_walk", "n_gravity", "n_motiv", "n_vary", "n_pause"] },
    { titel: "Tail", ids: ["n_tail", "n_tzeit"] },
  ],
  // The preset row is the program chooser's.
  ohne: (id) => id === "o_preset",
  kurz: { o_char: "Character", o_folgen: "Follow", o_stumm: "Mute", m_tiefe: "Depth", m_modus: "Mode", n_tzeit: "Tail Rate" },
  // The script's status and its instrument search, as its picture last heard them.
  statusText: () => window.__vandrilStatus || "",
});
window.__vandrilN = S.N;
