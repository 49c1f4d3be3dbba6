// The phrase-memory device's page: its rows in the engine's groups (the memory, the jumps,
// time, register, feel and output), and the picture of the memory walked, with its jumps
// and the oracle's links, where the jump chance is dragged and the memory cleared.
import { getNativeFunction } from "/juce/index.js";

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 320,
  gruppen: [
    { titel: "Memory", ids: ["memory", "learn", "phrase"] },
    { titel: "Jump", ids: ["jump", "run", "ctx", "bias"] },
    { titel: "Time", ids: ["speed", "grid", "gate", "human", "rests"] },
    { titel: "Register", ids: ["oct", "range", "root", "start", "fold"] },
    { titel: "Feel", ids: ["vel", "dyn", "seed", "thru"] },
    { titel: "Out", ids: ["out"] },
  ],
  kurz: { ctx: "Context", vel: "Velocity", dyn: "Dynamics", oct: "Octave" },
  statusText: (anz, E) => {
    if (!anz || !Number.isInteger(anz.n)) return "";
    const lernen = ["not learning", "learning", "frozen"][anz.learn] || "";
    return (anz.n ? (anz.play ? "note " + anz.ptr + " of " + anz.n : anz.n + " notes, waiting for the transport") : "memory empty") +
      "  ·  " + anz.nj + " jumps  ·  " + lernen + "  ·  room for " + anz.mem + "  ·  " + E.wertText("phrase");
  },
});
