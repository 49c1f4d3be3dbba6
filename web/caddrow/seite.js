// The unison-saw step synth's page: its rows in the order of the engine's table, as the
// step pattern, its layers, the oscillators, the filter, the amplitude, the effects and
// the performance controls, and the picture of the step mask (painted there, with dice
// and undo), the step that plays and the notes it plays on the scale.
import { getNativeFunction } from "/juce/index.js";

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 180,
  gruppen: [
    { titel: "Pattern", ids: ["rate", "mode", "gate", "swing", "octaves", "length", "source", "color"] },
    { titel: "Layers", ids: ["l_chord", "l_bass", "l_top", "l_oct", "l_accent", "l_fx"] },
    { titel: "Oscillators", ids: ["o2_shape", "o2_semi", "o2_mix", "unison", "detune", "width", "sub", "noise"] },
    { titel: "Filter", ids: ["f_type", "cutoff", "reso", "drive", "keytrack", "f_amt", "f_atk", "f_dec", "lfo_rate", "lfo_amt"] },
    { titel: "Amplitude", ids: ["atk", "dec", "sus", "rel", "accent", "level"] },
    { titel: "Effects", ids: ["dly_time", "dly_fb", "dly_mix", "rev_size", "rev_mix", "chorus"] },
    { titel: "Performance", ids: ["shift", "seed", "chance", "ratchet", "fill", "pump", "glide", "rise"] },
  ],
  kurz: {
    o2_shape: "Osc2 shape", o2_semi: "Osc2 semi", o2_mix: "Osc2 mix", f_amt: "Env amt", f_atk: "Env atk", f_dec: "Env dec",
    lfo_amt: "LFO amt", accent: "Accent", dly_time: "Delay", dly_fb: "Feedback", dly_mix: "Delay mix", rev_size: "Room",
    rev_mix: "Reverb", shift: "Octave", keytrack: "Key trk",
  },
  statusText: (anz, E) => {
    if (!anz || !Array.isArray(anz.mask)) return "";
    const pausen = anz.mask.filter((v) => v < 0.2).length;
    return (anz.pos >= 0 ? "step " + (anz.pos + 1) : "waiting for the transport") + "  ·  " + E.wertText("rate") + "  ·  " +
      E.wertText("mode") + "  ·  " + pausen + " rests" + (anz.undo > 0 ? "  ·  " + anz.undo + " to undo" : "");
  },
});
