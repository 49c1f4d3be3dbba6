// The Walsh synth's page: its rows in the order of its table, grouped as velocity and slot
// envelopes, morph, spectral window, dyadic shift, oscillator, amplitude, voice, leader and
// the pad macros (designed), and the picture of the staircase the program plays. The 832
// table cells are the kernel's own rows: the picture shows them, no knob does.
import { getNativeFunction } from "/juce/index.js";

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 210,
  gruppen: [
    { titel: "Velocity", ids: ["velsens", "velcurve", "loop", "envspeed"] },
    { titel: "Morph", ids: ["morph", "mt1", "mt2", "mt3", "mloop"] },
    { titel: "Window", ids: ["order", "center", "width", "tilt", "calsal"] },
    { titel: "Dyadic shift", ids: ["dyad", "dmode", "ddepth", "datk", "ddec", "dsus", "drel", "drate", "dshape", "spread"] },
    { titel: "Oscillator", ids: ["engine", "ftype", "cutoff", "reso"] },
    { titel: "Amplitude", ids: ["aatk", "adec", "asus", "arel"] },
    { titel: "Voice", ids: ["glide", "gain", "voices", "octave", "bend"] },
    { titel: "Leader", ids: ["follow", "tuning"] },
    { titel: "Pad", ids: ["xyx", "xyy", "mbright", "mmorph", "mmove", "mwidth", "orbit", "orbrate", "dicamt"] },
  ],
  kurz: {
    velsens: "Vel sens", velcurve: "Vel curve", loop: "Env loop", envspeed: "Env time", mt1: "T1", mt2: "T2", mt3: "T3",
    mloop: "Loop", calsal: "Cal/Sal", dyad: "Shift", dmode: "Mod", ddepth: "Depth", datk: "Attack", ddec: "Decay",
    dsus: "Sustain", drel: "Release", drate: "Rate", dshape: "Shape", ftype: "Filter", reso: "Reso", bend: "Bend",
    xyx: "Pad X", xyy: "Pad Y", mbright: "Bright", mmorph: "Morph", mmove: "Move", mwidth: "Width", orbit: "Orbit",
    orbrate: "Orbit rate", dicamt: "Dice",
  },
  ganz: { voices: true, octave: true, bend: true },
  ohne: (id) => /^tb[0-9]+$/.test(id),
  statusText: (anz, E) => E.wertText("order") + " order  ·  " + E.wertText("engine") + "  ·  " + E.wertText("voices") + " voices" +
    (E.param("morph") >= 0.5 ? "  ·  morphing" : ""),
});
