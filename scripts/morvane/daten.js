// morvane's tables: the parameter rows (PDEF, in page order), its own scales and the
// named degree rows its presets are drawn from. "l" lists a choice row's labels by value.

var PDEF = [
    { k: "o_stair", n: "Stair", mn: -7, mx: 7, d: 1 },
    { k: "o_dir", n: "Direction", mn: 0, mx: 1, d: 0, l: ["Up", "Down"] },
    { k: "o_fold", n: "Fold", mn: 0, mx: 1, d: 0, l: ["Wrap", "Mirror"] },
    { k: "o_voices", n: "Voices", mn: 1, mx: 5, d: 3 },
    { k: "o_lo", n: "Range Low", mn: 0, mx: 127, d: 36 },
    { k: "o_hi", n: "Range High", mn: 0, mx: 127, d: 84 },
    { k: "o_vel", n: "Velocity", mn: 0, mx: 200, d: 100 },
    { k: "o_rate", n: "Rate", mn: 0, mx: 10, d: 5,
      l: ["1/32", "1/16T", "1/16", "1/8T", "1/16.", "1/8", "1/4T", "1/8.", "1/4", "1/4.", "1/2"] },
    { k: "o_swing", n: "Swing", mn: 0, mx: 75, d: 0 },
    { k: "o_len", n: "Length", mn: 2, mx: 32, d: 16 },
    { k: "o_restart", n: "Restart", mn: 0, mx: 2, d: 0, l: ["Off", "Bar", "Phrase"] },
    { k: "o_phrase", n: "Phrase Bars", mn: 1, mx: 16, d: 4 },
    { k: "o_hor", n: "Horizon", mn: 0, mx: 100, d: 0 },
    { k: "o_morph", n: "Morph", mn: 0, mx: 100, d: 0 },
    { k: "o_mmode", n: "Morph Mode", mn: 0, mx: 3, d: 0, l: ["Mix", "Rotate", "Mirror", "Swap"] },
    { k: "o_mchain", n: "Morph Chain", mn: 1, mx: 4, d: 1 },
    { k: "o_mret", n: "Morph Return", mn: 0, mx: 16, d: 0 },
    { k: "o_seed", n: "Seed", mn: 0, mx: 999, d: 1 },
    { k: "o_dn", n: "Day Night", mn: 0, mx: 1, d: 1 },
    { k: "o_night", n: "Night", mn: 0, mx: 100, d: 70 },
    { k: "o_ninv", n: "Night Invert", mn: 0, mx: 1, d: 0 },
    { k: "o_glint", n: "Glint", mn: 0, mx: 100, d: 60 },
    { k: "o_gint", n: "Glint Interval", mn: 0, mx: 3, d: 0, l: ["Octave", "Fifth", "Third", "Cluster"] },
    { k: "o_in", n: "Input", mn: 0, mx: 4, d: 0, l: ["Off", "Transpose", "Latch", "Gate", "Thru"] },
    { k: "n_skala", n: "Scale", mn: 0, mx: 23, d: 0 },
    { k: "n_root", n: "Root", mn: 0, mx: 127, d: 48 },
    { k: "o_folgen", n: "Follow", mn: 0, mx: 1, d: 1 },
    { k: "o_stumm", n: "Mute", mn: 0, mx: 1, d: 0 }
];

// Twelve rows per walker, then the pedal as the last row.
var WALKER_NAMEN = ["Alpha", "Beta", "Gamma"];
(function () {
    var pfade = ["Forward", "Backward", "Pendulum", "Random", "Jumper"];
    var formen = ["None", "Retro", "Invert", "Retro-Inv"];
    var init = {
        on: [1, 0, 0], path: [0, 1, 0], div: [1, 3, 1], poly: [1, 4, 4], tr: [0, 2, 0], oct: [0, 0, -2]
    };
    ["a", "b", "g"].forEach(function (x, w) {
        var n = WALKER_NAMEN[w];
        PDEF.push({ k: "w" + x + "_on", n: n + " On", mn: 0, mx: 1, d: init.on[w] });
        PDEF.push({ k: "w" + x + "_path", n: n + " Path", mn: 0, mx: 4, d: init.path[w], l: pfade });
        PDEF.push({ k: "w" + x + "_jump", n: n + " Jump", mn: 1, mx: 7, d: 3 });
        PDEF.push({ k: "w" + x + "_div", n: n + " Divider", mn: 1, mx: 8, d: init.div[w] });
        PDEF.push({ k: "w" + x + "_poly", n: n + " Polymeter", mn: 1, mx: 8, d: init.poly[w] });
        PDEF.push({ k: "w" + x + "_off", n: n + " Offset", mn: 0, mx: 31, d: 0 });
        PDEF.push({ k: "w" + x + "_tr", n: n + " Transform", mn: 0, mx: 3, d: init.tr[w], l: formen });
        PDEF.push({ k: "w" + x + "_oct", n: n + " Octave", mn: -3, mx: 3, d: init.oct[w] });
        PDEF.push({ k: "w" + x + "_vel", n: n + " Velocity", mn: 0, mx: 200, d: 100 });
        PDEF.push({ k: "w" + x + "_gate", n: n + " Gate", mn: 10, mx: 200, d: 100 });
        PDEF.push({ k: "w" + x + "_ch", n: n + " Channel", mn: 1, mx: 16, d: 1 });
        PDEF.push({ k: "w" + x + "_tp", n: n + " Transpose", mn: -24, mx: 24, d: 0 });
    });
    PDEF.push({ k: "o_pedal", n: "Pedal", mn: 0, mx: 100, d: 0 });
})();

// Beats per base step of each Rate value.
var RATE_BEATS = [0.125, 1 / 6, 0.25, 1 / 3, 0.375, 0.5, 2 / 3, 0.75, 1, 1.5, 2];

// Own scales: name, then the cents above the root, the last one being the period.
var SKALEN = [
    ["Major", [200, 400, 500, 700, 900, 1100, 1200]],
    ["Minor", [200, 300, 500, 700, 800, 1000, 1200]],
    ["Dorian", [200, 300, 500, 700, 900, 1000, 1200]],
    ["Phrygian", [100, 300, 500, 700, 800, 1000, 1200]],
    ["Lydian", [200, 400, 600, 700, 900, 1100, 1200]],
    ["Mixolydian", [200, 400, 500, 700, 900, 1000, 1200]],
    ["Locrian", [100, 300, 500, 600, 800, 1000, 1200]],
    ["Harmonic minor", [200, 300, 500, 700, 800, 1100, 1200]],
    ["Melodic minor", [200, 300, 500, 700, 900, 1100, 1200]],
    ["Major pentatonic", [200, 400, 700, 900, 1200]],
    ["Minor pentatonic", [300, 500, 700, 1000, 1200]],
    ["Blues", [300, 500, 600, 700, 1000, 1200]],
    ["Whole tone", [200, 400, 600, 800, 1000, 1200]],
    ["Chromatic", [100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200]],
    ["Hungarian minor", [200, 300, 600, 700, 800, 1100, 1200]],
    ["Double harmonic", [100, 400, 500, 700, 800, 1100, 1200]],
    ["Phrygian dominant", [100, 400, 500, 700, 800, 1000, 1200]],
    ["Octatonic W-H", [200, 300, 500, 600, 800, 900, 1100, 1200]],
    ["Octatonic H-W", [100, 300, 400, 600, 700, 900, 1000, 1200]],
    ["Hirajoshi", [200, 300, 700, 800, 1200]],
    ["In-Sen", [100, 500, 700, 1000, 1200]],
    ["Augmented", [300, 400, 700, 800, 1100, 1200]],
    ["Prometheus", [200, 400, 600, 900, 1000, 1200]],
    ["Diminished 7th", [300, 600, 900, 1200]]
];

// The step fields: range and initial value.
var FELDER = {
    on: [0, 1, 1], deg: [-24, 24, 0], vel: [1, 127, 100], gate: [5, 100, 80],
    tie: [0, 1, 0], prob: [0, 100, 100], rat: [1, 4, 1], mic: [-50, 50, 0]
};
var FELD_NAMEN = ["on", "deg", "vel", "gate", "tie", "prob", "rat", "mic"];

// Degree rows many presets share.
var REIHEN = {
    rise: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15],
    tri: [0, 2, 4, 7, 4, 2, 0, 2, 4, 7, 9, 7, 4, 2, 0, -3],
    fifths: [0, 4, 1, 5, 2, 6, 3, 7],
    hang: [0, 2, 4, 6, 7, 6, 4, 2],
    slow: [0, 4, 7, 11, 9, 5, 2, 4],
    bass: [0, 0, 7, 0, 5, 0, 7, 3],
    zig: [0, 3, 1, 4, 2, 5, 3, 6]
};
