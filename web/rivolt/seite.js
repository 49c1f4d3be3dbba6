// The scanned synth's page: its rows in the order of the engine's table, as the chain, the
// strike, the voice, the pendulum, the scale and the gesture, and the picture of the
// sounding chain (pulled there by hand), its pendulums and energy, and the recorded gesture.
import { getNativeFunction } from "/juce/index.js";

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 200,
  gruppen: [
    { titel: "Chain", ids: ["speed", "flow", "damp", "tone", "tilt", "path", "drive", "keep"] },
    { titel: "Strike", ids: ["pos", "width", "nudge"] },
    { titel: "Voice", ids: ["att", "rel", "spread", "vol"] },
    { titel: "Pendulum", ids: ["pziel", "prate", "pmenge", "pdecay"] },
    { titel: "Scale", ids: ["g_folgen", "key", "snap", "mts"] },
    { titel: "Gesture", ids: ["glen", "gamt", "grec", "pinmodus", "pullon", "pullpos", "pullamt"] },
  ],
  kurz: { pziel: "Target", prate: "Rate", pmenge: "Amount", pdecay: "Decay", g_folgen: "Follow", glen: "Loop", gamt: "Amount",
    pinmodus: "Pin", pullpos: "Position", pullamt: "Amount", key: "Off-scale" },
  // The pull is off, pinned where it was let go, or held live by the pointer (and recorded).
  auswahl: { pullon: ["Off", "Pinned", "Live"] },
  // The clear counter only counts presses: the picture's CLEAR button is its control.
  ohne: (id) => id === "gclear",
  statusText: (anz, E) => {
    if (!anz || !Array.isArray(anz.x)) return "";
    const stufen = (anz.gan || []).filter((v) => v > 0.5).length;
    const geste = (+E.param("grec") || 0) > 0.5 ? "recording" : stufen ? stufen + " of 32 gesture steps" : "no gesture";
    return anz.v + " held  ·  " + anz.kl + " sounding  ·  " + (anz.ring ? "ring" : "string") + " at " + anz.h + " substeps  ·  " + geste;
  },
});
