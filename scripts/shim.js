// The Max objects the device scripts expect, imitated on virtual time. Nothing runs by
// itself: the host sets __now and calls __lauf for the tasks that are due. Only outlet
// and __post are native.

var __now = 0;
var __rs = 1;
var __tempo = 120;
var __laeuft = 0;
var __spur = 0;
var __sig = [4, 4];
var __werte = {};
var autowatch = 0;
var inlets = 1;
var outlets = 4;
var __tasks = [];
var __tseq = 0;
// Task runs per __lauf call: a task that reschedules itself without delay must not
// hold the worker; what is still due runs on the next call.
var __LAUF_MAX = 10000;
var __PW = {
    p_skala: "skala", p_grund: "grund", p_okt: "okt", p_fremd: "fremd", p_modus: "modus",
    p_sect: "sect", p_takt: "takt", p_pnr: "pnr", p_ziel: "ziel"
};

// xorshift32, so that a run repeats exactly for a given seed.
Math.random = function () {
    var x = __rs | 0;
    if (x === 0) x = 0x9E3779B9 | 0;
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    __rs = x;
    return (x >>> 0) / 4294967296;
};

Date.now = function () {
    return 1795000000000 + Math.floor(__now);
};

function post() {}
function messnamed() {}
function error() {}

function __fehler(t) {
    try { __post(t); } catch (e) {}
}

function Task(fn, ctx) {
    this.fn = fn;
    this.ctx = ctx === undefined ? null : ctx;
    this.interval = 500;
    this.__t = null;
    this.__rep = 0;
    this.running = 0;
    this.__s = 0;
}

Task.prototype.cancel = function () {
    var i = __tasks.indexOf(this);
    if (i >= 0) __tasks.splice(i, 1);
    this.__t = null;
    this.__rep = 0;
    this.running = 0;
};

Task.prototype.freepeer = function () {
    this.cancel();
};

Task.prototype.schedule = function (ms) {
    this.cancel();
    var d = 0;
    if (ms !== undefined) {
        d = Number(ms);
        if (d !== d) d = 0;
        d = Math.max(0, d);
    }
    this.__t = __now + d;
    this.__s = __tseq++;
    this.running = 1;
    __tasks.push(this);
};

Task.prototype.repeat = function (n) {
    this.cancel();
    this.__rep = n === undefined ? -1 : n;
    this.__t = __now + this.interval;
    this.__s = __tseq++;
    this.running = 1;
    __tasks.push(this);
};

Task.prototype.execute = function () {
    this.fn.call(this.ctx);
};

function __naechste() {
    if (__tasks.length === 0) return -1;
    var t = __tasks[0].__t;
    for (var i = 1; i < __tasks.length; i++)
        if (__tasks[i].__t < t) t = __tasks[i].__t;
    return t;
}

function __lauf(ms) {
    var n = 0;
    while (n < __LAUF_MAX) {
        var best = null;
        for (var i = 0; i < __tasks.length; i++) {
            var t = __tasks[i];
            if (t.__t <= ms && (best === null || t.__t < best.__t ||
                                (t.__t === best.__t && t.__s < best.__s)))
                best = t;
        }
        if (best === null) break;
        if (best.__t > __now) __now = best.__t;
        if (best.__rep !== 0) {
            best.__t += best.interval;
            best.__s = __tseq++;
            if (best.__rep > 0) best.__rep -= 1;
        } else {
            __tasks.splice(__tasks.indexOf(best), 1);
            best.__t = null;
            best.running = 0;
        }
        try {
            best.fn.call(best.ctx);
        } catch (e) {
            __fehler("Task: " + e);
        }
        n++;
    }
    return n;
}

function __setp(id, v) {
    __werte[id] = v;
    if (typeof p === "function") p(id, v);
}

this.patcher = {
    filepath: "",
    getnamed: function (vn) {
        return {
            valid: true,
            getvalueof: function () {
                return __werte[vn];
            },
            message: function (m, v) {
                if (m === "set") {
                    __werte[vn] = v;
                } else if (m === "float" || m === "int") {
                    __werte[vn] = v;
                    if (__PW.hasOwnProperty(vn) && typeof p === "function") p(__PW[vn], v);
                }
            }
        };
    }
};

function LiveAPI(path) {
    this.path = path === "this_device" ? "live_set tracks " + __spur + " devices 0" : path;
    this.id = 0;
}

LiveAPI.prototype.get = function (k) {
    if (this.path === "live_set") {
        if (k === "tempo") return [__tempo];
        if (k === "is_playing") return [__laeuft];
        if (k === "signature_numerator") return [__sig[0]];
        if (k === "signature_denominator") return [__sig[1]];
        return null;
    }
    if (k === "name") {
        var m = /tracks (\d+)/.exec(String(this.path));
        return ["Quib " + ((m ? Number(m[1]) : 0) + 1)];
    }
    return null;
};

LiveAPI.prototype.set = function () {};

LiveAPI.prototype.call = function () {
    return null;
};

// __REF is the data object of a later script; without it get() fails by name.
function Dict(name) {
    this.name = name;
}

Dict.prototype.get = function (k) {
    var teile = String(k).split("::");
    if (teile[1] === "c") return __REF.c[Number(teile[0])];
    return __REF.namen[Number(teile[0])];
};

function File() {
    this.isopen = false;
    this.eof = 0;
    this.position = 0;
}

File.prototype.writebytes = function () {};
File.prototype.readbytes = function () {
    return [];
};
File.prototype.close = function () {};

// No file system for device scripts: a folder is always empty.
function Folder() {
    this.end = true;
    this.count = 0;
    this.filename = "";
}

Folder.prototype.next = function () {};
Folder.prototype.reset = function () {};
Folder.prototype.close = function () {};
