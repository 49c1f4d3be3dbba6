// The keys synth's page: its rows in the order of the engine's table, as the oscillator
// pair, the filter, the amplitude, the voice, the swell, the master stages, the tape scrub
// and the room, and the picture of the pair's cycle, the filter, the swell over its period
// and the scrub's decisions.
import { getNativeFunction } from "/juce/index.js";

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 180,
  gruppen: [
    { titel: "Oscillators", ids: ["wave", "pw", "osc2", "osc2_wave", "osc2_tune", "detune", "sub", "noise"] },
    { titel: "Filter", ids: ["cutoff", "reso", "keytrack", "env_amt", "f_attack", "f_decay", "f_sustain", "f_release", "vel_filter", "pmod"] },
    { titel: "Amplitude", ids: ["a_attack", "a_decay", "a_sustain", "a_release", "vel_amp"] },
    { titel: "Voice", ids: ["voices", "age", "width", "glide", "tine", "tine_decay"] },
    { titel: "Swell", ids: ["swell", "swell_rate", "swell_shape"] },
    { titel: "Master", ids: ["dirt", "comp", "tone"] },
    { titel: "Scrub", ids: ["scrub", "scrub_size", "scrub_chance", "scrub_reverse", "scrub_stutter", "scrub_freeze", "scrub_seed"] },
    { titel: "Room", ids: ["space", "space_size", "level"] },
  ],
  kurz: {
    pw: "Width", osc2_wave: "Osc 2 wave", osc2_tune: "Osc 2 tune", env_amt: "Env amt", f_attack: "Env atk", f_decay: "Env dec",
    f_sustain: "Env sus", f_release: "Env rel", vel_filter: "Vel", vel_amp: "Vel", tine_decay: "Tine dec", swell_rate: "Period",
    swell_shape: "Shape", scrub_size: "Grid", scrub_chance: "Chance", scrub_reverse: "Reverse", scrub_stutter: "Stutter",
    scrub_freeze: "Freeze", scrub_seed: "Seed", space_size: "Size",
  },
  // Whole-number rows the engine reads as choices.
  auswahl: {
    swell_rate: ["1 beat", "2 beats", "1 bar", "2 bars"],
    swell_shape: ["Rise", "Up/down", "Per note"],
    scrub_size: ["1/32", "1/16", "1/8", "1/4", "1/2"],
    scrub_freeze: ["Off", "On"],
  },
  statusText: (anz, E) => {
    if (!anz || !isFinite(anz.v)) return "";
    // The engine keeps its last scrub decision after the scrub is turned off.
    const sc = (+E.param("scrub") || 0) > 0 ? anz.sc | 0 : -1, art = ["plain", "repeat", "reverse", "stutter"][sc & 3];
    return anz.v + " of " + E.wertText("voices") + " voices  ·  swell " + Math.round((+anz.sw || 0) * 100) + " %  ·  tape " +
      (sc < 0 ? "off" : art + (sc & 4 ? ", frozen" : ""));
  },
});
