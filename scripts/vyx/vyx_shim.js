// The patcher objects vyx.js was written against, on top of shim.js: outlets split into
// MIDI bytes, bus words, page lists and the look-ahead collection; dictionaries over the
// script data; virtual files; parameter objects that take the script's own parameter path.

var __W = __werte;
var __ui = typeof __ui === "number" ? __ui : 0;
var __DATEIEN = {};
var __coll = { C: {}, L: -1, kalt: 0 };
var __nativOutlet = outlet;
// The native outlet is callable but no Function, so it has no apply of its own.
function __nativ(worte) { return Function.prototype.apply.call(__nativOutlet, null, worte); }

// Running-status reader: raw bytes in, complete "m" messages out.
var __mb = { status: 0, laenge: 0, daten: [] };
// Notes that went out and have not ended, "channel:key" -> count, so that a stop can end
// every one of them, also those whose note-off still waited in the collection.
var __klingend = {};
function __notenBuch(st, a, b) {
    var typ = st & 0xF0, k = (st & 15) + ":" + a;
    if (typ === 0x90 && b > 0) __klingend[k] = (__klingend[k] || 0) + 1;
    else if ((typ === 0x80 || typ === 0x90) && __klingend[k]) { if (--__klingend[k] <= 0) delete __klingend[k]; }
}
function __alleNotenAus() {
    for (var k in __klingend) {
        if (!__klingend.hasOwnProperty(k)) continue;
        var t = k.split(":");
        for (var n = __klingend[k]; n > 0; n--) __nativOutlet(0, "m", 0x80 | Number(t[0]), Number(t[1]), 0);
    }
    __klingend = {};
}
function __byte(b) {
    b = b & 0xff;
    if (b >= 0xF8) { __nativOutlet(0, "m", b); return; }
    if (b >= 0x80) {
        __mb.daten = [];
        if (b >= 0xF0) { __mb.status = 0; __nativOutlet(0, "m", b); return; }
        __mb.status = b;
        __mb.laenge = (b >= 0xC0 && b <= 0xDF) ? 1 : 2;
        return;
    }
    if (__mb.status === 0) return;
    __mb.daten.push(b);
    if (__mb.daten.length >= __mb.laenge) {
        if (__mb.laenge === 1) __nativOutlet(0, "m", __mb.status, __mb.daten[0]);
        else {
            __notenBuch(__mb.status, __mb.daten[0], __mb.daten[1]);
            __nativOutlet(0, "m", __mb.status, __mb.daten[0], __mb.daten[1]);
        }
        __mb.daten = [];
    }
}

outlet = function (nr) {
    var i;
    if (nr === 0) {
        for (i = 1; i < arguments.length; i++)
            if (typeof arguments[i] === "number") __byte(arguments[i]);
        return;
    }
    if (nr === 1) {
        __nativ(Array.prototype.slice.call(arguments));
        return;
    }
    if (nr === 3) {
        var w = arguments[1];
        if (w === "store") __coll.C[arguments[2]] = Array.prototype.slice.call(arguments, 3);
        else if (w === "remove") delete __coll.C[arguments[2]];
        else if (w === "clear") __coll.C = {};
        return;
    }
    if (__ui === 1) {
        var a = ["o" + nr];
        for (i = 1; i < arguments.length; i++) a.push(arguments[i]);
        __nativ([0].concat(a));
    }
};

// Page list "ui", name, words...
function __seite() {
    if (__ui !== 1) return;
    __nativ([0, "ui"].concat(Array.prototype.slice.call(arguments)));
}

function __pos(n) {
    n = Number(n);
    if (n !== n) return;
    var c = __coll, K;
    if (c.L === -1) K = n;
    else if (n < c.L) K = c.kalt + 1;
    else K = c.kalt + (n - c.L);
    var d = K - c.kalt;
    if (c.L !== -1 && d >= 1 && d <= 192) {
        for (var k = c.kalt + 1; k <= K; k++) {
            var b = c.C[k];
            if (b) { delete c.C[k]; for (var j = 0; j < b.length; j++) __byte(b[j]); }
        }
    }
    c.kalt = K;
    c.L = n;
    if (typeof pos === "function") pos(n);
}

function __run(v) {
    if (Number(v) === 1) __coll.L = -1;
    if (typeof run === "function") run(Number(v));
}

__tempo = function (v) { if (typeof tempo === "function") tempo(v); };
function __zeit(a, b) { if (typeof zeit === "function") zeit(a, b); }

function Dict(name) { this.name = name; }
Dict.prototype.get = function (key) {
    var t = __SD[this.name];
    if (t === undefined || t === null) return null;
    var v = t[key];
    if (v === undefined) {
        var teile = String(key).split("::");
        if (teile.length === 2 && t[teile[0]] !== undefined && t[teile[0]] !== null) v = t[teile[0]][teile[1]];
    }
    if (v === undefined || v === null) return null;
    if (typeof v === "object" && !Array.isArray(v)) return __dictObjekt(v);
    return v;
};
function __dictObjekt(o) {
    return { stringify: function () { return JSON.stringify(o); },
             get: function (f) { var v = o[f]; return v === undefined ? null : v; } };
}

function __utf8(s) { return unescape(encodeURIComponent(s)); }
function __vonUtf8(b) { try { return decodeURIComponent(escape(b)); } catch (e) { return b; } }

function File(pfad, modus) {
    this.pfad = String(pfad);
    if (!__DATEIEN.hasOwnProperty(this.pfad) && (modus === "readwrite" || modus === "write")) __DATEIEN[this.pfad] = "";
    this.isopen = __DATEIEN.hasOwnProperty(this.pfad);
    this.position = 0;
}
Object.defineProperty(File.prototype, "eof", {
    get: function () { return this.isopen ? __utf8(__DATEIEN[this.pfad]).length : 0; },
    set: function (n) { if (this.isopen) __DATEIEN[this.pfad] = __vonUtf8(__utf8(__DATEIEN[this.pfad]).substring(0, n)); }
});
File.prototype.readstring = function (n) {
    if (!this.isopen) return "";
    var b = __utf8(__DATEIEN[this.pfad]).substr(this.position, n);
    this.position += b.length;
    return __vonUtf8(b);
};
File.prototype.readbytes = function (n) {
    var s = this.isopen ? __utf8(__DATEIEN[this.pfad]).substr(this.position, n) : "", r = [];
    this.position += s.length;
    for (var i = 0; i < s.length; i++) r.push(s.charCodeAt(i));
    return r;
};
File.prototype.writestring = function (s) {
    if (!this.isopen) return;
    var alt = __utf8(__DATEIEN[this.pfad]), neu = __utf8(String(s)).substring(0, 32767);
    alt = alt.substring(0, this.position) + neu + alt.substring(this.position + neu.length);
    this.position += neu.length;
    __DATEIEN[this.pfad] = __vonUtf8(alt);
};
File.prototype.writeline = function (s) { this.writestring(String(s) + "\n"); };
File.prototype.close = function () {};

this.patcher = {
    filepath: "",
    getnamed: function (name) {
        return {
            valid: __W.hasOwnProperty(name) || __ui === 1,
            getvalueof: function () { return __W[name]; },
            subpatcher: function () { return null; },
            message: function () {
                var m = arguments[0], v = arguments[1];
                if (__W.hasOwnProperty(name) && (m === "int" || m === "float")) {
                    if (__W[name] !== v) { __W[name] = v; if (typeof p === "function") p(name, v); }
                } else if (__W.hasOwnProperty(name) && m === "set") {
                    __W[name] = v;
                } else {
                    __seite.apply(null, [name].concat(Array.prototype.slice.call(arguments)));
                }
            }
        };
    }
};

var __PRESETDATEI = "/quib/VYX-Presets.json";

function __zustandText() {
    var t = __DATEIEN.hasOwnProperty(__PRESETDATEI) ? __DATEIEN[__PRESETDATEI] : "";
    return JSON.stringify({ v: 1, presets: t });
}

function __setzeZustand(t) {
    var o;
    try { o = JSON.parse(String(t)); } catch (e) { return; }
    if (o === null || typeof o !== "object" || o.v !== 1 || typeof o.presets !== "string") return;
    __DATEIEN[__PRESETDATEI] = o.presets;
    if (typeof presetsLesen === "function") presetsLesen();
}

for (var __k in __SD.init) if (__SD.init.hasOwnProperty(__k)) __W[__k] = __SD.init[__k];
