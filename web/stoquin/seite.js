// The stochastic synth's page: its rows in the order of its table, grouped as the random
// walk, drift, reseeding, hub, layers, tone, envelope, voice, expression, leader, the four
// macros and the morph pad (designed), and the picture of the vertex pad and the anchor
// wave. The 48 anchor rows are drawn and dragged in the picture, not given knobs.
import { getNativeFunction } from "/juce/index.js";

const anker = (id) => /^g[ad][0-9]+$/.test(id);
const seite = VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 210,
  gruppen: [
    { titel: "Walk", ids: ["points", "astep", "dstep", "abar", "dbar", "dist", "swalk", "interp", "lock"] },
    { titel: "Drift", ids: ["drift", "drate", "snap"] },
    { titel: "Reseed", ids: ["rsmode", "rsfree", "seed"] },
    { titel: "Hub", ids: ["hub", "hubrate", "hubshape"] },
    { titel: "Layers", ids: ["layers", "spread"] },
    { titel: "Tone", ids: ["smooth", "sat", "ftype", "cutoff", "reso", "keytrk"] },
    { titel: "Envelope", ids: ["attack", "decay", "sustain", "release"] },
    { titel: "Voice", ids: ["width", "glide", "gain", "voices", "octave"] },
    { titel: "Expression", ids: ["velchaos", "atchaos", "whchaos", "pull"] },
    { titel: "Leader", ids: ["follow", "tuning", "quality"] },
    { titel: "Macros", ids: ["chaos", "tone", "motion", "space"] },
    { titel: "Morph pad", ids: ["xyx", "xyy", "orate", "orbit", "damount"] },
  ],
  kurz: {
    astep: "Amp step", dstep: "Dur step", abar: "Amp bar", dbar: "Dur bar", dist: "Distribution", swalk: "Walk",
    interp: "Interp", lock: "Lock", drate: "Rate", snap: "Snap", rsmode: "Reseed", rsfree: "Beats", hub: "Depth",
    hubrate: "Rate", hubshape: "Shape", smooth: "Smooth", sat: "Sat", ftype: "Filter", reso: "Reso", keytrk: "Key",
    velchaos: "Vel", atchaos: "AT", whchaos: "Wheel", pull: "Pull", xyx: "X", xyy: "Y", orate: "Orbit rate",
    damount: "Dice", chaos: "Chaos", tone: "Tone", motion: "Motion", space: "Space",
  },
  ganz: { points: true, seed: true, layers: true, voices: true, octave: true },
  ohne: anker,
  statusText: (anz, E) => E.wertText("points") + " points  ·  pad " + Math.round(+E.param("xyx") || 0) + " / " +
    Math.round(+E.param("xyy") || 0) + ((+E.param("orbit") || 0) >= 0.5 ? "  ·  orbiting" : ""),
});

// The pad's vertices live in the page state the kernel keeps ("ecke": four vertices of
// chaos, tone, motion, space, points); the picture shows them.
seite.N.rufe("vyx_zustand").then((z) => {
  const ecke = z && typeof z === "object" ? z.ecke : null;
  if (Array.isArray(ecke) && ecke.length === 4 && ecke.every((e) => Array.isArray(e) && e.length === 5 && e.every(isFinite)))
    window.__stoquinEcken = ecke.map((e) => e.map(Number));
}, () => {});
