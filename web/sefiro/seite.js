// The five-voice synth's page: one group per voice, then the rest in the order of the
// engine's table (oscillator mix, filter, shape, envelopes and their routes, LFO and its
// routes, effects, character, playing, aftertouch, output), and the picture of the five
// oscillators and the two envelopes. The small shape group sits beside the first three
// voices so that all groups fill six rows.
import { getNativeFunction } from "/juce/index.js";

const kurz = {};
const stimmen = [1, 2, 3, 4, 5].map((k) => {
  const ids = ["on", "lev", "oct", "wave", "fifth"].map((f) => "v" + k + f);
  Object.assign(kurz, { [ids[0]]: "On", [ids[1]]: "Level", [ids[2]]: "Oct", [ids[3]]: "Wave", [ids[4]]: "Fifth" });
  return { titel: "Voice " + k, ids };
});
Object.assign(kurz, {
  osclev: "Osc", sublev: "Sub", suboct: "Sub oct", subshape: "Sub shape", pnoise: "Noise", color: "Tilt",
  cutoff: "Cutoff", reso: "Reso", ftrack: "Key", ftype: "Type", wfold: "Fold", pd: "PD",
  aatt: "A", adec: "D", asus: "S", arel: "R", aloop: "Loop", aktrk: "Key", eclk: "Clock",
  matt: "A", mdec: "D", msus: "S", mrel: "R", mloop: "Loop", mktrk: "Key",
  mpd: "PD", mcut: "Cutoff", mlfo: "LFO rate", mspr: "Spread", mfold: "Fold",
  lrate: "Rate", lrange: "Range", lktrk: "Key", lshape: "Shape", lclk: "Clock",
  lpd: "PD", lcut: "Cutoff", lrvmix: "Rev mix", ldrmix: "Drv mix", lfxamt: "FX amt", lfxcol: "FX col", lspr: "Spread", lfold: "Fold",
  rvamt: "Reverb", rvmix: "Rev mix", dramt: "Drive", drmix: "Drv mix", fxcol: "Colour",
  pmode: "Mode", mprio: "Priority", glide: "Glide", octave: "Octave",
  atpitch: "Pitch", atcut: "Cutoff", atlfo: "LFO", gain: "Gain", follow: "Follow", tuning: "Tuning",
});

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 150,
  gruppen: stimmen.slice(0, 3).concat([{ titel: "Shape", ids: ["wfold", "pd"] }], stimmen.slice(3), [
    { titel: "Mix", ids: ["osclev", "sublev", "suboct", "subshape", "pnoise", "color"] },
    { titel: "Filter", ids: ["cutoff", "reso", "ftrack", "ftype"] },
    { titel: "Amp envelope", ids: ["aatt", "adec", "asus", "arel", "aloop", "aktrk", "eclk"] },
    { titel: "Mod envelope", ids: ["matt", "mdec", "msus", "mrel", "mloop", "mktrk"] },
    { titel: "Mod env to", ids: ["mpd", "mcut", "mlfo", "mspr", "mfold"] },
    { titel: "LFO", ids: ["lrate", "lrange", "lktrk", "lshape", "lclk"] },
    { titel: "LFO to", ids: ["lpd", "lcut", "lrvmix", "ldrmix", "lfxamt", "lfxcol", "lspr", "lfold"] },
    { titel: "Effects", ids: ["rvamt", "rvmix", "dramt", "drmix", "fxcol"] },
    { titel: "Character", ids: ["spread", "drift", "wow", "flutter", "spark", "ash", "scatter"] },
    { titel: "Play", ids: ["pmode", "mprio", "glide", "octave"] },
    { titel: "Aftertouch", ids: ["atpitch", "atcut", "atlfo"] },
    { titel: "Output", ids: ["gain", "follow", "tuning"] },
  ]),
  kurz,
  ganz: { suboct: true, octave: true, v1oct: true, v2oct: true, v3oct: true, v4oct: true, v5oct: true },
  statusText: (anz, E) => {
    let an = 0;
    for (let k = 1; k <= 5; k++) if ((+E.param("v" + k + "on") || 0) >= 0.5) an++;
    return an + " of 5 oscillators  ·  " + E.wertText("pmode") + "  ·  cutoff " + E.wertText("cutoff");
  },
});
