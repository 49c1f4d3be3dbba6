// The scaffold-melody device's page: its rows in the engine's groups (zoom, time, figure,
// layers, feel), and the picture of the pulses around the playhead over the scaffold line,
// with the zoom ladder, the layer switches and the 16-slot line editor with Roll and Clear.
import { getNativeFunction } from "/juce/index.js";

const LAGEN = ["scaffold", "mid", "fast"];

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 440,
  gruppen: [
    { titel: "Zoom", ids: ["zoom", "to", "zmode", "midsplit"] },
    { titel: "Time", ids: ["rate", "len", "root", "move", "mbars"] },
    { titel: "Figure", ids: ["fig", "reach", "aim", "rests"] },
    { titel: "Layers", ids: ["lvl0", "oct0", "gate0", "lvl1", "oct1", "gate1", "lvl2", "oct2", "gate2"] },
    { titel: "Feel", ids: ["accent", "vel", "jitter", "seed", "out"] },
  ],
  // The layers are switched in the picture.
  ohne: (id) => /^on[0-2]$/.test(id),
  kurz: { lvl0: "Level", lvl1: "Level", lvl2: "Level", oct0: "Oct", oct1: "Oct", oct2: "Oct", gate0: "Gate", gate1: "Gate", gate2: "Gate",
    midsplit: "Mid split", zmode: "Mode", to: "Zoom to", mbars: "Bars", vel: "Velocity" },
  statusText: (anz, E) => {
    if (!anz || !Array.isArray(anz.line)) return "";
    const an = (anz.on || []).map((v, e) => (v ? LAGEN[e] : "")).filter((t) => t);
    return (anz.play ? "beat " + (+anz.pos).toFixed(1) : "waiting for the transport") + "  ·  " + anz.n + " pulses a tone  ·  zoom " +
      (+anz.z).toFixed(2) + "  ·  tone " + (anz.ti + 1) + " of " + anz.L + "  ·  " + (an.length ? an.join(", ") : "all layers off");
  },
});
