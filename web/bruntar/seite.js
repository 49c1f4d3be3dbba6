// The strummed strings' page: the rows in the order of the engine's table, as the body
// that resonates, the exciter that strikes it, the voices and output, and the strum's
// damping, snap and amp; the picture shows the strings with their strike point and
// pickup (both dragged there) beside the body.
import { getNativeFunction } from "/juce/index.js";

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 170,
  gruppen: [
    { titel: "Body", ids: ["body", "material", "decay", "stiff", "tone"] },
    { titel: "Exciter", ids: ["exc", "hard", "pos", "pick", "press", "dist", "bed"] },
    { titel: "Voices", ids: ["voices", "width", "vol", "tune", "g_eco"] },
    { titel: "Strum and amp", ids: ["damp", "snap", "drive", "cab"] },
  ],
  kurz: { stiff: "Stiff", hard: "Hard", pos: "Strike", press: "Press", dist: "Dist", bed: "Noise", vol: "Volume", g_eco: "Eco", cab: "Cab" },
  statusText: (anz, E) => E.wertText("body") + " by " + E.wertText("exc").toLowerCase() + "  ·  " +
    E.wertText("voices") + " voices  ·  decay " + E.wertText("decay"),
});
