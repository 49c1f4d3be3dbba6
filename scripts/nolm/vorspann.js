// The analysis engine's preamble: a small CommonJS loader over the natives of "__nat"
// (module sources, embedded data files, file sizes, the audio decoder), the Buffer, "fs"
// and "path" the modules expect, and the entry "__analysiere" for native code.
'use strict';

class Buffer extends Uint8Array {
    static alloc(n) { return new Buffer(n); }
    readUInt32LE(o) { return (this[o] | (this[o + 1] << 8) | (this[o + 2] << 16)) + this[o + 3] * 16777216; }
    writeFloatLE(v, o) {
        new DataView(this.buffer, this.byteOffset, this.byteLength).setFloat32(o, v, true);
        return o + 4;
    }
    toString(enc, s, e) {
        const von = s === undefined ? 0 : s, bis = e === undefined ? this.length : e;
        let t = "";
        for (let i = von; i < bis; i++) t += String.fromCharCode(this[i]);
        return t;
    }
}
globalThis.Buffer = Buffer;

const pfadModul = {
    join(...teile) { return teile.join("/").replace(/\/+/g, "/"); },
    basename(p, e) {
        let b = String(p);
        b = b.slice(b.lastIndexOf("/") + 1);
        if (e && b.endsWith(e)) b = b.slice(0, b.length - e.length);
        return b;
    },
    extname(p) {
        const b = pfadModul.basename(p), i = b.lastIndexOf(".");
        return i > 0 ? b.slice(i) : "";
    },
};

const fsModul = {
    readFileSync(p) { return new Buffer(__nat.lese(String(p))); },
    statSync(p) { return { size: __nat.groesse(String(p)) }; },
    existsSync() { return true; },
};

const geladen = {};
function require(n) {
    n = String(n);
    if (n.startsWith("./")) n = n.slice(2);
    if (n === "path") return pfadModul;
    if (n === "fs") return fsModul;
    if (geladen[n]) return geladen[n].exports;
    let quelle = __nat.quelle(n);
    if (n === "ml_kern.js") {
        const a = "let x = a.mono; const n = x.length;", b = "if (n > MAXSEK * a.sr) {";
        if (quelle.indexOf(a) < 0 || quelle.indexOf(b) < 0) throw new Error("ml_kern.js: unerwartete Fassung");
        // The native reader already delivers the middle 60 s and reports the whole length.
        quelle = quelle.replace(a, "let x = a.mono; const n = a.frames || x.length;")
                       .replace(b, "if (x.length > MAXSEK * a.sr) {");
    }
    const satz = { exports: {} };
    geladen[n] = satz;
    new Function("exports", "module", "require", "__dirname", quelle)(satz.exports, satz, require, "/nolm");
    if (n === "vyx_audio.js")
        satz.exports.readAudio = (p, o) => __nat.readAudio(String(p), (o && o.maxSec) || 0);
    return satz.exports;
}

const kern = require("analyse_kern.js");
// The key model comes with its own module; without it the analysis writes no posterior
// and the key can only come from the file name.
let modell;
try {
    modell = require("ml_kern.js");
} catch (e) {
    if (String(e && e.message) !== "unbekanntes Modul: ml_kern.js") throw e;
    modell = undefined;
}
if (modell) modell.laden("/nolm");
globalThis.__analysiere = (pfad) => kern.analysiere(pfad, modell);
