// amdrel's own layer over shim.js, loaded after the script: its data as Dicts, no panel
// objects, the panel talk routed to the page buffer, and the start values.

this.patcher = {
    filepath: "",
    getnamed: function () { return null; }
};

function Dict(name) {
    this.name = String(name);
}

Dict.prototype.get = function (k) {
    k = String(k);
    var d = __AMDREL;
    if (this.name === "tonleiter") {
        if (k === "keys") return Object.keys(d.tonleiter);
        if (d.tonleiter.hasOwnProperty(k)) return d.tonleiter[k];
    } else if (this.name === "presets") {
        if (k === "std") {
            var s = {};
            for (var id in d.presets.std) s[id] = d.presets.std[id];
            Object.defineProperty(s, "stringify", { value: function () { return JSON.stringify(d.presets.std); } });
            return s;
        }
        if (d.presets.hasOwnProperty(k)) return d.presets[k];
    } else if (this.name === "skalen") {
        var sk = d.skalen.skalen;
        if (k === "namen") return sk.map(function (s) { return s.n; });
        if (k === "kat") return d.skalen.kategorien;
        if (k === "katVon") return sk.map(function (s) { return s.k; });
        if (k === "katInfo") return d.skalen.katinfo;
        var m = /^(\d+)::([cnb])$/.exec(k);
        if (m && Number(m[1]) < sk.length) return sk[Number(m[1])][m[2]];
    }
    throw new Error("Dict key " + k);
};

var __bild = [];
function sag(name, verb) {
    var rest = Array.prototype.slice.call(arguments, 1);
    if (name === "bild") {
        if (__bild.length < 4000) __bild.push(rest);
        return;
    }
    if ((verb === "float" || verb === "int") && PDEF.hasOwnProperty(name)) p(name, arguments[2]);
}

function __bildHole() {
    var t = JSON.stringify(__bild);
    __bild = [];
    return t;
}

function __startwerte() {
    __AMDREL.params.forEach(function (q) { p(q.id, q.start); });
}
