// The additive synth's page: its rows in the order of the engine's table, as the partial
// envelopes and velocity, the spectrum morph, the formant curve's motion, the partials'
// balance, the filter, the amplitude, the voice and the leader, and the picture of the
// sounding partials over the program's spectra and of the formant curve they pass through.
// The 960 table values are the kernel's own rows: the picture shows them, no knob does.
import { getNativeFunction } from "/juce/index.js";

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 200,
  gruppen: [
    { titel: "Envelopes", ids: ["velsens", "velcurve", "loop", "envspeed"] },
    { titel: "Morph", ids: ["morph", "mt1", "mt2", "mt3", "mloop"] },
    { titel: "Formant", ids: ["fbias", "fmode", "fdepth", "fatk", "fdec", "fsus", "frel", "frate", "fshape"] },
    { titel: "Partials", ids: ["hrange", "hlo", "hhi", "evenodd", "ksgain", "stretch", "drift", "spread"] },
    { titel: "Filter", ids: ["ftype", "cutoff", "reso"] },
    { titel: "Amplitude", ids: ["aatk", "adec", "asus", "arel"] },
    { titel: "Voice", ids: ["glide", "gain", "voices", "octave", "bend"] },
    { titel: "Leader", ids: ["follow", "tuning"] },
  ],
  kurz: {
    velsens: "Vel sens", velcurve: "Vel curve", loop: "Env loop", envspeed: "Env time", mt1: "T1", mt2: "T2", mt3: "T3",
    mloop: "Loop", fbias: "Bias", fmode: "Mod", fdepth: "Depth", fatk: "Attack", fdec: "Decay", fsus: "Sustain", frel: "Release",
    frate: "LFO rate", fshape: "LFO shape", hrange: "Range", hlo: "Low", hhi: "High", ksgain: "Key tilt", ftype: "Filter",
    reso: "Reso", bend: "Bend",
  },
  ganz: { voices: true, octave: true, bend: true },
  ohne: (id) => /^tb[0-9]+$/.test(id),
  statusText: (anz) => {
    if (!anz || !Array.isArray(anz.a)) return "";
    return anz.v + " held  ·  " + anz.akt + " sounding" + (anz.akt > 0 && anz.f0 > 0 ? "  ·  " + (+anz.f0).toFixed(1) + " Hz" : "") +
      "  ·  A4 " + Math.round(+anz.a4 || 440) + " Hz" + (anz.rt ? "  ·  " + anz.rt : "");
  },
});
