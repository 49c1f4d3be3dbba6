// dabbit's tables and its state text. The motor saves the row through Dabbit.encode and
// restores it through Dabbit.decode, so both live in this namespace.
var Dabbit = Dabbit || {};

// Step lengths in ticks of 1/192 quarter.
Dabbit.RATEN = [96, 48, 64, 32, 24];
Dabbit.RATEN_TEXT = ["1/8", "1/16", "1/8T", "1/16T", "1/32"];

// Groups of steps; every group start is accented.
Dabbit.METER = [[4, 4, 4, 4], [3, 3, 2], [2, 2, 3], [3, 2], [3, 3, 4, 3, 3], [5, 5, 6], [3, 2, 2, 3, 2],
                [2, 2, 2, 3], [4, 4, 4, 3], [3, 3, 3, 3, 2, 2], [7, 7], [2, 3, 2, 3, 2, 3]];

Dabbit.MODI = [["OCTATONIC H-W", [0, 1, 3, 4, 6, 7, 9, 10]], ["OCTATONIC W-H", [0, 2, 3, 5, 6, 8, 9, 11]],
               ["WHOLE TONE", [0, 2, 4, 6, 8, 10]], ["LIMITED 3", [0, 2, 3, 4, 6, 7, 8, 10, 11]],
               ["LIMITED 4", [0, 1, 2, 5, 6, 7, 8, 11]], ["LIMITED 6", [0, 2, 4, 5, 6, 8, 10, 11]],
               ["AEOLIAN", [0, 2, 3, 5, 7, 8, 10]], ["CHROMATIC", [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]]];

Dabbit.GRUND_REIHE = [0, 3, 5, 2, 7, -1, 9, 4, 6, 10, 7, 12, -1, 11, 14, 8];

// "DBB1" and sixteen two-digit lower-case hex values, ff for a rest.
Dabbit.encode = function (reihe) {
    var t = "DBB1";
    for (var i = 0; i < 16; i++) {
        var v = reihe && reihe[i] >= 0 && reihe[i] <= 15 ? reihe[i] | 0 : 255;
        t += (v < 16 ? "0" : "") + v.toString(16);
    }
    return t;
};

// The row of a state text, or null: "DBB1" anywhere, then 32 hex digits, each value
// 0..15 or ff.
Dabbit.decode = function (text) {
    var s = String(text), a = s.indexOf("DBB1");
    if (a < 0) return null;
    var z = s.substr(a + 4, 32);
    if (!/^[0-9a-fA-F]{32}$/.test(z)) return null;
    var reihe = [];
    for (var i = 0; i < 16; i++) {
        var v = parseInt(z.substr(2 * i, 2), 16);
        if (v === 255) reihe.push(-1);
        else if (v <= 15) reihe.push(v);
        else return null;
    }
    return reihe;
};
