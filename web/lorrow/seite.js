// The reverb's page: its parameters grouped by the stages of the network (designed), and
// the picture of its delay lines and decay.
import { getNativeFunction } from "/juce/index.js";

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 230,
  gruppen: [
    { titel: "Space", ids: ["size", "decay", "tone", "predelay", "width", "moddepth", "lines", "matrix"] },
    { titel: "Nonlinearity", ids: ["mode", "amount", "mode2", "amount2", "ring_hz", "ring_hz2", "shape", "shift"] },
    { titel: "Shimmer", ids: ["shimmer", "shim_st", "diffusion"] },
    { titel: "Motion", ids: ["lfo_rate", "lfo_depth", "lfo_target", "freeze"] },
    { titel: "Ducking", ids: ["duck", "duck_rel"] },
    { titel: "Filter", ids: ["lowcut", "highcut"] },
    { titel: "Output", ids: ["wet", "gain", "limit", "follow"] },
  ],
  kurz: {
    mode: "Stage 1", amount: "Amount 1", mode2: "Stage 2", amount2: "Amount 2", ring_hz: "Ring 1", ring_hz2: "Ring 2",
    shape: "Rectify", shift: "Shift", matrix: "Matrix", size: "Size", tone: "Tone", predelay: "Pre-delay",
    moddepth: "Mod", lines: "Lines", width: "Width", lfo_rate: "LFO rate", lfo_depth: "LFO depth", lfo_target: "LFO to",
    shimmer: "Shimmer", shim_st: "Interval", duck: "Duck", duck_rel: "Release", diffusion: "Diffusion",
    lowcut: "Low cut", highcut: "High cut", wet: "Dry/Wet", gain: "Gain", limit: "Limiter", follow: "Follow key",
  },
  statusText: (anz, E) => E.wertText("lines") + " lines  ·  decay " + E.wertText("decay") + "  ·  size " + E.wertText("size"),
});
