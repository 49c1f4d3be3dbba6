// The rhythmic echo's page: its rows in the engine's groups (the clock and its grid, the
// slice section, the echo taps, the events and the output), and the picture of its twelve
// curves, the nine lanes over the pattern and the three per-tap echo curves, painted there.
import { getNativeFunction } from "/juce/index.js";

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 430,
  gruppen: [
    { titel: "Clock", ids: ["length", "grid", "swing", "chance"] },
    { titel: "Slice", ids: ["slice_mix", "hold", "snap", "smooth"] },
    { titel: "Echo", ids: ["time", "taps", "feedback", "spread", "drive", "wow", "rev", "duck", "freeze", "echo_mix", "step_mode"] },
    { titel: "Events", ids: ["decay", "fall", "reach"] },
    { titel: "Output", ids: ["route", "mix", "output"] },
  ],
  kurz: { slice_mix: "Slice", echo_mix: "Echo", step_mode: "Steps" },
  statusText: (anz) => {
    if (!anz || !Array.isArray(anz.k)) return "";
    return "pattern " + Math.round(100 * (+anz.pos || 0)) + " %" + (anz.f0 > 0 ? "  ·  pitch " + (+anz.f0).toFixed(1) + " Hz" : "") +
      "  ·  curves v" + anz.kv;
  },
});
