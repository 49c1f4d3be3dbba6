// dunvek figure logic: a monophonic sequencer for the low register. The figure stays, the
// root moves: up to 32 steps hold degrees relative to a root (a chord's, a melody note's,
// the leader's scale root or the own root note), placed in a scale inside a pitch fence,
// and played one note at a time on MPE member channels with a pitch bend per note.
// Runs behind shim.js and the dunvek shim; the host drives it with pos() ticks (192 per
// quarter note), parameter values through p() and bus messages through fronwy().

var GRID = 192, NSCHRITT = 32, MAXSTIMMEN = 15, APP_VERZ = 2, APP_TOL = 3;
var SPAET_MS = 30, SPAET_MAX = 80, bendRange = 48;
var SKALEN = [
    ["Major", [0, 2, 4, 5, 7, 9, 11]], ["Minor", [0, 2, 3, 5, 7, 8, 10]], ["Dorian", [0, 2, 3, 5, 7, 9, 10]],
    ["Mixolydian", [0, 2, 4, 5, 7, 9, 10]], ["Phrygian", [0, 1, 3, 5, 7, 8, 10]], ["Blues", [0, 3, 4, 5, 7, 9, 10]]
];
var SCHRITT_TICKS = [96, 48, 64, 32, 144];
var ANLAUF = {
    lieder: 768,
    anlauf: {
        "0": {"-12": 0.0397, "-11": 0.0041, "-10": 0.0047, "-9": 0.0029, "-8": 0.0057, "-7": 0.0233, "-6": 0.0071,
              "-5": 0.0703, "-4": 0.0185, "-3": 0.0675, "-2": 0.1267, "-1": 0.1229, "1": 0.1505, "2": 0.0943,
              "3": 0.0538, "4": 0.0283, "5": 0.0476, "6": 0.0084, "7": 0.0499, "8": 0.0062, "9": 0.0095,
              "10": 0.0088, "11": 0.0046, "12": 0.0448}
    },
    oktavwippe: 0.031,
    zaun: {"5": 27, "50": 35, "95": 53}
};
var ANLAUF_ERSATZ = {"-1": 0.35, "-2": 0.2, "1": 0.15, "2": 0.1, "-5": 0.1, "5": 0.1};
var SOUND_IDS = ["y_pitch", "y_keytrk", "y_bend", "y_bendt", "y_decay", "y_sustain", "y_release", "y_glide", "y_shape",
    "y_body", "y_sub", "y_fmfreq", "y_fmamt", "y_fmfb", "y_fmatk", "y_fmdec", "y_nlvl", "y_natk", "y_ndec", "y_nfilt",
    "y_nreso", "y_nmode", "y_clvl", "y_cllen", "y_cut", "y_res", "y_fenv", "y_fdec", "y_drive", "y_console", "y_out",
    "yv_bend", "yv_decay", "yv_shape", "yv_cut", "yv_fmamt", "yv_nlvl", "yv_clvl", "yv_drive", "yv_out"];
(function () {
    for (var n = 1; n <= 6; n++)
        ["rate", "sync", "div", "form", "depth", "tgt", "rtg"].forEach(function (s) { SOUND_IDS.push("l" + n + "_" + s); });
    SOUND_IDS.push("y_fmkeytrk", "y_slope", "y_width");
})();
var SOUND_STD = [0, 100, 0, 40, 600, 70, 80, 0, 0, 80, 0, 2, 0, 0, 1, 200, 0, 1, 60, 3000, 20, 1, 0, 2, 12000, 0, 0, 300,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50];
(function () {
    var ziele = [1, 0, 3, 5, 6, 11];
    for (var n = 0; n < 6; n++) SOUND_STD.push(1, 0, 5, 0, 0, ziele[n], 0);
    SOUND_STD.push(1, 0, 0);
})();

var KONFIG = (function () {
    var vorne = [["len", 8], ["div", 0], ["swing", 0], ["fence_lo", 28], ["fence_hi", 55], ["wippe", 0], ["wippe_neu", 0],
        ["human", 0], ["vel_ghost", 45], ["vel_norm", 96], ["vel_akz", 127], ["root_note", 40], ["root_quelle", 0],
        ["scale_mode", 0], ["learn_neu", 0], ["g_sync", 1], ["learn", 0], ["g_stumm", 0], ["g_folgen", 1]];
    var schlosser = ["lock_figur", "lock_key", "lock_time", "lock_dyn", "lock_range", "lock_seed", "lock_sound"];
    var hinten = [["g_tuning", 0], ["qsseen", 0]];
    var hinten2 = [["g_sustain", 0], ["g_acc", 0], ["g_acc_rng", 7], ["g_acc_mode", 0]];
    var k = {params: [], std: {}, patternParams: [], soundParams: SOUND_IDS.slice(), hilfe: {}, labels: [], alteUI: false, synth: true};
    function dazu(id, v) { k.params.push(id); k.std[id] = v; }
    vorne.forEach(function (z) { dazu(z[0], z[1]); });
    for (var i = 1; i <= NSCHRITT; i++) {
        dazu("s" + i + "_stufe", 1); dazu("s" + i + "_okt", 0); dazu("s" + i + "_gate", 80);
        dazu("s" + i + "_slide", 0); dazu("s" + i + "_akz", 1);
    }
    schlosser.forEach(function (id) { dazu(id, 0); });
    SOUND_IDS.slice(0, 82).forEach(function (id, j) { dazu(id, SOUND_STD[j]); });
    hinten.forEach(function (z) { dazu(z[0], z[1]); });
    dazu("y_fmkeytrk", 1); dazu("y_slope", 0); dazu("y_width", 0);
    hinten2.forEach(function (z) { dazu(z[0], z[1]); });
    for (var j = 0; j < 15; j++) k.patternParams.push(vorne[j][0]);
    for (var s = 1; s <= NSCHRITT; s++)
        ["stufe", "okt", "gate", "slide", "akz"].forEach(function (f) { k.patternParams.push("s" + s + "_" + f); });
    return k;
})();
var SCHALTER = ["g_sync", "learn", "g_stumm", "g_folgen", "lock_figur", "lock_key", "lock_time", "lock_dyn", "lock_range",
    "lock_seed", "lock_sound", "g_tuning", "qsseen", "g_sustain", "g_acc", "g_acc_rng", "g_acc_mode"];

// ---- state ----
var P = {}, pGesehen = {}, liveWert = {}, echoErw = {}, ladeL = false, gestartet = false;
var running = 0, runBekannt = -1, bpm = 120, nLast = -1, nBasis = 0, nK = -1, nJetzt = -1, lastN = -1, origin = -1;
var SEED = Math.floor(Math.random() * 1e9);
var MEINE_ID = Math.floor(Math.random() * 1e9) ^ (Date.now() & 0xFFFF);
var seqNr = 0, gidZaehler = 0, qSeq = 0, rr = 2;
var V = [], Q = [];
var letzterStatus = "";
var LISTE = [], KLISTE = [], pIdx = -1, kIdx = -1;
var rueckSt = [], wiedSt = [];
var SEL = 0, TASTEN = 0, midiLauf = 0, midiDaten = [], STUFE_MERK = {};
var figurTask = null;
// Link state.
var HOST_LEITER = 1990000001;
var leiter = {}, wartendeSkalen = [], skalaAktiv = null, skalaId = 0, leiterId = 0, leiterAbschnitt = {s: 0, n: 0, l: ""};
var leiterAntwort = false, bestaetigt = {}, akkordGeraete = {}, akkorde = {}, melodie = {}, wartendeBefehle = [];
var skalenNamen = {}, spurText = "", folgeZiel = null, antwortTask = null, pruefTask = null;
// The mirror of an announced change: its pending task and what it last showed.
var spiegelTask = null, spiegelStand = null;
// Page texts as last sent, so that only changes go out.
var texteAlt = {link: null, slim: null, harm: null};
// External clock: a source id, its queued pulses and the next step number they play.
var taktQuelle = 0, pulsQ = [], pulsSchritt = 0, taktWarAktiv = false;
// The followed leader's base tuning in cents (0 none).
var basisStimmung = 0, versatzAlt = 0;
// MTS synth: per key its deviation in semitones (null: not playable); no table until "mts" fills it.
var mtsSemi = null;
// Lateness of the arriving ticks against the script clock, with its reference and drift window.
var lateMs = 0, uhrRef = null, uhrBpm = 0, fenStart = 0, fenMin = Infinity;

function zahl(v) {
    if (v !== null && typeof v === "object" && v.length !== undefined) v = v[0];
    return Number(v);
}
function pv(id) {
    var v = P[id];
    if (v === undefined || v !== v) v = KONFIG.std[id];
    return v === undefined ? 0 : v;
}
function ri(id, a, b) {
    var v = Math.round(pv(id));
    return Math.max(a, Math.min(b, v));
}
function sag() {}
function status(t) {
    letzterStatus = t;
    sag("bild", "rt", "status", t);
}
function schrittLaenge() { return SCHRITT_TICKS[ri("div", 0, 4)]; }
function laenge() { return ri("len", 1, NSCHRITT); }
function msProTick() { return 60000 / ((bpm > 0 ? bpm : 120) * GRID); }

// ---- deterministic random ----
function hash32(a, b, c, d) {
    var h = 2166136261 >>> 0;
    [a, b, c, d].forEach(function (v) {
        h = (h ^ (Math.floor(v) >>> 0)) >>> 0;
        h = Math.imul(h, 16777619) >>> 0;
        h = (h ^ (h >>> 15)) >>> 0;
    });
    return h;
}
function rng01(h) {
    var t = (h + 0x6D2B79F5) >>> 0;
    t = Math.imul(t ^ (t >>> 15), t | 1) >>> 0;
    t = (t ^ (t + Math.imul(t ^ (t >>> 7), t | 61))) >>> 0;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
function gewaehlt(tab, r) {
    var keys = Object.keys(tab), sum = 0;
    keys.forEach(function (k) { sum += Math.max(0, tab[k]); });
    if (keys.length === 0 || sum <= 0) return 0;
    var x = r * sum;
    for (var i = 0; i < keys.length; i++) {
        x -= Math.max(0, tab[keys[i]]);
        if (x < 0) return Number(keys[i]);
    }
    return Number(keys[keys.length - 1]);
}

// ---- scale and root ----
function linkAn() { return Math.round(pv("g_sync")) === 1; }
function folgtLeiter() { return Math.round(pv("g_folgen")) === 1; }
function leiterAktiv() { return folgtLeiter() && leiterId !== 0; }
function skalaLink() { return linkAn() || leiterAktiv(); }

function skalaStufe(k, w) {
    var s = skalaAktiv;
    if (s && skalaLink()) {
        var n = s.c.length, per = s.per / 100;
        var stufe = function (j) {
            var m = ((j % n) + n) % n;
            return ((m === 0 ? 0 : s.c[m - 1]) + Math.floor(j / n) * s.per) / 100;
        };
        var x = (((w - s.grund) % per) + per) % per, rot = -1;
        for (var j = 0; j < n; j++) {
            var st = stufe(j);
            if (Math.abs(st - x) <= 0.5 || Math.abs(st - (x - per)) <= 0.5) { rot = j; break; }
        }
        if (rot < 0) return stufe(k);
        return stufe(rot + k) - stufe(rot);
    }
    var g = SKALEN[ri("scale_mode", 0, 5)][1];
    return g[((k % 7) + 7) % 7] + 12 * Math.floor(k / 7);
}

function imListe(liste, k) {
    var best = null;
    for (var i = 0; i < liste.length; i++) if (liste[i].ab <= k) best = liste[i];
    return best;
}
function akkordBei(k) {
    if (!linkAn()) return null;
    var id = akkordGeraet();
    if (!id) return null;
    var l = akkorde[id];
    var e = imListe(l, k);
    return e || l[0] || null;
}
function melodieBei(k) {
    if (!linkAn()) return null;
    var best = null;
    Object.keys(melodie).forEach(function (id) {
        melodie[id].forEach(function (m) { if (m.ab <= k && (!best || m.ab >= best.ab)) best = m; });
    });
    return best;
}
function wurzelBei(k) {
    var q = ri("root_quelle", 0, 2), kk = k + APP_TOL, w = NaN, e = null;
    if (q !== 2 && skalaLink()) {
        var a = akkordBei(kk);
        if (a) { w = a.grund + (a.c.length ? a.c[0] : 0) / 100; e = a; }
        else {
            var m = melodieBei(kk);
            if (m) w = m.grund + m.cent / 100;
            else if (skalaAktiv) w = skalaAktiv.grund;
        }
    }
    if (!isFinite(w)) {
        if (q === 1) return null;
        w = pv("root_note");
        e = null;
    }
    var r = pv("root_note");
    while (w - r >= 6) w -= 12;
    while (w - r < -6) w += 12;
    return {w: w, e: e};
}
function akkordTon(e, lo, hi) {
    if (!e || e.c.length < 2) return null;
    for (var i = 1; i < e.c.length; i++) {
        var d = Math.round((((e.c[i] - e.c[0]) / 100) % 12 + 12) % 12);
        if (d >= lo && d <= hi) return (e.c[i] - e.c[0]) / 100;
    }
    return null;
}
function stufeOffset(stufe, e, w) {
    var t;
    switch (stufe) {
        case 1: return 0;
        case 2: return skalaStufe(1, w);
        case 3: t = akkordTon(e, 3, 4); return t !== null ? t : skalaStufe(2, w);
        case 4: return skalaStufe(3, w);
        case 5: t = akkordTon(e, 6, 8); return t !== null ? t : skalaStufe(4, w);
        case 6: return skalaStufe(5, w);
        case 7: t = akkordTon(e, 9, 11); return t !== null ? t : skalaStufe(6, w);
        case 8: return 12;
        case 9: return 12 + skalaStufe(4, w);
    }
    return 0;
}
var STUFEN_INDEX = [0, 0, 1, 2, 3, 4, 5, 6, 7, 11];
function gcd(a, b) { return b === 0 ? a : gcd(b, a % b); }
function akkuOffset(pass) {
    var a = ri("g_acc", -7, 7);
    if (a === 0 || pass <= 0) return 0;
    var r = ri("g_acc_rng", 1, 14), x = Math.abs(a) * pass, v;
    if (ri("g_acc_mode", 0, 1) === 0) v = x % (r + 1);
    else { var t = x % (2 * r); v = t <= r ? t : 2 * r - t; }
    return a < 0 ? -v : v;
}
function noteFuer(i, g, kNom) {
    var stufe = ri("s" + (i + 1) + "_stufe", 0, 12);
    if (stufe === 0) return null;
    var W = wurzelBei(kNom);
    if (!W) return null;
    var pass = Math.floor(g / laenge()), v = akkuOffset(pass), pitch;
    var offen = pv("lock_seed") < 0.5;
    if (stufe >= 10) {
        var T = wurzelBei(kNom + schrittLaenge()), tw = T ? T.w : W.w;
        if (stufe === 10) pitch = tw - 1;
        else if (stufe === 11) pitch = tw + 1;
        else {
            var lp = pv("learn_neu") >= 0.5 && offen ? pass : 0;
            var tab = ANLAUF && ANLAUF.anlauf && ANLAUF.anlauf["0"] ? ANLAUF.anlauf["0"] : ANLAUF_ERSATZ;
            pitch = tw + gewaehlt(tab, rng01(hash32(SEED, lp, i, 3)));
        }
        if (v) pitch += skalaStufe(v, tw) - skalaStufe(0, tw);
    } else {
        pitch = W.w + stufeOffset(stufe, W.e, W.w);
        if (v) { var ix = STUFEN_INDEX[stufe]; pitch += skalaStufe(ix + v, W.w) - skalaStufe(ix, W.w); }
    }
    pitch += 12 * ri("s" + (i + 1) + "_okt", -1, 1);
    if (pv("wippe") > 0 && i % 2 === 1) {
        var wp = pv("wippe_neu") >= 0.5 && offen ? pass : 0;
        if (rng01(hash32(SEED, wp, i, 1)) < pv("wippe") / 100) pitch += 12;
    }
    var a = Math.min(pv("fence_lo"), pv("fence_hi")), b = Math.max(pv("fence_lo"), pv("fence_hi"));
    if (b - a < 11) {
        var m = (a + b) / 2;
        for (var z = 0; z < 20 && pitch - m > 6; z++) pitch -= 12;
        for (z = 0; z < 20 && pitch - m < -6; z++) pitch += 12;
    } else {
        for (z = 0; z < 10 && Math.round(pitch) > b; z++) pitch -= 12;
        for (z = 0; z < 10 && Math.round(pitch) < a; z++) pitch += 12;
    }
    var akz = ri("s" + (i + 1) + "_akz", 0, 2);
    var vel = Math.max(1, Math.min(127, Math.round(pv(["vel_ghost", "vel_norm", "vel_akz"][akz]))));
    return {pitch: pitch, vel: vel, w: W.w};
}

// ---- MIDI and voices ----
function midi(a, b, c) { outlet(0, a); outlet(0, b); outlet(0, c); }
function bendSenden(ch, bend) {
    var v = Math.max(0, Math.min(16383, Math.round(8192 + bend / bendRange * 8192)));
    midi(0xE0 + ch - 1, v & 0x7F, v >> 7);
}
function stimmeStopp(st) {
    midi(0x80 + st.ch - 1, st.note, 0);
    var i = V.indexOf(st);
    if (i >= 0) V.splice(i, 1);
}
function alleStopp() { while (V.length) stimmeStopp(V[0]); }
// Semitones every pitch is raised by: the followed leader's base tuning while its scale is in
// force, in Bend tuning only.
function stimmVersatz() {
    return leiterAktiv() && skalaAktiv && skalaId === leiterId && ri("g_tuning", 0, 1) === 0 ? basisStimmung / 100 : 0;
}
function neueStimme(pitch, vel, gid) {
    while (V.length >= MAXSTIMMEN) {
        var alt = V[0];
        V.forEach(function (s) { if (s.seq < alt.seq) alt = s; });
        stimmeStopp(alt);
    }
    var req = pitch, fold = 0;
    pitch += stimmVersatz();
    while (Math.round(pitch + fold) > 127) fold -= 12;
    while (Math.round(pitch + fold) < 0) fold += 12;
    pitch += fold;
    var key = Math.round(pitch), bend = Math.max(-48, Math.min(48, pitch - key)), basis = key;
    if (ri("g_tuning", 0, 1) === 1) {
        key = mtsTaste(pitch);
        bend = 0;
        basis = pitch;
    }
    var ch = 0;
    for (var j = 0; j < 15; j++) {
        var c = 2 + ((rr - 2 + j) % 15);
        if (!V.some(function (s) { return s.ch === c; })) { ch = c; break; }
    }
    if (!ch) return;
    rr = ch + 1 > 16 ? 2 : ch + 1;
    var st = {ch: ch, note: key, dev: bend, vel: vel, seq: seqNr++, fold: fold, gid: gid, req: req, basis: basis};
    V.push(st);
    bendSenden(ch, bend);
    midi(0x90 + ch - 1, key, vel);
}
// MTS synth: the playable key whose tuned pitch lies nearest (ties to the higher key); with
// no table the rounded pitch.
function mtsTaste(pitch) {
    var best = -1, abstand = Infinity;
    if (mtsSemi)
        for (var k = 0; k < 128; k++) {
            if (mtsSemi[k] === null) continue;
            var d = Math.abs(k + mtsSemi[k] - pitch);
            if (d <= abstand + 1e-9) { best = k; abstand = Math.min(d, abstand); }
        }
    return best >= 0 ? best : Math.max(0, Math.min(127, Math.round(pitch)));
}
// The "mts" input: 128 deviations in semitones, one per key; a word that is not a finite
// number marks its key as not playable. Anything else leaves the table as it was.
function mts() {
    var a = arguments.length === 1 && arguments[0] !== null && typeof arguments[0] === "object" ? arguments[0] : arguments;
    if (!a || a.length !== 128) return;
    var t = [], spielbar = 0;
    for (var k = 0; k < 128; k++) {
        var v = zahlWort(a[k]);
        if (isFinite(v) && Math.abs(v) <= 128) { t.push(v); spielbar++; } else t.push(null);
    }
    if (!spielbar) return;
    mtsSemi = t;
    if (ri("g_tuning", 0, 1) !== 1) return;
    if (letzterStatus === MTS_FEHLT) status(MTS_TEXT);
    stimmenFolgen();
}
// The sounding voices follow a new tuning: re-bent from their key in Bend tuning; in MTS
// tuning a voice whose key changes starts again with the same pitch, velocity and gid.
function stimmenFolgen() {
    if (ri("g_tuning", 0, 1) === 0) { V.forEach(function (st) { neuBiegen(st, st.req); }); return; }
    V.slice().forEach(function (st) {
        if (V.indexOf(st) < 0 || mtsTaste(st.req + st.fold + stimmVersatz()) === st.note) return;
        stimmeStopp(st);
        neueStimme(st.req, st.vel, st.gid);
    });
}
function neuBiegen(st, x) {
    x += st.fold + stimmVersatz();
    var b = Math.max(-48, Math.min(48, x - st.basis));
    if (Math.abs(b - st.dev) >= 0.004) { st.dev = b; bendSenden(st.ch, b); }
}
function panikOhneSynth() {
    V.forEach(function (s) { midi(0x80 + s.ch - 1, s.note, 0); });
    V = [];
    Q = [];
    for (var c = 0; c < 16; c++) midi(0xB0 + c, 123, 0);
}
function panik() { panikOhneSynth(); }
function mpeEinrichten() {
    midi(0xB0, 101, 0); midi(0xB0, 100, 6); midi(0xB0, 6, 15); midi(0xB0, 101, 127); midi(0xB0, 100, 127);
    for (var c = 2; c <= 16; c++) {
        var s = 0xB0 + c - 1;
        midi(s, 101, 0); midi(s, 100, 0); midi(s, 6, 48); midi(s, 38, 0); midi(s, 101, 127); midi(s, 100, 127);
    }
}

// ---- transport ----
function run(v) {
    v = Math.round(zahl(v)) !== 0 ? 1 : 0;
    if (v === runBekannt) return;
    runBekannt = v;
    running = v;
    nJetzt = -1; nLast = -1; nBasis = 0; lastN = -1; origin = -1; Q = []; pulsQ = [];
    spaetVergessen();
    sag("bild", "rt", "run", v);
    if (!v) {
        alleStopp();
        sag("bild", "rt", "kopf", -1, -1);
        status("Transport stopped.");
    } else status("Running: transport.");
}
function tempo(v) {
    v = zahl(v);
    if (v > 0 && v !== bpm) { bpm = v; sag("bild", "rt", "bpm", v); }
}
function pos(n) {
    if (!gestartet) return;
    n = Math.round(zahl(n));
    if (n !== n) return;
    if (!running) {
        if (runBekannt === 0) return;
        run(1);
    }
    if (nLast >= 0 && n < nLast) { nBasis += nLast - n + 1; pulsQ = []; }
    nLast = n;
    n += nBasis;
    nK = nJetzt = n;
    spaetMessen();
    if (origin < 0 || n - lastN > GRID) {
        var sl = schrittLaenge(), v = origin < 0 ? ((n - nBasis) % sl + sl) % sl : 0;
        var start = v <= APP_VERZ ? n - v : n;
        neustart(start);
        lastN = start - 1;
    }
    for (var k = lastN + 1; k <= n; k++) {
        try { tick(k); } catch (e) { status("Error tick: " + e); }
    }
    lastN = n;
}
function neustart(n) {
    origin = n;
    spaetVergessen();
    Q = [];
    pulsQ = [];
    if (taktAktiv()) pulsSchritt = Math.ceil((n - nBasis) / schrittLaenge());
    alleStopp();
    figurFrisch();
}
function taktAktiv() { return folgtLeiter() && taktQuelle !== 0; }
function tick(k) {
    befehleBis(k);
    var sl = schrittLaenge();
    if (taktAktiv() && running) {
        // Under an external clock every due pulse plays the next step; late ones at once.
        while (pulsQ.length && pulsQ[0].ab <= k) {
            var pu = pulsQ.shift();
            stepPlanen(k, pulsSchritt * sl, pu.vel);
            pulsSchritt++;
        }
    } else if (running && ((k - nBasis) % sl + sl) % sl === 0) stepPlanen(k, k - nBasis);
    queueBis(k);
}
function taktPruefen() {
    var aktiv = taktAktiv();
    if (aktiv === taktWarAktiv) return;
    taktWarAktiv = aktiv;
    pulsQ = [];
    if (running && nK >= 0) {
        if (aktiv) pulsSchritt = Math.ceil((nK - nBasis) / schrittLaenge());
        else neustart(nK);
    }
    linkTexte();
}
function taktgeber(w) {
    var id = Number(w[0]);
    if (!isFinite(id) || id === MEINE_ID || id === 0) return;
    if (w.length > 2 && Number(w[2]) !== MEINE_ID) return;
    var v = Number(w[1]);
    if (v === 1) taktQuelle = id;
    else if (v === 0 && id === taktQuelle) taktQuelle = 0;
    taktPruefen();
}
function puls(w) {
    if (Number(w[0]) !== taktQuelle || !taktAktiv() || !running || nK < 0) return;
    var inT = Math.max(0, Math.round(Number(w[1]) || 0)), punkt = Math.round(Number(w[2]));
    var vel = Math.max(1, Math.min(127, Math.round(Number(w[3]))));
    if (!isFinite(punkt) || !isFinite(vel)) return;
    var ab = nK + Math.round(inT * GRID / 480);
    if (pulsQ.some(function (q) { return q.punkt === punkt && Math.abs(q.ab - ab) <= 1; })) return;
    pulsQ.push({ab: ab, punkt: punkt, vel: vel});
    pulsQ.sort(function (a, b) { return a.ab - b.ab; });
    while (pulsQ.length > 64) pulsQ.shift();
}
function spaetMs(t) {
    if (nJetzt < 0) return 0;
    return lateMs + Math.max(0, nJetzt - t) * msProTick();
}
// How late the tick nJetzt arrives by the script clock. The reference is set at the first tick
// and at each tempo change; a tick that comes early moves it to now; the smallest lateness of
// each window over 1 s, when small, is taken into the reference (clock drift).
function spaetMessen() {
    var jetzt = Date.now();
    if (!uhrRef || uhrBpm !== bpm) {
        uhrRef = {n: nJetzt, t: jetzt};
        uhrBpm = bpm;
        fenStart = jetzt;
        fenMin = Infinity;
        lateMs = 0;
        return;
    }
    var s = jetzt - (uhrRef.t + (nJetzt - uhrRef.n) * msProTick());
    if (s < 0) { uhrRef = {n: nJetzt, t: jetzt}; s = 0; }
    if (s < fenMin) fenMin = s;
    if (jetzt - fenStart > 1000) {
        if (fenMin > 0 && fenMin < 5) { uhrRef.t += fenMin; s = Math.max(0, s - fenMin); }
        fenStart = jetzt;
        fenMin = Infinity;
    }
    lateMs = s;
}
function spaetVergessen() { uhrRef = null; lateMs = 0; }
function stepPlanen(k, kAbs, pulsVel) {
    var sl = schrittLaenge(), g = Math.floor(kAbs / sl), i = g % laenge(), ausPuls = pulsVel !== undefined;
    if (spaetMs(k) <= SPAET_MS) {
        sag("bild", "rt", "kopf", i, g);
        if (i === 0) figurFrisch();
    }
    var sw = g % 2 === 1 && !ausPuls ? Math.round(pv("swing") / 100 * sl / 3) : 0;
    var h = pv("human") / 100, hum = 0, velJ = 0;
    if (h > 0) {
        hum = Math.round(h * sl * 0.1 * 2 * Math.random());
        velJ = Math.round((2 * Math.random() - 1) * h * 12);
    }
    var tOn = k + APP_VERZ + sw + hum;
    if (ri("s" + (i + 1) + "_stufe", 0, 12) === 0) { planen({t: k + APP_VERZ + sw, art: "offAlle"}); return; }
    var gid = ++gidZaehler;
    var gate = ri("s" + (i + 1) + "_gate", 10, 100), hs = Math.max(0, Math.min(100, pv("g_sustain")));
    if (hs > 0) gate = Math.max(10, Math.min(100, Math.round(gate + (100 - gate) * hs / 100)));
    var nx = (i + 1) % laenge();
    var naechsteGleitet = ri("s" + (nx + 1) + "_slide", 0, 1) === 1 && ri("s" + (nx + 1) + "_stufe", 0, 12) !== 0;
    var offT = gate < 100 && !naechsteGleitet ? tOn + Math.max(1, Math.round(gate / 100 * sl)) : Infinity;
    planen({t: tOn, art: "on", i: i, g: g, kNom: k, SL: sl, slide: ri("s" + (i + 1) + "_slide", 0, 1), velJ: velJ,
            gid: gid, tAkt: tOn, offT: offT, akz: ausPuls ? pulsVel / 127 : 1});
    if (offT !== Infinity) planen({t: offT, art: "off", gid: gid});
}
var ART_RANG = {off: 0, offAlle: 0, gl: 1, on: 2};
function planen(e) { e.n = qSeq++; Q.push(e); }
function queueBis(k) {
    Q.sort(function (a, b) { return a.t - b.t || ART_RANG[a.art] - ART_RANG[b.art] || a.n - b.n; });
    while (Q.length && Q[0].t <= k) {
        var e = Q.shift();
        try { ereignis(e); } catch (err) { status("Error event: " + err); }
    }
}
function stimmeMit(gid) {
    for (var i = 0; i < V.length; i++) if (V[i].gid === gid) return V[i];
    return null;
}
function ereignis(e) {
    if (e.art === "off") { var s = stimmeMit(e.gid); if (s) stimmeStopp(s); return; }
    if (e.art === "offAlle") { alleStopp(); return; }
    if (e.art === "gl") {
        var g = stimmeMit(e.gid);
        if (g) { g.req = e.von + (e.nach - e.von) * e.f; neuBiegen(g, g.req); }
        return;
    }
    var s2 = spaetMs(e.t), grenze = Math.max(SPAET_MS, Math.min(e.SL * msProTick() / 2, SPAET_MAX));
    if (s2 > SPAET_MS && (s2 > grenze || e.offT <= nJetzt)) { alleStopp(); return; }
    spielen(e);
}
function spielen(e) {
    if (Math.round(pv("g_stumm")) === 1) { alleStopp(); return; }
    var n = noteFuer(e.i, e.g, e.kNom);
    if (!n) { alleStopp(); return; }
    var vel = Math.max(1, Math.min(127, Math.round((n.vel + e.velJ) * e.akz)));
    if (e.slide && V.length) {
        var st = V[V.length - 1], d = Math.max(4, Math.min(Math.floor(e.SL / 2), 24));
        st.gid = e.gid;
        for (var j = 1; j <= 4; j++)
            planen({t: e.tAkt + Math.round(d * j / 4) - Math.round(d / 4), art: "gl", gid: e.gid, von: st.req, nach: n.pitch, f: j / 4});
        return;
    }
    alleStopp();
    neueStimme(n.pitch, vel, e.gid);
}

// ---- page figure ----
function figurFrisch() {
    if (figurTask && figurTask.running) return;
    figurTask = new Task(bildFigur);
    figurTask.schedule(40);
}
function bildFigur() {
    var sl = schrittLaenge(), len = laenge();
    var g0 = running && nK >= 0 ? Math.floor((nK - nBasis) / sl) : 0;
    var base = Math.floor(g0 / len) * len, f = ["rt", "figur", len], w = ["rt", "wurzel", len];
    for (var i = 0; i < len; i++) {
        var t = Math.max((base + i) * sl + nBasis, nK, 0), n = null, r = null;
        try { n = noteFuer(i, base + i, t); r = wurzelBei(t); } catch (e) { n = null; }
        f.push(n ? Math.round(n.pitch * 100) / 100 : -1);
        w.push(r ? Math.round(r.w * 100) / 100 : -1);
    }
    sag.apply(null, ["bild"].concat(f));
    sag.apply(null, ["bild"].concat(w));
    linkTexte();
}

// ---- parameters ----
function p(id, v) {
    v = zahl(v);
    if (v !== v) return;
    if (gestartet && !ladeL) {
        var eigen = echoErw[id] === v ||
            ((id === "root_note" || id === "g_stumm" || id === "scale_mode") && pGesehen[id] === v && P[id] === v);
        if (eigen) { delete echoErw[id]; pGesehen[id] = v; P[id] = v; liveWert[id] = v; return; }
    }
    var alt = P[id];
    pGesehen[id] = v; P[id] = v; liveWert[id] = v;
    if (id === "qsseen") { sag("bild", "qsrest", v >= 0.5 ? 1 : 0); return; }
    if (!ladeL) sag("bild", "p", id, v);
    if (!gestartet || ladeL) return;
    try { reaktion(id, v, alt); } catch (e) { status("Error parameter " + id + ": " + e); }
}
function reaktion(id, v, alt) {
    if (id === "g_sync" || id === "g_folgen") {
        if (alt === undefined || Math.round(alt) !== Math.round(v)) schalterGeaendert(id, Math.round(v) === 1);
        return;
    }
    if (id === "g_tuning") { stimmungWechseln(); return; }
    if (id === "g_stumm") {
        if (Math.round(v) === 1) { alleStopp(); panikOhneSynth(); status("Muted."); }
        else if (letzterStatus === "Muted.") status("");
        return;
    }
    if (id === "scale_mode") { skalaText(); figurFrisch(); return; }
    if (/^(len|div|swing|fence_lo|fence_hi|wippe|wippe_neu|root_note|root_quelle|learn_neu)$/.test(id) ||
        /^s\d+_(stufe|okt|slide|akz)$/.test(id)) figurFrisch();
}
// A write of the script's own: the shim records it for the host and hands it to p(), so its
// side effects run as for a change from outside.
var MTS_TEXT = "MTS synth: plays the key the MTS-ESP master tunes closest, no scale bends; the built-in synth follows the master's tuning.";
var MTS_FEHLT = "MTS synth: no answer from MTS-ESP. Install the \u00abMTS-ESP\u00bb library. Plays 12-TET keys meanwhile.";
var mtsTask = null;
// In MTS tuning a missing key table is reported after 3 s.
function mtsPruefen() {
    if (mtsTask) mtsTask.cancel();
    mtsTask = new Task(function () {
        mtsTask = null;
        if (ri("g_tuning", 0, 1) === 1 && !mtsSemi) status(MTS_FEHLT);
    });
    mtsTask.schedule(3000);
}
function stimmungWechseln() {
    alleStopp();
    versatzAlt = stimmVersatz();
    if (ri("g_tuning", 0, 1) === 1) {
        status(MTS_TEXT);
        mtsPruefen();
    } else {
        var c = stimmVersatz() * 100;
        status(c !== 0 ? "Tuning Bend: base tuning from the Tessick " + (c > 0 ? "+" : "") + c.toFixed(1) + " ct"
                       : "Tuning Bend: scale notes via pitch bend.");
    }
}
function setzeParam(id, v) {
    P[id] = v;
    sag(id, "float", v);
}
function setzeNeu(id, v) { if (P[id] !== v) setzeParam(id, v); }
function gesperrt(id) {
    function zu(l) { return pv(l) >= 0.5; }
    if (/^s\d+_/.test(id)) return zu("lock_figur");
    if (id === "root_note" || id === "root_quelle" || id === "scale_mode") return zu("lock_key");
    if (id === "len" || id === "div" || id === "swing") return zu("lock_time");
    if (id === "vel_ghost" || id === "vel_norm" || id === "vel_akz" || id === "human") return zu("lock_dyn");
    if (id === "fence_lo" || id === "fence_hi" || id === "wippe" || id === "wippe_neu" || id === "learn_neu") return zu("lock_range");
    if (/^(y_|yv_|l\d_)/.test(id)) return zu("lock_sound");
    return false;
}
// Writes values as one batch; returns the number of locked ids kept.
function stapelSchreiben(werte) {
    var gesperrte = 0;
    ladeL = true;
    try {
        Object.keys(werte).forEach(function (id) {
            if (gesperrt(id)) { gesperrte++; return; }
            setzeParam(id, werte[id]);
        });
    } finally { ladeL = false; }
    Object.keys(werte).forEach(function (id) { if (!gesperrt(id)) sag("bild", "p", id, P[id]); });
    return gesperrte;
}
function gesperrtText(n) { return n > 0 ? " (" + n + " locked values kept)" : ""; }

// ---- presets, undo ----
function schnappschuss(name) {
    if (!gestartet) return;
    rueckSt.push(zustandJetzt(name));
    if (rueckSt.length > 20) rueckSt.shift();
    wiedSt = [];
    undoMelden();
}
function zustandJetzt(name) {
    var w = {};
    KONFIG.patternParams.concat(KONFIG.soundParams).forEach(function (id) { var v = pv(id); if (typeof v === "number") w[id] = v; });
    return {name: name, w: w, pIdx: pIdx, kIdx: kIdx};
}
function undoMelden() { sag("bild", "rt", "undo", rueckSt.length, wiedSt.length); }
function pwahl(i) {
    i = Math.round(zahl(i));
    if (!(i >= 0 && i < LISTE.length)) return;
    schnappschuss("Load preset");
    pIdx = i;
    alleStopp();
    Q = [];
    var pr = LISTE[i], werte = {};
    KONFIG.patternParams.forEach(function (id) {
        var v = pr.w && typeof pr.w[id] === "number" ? pr.w[id] : KONFIG.std[id];
        werte[id] = v;
    });
    var n = stapelSchreiben(werte);
    skalaText();
    figurFrisch();
    sag("bild", "rt", "pwahl", pIdx);
    status("Preset loaded: " + pr.g + " · " + pr.n + gesperrtText(n));
}
function kLaden(i) {
    i = Math.round(zahl(i));
    if (!(i >= 0 && i < KLISTE.length)) return;
    schnappschuss("Load sound");
    kIdx = i;
    var pr = KLISTE[i], werte = {};
    KONFIG.soundParams.forEach(function (id) { werte[id] = pr.w && typeof pr.w[id] === "number" ? pr.w[id] : KONFIG.std[id]; });
    var n = stapelSchreiben(werte);
    if (n >= KONFIG.soundParams.length) status("Sound locked: preset not loaded.");
    else status("Sound loaded: " + pr.n + gesperrtText(n));
}
function klangwurf() {
    var w = {};
    KONFIG.soundParams.forEach(function (id) { w[id] = KONFIG.std[id]; });
    function u(a, b) { return a + Math.random() * (b - a); }
    function ui(a, b) { return Math.round(u(a, b)); }
    function ul(a, b) { return Math.exp(u(Math.log(a), Math.log(b))); }
    var subNur = Math.random() < 0.25;
    w.y_body = subNur ? ui(0, 30) : ui(55, 100);
    w.y_sub = subNur ? ui(55, 90) : (Math.random() < 0.5 ? ui(0, 25) : ui(25, 60));
    w.y_shape = ui(0, 70);
    w.y_bend = Math.random() < 0.5 ? 0 : ui(3, 14);
    w.y_decay = ul(150, 1600); w.y_sustain = ui(40, 100); w.y_release = ul(30, 200);
    w.y_cut = ul(250, 5000); w.y_res = ui(0, 55); w.y_fenv = ui(0, 60); w.y_fdec = ul(80, 500);
    if (Math.random() < 0.55) { w.y_fmamt = ui(5, 45); w.y_fmfreq = [0.5, 1, 1, 2, 3][ui(0, 4)]; w.y_fmdec = ul(60, 600); }
    else w.y_fmamt = 0;
    w.y_nlvl = Math.random() < 0.5 ? 0 : ui(3, 22);
    w.y_clvl = Math.random() < 0.5 ? 0 : ui(5, 30);
    w.y_drive = ui(0, 45); w.y_console = ui(0, 40);
    var kand = [[1, 10, 24], [2, 8, 20], [5, 12, 30], [6, 8, 20], [7, 8, 18], [10, 10, 25]];
    if (w.y_fmamt > 0) kand.push([3, 8, 20]);
    var zahlM = [0, 1, 1, 2][ui(0, 3)];
    for (var n = 1; n <= zahlM; n++) {
        var c = kand.splice(ui(0, kand.length - 1), 1)[0];
        w["l" + n + "_tgt"] = c[0]; w["l" + n + "_depth"] = ui(c[1], c[2]); w["l" + n + "_form"] = [0, 1, 5, 6][ui(0, 3)];
        if (Math.random() < 0.4) { w["l" + n + "_sync"] = 1; w["l" + n + "_div"] = ui(16, 18); }
        else { w["l" + n + "_sync"] = 0; w["l" + n + "_rate"] = ul(0.01, 0.2); }
    }
    schnappschuss("Random sound");
    var g = stapelSchreiben(w);
    kIdx = -1;
    if (g >= KONFIG.soundParams.length) status("Sound locked: random sound not applied.");
    else status("Random sound" + gesperrtText(g) + ". Save it with SAVE if you like it.");
}
function anwenden(r) {
    var w = {};
    Object.keys(r.w).forEach(function (id) { if (Math.abs(pv(id) - r.w[id]) > 1e-9) w[id] = r.w[id]; });
    var n = stapelSchreiben(w);
    skalaText();
    figurFrisch();
    pIdx = r.pIdx; kIdx = r.kIdx;
    return n;
}
function rueckgaengig() {
    if (!rueckSt.length) { status("Nothing to undo."); return; }
    var r = rueckSt.pop();
    wiedSt.push(zustandJetzt(r.name));
    var n = anwenden(r);
    undoMelden();
    status("Undone: " + r.name + gesperrtText(n));
}
function wieder() {
    if (!wiedSt.length) { status("Nothing to redo."); return; }
    var r = wiedSt.pop();
    rueckSt.push(zustandJetzt(r.name));
    var n = anwenden(r);
    undoMelden();
    status("Redone: " + r.name + gesperrtText(n));
}

// ---- figure tools ----
var FELDER = ["stufe", "okt", "gate", "slide", "akz"];
function paket(name, werte, text) {
    var diff = {};
    Object.keys(werte).forEach(function (id) { if (pv(id) !== werte[id]) diff[id] = werte[id]; });
    if (!Object.keys(diff).length) { status(name + ": nothing to change."); return; }
    schnappschuss(name);
    stapelSchreiben(diff);
    figurFrisch();
    status(text);
}
function figurZu(name) {
    if (pv("lock_figur") >= 0.5) { status(name + ": FIGURE padlock is closed, nothing changed."); return true; }
    return false;
}
function waehle(i) {
    i = Math.round(zahl(i));
    SEL = Math.max(0, Math.min(31, i === i ? i : 0));
    sag("bild", "rt", "sel", SEL);
}
function folge_schieben(d) {
    if (figurZu("Move figure")) return;
    d = zahl(d) < 0 ? -1 : 1;
    var len = laenge(), w = {};
    for (var i = 0; i < len; i++) {
        var q = ((i - d) % len + len) % len;
        FELDER.forEach(function (f) { w["s" + (i + 1) + "_" + f] = pv("s" + (q + 1) + "_" + f); });
    }
    paket("Move figure", w, d > 0 ? "Figure moved one step to the right." : "Figure moved one step to the left.");
}
function folge_umkehren() {
    if (figurZu("Reverse")) return;
    var len = laenge(), w = {};
    for (var i = 0; i < len; i++)
        FELDER.forEach(function (f) { w["s" + (i + 1) + "_" + f] = pv("s" + (len - i) + "_" + f); });
    paket("Reverse figure", w, "Figure reversed.");
}
function nwuerfeln() {
    if (figurZu("Dice notes")) return;
    var tab = [[1, 5], [5, 4], [8, 3], [3, 2], [7, 2], [4, 1], [6, 1], [2, 1], [10, 1], [11, 1]], w = {};
    for (var i = 0; i < laenge(); i++) {
        if (ri("s" + (i + 1) + "_stufe", 0, 12) === 0) continue;
        var st = 1;
        if (i > 0) {
            var x = Math.random() * 21;
            for (var j = 0; j < tab.length; j++) { x -= tab[j][1]; if (x < 0) { st = tab[j][0]; break; } }
        }
        var r = Math.random();
        w["s" + (i + 1) + "_stufe"] = st;
        w["s" + (i + 1) + "_okt"] = i === 0 ? 0 : (r < 0.08 ? -1 : (r > 0.88 ? 1 : 0));
    }
    paket("Dice notes", w, "New notes, same rhythm.");
}
function rwuerfeln() {
    if (figurZu("Dice rhythm")) return;
    var vorher = true, w = {};
    for (var i = 0; i < laenge(); i++) {
        var s = ri("s" + (i + 1) + "_stufe", 0, 12), schwer = i % 4 === 0;
        if (s !== 0) STUFE_MERK[i] = s;
        var spielt = i === 0 ? true : Math.random() > (schwer ? 0.1 : 0.32);
        var st = spielt ? (s !== 0 ? s : (STUFE_MERK[i] || 1)) : 0;
        var gate = 5 * Math.round((schwer ? 55 + Math.random() * 40 : 30 + Math.random() * 50) / 5);
        var r = Math.random(), akz = schwer ? (r < 0.45 ? 2 : 1) : (r < 0.15 ? 0 : (r > 0.9 ? 2 : 1));
        var slide = spielt && vorher && i > 0 && Math.random() < 0.12 ? 1 : 0;
        vorher = spielt;
        w["s" + (i + 1) + "_stufe"] = st; w["s" + (i + 1) + "_gate"] = gate;
        w["s" + (i + 1) + "_akz"] = akz; w["s" + (i + 1) + "_slide"] = slide;
    }
    paket("Dice rhythm", w, "New rhythm, same notes.");
}
function neuwurf() {
    if (pv("lock_seed") >= 0.5) { status("Reroll locked (REROLL lock closed)."); return; }
    SEED = Math.floor(Math.random() * 1e9);
    figurFrisch();
    status("New random draw for Seesaw and Learned.");
}
function tasten() {
    TASTEN = (TASTEN + 1) % 3;
    midiLauf = 0; midiDaten = [];
    sag("bild", "rt", "keys", TASTEN);
    status(["KEYS PLAY: the keyboard writes nothing.", "KEYS STEP: each note goes into the selected step, then the next step.",
            "KEYS ROOT: a note sets the root."][TASTEN]);
}
function msg_int(b) {
    if (TASTEN === 0) return;
    b = Math.round(zahl(b));
    if (b !== b || b >= 0xF8) return;
    if (b & 0x80) { midiLauf = b >= 0xF0 ? 0 : b; midiDaten = []; return; }
    if (!midiLauf) return;
    midiDaten.push(b);
    var art = midiLauf & 0xF0, noetig = art === 0xC0 || art === 0xD0 ? 1 : 2;
    if (midiDaten.length < noetig) return;
    var d = midiDaten;
    midiDaten = [];
    if (art === 0x90 && d[1] > 0) { if (TASTEN === 1) schrittEingabe(d[0]); else grundEingabe(d[0]); }
}
function schrittEingabe(n) {
    var sl = schrittLaenge(), g0 = running && nK >= 0 ? Math.floor((nK - nBasis) / sl) : 0;
    var base = Math.floor(g0 / laenge()) * laenge(), t = Math.max((base + SEL) * sl + nBasis, nK, 0);
    var W = wurzelBei(t), w = W ? W.w : pv("root_note"), best = null;
    for (var s = 1; s <= 9; s++)
        for (var o = -1; o <= 1; o++) {
            var c = w + stufeOffset(s, W ? W.e : null, w) + 12 * o;
            var pc = Math.abs(((Math.round(c) - n) % 12 + 12) % 12);
            pc = Math.min(pc, 12 - pc);
            var score = 100 * pc + Math.abs(c - n) + 0.01 * s + 0.1 * Math.abs(o);
            if (!best || score < best.score) best = {score: score, s: s, o: o};
        }
    var w2 = {};
    w2["s" + (SEL + 1) + "_stufe"] = best.s;
    w2["s" + (SEL + 1) + "_okt"] = best.o;
    var nr = SEL + 1;
    ladeFrei(function () { paket("Step input", w2, "Step " + nr + " set."); });
    SEL = (SEL + 1) % laenge();
    sag("bild", "rt", "sel", SEL);
}
// Step input ignores the figure lock.
function ladeFrei(f) {
    var alt = P.lock_figur;
    P.lock_figur = 0;
    try { f(); } finally { P.lock_figur = alt; }
}
function grundEingabe(n) {
    if (pv("lock_key") >= 0.5) { status("KEY padlock is closed: root not changed."); return; }
    if (Math.round(pv("root_note")) === n) return;
    schnappschuss("Root");
    setzeParam("root_note", n);
    var t = "Root set.";
    var W = ri("root_quelle", 0, 2) !== 2 ? wurzelBei(Math.max(nK, 0)) : null;
    if (W && skalaLink() && (skalaAktiv || Object.keys(akkorde).length) && Math.round(W.w) !== n)
        t += " The link leads right now; it applies when ROOT SOURCE is Fixed or no link is there.";
    figurFrisch();
    status(t);
}

// ---- link ----
// The script follows: it takes scales, chords, melody notes and a clock from other devices
// and lets one leader steer it; it never announces harmony of its own.
var WECHSEL_VERSATZ = 75, SPIEGEL_NACH = 200, ANTWORT_FRIST = 3000, PRUEF_NACH = 1500, LINK_START = 400, SPUR_TAKT = 2500;
var WURZEL_NAMEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];

// outlet is a native object without Function.prototype, so no apply: the words by count.
function sende() {
    var a = arguments;
    switch (a.length) {
        case 1: outlet(1, a[0]); break;
        case 2: outlet(1, a[0], a[1]); break;
        case 3: outlet(1, a[0], a[1], a[2]); break;
        case 4: outlet(1, a[0], a[1], a[2], a[3]); break;
        default: outlet(1, a[0], a[1], a[2], a[3], a[4]); break;
    }
}
function wort(t) { return String(t).replace(/_/g, " "); }
// A word that reads as a number; an empty word does not.
function zahlWort(v) {
    if (v === undefined || v === null || String(v) === "") return NaN;
    return Number(v);
}
function ganz(x) { return isFinite(x) && Math.floor(x) === x; }
function spurLesen() {
    var n = "";
    try {
        var v = new LiveAPI("this_device").get("name");
        n = v && v.length ? String(v[0]) : "";
    } catch (e) { n = ""; }
    return n;
}
function spurWort() {
    var t = spurText.replace(/[ ,;]/g, "_");
    return t === "" ? "Spur" : t;
}
function hoererSenden() { sende("takthoerer", MEINE_ID, "VYX_Dunvek", spurWort()); }
// The order among leaders and chord devices: role 3 first, then the earlier start, then the id.
function vorne(a, b) {
    if ((a.rolle === 3) !== (b.rolle === 3)) return a.rolle === 3;
    if (a.t0 !== b.t0) return a.t0 < b.t0;
    return a.id < b.id;
}
function skalaSchluessel(e) { return [e.id, e.grund, e.per, e.c.join(",")].join("|"); }
function akkordGeraet() {
    if (!linkAn()) return 0;
    var best = null;
    Object.keys(akkordGeraete).forEach(function (k) {
        var d = akkordGeraete[k];
        if (d.art === 1 && akkorde[k] && (!best || vorne(d, best))) best = d;
    });
    return best ? best.id : 0;
}
function gefolgt() {
    if (leiterAktiv()) return leiterId;
    if (!linkAn()) return 0;
    return akkordGeraet() || (skalaAktiv ? skalaId : 0);
}
function folgeMelden(zwang) {
    var id = gefolgt();
    if (id) {
        var ziel = id + "|" + spurText;
        if (zwang || ziel !== folgeZiel) { folgeZiel = ziel; sende("folger", id, MEINE_ID, "VYX_Dunvek", spurWort()); }
    } else if (folgeZiel !== null) {
        folgeZiel = null;
        sende("folgeweg", MEINE_ID);
    }
}

// ---- page texts ----
function jetztWurzel() {
    var W = null;
    try { W = wurzelBei(Math.max(nK, 0)); } catch (e) { W = null; }
    var w = W && isFinite(W.w) ? W.w : pv("root_note");
    return ((Math.round(w) % 12) + 12) % 12;
}
function leiterZeile() {
    var s = skalaAktiv && skalaLink() ? (skalaAktiv.name || "") : SKALEN[ri("scale_mode", 0, 5)][0];
    var mitte = (WURZEL_NAMEN[jetztWurzel()] + " " + s).trim();
    var a = leiterAbschnitt, teil = (a.l ? a.l + " " : "") + a.s + "/" + a.n;
    return ["Follows VYX Tessick", mitte, teil].join(" \u00b7 ");
}
function harmMaske() {
    var stufen = [];
    if (skalaAktiv && skalaLink()) skalaAktiv.c.forEach(function (c) { stufen.push(c); });
    else SKALEN[ri("scale_mode", 0, 5)][1].forEach(function (s) { stufen.push(100 * s); });
    var m = 0, r = jetztWurzel();
    stufen.forEach(function (c) { m |= 1 << ((((Math.round(c / 100)) % 12) + 12) % 12); });
    return ((m << r) | (m >>> (12 - r))) & 0xFFF;
}
// Link text, leader line and harmony badge, each sent when it changed.
function linkTexte() {
    var t;
    if (leiterAktiv()) t = leiterZeile();
    else if (!linkAn()) t = "Follows: none (link off)";
    else {
        var q = [];
        if (akkordGeraet()) q.push("VYX Amdrel chords");
        if (skalaAktiv) q.push("VYX scale");
        t = "Follows: " + (q.length ? q.join(" + ") : "none");
    }
    if (taktAktiv()) t += " \u00b7 Clock: VYX Cyrrel";
    if (t !== texteAlt.link) { texteAlt.link = t; sag("bild", "rt", "link", t); }
    var sl = leiterAktiv() ? leiterZeile() : "";
    if (sl !== texteAlt.slim) { texteAlt.slim = sl; sag("bild", "rt", "slim", sl ? 1 : 0, sl); }
    var h = [leiterAktiv() ? 1 : 0, jetztWurzel(), harmMaske(), leiterAktiv() ? leiterAbschnitt.s : 0];
    if (h.join() !== texteAlt.harm) { texteAlt.harm = h.join(); sag("bild", "rt", "harm", h[0], h[1], h[2], h[3]); }
}
function wurzelGeaendert() {
    figurFrisch();
    if (!running) linkTexte();
}

// ---- scale in force ----
function skalaText() {
    var t = skalaAktiv && skalaLink() ? (skalaAktiv.name || "?") : SKALEN[ri("scale_mode", 0, 5)][0];
    sag("bild", "rt", "sname", t);
}
// The leader's scale taken into the own scale_mode when it is one of the six.
function eigeneSkalaSpiegeln(e) {
    if (pv("lock_key") >= 0.5 || e.c.length !== 7 || Math.abs(e.per - 1200) > 0.5 || Math.abs(e.c[6] - 1200) > 0.5) return;
    for (var m = 0; m < SKALEN.length; m++) {
        var g = SKALEN[m][1], gleich = true;
        for (var j = 1; j < 7; j++) if (Math.abs(e.c[j - 1] / 100 - g[j]) > 0.005) gleich = false;
        if (gleich) { if (Math.round(pv("scale_mode")) !== m) setzeParam("scale_mode", m); return; }
    }
}
function skalaWaehlen() {
    var e = null, id = 0;
    if (leiterAktiv() && leiter[leiterId]) { e = leiter[leiterId]; id = leiterId; }
    else if (linkAn())
        Object.keys(leiter).forEach(function (k) { var c = leiter[k]; if (!e || vorne(c, e)) { e = c; id = c.id; } });
    if (!e) {
        if (skalaAktiv) { skalaAktiv = null; skalaId = 0; status("Left the Link: the device's own scale applies again."); skalaText(); figurFrisch(); }
    } else if (skalaAktiv && skalaAktiv.key === e.key) {
        if (e.name) skalaAktiv.name = e.name;
        skalaId = id;
    } else if (e.per > 0) {
        skalaAktiv = e;
        skalaId = id;
        skalaText();
        figurFrisch();
        if (id === leiterId && leiterAktiv()) eigeneSkalaSpiegeln(e);
        status("Scale from " + (e.quelle || "?") + ": " + (e.name || "?"));
    }
    versatzPruefen();
    folgeMelden(false);
    linkTexte();
}

// ---- scheduled actions ----
// An announced action runs once, at its tick or, should the ticks not come, from its
// fallback task; both share the done flag.
function aktionAusfuehren(a) {
    if (a.erledigt) return;
    a.erledigt = true;
    if (a.task) a.task.cancel();
    var i = wartendeBefehle.indexOf(a);
    if (i >= 0) wartendeBefehle.splice(i, 1);
    a.fn();
}
function aktionPlanen(key, in480, fn) {
    if (in480 <= 0 || !running || nK < 0) { fn(); return; }
    if (wartendeBefehle.some(function (b) { return b.key === key; })) return;
    var a = {ab: nK + Math.max(1, Math.round(in480 * GRID / 480)), key: key, fn: fn, erledigt: false, task: null};
    a.task = new Task(function () { aktionAusfuehren(a); });
    a.task.schedule(Math.round(in480 / 480 * 60000 / (bpm > 0 ? bpm : 120)) + 30);
    wartendeBefehle.push(a);
    wartendeBefehle.sort(function (x, y) { return x.ab - y.ab; });
}
function aktionenAbbrechen() {
    wartendeBefehle.forEach(function (a) { a.erledigt = true; if (a.task) a.task.cancel(); });
    wartendeBefehle = [];
}
function spiegelAbbrechen() {
    if (spiegelTask) spiegelTask.cancel();
    spiegelTask = null;
}
// Called from tick(): due scales and actions, and the chord lists brought up to k.
function befehleBis(k) {
    var neu = false;
    while (wartendeSkalen.length && wartendeSkalen[0].ab <= k) {
        var s = wartendeSkalen.shift();
        leiter[s.id] = s.e;
        neu = true;
    }
    if (neu) { skalaWaehlen(); wurzelGeaendert(); }
    while (wartendeBefehle.length && wartendeBefehle[0].ab <= k) aktionAusfuehren(wartendeBefehle[0]);
    Object.keys(akkorde).forEach(function (id) {
        var l = akkorde[id], j = 0;
        while (j + 1 < l.length && l[j + 1].ab <= k) j++;
        if (j > 0) l.splice(0, j);
    });
}

// ---- leaders ----
function leiterNachricht(w) {
    var id = zahlWort(w[0]);
    if (!isFinite(id) || id === MEINE_ID) return;
    var n = Math.round(zahlWort(w[7]));
    if (!(n >= 1 && n <= 128)) return;
    var c = [];
    for (var i = 0; i < n; i++) { var v = zahlWort(w[8 + i]); if (!isFinite(v)) return; c.push(v); }
    var z = [w[1], w[2], w[3], w[4], w[5], w[6]].map(zahlWort);
    if (z.some(function (x) { return !isFinite(x); })) return;
    if (z[2] !== 0 && z[2] !== 1) return;
    if (id === leiterId && leiterAktiv() && c.length > 1 && c[0] === 0) c.shift();
    bestaetigt[id] = true;
    var vomLeiter = id === HOST_LEITER || (leiterId !== 0 && id === leiterId);
    if (vomLeiter && !folgtLeiter()) return;
    var rest = w.slice(8 + n).map(String);
    var e = {id: id, t0: z[0], rolle: z[1], art: z[2], grund: z[4], per: z[5], c: c,
             quelle: rest.length && rest[0] !== "" ? wort(rest[0]) : "?", spur: rest.length > 1 ? wort(rest[1]) : "",
             name: rest.length > 2 ? rest.slice(2).map(wort).join(" ") : ""};
    e.key = skalaSchluessel(e);
    if (vomLeiter) skalenNamen[c.join(",") + "|" + (((Math.round(e.grund) % 12) + 12) % 12)] = e.name;
    var inT = z[3], alt = leiter[id], wartet = wartendeSkalen.some(function (s) { return s.id === id; });
    if (vomLeiter && alt && alt.key === e.key && inT === 0 && !wartet) {
        if (e.name) alt.name = e.name;
        if (skalaAktiv === alt) linkTexte();
        return;
    }
    if (inT > 0 && alt && running && nK >= 0) {
        wartendeSkalen = wartendeSkalen.filter(function (s) { return s.id !== id; });
        wartendeSkalen.push({ab: nK + inT, id: id, e: e});
        wartendeSkalen.sort(function (a, b) { return a.ab - b.ab; });
        return;
    }
    wartendeSkalen = wartendeSkalen.filter(function (s) { return s.id !== id; });
    leiter[id] = e;
    skalaWaehlen();
    wurzelGeaendert();
}
function leiterWegNachricht(id) {
    id = zahlWort(id);
    wartendeSkalen = wartendeSkalen.filter(function (s) { return s.id !== id; });
    if (!leiter[id]) return;
    delete leiter[id];
    skalaWaehlen();
    wurzelGeaendert();
}
function wendril(w) {
    var id = zahlWort(w[0]), s = Math.round(zahlWort(w[1])), n = Math.round(zahlWort(w[2]));
    if (!isFinite(id) || id === 0 || id === MEINE_ID || !(s >= 1) || !(n >= 1)) return;
    leiterAntwort = true;
    bestaetigt[id] = true;
    var l = wort(w[3] === undefined ? "" : w[3]), neu = id !== leiterId, a = leiterAbschnitt;
    var anders = neu || a.s !== s || a.n !== n || a.l !== l;
    leiterId = id;
    leiterAbschnitt = {s: s, n: n, l: l};
    if (neu) { skalaWaehlen(); wurzelGeaendert(); }
    else if (anders) linkTexte();
}
// The leader is gone: its section, tuning, pending commands, mirror and scale go with it.
function leiterWeg() {
    var id = leiterId;
    leiterId = 0;
    leiterAbschnitt = {s: 0, n: 0, l: ""};
    basisStimmung = 0;
    aktionenAbbrechen();
    spiegelAbbrechen();
    if (id) {
        delete leiter[id];
        wartendeSkalen = wartendeSkalen.filter(function (s) { return s.id !== id; });
    }
    skalaWaehlen();
    wurzelGeaendert();
}
// Semitones the voices are raised by changed: they follow.
function versatzPruefen() {
    var v = stimmVersatz();
    if (v === versatzAlt) return false;
    versatzAlt = v;
    stimmenFolgen();
    return true;
}
function stimmungNachricht(w) {
    var id = zahlWort(w[0]), c = zahlWort(w[1]);
    if (!isFinite(id) || id === MEINE_ID || id === 0 || id !== leiterId || !isFinite(c)) return;
    c = Math.round(Math.max(-1200, Math.min(1200, c)) * 1000) / 1000;
    if (c === basisStimmung) return;
    basisStimmung = c;
    if (versatzPruefen() && ri("g_tuning", 0, 1) === 0)
        status("Tuning Bend: base tuning from the Tessick " + (c > 0 ? "+" : "") + c.toFixed(1) + " ct");
}

// ---- announced section change ----
function wechselNachricht(w) {
    var id = zahlWort(w[0]);
    if (!isFinite(id) || id === 0 || id === MEINE_ID || id !== leiterId || !folgtLeiter()) return;
    var inW = zahlWort(w[1]), abW = zahlWort(w[2]), pc = zahlWort(w[3]), okt = zahlWort(w[4]);
    var maske = zahlWort(w[6]), n = zahlWort(w[7]);
    if (!isFinite(inW) || !isFinite(abW) || !ganz(pc) || pc < 0 || pc > 11 || !ganz(okt) || !isFinite(maske)) return;
    if (!ganz(n) || n < 1 || n > 128) return;
    var c = [];
    for (var i = 0; i < n; i++) { var v = zahlWort(w[8 + i]); if (!isFinite(v)) return; c.push(v); }
    if (c.length > 1 && c[0] === 0) c.shift();
    if (!(c[c.length - 1] > 0)) return;
    var inT = Math.max(0, Math.round(inW)), abschnitt = Math.round(abW);
    var g = Math.max(0, Math.min(127, 12 * (okt + 2) + pc));
    var key = "wechsel|" + [abschnitt, g, c.join(","), maske].join("|");
    var vor = null;
    // The prepared state: worked out WECHSEL_VERSATZ after receipt, or when the change is due.
    var vorbereiten = function () {
        if (vor) return vor;
        var name = skalenNamen[c.join(",") + "|" + (g % 12)];
        var e = {id: id, t0: 0, rolle: 3, art: 0, grund: g, per: c[c.length - 1], c: c, quelle: "VYX Tessick", spur: "",
                 name: name || c.length + "-note scale"};
        e.key = skalaSchluessel(e);
        vor = {abschnitt: abschnitt, e: e, stumm: maske >= 0 ? (maske >> 6) & 1 : -1};
        return vor;
    };
    var sofort = inT === 0 || !running || nK < 0;
    if (!sofort) {
        if (wartendeBefehle.some(function (b) { return b.key === key; })) return;
        new Task(vorbereiten).schedule(WECHSEL_VERSATZ);
    }
    aktionPlanen(key, inT, function () { if (id === leiterId && folgtLeiter()) wechselAnwenden(vorbereiten()); });
}
function wechselAnwenden(v) {
    var g = v.e.grund, anders = false;
    if (v.abschnitt !== leiterAbschnitt.s) { leiterAbschnitt.s = v.abschnitt; anders = true; }
    if (!leiter[leiterId] || leiter[leiterId].key !== v.e.key) { leiter[leiterId] = v.e; anders = true; }
    if (pv("lock_key") < 0.5 && Math.round(pv("root_note")) !== g) { P.root_note = g; anders = true; }
    if (v.stumm >= 0 && Math.round(pv("g_stumm")) !== v.stumm) {
        P.g_stumm = v.stumm;
        if (v.stumm === 1) alleStopp();
        anders = true;
    }
    if (leiterAktiv()) { skalaAktiv = leiter[leiterId]; skalaId = leiterId; versatzPruefen(); }
    if (!anders) return;
    spiegelAbbrechen();
    if (!running) { spiegeln(); return; }
    spiegelTask = new Task(function () { spiegelTask = null; spiegeln(); });
    spiegelTask.schedule(SPIEGEL_NACH + WECHSEL_VERSATZ);
}
// Tells the host the own values a change set, and shows what changed since the last mirror.
function spiegeln() {
    ["root_note", "g_stumm"].forEach(function (id) {
        var v = pv(id);
        if (liveWert[id] === v) return;
        echoErw[id] = v;
        setzeParam(id, v);
        sag("bild", "p", id, v);
    });
    var stand = {key: skalaAktiv ? skalaAktiv.key : "", w: Math.round(pv("root_note")), m: Math.round(pv("g_stumm"))};
    var alt = spiegelStand;
    spiegelStand = stand;
    if (alt && alt.key === stand.key && alt.w === stand.w && alt.m === stand.m) { linkTexte(); return; }
    if (stand.m === 1) status("Muted.");
    else if (letzterStatus === "Muted.") status("");
    if (skalaAktiv && (!alt || alt.key !== stand.key)) {
        skalaText();
        if (skalaId === leiterId && leiterAktiv()) eigeneSkalaSpiegeln(skalaAktiv);
        figurFrisch();
        status("Scale from " + (skalaAktiv.quelle || "?") + ": " + (skalaAktiv.name || "?"));
    } else figurFrisch();
    folgeMelden(false);
    linkTexte();
}

// ---- leader commands ----
function leiterBefehl(art, w) {
    var id = zahlWort(w[0]);
    if (!isFinite(id) || id === MEINE_ID) return;
    var vomLeiter = id === leiterId && leiterAktiv();
    if (leiterId !== 0 && id === leiterId) { if (!folgtLeiter()) return; }
    else if (!linkAn()) return;
    var inT = vomLeiter ? Math.max(0, Math.round(zahlWort(w[1]) || 0)) : 0;
    var planen = function (key, fn) { if (vomLeiter) aktionPlanen(key, inT, fn); else fn(); };
    if (art === "grund") {
        var pc = zahlWort(w[2]), okt = zahlWort(w[3]);
        if (!ganz(pc) || pc < 0 || pc > 11 || !ganz(okt) || pv("lock_key") >= 0.5) return;
        var g = Math.max(0, Math.min(127, 12 * (okt + 2) + pc));
        if (vomLeiter && inT === 0 && Math.round(pv("root_note")) === g) return;
        planen("grund|" + g, function () {
            setzeParam("root_note", g);
            figurFrisch();
            if (vomLeiter) linkTexte();
        });
        return;
    }
    var ziel = String(w[2]), nr = zahlWort(w[3]);
    if ((ziel !== "*" && ziel !== "VYX_Dunvek") || !ganz(nr)) return;
    if (art === "preset") {
        if (!(nr >= 0 && nr < LISTE.length)) return;
        if (vomLeiter && inT === 0 && pIdx === nr) return;
        planen("preset|" + nr, function () { if (!(vomLeiter && pIdx === nr)) pwahl(nr); });
    } else if (art === "stumm") {
        if (vomLeiter && inT === 0 && Math.round(pv("g_stumm")) === nr) return;
        if (nr !== 0 && nr !== 1) return;
        planen("stumm|" + nr, function () { setzeParam("g_stumm", nr); });
    }
}

// ---- chords and melody notes ----
function akkordNachricht(w) {
    var id = zahlWort(w[0]);
    if (!isFinite(id) || id === MEINE_ID) return;
    var z = w.slice(1, 8).map(zahlWort);
    if (z.length < 7 || z.some(function (x) { return !isFinite(x); })) return;
    var n = Math.round(z[6]);
    if (!(n >= 0 && n <= 64)) return;
    var c = [];
    for (var i = 0; i < n; i++) { var v = zahlWort(w[8 + i]); if (!isFinite(v)) return; c.push(v); }
    akkordGeraete[id] = {id: id, t0: z[0], rolle: z[1], art: 1, folgt: z[2]};
    if (!linkAn()) return;
    var ab = running && nK >= 0 ? nK + z[3] : -Infinity;
    var l = (akkorde[id] || []).filter(function (e) { return e.ab < ab; });
    if (n > 0)
        l.push({ab: ab, grund: z[4], per: z[5] > 0 ? z[5] : 1200, c: c.sort(function (a, b) { return a - b; }),
                name: w[8 + n] !== undefined && String(w[8 + n]) !== "" ? wort(w[8 + n]) : "Chord"});
    while (l.length > 64) l.shift();
    if (l.length) akkorde[id] = l; else delete akkorde[id];
    wurzelGeaendert();
    folgeMelden(false);
}
function akkordStand(w) {
    var id = zahlWort(w[0]), z = w.slice(1, 5).map(zahlWort);
    if (!isFinite(id) || id === MEINE_ID || z.length < 4 || z.some(function (x) { return !isFinite(x); })) return;
    akkordGeraete[id] = {id: id, t0: z[0], rolle: z[1], art: z[2] === 1 ? 1 : 0, folgt: z[3]};
    wurzelGeaendert();
    folgeMelden(false);
}
function tonNachricht(w) {
    var id = zahlWort(w[0]), z = w.slice(1, 7).map(zahlWort);
    if (!isFinite(id) || id === MEINE_ID || z.length < 6 || z.some(function (x) { return !isFinite(x); }) || !linkAn()) return;
    var ab = running && nK >= 0 ? nK + z[3] : -1;
    var l = (melodie[id] || []).filter(function (e) { return e.ab < ab; });
    l.push({ab: ab, grund: z[4], cent: z[5]});
    while (l.length > 64) l.shift();
    melodie[id] = l;
    wurzelGeaendert();
}
function geraetVergessen(tabelle, id) {
    if (!tabelle[id]) return;
    delete tabelle[id];
    wurzelGeaendert();
    folgeMelden(false);
}

// ---- presence ----
function frageSenden() {
    bestaetigt = {};
    leiterAntwort = false;
    sende("frage", MEINE_ID);
    if (antwortTask) antwortTask.cancel();
    antwortTask = new Task(function () { antwortTask = null; if (!leiterAntwort && leiterId) leiterWeg(); });
    antwortTask.schedule(ANTWORT_FRIST);
    if (pruefTask) pruefTask.cancel();
    pruefTask = null;
    if (!Object.keys(leiter).length) return;
    pruefTask = new Task(function () {
        pruefTask = null;
        Object.keys(leiter).forEach(function (k) {
            if (!bestaetigt[k] && !(Number(k) === leiterId && leiterAntwort)) delete leiter[k];
        });
        skalaWaehlen();
        wurzelGeaendert();
    });
    pruefTask.schedule(PRUEF_NACH);
}
function frageSpaeter() { new Task(frageSenden).schedule(0); }
function wegNachricht(id) {
    id = zahlWort(id);
    if (!isFinite(id)) return;
    if (id === taktQuelle) { taktQuelle = 0; taktPruefen(); }
    if (id !== 0 && id === leiterId) leiterWeg();
    delete leiter[id];
    delete akkorde[id];
    delete akkordGeraete[id];
    delete melodie[id];
    wartendeSkalen = wartendeSkalen.filter(function (s) { return s.id !== id; });
    skalaWaehlen();
    wurzelGeaendert();
}
// The link or follow switch changed (from p(), so the question goes out from a task).
function schalterGeaendert(id, an) {
    if (id === "g_sync") {
        if (an) frageSpaeter();
        else {
            Object.keys(leiter).forEach(function (k) { if (Number(k) !== leiterId) delete leiter[k]; });
            wartendeSkalen = [];
            akkorde = {};
            melodie = {};
        }
        skalaWaehlen();
        skalaText();
        wurzelGeaendert();
        return;
    }
    if (an) frageSpaeter();
    else {
        aktionenAbbrechen();
        if (leiterId) delete leiter[leiterId];
    }
    skalaWaehlen();
    wurzelGeaendert();
    taktPruefen();
    linkTexte();
}
function linkStarten() {
    spurText = spurLesen();
    var spur = new Task(function () {
        var n = spurLesen();
        if (n === spurText) return;
        spurText = n;
        folgeMelden(false);
        hoererSenden();
    });
    spur.interval = SPUR_TAKT;
    spur.repeat();
    new Task(function () {
        hoererSenden();
        if (linkAn() || folgtLeiter()) frageSenden();
        skalaWaehlen();
    }).schedule(LINK_START);
}

function fronwy(art) {
    var w = Array.prototype.slice.call(arguments, 1);
    if (!gestartet) return;
    art = String(art);
    switch (art) {
        case "leiter": leiterNachricht(w); break;
        case "leiterweg": leiterWegNachricht(w[0]); break;
        case "wendril": wendril(w); break;
        case "stimmung": stimmungNachricht(w); break;
        case "wechsel": wechselNachricht(w); break;
        case "grund": case "preset": case "stumm": leiterBefehl(art, w); break;
        case "akkord": akkordNachricht(w); break;
        case "akkordstand": akkordStand(w); break;
        case "akkordweg": geraetVergessen(akkorde, zahlWort(w[0])); break;
        case "ton": tonNachricht(w); break;
        case "tonweg": geraetVergessen(melodie, zahlWort(w[0])); break;
        case "taktgeber": taktgeber(w); break;
        case "puls": puls(w); break;
        case "taktfrage": if (zahlWort(w[0]) !== MEINE_ID) hoererSenden(); break;
        case "frage":
            if (zahlWort(w[0]) === MEINE_ID) break;
            if (spurText === "") spurText = spurLesen();
            hoererSenden();
            if (linkAn()) { spurText = spurLesen(); folgeMelden(true); }
            break;
        case "weg": wegNachricht(w[0]); break;
        default: break;
    }
}

// ---- start ----
function bang() {
    try {
        KONFIG.params.forEach(function (id) { if (P[id] === undefined) P[id] = KONFIG.std[id]; });
        var d = new Dict("presets");
        var werk = d.get("werk") || [], klang = d.get("klang") || [];
        LISTE = werk.slice();
        KLISTE = klang.slice();
        gestartet = true;
        liveWert.root_note = pv("root_note");
        liveWert.g_stumm = pv("g_stumm");
        mpeEinrichten();
        linkStarten();
        skalaText();
        if (ri("g_tuning", 0, 1) === 1) mtsPruefen();
        status("Ready. Start the transport; the figure plays the built-in synth on the root note from the link.  Archive: " + ANLAUF.lieder + " songs.");
        undoMelden();
        sag("bild", "rt", "sel", SEL);
        sag("bild", "rt", "keys", TASTEN);
        bildFigur();
    } catch (e) {
        status("Error bang: " + e);
    }
}
