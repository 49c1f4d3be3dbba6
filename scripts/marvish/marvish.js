// marvish: a groove device of sixteen cells, each holding six switches like the dots of a
// Braille cell: root, fifth and seventh of the bass riff on the left, chord stab, accent
// and hold on the right. MIDI on channel 1 from the host position (192 ticks a beat).

var TON = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
var SKALEN = [["MAJOR", [0, 200, 400, 500, 700, 900, 1100]], ["DORIAN", [0, 200, 300, 500, 700, 900, 1000]],
              ["MIXOLYDIAN", [0, 200, 400, 500, 700, 900, 1000]], ["MINOR", [0, 200, 300, 500, 700, 800, 1000]],
              ["BLUES", [0, 300, 500, 600, 700, 1000]], ["MAJOR PENTATONIC", [0, 200, 400, 700, 900]],
              ["MINOR PENTATONIC", [0, 300, 500, 700, 1000]], ["LYDIAN", [0, 200, 400, 600, 700, 900, 1100]]];
var VOICINGS = ["CLOSE", "OPEN", "DROP", "QUARTAL", "SHELL", "CLUSTER", "NINTH", "THIRTEEN", "ELEVEN", "SIX NINE",
                "SUS", "SUS 13", "ROOTLESS", "STACK", "TENTHS", "ADD NINE", "SIXTH", "SMOOTH"];
var HAENDE = ["BOTH", "LEFT", "RIGHT"];
var LIFT_CENT = [0, 100, 200, 300, 500];
var LIFT_TEXT = ["OFF", "+1", "+2", "+3", "+5"];
var SCHRITT = 48, PHRASE = 32, SPAET = 24;
var BIT_SIEBTE = 1, BIT_QUINTE = 2, BIT_GRUND = 4, BIT_STAB = 8, BIT_AKZENT = 16, BIT_HALTEN = 32;

var PARAMS = [
    { id: "ghost", name: "Ghost", min: 0, max: 100, init: 30 },
    { id: "voicing", name: "Voicing", min: 0, max: 17, init: 0 },
    { id: "chromatic", name: "Chromatic", min: 0, max: 100, init: 25 },
    { id: "runs", name: "Runs", min: 0, max: 100, init: 40 },
    { id: "lift", name: "Lift", min: 0, max: 4, init: 2 },
    { id: "swing", name: "Swing", min: 0, max: 100, init: 25 },
    { id: "pocket", name: "Pocket", min: 0, max: 100, init: 50 },
    { id: "gate", name: "Gate", min: 0, max: 100, init: 50 },
    { id: "feel", name: "Feel", min: 0, max: 100, init: 40 },
    { id: "hands", name: "Hands", min: 0, max: 2, init: 0 },
    { id: "root", name: "Root", min: 0, max: 11, init: 0 },
    { id: "scale", name: "Scale", min: 0, max: 7, init: 1 },
    { id: "octave", name: "Octave", min: 0, max: 7, init: 2 },
    { id: "pattern", name: "Pattern", min: 0, max: 107, init: 0 },
    { id: "seed", name: "Seed", min: 0, max: 999, init: 7 },
    { id: "mute", name: "Mute", min: 0, max: 1, init: 0 },
    { id: "g_folgen", name: "Follow Tessick", min: 0, max: 1, init: 1 }
];

var settings = {};
var BEREICH = {};
PARAMS.forEach(function (q) { settings[q.id] = q.init; BEREICH[q.id] = q; });

var ready = false, aktiv = 1, laeuft = false, bpm = 120;
var cells = [], rueckgaengig = null, strich = false;
var phase = -1;

Marvish.hash = vyxHash;

// Cell string of a pattern: sixteen tokens of the letters 7 5 r c a h, "." for none.
Marvish.zellen = function (text) {
    var t = String(text).split(/\s+/), z = [];
    var bits = { "7": BIT_SIEBTE, "5": BIT_QUINTE, r: BIT_GRUND, c: BIT_STAB, a: BIT_AKZENT, h: BIT_HALTEN };
    for (var i = 0; i < 16; i++) {
        var w = t[i] || ".", v = 0;
        for (var j = 0; j < w.length; j++) v |= bits[w.charAt(j)] || 0;
        z.push(v);
    }
    return z;
};

function mod(a, b) { return ((a % b) + b) % b; }
function zufall(g, k1, k2) { return Marvish.hash(settings.seed, g, k1, k2 || 0); }

var link = new VyxVerbindung({
    sender: "VYX_Marvish", ausgang: 3, nurWendril: false, ersetzen: true,
    folgt: function () { return settings.g_folgen >= 0.5; },
    stumm: function (v) { edit("mute", v); },
    geaendert: function () { if (ready) sendState(); }
});

// --- scale ----------------------------------------------------------------------------
// The scale in use: tones in cents (0 first), period, root note of the riff.
function skala() {
    var f = link.skala(), okt = settings.octave | 0;
    if (f) {
        var st = f.stufen.slice(0, f.stufen.length - 1);
        return { c: st, per: f.per, grund: 12 * (okt + 1) + mod(f.grund, 12), name: f.name, eigen: false };
    }
    var s = SKALEN[settings.scale | 0] || SKALEN[0];
    return { c: s[1], per: 1200, grund: 12 * (okt + 1) + (settings.root | 0), name: s[0], eigen: true };
}

// Cents of scale tone j counted over all periods.
function ton(sk, j) {
    var n = sk.c.length;
    return Math.floor(j / n) * sk.per + sk.c[mod(j, n)];
}

// Index of the scale tone nearest to a target in cents; ties go down unless oben.
function naechster(sk, ziel, oben) {
    var n = sk.c.length, j0 = Math.floor(ziel / sk.per) * n, best = j0, bd = Infinity;
    for (var j = j0 - n; j <= j0 + 2 * n; j++) {
        var d = Math.abs(ton(sk, j) - ziel);
        if (d < bd - 1e-9 || (oben && Math.abs(d - bd) < 1e-9 && ton(sk, j) > ton(sk, best))) { bd = d; best = j; }
    }
    return best;
}

// Chord tones of the voicing in cents above the root.
function akkord(sk) {
    var P = sk.per, k = P / 1200;
    function t(c, oben) { return ton(sk, naechster(sk, c * k, oben)); }
    var terz = t(380), quinte = t(700), septe = t(1020), none = t(1200 + 200), undez = t(1200 + 500);
    var tredez = t(1200 + 900), quarte = t(500, true), sexte = t(900);
    var v = settings.voicing | 0, l;
    if (v === 0) l = [terz, quinte, septe];
    else if (v === 1) l = [0, quinte, terz + P];
    else if (v === 2) l = [quinte - P, terz, septe];
    else if (v === 3) { l = [0]; for (var q = 1; q < 4; q++) l.push(t(l[q - 1] / k + 500, true)); }
    else if (v === 4) l = [terz, septe];
    else if (v === 5) { var j = naechster(sk, 380 * k); l = [ton(sk, j), ton(sk, j + 1), ton(sk, j + 2), ton(sk, j + 3)]; }
    else if (v === 6) l = [terz, septe, none];
    else if (v === 7) l = [terz, septe, tredez];
    else if (v === 8) l = [septe, none, undez];
    else if (v === 9) l = [terz, sexte, none];
    else if (v === 10) l = [quarte, quinte];
    else if (v === 11) l = [quarte, septe, tredez];
    else if (v === 12) l = [septe, none, terz + P, quinte + P];
    else if (v === 13) l = [0, quinte, none];
    else if (v === 14) l = [0, terz + P];
    else if (v === 15) l = [terz, quinte, none];
    else if (v === 16) l = [terz, quinte, sexte];
    else {
        l = [terz, quinte, septe, none];
        for (var i = 0; i < l.length; i++) l[i] = quinte + mod(l[i] - quinte, P);
    }
    return l;
}

function tonhoehe(sk, cent) {
    return vyxFalten(Math.round(sk.grund + cent / 100), sk.per / 100);
}

function inSkala(sk, pc) {
    for (var j = 0; j < sk.c.length; j++) if (mod(Math.round(sk.grund + sk.c[j] / 100), 12) === mod(pc, 12)) return true;
    return false;
}

// --- one step ---------------------------------------------------------------------------
// The notes of step g: {t (tick), p, v, l (length), rolle (0 riff, 1 stab, 2 run, 3 approach, 4 ghost)}.
function schrittNoten(g) {
    var i = mod(g, 16), m = cells[i] | 0, sk = skala(), noten = [];
    var f = settings.feel / 100, phr = Math.floor(g / PHRASE);
    var lift = sk.eigen && settings.lift > 0 && mod(phr, 4) === 3 ? LIFT_CENT[settings.lift | 0] || 0 : 0;
    var swing = g % 2 ? Math.round(settings.swing / 100 * 16) : 0;
    var pocket = Math.round((settings.pocket - 50) / 50 * 12);
    var basis = g * SCHRITT + swing + pocket;
    var links = (settings.hands | 0) !== 2, rechts = (settings.hands | 0) !== 1;
    var gf = 0.25 + settings.gate / 100 * 0.95;
    var akzent = m & BIT_AKZENT ? 24 : 0, halten = (m & BIT_HALTEN) !== 0;
    var v0 = 84 + (g % 4 === 0 ? 6 : 0) + akzent, k = 0;
    function note(t, p, v, l, rolle) {
        var dt = Math.round((zufall(g, k, 1) * 2 - 1) * 6 * f);
        var dv = Math.round((zufall(g, k, 2) * 2 - 1) * 12 * f);
        k++;
        noten.push({ t: t + dt, p: p, v: Math.max(1, Math.min(127, Math.round(v + dv))), l: Math.max(1, Math.round(l)), rolle: rolle });
    }
    var lage = { 0: 0, 1: ton(sk, naechster(sk, 700 * sk.per / 1200)), 2: ton(sk, naechster(sk, 1020 * sk.per / 1200)) };
    var riff = [];
    if (m & BIT_GRUND) riff.push(0);
    if (m & BIT_QUINTE) riff.push(lage[1]);
    if (m & BIT_SIEBTE) riff.push(lage[2]);
    var ziel = null;
    if (links && riff.length) {
        var teil = SCHRITT / riff.length;
        for (var r = 0; r < riff.length; r++) {
            var len = riff.length === 1 ? SCHRITT * (halten ? 1.9 : gf) : teil * (halten ? 1.9 : gf);
            note(basis + Math.round(r * teil), tonhoehe(sk, riff[r] + lift), v0, len, 0);
        }
        ziel = tonhoehe(sk, riff[0] + lift);
    }
    var lauf = zufall(phr, 5, 0) < settings.runs / 100 && mod(g, PHRASE) >= PHRASE - 2;
    if (rechts && lauf) {
        var hoch = zufall(phr, 6, 0) < 0.5, n = sk.c.length, start = hoch ? 0 : 2 * n - 1;
        for (var q = 0; q < 4; q++) {
            var idx = (mod(g, PHRASE) - (PHRASE - 2)) * 4 + q;
            var j = hoch ? start + idx : start - idx;
            note(basis + 12 * q, tonhoehe(sk, 2400 * sk.per / 1200 + ton(sk, j)), 66 + 5 * q + akzent, 14, 2);
        }
    } else if (rechts && (m & BIT_STAB)) {
        var ak = akkord(sk), spreiz = Math.round(3 * f);
        var lang = halten ? 1.9 * SCHRITT : SCHRITT * (0.2 + settings.gate / 100 * 0.6);
        for (var a = 0; a < ak.length; a++)
            note(basis + a * spreiz, tonhoehe(sk, 2400 * sk.per / 1200 + ak[a] + lift), v0 - (a > 0 ? 6 : 0), lang, 1);
        if (ziel === null) ziel = tonhoehe(sk, 2400 * sk.per / 1200 + ak[0] + lift);
    }
    if (ziel !== null && zufall(g, 3, 0) < settings.chromatic / 100) {
        var ab = zufall(g, 4, 0) < 0.5 || !rechts;
        var ap = ziel + (ab ? -1 : 1);
        if (!inSkala(sk, ap) && ap >= 0 && ap <= 127) note(basis - 24, ap, v0 * 0.6, 18, 3);
    }
    if (m === 0 && links && zufall(g, 7, 0) < settings.ghost / 100 * 0.5) {
        var gp = zufall(g, 8, 0) < 0.7 ? 0 : lage[1];
        note(basis, tonhoehe(sk, gp), 18 + Math.floor(zufall(g, 9, 0) * 14), 6, 4);
    }
    return noten;
}

// --- notes ------------------------------------------------------------------------------
var raster = new VyxRaster({
    schrittLaenge: function () { return SCHRITT; },
    spaet: function () { return SPAET; },
    schritt: schritt,
    phase: function (g) {
        if (mod(g, 16) !== phase) { phase = mod(g, 16); if (ready) outlet(1, "phase", phase); }
    }
});

function allesAus() { raster.allesAus(); }

function spielbar() { return laeuft && aktiv && !(settings.mute >= 0.5); }

function schritt(g, nachNeustart) {
    if (!spielbar()) return;
    var beginn = g * SCHRITT, jetzt = schrittNoten(g), i;
    for (i = 0; i < jetzt.length; i++) {
        var n = jetzt[i];
        if (n.t >= beginn) raster.einreihen(n);
        else if (nachNeustart && n.rolle !== 3 && n.rolle !== 2) { n.t = beginn; raster.einreihen(n); }
    }
    // What of the next step falls before its start goes out with this one.
    var vor = schrittNoten(g + 1), ende = beginn + SCHRITT;
    for (i = 0; i < vor.length; i++) if (vor[i].t < ende) raster.einreihen(vor[i]);
}

// --- inlets -----------------------------------------------------------------------------
function pos(n) {
    // The page hears of a position's notes after its MIDI.
    var l = vyxPosition(n, link, raster, ready, laeuft);
    for (var i = 0; i < l.length; i++) outlet(1, "note", mod(Math.floor(l[i].t / SCHRITT), 16), l[i].rolle);
}

function run(v) {
    laeuft = Number(v) !== 0;
    link.run(laeuft);
    if (!laeuft) raster.stop();
    if (ready) sendState();
}

function tempo(b) {
    b = Number(b);
    if (b > 20 && b < 999) { bpm = b; link.tempo(b); }
}

function active(v) {
    aktiv = Number(v) ? 1 : 0;
    if (!aktiv) allesAus();
}

function fronwy() {
    link.fronwy(Array.prototype.slice.call(arguments));
}

function p(id, v) {
    v = vyxWert(BEREICH, id, v);
    if (v === null) return;
    var alt = settings[id];
    settings[id] = v;
    if (id === "g_folgen" && (alt >= 0.5) !== (v >= 0.5)) link.folgen(v >= 0.5);
    if (id === "mute" && v >= 0.5) allesAus();
    if (id === "pattern") musterLaden(Math.round(v));
    if (ready) sendState();
}

function edit(id, v) { vyxEdit(BEREICH, id, v, p); }

function musterLaden(n) {
    var m = Marvish.PATTERNS[Math.max(0, Math.min(Marvish.PATTERNS.length - 1, n | 0))];
    cells = Marvish.zellen(m[1]);
}

// Pairs of cell index and value; the first call of a stroke keeps an undo copy.
function paint() {
    var a = arguments;
    if (!strich) { rueckgaengig = cells.slice(); strich = true; }
    for (var i = 0; i + 1 < a.length; i += 2) {
        var z = Math.round(Number(a[i])), w = Math.round(Number(a[i + 1]));
        if (z >= 0 && z < 16 && w >= 0 && w <= 63) cells[z] = w;
    }
    if (ready) sendState();
}

function paintend() { strich = false; }

function action(name) {
    if (name === "panic") allesAus();
    else if (name === "open") { outlet(1, "zeigen"); sendState(); }
    else if (name === "sync") sendState();
    else if (name === "clear") { rueckgaengig = cells.slice(); for (var i = 0; i < 16; i++) cells[i] = 0; sendState(); }
    else if (name === "reset") { rueckgaengig = cells.slice(); musterLaden(settings.pattern); sendState(); }
    else if (name === "undo") {
        if (rueckgaengig) { var z = cells; cells = rueckgaengig; rueckgaengig = z; }
        sendState();
    }
}

function bang() {
    var t = new Task(init);
    t.schedule(150);
}

function init() {
    for (var i = 0; i < PARAMS.length; i++) {
        var q = PARAMS[i], w = patcher.getnamed(q.id).getvalueof();
        if (typeof w === "number" && w === w) settings[q.id] = w;
    }
    musterLaden(settings.pattern);
    ready = true;
    sendState();
    link.start();
}

musterLaden(0);

// --- page -------------------------------------------------------------------------------
function sendState() {
    var sk = skala(), f = link.skala(), pcs = [];
    for (var j = 0; j < sk.c.length; j++) pcs.push(mod(Math.round(sk.grund + sk.c[j] / 100), 12));
    var eigen = TON[settings.root | 0] + " " + (SKALEN[settings.scale | 0] || SKALEN[0])[0];
    outlet(1, "state", JSON.stringify({
        settings: settings, cells: cells, phase: phase, running: laeuft, undo: !!rueckgaengig,
        scaleName: sk.name, pcs: pcs, rootPc: mod(sk.grund, 12), chord: VOICINGS[settings.voicing | 0],
        key: TON[mod(sk.grund, 12)] + " " + sk.name, lift: LIFT_TEXT[settings.lift | 0], liftCents: LIFT_CENT[settings.lift | 0],
        own: !f, follow: { text: link.text(eigen), active: !!f, root: f ? f.grund : -1, scale: f ? f.stufen : [] }
    }));
}
