// Position loop and note bookkeeping of the grid devices: visits every tick the host
// position passes, plays each step reached in time, and sends the queued notes when they
// are due. At most 24 notes are held; a held pitch is released before it is struck
// again, the oldest is released first, and a note more than 24 ticks late is dropped.

var VYX_MAX_HALTEN = 24, VYX_NOTE_SPAET = 24, VYX_LUECKE = 192, VYX_AUFHOLEN = 16;

// o: schrittLaenge() (ticks of a step), spaet(laenge) (ticks a step may be late and still
// play), schritt(g, erster) (queue the notes of step g; erster: the first after a start),
// phase(g) (optional: a step boundary was passed).
function VyxRaster(o) {
    this.o = o;
    this.warte = [];
    this.gehalten = [];
    this.gespielt = [];
    this.zuletzt = null;
    this.stopPos = null;
    this.erster = false;
}

VyxRaster.prototype.noteAn = function (p, v) { outlet(0, 144); outlet(0, p); outlet(0, v); };
VyxRaster.prototype.noteAus = function (p) { outlet(0, 128); outlet(0, p); outlet(0, 0); };

// Releases every held note and forgets the queued ones.
VyxRaster.prototype.allesAus = function () {
    for (var i = 0; i < this.gehalten.length; i++) this.noteAus(this.gehalten[i].p);
    this.gehalten = [];
    this.warte = [];
};

// A note {t, p, v, l, ...} to send at tick t for l ticks; kept in time order.
VyxRaster.prototype.einreihen = function (n) {
    var j = this.warte.length;
    while (j > 0 && this.warte[j - 1].t > n.t) j--;
    this.warte.splice(j, 0, n);
};

// Transport stopped: notes off; the next start may catch up from here.
VyxRaster.prototype.stop = function () {
    this.allesAus();
    if (this.zuletzt !== null) this.stopPos = this.zuletzt;
    this.zuletzt = null;
};

// Host position n (ticks) while the transport runs.
VyxRaster.prototype.pos = function (n) {
    var von;
    if (this.zuletzt === null) {
        von = this.stopPos !== null && this.stopPos <= n && n - this.stopPos <= VYX_AUFHOLEN ? this.stopPos : n;
        this.erster = true;
    } else if (n < this.zuletzt || n - this.zuletzt > VYX_LUECKE) {
        this.allesAus();
        von = n;
        this.erster = true;
    } else von = this.zuletzt + 1;
    var len = this.o.schrittLaenge(), spaet = this.o.spaet(len);
    for (var t = von; t <= n; t++) {
        if (t % len !== 0) continue;
        var g = t / len;
        if (n - t <= spaet) {
            this.o.schritt(g, this.erster);
            this.erster = false;
        }
        if (this.o.phase) this.o.phase(g);
    }
    this.zuletzt = n;
    this.faellige(n);
};

VyxRaster.prototype.faellige = function (t) {
    while (this.warte.length && this.warte[0].t <= t) {
        var n = this.warte.shift();
        if (t - n.t > VYX_NOTE_SPAET) continue;
        for (var i = 0; i < this.gehalten.length; i++)
            if (this.gehalten[i].p === n.p) {
                this.noteAus(n.p);
                this.gehalten.splice(i, 1);
                break;
            }
        if (this.gehalten.length >= VYX_MAX_HALTEN) this.noteAus(this.gehalten.shift().p);
        this.noteAn(n.p, n.v);
        this.gehalten.push({ p: n.p, ende: n.t + n.l });
        this.gespielt.push(n);
    }
    var bleib = [];
    for (var j = 0; j < this.gehalten.length; j++) {
        if (this.gehalten[j].ende <= t) this.noteAus(this.gehalten[j].p);
        else bleib.push(this.gehalten[j]);
    }
    this.gehalten = bleib;
};

// The notes sent since the last call, for the page.
VyxRaster.prototype.nimmGespielt = function () {
    var g = this.gespielt;
    this.gespielt = [];
    return g;
};

// A pitch folded by whole periods of P semitones into 0..127 (clamped when P is wider).
function vyxFalten(p, P) {
    if (!isFinite(p)) return 60;
    P = Math.round(P);
    if (!(P >= 1 && P <= 128)) return Math.max(0, Math.min(127, Math.round(p)));
    if (p > 127) p -= P * Math.ceil((p - 127) / P);
    if (p < 0) p += P * Math.ceil(-p / P);
    return Math.max(0, Math.min(127, p));
}

// The device hash: seed, step and two keys mixed into a value in [0, 1).
function vyxHash(seed, g, k1, k2) {
    var h = Math.imul(seed | 0, 0x9E3779B1) ^ Math.imul(g | 0, 0x85EBCA6B) ^
            Math.imul(k1 | 0, 0xC2B2AE35) ^ Math.imul(k2 | 0, 0x27D4EB2F);
    h ^= h >>> 15;
    h = Math.imul(h, 0x2C1B3C6D);
    h ^= h >>> 12;
    h = Math.imul(h, 0x297A2D39);
    h ^= h >>> 15;
    return (h >>> 0) / 4294967296;
}

// --- inlet helpers of the grid devices --------------------------------------------------

// The host position into link and raster; the notes it sent, for the page (none before
// the device is ready or while the transport stands).
function vyxPosition(n, link, raster, bereit, laeuft) {
    n = Number(n);
    if (!isFinite(n)) return [];
    link.pos(n);
    if (!bereit || n < 0) return [];
    if (!laeuft) {
        raster.stopPos = n;
        return [];
    }
    raster.pos(n);
    return raster.nimmGespielt();
}

// A parameter value for the row of id, or null when the id or the value is unusable.
function vyxWert(bereich, id, v) {
    if (!bereich.hasOwnProperty(id)) return null;
    v = Number(v);
    return isFinite(v) ? v : null;
}

// A page edit: clamped to the row's range and rounded, echoed to the host control on
// outlet 2, then handled as the parameter.
function vyxEdit(bereich, id, v, p) {
    var q = bereich[id];
    if (!q) return;
    v = Math.round(Math.max(q.min, Math.min(q.max, Number(v))));
    if (!(v === v)) return;
    outlet(2, id, v);
    p(id, v);
}

function vyxJaccard(a, b) {
    var u = {}, n = 0, s = 0, k;
    for (k = 0; k < a.length; k++) u[a[k]] = 1;
    for (k = 0; k < b.length; k++) u[b[k]] = (u[b[k]] || 0) | 2;
    for (k in u) { n++; if (u[k] === 3) s++; }
    return n ? s / n : 0;
}

// The tone set to play a leader's scale f in: on the twelve-tone grid with mindestens to
// hoechstens pitch classes from 0 it is used as it is, else the row of tabelle ([name,
// semitones]) nearest by Jaccard similarity. {t (semitones), grund (pitch class), name}.
function vyxLeiterTonart(f, mindestens, hoechstens, tabelle) {
    var pcs = [], ganz = Math.abs(f.per - 1200) < 1e-6;
    for (var i = 0; i < f.stufen.length - 1; i++) {
        var st = f.stufen[i] / 100;
        if (Math.abs(st - Math.round(st)) > 1e-6) ganz = false;
        var pc = (((Math.round(st)) % 12) + 12) % 12;
        if (pcs.indexOf(pc) < 0) pcs.push(pc);
    }
    pcs.sort(function (a, b) { return a - b; });
    var grund = ((f.grund % 12) + 12) % 12;
    if (ganz && pcs.length >= mindestens && pcs.length <= hoechstens && pcs[0] === 0)
        return { t: pcs, grund: grund, name: f.name || "Tessick scale" };
    var best = 0, bw = -1;
    for (var j = 0; j < tabelle.length; j++) {
        var w = vyxJaccard(pcs, tabelle[j][1]);
        if (w > bw) { bw = w; best = j; }
    }
    return { t: tabelle[best][1], grund: grund, name: tabelle[best][0] };
}
