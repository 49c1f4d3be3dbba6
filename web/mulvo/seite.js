// The coupled oscillators' page: the rows in the order of the engine's table, as run and
// output, the oscillators, the band-pass, the eight channels of the mode bank, the audio
// input, the space network, the drift and freeze loop and the playing. The command row is
// left to the picture, whose snapshot slots store and recall through it.
import { getNativeFunction } from "/juce/index.js";

const bank = [8, 9, 10, 11, 12, 13, 14, 15].map((k) => "csg_p" + k);
VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 170,
  gruppen: [
    { titel: "Run", ids: ["csg_run", "csg_output"] },
    { titel: "Oscillators", ids: ["csg_p0", "csg_p1", "csg_p2", "csg_p7"] },
    { titel: "Band-pass", ids: ["csg_p3", "csg_p4", "csg_p5", "csg_p6"] },
    { titel: "Mode bank", ids: bank.concat(["csg_setall"]) },
    { titel: "Input", ids: ["csg_p16", "csg_p17", "csg_p18"] },
    { titel: "Space", ids: ["csg_p19", "csg_p20"] },
    { titel: "Drift", ids: ["csg_p21", "csg_p22", "csg_p23", "csg_p24"] },
    { titel: "Play", ids: ["csg_pitch", "csg_mode"] },
  ],
  kurz: {
    csg_p3: "Q", csg_p4: "Freq", csg_p5: "Gain", csg_p8: "Ch 1", csg_p9: "Ch 2", csg_p10: "Ch 3", csg_p11: "Ch 4",
    csg_p12: "Ch 5", csg_p13: "Ch 6", csg_p14: "Ch 7", csg_p15: "Ch 8", csg_setall: "All", csg_p17: "Gain",
    csg_p18: "Mode", csg_p21: "Drift", csg_pitch: "Pitch", csg_mode: "Mode",
  },
  ganz: Object.fromEntries(bank.concat(["csg_setall"]).map((id) => [id, true])),
  ohne: (id) => id === "csg_cmd",
  statusText: (anz, E) => {
    const maske = anz && isFinite(anz.mask) ? anz.mask | 0 : 0;
    let voll = 0;
    for (let k = 0; k < 16; k++) if (maske & (1 << k)) voll++;
    return E.wertText("csg_run") + "  ·  " + E.wertText("csg_mode") + "  ·  " + voll + " of 16 snapshots" +
      (anz && anz.recall > 0 ? "  ·  " + anz.recall + " recalls" : "");
  },
});
