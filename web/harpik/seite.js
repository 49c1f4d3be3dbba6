// The struck-string device's page: its rows in the engine's groups (the string and its
// strikes, the pitch the pickups read, the playing and the switches), and the picture of
// the ring string swinging with its pickups and their degrees, where the strike point and
// the first pickup are dragged and the string struck by touch, over the decay of its energy
// with the floor.
import { getNativeFunction } from "/juce/index.js";

const signiert = (v, e) => (v > 0 ? "+" : "") + Math.round(v) + " " + e;

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 350,
  gruppen: [
    { titel: "String", ids: ["every", "pos", "str", "width", "tension", "damp", "smooth", "pick"] },
    { titel: "Pitch", ids: ["range", "rest", "reg", "vreg", "snap", "spread", "cells"] },
    { titel: "Playing", ids: ["thin", "floor", "gate", "vel", "acc", "vary", "seed"] },
    { titel: "Switches", ids: ["shape", "voices", "rate", "repeat", "in"] },
  ],
  kurz: { every: "Every", pos: "Harpik Pos", str: "Strength", damp: "Damping", smooth: "Smoothing", pick: "Pickup",
    reg: "Register", vreg: "Voice Oct", vel: "Velocity", acc: "Accent", in: "Note Harpik" },
  texte: {
    every: (v) => (Math.round(v) < 1 ? "off" : Math.round(v) + (Math.round(v) === 1 ? " bar" : " bars")),
    range: (v) => Math.round(v) + " deg",
    rest: (v) => signiert(v, "deg"),
    reg: (v) => signiert(v, "oct"),
    vreg: (v) => signiert(v, "oct"),
  },
  runden: (id, v) => Math.round(v * 10) / 10,
  statusText: (anz, E) => {
    if (!anz || !Array.isArray(anz.u)) return "";
    const grade = (anz.d || []).map((d) => (d > 0 ? "+" : "") + Math.round(d)).join(" ");
    return (anz.ph < 0 ? "waiting for the transport" : "energy " + Math.round(anz.e * 100) + " %") + "  ·  " + anz.N + " cells  ·  degrees " +
      (grade || "-") + "  ·  " + E.wertText("shape") + "  ·  every " + E.wertText("every");
  },
});
