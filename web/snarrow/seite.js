// The chaotic-map device's page: its rows in the engine's groups (the map and register,
// the pitch, the playing and the clock), and the picture of the map's bifurcation diagram
// with r and the split, the shift register with its taps, the cobweb of the current step
// and the strip of the steps just played or of the frozen loop.
import { getNativeFunction } from "/juce/index.js";

const signiert = (v, e) => (v > 0 ? "+" : "") + Math.round(v) + " " + e;

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 350,
  gruppen: [
    { titel: "Map", ids: ["chaos", "thr", "taps", "steps", "seed"] },
    { titel: "Pitch", ids: ["off", "octs", "reg", "span", "renew"] },
    { titel: "Playing", ids: ["dens", "gate", "vel", "acc", "loop", "free"] },
    { titel: "Clock", ids: ["sync", "rate", "beat", "lock"] },
  ],
  kurz: { thr: "Split", off: "Offset", octs: "Octaves", reg: "Register", dens: "Density", vel: "Velocity", acc: "Accent",
    free: "Free Rate", sync: "Clock" },
  texte: {
    chaos: (v) => (+v).toFixed(3),
    off: (v) => signiert(v, "deg"),
    reg: (v) => signiert(v, "oct"),
    span: (v) => Math.round(v) + (Math.round(v) === 1 ? " bar" : " bars"),
    loop: (v) => Math.round(v) + " steps",
    free: (v) => (+v).toFixed(1) + " Hz",
  },
  // Whole rows to whole numbers, Chaos to a thousandth, the rest to a tenth.
  runden: (id, v) => (id === "chaos" ? Math.round(v * 1000) / 1000 : Math.round(v * 10) / 10),
  // The rate of the clock not in use is greyed.
  nachPoll: (seite, E) => {
    const frei = Math.round(E.param("sync")) === 1;
    seite.querySelectorAll('.ms-zelle[data-id="rate"], .ms-zelle[data-id="free"]').forEach((z) => {
      z.style.opacity = (z.dataset.id === "free") === frei ? "" : "0.4";
    });
  },
  statusText: (anz, E) => {
    if (!anz || !Array.isArray(anz.hist)) return "";
    const zustand = anz.lock ? "loop of " + anz.L + " frozen, step " + (anz.idx + 1) : anz.n > 0 ? "step " + anz.n : "waiting for the transport";
    return zustand + "  ·  r " + (+anz.r).toFixed(3) + "  ·  x " + (+anz.x).toFixed(3) + "  ·  register " +
      ((anz.reg >>> 0) & 255).toString(2).padStart(8, "0") + "  ·  " +
      (Math.round(E.param("sync")) ? E.wertText("free") : E.wertText("rate"));
  },
});
