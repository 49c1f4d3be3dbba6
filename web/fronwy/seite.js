// The self-similar series device's page: its rows in the engine's groups (the series, the
// time grid, the focus travel, the register, the feel and the output), and the picture of
// the five levels playing the series at once, where the focus, the spread, each level's
// loudness and switch are set and series positions are cut.
import { getNativeFunction } from "/juce/index.js";

const EBENEN = ["x1", "x1/2", "x1/4", "x1/8", "x1/16"];

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 340,
  gruppen: [
    { titel: "Series", ids: ["series", "cell", "start", "vary", "cycle"] },
    { titel: "Time", ids: ["rate", "gate", "tilt", "swing", "rests"] },
    { titel: "Travel", ids: ["travel", "tbars", "tshape"] },
    { titel: "Register", ids: ["oct0", "oct1", "oct2", "oct3", "oct4", "range", "root", "fold"] },
    { titel: "Feel", ids: ["accent", "vel", "jitter", "seed"] },
    { titel: "Out", ids: ["out"] },
  ],
  // Focus, spread and the levels' loudness and switches are set in the picture.
  ohne: (id) => id === "focus" || id === "spread" || /^(lvl|on)[0-4]$/.test(id),
  kurz: { oct0: "Oct x1", oct1: "Oct x1/2", oct2: "Oct x1/4", oct3: "Oct x1/8", oct4: "Oct x1/16", vel: "Velocity", tilt: "Gate tilt" },
  statusText: (anz, E) => {
    if (!anz || !Array.isArray(anz.w)) return "";
    const schnitte = (anz.cut || []).reduce((n, m) => n + (m ? m.toString(2).replace(/0/g, "").length : 0), 0);
    const fokus = +anz.fe || 0, e = Math.max(0, Math.min(4, Math.round(fokus)));
    return (anz.play ? "beat " + (+anz.pos).toFixed(1) : "waiting for the transport") + "  ·  focus " + EBENEN[e] +
      "  ·  " + E.wertText("series") + " series  ·  " + E.wertText("rate") + (schnitte ? "  ·  " + schnitte + " cut" : "");
  },
});
