// Loaded after shim.js and before vandril.js: what the device script expects of its Max
// surroundings in this host. Display records, dialog requests, state pieces and parameter
// moves wait in lists the kernel harvests once per tick (__alles), a move of another
// module's parameter with the script time it was made at, last; the chain of modules
// after this one stands in for the Live object model; files are only the ones the kernel
// hands over (reading) or allows (writing).
var __anz = [];
var __dlg = [];
var __blob = [];
var __mod = [];
var __par_ = [];
var __dateien = {};
var __erlaubt = "";
var __blobNeu = false;
var __pblob = "";
var __KM = [];

function __aufzeichnen(a) {
    __anz.push(a);
    if (__anz.length > 4000) __anz.splice(0, 2000);
}

// ---- files ----
function File(pfad, modus) {
    this.pfad = String(pfad);
    this.modus = modus === undefined ? "read" : String(modus);
    this.position = 0;
    this.puffer = "";
    this.isopen = false;
    this.eof = 0;
    if (this.modus === "read") {
        if (__dateien.hasOwnProperty(this.pfad)) {
            this.isopen = true;
            this.eof = __dateien[this.pfad].length;
        }
    } else if (this.pfad === __erlaubt && __erlaubt !== "") this.isopen = true;
}
File.prototype.readstring = function (n) {
    if (!this.isopen || this.modus !== "read") return "";
    var t = __dateien[this.pfad].substr(this.position, n);
    this.position += t.length;
    return t;
};
File.prototype.writestring = function (s) { if (this.isopen && this.modus !== "read") this.puffer += String(s); };
File.prototype.readbytes = function () { return []; };
File.prototype.writebytes = function () {};
File.prototype.close = function () {
    if (this.isopen && this.modus !== "read") {
        __aufzeichnen(["__datei", this.pfad, this.puffer]);
        __erlaubt = "";
    }
    this.isopen = false;
};

// ---- named objects ----
function __benannt(name) {
    return {
        valid: true,
        getvalueof: function () { return name === "p_cyrrel" ? __pblob : undefined; },
        subpatcher: function () { return { getnamed: __benannt }; },
        message: function () {
            var a = Array.prototype.slice.call(arguments);
            if (name === "p_cyrrel") {
                if (a[0] === "set") { __blob = a.slice(1); __blobNeu = true; }
            } else if (name === "editor_bild") __aufzeichnen(["editor"].concat(a));
            else if (name === "mini" || name === "editor" || name === "status") __aufzeichnen([name].concat(a));
            else if (a[0] === "set" && typeof a[1] === "number" && isFinite(a[1])) __par_.push([name, a[1]]);
        }
    };
}
patcher.getnamed = __benannt;

// ---- chain model ----
function __kette(json) {
    try {
        var k = JSON.parse(String(json));
        __KM = k instanceof Array ? k : [];
    } catch (e) { __KM = []; }
}
function __modulVon(uid) {
    for (var i = 0; i < __KM.length; i++) if (__KM[i] && __KM[i].uid === uid) return __KM[i];
    return null;
}
function __parameterVon(id) {
    if (!(id >= 100000)) return null;
    var uid = Math.floor((id - 100000) / 1000), index = (id - 100000) % 1000, m = __modulVon(uid);
    if (!m) return null;
    if (index === 999) return { modul: m, index: 999, name: "Device On", wert: 1 };
    var p = m.p || [];
    for (var i = 0; i < p.length; i++)
        if (p[i] && p[i][0] === index) return { modul: m, index: index, name: String(p[i][1]), wert: Number(p[i][2]) };
    return null;
}

function LiveAPI(pfad) {
    this.path = pfad === undefined ? "" : String(pfad);
    this.id = this.path === "this_device" ? 1 : 0;
}
LiveAPI.prototype.get = function (k) {
    var id = Number(this.id), i;
    if (id === 1) {
        if (k === "canonical_parent") return ["id", 1000];
        if (k === "name") return ["Vandril"];
        if (k === "class_name") return ["MxDeviceMidiEffect"];
        if (k === "type") return [2];
        if (k === "can_have_chains") return [0];
        return [];
    }
    if (id === 1000) {
        if (k !== "devices") return [];
        var d = ["id", 1];
        for (i = 0; i < __KM.length; i++) d.push("id", 100 + __KM[i].uid);
        return d;
    }
    if (id >= 100 && id < 100000) {
        var m = __modulVon(id - 100);
        if (!m) return [];
        if (k === "class_name") return [m.inst === 1 || m.inst === true ? "MxDeviceInstrument" : "MxDeviceMidiEffect"];
        if (k === "type") return [m.inst === 1 || m.inst === true ? 1 : 2];
        if (k === "can_have_chains") return [0];
        if (k === "name") return [String(m.name)];
        if (k === "parameters") {
            var l = ["id", 100000 + m.uid * 1000 + 999], p = m.p || [];
            for (i = 0; i < p.length; i++) l.push("id", 100000 + m.uid * 1000 + p[i][0]);
            return l;
        }
        return [];
    }
    var q = __parameterVon(id);
    if (!q) return [];
    if (k === "original_name" || k === "name") return [q.name];
    if (k === "value") return [q.wert];
    if (k === "min") return [0];
    if (k === "max") return [1];
    return [];
};
LiveAPI.prototype.set = function (k) {
    if (k !== "value") return;
    var q = __parameterVon(Number(this.id));
    if (q) __mod.push(["frei", q.modul.uid, q.index, __now]);
};
LiveAPI.prototype.call = function () { return null; };

// ---- outlets: 0 MIDI and 1 bus words to the host, 2 the poles, 3 file dialogs ----
var __poleZiel = [null, null, null, null, null];
var __outletNativ = outlet;
// The native outlet is called with its arguments spelled out (it has no apply).
function __nativ(a) {
    switch (a.length) {
    case 2: return __outletNativ(a[0], a[1]);
    case 3: return __outletNativ(a[0], a[1], a[2]);
    case 4: return __outletNativ(a[0], a[1], a[2], a[3]);
    case 5: return __outletNativ(a[0], a[1], a[2], a[3], a[4]);
    case 6: return __outletNativ(a[0], a[1], a[2], a[3], a[4], a[5]);
    case 7: return __outletNativ(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    default: return __outletNativ(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    }
}
outlet = function (n) {
    var a = Array.prototype.slice.call(arguments, 1);
    if (n === 0 || n === 1) return __nativ(arguments);
    if (n === 3) { __dlg.push(a); return; }
    if (n !== 2) return;
    var m = /^(li|lv)([1-4])$/.exec(String(a[0]));
    if (!m) return;
    var k = Number(m[2]), z = __poleZiel[k];
    if (m[1] === "li") {
        if (z) __mod.push(["frei", z.modul.uid, z.index, __now]);
        var id = Number(a[a.length - 1]);
        __poleZiel[k] = id ? __parameterVon(id) : null;
    } else if (z) __mod.push(["wert", z.modul.uid, z.index, Number(a[1]), __now]);
};

// ---- state ----
function __zustandSetzen(stuecke) {
    if (!(stuecke instanceof Array)) return false;
    if (typeof __vandrilSpaet === "function" && !__vandrilBereit()) { __vandrilSpaet(stuecke); return false; }
    if (typeof __vandrilLaden !== "function" || !__vandrilLaden(stuecke)) return false;
    __blob = stuecke.filter(function (s) { return s !== "set" && s !== "-" && s !== ""; }).map(String);
    return true;
}
function __zustandText(text) {
    var s;
    try { s = JSON.parse(String(text)); } catch (e) { return false; }
    return __zustandSetzen(s);
}

// ---- harvest ----
function __zeilen(l, mitWert) {
    return l.map(function (e) { return e.map(String).join("\t"); }).join("\n");
}
function __alles() {
    if (__anz.length === 0 && __dlg.length === 0 && __mod.length === 0 && __par_.length === 0 && !__blobNeu) return "";
    var t = JSON.stringify(__anz) + "\x1e" + JSON.stringify(__dlg) + "\x1e" + __zeilen(__mod) + "\x1e" + __zeilen(__par_) +
        "\x1e" + (__blobNeu ? JSON.stringify(__blob) : "");
    __anz = []; __dlg = []; __mod = []; __par_ = []; __blobNeu = false;
    // ASCII only: the page bridge loses other characters.
    return t.replace(/[\u007f-\uffff]/g, function (c) { return "\\u" + ("000" + c.charCodeAt(0).toString(16)).slice(-4); });
}
function __anzHole() { var t = JSON.stringify(__anz); __anz = []; return t; }
function __dlgHole() { var t = JSON.stringify(__dlg); __dlg = []; return t; }
function __modHole() { var t = JSON.stringify(__mod); __mod = []; return t; }
function __parHole() { var t = JSON.stringify(__par_); __par_ = []; return t; }
function __blobHole() { return JSON.stringify(__blob); }
