// The plate effect's page: its rows grouped as the plate, its ring, where the input drives
// it and where it is heard, and the levels (designed grouping over the engine's table),
// and the picture of the plate with its drive point and pickups and the input drive curve.
import { getNativeFunction } from "/juce/index.js";

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 210,
  gruppen: [
    { titel: "Plate", ids: ["tune", "shape", "profile"] },
    { titel: "Ring", ids: ["bloom", "decay", "tone"] },
    { titel: "Position", ids: ["spot", "width"] },
    { titel: "Levels", ids: ["drive", "mix", "vol", "eco"] },
  ],
  auswahl: { eco: ["Full", "Eco"] },
  statusText: (anz, E) => E.wertText("tune") + " plate  ·  " + ((+E.param("eco") || 0) >= 0.5 ? "11 x 11 eco grid" : "16 x 16 grid") +
    "  ·  drive " + E.wertText("drive") + "  ·  mix " + Math.round((+E.param("mix") || 0) * 100) + " %",
});
