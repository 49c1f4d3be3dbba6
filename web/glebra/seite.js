// The arrival-figure device's page: its rows in the engine's groups (the figure's shape,
// its notes, the playing and the ground line), and the picture of the three repetitions
// landing on their arrival point, with their handles, the 16-step line they play
// (painted there) and the switches of when the figure comes.
import { getNativeFunction } from "/juce/index.js";

const BEATS = (v) => Math.round(v) + " bt";
const signiert = (v, e) => (v > 0 ? "+" : "") + Math.round(v) + " " + e;

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 350,
  gruppen: [
    { titel: "Figure", ids: ["phrase", "gap", "dens", "build", "rise", "steps"] },
    { titel: "Notes", ids: ["reg", "hold", "chord"] },
    { titel: "Playing", ids: ["gate", "vel", "acc", "seed"] },
    { titel: "Ground", ids: ["ground", "rate", "src"] },
  ],
  // When the figure comes is switched in the picture.
  ohne: (id) => id === "glebra" || id === "every",
  kurz: { dens: "Density", vel: "Velocity", acc: "Accent", reg: "Register" },
  statusText: (anz, E) => {
    if (!anz || !Array.isArray(anz.line)) return "";
    const rise = +E.param("rise") || 0, reg = +E.param("reg") || 0, hold = +E.param("hold") || 0;
    const wann = anz.ph < 0 ? "waiting for the transport"
      : anz.man ? "arrival on demand in " + (+anz.left).toFixed(1) + " beats"
        : "arrival in " + (+anz.left).toFixed(1) + " beats";
    return wann + "  ·  " + (anz.D / Math.max(1, anz.vpt)).toFixed(0) + " bars  ·  phrase " + (+anz.p).toFixed(2) + " bt" +
      (rise ? "  ·  rise " + signiert(rise, "st") : "") + (reg ? "  ·  " + signiert(reg, "oct") : "") + (hold ? "  ·  hold " + BEATS(hold) : "");
  },
});
