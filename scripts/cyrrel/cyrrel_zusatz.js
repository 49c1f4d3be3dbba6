// The drum circle's additions to the Max imitation: the hit ring and the sample sides as
// buffers, the named objects of its patcher (page lists, sample loaders, parameter echoes),
// outlets 2 and 3 taken over for the sound engine and the file dialogs, and the output
// fetches of the engine's tick.

var __anz = [];
var __dlg = [];
var __blob = [];
var __pblob = "";
var __outletNativ = outlet;

function __anzAdd(e) {
    __anz.push(e);
    if (__anz.length > 4000) __anz.splice(0, 2000);
}

outlet = function (n) {
    var a = Array.prototype.slice.call(arguments, 1);
    if (n === 2) {
        if (a[0] === "vol") __genParam(0, Number(a[1]));
        else if (a[0] === "rev") __genParam(1, Number(a[1]));
        else if (a[0] === "rpset") __genParam(2, Number(a[1]));
        return;
    }
    if (n === 3) {
        __dlg.push(a);
        return;
    }
    Function.prototype.apply.call(__outletNativ, null, arguments);
};

function __anzHole() {
    var t = JSON.stringify(__anz);
    __anz = [];
    return t;
}

function __dlgHole() {
    var t = JSON.stringify(__dlg);
    __dlg = [];
    return t;
}

function __blobHole() {
    return JSON.stringify(__blob);
}

function __objekt(name) {
    var o = {valid: true, name: name};
    o.getvalueof = function () { return name === "p_cyrrel" ? __pblob : undefined; };
    o.message = function () {
        var a = Array.prototype.slice.call(arguments);
        var m = /^(smp|inf)([0-3])$/.exec(name);
        if (name === "p_cyrrel") {
            if (a[0] !== "set") return;
            __blob = a.slice(1);
            __anzAdd(["p_cyrrel"].concat(a.slice(1)));
        } else if (m && m[1] === "smp") {
            var k = Number(m[2]);
            if (a[0] !== "replace") return;
            if (__bufFrames(k) > 0 && __bufPfad(k) === String(a[1])) {
                if (typeof u_sdone === "function") u_sdone(k);
            } else {
                __smpWunsch(k, String(a[1]));
            }
        } else if (m && m[1] === "inf") {
            if (a[0] === "bang" && typeof u_ssr === "function") u_ssr(Number(m[2]), 48000);
        } else if (name.indexOf("o_") === 0) {
            if (a[0] === "set") __echo(name, Number(a[1]));
        } else if (name === "editor_bild" || name === "browser_bild") {
            __anzAdd([name === "editor_bild" ? "editor" : "browser"].concat(a));
        } else if (["mini", "editor", "browser", "status", "vorhoer", "vormono"].indexOf(name) >= 0) {
            // The page may fetch only the file the preview opened last.
            if (name === "vorhoer" && a[0] === "open") __vorhoer(String(a[1]));
            __anzAdd([name].concat(a));
        }
    };
    o.subpatcher = function () { return {getnamed: __objekt}; };
    return o;
}

this.patcher = {filepath: "", getnamed: __objekt};

function Buffer(name) {
    name = String(name);
    var m = /s([0-9])$/.exec(name);
    if (name === "cyrring") {
        this.framecount = function () { return 6656; };
        this.channelcount = function () { return 1; };
        this.peek = function () { return 0; };
        this.poke = function (ch, off, werte) { __ringSet(off, werte); };
    } else if (m) {
        var k = Number(m[1]);
        this.framecount = function () { return __bufFrames(k); };
        this.channelcount = function () { return 1; };
        this.peek = function (ch, start, n) { return __bufHole(k, start, n); };
        this.poke = function () {};
    } else {
        throw "buffer " + name;
    }
    this.send = function () {};
}

// hoechstens: read no more entries than that (a check whether a folder can be read needs one).
function Folder(dir, hoechstens) {
    var t = __dirList(String(dir), Number(hoechstens) || 0);
    if (!t) throw "Folder";
    this.__e = JSON.parse(t);
    this.__i = -1;
    this.end = false;
    this.next();
}

Folder.prototype.next = function () {
    this.__i++;
    if (this.__i >= this.__e.length) {
        this.end = true;
        this.filename = "";
        this.filetype = "";
        return;
    }
    this.filename = this.__e[this.__i][0];
    this.filetype = this.__e[this.__i][1] ? "fold" : "file";
};
Folder.prototype.reset = function () { this.__i = -1; this.end = false; this.next(); };
Folder.prototype.close = function () {};

function File(p, mode) {
    this.p = String(p);
    this.mode = mode || "read";
    this.position = 0;
    this.isopen = this.mode === "read" && __fileOk(this.p);
    this.eof = 0;
}
File.prototype.readstring = function () { return ""; };
File.prototype.writestring = function () {};
File.prototype.writebytes = function () {};
File.prototype.readbytes = function () { return []; };
File.prototype.close = function () {};
