// mervok's forms, left-hand patterns, right-hand styles and its 72 programs, and the
// masks' state text. The program list reads Mervok.PRESETS. The pattern tokens, the
// style values and every preset row are designed for this device (d: designed), so that
// each program plays something of its own.
var Mervok = Mervok || {};

// Chord qualities: intervals of third, seventh, fifth, sixth, ninth, thirteenth.
Mervok.QUALITAETEN = [
    { name: "7", t: [4, 10, 7, 9, 14, 21] },
    { name: "m7", t: [3, 10, 7, 9, 14, 21] },
    { name: "6", t: [4, 9, 7, 9, 14, 21] },
    { name: "\u00b07", t: [3, 9, 6, 9, 12, 12] }
];

// Forms: one chord a bar, "<semitones above the key><quality letter>" with d dominant,
// m minor, M major, o diminished.
Mervok.FORMS = [
    ["TWELVE BAR", "0d 5d 0d 0d 5d 5d 0d 0d 7d 5d 0d 7d"],
    ["QUICK FOUR", "0d 5d 0d 7d"],
    ["GOSPEL EIGHT", "0M 5M 0M 9d 2m 7d 0M 7d"],
    ["MINOR BLUES", "0m 5m 0m 0m 5m 5m 0m 0m 8d 7d 0m 7d"],
    ["DESCEND", "0m 10M 8M 7d"],
    ["VAMP", "0d 5d"],
    ["ONE CHORD", "0d"],
    ["EIGHT BAR", "0d 7d 5d 5d 0d 7d 0d 7d"],
    ["GOSPEL TURN", "0M 0d 5M 6o 0M 9d 2d 7d"],
    ["MINOR EIGHT", "0m 5m 0m 7d 0m 5m 7d 0m"],
    ["SIXTEEN BAR", "0d 0d 0d 0d 0d 0d 0d 0d 5d 5d 0d 0d 7d 5d 0d 7d"],
    ["SLOW TWELVE", "0d 5d 0d 0d 5d 6o 0d 9d 2m 7d 0d 7d"]
];

// Left patterns: a token for each of the twelve steps and the mask of the steps that
// play ("x" on). Tokens: 1 3 5 6 7 8 chord intervals, A chromatic approach to the next
// bar's root, U1-U3 the climb into it, C shell chord, P held root and octave, x+y a dyad.
Mervok.LEFT = [
    ["BOOGIE", "1 1 3 5 5 6 7 7 6 5 5 3", "x.xx.xx.xx.x"], // d
    ["WALK", "1 1 1 3 3 3 5 5 5 A A A", "x..x..x..x.."], // d
    ["PUMP", "1+5 1+5 1+6 1+5 1+5 1+6 1+5 1+5 1+6 1+5 1+5 1+6", "x.xx.xx.xx.x"], // d
    ["FIFTHS", "1+5 1+5 1+5 5+8 5+8 5+8 1+5 1+5 1+5 5+8 5+8 5+8", "x..x..x..x.."], // d
    ["GOSPEL", "P P P 5 5 5 C C C U1 U2 U3", "x.....x..xxx"], // d
    ["STRIDE", "1+8 1 1 C C C 5 5 5 C C C", "x..x..x..x.."], // d
    ["HABANERA", "1 1 1 1 5 5 8 8 8 5 5 5", "x...x.x..x.."], // d
    ["PEDAL", "P P P P P P P P P P P P", "x.....x....."], // d
    ["WALK UP", "1 1 1 3 3 3 5 5 5 U1 U2 U3", "x..x..x..xxx"], // d
    ["SLOW DRAG", "1+5 1 1 1 1 3 1+5 5 5 5 5 A", "x....xx....x"] // d
];

// Right styles: twelve values, 1 a call, 2 the choir's answer.
Mervok.RIGHT = [
    ["STAB", "000100200100"], // d
    ["CRUSH", "100000100020"], // d
    ["TREMOLO", "100100100100"], // d
    ["BLOCK", "100100100200"], // d
    ["AMEN", "000000100200"], // d
    ["COMP", "001001001001"], // d
    ["ROLL", "100000100000"], // d
    ["RUN", "100100000100"], // d
    ["SIXTHS", "100101100100"], // d
    ["RIFF", "101101001001"] // d
];

Mervok.FEELS = ["12/8", "SHUFFLE"];

// Programs, one row each: name | form left right feel | heat crush choir layback |
// choir answer steps | stop bars | left toggles | right call steps (lists of numbers).
Mervok.ZEILEN = [
    ["CHURCH", [
        "Sunday Rise|2 4 4 0|30 20 75 25|9 10|7||6",
        "Back Pew|8 5 3 0|25 15 60 30|9|||0 3 6",
        "Corner Pew|2 7 8 0|20 10 70 20|10|3 7||0 3 5 6",
        "Hallway Light|8 4 5 1|15 5 55 35|11||3|2 5 8",
        "Red Carpet|2 5 4 0|45 30 85 15|9 11|7||6",
        "Tambourine Hush|0 4 3 1|35 25 50 25|9||9|0 3 6",
        "Balcony Choir|8 7 4 0|10 5 95 40|3 9|||0 6",
        "Stained Glass|2 8 8 0|30 20 65 20|10||6|0 3 5 6",
        "Candle Row|9 7 3 0|20 15 60 45|9|7||0 3 6",
        "Good Morning Room|2 4 5 1|40 35 70 10|11||2|2 5 8",
        "Offering Plate|8 5 4 0|50 40 80 30|9 10|3||6",
        "Hymnal Steps|2 8 3 0|25 10 90 25|9|7 3|0|0 3 6"
    ]],
    ["CLUB", [
        "Basement Lamp|0 1 5 1|40 45 30 50|||3|2 5 8 11",
        "Smoke Ring|11 1 0 1|35 50 40 60|6|11||3 9",
        "Late Set|0 0 1 1|55 60 25 35|10|||0 6",
        "Velvet Rope|3 1 5 0|30 40 35 55|||6|2 5 8 11",
        "Small Hours|11 9 0 0|20 30 45 70|6|11||3 9",
        "Coat Check|0 1 3 1|45 35 20 40|9|||0 3 6",
        "Brass Door|7 0 2 1|60 50 15 20||7||0 3 6 9",
        "Back Booth|3 9 1 0|35 55 30 65|10|||0 6",
        "Neon Hum|5 1 5 1|25 25 20 45||||2 5 8 11",
        "Spotlight Dust|0 5 7 1|50 45 35 30|6|3 11||0 3 9",
        "Cardboard Moon|11 1 8 0|30 35 50 50|9||0|0 3 5 6",
        "Encore Haze|0 0 9 1|65 55 40 25|||11|0 2 3 5 8 11"
    ]],
    ["ROAD", [
        "Night Bus|1 2 2 1|55 40 20 15||||0 3 6 9",
        "Tour Van|7 0 6 1|65 45 25 10|||5|0 6",
        "Gas Station|10 3 9 0|50 30 30 20|6|15||0 2 3 5 8 11",
        "Dust Highway|1 2 0 1|70 55 15 15|6|||3 9",
        "Motel Neon|7 3 2 0|45 35 35 30|9|7||0 3 6",
        "Long Haul|10 0 7 1|60 40 20 20|6|7 15||0 3 9",
        "Rest Stop|5 3 6 0|30 20 45 35|9|||0 6",
        "Tail Lights|1 0 9 1|75 65 10 10||||0 2 3 5 8 11",
        "Rain on Tin|7 2 2 1|40 50 30 25|9||8|0 3 6",
        "Dawn Shift|10 3 0 0|35 25 50 40|6|||3 9",
        "Mile Marker|1 8 7 1|55 35 25 15|6|3||0 3 9",
        "Flat Tire|6 2 1 1|80 70 20 20|10||2|0 6"
    ]],
    ["PARLOR", [
        "Linen Lantern|4 6 8 0|20 15 40 30|9|||0 3 5 6",
        "Cedar Step|9 8 3 0|25 20 35 25|9|7||0 3 6",
        "Brass Thimble|4 5 7 0|35 30 20 20|6|||0 3 9",
        "Ink Well Hall|9 6 8 1|30 25 45 35|10|||0 3 5 6",
        "Copper Latch|4 8 3 0|45 40 30 15|9|3||0 3 6",
        "Maple Cellar|9 5 7 0|40 35 25 30|6|7||0 3 9",
        "Quiet Ferry|4 6 5 0|15 10 55 45|||1|2 5 8 11",
        "Salt Chapel|9 4 8 0|20 15 70 30|10|7||0 3 5 6",
        "Velvet Gravel|4 8 7 1|50 45 20 20|6|||0 3 9",
        "Chalk Window|9 6 3 0|25 20 40 40|9||4|0 3 6",
        "Pine Lantern|4 5 8 1|30 25 35 25|10|3||0 3 5 6",
        "Soft Anvil|9 8 7 0|55 50 30 15|6|3 7|6|0 3 9"
    ]],
    ["GARDEN", [
        "Morning Dew|5 7 5 0|10 5 45 35|||3|2 5 8 11",
        "Bee Hum|6 3 6 0|15 10 30 25|9|||0 6",
        "Wicker Chair|5 9 8 0|20 10 50 45|10|||0 3 5 6",
        "Sprinkler Tick|6 2 5 1|25 15 20 20||||2 5 8 11",
        "Trellis Climb|5 8 6 0|20 15 40 30|9|||0 6",
        "Peach Tree|6 7 8 0|10 5 60 40|10||9|0 3 5 6",
        "Gravel Path|5 3 2 1|30 20 25 20|9|||0 3 6",
        "Lemon Wind|6 9 5 0|15 10 35 55||||2 5 8 11",
        "Birdbath|5 7 6 0|5 5 55 35|9|1||0 6",
        "Kite String|6 8 9 1|35 20 25 15|||0|0 2 3 5 8 11",
        "Porch Swing|5 9 3 1|20 15 45 50|9|||0 3 6",
        "Clover Field|6 3 8 0|25 15 65 30|10||6|0 3 5 6"
    ]],
    ["DOCKS", [
        "Crane Shadow|3 9 1 0|45 65 30 50|10|11||0 6",
        "Tide Table|11 1 9 1|50 55 20 40|||6|0 2 3 5 8 11",
        "Rope Burn|4 9 1 1|60 75 25 35|10|||0 6",
        "Fog Horn|3 7 0 0|30 50 55 60|6|3 11||3 9",
        "Rust Bucket|11 0 9 1|70 65 15 25||||0 2 3 5 8 11",
        "Cargo Net|4 1 7 0|40 45 35 45|6|3||0 3 9",
        "Salt Lamp|3 6 0 0|35 40 45 55|6||4|3 9",
        "Night Ferry|11 9 7 1|45 60 30 50|6|||0 3 9",
        "Anchor Chain|4 1 1 1|55 70 20 30|10|1||0 6",
        "Wet Planks|3 0 9 0|65 60 25 35|||11|0 2 3 5 8 11",
        "Last Whistle|11 6 1 0|40 55 40 45|10|7 11||0 6",
        "Pier Lights|4 9 7 0|30 45 50 65|6|||0 3 9"
    ]]
];

// A list of step numbers from a row field.
Mervok.schritte = function (text) {
    var t = String(text).split(/\s+/), a = [];
    for (var i = 0; i < t.length; i++) if (t[i] !== "" && isFinite(Number(t[i]))) a.push(Number(t[i]));
    return a;
};

Mervok.PRESETS = [];
Mervok.ZEILEN.forEach(function (gruppe) {
    gruppe[1].forEach(function (zeile) {
        var f = zeile.split("|"), a = f[1].split(" ").map(Number), b = f[2].split(" ").map(Number);
        Mervok.PRESETS.push({
            d: 1, name: f[0].toUpperCase(), group: gruppe[0],
            form: a[0], left: a[1], right: a[2], feel: a[3], heat: b[0], crush: b[1], choir: b[2], layback: b[3],
            choirSteps: Mervok.schritte(f[3]), stopBars: Mervok.schritte(f[4]),
            leftToggles: Mervok.schritte(f[5]), rightCalls: Mervok.schritte(f[6])
        });
    });
});

// --- masks ----------------------------------------------------------------------------
// L: 12 on/off steps of the left hand, R: 12 values 0..2 of the right, S: 16 stop bars.

Mervok.leftMask = function (n) {
    var m = (Mervok.LEFT[n] || Mervok.LEFT[0])[2], l = [];
    for (var i = 0; i < 12; i++) l.push(m.charAt(i) === "x" ? 1 : 0);
    return l;
};

Mervok.rightMask = function (n) {
    var m = (Mervok.RIGHT[n] || Mervok.RIGHT[0])[1], r = [];
    for (var i = 0; i < 12; i++) r.push(Number(m.charAt(i)) || 0);
    return r;
};

function mervokHex(v, stellen) {
    var t = (v >>> 0).toString(16);
    while (t.length < stellen) t = "0" + t;
    return t;
}

// "MRV1", then 3 hex digits of L, 6 of R (2 bits a step), 4 of S.
Mervok.encode = function (m) {
    var l = 0, r = 0, s = 0, i;
    for (i = 0; i < 12; i++) {
        if (m.L[i]) l |= 1 << i;
        r |= (Math.max(0, Math.min(2, m.R[i] | 0))) << (2 * i);
    }
    for (i = 0; i < 16; i++) if (m.S[i]) s |= 1 << i;
    return "MRV1" + mervokHex(l, 3) + mervokHex(r, 6) + mervokHex(s, 4);
};

// The masks of the first "MRV1" in a text, or null when its 13 digits are not all
// lower-case hexadecimal or a right-hand value is above 2.
Mervok.decodeAll = function (text) {
    text = String(text);
    var a = text.indexOf("MRV1");
    if (a < 0) return null;
    var z = text.substr(a + 4, 13);
    if (!/^[0-9a-f]{13}$/.test(z)) return null;
    var l = parseInt(z.substr(0, 3), 16), r = parseInt(z.substr(3, 6), 16), s = parseInt(z.substr(9, 4), 16);
    var m = { L: [], R: [], S: [] }, i;
    for (i = 0; i < 12; i++) {
        var w = (r >>> (2 * i)) & 3;
        if (w > 2) return null;
        m.L.push((l >>> i) & 1);
        m.R.push(w);
    }
    for (i = 0; i < 16; i++) m.S.push((s >>> i) & 1);
    return m;
};
