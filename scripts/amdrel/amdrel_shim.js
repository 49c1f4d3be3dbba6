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

// Files held in memory by path: nothing reaches the disk, so the own presets and the
// blocked chord forms live as long as this context. Contents are UTF-8 bytes, and so are
// positions and eof, as the script's file code counts them.
var __dateien = {};

function __utf8(s) {
    var b = [];
    s = String(s);
    for (var i = 0; i < s.length; i++) {
        var c = s.charCodeAt(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.length) {
            var d = s.charCodeAt(i + 1);
            if (d >= 0xDC00 && d < 0xE000) { c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00); i++; }
        }
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;   // a lone surrogate has no bytes of its own
        if (c < 0x80) b.push(c);
        else if (c < 0x800) b.push(0xC0 | (c >> 6), 0x80 | (c & 63));
        else if (c < 0x10000) b.push(0xE0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
        else b.push(0xF0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    }
    return b;
}

function __text(b) {
    var s = "";
    for (var i = 0; i < b.length;) {
        var c = b[i], n = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (n < 0 || i + n >= b.length) { s += "\uFFFD"; i++; continue; }
        var x = n === 0 ? c : c & (0x3F >> n);
        for (var k = 1; k <= n; k++) x = (x << 6) | (b[i + k] & 63);
        i += n + 1;
        s += x >= 0x10000 ? String.fromCharCode(0xD800 + ((x - 0x10000) >> 10), 0xDC00 + ((x - 0x10000) & 0x3FF)) : String.fromCharCode(x);
    }
    return s;
}

function File(pfad, modus) {
    this.filename = String(pfad === undefined ? "" : pfad);
    this.modus = modus === undefined ? "read" : String(modus);
    this.position = 0;
    this.isopen = false;
    if (this.filename === "") return;
    if ((this.modus === "write" || this.modus === "readwrite") && !__dateien.hasOwnProperty(this.filename))
        __dateien[this.filename] = [];
    this.isopen = __dateien.hasOwnProperty(this.filename);
}
Object.defineProperty(File.prototype, "eof", {
    get: function () { return this.isopen ? __dateien[this.filename].length : 0; },
    set: function (n) {
        if (!this.isopen || this.modus === "read") return;
        var b = __dateien[this.filename];
        n = Math.max(0, Math.floor(Number(n) || 0));
        if (n < b.length) b.length = n; else while (b.length < n) b.push(0);
        if (this.position > n) this.position = n;
    }
});
File.prototype.readbytes = function (n) {
    if (!this.isopen) return [];
    var b = __dateien[this.filename], aus = b.slice(this.position, this.position + Math.max(0, Math.floor(Number(n) || 0)));
    this.position += aus.length;
    return aus;
};
File.prototype.readstring = function (n) { return __text(this.readbytes(n)); };
File.prototype.writestring = function (s) {
    if (!this.isopen || this.modus === "read") return;
    var b = __dateien[this.filename], neu = __utf8(s).slice(0, 32767);
    for (var i = 0; i < neu.length; i++) b[this.position + i] = neu[i];
    this.position += neu.length;
};
File.prototype.writeline = function (s) { this.writestring(String(s) + "\n"); };
File.prototype.writebytes = function (a) {
    if (!this.isopen || this.modus === "read" || !a) return;
    var b = __dateien[this.filename];
    for (var i = 0; i < a.length; i++) b[this.position + i] = Number(a[i]) & 0xFF;
    this.position += a.length;
};
File.prototype.close = function () { this.isopen = false; };
