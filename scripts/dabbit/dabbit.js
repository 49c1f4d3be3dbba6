// dabbit: turns a row of sixteen values (0..15, -1 a rest) into a melody over an
// additive meter, with slides, stutters, clusters, a radio that rotates or shifts the
// row, a falling sequence and a phase-shifted copy an octave up. MIDI on channel 1
// from the host position (192 ticks a beat).

var TON = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
var TAKT = 768, MAX_RUECK = 12;

var PARAMS = [
    { id: "meter", name: "Meter", min: 0, max: 11, init: 1 },
    { id: "rate", name: "Rate", min: 0, max: 4, init: 1 },
    { id: "mode", name: "Mode", min: 0, max: 7, init: 0 },
    { id: "root", name: "Root", min: 0, max: 11, init: 0 },
    { id: "octave", name: "Octave", min: 0, max: 7, init: 3 },
    { id: "density", name: "Density", min: 0, max: 100, init: 75 },
    { id: "phase", name: "Phase", min: 0, max: 100, init: 20 },
    { id: "cluster", name: "Cluster", min: 0, max: 100, init: 10 },
    { id: "slide", name: "Slide", min: 0, max: 100, init: 20 },
    { id: "stutter", name: "Stutter", min: 0, max: 100, init: 10 },
    { id: "radio", name: "Radio", min: 0, max: 100, init: 10 },
    { id: "fall", name: "Fall", min: 0, max: 7, init: 0 },
    { id: "gate", name: "Gate", min: 0, max: 100, init: 60 },
    { id: "seed", name: "Seed", min: 0, max: 999, init: 7 },
    { id: "mute", name: "Mute", min: 0, max: 1, init: 0 },
    { id: "g_folgen", name: "Follow Tessick", min: 0, max: 1, init: 1 }
];

var settings = {};
var BEREICH = {};
PARAMS.forEach(function (q) { settings[q.id] = q.init; BEREICH[q.id] = q; });

var ready = false, aktiv = 1, laeuft = false, bpm = 120, phase = -1, zaehler = 0;
var row = Dabbit.GRUND_REIHE.slice(), rueck = [], strich = false;
// The motor's state restore sets both: the row came from the user, and what was saved.
var nutzerSeitStart = false, gespeichert = Dabbit.encode(row);

function mod(a, b) { return ((a % b) + b) % b; }
function zufall(g, k1, k2) { return vyxHash(settings.seed, g, k1, k2 || 0); }

var link = new VyxVerbindung({
    sender: "VYX_Dabbit", ausgang: 3, nurWendril: false,
    folgt: function () { return settings.g_folgen >= 0.5; },
    stumm: function (v) { edit("mute", v); },
    geaendert: function () { if (ready) sendState(); }
});

// --- meter and mode ---------------------------------------------------------------------
function meter() { return Dabbit.METER[settings.meter | 0] || Dabbit.METER[1]; }
function meterText() { return meter().join("+"); }
function schrittLaenge() { return Dabbit.RATEN[settings.rate | 0] || 48; }

// Length of the meter, and for step i its group and whether it starts one.
function gruppeVon(i) {
    var m = meter(), s = 0;
    for (var k = 0; k < m.length; k++) {
        if (i < s + m[k]) return { nr: k, anfang: i === s };
        s += m[k];
    }
    return { nr: 0, anfang: i === 0 };
}
function meterLaenge() { return meter().reduce(function (a, b) { return a + b; }, 0); }

// The mode in use: semitones above the root, root pitch class, name. A leader's scale on
// the twelve-tone grid with 3 to 12 tones from 0 is used as it is, else the nearest mode.
function modus() {
    var f = link.skala();
    if (f) return vyxLeiterTonart(f, 3, 12, Dabbit.MODI);
    var e = Dabbit.MODI[settings.mode | 0] || Dabbit.MODI[0];
    return { t: e[1], grund: settings.root | 0, name: e[0] };
}

function tonhoehe(md, d) {
    var n = md.t.length, basis = 12 * ((settings.octave | 0) + 1) + md.grund;
    return vyxFalten(basis + 12 * Math.floor(d / n) + md.t[mod(d, n)], 12);
}

// --- one step ---------------------------------------------------------------------------
function schrittNoten(g) {
    var L = meterLaenge(), i = mod(g, L), r = Math.floor(g / L), S = schrittLaenge(), t0 = g * S;
    var md = modus(), n = md.t.length, gr = gruppeVon(i), noten = [];
    function note(t, p, v, l, rolle) {
        noten.push({ t: Math.max(t0, Math.round(t)), p: vyxFalten(p, 12), v: Math.max(1, Math.min(127, Math.round(v))),
                     l: Math.max(1, Math.round(l)), rolle: rolle });
    }
    // Radio, once per group and repetition: the row rotated inside the meter or a tritone up.
    var dreh = 0, tritonus = 0;
    if (zufall(r, 11, gr.nr) < settings.radio / 100) {
        if (zufall(r, 12, gr.nr) < 0.5) dreh = 1 + Math.floor(zufall(r, 13, gr.nr) * Math.max(1, L - 1));
        else tritonus = 6;
    }
    var fall = settings.fall | 0, laenge = S * (0.12 + settings.gate / 100);
    var v = row[mod(i + dreh, L) % 16];
    if (v >= 0 && (gr.anfang || zufall(g, 1) < settings.density / 100)) {
        var d = mod(v, 3 * n) - (fall > 0 ? mod(r, fall + 1) : 0);
        var p = tonhoehe(md, d) + tritonus;
        var vel = 62 + 22 * zufall(g, 2) + (gr.anfang ? 20 : 0);
        var t = t0;
        if (zufall(g, 3) < settings.slide / 100) {
            // Grace notes from above or below, one scale step apart, into the note.
            var k = 1 + Math.floor(zufall(g, 4) * 4), dt = S / (2 * (k + 1)), oben = zufall(g, 5) < 0.5 ? 1 : -1;
            for (var j = 0; j < k; j++) note(t0 + j * dt, tonhoehe(md, d + oben * (k - j)) + tritonus, vel * 0.6, dt, 1);
            t = t0 + k * dt;
        }
        if (zufall(g, 6) < settings.stutter / 100) {
            var m = 2 + Math.floor(zufall(g, 7) * 3), ds = (t0 + S - t) / m;
            for (var w = 0; w < m; w++) note(t + w * ds, p, vel * Math.pow(0.88, w), Math.min(laenge, ds), 2);
        } else note(t, p, vel, laenge, 0);
        if (zufall(g, 8) < settings.cluster / 100) {
            var abst = (zufall(g, 9) < 0.5 ? -1 : 1) * (zufall(g, 10) < 0.5 ? 1 : 2);
            note(t, p + abst, vel * 0.8, laenge, 3);
        }
    }
    // The phase voice: the row slipped one step further every few bars, an octave up.
    if (settings.phase > 0) {
        var alle = 1 + Math.floor((100 - settings.phase) * 4 / 101);
        var slip = Math.floor(Math.floor(t0 / TAKT) / alle);
        var vp = row[mod(i + slip, L) % 16];
        if (vp >= 0 && (gr.anfang || zufall(g, 14) < settings.density / 100)) {
            var dp = mod(vp, 3 * n) - (fall > 0 ? mod(r, fall + 1) : 0) + n;
            note(t0, tonhoehe(md, dp), 0.8 * (58 + 18 * zufall(g, 15)), laenge, 4);
        }
    }
    return noten;
}

// --- notes ------------------------------------------------------------------------------
var raster = new VyxRaster({
    schrittLaenge: schrittLaenge,
    spaet: function (l) { return Math.min(8, l / 4); },
    schritt: function (g) {
        if (!spielbar()) return;
        var l = schrittNoten(g);
        for (var i = 0; i < l.length; i++) raster.einreihen(l[i]);
    },
    phase: function (g) {
        var i = mod(g, meterLaenge());
        if (i !== phase) { phase = i; if (ready) outlet(1, "phase", phase); }
    }
});

function allesAus() { raster.allesAus(); }
function spielbar() { return laeuft && aktiv && !(settings.mute >= 0.5); }

// --- inlets -----------------------------------------------------------------------------
function pos(n) {
    var l = vyxPosition(n, link, raster, ready, laeuft), S = schrittLaenge(), L = meterLaenge();
    for (var i = 0; i < l.length; i++) outlet(1, "note", mod(Math.floor(l[i].t / S), L), l[i].rolle, l[i].p);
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

function fronwy() { link.fronwy(Array.prototype.slice.call(arguments)); }

function p(id, v) {
    v = vyxWert(BEREICH, id, v);
    if (v === null) return;
    var alt = settings[id];
    settings[id] = v;
    if (id === "g_folgen" && (alt >= 0.5) !== (v >= 0.5)) link.folgen(v >= 0.5);
    if (id === "mute" && v >= 0.5) allesAus();
    if ((id === "rate" || id === "meter") && Math.round(v) !== Math.round(alt)) allesAus();
    if (ready) sendState();
}

function edit(id, v) { vyxEdit(BEREICH, id, v, p); }

function merken() {
    rueck.push(row.slice());
    if (rueck.length > MAX_RUECK) rueck.shift();
    nutzerSeitStart = true;
}

// Pairs of row index and value (-1 a rest).
function paint() {
    if (!strich) { merken(); strich = true; }
    for (var i = 0; i + 1 < arguments.length; i += 2) {
        var s = Math.round(Number(arguments[i])), w = Math.round(Number(arguments[i + 1]));
        if (s >= 0 && s < 16 && w >= -1 && w <= 15) row[s] = w;
    }
    if (ready) sendState();
}
function paintend() { strich = false; }

// A new row grown from the seed and a counter, with a few rests.
function wachsen() {
    zaehler++;
    for (var i = 0; i < 16; i++)
        row[i] = vyxHash(settings.seed, zaehler, i, 41) < 0.15 ? -1 : Math.floor(vyxHash(settings.seed, zaehler, i, 42) * 16);
}

function action(name) {
    if (name === "panic") allesAus();
    else if (name === "open") { outlet(1, "zeigen"); sendState(); }
    else if (name === "sync") sendState();
    else if (name === "clear") { merken(); for (var i = 0; i < 16; i++) row[i] = -1; }
    else if (name === "somnil") { merken(); wachsen(); }
    else if (name === "undo") { var r = rueck.pop(); if (r) row = r; }
    else return;
    if (ready) sendState();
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
    var d = nutzerSeitStart ? null : Dabbit.decode(patcher.getnamed("p_dabbit").getvalueof());
    if (d) { row = d; gespeichert = Dabbit.encode(row); }
    ready = true;
    sendState();
    link.start();
}

// --- page -------------------------------------------------------------------------------
function sendState() {
    var md = modus(), f = link.skala();
    var eigen = TON[settings.root | 0] + " " + (Dabbit.MODI[settings.mode | 0] || Dabbit.MODI[0])[0];
    outlet(1, "state", JSON.stringify({
        settings: settings, row: row, phase: phase, running: laeuft, undo: rueck.length,
        meter: meter(), meterText: meterText(), rate: Dabbit.RATEN_TEXT[settings.rate | 0],
        scaleName: md.name, pcs: md.t.map(function (x) { return mod(x + md.grund, 12); }), rootPc: md.grund,
        follow: { text: link.text(eigen), active: !!f, root: f ? f.grund : -1, scale: f ? f.stufen : [] }
    }));
}
