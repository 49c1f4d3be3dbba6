// The tempo-canon device's page: its rows in the engine's groups (the canon's geometry,
// the voices' directions and registers, the playing), and the picture of the voices'
// step curves meeting on the convergence point, with handles for the convergence, the
// spread and the curve, over the 16-step line they read (painted there).
import { getNativeFunction } from "/juce/index.js";

const signiert = (v, e) => (v > 0 ? "+" : "") + Math.round(v) + " " + e;

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 350,
  gruppen: [
    { titel: "Canon", ids: ["voices", "set", "rate", "side", "spread", "conv", "curve", "length", "steps"] },
    { titel: "Voices", ids: ["mode1", "mode2", "mode3", "mode4", "off", "vreg", "reg"] },
    { titel: "Playing", ids: ["dens", "gate", "vel", "vtilt", "acc", "seed"] },
  ],
  kurz: { set: "Ratios", side: "Window", conv: "Converge", off: "Offset", vreg: "Voice Oct", reg: "Register",
    dens: "Density", vel: "Velocity", vtilt: "Vel Tilt", acc: "Accent" },
  texte: {
    length: (v) => Math.round(v) + (Math.round(v) === 1 ? " bar" : " bars"),
    off: (v) => signiert(v, "deg"),
    vreg: (v) => signiert(v, "oct"),
    reg: (v) => signiert(v, "oct"),
  },
  runden: (id, v) => Math.round(v * 10) / 10,
  // The directions of voices beyond the count are greyed.
  nachPoll: (seite, E) => {
    const nv = Math.round(E.param("voices"));
    for (let v = 1; v <= 4; v++) {
      const z = seite.querySelector('.ms-zelle[data-id="mode' + v + '"]');
      if (z) z.style.opacity = v <= nv ? "" : "0.4";
    }
  },
  statusText: (anz, E) => {
    if (!anz || !Array.isArray(anz.v)) return "";
    const noten = anz.v.map((s) => s[1]).join(" / ");
    return (anz.pos < 0 ? "waiting for the transport" : "cycle " + Math.round(anz.pos * 100) + " %") + "  ·  " + E.wertText("set") +
      "  ·  cycle of " + (+anz.S).toFixed(0) + " beats  ·  notes " + noten;
  },
});
