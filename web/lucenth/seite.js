// The spectral effect's page: its rows in the engine's groups (four slots of a stone with
// its three knobs, mix and LFO, then the frame size and the output), and the picture of the
// spectrum under the five morph curves, which are painted there.
import { getNativeFunction } from "/juce/index.js";

const STEINE = ["Empty", "Smear", "Bin Delay", "Shift", "Scramble", "Snap", "Trace", "Phase", "Decay", "Crush",
  "Chord", "Spread", "Formant", "Dynamics", "Vocoder", "Reverse", "Filter"];
const slot = (n) => ({ titel: "Slot " + n, ids: ["s" + n + "_typ", "s" + n + "_a", "s" + n + "_b", "s" + n + "_c", "s" + n + "_mix",
  "s" + n + "_lfo_rate", "s" + n + "_lfo_tiefe"] });
const texte = {}, kurz = {};
[1, 2, 3, 4].forEach((n) => {
  texte["s" + n + "_typ"] = (v) => STEINE[Math.max(0, Math.min(16, Math.round(v)))];
  Object.assign(kurz, { ["s" + n + "_typ"]: "Stone", ["s" + n + "_a"]: "A", ["s" + n + "_b"]: "B", ["s" + n + "_c"]: "C",
    ["s" + n + "_mix"]: "Mix", ["s" + n + "_lfo_rate"]: "LFO Rate", ["s" + n + "_lfo_tiefe"]: "LFO Depth" });
});
texte.groesse = (v) => ["1024", "2048", "4096"][Math.max(0, Math.min(2, Math.round(v)))];

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 330,
  gruppen: [slot(1), slot(2), slot(3), slot(4), { titel: "Frame", ids: ["groesse", "tilt", "drive", "mix", "ausgang"] }],
  kurz,
  texte,
  statusText: (anz) => {
    if (!anz || !Array.isArray(anz.sp)) return "";
    const spitze = anz.sp.length ? Math.max(...anz.sp) : -120;
    return "FFT " + (anz.n || "-") + "  ·  peak " + spitze.toFixed(1) + " dB  ·  curves v" + anz.kv;
  },
});
