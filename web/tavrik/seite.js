// The struck-plate instrument's page: its rows grouped as the plate, the strike, the
// played strokes, the ring and the output (designed grouping over the engine's table),
// and the picture of the plate with its pickups and the strike points the keys choose.
import { getNativeFunction } from "/juce/index.js";

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 210,
  gruppen: [
    { titel: "Plate", ids: ["tune", "shape", "profile"] },
    { titel: "Strike", ids: ["hard", "spot", "vary", "bloom"] },
    { titel: "Played", ids: ["roll", "rub"] },
    { titel: "Ring", ids: ["decay", "mute", "tone"] },
    { titel: "Output", ids: ["width", "vol", "eco"] },
  ],
  kurz: { vary: "Vary", hard: "Hard" },
  auswahl: { eco: ["Full", "Eco"] },
  statusText: (anz, E) => E.wertText("tune") + " plate  ·  " + ((+E.param("eco") || 0) >= 0.5 ? "11 x 11 eco grid" : "16 x 16 grid") +
    ((+E.param("rub") || 0) > 0 ? "  ·  rubbed" : (+E.param("roll") || 0) > 0 ? "  ·  rolled" : ""),
});
