// The tiling-canon device's page: its rows in the engine's groups (the tiling, time, the
// filler and the voicing), and the weave of the tiling's voices over its pulses with each
// voice's pull, lift and register, the coverage strip and the coverage numbers.
import { getNativeFunction } from "/juce/index.js";

const jeStimme = /^(pull|lift|reg)[1-8]$/;

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 380,
  gruppen: [
    { titel: "Tiling", ids: ["tiling", "mirror", "rot", "twist", "weave"] },
    { titel: "Time", ids: ["rate", "length", "swing", "human", "build"] },
    { titel: "Filler", ids: ["fill", "fillreg", "seed"] },
    { titel: "Voicing", ids: ["roles", "out", "oct", "vel", "accent", "walk"] },
  ],
  // Each voice's pull, lift and register are set on its thread in the picture.
  ohne: (id) => jeStimme.test(id),
  kurz: { fillreg: "Register", fill: "Fill", vel: "Velocity", rot: "Rotate" },
  statusText: (anz, E) => {
    if (!anz || !Array.isArray(anz.sets)) return "";
    const c = window.VyxTesselk ? window.VyxTesselk.deckung(anz, E.param) : null;
    return (anz.pos < 0 ? "waiting for the transport" : "pulse " + (anz.pos + 1) + " of " + anz.n) + "  ·  " + E.wertText("tiling") +
      "  ·  " + anz.nv + " voices" + (c ? "  ·  gaps " + c.luecken : "");
  },
});
