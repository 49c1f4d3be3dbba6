// pellis: re-harmonises what is played. Rec records whole bars; every recorded note moves
// to a nearby tone of a chord progression chosen by a Viterbi search over the genre's
// chords (same notes, velocities and rhythm), and the result loops to the host transport.
// With Direct on each chord is re-voiced as it is played. The key comes from the notes,
// from the user or from the followed leader. Time is counted in ticks of 1/192 beat.

var PDEF = [
    { k: "style", n: "Style", mn: 0, mx: 100, d: 50 },
    { k: "pellis", n: "Pellisify", mn: 0, mx: 100, d: 75 },
    { k: "spice", n: "Spice", mn: 0, mx: 100, d: 40 },
    { k: "vary", n: "Vary", mn: 0, mx: 100, d: 40 },
    { k: "evolve", n: "Evolve", mn: 0, mx: 100, d: 0 },
    { k: "shift", n: "Shift", mn: 0, mx: 100, d: 75 },
    { k: "smooth", n: "Smooth", mn: 0, mx: 100, d: 60 },
    { k: "changes", n: "Changes", mn: 0, mx: 100, d: 50 },
    { k: "melody", n: "Melody", mn: 0, mx: 100, d: 100 },
    { k: "root", n: "Root", mn: 0, mx: 12, d: 0 },
    { k: "mode", n: "Mode", mn: 0, mx: 2, d: 0 },
    { k: "g_folgen", n: "Follow Tessick", mn: 0, mx: 1, d: 1 },
    { k: "keysvel", n: "Keys Vel", mn: 0, mx: 100, d: 100 },
    { k: "depth", n: "Depth", mn: 0, mx: 100, d: 50 },
    { k: "play", n: "Play", mn: 0, mx: 1, d: 1 },
    { k: "direct", n: "Direct", mn: 0, mx: 1, d: 0 },
    { k: "seed", n: "Seed", mn: 0, mx: 9999, d: 1 },
    { k: "bars", n: "Bars", mn: 0, mx: 4, d: 2 },
    { k: "genre", n: "Genre", mn: 0, mx: 4, d: 0 },
    { k: "spread", n: "Spread", mn: 0, mx: 100, d: 30 },
    { k: "finesse", n: "Finesse", mn: 0, mx: 100, d: 50 },
    { k: "pocket", n: "Pocket", mn: 0, mx: 100, d: 0 },
    { k: "fills", n: "Fills", mn: 0, mx: 100, d: 0 }
];

var TON = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
var TON_B = ["C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"];
var TAKTE = [1, 2, 4, 8, 16];
// Bounds of a stored take: what one recording can hold, with room to spare.
var BLOB_MAX = 120000, NOTEN_MAX = 4000, TAKT_MAX = 192 * 4 * 8, LOOP_NOTEN_MAX = 64;

var P = {}, PBEREICH = {};
PDEF.forEach(function (q) { P[q.k] = q.d; PBEREICH[q.k] = q; });

function pv(id, d) { var v = P[id]; return typeof v === "number" && v === v ? v : d; }
function mod(a, b) { return ((a % b) + b) % b; }
function klemm(x, a, b) { return x < a ? a : (x > b ? b : x); }

// FNV-1a style hash of four integers, finished by three multiply-xorshift rounds.
function hash4(a, b, c, d) {
    var h = (2166136261 ^ a) >>> 0;
    h = Math.imul(h ^ b, 16777619) >>> 0;
    h = Math.imul(h ^ c, 16777619) >>> 0;
    h = Math.imul(h ^ d, 16777619) >>> 0;
    h = (h ^ (h >>> 13)) >>> 0;
    h = Math.imul(h, 0x5bd1e995) >>> 0;
    h = (h ^ (h >>> 15)) >>> 0;
    h = Math.imul(h, 0x2545f491) >>> 0;
    h = (h ^ (h >>> 11)) >>> 0;
    return h;
}
function rnd(a, b, c, d) { return hash4(a | 0, b | 0, c | 0, d | 0) / 4294967296; }

// --- state --------------------------------------------------------------------------
var nK = -1;
var ready = false, laeuft = false, bpm = 120, zaehler = 4, nenner = 4;
var zustand = 0;              // 0 empty, 1 armed, 2 recording, 3 take present
var tk = null, sol = null, vorigerTk = null;
var aufn = null, recLicht = 0;
var pass = 0, letzterTick = -1, startTick = -1, stopTick = -1, ersterNachStart = false;
var halter = {};              // output pitch -> {n: holders, ch}
var loopKlingt = [];          // [{pitch, ende}] of the loop
var ausQ = [];                // queued loop note offs [{tick, pitch}]
var gespeichert = "", nutzerHat = false, LETZT_STATUS = "", pollZahl = 0;
var rollend = [], rollKey = { root: 0, moll: false }, akkName = "";
var live = { gruppe: null, tasten: {}, vorher: null, chunk: 0, abn: {} };
var pmX = 48271;
var rohNoten = [];

function takt() { return Math.max(1, Math.round(zaehler * 192 * 4 / nenner)); }
function f(id) { return pv(id, 0) / 100; }

var link = new VyxVerbindung({
    sender: "VYX_Pellis", ausgang: 1, nurWendril: false,
    folgt: function () { return pv("g_folgen", 1) >= 0.5; },
    stumm: function () {},
    geaendert: function () { if (ready) { folgSenden(); tonartPruefen(); } }
});

var mini = patcher.getnamed("mini"), statusObj = patcher.getnamed("status"), recObj = patcher.getnamed("rec");
function ui() { mini.message.apply(mini, arguments); }
function blank(t) { return String(t).replace(/ +/g, "_"); }

// --- key ----------------------------------------------------------------------------
function pearson(a, b) {
    var ma = 0, mb = 0, i;
    for (i = 0; i < 12; i++) { ma += a[i]; mb += b[i]; }
    ma /= 12; mb /= 12;
    var z = 0, qa = 0, qb = 0;
    for (i = 0; i < 12; i++) {
        z += (a[i] - ma) * (b[i] - mb);
        qa += (a[i] - ma) * (a[i] - ma);
        qb += (b[i] - mb) * (b[i] - mb);
    }
    return qa > 0 && qb > 0 ? z / Math.sqrt(qa * qb) : 0;
}

// The 24 key scores of pitch-class weights: [{root, moll, score}] in trial order.
function tonartWertungen(gew) {
    var w = [];
    for (var r = 0; r < 12; r++) {
        [false, true].forEach(function (moll) {
            var prof = moll ? PROFIL_MOLL : PROFIL_DUR, rot = [];
            for (var i = 0; i < 12; i++) rot.push(prof[mod(i - r, 12)]);
            w.push({ root: r, moll: moll, score: pearson(gew, rot) + (moll ? 0 : 0.04) });
        });
    }
    return w;
}

function besteTonart(w) {
    var b = w[0];
    for (var i = 1; i < w.length; i++) if (w[i].score > b.score) b = w[i];
    return { root: b.root, moll: b.moll };
}

function tonartFinden(noten) {
    var gew = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];
    noten.forEach(function (n) { gew[mod(n.p, 12)] += Math.min(n.l, 384) * (0.5 + n.v / 254); });
    return besteTonart(tonartWertungen(gew));
}

function rollendLernen(p) {
    rollend.push(p);
    if (rollend.length > 48) rollend.shift();
    if (rollend.length < 12) return;
    var gew = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];
    rollend.forEach(function (x) { gew[mod(x, 12)] += 192 * (0.5 + 100 / 254); });
    var w = tonartWertungen(gew), b = w[0], jetzt = null;
    for (var i = 0; i < w.length; i++) {
        if (w[i].score > b.score) b = w[i];
        if (w[i].root === rollKey.root && w[i].moll === rollKey.moll) jetzt = w[i];
    }
    if (!jetzt || b.score > jetzt.score + 0.07) rollKey = { root: b.root, moll: b.moll };
}

function folgtSkala() { return link.skala(); }

function tonart() {
    var k = tk ? { root: tk.key.root, moll: tk.key.moll } : { root: rollKey.root, moll: rollKey.moll };
    var r = Math.round(pv("root", 0)), m = Math.round(pv("mode", 0));
    if (r >= 1 && r <= 12) k.root = r - 1;
    if (m === 1) k.moll = false;
    if (m === 2) k.moll = true;
    var s = folgtSkala();
    if (s) {
        k.root = mod(s.grund, 12);
        var dur = false, moll = false;
        s.stufen.forEach(function (c) {
            if (Math.abs(c - 400) <= 15) dur = true;
            if (Math.abs(c - 300) <= 15) moll = true;
        });
        if (dur) k.moll = false;
        else if (moll) k.moll = true;
    }
    return k;
}

function tonartText(k) { return TON[k.root] + (k.moll ? " minor" : " major"); }

var letzteTonart = "";
function tonartPruefen() {
    var t = tonartText(tonart());
    if (t === letzteTonart) return;
    letzteTonart = t;
    if (tk) {
        loesen();
        solAnMini();
    }
    statusNoten();
}

// --- chords -------------------------------------------------------------------------
function stilGewichte(s) { return [Math.max(0, 1 - 2 * s), 1 - Math.abs(2 * s - 1), Math.max(0, 2 * s - 1)]; }
function skalar(a, b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
function artBuchstabe(q) {
    var a = QUALITAETEN[q].art;
    return a === "diminished" ? "o" : (a === "dominant" ? "D" : (a === "minor" ? "m" : "P"));
}

// The chords of the key's table with their prior cost.
function akkordListe(o) {
    var g = GENRES[o.genre] || GENRES[0];
    var zeilen = o.moll ? g.moll : g.dur, sw = stilGewichte(o.style), liste = [];
    zeilen.forEach(function (z, id) {
        var q = QUALITAETEN[z[1]];
        if (!q) return;
        var w = Math.min(1, skalar([z[2], z[3], z[4]], sw) + (1 - o.pellis) * q.jazz * 0.9);
        if (w < 0.08) return;
        var root = mod(o.root + z[0], 12), fremd = z[5];
        var prior = (1 - w) * 1.4 + fremd * (1 - o.spice) * 2.6 - Math.min(fremd, 0.35) * o.spice * 3.2
            + (z[1] === "maj" || z[1] === "m" ? o.spice * 0.5 * (1 - o.pellis) : 0)
            + o.pellis * q.jazz * 3 - (1 - o.pellis) * q.jazz * 1.2;
        var pcs = {};
        q.iv.forEach(function (i) { pcs[mod(root + i, 12)] = 1; });
        var basis = q.art === "diminished" ? [0, 3, 6] : (q.sus ? [0, 5, 7] : (q.art === "minor" ? [0, 3, 7] : [0, 4, 7]));
        var basisPcs = {};
        basis.forEach(function (i) { basisPcs[mod(root + i, 12)] = 1; });
        liste.push({
            id: id, grad: z[0], q: z[1], Q: q, root: root, pcs: pcs, basis: basisPcs, prior: prior,
            art: artBuchstabe(z[1]), name: TON_B[root] + (z[1] === "maj" ? "" : z[1])
        });
    });
    return liste;
}

function wendung(o, a, b) {
    var g = GENRES[o.genre] || GENRES[0], t = o.moll ? g.wendungenMoll : g.wendungenDur;
    for (var i = 0; i < t.length; i++) {
        var z = t[i];
        if (z[0] === a.grad && z[2] === b.grad && (z[1] === "*" || z[1] === a.art) && (z[3] === "*" || z[3] === b.art))
            return skalar([z[4], z[5], z[6]], stilGewichte(o.style));
    }
    return 0;
}

var UEBERGANG_BASIS = [0.6, 0.8, 0.7, 0.9, 1, -1, 2, 0.8, 1, 0.7, 0.5, 0.8];

function uebergang(o, a, b) {
    var iv = mod(b.root - a.root, 12), c = iv === 5 ? 0.5 * o.pellis : UEBERGANG_BASIS[iv];
    if (a.Q.sus && !b.Q.sus && b.Q.art === "dominant" && iv === 0) c -= 1.8;
    else if (a.Q.art === "dominant") {
        if (iv === 5) c -= 1.4 * (1 - 0.55 * o.pellis);
        else if (iv === 11) c -= 1.2 * (1 - o.pellis);
        else c += 0.5 * (1 - o.pellis);
    } else if (a.Q.art === "diminished") {
        if (iv === 1) c -= 1.6;
        else if (iv === 11) c -= 0.6;
        else if (iv === 6 && a.grad === 6 && b.grad === 0) c -= 2;
        else c += 2.5;
    }
    return c - wendung(o, a, b) * (0.35 + 0.65 * o.pellis);
}

// --- groups and phrases -------------------------------------------------------------
function metrisch(s, bar) {
    var x = mod(s, bar);
    if (x < 16 || bar - x < 16) return 1;
    if (Math.abs(x - bar / 2) < 16) return 0.75;
    if (mod(x, 192) < 16) return 0.55;
    if (mod(x, 96) < 16) return 0.35;
    return 0.2;
}

function gruppenBilden(noten, bar) {
    var sortiert = noten.slice().sort(function (a, b) { return a.s - b.s || b.p - a.p; });
    var gruppen = [];
    sortiert.forEach(function (n) {
        var g = gruppen[gruppen.length - 1];
        if (g && n.s - g.s < 16) g.noten.push(n);
        else gruppen.push({ s: n.s, noten: [n] });
    });
    gruppen.forEach(function (g, i) {
        g.noten.sort(function (a, b) { return b.p - a.p; });
        var top = g.noten[0];
        g.l = top.l;
        g.v = top.v;
        g.ende = g.s;
        g.noten.forEach(function (n) { g.ende = Math.max(g.ende, n.s + n.l); });
        g.gew = 0.5 * metrisch(g.s, bar) + 0.5 * klemm(top.l / 384, 0, 1);
        g.halt = [];
        for (var j = Math.max(0, i - 24); j < i; j++)
            gruppen[j].noten.forEach(function (n) { if (n.s + n.l > g.s) g.halt.push(n.p); });
    });
    return gruppen;
}

function phrasenBilden(gruppen) {
    var phrasen = [], anfang = 0;
    for (var i = 0; i < gruppen.length; i++) {
        var g = gruppen[i], n = gruppen[i + 1];
        if (!n || n.s >= g.ende + 144 || (g.l >= 384 && n.s >= g.s + 384)) {
            phrasen.push([anfang, i]);
            anfang = i + 1;
        }
    }
    return phrasen;
}

// --- voicing ------------------------------------------------------------------------
var ROLLE_A = [-0.1, 0.3, 0.3, -0.1, -0.15, 0.2, 0.3, -0.05, 0.3, 0, 0.1, 0.3];
var ROLLE_B = [0.25, 0.1, -0.25, -0.1, -0.1, 0.2, 0, 0.35, 0.1, -0.2, -0.2, -0.2];

function istDreiklang(pcs) {
    if (!pcs.length) return false;
    for (var r = 0; r < 12; r++) {
        for (var m = 0; m < 2; m++) {
            var t = {};
            [0, m ? 3 : 4, 7].forEach(function (i) { t[mod(r + i, 12)] = 1; });
            if (pcs.every(function (p) { return t[p]; })) return true;
        }
    }
    return false;
}

// The three cheapest voicings of a group's notes (high to low) on a chord.
function voicings(o, noten, gew, ch, verboten) {
    var proHalb = 0.2 + 2.8 * (1 - o.shift) * (1 - o.shift);
    var topMax = Math.round((1 - o.melody) * 4);
    var teil = [{ p: [], c: 0 }];
    for (var i = 0; i < noten.length; i++) {
        var src = noten[i].p, neu = [];
        for (var t = 0; t < teil.length; t++) {
            var v = teil[t], oben = i > 0 ? v.p[i - 1] : 128;
            for (var m = -4; m <= 4; m++) {
                if (i === 0 && Math.abs(m) > topMax) continue;
                var z = src + m;
                if (z < 0 || z > 127 || z >= oben) continue;
                var ton = !!ch.pcs[mod(z, 12)];
                if (!ton && m !== 0) continue;
                if (verboten && verboten[z] && !(i === 0 && m === 0 && o.melody > 0)) continue;
                var c = Math.abs(m) * proHalb * (i === 0 ? 3.5 + 14 * o.melody : 1);
                if (!ton) c += gew < 0.4 ? 1.6 : 4;
                neu.push({ p: v.p.concat([z]), c: v.c + c });
            }
        }
        neu.sort(function (a, b) { return a.c - b.c; });
        teil = neu.slice(0, 12);
        if (!teil.length) break;
    }
    if (!teil.length) return [{ p: noten.map(function (n) { return n.p; }), c: 9 }];
    teil.forEach(function (v) { v.c += voicingKosten(o, v.p, noten, ch); });
    teil.sort(function (a, b) { return a.c - b.c; });
    return teil.slice(0, 3);
}

function voicingKosten(o, p, noten, ch) {
    var c = 0, n = p.length, i;
    for (i = 1; i < n; i++) {
        if (p[i - 1] - p[i] === 1) c += 1.5;
        if (p[i] < 52 && p[i - 1] - p[i] < 5) c += 1.5;
    }
    if (ch.pcs[mod(p[0], 12)]) {
        var iv = mod(p[0] - ch.root, 12), b = ROLLE_B[iv];
        if (b < 0) b *= 0.5 + o.spice;
        c += o.pellis * ROLLE_A[iv] + (1 - o.pellis) * b;
    }
    var pcs = {};
    p.forEach(function (x) { pcs[mod(x, 12)] = (pcs[mod(x, 12)] || 0) + 1; });
    if (n >= 2) {
        ch.Q.guide.slice(0, 2).forEach(function (g, k) {
            if (!pcs[mod(ch.root + g, 12)]) c += n >= 3 ? (k === 0 ? 1 : 0.6) : (k === 0 ? 0.2 : 0.15);
        });
    }
    if (n >= 3 && !pcs[ch.root]) c += 0.2 + 0.8 * o.pellis;
    for (var k in pcs) {
        for (var r = 1; r < pcs[k]; r++) {
            if (n >= 4) c -= 0.2 * o.pellis;
            else c += Number(k) === mod(p[0], 12) || Number(k) === ch.root ? 0.05 : 0.7;
        }
    }
    if (n >= 2 && p[n - 2] - p[n - 1] >= 7) {
        var bi = mod(p[n - 1] - ch.root, 12);
        c += bi === 0 ? -0.5 : (bi === 7 ? 0.1 : (bi === 3 || bi === 4 ? 0.4 : 0.9));
    }
    if (o.depth > 0 && n >= 2) {
        var dp = o.depth * Math.min(1, 2 * o.shift) * (n === 2 ? 0.5 : 1);
        var liste = Object.keys(pcs).map(Number);
        if (istDreiklang(liste)) c += 2 * dp;
        var farben = {};
        for (i = 0; i < n; i++) {
            var pc = mod(p[i], 12);
            if (p[i] !== noten[i].p && ch.pcs[pc] && !ch.basis[pc]) farben[pc] = 1;
        }
        c -= dp * Math.min(Object.keys(farben).length, 2);
    }
    return c;
}

function fuehrung(o, a, b) {
    var m = Math.min(a.length, b.length), s = 0, gleich = 0;
    for (var i = 0; i < m; i++) s += Math.abs(a[i] - b[i]);
    b.forEach(function (x) { if (a.indexOf(x) >= 0) gleich++; });
    return s / Math.max(1, m) * 0.45 * (0.4 + o.smooth * 1.6) - 0.15 * gleich + 0.1 * Math.abs(a.length - b.length);
}

function wechselKosten(o, a, b, gew) {
    return a.id === b.id ? o.changes * gew : ((1 - o.changes) * 1.4 + o.pellis) * (1 - gew);
}

function tonikaKosten(o, ch, ende) {
    var rel = o.moll ? 8 : 9;
    if (ch.grad === 0 && ch.Q.art !== "dominant") return 0;
    if (ch.grad === 5) return ende ? 0.8 : 0.3;
    if (ch.grad === 7) return ende ? 0.8 : 0.4;
    if (ch.grad === rel) return ende ? 1.4 : 0.5;
    return ende ? 2.2 : 1.5;
}

// --- the search ---------------------------------------------------------------------
function phrasenSaat(seed, k, p, evolve) {
    var zuletzt = 0;
    for (var i = 1; i <= Math.min(p, 256); i++) if (rnd(seed, i, k, 77) < evolve) zuletzt = i;
    return hash4(seed, zuletzt, k, 5) | 0;
}

// Solves one chunk of groups; returns the chosen states, the last one first usable as the
// next chunk's predecessor.
function chunkLoesen(o, akk, gruppen, von, bis, vor, kontext) {
    var schichten = [];
    for (var i = von; i <= bis; i++) {
        var g = gruppen[i], zust = [];
        var saat = kontext.saat;
        for (var a = 0; a < akk.length; a++) {
            var ch = akk[a], lok = ch.prior;
            g.halt.forEach(function (p) { lok += ch.pcs[mod(p, 12)] ? -0.2 : 0.5; });
            if (i === von && !vor) {
                var rel = o.moll ? 8 : 9;
                lok += ch.grad === 0 && ch.Q.art !== "dominant" ? 0 : (ch.grad === 5 ? 0.2 : (ch.grad === 7 || ch.grad === rel ? 0.5 : 1));
            }
            if (i === bis && kontext.kadenz) lok += tonikaKosten(o, ch, kontext.ende) * (0.5 + g.gew);
            if (ch.Q.art === "diminished") lok += g.gew < 0.5 ? -0.4 : 0.4;
            if (kontext.gesamt > 3) {
                var anteil = (kontext.abn[ch.q] || 0) / kontext.gesamt, grenze = 0.1 + (SCHLICHT[ch.q] ? 0.3 * o.pellis : 0);
                if (anteil > grenze) lok += (anteil - grenze) * 5;
            }
            if (o.vary > 0) {
                lok += o.vary * (rnd(saat, i, ch.id, 1) - 0.5) * 3.2;
                if (kontext.frueher && kontext.frueher[i - kontext.phrasenAnfang] === ch.id) lok += 1.4 * (0.3 + 0.7 * o.vary);
            }
            var vs = voicings(o, g.noten, g.gew, ch, kontext.verboten);
            for (var vi = 0; vi < vs.length; vi++)
                zust.push({ ch: ch, p: vs[vi].p, lok: lok + vs[vi].c + o.vary * (rnd(saat, i, ch.id, 2 + vi) - 0.5) * 0.8 });
        }
        zust.sort(function (x, y) { return x.lok - y.lok; });
        zust = zust.slice(0, 64);
        var vorige = schichten.length ? schichten[schichten.length - 1] : (vor ? [vor] : null);
        zust.forEach(function (z) {
            z.kosten = z.lok;
            z.zurueck = null;
            if (!vorige) return;
            var best = Infinity;
            for (var k = 0; k < vorige.length; k++) {
                var v = vorige[k];
                var c = v.kosten + uebergangGemerkt(o, v.ch, z.ch) + fuehrung(o, v.p, z.p) + wechselKosten(o, v.ch, z.ch, g.gew);
                if (c < best) { best = c; z.zurueck = v; }
            }
            z.kosten += best;
        });
        zust.sort(function (x, y) { return x.kosten - y.kosten; });
        schichten.push(zust.slice(0, 48));
    }
    var pfad = [], s = schichten[schichten.length - 1][0];
    for (var j = schichten.length - 1; j >= 0 && s; j--) {
        pfad[j] = s;
        s = s.zurueck;
    }
    return pfad;
}

var uebergangsCache = {}, uebergangsSchluessel = "";
function uebergangGemerkt(o, a, b) {
    var k = a.id * 1000 + b.id;
    if (!(k in uebergangsCache)) uebergangsCache[k] = uebergang(o, a, b);
    return uebergangsCache[k];
}

function optionen() {
    var k = tonart();
    return {
        root: k.root, moll: k.moll, style: f("style"), pellis: f("pellis"), spice: f("spice"), vary: f("vary"),
        evolve: f("evolve"), shift: f("shift"), smooth: f("smooth"), changes: f("changes"), melody: f("melody"),
        depth: f("depth"), genre: Math.round(pv("genre", 0)), spread: f("spread"), finesse: f("finesse"),
        pocket: f("pocket"), fills: f("fills"), seed: Math.round(pv("seed", 1))
    };
}

// The harmoniser: output notes and chords of a take's notes for loop pass `durchgang`.
function loese(noten, o, durchgang, bar, len) {
    var s = [o.pellis, o.style, o.moll, o.genre, o.root].join("|");
    if (s !== uebergangsSchluessel) { uebergangsCache = {}; uebergangsSchluessel = s; }
    var akk = akkordListe(o), gruppen = gruppenBilden(noten, bar), phrasen = phrasenBilden(gruppen);
    var wahl = [], vor = null, chunk = 0, abn = {}, gesamt = 0, gedaechtnis = {};
    phrasen.forEach(function (ph, pi) {
        var sig = [];
        for (var i = ph[0]; i <= ph[1]; i++) sig.push(mod(gruppen[i].noten[0].p, 12));
        var sigText = sig.length >= 2 ? sig.join(",") : null;
        var frueher = sigText ? gedaechtnis[sigText] : null, ids = [];
        for (var a = ph[0]; a <= ph[1]; a += 8) {
            var b = Math.min(ph[1], a + 7);
            var kontext = {
                saat: phrasenSaat(o.seed, chunk, durchgang, o.evolve), kadenz: b === ph[1], ende: b === ph[1] && pi === phrasen.length - 1,
                abn: abn, gesamt: gesamt, frueher: frueher, phrasenAnfang: ph[0], verboten: null
            };
            var pfad = chunkLoesen(o, akk, gruppen, a, b, vor, kontext);
            for (var j = a; j <= b; j++) {
                var z = pfad[j - a];
                wahl[j] = z;
                ids.push(z.ch.id);
                abn[z.ch.q] = (abn[z.ch.q] || 0) + 1;
                gesamt++;
            }
            vor = pfad[pfad.length - 1];
            chunk++;
        }
        if (sigText) gedaechtnis[sigText] = ids;
    });
    return ausgabe(o, gruppen, phrasen, wahl, len);
}

// Assigns each note its chosen pitch, moving it off pitches another source already holds.
function ausgabe(o, gruppen, phrasen, wahl, len) {
    var klingend = [], aus = [], akkorde = [];
    gruppen.forEach(function (g, gi) {
        var z = wahl[gi];
        klingend = klingend.filter(function (k) { return k.ende > g.s; });
        var belegt = function (p, src) {
            for (var i = 0; i < klingend.length; i++) if (klingend[i].p === p && klingend[i].src !== src) return true;
            return false;
        };
        var gruppe = [];
        g.noten.forEach(function (n, i) {
            var p = z.p[i] !== undefined ? z.p[i] : n.p;
            if (belegt(p, n.p) && !(i === 0 && o.melody > 0 && p === n.p)) {
                var neu = -1;
                for (var d = 1; d <= 4 && neu < 0; d++) {
                    if (p - d >= 0 && z.ch.pcs[mod(p - d, 12)] && !belegt(p - d, n.p)) neu = p - d;
                    else if (p + d <= 127 && z.ch.pcs[mod(p + d, 12)] && !belegt(p + d, n.p)) neu = p + d;
                }
                for (d = 1; d <= 24 && neu < 0; d++) {
                    if (p - d >= 0 && !belegt(p - d, n.p)) neu = p - d;
                    else if (p + d <= 127 && !belegt(p + d, n.p)) neu = p + d;
                }
                if (neu >= 0) p = neu;
            }
            var x = { s: n.s, l: n.l, p: p, v: n.v, moved: p !== n.p ? 1 : 0, src: n.p, fill: 0 };
            gruppe.push(x);
            klingend.push({ p: p, src: n.p, ende: n.s + n.l });
        });
        aus.push(gruppe);
        var zeigt = false;
        gruppe.forEach(function (x) { if (!z.ch.basis[mod(x.p, 12)]) zeigt = true; });
        var voll = z.ch.name, kurz = voll;
        if (!zeigt && z.ch.Q.art !== "diminished" && !z.ch.Q.sus) kurz = TON_B[z.ch.root] + (z.ch.Q.art === "minor" ? "m" : "");
        var letzt = akkorde[akkorde.length - 1];
        if (!letzt || letzt.id !== z.ch.id)
            akkorde.push({ s: g.s, name: kurz, voll: voll, pcs: Object.keys(z.ch.pcs).map(Number), p: z.p.slice(), id: z.ch.id });
    });
    verfeinern(o, gruppen, aus, wahl, len);
    if (o.fills > 0) aus.push(fuellungen(o, gruppen, phrasen, aus, wahl, len));
    var noten = [];
    aus.forEach(function (g) { g.forEach(function (x) { noten.push(x); }); });
    return { noten: aufraeumen(noten, len), akk: akkorde };
}

function frei(noten, p, s, ende, ohne) {
    for (var i = 0; i < noten.length; i++) {
        var n = noten[i];
        if (n === ohne || n.p !== p) continue;
        if (n.s < ende && s < n.s + n.l) return false;
    }
    return true;
}

// Pocket, Spread and Finesse, in that order; a move that would collide is refused.
function verfeinern(o, gruppen, aus, wahl, len) {
    if (!(o.spread > 0 || o.finesse > 0 || o.pocket > 0 || o.fills > 0)) return;
    var alle = function () { var a = []; aus.forEach(function (g) { a = a.concat(g); }); return a; };
    var versetzen = function (n, neuS) {
        var ende = n.s + n.l;
        if (neuS < 0 || neuS >= len || ende - neuS < 1) return;
        var a = alle();
        for (var i = 0; i < a.length; i++) if (a[i] !== n && a[i].p === n.p && a[i].s === neuS) return;
        n.l = ende - neuS;
        n.s = neuS;
    };
    if (o.pocket > 0) {
        aus.forEach(function (g, gi) {
            var s0 = g.reduce(function (m, n) { return Math.min(m, n.s); }, Infinity);
            var d = Math.round((Math.round(s0 / 48) * 48 + Math.round(6 * o.pocket) - s0) * 0.6 * o.pocket);
            var wechsel = gi > 0 && wahl[gi - 1].ch.id !== wahl[gi].ch.id;
            g.forEach(function (n, i) {
                var e = d - (wechsel && g.length > 1 && i > 0 ? Math.round(18 * o.pocket) : 0);
                if (e) versetzen(n, n.s + e);
            });
        });
    }
    if (o.spread > 0) {
        aus.forEach(function (g) {
            if (g.length < 3) return;
            var a = alle(), bass = g[g.length - 1];
            if (o.spread >= 0.5 && bass.p - 12 >= 33 && frei(a, bass.p - 12, bass.s, bass.s + bass.l, bass)) {
                bass.p -= 12;
                bass.moved = bass.p !== bass.src ? 1 : 0;
            }
            var zahl = o.spread < 0.2 ? 0 : (o.spread < 0.6 ? 1 : 2);
            for (var i = 1; i < g.length - 1 && zahl > 0; i++) {
                var n = g[i], tief = g.reduce(function (m, x) { return Math.min(m, x.p); }, 127), z = n.p - 12;
                if (z >= tief + 3 && z >= 33 && frei(alle(), z, n.s, n.s + n.l, n)) {
                    n.p = z;
                    n.moved = n.p !== n.src ? 1 : 0;
                    zahl--;
                }
            }
        });
    }
    if (o.finesse > 0) {
        aus.forEach(function (g, gi) {
            if (g.length >= 2) {
                var tief = g[g.length - 1];
                g.forEach(function (n, i) {
                    var d = i === 0 ? Math.round(10 * o.finesse) : (n === tief ? Math.round(4 * o.finesse) : -Math.round(12 * o.finesse));
                    n.v = klemm(n.v + d, 1, 127);
                });
            }
            if (g.length >= 3 && gruppen[gi].gew >= 0.4)
                for (var r = 1; r < g.length; r++) versetzen(g[r], g[r].s - Math.min(14, Math.round(o.finesse * 3 * r)));
            if (o.finesse >= 0.25 && gi + 1 < aus.length) {
                var naechst = aus[gi + 1].reduce(function (m, n) { return Math.min(m, n.s); }, Infinity);
                for (var k = 1; k < g.length; k++) {
                    var luecke = naechst - (g[k].s + g[k].l);
                    if (luecke >= 1 && luecke <= Math.round(96 * o.finesse) && frei(alle(), g[k].p, g[k].s, naechst, g[k]))
                        g[k].l += luecke;
                }
            }
        });
    }
}

// Grace notes before strong groups and runs after phrase ends: at most 24 new notes,
// pitches 28..100, inside the loop, none on or over a note of its pitch.
function fuellungen(o, gruppen, phrasen, aus, wahl, len) {
    var neu = [], alle = [];
    aus.forEach(function (g) { alle = alle.concat(g); });
    var nimm = function (p, s, l, v) {
        if (neu.length >= 24 || p < 28 || p > 100 || s < 0 || s + l > len || !frei(alle.concat(neu), p, s, s + l, null)) return false;
        neu.push({ s: s, l: l, p: p, v: klemm(Math.round(v), 1, 127), moved: 0, src: p, fill: 1 });
        return true;
    };
    aus.forEach(function (g, gi) {
        var top = g[0], ch = wahl[gi].ch;
        if (gruppen[gi].gew < 0.5 || !(rnd(o.seed, gi, 77, 1) < 0.6 * o.fills)) return;
        if (gi > 0 && gruppen[gi].s - gruppen[gi - 1].s <= 6) return;
        nimm(top.p - (ch.pcs[mod(top.p - 1, 12)] ? 2 : 1), top.s - 14, 12, 0.6 * top.v);
    });
    phrasen.forEach(function (ph, pi) {
        if (!(rnd(o.seed, pi, 91, 2) < Math.min(1, 1.2 * o.fills))) return;
        var top = aus[ph[1]][0], ch = wahl[ph[1]].ch, start = top.s + top.l;
        var naechste = ph[1] + 1 < gruppen.length ? gruppen[ph[1] + 1].s - 12 : Infinity;
        var raum = Math.floor((Math.min(naechste, len, start + 480) - start) / 24);
        var n = Math.max(2, Math.min(2 + Math.round(3 * o.fills), raum));
        var ab = top.p > 90 || rnd(o.seed, pi, 92, 3) < 0.6, p = top.p;
        for (var j = 0; j < n; j++) {
            do { p += ab ? -1 : 1; } while (p >= 28 && p <= 100 && !ch.pcs[mod(p, 12)]);
            if (!nimm(p, start + 24 * j, 24, top.v * (0.85 - 0.05 * j))) break;
        }
    });
    return neu;
}

function aufraeumen(noten, len) {
    noten.sort(function (a, b) { return a.s - b.s || b.moved - a.moved || b.p - a.p; });
    var raus = [];
    noten.forEach(function (n) {
        if (n.s >= len || n.s < 0) return;
        if (n.s + n.l > len) n.l = len - n.s;
        for (var i = raus.length - 1; i >= 0; i--) {
            var m = raus[i];
            if (m.p !== n.p || m.s + m.l <= n.s) continue;
            if (m.s === n.s) {
                if ((n.moved && !m.moved) || n.v > m.v) {
                    m.v = Math.max(m.v, n.v);
                    m.moved = Math.max(m.moved, n.moved);
                    m.l = Math.max(m.l, n.l);
                }
                return;
            }
            m.l = n.s - m.s;
        }
        raus.push(n);
    });
    return raus.filter(function (n) { return n.l >= 1; });
}

// --- the take -----------------------------------------------------------------------
function takeBauen(nt, len, bar, ofs, bars) {
    var noten = nt.map(function (n) { return { s: n.s, l: n.l, p: n.p, v: n.v }; });
    return { nt: noten, len: len, bar: bar, ofs: mod(ofs, len), bars: bars, key: tonartFinden(noten) };
}

function loesen() {
    if (!tk) { sol = null; return; }
    try {
        sol = loese(tk.nt, optionen(), pass, tk.bar, tk.len);
        loopIndex();
    } catch (e) {
        sol = null;
        statusSetzen("Error: " + e);
    }
}

var beiStart = {};
function loopIndex() {
    beiStart = {};
    if (!sol) return;
    sol.noten.forEach(function (n) { (beiStart[n.s] || (beiStart[n.s] = [])).push(n); });
}

var loeseTask = new Task(function () {
    loesen();
    solAnMini();
    statusNoten();
});
function bald() { loeseTask.schedule(60); }


// --- MIDI out and holders -----------------------------------------------------------
var midi3 = vyxMidi3;

function halten(p, v, ch) {
    var h = halter[p];
    if (h && h.n > 0) midi3(0x80 | h.ch, p, 0);
    if (!h) h = halter[p] = { n: 0, ch: ch };
    h.n++;
    h.ch = ch;
    midi3(0x90 | ch, p, v);
}

function lassen(p) {
    var h = halter[p];
    if (!h || h.n <= 0) return;
    h.n--;
    if (h.n === 0) {
        midi3(0x80 | h.ch, p, 0);
        delete halter[p];
    }
}

function loopStill() {
    loopKlingt.forEach(function (k) { lassen(k.p); });
    loopKlingt = [];
    ausQ = [];
    ui("aus");
}

// --- recording ----------------------------------------------------------------------
function rec(v) {
    if (!ready) return;
    var an = Number(v) === 1;
    if (an) {
        if (zustand === 2) return;
        vorigerTk = tk;
        zustand = 1;
        loopStill();
        recLicht = 1;
    } else if (zustand === 1) {
        zustand = tk ? 3 : 0;
        recLicht = 0;
    } else if (zustand === 2) {
        pickupKorrektur();
        var bars = klemm(Math.ceil((aufn.letzt - aufn.start) / aufn.bar), 1, aufn.bars);
        aufn.len = bars * aufn.bar;
        aufn.bars = bars;
        if (aufn.letzt >= aufn.start + aufn.len) aufnahmeEnde();
    }
    recObj.message("set", recLicht);
    statusNoten();
}

function pickupKorrektur() {
    if (aufn && aufn.letzt < aufn.start) {
        aufn.start -= aufn.bar;
        aufn.noten.forEach(function (n) { n.s += aufn.bar; });
        for (var k in aufn.offen) aufn.offen[k].s += aufn.bar;
    }
}

function aufnahmeBeginnen(tick) {
    var bar = takt(), bs = Math.floor(tick / bar) * bar;
    var start = bs + bar - tick <= Math.min(120, bar / 4) ? bs + bar : bs;
    var bars = TAKTE[klemm(Math.round(pv("bars", 2)), 0, 4)];
    aufn = { start: start, bar: bar, bars: bars, len: bars * bar, noten: [], offen: {}, letzt: tick };
    zustand = 2;
    rohNoten = [];
}

function aufnahmeTaste(p, v, tick) {
    if (zustand === 1) {
        if (!laeuft || tick < 0) {
            statusSetzen("Armed \u2013 the host transport must be running (press play)");
            return;
        }
        aufnahmeBeginnen(tick);
    }
    if (zustand !== 2) return;
    var a = aufn, s = klemm(tick - a.start, -a.bar, a.len - 1);
    if (a.offen[p]) aufnahmeLos(p, tick);
    var n = { s: s, l: 1, p: p, v: v };
    a.offen[p] = n;
    a.noten.push(n);
    rohNoten.push(n);
    if (rohNoten.length > 500) rohNoten.shift();
}

function aufnahmeLos(p, tick) {
    if (zustand !== 2 || !aufn.offen[p]) return;
    var n = aufn.offen[p];
    n.l = Math.max(1, klemm(tick - aufn.start, -aufn.bar, aufn.len) - n.s);
    delete aufn.offen[p];
}

function aufnahmeEnde() {
    var a = aufn;
    aufn = null;
    recLicht = 0;
    recObj.message("set", 0);
    for (var k in a.offen) a.offen[k].l = Math.max(1, a.len - a.offen[k].s);
    var noten = [];
    a.noten.forEach(function (n) {
        if (n.s < 0) {
            if (n.s + n.l > 0) { n.l = n.s + n.l; n.s = 0; }
            else {
                var ziel = a.len + n.s;
                if (a.noten.some(function (m) { return m !== n && m.p === n.p && m.s >= 0 && m.s < ziel + n.l && ziel < m.s + m.l; })) return;
                n.s = ziel;
            }
        }
        if (n.s >= a.len) return;
        n.l = Math.min(n.l, a.len - n.s);
        if (n.l >= 1) noten.push(n);
    });
    if (!noten.length) {
        tk = vorigerTk;
        zustand = tk ? 3 : 0;
        statusNoten();
        return;
    }
    tk = takeBauen(noten, a.len, a.bar, a.start, a.bars);
    zustand = 3;
    nutzerHat = true;
    if (pv("play", 1) < 0.5) setzeParam("play", 1);
    pass = 0;
    loesen();
    sichern();
    solAnMini();
    rohAnMini();
    statusNoten();
}

// --- live input ---------------------------------------------------------------------
function keysVel(v) {
    var a = pv("keysvel", 100) / 100;
    if (a <= 0 || [1, 20, 40, 60, 80, 100, 120, 127].indexOf(v) < 0) return v;
    pmX = (pmX * 16807) % 2147483647;
    return klemm(Math.round(v + a * (70 + Math.floor(pmX / 2147483647 * 31) - v)), 1, 127);
}

function direkt() { return pv("direct", 0) >= 0.5; }

// One MIDI input byte, stamped with the tick the motor gives it in nK.
var eingang = new VyxMidiLeser(function (status, d) {
    var art = status & 0xF0, ch = status & 15, tick = nK >= 0 ? Math.round(nK) : letzterTick;
    if (art === 0x90 && d[1] > 0) tasteAn(d[0], keysVel(d[1]), ch, tick);
    else if (art === 0x90 || art === 0x80) tasteAus(d[0], ch, tick);
    else if (direkt()) {
        if (art === 0xA0 && live.tasten[d[0]]) midi3(status, live.tasten[d[0]].ziel, d[1]);
        else if (art !== 0xA0) midi3(status, d[0], d.length > 1 ? d[1] : 0);
    }
});

function raw(b) {
    if (ready) eingang.byte(Number(b));
}

function tasteAn(p, v, ch, tick) {
    if (zustand === 1 || zustand === 2) {
        aufnahmeTaste(p, v, tick);
        statusNoten();
    }
    if (!direkt()) return;
    if (live.tasten[p]) tasteEnde(p);
    rollendLernen(p);
    var t = { p: p, v: v, ch: ch, ziel: -1, los: false };
    live.tasten[p] = t;
    if (!live.gruppe) {
        live.gruppe = [];
        // While the transport runs the window closes on the byte's own tick, so a render
        // answers at the same place however far the worker has run; else after 8 ms.
        if (laeuft && tick >= 0) live.schliessTick = tick + Math.max(1, Math.round(8 * bpm / 60 * 192 / 1000));
        else {
            live.schliessTick = -1;
            gruppenTask.schedule(8);
        }
    }
    live.gruppe.push(t);
    if (live.schliessTick >= 0 && letzterTick >= live.schliessTick) gruppeSchliessen();
}

function tasteAus(p, ch, tick) {
    if (zustand === 2) aufnahmeLos(p, tick);
    if (!direkt()) return;
    var t = live.tasten[p];
    if (!t) {
        if (!halter[p]) midi3(0x80 | ch, p, 0);
        return;
    }
    if (t.ziel < 0) { t.los = true; return; }
    tasteEnde(p);
}

function tasteEnde(p) {
    var t = live.tasten[p];
    delete live.tasten[p];
    if (t && t.ziel >= 0) lassen(t.ziel);
}

var gruppenTask = new Task(function () { gruppeSchliessen(); });

// Voices the keys of the 8 ms window together against everything sounding.
function gruppeSchliessen() {
    var g = live.gruppe;
    live.gruppe = null;
    if (!g || !g.length) return;
    var o = optionen(), akk = akkordListe(o), bar = takt();
    var noten = g.filter(function (t) { return live.tasten[t.p] === t; }).sort(function (a, b) { return b.p - a.p; });
    if (!noten.length) return;
    var verboten = {};
    for (var k in halter) verboten[Number(k)] = 1;
    var metr = laeuft && letzterTick >= 0 ? metrisch(letzterTick, bar) : 0.5;
    var gruppe = {
        s: 0, noten: noten.map(function (t) { return { s: 0, l: 192, p: t.p, v: t.v }; }),
        gew: 0.5 * metr + 0.5 * noten[0].v / 127, halt: Object.keys(halter).map(Number), l: 192, ende: 192
    };
    var gesamt = 0;
    for (var q in live.abn) gesamt += live.abn[q];
    var kontext = { saat: hash4(o.seed, 0, live.chunk, 5) | 0, kadenz: false, ende: false, abn: live.abn, gesamt: gesamt, frueher: null, phrasenAnfang: 0, verboten: verboten };
    var pfad = chunkLoesen(o, akk, [gruppe], 0, 0, live.vorher, kontext);
    var z = pfad[0];
    live.vorher = { ch: z.ch, p: z.p, kosten: 0 };
    live.chunk++;
    live.abn[z.ch.q] = (live.abn[z.ch.q] || 0) + 1;
    if (gesamt + 1 > 48) for (var w in live.abn) live.abn[w] /= 2;
    akkName = z.ch.name;
    noten.forEach(function (t, i) {
        var ziel = z.p[i] !== undefined ? z.p[i] : t.p;
        if (halter[ziel] && !(i === 0 && ziel === t.p)) {
            for (var d = 1; d <= 4; d++) {
                if (ziel - d >= 0 && z.ch.pcs[mod(ziel - d, 12)] && !halter[ziel - d]) { ziel -= d; break; }
                if (ziel + d <= 127 && z.ch.pcs[mod(ziel + d, 12)] && !halter[ziel + d]) { ziel += d; break; }
            }
        }
        t.ziel = ziel;
        var v = t.v;
        if (o.finesse > 0 && noten.length >= 2)
            v = klemm(v + (i === 0 ? Math.round(10 * o.finesse) : (i === noten.length - 1 ? Math.round(4 * o.finesse) : -Math.round(12 * o.finesse))), 1, 127);
        halten(ziel, v, t.ch);
        if (t.los) tasteEnde(t.p);
    });
    statusNoten();
}

function direktAus() {
    var g = live.gruppe;
    live.gruppe = null;
    gruppenTask.cancel();
    if (g) g.forEach(function (t) { if (!t.los && live.tasten[t.p] === t) { t.ziel = t.p; halten(t.p, t.v, t.ch); } });
    for (var k in live.tasten) {
        var t = live.tasten[k];
        if (t.ziel >= 0 && t.ziel !== t.p) lassen(t.ziel);
    }
    live.tasten = {};
    akkName = "";
}

// --- transport and playback ---------------------------------------------------------
function zeit(n, d) {
    var a = Number(n), b = Number(d);
    zaehler = a > 0 ? a : 4;
    nenner = b > 0 ? b : 4;
}

function tempo(t) {
    var x = Number(t);
    if (x > 20 && x < 999) { bpm = x; link.tempo(x); }
}

function run(v) {
    var an = Number(v) !== 0 && Number(v) === Number(v);
    link.run(an);
    if (an === laeuft) return;
    laeuft = an;
    if (an) {
        ersterNachStart = true;
        pass = 0;
        if (tk && f("evolve") > 0) loesen();
    } else {
        if (zustand === 2) { pickupKorrektur(); aufnahmeEnde(); }
        loopStill();
        ui("ph", -1);
        stopTick = letzterTick;
    }
    statusNoten();
}

function pos(n) {
    var t = Math.round(Number(n));
    if (t !== t || !ready) return;
    nK = t;
    link.pos(t);
    if (!laeuft) { letzterTick = t; return; }
    if (ersterNachStart) {
        ersterNachStart = false;
        var von = stopTick >= 0 && t - stopTick >= 0 && t - stopTick <= 192 ? stopTick : t;
        neustart(von);
        for (var x = von + 1; x <= t; x++) tickBehandeln(x, true);
        return;
    }
    if (t < letzterTick || t - letzterTick > 192) {
        neustart(t);
        return;
    }
    for (var y = letzterTick + 1; y <= t; y++) tickBehandeln(y, y > t - 16);
}

function neustart(t) {
    if (zustand === 2) { pickupKorrektur(); aufnahmeEnde(); }
    ausQ = [];
    loopStill();
    letzterTick = t - 1;
    tickBehandeln(t, true);
}

function tickBehandeln(t, laut) {
    letzterTick = t;
    if (live.gruppe && live.schliessTick >= 0 && t >= live.schliessTick) gruppeSchliessen();
    while (ausQ.length && ausQ[0].tick <= t) {
        var e = ausQ.shift();
        for (var i = 0; i < loopKlingt.length; i++) if (loopKlingt[i] === e.k) { loopKlingt.splice(i, 1); lassen(e.k.p); break; }
    }
    link.faellige(t);
    if (zustand === 2) {
        aufn.letzt = t;
        if (mod(t - aufn.start, aufn.bar) === 0 && t >= aufn.start) statusNoten();
        if (t >= aufn.start + aufn.len) aufnahmeEnde();
    }
    if (zustand !== 3 || !tk || !sol || pv("play", 1) < 0.5) return;
    var lp = mod(t - tk.ofs, tk.len);
    if (lp === 0) {
        pass++;
        if (f("evolve") > 0) loesen();
    }
    if (lp % 48 === 0) ui("ph", lp);
    if (!laut) return;
    var liste = beiStart[lp];
    if (!liste) return;
    liste.forEach(function (n) {
        if (loopKlingt.length >= LOOP_NOTEN_MAX) {
            var alt = loopKlingt.shift();
            lassen(alt.p);
            ausQ = ausQ.filter(function (q) { return q.k !== alt; });
        }
        var k = { p: n.p };
        loopKlingt.push(k);
        halten(n.p, n.v, 0);
        var q = { tick: t + Math.max(1, n.l), k: k }, j = 0;
        while (j < ausQ.length && ausQ[j].tick <= q.tick) j++;
        ausQ.splice(j, 0, q);
    });
}

// --- parameters ---------------------------------------------------------------------
function p(id, v) {
    var x = Number(v);
    if (x !== x) return;
    var q = PBEREICH[id];
    if (q) x = klemm(Math.round(x), q.mn, q.mx);
    var alt = P[id];
    P[id] = x;
    if (!q || !ready || alt === x) return;
    if (id === "bars") return;
    if (id === "direct") {
        if (x >= 0.5) akkName = "";
        else direktAus();
        statusNoten();
        return;
    }
    if (id === "style" || id === "genre") stilAnMini();
    if (id === "play") { if (x < 0.5) loopStill(); return; }
    if (id === "g_folgen") { loopStill(); link.folgen(x >= 0.5); folgSenden(); }
    if (id === "seed") sichernBald();
    tonartPruefen();
    bald();
}

function setzeParam(id, v) {
    __werte[id] = v;
    p(id, v);
}

function neu() {
    var alt = Math.round(pv("seed", 1)), s = alt;
    for (var i = 0; i < 8 && s === alt; i++) s = 1 + Math.floor(Math.random() * 9999);
    nutzerHat = true;
    setzeParam("seed", s);
    loesen();
    sichern();
    solAnMini();
}

function loeschen() {
    loopStill();
    tk = null;
    sol = null;
    beiStart = {};
    zustand = zustand === 1 || zustand === 2 ? zustand : 0;
    live.vorher = null;
    akkName = "";
    nutzerHat = true;
    rohNoten = [];
    var o = patcher.getnamed("p_pellis");
    o.message("set", "-");
    gespeichert = "-";
    solAnMini();
    rohAnMini();
    statusNoten();
}

function aktiv(v) {
    if (Number(v) === 0) {
        loopStill();
        for (var k in halter) midi3(0x80 | halter[k].ch, Number(k), 0);
        halter = {};
        live.tasten = {};
    }
}

// --- the link -----------------------------------------------------------------------
function fronwy() {
    link.fronwy(Array.prototype.slice.call(arguments));
}

function folgText() {
    var k = tonartText(tonart());
    if (pv("g_folgen", 1) < 0.5) return "Own scale \u00b7 " + k;
    var s = folgtSkala();
    if (!s) return "Waiting for a Tessick \u00b7 own scale " + k;
    var quelle = s.quelle === "VYX Tessick" ? s.quelle : (ANZEIGE_NAMEN[String(s.quelle).replace(/ /g, "_")] || s.quelle);
    return "Follows " + quelle + " \u00b7 " + TON[mod(s.grund, 12)] + " " + (s.name || "");
}

function folgSenden() { ui("folg", folgtSkala() ? 1 : 0, blank(folgText())); }

// --- page data ----------------------------------------------------------------------
function statusSetzen(t) {
    if (t === LETZT_STATUS) return;
    LETZT_STATUS = t;
    statusObj.message("set", t);
}

function statusText() {
    var k = tonart(), kt = tonartText(k);
    if (zustand === 1) return laeuft ? "Armed \u2013 play something" : "Armed \u2013 the host transport must be running (press play)";
    if (zustand === 2) return "Recording bar " + (Math.max(0, Math.floor((aufn.letzt - aufn.start) / aufn.bar)) + 1) + "/" + aufn.bars;
    if (direkt()) return "Direct \u00b7 " + kt + (folgtSkala() ? " \u00b7 Tessick" : "") + (akkName ? " \u00b7 " + akkName : "");
    if (zustand === 3 && sol) {
        var n = sol.akk.length;
        return kt + " \u00b7 " + n + (n === 1 ? " chord" : " chords") + (folgtSkala() ? " \u00b7 Tessick" : "") + (laeuft ? "" : " \u00b7 Transport is stopped");
    }
    return "Press Rec, then play something";
}

function statusNoten() {
    statusSetzen(statusText());
    var bar = zustand === 2 ? Math.max(0, Math.floor((aufn.letzt - aufn.start) / aufn.bar)) + 1 : 0;
    ui("stand", zustand, bar, TAKTE[klemm(Math.round(pv("bars", 2)), 0, 4)], laeuft ? 1 : 0, takt());
}

function solAnMini() {
    if (!tk || !sol) {
        ui("len", 0, 0);
        ui("noten");
        ui("akk");
        return;
    }
    ui("len", tk.len, tk.bar);
    var n = sol.noten, zahl = Math.min(500, n.length), a = ["noten"];
    for (var k = 0; k < zahl; k++) {
        var x = n[Math.floor(k * n.length / zahl)];
        a.push(x.s, x.l, x.p, x.v, x.moved);
    }
    ui.apply(null, a);
    var b = ["akk"];
    sol.akk.forEach(function (c) { b.push(c.s, blank(c.name)); });
    ui.apply(null, b);
}

function rohAnMini() {
    var a = ["roh"], quelle = zustand === 2 ? rohNoten : (tk ? tk.nt : []);
    quelle.slice(-500).forEach(function (n) { a.push(Math.max(0, n.s), n.l, n.p, n.v); });
    ui.apply(null, a);
}

function stilAnMini() {
    ui("genre", Math.round(pv("genre", 0)));
    ui("stil", Math.round(pv("style", 50)));
}

// --- storage ------------------------------------------------------------------------
function blobText() {
    if (!tk) return "-";
    var nt = [];
    tk.nt.forEach(function (n) { nt.push(n.s, n.l, n.p, n.v); });
    var o = { v: 1, nt: nt, len: tk.len, bar: tk.bar, ofs: tk.ofs, bars: tk.bars, seed: Math.round(pv("seed", 1)) };
    return encodeURIComponent(JSON.stringify(o)).replace(/'/g, "%27");
}

// Writes the take to the store when it differs from what the store holds.
function sichern() {
    var t = blobText(), o = patcher.getnamed("p_pellis");
    if (t === gespeichert && String(o.getvalueof()) === t) return;
    gespeichert = t;
    vyxTeileSchreiben(o, t);
}

var sicherTask = new Task(sichern);
function sichernBald() { sicherTask.schedule(600); }

function ganzIn(x, a, b) { return typeof x === "number" && x % 1 === 0 && x >= a && x <= b; }

// Reads a stored take. A text that is too long, not a take or without a usable note changes
// nothing: the take in hand stays.
function zustandLaden(teile) {
    var t;
    try {
        t = vyxTeileText(teile);
        if (t === "") return false;
        if (t.length > BLOB_MAX) throw new Error("stored take too long");
        var o = JSON.parse(decodeURIComponent(t));
        if (!o || typeof o !== "object" || !Array.isArray(o.nt) || o.nt.length % 4 !== 0 || o.nt.length > 4 * NOTEN_MAX)
            throw new Error("no take");
        if (!ganzIn(o.bar, 1, TAKT_MAX) || !ganzIn(o.len, 1, 16 * o.bar)) throw new Error("no take");
        var noten = [];
        for (var i = 0; i < o.nt.length; i += 4) {
            var s = o.nt[i], l = o.nt[i + 1], pp = o.nt[i + 2], v = o.nt[i + 3];
            if (ganzIn(s, 0, o.len - 1) && ganzIn(l, 1, o.len) && ganzIn(pp, 0, 127) && ganzIn(v, 1, 127))
                noten.push({ s: s, l: l, p: pp, v: v });
        }
        if (!noten.length) throw new Error("no notes");
        var ofs = typeof o.ofs === "number" && isFinite(o.ofs) ? Math.round(o.ofs) : 0;
        var bars = ganzIn(o.bars, 1, 16) ? o.bars : 1;
        tk = takeBauen(noten, o.len, o.bar, ofs, bars);
        if (ganzIn(o.seed, 0, 9999) && o.seed !== Math.round(pv("seed", 1)) && ready) setzeParam("seed", o.seed);
        if (zustand !== 1 && zustand !== 2) zustand = 3;
        gespeichert = t;
        return true;
    } catch (e) {
        statusSetzen("stored take unreadable");
        return false;
    }
}

var pendingBlob = null;
function pblob() {
    pendingBlob = Array.prototype.slice.call(arguments);
    if (ready && zustandLaden(pendingBlob)) {
        pendingBlob = null;
        loesen();
        solAnMini();
        statusNoten();
    }
}

var pollTask = new Task(function () {
    if (nutzerHat || pollZahl >= 24) return;
    pollZahl++;
    var v = patcher.getnamed("p_pellis").getvalueof();
    if (v !== undefined && v !== null && String(v) !== "" && String(v) !== "-" && zustandLaden([String(v)])) {
        loesen();
        solAnMini();
        rohAnMini();
        statusNoten();
        return;
    }
    pollTask.schedule(500);
});

var startTask = new Task(function () {
    var geladen = false;
    if (pendingBlob) geladen = zustandLaden(pendingBlob);
    else {
        var v = patcher.getnamed("p_pellis").getvalueof();
        if (v !== undefined && v !== null && String(v) !== "" && String(v) !== "-") geladen = zustandLaden([String(v)]);
    }
    pendingBlob = null;
    ready = true;
    loesen();
    recLicht = 0;
    recObj.message("set", 0);
    letzteTonart = tonartText(tonart());
    solAnMini();
    rohAnMini();
    stilAnMini();
    folgSenden();
    statusNoten();
    link.start();
    if (!geladen) pollTask.schedule(500);
});

function bang() {
    startTask.schedule(400);
}
