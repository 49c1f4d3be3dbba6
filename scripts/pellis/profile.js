// Key finding data: the major and minor key profiles of Krumhansl and Kessler, the probe-tone
// ratings of each pitch class above the tonic (C. L. Krumhansl and E. J. Kessler, "Tracing
// the dynamic changes in perceived tonal organization in a spatial representation of
// musical keys", Psychological Review 89 (4), 1982, 334-368; tabulated in C. L. Krumhansl,
// "Cognitive Foundations of Musical Pitch", Oxford University Press, 1990).
var PROFIL_DUR = [6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88];
var PROFIL_MOLL = [6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17];

// Chord qualities: intervals above the root, guide tones, kind and jazz degree (0 plain,
// 1 extended).
var QUALITAETEN = {
    "maj": { iv: [0, 4, 7], guide: [4], art: "major", jazz: 0 },
    "add9": { iv: [0, 2, 4, 7], guide: [4], art: "major", jazz: 0.15 },
    "6": { iv: [0, 4, 7, 9], guide: [4, 9], art: "major", jazz: 0 },
    "6/9": { iv: [0, 2, 4, 7, 9], guide: [4, 9], art: "major", jazz: 0.45 },
    "maj7": { iv: [0, 4, 7, 11], guide: [4, 11], art: "major", jazz: 0.65 },
    "maj9": { iv: [0, 2, 4, 7, 11], guide: [4, 11], art: "major", jazz: 1 },
    "7": { iv: [0, 4, 7, 10], guide: [4, 10], art: "dominant", jazz: 0 },
    "9": { iv: [0, 2, 4, 7, 10], guide: [4, 10], art: "dominant", jazz: 0.4 },
    "13": { iv: [0, 2, 4, 9, 10], guide: [4, 10], art: "dominant", jazz: 0.75 },
    "7b9": { iv: [0, 1, 4, 7, 10], guide: [4, 10], art: "dominant", jazz: 0.6 },
    "7#9": { iv: [0, 3, 4, 7, 10], guide: [4, 10], art: "dominant", jazz: 0.4 },
    "7sus": { iv: [0, 5, 7, 10], guide: [5, 10], art: "dominant", sus: true, jazz: 0.15 },
    "9sus": { iv: [0, 2, 5, 7, 10], guide: [5, 10], art: "dominant", sus: true, jazz: 0.8 },
    "m": { iv: [0, 3, 7], guide: [3], art: "minor", jazz: 0 },
    "m6": { iv: [0, 3, 7, 9], guide: [3, 9], art: "minor", jazz: 0.05 },
    "m7": { iv: [0, 3, 7, 10], guide: [3, 10], art: "minor", jazz: 0.1 },
    "m9": { iv: [0, 2, 3, 7, 10], guide: [3, 10], art: "minor", jazz: 0.85 },
    "m11": { iv: [0, 3, 5, 7, 10], guide: [3, 10], art: "minor", jazz: 1 },
    "m7b5": { iv: [0, 3, 6, 10], guide: [3, 6, 10], art: "minor", jazz: 0.5 },
    "dim7": { iv: [0, 3, 6, 9], guide: [3, 6], art: "diminished", jazz: 0 }
};
var SCHLICHT = { "maj": 1, "m": 1, "6": 1, "7": 1 };

// The names the link display gives the other devices' senders (designed).
var ANZEIGE_NAMEN = {
    VYX_Tessick: "VYX Tessick", VYX_Clambor: "Clambor", VYX_Marvish: "Marvish", VYX_Somnil: "Somnil",
    VYX_Mervok: "Mervok", VYX_Kettrin: "Kettrin", VYX_Vurmik: "Vurmik", VYX_Dabbit: "Dabbit",
    VYX_Morvane3: "Trivorn", VYX_Zintra: "Zintra", VYX_Quellin: "Quellin", VYX_Seq: "VYX"
};
