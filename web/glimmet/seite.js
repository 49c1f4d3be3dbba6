// The drawn-outline synth's page: its rows in the order of the engine's table, as the
// wave shape, the oscillator stack, the filter and drive, the envelope and the output, and
// the picture of both outlines (drawn there), the sounding cycle and the stack.
import { getNativeFunction } from "/juce/index.js";

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 210,
  gruppen: [
    { titel: "Shape", ids: ["morph", "twist", "facets", "pull", "round", "edge", "stereo"] },
    { titel: "Stack", ids: ["voices", "step1", "step2", "step3", "step4", "spread"] },
    { titel: "Filter", ids: ["drive", "cutoff", "reso", "eamt", "edec"] },
    { titel: "Envelope", ids: ["atk", "dec", "sus", "rel", "vel"] },
    { titel: "Output", ids: ["spin", "level"] },
  ],
  kurz: { voices: "Oscs", eamt: "Edge env", edec: "Edge decay", vel: "Velocity" },
  statusText: (anz) => {
    if (!anz || !isFinite(anz.v)) return "";
    return anz.v + (anz.v === 1 ? " voice" : " voices") + "  ·  outlines v" + (anz.kv | 0);
  },
});
