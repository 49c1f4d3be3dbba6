// The harmonic resonator's page: its rows in the engine's groups (the voices, the engine,
// the bands, the arpeggiator, the colour stages and the lanes), and the picture of the
// voices on the scale with the two 16-step lanes, where the vox and bass steps are drawn.
import { getNativeFunction } from "/juce/index.js";

const MODI = ["Reso", "Comb", "Vocode", "Snap"];

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 330,
  gruppen: [
    { titel: "Voices", ids: ["source", "notes", "color", "octave", "spread", "glide", "drift", "width"] },
    { titel: "Engine", ids: ["engine", "decay", "tone", "odd", "partials", "detune", "snap", "excite"] },
    { titel: "Bands", ids: ["drive", "split", "air", "punch", "sub", "mix", "output"] },
    { titel: "Arp", ids: ["arp", "rate", "arpoffset", "wobble"] },
    { titel: "Colour", ids: ["shift", "ott", "vowel", "crush", "follow", "trackbands"] },
    { titel: "Lanes", ids: ["vox_lane", "bass_lane", "lane_rate", "lane_length", "bass_oct"] },
  ],
  kurz: { trackbands: "Bands", arpoffset: "Offset", vox_lane: "Vox", bass_lane: "Bass", lane_rate: "Rate", lane_length: "Length", bass_oct: "Octave" },
  statusText: (anz, E) => {
    if (!anz || !Array.isArray(anz.hz)) return "";
    const klingen = anz.hz.filter((f) => f > 0).map((f) => f.toFixed(1) + " Hz");
    return (MODI[anz.eng] || "") + "  ·  " + anz.n + " voices" + (klingen.length ? ": " + klingen.join(" ") : "") +
      (anz.pos >= 0 ? "  ·  lane step " + (anz.pos + 1) : "") + (anz.bhz > 0 ? "  ·  bass " + anz.bhz.toFixed(1) + " Hz" : "") +
      "  ·  " + (anz.sc || []).length + " steps of " + (+anz.per).toFixed(0) + " ct";
  },
});
