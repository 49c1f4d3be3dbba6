// The motif-variant device's page: its rows in the engine's groups (the form of the cycle,
// the variation, the playing and the source), and the picture of the motif, the variation
// rail with Dice and Undo, and the theme or variant playing now.
import { getNativeFunction } from "/juce/index.js";

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 360,
  gruppen: [
    { titel: "Form", ids: ["steps", "block", "rate", "ret"] },
    { titel: "Variation", ids: ["dist", "reorder", "repeat", "split", "seed"] },
    { titel: "Playing", ids: ["dens", "gate", "vel", "acc", "reg"] },
    { titel: "Source", ids: ["kind", "src"] },
  ],
  auswahl: { ret: ["1:1", "1:2", "1:3", "1:4", "1:5", "1:6", "1:7", "1:8"] },
  // Whole rows are rounded by the frame; the others are sent to one decimal.
  runden: (id, v) => Math.round(v * 10) / 10,
  kurz: { ret: "Return", dist: "Variation", dens: "Density", vel: "Velocity", acc: "Accent", reg: "Register" },
  statusText: (anz, E) => {
    if (!anz || !Array.isArray(anz.var)) return "";
    return (anz.pos < 0 ? "waiting for the transport  ·  " : "cycle " + anz.cyc + "  ·  ") + (anz.thema ? "theme" : "variant") +
      "  ·  theme every " + E.wertText("ret").replace("1:", "") + " cycles  ·  " + E.wertText("kind").toLowerCase() +
      (anz.undo > 0 ? "  ·  seeds to undo: " + anz.undo : "");
  },
});
