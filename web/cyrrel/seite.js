// The drum circle's page: its rows in the engine's groups (the circle's motion and sound,
// the output, the ensemble, the four sample sides), and the picture of the disc with its
// points on the four sound zones, where points are added, moved, selected and deleted.
import { getNativeFunction } from "/juce/index.js";

const S = VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 400,
  gruppen: [
    { titel: "Circle", ids: ["o_raster", "o_motion", "o_char", "o_layer", "o_morph", "o_freeze"] },
    { titel: "Output", ids: ["o_vol", "o_rev", "o_stumm"] },
    { titel: "Ensemble", ids: ["o_takt", "o_folgen", "o_scale"] },
    { titel: "Kick sample", ids: ["o_sb0", "o_st0", "o_sd0"] },
    { titel: "Clap sample", ids: ["o_sb1", "o_st1", "o_sd1"] },
    { titel: "Snare sample", ids: ["o_sb2", "o_st2", "o_sd2"] },
    { titel: "HiHat sample", ids: ["o_sb3", "o_st3", "o_sd3"] },
  ],
  // The preset row is the program chooser's.
  ohne: (id) => id === "o_preset",
  kurz: { o_char: "Character", o_takt: "Clock", o_folgen: "Follow", o_stumm: "Mute", o_layer: "Layers" },
  statusText: (anz) => {
    const s = window.__cyrrelStatus || "";
    if (!anz) return s;
    return (s ? s + "  ·  " : "") + anz.st + " voices";
  },
});
window.__cyrrelN = S.N;
