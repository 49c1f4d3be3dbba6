// morvane (TRIVORN): an endless staircase. Up to three walkers read one row of 32 steps,
// each along its own path and at its own speed ratio; every round of the row lifts the
// scale degree by the Stair amount, and with two or more voices each note sounds as
// octave copies under a raised-cosine bell so the climb never leaves its range.
// Every musical decision is a function of the settings and a tick number: the only
// chance is khash. Positions arrive in beats; a planner queues notes 0.6 beats ahead
// and they fire when their beat is reached.

var TON = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
var SENDER = "VYX_Morvane3";
var BLOB_MAX = 60000;
var WX = ["a", "b", "g"];

var P = {};
var PBEREICH = {};
PDEF.forEach(function (q) { P[q.k] = q.d; PBEREICH[q.k] = q; });

function mod(a, b) { return ((a % b) + b) % b; }
function klemm(x, a, b) { return x < a ? a : (x > b ? b : x); }
function pv(id, d) { var v = P[id]; return typeof v === "number" && v === v ? v : d; }
function wp(w, f) { return pv("w" + WX[w] + "_" + f, 0); }

// Numbers in [0, 1) from two integers, with 32-bit wrapping products.
function khash(i, r) {
    var h = (Math.imul((i + 1) | 0, 0x9E3779B1 | 0) ^ Math.imul((r + 7) | 0, 0x85EBCA6B | 0)) >>> 0;
    h = (h ^ (h >>> 15)) >>> 0;
    h = Math.imul(h, 0x2C1B3C6D) >>> 0;
    h = (h ^ (h >>> 12)) >>> 0;
    h = Math.imul(h, 0x297A2D39) >>> 0;
    h = (h ^ (h >>> 15)) >>> 0;
    return h / 4294967296;
}

// --- steps --------------------------------------------------------------------------
function feldWert(f, v) {
    var b = FELDER[f];
    var x = Math.round(Number(v));
    if (x !== x) x = b[2];
    return klemm(x, b[0], b[1]);
}

function standardReihe() {
    var muster = "xx.xx.x.xx.xx.x.";
    var s = [];
    for (var i = 0; i < 32; i++) {
        var st = {};
        FELD_NAMEN.forEach(function (f) { st[f] = FELDER[f][2]; });
        st.deg = i % 16;
        st.on = muster.charAt(i % 16) === "x" ? 1 : 0;
        s.push(st);
    }
    return s;
}

function reiheAlsFelder(s) {
    var o = {};
    FELD_NAMEN.forEach(function (f) { o[f] = s.map(function (st) { return st[f]; }); });
    return o;
}

// A row from its eight field arrays, or null when one is not an array of 32 numbers.
function reiheAusFeldern(o) {
    if (!o || typeof o !== "object") return null;
    for (var k = 0; k < FELD_NAMEN.length; k++) {
        var a = o[FELD_NAMEN[k]];
        if (!Array.isArray(a) || a.length < 32) return null;
        for (var i = 0; i < 32; i++) if (typeof a[i] !== "number" || !isFinite(a[i])) return null;
    }
    var s = [];
    for (var j = 0; j < 32; j++) {
        var st = {};
        FELD_NAMEN.forEach(function (f) { st[f] = feldWert(f, o[f][j]); });
        s.push(st);
    }
    return s;
}

function presetReihe(b) {
    var s = [];
    var deg = typeof b.deg === "string" ? REIHEN[b.deg] : b.deg;
    for (var i = 0; i < 32; i++) {
        var st = {};
        FELD_NAMEN.forEach(function (f) { st[f] = FELDER[f][2]; });
        if (deg && deg.length) st.deg = feldWert("deg", deg[i % deg.length]);
        ["vel", "gate", "prob", "rat", "mic"].forEach(function (f) {
            if (b[f] && b[f].length) st[f] = feldWert(f, b[f][i % b[f].length]);
        });
        ["on", "tie"].forEach(function (f) {
            if (typeof b[f] === "string" && b[f].length) st[f] = b[f].charAt(i % b[f].length) === "x" ? 1 : 0;
        });
        s.push(st);
    }
    return s;
}

var S = standardReihe();
var aktivPreset = -1;

// --- state --------------------------------------------------------------------------
var ready = false, running = false, bpm = 120, lastPos = 0, lastPosZeit = 0, startFaellig = false;
var muted = false, geraetAus = false, laedtPreset = false;
var EPOCH = 0, BOUND = Infinity, naechsterTick = [0, 0, 0], naechstesPedal = 0;
var FQ = [];
// The beat up to which the queue has been fired since the last restart: a re-plan starts
// behind it, so a step that already sounded is not queued again.
var gefeuertBis = -Infinity;
var TICK_BEATS = 1 / 192;   // the step between two positions of the host's clock
var klingt = {};
var naechsteId = 1;
var durchKeys = {}, gehalten = {}, latch = -1, eingabeShift = 0;
var pedal = { id: 0, ch: 1, key: -1, vel: 0 };
var L = null, skalaWechsel = [];
var nutzerSeitStart = false, gespeichert = "", sicherTask = null, pollZahl = 0;
var letzterPar = "", letzteLeiter = "", infoText = "", skalaText = "";
var seiteOffen = false, seiteJeOffen = false, seiteZuletzt = 0, verpasst = false, lebZaehler = 0;
var pendingBlob = null;

function stepB() { return RATE_BEATS[klemm(Math.round(pv("o_rate", 5)), 0, 10)]; }
function laenge() { return klemm(Math.round(pv("o_len", 16)), 2, 32); }
function bereich() {
    var lo = pv("o_lo", 36), hi = pv("o_hi", 84);
    return lo > hi ? [hi, lo] : [lo, hi];
}

// --- link ---------------------------------------------------------------------------
var link = new VyxVerbindung({
    sender: SENDER, ausgang: 1, nurWendril: false, spur: "Track",
    folgt: function () { return pv("o_folgen", 1) >= 0.5; },
    stumm: function (v) {
        if ((pv("o_stumm", 0) >= 0.5 ? 1 : 0) === v) return;
        setzeParam("o_stumm", v);
    },
    geaendert: function () { skalaAnwenden(); }
});

function eigeneSkala() {
    var z = SKALEN[klemm(Math.round(pv("n_skala", 0)), 0, SKALEN.length - 1)];
    return { grund: klemm(Math.round(pv("n_root", 48)), 0, 127), per: 1200, stufen: vyxStufen(z[1], 1200), name: z[0], eigen: true };
}

function skalaJetzt() {
    var f = link.skala();
    if (f) return { grund: f.grund, per: f.per, stufen: f.stufen, name: f.name, eigen: false };
    return eigeneSkala();
}

function skalaSchluessel(x) { return x.grund + "|" + x.per + "|" + x.stufen.join(","); }

// The followed scale counts from the current beat; a re-plan gives queued ticks the new one.
function skalaAnwenden() {
    var neu = skalaJetzt();
    if (L && skalaSchluessel(neu) === skalaSchluessel(L) && neu.name === L.name) return;
    L = neu;
    skalaStatus();
    if (ready) {
        leiterSenden(false);
        folgSenden();
        neuPlanen();
    }
}

function skalaStatus() {
    if (!L) L = skalaJetzt();
    var rn = TON[mod(L.grund, 12)];
    if (!L.eigen) skalaText = ("Tuned to Tessick \u00b7 " + (L.name || "") + " " + rn).replace(/ +/g, " ");
    else skalaText = "Own scale: " + rn + " " + L.name + " (no Tessick)";
    status(skalaText);
}

// --- page ---------------------------------------------------------------------------
var editor = patcher.getnamed("editor");

function ed() {
    if (!seiteOffen) {
        verpasst = true;
        return;
    }
    editor.message.apply(editor, arguments);
}

function blank(t) { return String(t).replace(/ /g, "_"); }
function stufenText() { return encodeURIComponent(JSON.stringify(reiheAlsFelder(S))).replace(/'/g, "%27"); }
function r3(x) { return Math.round(x * 1000) / 1000; }

function parSenden(erzwingen) {
    var w = PDEF.map(function (q) { return r3(pv(q.k, q.d)); });
    var t = w.join(" ");
    if (t === letzterPar && !erzwingen) return;
    letzterPar = t;
    ed.apply(null, ["par"].concat(w));
}

function leiterSenden(erzwingen) {
    if (!L) L = skalaJetzt();
    var w = [L.grund, L.per].concat(L.stufen.map(r3));
    var t = w.join(" ");
    if (t === letzteLeiter && !erzwingen) return;
    letzteLeiter = t;
    ed.apply(null, ["leiter"].concat(w));
}

function folgSenden() {
    if (L && !L.eigen) ed("folg", 1, blank((L.name || "") + "|" + TON[mod(L.grund, 12)]));
    else ed("folg", 0, "");
}

function status(t) {
    infoText = String(t);
    ed("info", blank(infoText));
}

function edAll() {
    if (!seiteOffen) return;
    verpasst = false;
    ed("stufen", stufenText());
    parSenden(true);
    leiterSenden(true);
    ed("lauf", running ? 1 : 0);
    ed("pst", PRESETS.map(function (x) { return blank(x.n); }).join("_|_"));
    ed("pcat", PRESETS.map(function (x) { return blank(x.c); }).join("_|_"));
    ed("prea", aktivPreset);
    folgSenden();
    // A page that opens later still learns which scale is in use.
    ed("info", blank(skalaText || infoText));
}

function editoroffen() {
    seiteOffen = true;
    seiteJeOffen = true;
    seiteZuletzt = __now;
    edAll();
}

function editorlebt() {
    seiteZuletzt = __now;
    seiteJeOffen = true;
    if (!seiteOffen) {
        seiteOffen = true;
        if (verpasst) edAll();
    }
}

function lebendPruefen() {
    if (seiteJeOffen && seiteOffen && __now - seiteZuletzt > 1500) seiteOffen = false;
}

// --- MIDI ---------------------------------------------------------------------------
var midi3 = vyxMidi3;

function noteAn(ch, key, vel, id) {
    var k = (ch - 1) * 128 + key;
    if (klingt[k] !== undefined) midi3(0x80 | (ch - 1), key, 0);
    klingt[k] = id;
    midi3(0x90 | (ch - 1), key, vel);
}

function noteAus(ch, key, id) {
    var k = (ch - 1) * 128 + key;
    if (klingt[k] !== id) return;
    delete klingt[k];
    midi3(0x80 | (ch - 1), key, 0);
}

function allesAus() {
    for (var k in klingt) {
        var n = Number(k);
        midi3(0x80 | Math.floor(n / 128), n % 128, 0);
    }
    klingt = {};
    durchKeys = {};
    if (pedal.key >= 0) {
        pedal.key = -1;
        ed("pedal", -1, 0);
    }
}

// --- walkers ------------------------------------------------------------------------
function walkerAn(w) { return wp(w, "on") >= 0.5; }
function tickZeit(w, j) { return j * wp(w, "poly") / wp(w, "div"); }
function runde(t) { return Math.floor(t / laenge() + 1e-9); }

function pfadPos(w, j) {
    var len = laenge(), off = mod(Math.round(wp(w, "off")), len);
    switch (Math.round(wp(w, "path"))) {
    case 1: return mod(off - j, len);
    case 2: {
        var per = 2 * (len - 1), k = mod(j, per);
        return mod(off + (k < len ? k : per - k), len);
    }
    case 3: return Math.min(len - 1, Math.floor(khash(pv("o_seed", 1) * 17 + w * 3 + 5, j) * len));
    case 4: return mod(off + j * Math.round(wp(w, "jump")), len);
    default: return mod(off + j, len);
    }
}

var permCache = [];

// The step order of round G: the morph's operations applied round after round.
function perm(G) {
    var len = laenge(), seed = Math.round(pv("o_seed", 1)), morph = pv("o_morph", 0);
    var modus = Math.round(pv("o_mmode", 0)), kette = Math.round(pv("o_mchain", 1)), ret = Math.round(pv("o_mret", 0));
    var q = ret > 0 ? mod(G, ret) : G;
    var id = [];
    for (var i = 0; i < len; i++) id.push(i);
    if (morph <= 0 || q <= 0) return id;
    var schluessel = [len, seed, morph, modus, kette].join("|");
    var e = null;
    for (var c = 0; c < permCache.length; c++) if (permCache[c].k === schluessel) e = permCache[c];
    if (!e) {
        e = { k: schluessel, r: 0, p: id.slice() };
        permCache.push(e);
        if (permCache.length > 40) permCache.shift();
    }
    if (e.r > q) {
        e.r = 0;
        e.p = id.slice();
    }
    while (e.r < q) {
        var r = ++e.r;
        if (khash(seed, r * 31 + 1) * 100 >= morph) continue;
        for (var ci = 0; ci < kette; ci++) {
            var h1 = khash(seed * 3 + ci, r * 17 + 5), h2 = khash(seed * 5 + ci + 1, r * 29 + 3), h3 = khash(seed + 9, r * 5 + ci);
            var op = modus === 0 ? Math.floor(h3 * 3) : modus - 1;
            var p = e.p, a, b, t;
            if (op === 0) {
                var s = h1 < 0.5 ? 1 : len - 1, n = [];
                for (var x = 0; x < len; x++) n.push(p[(x + s) % len]);
                e.p = n;
            } else if (op === 1) {
                a = Math.floor(h1 * len);
                b = Math.floor(h2 * len);
                if (a > b) { t = a; a = b; b = t; }
                if (b - a < 1) b = Math.min(len - 1, a + 1);
                while (a < b) { t = p[a]; p[a] = p[b]; p[b] = t; a++; b--; }
            } else {
                a = Math.floor(h1 * len);
                b = Math.floor(h2 * len);
                if (a === b) b = (a + 1) % len;
                t = p[a]; p[a] = p[b]; p[b] = t;
            }
        }
    }
    return e.p.slice();
}

function schrittIndex(w, j, G) {
    var len = laenge(), pos = pfadPos(w, j), tr = Math.round(wp(w, "tr"));
    var lese = tr === 1 || tr === 3 ? len - 1 - pos : pos;
    return perm(G)[lese];
}

function probPasst(w, s, G) {
    var pr = S[s].prob;
    return pr >= 100 || (pr > 0 && khash(pv("o_seed", 1) * 1009 + w * 131 + s, G * 7 + 3) * 100 < pr);
}

function klingtTick(w, j) {
    if (!walkerAn(w)) return false;
    var t = tickZeit(w, j), G = runde(t), s = schrittIndex(w, j, G);
    if (w === 1 && pv("o_dn", 1) >= 0.5) {
        if (!probPasst(w, s, G)) return false;
        var ja = Math.floor(t * wp(0, "div") / wp(0, "poly") + 1e-9);
        var alpha = klingtTick(0, ja);
        var will = pv("o_ninv", 0) >= 0.5 ? alpha : !alpha;
        return will && khash(pv("o_seed", 1) * 7 + 11, j) * 100 < pv("o_night", 70);
    }
    return S[s].on === 1 && probPasst(w, s, G);
}

// Whether tick j of walker w meets another sounding walker on its path position, and
// whether w is the lowest-numbered of those that meet.
function treffen(w, j) {
    var t = tickZeit(w, j), b = Math.floor(t + 1e-9), pos = pfadPos(w, j), trifft = false, niedrigste = true;
    for (var v = 0; v < 3; v++) {
        if (v === w || !walkerAn(v)) continue;
        var dv = wp(v, "div"), pvv = wp(v, "poly");
        for (var k = Math.max(0, Math.ceil(b * dv / pvv - 1e-9)); k * pvv / dv < b + 1 - 1e-9; k++) {
            if (pfadPos(v, k) === pos && klingtTick(v, k)) {
                trifft = true;
                if (v < w) niedrigste = false;
                break;
            }
        }
    }
    return { trifft: trifft, niedrigste: niedrigste };
}

function skalaBei(beat) {
    var x = L;
    for (var i = 0; i < skalaWechsel.length; i++) if (skalaWechsel[i].beat - 0.02 <= beat) x = skalaWechsel[i].L;
    return x;
}

function centVon(Lx, D) {
    var N = Lx.stufen.length - 1;
    return Math.floor(D / N) * Lx.per + Lx.stufen[mod(D, N)];
}

// The notes of a sounding tick: [{key, vel}] before timing, glint notes included.
function tickNoten(w, s, G, Lx, glint) {
    var st = S[s], N = Lx.stufen.length - 1, per = Lx.per;
    var tr = Math.round(wp(w, "tr"));
    var d = st.deg;
    if (tr === 2 || tr === 3) d = 2 * S[0].deg - d;
    var lh = bereich(), lo = lh[0], hi = lh[1];
    var stufe = pv("o_stair", 1) * G;
    if (pv("o_fold", 0) >= 0.5) {
        var H = Math.max(1, Math.round((hi - lo) * 100 / per * N));
        var m = mod(stufe, 2 * H);
        stufe = m > H ? 2 * H - m : m;
    }
    var D = pv("o_dir", 0) >= 0.5 ? d - stufe : d + stufe;
    var vb = st.vel * wp(w, "vel") / 100 * pv("o_vel", 100) / 100;
    if (glint) vb *= 1 + pv("o_glint", 60) / 100 * 0.4;
    vb = klemm(vb, 1, 127);
    var A0 = (Lx.grund + eingabeShift) * 100;
    var oct = Math.round(wp(w, "oct")), tp = Math.round(wp(w, "tp"));
    var schritt = Math.max(1, Math.round(per / 100));
    var noten = [];
    var stimmen = Math.round(pv("o_voices", 3));
    if (stimmen <= 1) {
        var lo2 = lo * 100 + oct * 1200;
        var span = Math.max(per, Math.floor((hi - lo) * 100 / per) * per);
        var x = A0 + centVon(Lx, D) + oct * 1200;
        x = lo2 + mod(x - lo2, span);
        var key = Math.round((x + tp * 100) / 100);
        for (var g = 0; g < 64 && key > 127; g++) key -= schritt;
        for (g = 0; g < 64 && key < 0; g++) key += schritt;
        if (key >= 0 && key <= 127) noten.push({ key: key, vel: Math.round(vb) });
    } else {
        var Wd = Math.max(per, Math.min(stimmen * per, (hi - lo) * 100));
        var mitte = (lo + hi) / 2 * 100 + oct * 1200, unten = mitte - Wd / 2;
        var pc = A0 + Lx.stufen[mod(D, N)];
        var k0 = Math.ceil((unten - pc) / per - 1);
        for (var k = k0; pc + k * per < unten + Wd + 1e-9; k++) {
            var xc = pc + k * per;
            if (!(xc > unten + 1e-9 && xc < unten + Wd - 1e-9)) continue;
            var gew = 0.5 - 0.5 * Math.cos(2 * Math.PI * (xc - unten) / Wd);
            var v = Math.min(127, Math.round(vb * gew * 1.35));
            var kk = Math.round((xc + tp * 100) / 100);
            if (v >= 1 && kk >= 0 && kk <= 127) noten.push({ key: kk, vel: v });
        }
    }
    if (glint && noten.length) {
        var laut = noten[0];
        for (var i = 1; i < noten.length; i++) if (noten[i].vel > laut.vel) laut = noten[i];
        var gv = klemm(Math.round(50 + pv("o_glint", 60) * 0.7), 1, 127);
        var art = Math.round(pv("o_gint", 0)), plus = [];
        if (art === 0) plus = [schritt];
        else if (art === 3) plus = [1, 2];
        else {
            var iv = art === 1 ? 4 : 2;
            plus = [Math.max(1, Math.round((centVon(Lx, D + iv) - centVon(Lx, D)) / 100))];
        }
        plus.forEach(function (p) {
            var gk = laut.key + p;
            if (gk >= 0 && gk <= 127) noten.push({ key: gk, vel: gv });
        });
    }
    return noten;
}

function einreihen(e) { FQ.push(e); }

// Queues the notes and the page event of tick j of walker w.
function tickPlanen(w, j) {
    var sb = stepB(), t = tickZeit(w, j), G = runde(t), s = schrittIndex(w, j, G);
    var zeit = EPOCH + t * sb;
    var klang = klingtTick(w, j);
    var tr = klang || pv("o_glint", 60) > 0 ? treffen(w, j) : { trifft: false, niedrigste: false };
    einreihen({ b: zeit, art: 1, seite: [w, s, pfadPos(w, j), klang ? 1 : 0, tr.trifft ? 1 : 0, G] });
    if (!klang) return;
    var glint = tr.trifft && tr.niedrigste && pv("o_glint", 60) > 0;
    var st = S[s];
    var sw = Math.floor(t + 1e-9) % 2 === 1 ? pv("o_swing", 0) / 100 * 0.5 : 0;
    var n = st.rat;
    if (pv("o_hor", 0) > 0) {
        var ph = Math.max(1, pv("o_phrase", 4) * 4 / sb), u = mod(t, ph) / ph;
        n = klemm(Math.round(n * (1 + pv("o_hor", 0) / 100 * Math.log2(1 / (1 - u + 1 / 64)))), 1, 8);
    }
    var gs = klemm(st.gate / 100 * wp(w, "gate") / 100, 0.05, 2);
    var noten = tickNoten(w, s, G, skalaBei(zeit), glint);
    var ch = klemm(Math.round(wp(w, "ch")), 1, 16);
    for (var i = 0; i < n; i++) {
        var start = t + sw + st.mic / 100 + i / n;
        var gate = Math.min(4, gs / n + (i === n - 1 && st.tie ? 1 : 0));
        var an = start * sb + EPOCH;
        var aus = Math.max((start + Math.max(0.02, gate)) * sb + EPOCH, an + 0.002);
        var je = {};
        noten.forEach(function (x) { if (!je[x.key] || je[x.key].vel < x.vel) je[x.key] = x; });
        for (var k in je) {
            var id = naechsteId++;
            einreihen({ b: an, art: 2, ch: ch, key: je[k].key, vel: je[k].vel, id: id });
            einreihen({ b: aus, art: 0, ch: ch, key: je[k].key, id: id });
        }
    }
}

function fensterLaenge() {
    var r = Math.round(pv("o_restart", 0));
    return r === 1 ? 4 : (r === 2 ? pv("o_phrase", 4) * 4 : Infinity);
}

function planStart(b) {
    var fl = fensterLaenge();
    EPOCH = fl === Infinity ? 0 : Math.floor(b / fl + 1e-9) * fl;
    BOUND = EPOCH + fl;
    naechstesPedal = Math.ceil(b / 4) * 4;
    if (naechstesPedal <= gefeuertBis + 1e-9) naechstesPedal += 4;
    var sb = stepB();
    for (var w = 0; w < 3; w++) {
        naechsterTick[w] = Math.max(0, Math.ceil((b - EPOCH) / sb * wp(w, "div") / wp(w, "poly") - 1e-9));
        for (var n = 0; n < 4096 && EPOCH + tickZeit(w, naechsterTick[w]) * sb <= gefeuertBis + 1e-9; n++) naechsterTick[w]++;
    }
}

function planen(horizont) {
    var sb = stepB();
    if (!walkerAn(0) && !walkerAn(1) && !walkerAn(2)) return;
    while (naechstesPedal <= horizont) {
        if (pv("o_pedal", 0) > 0) einreihen({ b: naechstesPedal, art: 1, pedal: 1 });
        naechstesPedal += 4;
    }
    for (var r = 0; r < 6; r++) {
        var amRand = 0;
        for (var w = 0; w < 3; w++) {
            if (!walkerAn(w)) { amRand++; continue; }
            for (var n = 0; n < 400; n++) {
                var zeit = EPOCH + tickZeit(w, naechsterTick[w]) * sb;
                if (zeit >= BOUND - 1e-9) { amRand++; break; }
                if (zeit > horizont + 0.5 * sb) break;
                tickPlanen(w, naechsterTick[w]);
                naechsterTick[w]++;
            }
        }
        if (amRand < 3 || BOUND === Infinity || BOUND > horizont + 0.5 * sb) break;
        EPOCH = BOUND;
        BOUND = EPOCH + fensterLaenge();
        naechsterTick = [0, 0, 0];
    }
    FQ.sort(function (a, b) { return a.b - b.b || a.art - b.art; });
}

function estBeat() {
    if (!running) return lastPos;
    return lastPos + Math.min(0.15, Math.max(0, (__now - lastPosZeit) / 1000)) * bpm / 60;
}

function torOffen() {
    var m = Math.round(pv("o_in", 0));
    if (m === 2) return latch >= 0;
    if (m === 3) { for (var k in gehalten) return true; return false; }
    return true;
}

function neuPlanen() {
    if (!ready || !running || laedtPreset) return;
    FQ = FQ.filter(function (e) { return e.art === 0; });
    if (!torOffen() || geraetAus) return;
    var b = estBeat();
    planStart(b);
    planen(b + 0.6);
}

function neustart(b) {
    FQ = [];
    allesAus();
    gefeuertBis = -Infinity;
    if (skalaWechsel.length) {
        L = skalaWechsel[skalaWechsel.length - 1].L;
        skalaWechsel = [];
    }
    // The restart strikes the pedal itself; the plan's pedal strikes begin at the next bar.
    var pedalTakt = (Math.floor(b / 4 + 1e-9) + 1) * 4;
    if (running && torOffen() && !geraetAus) {
        planStart(b);
        naechstesPedal = pedalTakt;
        planen(b + 0.6);
    }
    pedalAbgleich(true);
    naechstesPedal = pedalTakt;
}

function flush() {
    FQ = [];
    allesAus();
}

// --- pedal --------------------------------------------------------------------------
function pedalWunsch() {
    if (!(pv("o_pedal", 0) > 0 && running && !muted && !geraetAus && torOffen() && ready && !laedtPreset)) return null;
    var lo = bereich()[0], tief = Infinity;
    for (var w = 0; w < 3; w++)
        if (walkerAn(w)) tief = Math.min(tief, lo + Math.round(wp(w, "oct")) * 12 + Math.round(wp(w, "tp")));
    if (tief === Infinity) tief = lo;
    var key = tief - 12;
    var pc = mod((L ? L.grund : 48) + eingabeShift, 12);
    key -= mod(key - pc, 12);
    while (key < 0) key += 12;
    while (key > 127) key -= 12;
    return { key: key, ch: klemm(Math.round(wp(2, "ch")), 1, 16), vel: klemm(Math.round(pv("o_pedal", 0) * 1.27), 1, 127) };
}

function pedalAbgleich(neuAnschlagen) {
    var w = pedalWunsch();
    if (!w) {
        if (pedal.key >= 0) {
            noteAus(pedal.ch, pedal.key, pedal.id);
            pedal.key = -1;
            ed("pedal", -1, 0);
        }
        return;
    }
    if (!neuAnschlagen && pedal.key === w.key && pedal.ch === w.ch && pedal.vel === w.vel) return;
    if (pedal.key >= 0) noteAus(pedal.ch, pedal.key, pedal.id);
    pedal = { id: naechsteId++, key: w.key, ch: w.ch, vel: w.vel };
    noteAn(pedal.ch, pedal.key, pedal.vel, pedal.id);
    ed("pedal", pedal.key, pedal.vel);
}

// --- firing -------------------------------------------------------------------------
function feuern(b) {
    while (FQ.length && FQ[0].b <= b + 1e-9) {
        var e = FQ.shift();
        if (e.art === 0) {
            noteAus(e.ch, e.key, e.id);
            continue;
        }
        if (b - e.b > 0.25) continue;
        if (e.pedal) pedalAbgleich(true);
        else if (e.seite) ed.apply(null, ["wt"].concat(e.seite));
        else if (!muted && !geraetAus) noteAn(e.ch, e.key, e.vel, e.id);
    }
    if (b > gefeuertBis) gefeuertBis = b;
}

function planTakt() {
    if (!ready || !running) return;
    try {
        if (torOffen() && !geraetAus) planen(estBeat() + 0.6);
        var b = estBeat();
        while (skalaWechsel.length && skalaWechsel[0].beat <= b) L = skalaWechsel.shift().L;
        pedalAbgleich(false);
        if ((lebZaehler++ & 1) === 1) lebendPruefen();
    } catch (e) {
        status("Error: " + e);
    }
}

function feuerTakt() {
    if (!running) return;
    try {
        // Between positions the queue fires only up to the next tick: what falls on it waits
        // for its position, which may bring a loop's return or a section change first.
        feuern(Math.min(estBeat(), lastPos + TICK_BEATS - 1e-6));
    } catch (e) {
        status("Error: " + e);
    }
}

var planTask = new Task(planTakt);
planTask.interval = 20;
var feuerTask = new Task(feuerTakt);
feuerTask.interval = 5;

// --- inlets -------------------------------------------------------------------------
function p(id, v) {
    var x = Number(v);
    if (x !== x) return;
    var q = PBEREICH[id];
    if (q) x = klemm(Math.round(x), q.mn, q.mx);
    var alt = P[id];
    P[id] = x;
    if (!q || alt === x) return;
    if (id === "o_stumm") {
        muted = x >= 0.5;
        if (muted) { FQ = FQ.filter(function (e) { return e.art === 0; }); allesAus(); }
    } else if (id === "o_folgen") {
        link.folgen(x >= 0.5);
        skalaAnwenden();
    } else if (id === "o_in") {
        modusWechsel(x);
    } else if (id === "n_skala" || id === "n_root") {
        skalaAnwenden();
    }
    if (!ready) return;
    parSenden(false);
    neuPlanen();
}

// Sets a parameter and tells the host its new value.
function setzeParam(id, v) {
    __werte[id] = v;
    p(id, v);
}

function pos(b) {
    var x = Number(b);
    if (x !== x || !ready) return;
    link.pos(Math.round(x * 192));
    if (!running) {
        lastPos = x;
        lastPosZeit = __now;
        return;
    }
    var est = estBeat();
    if (startFaellig || x < est - 0.05 || x > est + 1) {
        startFaellig = false;
        lastPos = x;
        lastPosZeit = __now;
        neustart(x);
    } else {
        lastPos = x;
        lastPosZeit = __now;
    }
    feuern(x);
}

function run(v) {
    var an = Number(v) !== 0 && Number(v) === Number(v);
    link.run(an);
    if (an === running) return;
    running = an;
    if (an) {
        startFaellig = true;
    } else {
        FQ = [];
        allesAus();
        latch = -1;
        ed("lauf", 0);
    }
}

function tempo(t) {
    var x = Number(t);
    bpm = x > 0 ? x : 120;
    link.tempo(bpm);
}

function aktiv(v) {
    geraetAus = Number(v) === 0;
    if (geraetAus) { FQ = []; allesAus(); }
    else if (running) neustart(estBeat());
}

// --- live input ---------------------------------------------------------------------
function modusWechsel(m) {
    for (var k in durchKeys) {
        var d = durchKeys[k];
        noteAus(d.ch, d.key, d.id);
    }
    durchKeys = {};
    latch = -1;
    if (m !== 1) eingabeShift = 0;
}

function taste(status, key, vel) {
    var ch = (status & 15) + 1, m = Math.round(pv("o_in", 0)), warOffen = torOffen();
    if (vel > 0) {
        gehalten[key] = 1;
        if (m === 1) {
            if (eingabeShift !== key - 60) { eingabeShift = key - 60; neuPlanen(); }
        } else if (m === 2) latch = key;
        else if (m === 4) {
            var id = naechsteId++;
            durchKeys[ch * 128 + key] = { ch: ch, key: key, id: id };
            noteAn(ch, key, vel, id);
        }
    } else {
        delete gehalten[key];
        var d = durchKeys[ch * 128 + key];
        if (d) {
            noteAus(d.ch, d.key, d.id);
            delete durchKeys[ch * 128 + key];
        }
    }
    var offen = torOffen();
    if (warOffen && !offen) FQ = FQ.filter(function (e) { return e.art === 0; });
    else if (!warOffen && offen) neuPlanen();
}

// One MIDI input byte: notes drive the input mode, every other channel message passes
// (program change and channel pressure with their one data byte).
var eingang = new VyxMidiLeser(function (status, d) {
    var art = status & 0xF0;
    if (art === 0x90) taste(status, d[0], d[1]);
    else if (art === 0x80) taste(status, d[0], 0);
    else midi3(status, d[0], d.length > 1 ? d[1] : 0);
});

function msg_int(v) {
    if (ready) eingang.byte(Number(v));
}

function fronwy() {
    var a = Array.prototype.slice.call(arguments);
    if (String(a[0]) === "preset") {
        presetWort(a);
        return;
    }
    link.fronwy(a);
}

function presetWort(a) {
    if (!link.o.folgt()) return;
    var id = vyxZahl(a[1]), vorlauf = vyxZahl(a[2]), ziel = String(a[3]), n = vyxZahl(a[4]);
    if (ziel !== "*" && ziel !== SENDER) return;
    if (!(n >= 0 && n < PRESETS.length && n % 1 === 0)) return;
    link.ankuendigen("preset", String(n), link.istWendril(id) ? vorlauf : 0, function () { u_preset(n); });
}

// --- page commands ------------------------------------------------------------------
function u_par(id, v) {
    if (!PBEREICH[String(id)]) return;
    setzeParam(String(id), v);
}

function u_step(i, f, v) {
    var n = Math.round(Number(i));
    if (!ready || !(n >= 0 && n < 32) || !FELDER.hasOwnProperty(String(f))) return;
    var x = Number(v);
    if (x !== x) return;
    S[n][f] = feldWert(String(f), x);
    aktivPreset = -1;
    nutzerSeitStart = true;
    ed("stufen", stufenText());
    ed("prea", -1);
    sichernBald();
    neuPlanen();
}

function u_preset(nr) {
    var n = Math.round(Number(nr));
    if (!ready || !(n >= 0 && n < PRESETS.length)) return;
    var pr = PRESETS[n];
    laedtPreset = true;
    try {
        PDEF.forEach(function (q) {
            if (q.k === "o_stumm" || q.k === "o_folgen" || q.k === "n_root") return;
            var v = pr.p.hasOwnProperty(q.k) ? pr.p[q.k] : q.d;
            if (pv(q.k, q.d) !== v) setzeParam(q.k, v);
        });
    } finally {
        laedtPreset = false;
    }
    S = presetReihe(pr.s);
    aktivPreset = n;
    nutzerSeitStart = true;
    modusWechsel(Math.round(pv("o_in", 0)));
    neuPlanen();
    status("Preset: " + pr.n);
    ed("prea", n);
    ed("stufen", stufenText());
    parSenden(true);
    sichernBald();
}

// --- storage ------------------------------------------------------------------------
function blobDaten() {
    return { v: 2, st: reiheAlsFelder(S), pr: aktivPreset };
}

function sichern() {
    var t = encodeURIComponent(JSON.stringify(blobDaten())).replace(/'/g, "%27");
    if (t === gespeichert) return;
    gespeichert = t;
    vyxTeileSchreiben(patcher.getnamed("p_morvane"), t);
}

function sichernBald() {
    if (!sicherTask) sicherTask = new Task(sichern);
    sicherTask.schedule(600);
}

// Reads stored steps; false (and the current steps kept) when they are unreadable.
function zustandLaden(teile) {
    try {
        var t = vyxTeileText(teile);
        if (t === "" || t.length > BLOB_MAX) throw new Error("no steps");
        var o = JSON.parse(decodeURIComponent(t));
        var s = reiheAusFeldern(o && o.st);
        if (!s) throw new Error("no steps");
        S = s;
        var pr = Number(o.pr);
        aktivPreset = pr === pr && pr >= 0 && pr < PRESETS.length && pr % 1 === 0 ? pr : -1;
        gespeichert = t;
        if (ready) ed("stufen", stufenText());
        return true;
    } catch (e) {
        status("stored steps unreadable");
        return false;
    }
}

function pblob() {
    pendingBlob = Array.prototype.slice.call(arguments);
    if (ready && zustandLaden(pendingBlob)) {
        pendingBlob = null;
        neuPlanen();
    }
}

var pollTask = new Task(function () {
    if (nutzerSeitStart || pollZahl >= 24) return;
    pollZahl++;
    var v = patcher.getnamed("p_morvane").getvalueof();
    if (v !== undefined && v !== null && String(v) !== "" && String(v) !== "-") {
        if (zustandLaden([String(v)])) neuPlanen();
        return;
    }
    pollTask.schedule(500);
});

var startTask = new Task(function () {
    var geladen = false;
    if (pendingBlob) geladen = zustandLaden(pendingBlob);
    else {
        var v = patcher.getnamed("p_morvane").getvalueof();
        if (v !== undefined && v !== null && String(v) !== "") geladen = zustandLaden([String(v)]);
    }
    pendingBlob = null;
    ready = true;
    status("Ready");
    L = null;
    skalaStatus();
    edAll();
    link.start();
    if (!geladen) pollTask.schedule(500);
});

function bang() {
    planTask.repeat();
    feuerTask.repeat();
    startTask.schedule(400);
}
