// quellin's host objects: the four track stores, the page picture the motor fetches, the
// parameter objects the script reads and writes, the dictionaries of its data, and the
// entries the motor calls (__setp, __wert, __werteJson, __spurenHole, __spurenSetze).

var __SDAT = { sdat1: "", sdat2: "", sdat3: "", sdat4: "" };
var __uiB = { p: {}, r: {}, spur: {} }, __uiLeer = true;

function __uiMerke(a) {
    if (a[0] === "p") __uiB.p[a[1]] = a[2];
    else if (a[0] === "qsrest") __uiB.qs = a[1];
    else if (a[0] === "rt") {
        if (a[1] === "spur") __uiB.spur[a[2]] = a.slice(3);
        else __uiB.r[a[1]] = a.slice(2);
    } else return;
    __uiLeer = false;
}

function __uiHole() {
    if (__uiLeer) return "";
    var t = JSON.stringify(__uiB);
    __uiB = { p: {}, r: {}, spur: {} };
    __uiLeer = true;
    return t;
}

function __istParam(n) {
    return typeof KONFIG === "object" && KONFIG.params.some(function (q) { return q.id === n; });
}

this.patcher.getnamed = function (n) {
    if (__SDAT.hasOwnProperty(n)) {
        return {
            valid: true,
            getvalueof: function () { return __SDAT[n]; },
            message: function (m, v) { if (m === "set") __SDAT[n] = v === undefined ? "" : String(v); }
        };
    }
    if (n === "bild") return { valid: true, message: function () { __uiMerke(Array.prototype.slice.call(arguments)); } };
    if (n === "status") {
        return {
            valid: true,
            message: function (m, t) {
                if (m !== "set") return;
                __uiB.p.status = String(t);
                __uiLeer = false;
            }
        };
    }
    if (__istParam(n)) {
        return {
            valid: true,
            getvalueof: function () { return __werte[n]; },
            message: function (m, v) {
                if (m !== "float" && m !== "int" && m !== "set") return;
                var x = Number(v);
                __werte[n] = x;
                // A value the script writes comes back to it later, as from a host control.
                var t = new Task(function () { p(n, x); });
                t.schedule(0);
            }
        };
    }
    return { valid: false, getvalueof: function () { return undefined; }, message: function () {} };
};

function Dict(name) {
    if (name !== "presets" && name !== "skalen") throw new Error("unknown Dict " + name);
    this.name = name;
}

Dict.prototype.stringify = function () {
    return JSON.stringify(__QUELLIN.presets);
};

Dict.prototype.get = function (k) {
    if (this.name === "presets") return __QUELLIN.presets[k];
    var s = __QUELLIN.skalen.skalen;
    if (k === "namen") return s.map(function (x) { return x.n; });
    if (k === "katVon") return s.map(function (x) { return x.k; });
    if (k === "kat") return __QUELLIN.skalen.kategorien.slice();
    var m = /^(\d+)::([cnb])$/.exec(String(k));
    if (m && Number(m[1]) < s.length) {
        var e = s[Number(m[1])];
        return m[2] === "c" ? e.c.slice() : (m[2] === "n" ? e.n : (e.b || ""));
    }
    throw new Error("Dict key " + k);
};

function __setp(id, v) {
    __werte[id] = Number(v);
    p(id, Number(v));
}

function __wert(id) {
    if (id === "v_spur") return pv("v_spur", 1) - 1;
    return pv(id, 0);
}

function __werteJson() {
    var o = {};
    KONFIG.params.forEach(function (q) { o[q.id] = __wert(q.id); });
    return JSON.stringify(o);
}

function __spurenHole() {
    var t = [], voll = false;
    for (var i = 1; i <= 4; i++) {
        var s = __SDAT["sdat" + i];
        s = typeof s === "string" && s !== "M10000" ? s : "";
        if (s !== "") voll = true;
        t.push(s);
    }
    return voll ? t.join(",") : "";
}

// The tracks of a state text: each part is a track text or empty. A part that does not
// decode refuses the whole text, so a damaged state never replaces the tracks in use.
function __spurenSetze(t) {
    var teile = String(t).split(",");
    if (teile.length > 4) return false;
    while (teile.length < 4) teile.push("");
    for (var i = 0; i < 4; i++)
        if (teile[i] !== "" && spurDecode(teile[i]) === null) {
            status("Error: saved track " + (i + 1) + " is damaged; the tracks stay as they were.");
            return false;
        }
    aufnahmeAbbrechen();
    stimmenAus("p");
    for (var k = 0; k < 4; k++) {
        __SDAT["sdat" + (k + 1)] = teile[k] === "M10000" ? "" : teile[k];
        spurVomNutzer[k] = true;
    }
    spurenLaden();
    plaeneVerwerfen();
    if (bereitS) bildfrisch();
    return true;
}
