// The resonator's page: one group per voice, the shared body, the accent counter and the
// output (designed), and the picture of the voices' pitches on the scale.
import { getNativeFunction } from "/juce/index.js";

const stimme = (v) => ["type", "step", "oct", "level", "on", "acc"].map((k) => "v" + v + "_" + k);
const kurz = {};
["a", "b", "c", "d"].forEach((v) => {
  Object.assign(kurz, { ["v" + v + "_type"]: "Type", ["v" + v + "_step"]: "Step", ["v" + v + "_oct"]: "Oct",
    ["v" + v + "_level"]: "Level", ["v" + v + "_on"]: "On", ["v" + v + "_acc"]: "Acc step" });
});
Object.assign(kurz, { acc_range: "Range", acc_mode: "Mode", acc_trig: "Trigger", acc_rate: "Rate", acc_sens: "Sens",
  acc_glide: "Glide", gong_bend: "Gong bend", gong_shim: "Shimmer" });

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 170,
  gruppen: [
    { titel: "Voice A", ids: stimme("a") },
    { titel: "Voice B", ids: stimme("b") },
    { titel: "Voice C", ids: stimme("c") },
    { titel: "Voice D", ids: stimme("d") },
    { titel: "Body", ids: ["decay", "damp", "tone", "point", "pull", "body", "spread"] },
    { titel: "Accent counter", ids: ["acc_range", "acc_mode", "acc_trig", "acc_rate", "acc_sens", "acc_glide"] },
    { titel: "Colour", ids: ["beef", "xmod", "gong_bend", "gong_shim"] },
    { titel: "Output", ids: ["mix", "gain"] },
  ],
  kurz,
  statusText: (anz) => anz && anz.cur ? "counters " + anz.cur.join(" ") : "",
});
