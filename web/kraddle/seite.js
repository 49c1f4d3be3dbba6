// The metric-skeleton device's page: its rows in the engine's groups (the metre, the three
// voices, the feel and the rise), and the relief of the metre's pulses by indispensability,
// where the water level and each pulse's sculpt are dragged.
import { getNativeFunction } from "/juce/index.js";

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 290,
  gruppen: [
    { titel: "Meter", ids: ["meter", "meter_b", "rate", "level", "morph", "shift", "against", "edge", "seed"] },
    { titel: "Voices", ids: ["low_role", "low_trim", "low_oct", "mid_role", "mid_trim", "mid_oct", "top_role", "top_trim", "top_oct"] },
    { titel: "Feel", ids: ["pass", "swing", "gate", "len_rank", "vel", "vel_rank"] },
    { titel: "Rise", ids: ["rise_mode", "rise_bars", "rise_depth"] },
  ],
  kurz: { low_trim: "Trim", mid_trim: "Trim", top_trim: "Trim", low_oct: "Octave", mid_oct: "Octave", top_oct: "Octave",
    low_role: "Low", mid_role: "Mid", top_role: "Top", meter: "A", meter_b: "B", rise_bars: "Bars", rise_depth: "Depth", rise_mode: "Rise",
    len_rank: "Len rank", vel_rank: "Vel rank", vel: "Velocity" },
  statusText: (anz, E) => {
    if (!anz || !Array.isArray(anz.t)) return "";
    const klingen = (anz.m || []).map((m) => (m >>> 0).toString(2).replace(/0/g, "").length);
    return (anz.run ? "pulse " + (anz.cur + 1) + " of " + anz.n + "  ·  cycle " + (anz.cyc + 1) : "waiting for the transport") +
      "  ·  " + E.wertText("meter") + "  ·  " + klingen.join(" / ") + " pulses sound" +
      ((anz.sc || []).some((v) => v) ? "  ·  sculpted" : "");
  },
});
