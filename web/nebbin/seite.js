// The spectral freeze's page: its parameters grouped as freeze, spectrum, scale and output
// (designed), and the picture of the held partials on the scale.
import { getNativeFunction } from "/juce/index.js";

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 330,
  gruppen: [
    { titel: "Freeze", ids: ["frost", "hold", "lock", "glide"] },
    { titel: "Spectrum", ids: ["raster", "nebel", "dichte"] },
    { titel: "Scale", ids: ["folgen", "grundton", "skala", "octave"] },
    { titel: "Output", ids: ["pegel", "mix", "stumm"] },
  ],
  kurz: { folgen: "Follow", grundton: "Root", skala: "Scale", octave: "Octave", hold: "Hold", lock: "Phase lock" },
  ganz: { octave: true },
  statusText: (anz, E) => (anz && anz.fr ? "frozen  ·  " : "") + "scale " + (E.param("folgen") >= 0.5 ? "of the leader" : E.wertText("skala")),
});
