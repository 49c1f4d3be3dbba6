// somnil: plays a drawn melodic contour of 48 columns (three a step, sixteen steps) in a
// colour of the whole-tone and modal kind, with parallel planing or arpeggios below it,
// a pedal, gamelan figures above and mirrored echoes. MIDI on channel 1 from the host
// position (192 ticks a beat).

var TON = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
var FARBEN = [["WHOLE-TONE", [0, 2, 4, 6, 8, 10]], ["PENTATONIC", [0, 2, 4, 7, 9]],
              ["OCTATONIC", [0, 2, 3, 5, 6, 8, 9, 11]], ["ACOUSTIC", [0, 2, 4, 6, 7, 9, 10]],
              ["LYDIAN", [0, 2, 4, 6, 7, 9, 11]], ["DORIAN", [0, 2, 3, 5, 7, 9, 10]],
              ["AEOLIAN", [0, 2, 3, 5, 7, 8, 10]], ["MIXOLYDIAN", [0, 2, 4, 5, 7, 9, 10]]];
var RATEN = [192, 96, 48, 64, 32];
var RATEN_TEXT = ["1/4", "1/8", "1/16", "1/8T", "1/16T"];
var PLANING = ["OFF", "4THS", "5THS", "TRIADS", "7THS", "9THS"];
var ARPS = ["CHORD", "UP", "WAVE", "MOONLIGHT"];
var NOTEN_PRO_SCHRITT = [2, 3, 4, 6];
var ZYKLEN = [5, 7, 9];
var WERKZEUGE = ["INVERT", "MIRROR IN TIME", "ROTATE LEFT", "ROTATE RIGHT", "WIDEN", "NARROW", "VARY"];
var TAKT = 768, SPALTEN = 48, MAX_RUECK = 12;

var PARAMS = [
    { id: "color", name: "Color", min: 0, max: 7, init: 0 },
    { id: "root", name: "Root", min: 0, max: 11, init: 0 },
    { id: "octave", name: "Octave", min: 0, max: 7, init: 3 },
    { id: "rate", name: "Rate", min: 0, max: 4, init: 1 },
    { id: "planing", name: "Planing", min: 0, max: 5, init: 3 },
    { id: "pedal", name: "Pedal", min: 0, max: 8, init: 2 },
    { id: "gamelan", name: "Gamelan", min: 0, max: 100, init: 25 },
    { id: "cycle", name: "Cycle", min: 0, max: 2, init: 1 },
    { id: "breath", name: "Breath", min: 0, max: 100, init: 40 },
    { id: "haze", name: "Haze", min: 0, max: 100, init: 50 },
    { id: "clouds", name: "Clouds", min: 0, max: 100, init: 70 },
    { id: "tide", name: "Tide", min: 0, max: 100, init: 30 },
    { id: "reflets", name: "Reflets", min: 0, max: 100, init: 20 },
    { id: "seed", name: "Seed", min: 0, max: 999, init: 7 },
    { id: "mute", name: "Mute", min: 0, max: 1, init: 0 },
    { id: "g_folgen", name: "Follow Tessick", min: 0, max: 1, init: 1 },
    { id: "arp", name: "Arp", min: 0, max: 3, init: 0 },
    { id: "notes", name: "Notes", min: 0, max: 3, init: 1 }
];

var settings = {};
var BEREICH = {};
PARAMS.forEach(function (q) { settings[q.id] = q.init; BEREICH[q.id] = q; });

var ready = false, aktiv = 1, laeuft = false, bpm = 120, phase = -1, zaehler = 0;
var contour = [], gates = [], rueck = [], malStrich = false, gateStrich = false;

function mod(a, b) { return ((a % b) + b) % b; }
function zufall(g, k1, k2) { return vyxHash(settings.seed, g, k1, k2 || 0); }

function grundKontur() {
    var c = [];
    for (var i = 0; i < SPALTEN; i++) {
        var h = Math.round(50 + 30 * Math.sin(i * Math.PI * 3 / 48) + 11 * Math.sin(i * Math.PI * 8 / 48 + 1));
        c.push((i >= 21 && i <= 23) || i >= 45 ? -1 : Math.max(4, Math.min(95, h)));
    }
    return c;
}
contour = grundKontur();
for (var gi = 0; gi < 16; gi++) gates.push(1);

var link = new VyxVerbindung({
    sender: "VYX_Somnil", ausgang: 3, nurWendril: false,
    folgt: function () { return settings.g_folgen >= 0.5; },
    stumm: function (v) { edit("mute", v); },
    geaendert: function () { if (ready) sendState(); }
});

// --- colour -----------------------------------------------------------------------------
// The colour in use: semitones above the root, root pitch class, name.
function farbe() {
    var f = link.skala();
    if (f) return vyxLeiterTonart(f, 3, 9, FARBEN);
    var e = FARBEN[settings.color | 0] || FARBEN[0];
    return { t: e[1], grund: settings.root | 0, name: e[0] };
}

function falten(p) { return vyxFalten(p, 12); }

function tonhoehe(fb, d) {
    var n = fb.t.length, basis = 12 * ((settings.octave | 0) + 1) + fb.grund;
    return falten(basis + 12 * Math.floor(d / n) + fb.t[mod(d, n)]);
}

function hoehe(i) {
    for (var c = 0; c < 3; c++) if (contour[3 * i + c] >= 0) return contour[3 * i + c];
    return -1;
}

function gezeitenWert(t) { return (1 - Math.cos(2 * Math.PI * t / (8 * TAKT))) / 2; }

// --- one step ---------------------------------------------------------------------------
function schrittNoten(g, erster) {
    var L = RATEN[settings.rate | 0] || 96, i = mod(g, 16), fb = farbe(), n = fb.t.length, t0 = g * L;
    var noten = [];
    function note(t, p, v, l, rolle) {
        noten.push({ t: Math.max(t0, Math.round(t)), p: p, v: Math.max(1, Math.min(127, Math.round(v))), l: Math.max(1, Math.round(l)), rolle: rolle });
    }
    var ped = settings.pedal | 0;
    if (ped > 0) {
        var periode = ped * TAKT;
        if (mod(t0, periode) < L || erster) {
            var ende = (Math.floor(t0 / periode) + 1) * periode;
            note(t0, falten(12 * ((settings.octave | 0) + 1) + fb.grund - 24), 52, ende - t0, 4);
        }
    }
    var tide = gezeitenWert(t0), T = settings.tide / 100;
    var h = hoehe(i);
    if (h >= 0 && gates[i] && zufall(g, 1) < settings.clouds / 100 * (1 - 0.5 * T + T * tide)) {
        var d = Math.min(2 * n - 1, Math.floor(h / 100 * 2 * n)) + Math.round(tide * T * n);
        var ab = Math.round(Math.sin(Math.PI * i / 16) * 0.42 * L * settings.breath / 100);
        var haze = settings.haze / 100;
        var v = (62 + 26 * zufall(g, 2) + (g % 4 === 0 ? 10 : 0)) * (1 - 0.35 * haze);
        var t = t0 + ab;
        note(t, tonhoehe(fb, d), v, L * (0.55 + 2.6 * haze), 0);
        var arp = settings.arp | 0, terz = Math.max(1, Math.round(3.5 * n / 12));
        if (arp === 0) {
            var pl = settings.planing | 0, abst = [];
            if (pl === 1) abst = [Math.max(1, Math.round(5 * n / 12))];
            else if (pl === 2) abst = [Math.max(1, Math.round(7 * n / 12))];
            else if (pl >= 3) for (var k = 1; k <= pl - 1; k++) abst.push(k * terz);
            for (var a = 0; a < abst.length; a++) note(t, tonhoehe(fb, d - abst[a]), v - 12, L * (0.55 + 2.6 * haze), 1);
        } else {
            var N = NOTEN_PRO_SCHRITT[settings.notes | 0] || 3;
            for (var j = 0; j < N; j++) {
                var grad, laenge = L / N * (0.55 + 2.6 * haze);
                if (arp === 1) grad = d - terz * (N - j);
                else if (arp === 2) grad = d - terz * (Math.ceil(N / 2) - Math.min(j, N - 1 - j));
                else {
                    var fig = [0, 4, 7, 9, 11, 7], q = g * N + j;
                    var anker = -n + [0, 2, 4, 3][mod(Math.floor(g / 4), 4)];
                    grad = anker + Math.round(fig[mod(q, 6)] * n / 7);
                    laenge = L * (1.6 + 4.4 * haze);
                }
                var skala = N > 1 ? 0.40 + 0.42 * j / (N - 1) : 0.82;
                note(t + j * L / N, tonhoehe(fb, grad), v * skala, laenge, 2);
            }
        }
        if (zufall(g, 3) < settings.reflets / 100) {
            var dm = Math.min(2 * n - 1, Math.floor((99 - h) / 100 * 2 * n)) + Math.round(tide * T * n);
            note(t + 2 * L, tonhoehe(fb, dm), v * 0.55, L * (0.55 + 2.6 * haze), 3);
        }
    }
    var zyk = ZYKLEN[settings.cycle | 0] || 7, c = mod(g, zyk);
    if (zufall(c, 7, zyk) < 0.6 && zufall(g, 4) < settings.gamelan / 100) {
        var hg = hoehe(mod(c, 16));
        if (hg < 0) hg = 50;
        var dg = Math.min(2 * n - 1, Math.floor(hg / 100 * 2 * n)) + n + Math.floor(zufall(g, 5) * 5);
        note(t0, tonhoehe(fb, dg), 38 + 22 * zufall(g, 6), L / 2, 5);
    }
    return noten;
}

// --- notes ------------------------------------------------------------------------------
var raster = new VyxRaster({
    schrittLaenge: function () { return RATEN[settings.rate | 0] || 96; },
    spaet: function (l) { return Math.min(8, l / 4); },
    schritt: function (g, erster) {
        if (!spielbar()) return;
        var l = schrittNoten(g, erster);
        for (var i = 0; i < l.length; i++) raster.einreihen(l[i]);
    },
    phase: function (g) {
        if (mod(g, 16) !== phase) { phase = mod(g, 16); if (ready) outlet(1, "phase", phase); }
    }
});

function allesAus() { raster.allesAus(); }
function spielbar() { return laeuft && aktiv && !(settings.mute >= 0.5); }

// --- inlets -----------------------------------------------------------------------------
function pos(n) {
    var l = vyxPosition(n, link, raster, ready, laeuft), L = RATEN[settings.rate | 0] || 96;
    for (var i = 0; i < l.length; i++) outlet(1, "note", mod(Math.floor(l[i].t / L), 16), l[i].rolle, l[i].p);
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
    if (id === "rate" && Math.round(v) !== Math.round(alt)) allesAus();
    if (ready) sendState();
}

function edit(id, v) { vyxEdit(BEREICH, id, v, p); }

function merken() {
    rueck.push({ c: contour.slice(), g: gates.slice() });
    if (rueck.length > MAX_RUECK) rueck.shift();
}

// Pairs of column and height (-1 a rest).
function paint() {
    if (!malStrich) { merken(); malStrich = true; }
    for (var i = 0; i + 1 < arguments.length; i += 2) {
        var s = Math.round(Number(arguments[i])), h = Math.round(Number(arguments[i + 1]));
        if (s >= 0 && s < SPALTEN && h >= -1 && h <= 99) contour[s] = h;
    }
    if (ready) sendState();
}
function paintend() { malStrich = false; }

// Pairs of step and 0/1; a gate turned on over an empty step fills it with the nearest height.
function gate() {
    if (!gateStrich) { merken(); gateStrich = true; }
    for (var i = 0; i + 1 < arguments.length; i += 2) {
        var s = Math.round(Number(arguments[i])), an = Number(arguments[i + 1]) ? 1 : 0;
        if (!(s >= 0 && s < 16)) continue;
        gates[s] = an;
        if (an && hoehe(s) < 0) {
            var h = 50;
            for (var d = 1; d < SPALTEN; d++) {
                var l = 3 * s - d, r = 3 * s + 2 + d;
                if (l >= 0 && contour[l] >= 0) { h = contour[l]; break; }
                if (r < SPALTEN && contour[r] >= 0) { h = contour[r]; break; }
            }
            for (var c = 0; c < 3; c++) contour[3 * s + c] = h;
        }
    }
    if (ready) sendState();
}
function gateend() { gateStrich = false; }

function formen(w) {
    var c = contour, i, neu = c.slice();
    if (w === 0) for (i = 0; i < SPALTEN; i++) neu[i] = c[i] < 0 ? -1 : 99 - c[i];
    else if (w === 1) neu = c.slice().reverse();
    else if (w === 2) neu = c.slice(3).concat(c.slice(0, 3));
    else if (w === 3) neu = c.slice(SPALTEN - 3).concat(c.slice(0, SPALTEN - 3));
    else if (w === 4 || w === 5) {
        var f = w === 4 ? 1.25 : 0.8;
        for (i = 0; i < SPALTEN; i++) neu[i] = c[i] < 0 ? -1 : Math.max(0, Math.min(99, Math.round(50 + (c[i] - 50) * f)));
    } else if (w === 6) {
        zaehler++;
        for (i = 0; i < SPALTEN; i++)
            neu[i] = c[i] < 0 ? -1 : Math.max(0, Math.min(99, c[i] + Math.round((vyxHash(settings.seed, zaehler, i, 21) - 0.5) * 16)));
    } else return;
    if (w === 1 || w === 2 || w === 3) {
        var gn = [];
        for (i = 0; i < 16; i++) gn.push(gates[w === 1 ? 15 - i : mod(w === 2 ? i + 1 : i - 1, 16)]);
        gates = gn;
    }
    contour = neu;
}

// A new contour grown from the seed and a counter: a slow walk with a few rests.
function wachsen() {
    zaehler++;
    var h = 20 + Math.floor(vyxHash(settings.seed, zaehler, 0, 31) * 60);
    for (var i = 0; i < SPALTEN; i++) {
        h = Math.max(4, Math.min(95, h + Math.round((vyxHash(settings.seed, zaehler, i, 32) - 0.5) * 18)));
        contour[i] = vyxHash(settings.seed, zaehler, Math.floor(i / 3), 33) < 0.12 ? -1 : h;
    }
}

function presetAnwenden(n) {
    var pr = Plenwick.PRESETS[n];
    if (!pr) return;
    for (var k in pr) if (BEREICH.hasOwnProperty(k) && k !== "root" && k !== "mute" && k !== "g_folgen") edit(k, pr[k]);
    allesAus();
}

function action(name, arg) {
    var n = Math.round(Number(arg));
    if (name === "panic") allesAus();
    else if (name === "open") { outlet(1, "zeigen"); sendState(); }
    else if (name === "sync") sendState();
    else if (name === "preset") { if (n >= 0 && n < Plenwick.PRESETS.length) presetAnwenden(n); }
    else if (name === "clear") { merken(); for (var i = 0; i < SPALTEN; i++) contour[i] = -1; }
    else if (name === "somnil") { merken(); wachsen(); }
    else if (name === "undo") {
        var r = rueck.pop();
        if (r) { contour = r.c; gates = r.g; }
    } else if (name === "motif") {
        var m = Plenwick.MOTIFS[n];
        if (m) { merken(); contour = m.heights.slice(); }
    } else if (name === "shape") {
        if (n >= 0 && n < WERKZEUGE.length) { merken(); formen(n); }
    } else return;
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
    ready = true;
    sendState();
    link.start();
}

// --- page -------------------------------------------------------------------------------
function sendState() {
    var fb = farbe(), f = link.skala();
    var eigen = TON[settings.root | 0] + " " + (FARBEN[settings.color | 0] || FARBEN[0])[0];
    outlet(1, "state", JSON.stringify({
        settings: settings, contour: contour, gates: gates, phase: phase, running: laeuft, undo: rueck.length,
        rate: RATEN_TEXT[settings.rate | 0], planing: PLANING[settings.planing | 0], arp: ARPS[settings.arp | 0],
        scaleName: fb.name, pcs: fb.t.map(function (x) { return mod(x + fb.grund, 12); }), rootPc: fb.grund,
        motifs: Plenwick.MOTIFS.map(function (m) { return m.name; }), tools: WERKZEUGE,
        follow: { text: link.text(eigen), active: !!f, root: f ? f.grund : -1, scale: f ? f.stufen : [] }
    }));
}
