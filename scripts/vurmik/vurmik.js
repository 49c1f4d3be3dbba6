// vurmik: a number turned into a phrase. The Collatz sequence of the number draws the
// melody, the prime factors of its values set the tension (chord roughness, loudness,
// ghost notes) and a Euclidean rhythm sets the groove. Every phrase of 16 steps is a
// function of the song position, so jumps and loops land where playing through would.
// MIDI on channel 1 from the host position (192 ticks a beat).

var TON = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
var RATEN = [192, 96, 48, 24, 64], RATEN_TEXT = ["1/4", "1/8", "1/16", "1/32", "1/8T"];
var SKALEN = [["MINOR", [0, 2, 3, 5, 7, 8, 10]], ["MAJOR", [0, 2, 4, 5, 7, 9, 11]], ["DORIAN", [0, 2, 3, 5, 7, 9, 10]],
              ["MINOR PENT", [0, 3, 5, 7, 10]], ["MAJOR PENT", [0, 2, 4, 7, 9]],
              ["CHROMATIC", [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]]];
// Semitones below the melody per tension level.
var LEITER = [[], [7], [4, 7], [7, 10], [1, 6, 11]];
var MAX_FOLGE = 5000, ZAHLEN = 9999;

var PARAMS = [
    { id: "number", name: "Number", min: 0, max: 998, init: 809 },
    { id: "hits", name: "Hits", min: 0, max: 16, init: 7 },
    { id: "rotate", name: "Rotate", min: 0, max: 15, init: 0 },
    { id: "swing", name: "Swing", min: 0, max: 60, init: 0 },
    { id: "range", name: "Range", min: 1, max: 4, init: 2 },
    { id: "octave", name: "Octave", min: 0, max: 7, init: 3 },
    { id: "tension", name: "Tension", min: 0, max: 100, init: 60 },
    { id: "walk", name: "Walk", min: -16, max: 16, init: 0 },
    { id: "length", name: "Length", min: 0, max: 1, init: 1 },
    { id: "rate", name: "Rate", min: 0, max: 4, init: 2 },
    { id: "gate", name: "Gate", min: 5, max: 95, init: 70 },
    { id: "root", name: "Root", min: 0, max: 11, init: 0 },
    { id: "scale", name: "Scale", min: 0, max: 5, init: 0 },
    { id: "mute", name: "Mute", min: 0, max: 1, init: 0 },
    { id: "g_folgen", name: "Follow Tessick", min: 0, max: 1, init: 1 }
];
var settings = {}, BEREICH = {};
PARAMS.forEach(function (q) { settings[q.id] = q.init; BEREICH[q.id] = q; });
var PHRASEN_WERTE = ["number", "range", "tension", "walk", "length"];

var ready = false, aktiv = 1, laeuft = false, bpm = 120, phase = -1, presetNr = -1, presetName = "";
var gesperrt = null, phraseK = null, phrase = null;

function mod(a, b) { return ((a % b) + b) % b; }

// --- numbers ----------------------------------------------------------------------------
var laengen = {};
function folge(n) {
    var s = [n];
    while (n !== 1 && s.length < MAX_FOLGE) {
        n = n % 2 ? 3 * n + 1 : n / 2;
        s.push(n);
    }
    return s;
}
function folgenLaenge(n) {
    if (!laengen[n]) laengen[n] = folge(n).length;
    return laengen[n];
}
// The numbers 1 to 999 by the length of their sequence, ties by the smaller number.
var TABELLE = (function () {
    var t = [];
    for (var n = 1; n <= 999; n++) t.push(n);
    t.sort(function (a, b) { return folgenLaenge(a) - folgenLaenge(b) || a - b; });
    return t;
})();

function groessterTeiler(x) {
    var g = 1;
    while (x % 2 === 0 && x > 1) { g = 2; x /= 2; }
    for (var f = 3; f * f <= x; f += 2)
        while (x % f === 0) { g = f; x /= f; }
    return x > 1 ? x : g;
}

// Tension of a value: nothing for values of small primes only, else more for a large
// greatest prime factor that carries much of the value.
function spannung(v) {
    if (v <= 1) return 0;
    var g = groessterTeiler(v);
    if (g <= 5) return 0;
    return Math.max(0, Math.min(1, Math.log(g / 3) / Math.LN2 / 6)) * (0.4 + 0.6 * Math.log(g) / Math.log(v));
}

function teile(n, lang) { return lang ? Math.min(8, Math.ceil(folgenLaenge(n) / 16)) : 1; }

// Sequence q and its part j for phrase k: {n, q, j, S}. With Walk every sequence has its
// own number, so the phrases are counted through from the first.
var lauf = null;
function sequenzVon(k, l) {
    var n0 = TABELLE[Math.round(l.number)] || 27, w = Math.round(l.walk), lang = l.length >= 0.5;
    var nummer = function (q) { return mod(n0 - 1 + q * w, ZAHLEN) + 1; };
    if (w === 0) {
        var S0 = teile(n0, lang);
        return { n: n0, q: Math.floor(k / S0), j: mod(k, S0), S: S0 };
    }
    var schluessel = n0 + "|" + w + "|" + lang;
    if (!lauf || lauf.schluessel !== schluessel || lauf.start > k) lauf = { schluessel: schluessel, q: 0, start: 0 };
    for (;;) {
        var n = nummer(lauf.q), S = teile(n, lang);
        if (k < lauf.start + S) return { n: n, q: lauf.q, j: k - lauf.start, S: S };
        lauf.start += S;
        lauf.q++;
    }
}

function euklid(i) {
    var h = Math.round(settings.hits), r = mod(i - Math.round(settings.rotate), 16);
    return h > 0 && (r * h) % 16 < h;
}

// Phrase k under the latched settings l and the rhythm of now: per step {art ("hit",
// "ghost", "rest"), idx, u, te, level, vel, landung}, plus the sequence it plays.
function baue(k, l) {
    var sq = sequenzVon(k, l), s = folge(sq.n), L = s.length, S = sq.S, j = sq.j;
    var a = Math.floor(j * L / S), b = Math.floor((j + 1) * L / S), len = Math.max(1, b - a), letzte = j === S - 1;
    var treffer = [], i, r;
    for (i = 0; i < 16; i++) if (euklid(i)) treffer.push(i);
    var H = treffer.length, idx = {};
    for (r = 0; r < H; r++) {
        i = treffer[r];
        idx[i] = letzte ? a + (H > 1 ? Math.round(r * (len - 1) / (H - 1)) : len - 1) : a + Math.floor(i * len / 16);
    }
    // The peak is played by the nearest hit when none lands on it.
    var gipfel = 0, pk = 0;
    for (i = 0; i < L; i++) if (s[i] > gipfel) { gipfel = s[i]; pk = i; }
    if (pk >= a && pk < b && H > 0 && !treffer.some(function (x) { return idx[x] === pk; })) {
        var naechst = treffer[0];
        for (r = 1; r < H; r++) if (Math.abs(idx[treffer[r]] - pk) < Math.abs(idx[naechst] - pk)) naechst = treffer[r];
        idx[naechst] = pk;
    }
    var schritte = [], glatt = null, tn = spannung(sq.n);
    for (i = 0; i < 16; i++) {
        if (!(i in idx)) { schritte.push({ art: "rest" }); continue; }
        var v = s[idx[i]], u = v <= 1 || gipfel <= 1 ? 0 : Math.log(v) / Math.log(gipfel);
        var x = 0.5 * tn + 0.5 * spannung(v);
        glatt = glatt === null ? x : 0.5 * glatt + 0.5 * x;
        var te = Math.max(0, Math.min(1, l.tension / 100 * glatt * 2));
        var landung = letzte && idx[i] === L - 1;
        var akzent = i === 0 ? 14 : i % 4 === 0 ? 8 : 0;
        schritte.push({ art: "hit", idx: idx[i], wert: v, u: u, te: te, level: Math.min(4, Math.floor(5 * te)),
                        vel: Math.max(30, Math.min(120, 56 + akzent + 8 * u + 34 * te + (landung ? 12 : 0))),
                        landung: landung });
    }
    for (i = 1; i < 16; i++) {
        var h = schritte[i];
        if (h.art === "hit" && h.te >= 0.6 && schritte[i - 1].art === "rest" && (i < 2 || schritte[i - 2].art !== "hit"))
            schritte[i - 1] = { art: "ghost", von: i };
    }
    return { k: k, n: sq.n, q: sq.q, j: j, S: S, L: L, final: letzte, schritte: schritte, range: l.range };
}

function aktuellePhrase(k) {
    var sch = k + "|" + JSON.stringify(gesperrt) + "|" + Math.round(settings.hits) + "|" + Math.round(settings.rotate);
    if (!phrase || phrase.schluessel !== sch) {
        phrase = baue(k, gesperrt);
        phrase.schluessel = sch;
    }
    return phrase;
}

function sperren() {
    gesperrt = {};
    for (var i = 0; i < PHRASEN_WERTE.length; i++) gesperrt[PHRASEN_WERTE[i]] = settings[PHRASEN_WERTE[i]];
}

function wartet() {
    if (!gesperrt) return false;
    for (var i = 0; i < PHRASEN_WERTE.length; i++) if (gesperrt[PHRASEN_WERTE[i]] !== settings[PHRASEN_WERTE[i]]) return true;
    return false;
}

// --- pitches ----------------------------------------------------------------------------
function tonart() {
    var f = link.skala();
    if (f) return vyxLeiterTonart(f, 1, 12, SKALEN);
    var s = SKALEN[settings.scale | 0] || SKALEN[0];
    return { t: s[1], grund: settings.root | 0, name: s[0] };
}

function halbton(ta, d) { var n = ta.t.length; return 12 * Math.floor(d / n) + ta.t[mod(d, n)]; }

function tonhoehe(ta, d) {
    return Math.max(12, Math.min(120, 12 * ((settings.octave | 0) + 2) + ta.grund + halbton(ta, d)));
}

// The melody note and its chord tones of a hit.
function akkord(ta, h, range) {
    var d = Math.round(h.u * range * ta.t.length), oben = tonhoehe(ta, d), toene = [{ p: oben, v: h.vel }];
    var leiter = LEITER[h.level] || [];
    for (var k = 0; k < leiter.length; k++) {
        var best = null, abst = Infinity;
        for (var e = d - 1; e >= d - 4 * ta.t.length; e--) {
            var w = Math.abs(halbton(ta, d) - halbton(ta, e) - leiter[k]);
            if (w < abst) { abst = w; best = e; }
        }
        var p = 12 * ((settings.octave | 0) + 2) + ta.grund + halbton(ta, best);
        if (p >= 12 && p <= 120 && p !== oben) toene.push({ p: p, v: h.vel * 0.78 });
    }
    return toene;
}

// --- steps ------------------------------------------------------------------------------
function schrittLaenge() { return RATEN[settings.rate | 0] || 48; }

var link = new VyxVerbindung({
    sender: "VYX_Vurmik", ausgang: 3, nurWendril: false,
    folgt: function () { return settings.g_folgen >= 0.5; },
    stumm: function (v) { edit("mute", v); },
    geaendert: function () { if (ready) sendState(); }
});

var raster = new VyxRaster({
    schrittLaenge: schrittLaenge,
    spaet: function (l) { return Math.min(8, l / 4); },
    schritt: function (g) {
        var k = Math.floor(g / 16), i = mod(g, 16);
        if (k !== phraseK) { phraseK = k; sperren(); }
        var ph = aktuellePhrase(k), h = ph.schritte[i];
        if (!spielbar() || h.art === "rest") return;
        var S = schrittLaenge(), t = g * S + (i % 2 ? Math.round(settings.swing / 100 * S) : 0);
        var l = Math.max(1, Math.round(S * settings.gate / 100)), ta = tonart();
        var toene = h.art === "hit" ? akkord(ta, h, ph.range) :
            [{ p: akkord(ta, ph.schritte[h.von], ph.range)[0].p, v: ph.schritte[h.von].vel * 0.42 }];
        for (var k2 = 0; k2 < toene.length; k2++)
            raster.einreihen({ t: t, p: toene[k2].p, v: Math.max(1, Math.min(127, Math.round(toene[k2].v))), l: l,
                               i: i, art: h.art });
    },
    phase: function (g) {
        var i = mod(g, 16);
        if (i !== phase) { phase = i; if (ready) outlet(1, "phase", phase, Math.floor(g / 16)); }
    }
});

function allesAus() { raster.allesAus(); }
function spielbar() { return laeuft && aktiv && !(settings.mute >= 0.5); }

// --- inlets -----------------------------------------------------------------------------
function pos(n) {
    var l = vyxPosition(n, link, raster, ready, laeuft);
    for (var i = 0; i < l.length; i++) outlet(1, "note", l[i].i, l[i].p, l[i].v);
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
    if (id === "g_folgen" && (alt >= 0.5) !== (v >= 0.5)) { allesAus(); link.folgen(v >= 0.5); }
    if (id === "mute" && v >= 0.5) allesAus();
    if (id === "rate" && Math.round(v) !== Math.round(alt)) allesAus();
    if (ready) sendState();
}

function edit(id, v) { vyxEdit(BEREICH, id, v, p); }

function presetAnwenden(n) {
    var pr = PRESETS[n];
    if (!pr) return;
    presetNr = n;
    presetName = (CAT_OF[pr.name] || "MODES") + " \u00b7 " + pr.name;
    for (var k in pr) {
        if (k === "number") edit("number", Math.max(0, TABELLE.indexOf(pr.number)));
        else if (BEREICH.hasOwnProperty(k)) edit(k, pr[k]);
    }
}

function action(name, arg) {
    var n = Math.round(Number(arg));
    if (name === "panic") allesAus();
    else if (name === "open" || name === "browse") {
        outlet(1, "catalogue", JSON.stringify(PRESETS.map(function (x) { return (CAT_OF[x.name] || "MODES") + " \u00b7 " + x.name; })));
        if (name === "browse") outlet(1, "browse");
    } else if (name === "sync") {}
    else if (name === "preset") { if (n >= 0 && n < PRESETS.length) presetAnwenden(n); else return; }
    else if (name === "presetstep") { if (n === 1 || n === -1) presetAnwenden(mod(presetNr + n, PRESETS.length)); else return; }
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
    ready = true;
    sendState();
    link.start();
}

// --- page -------------------------------------------------------------------------------
function sendState() {
    var ta = tonart(), s = SKALEN[settings.scale | 0] || SKALEN[0], eigen = TON[settings.root | 0] + " " + s[0];
    var alt = gesperrt;
    if (!gesperrt) sperren();
    var ph = aktuellePhrase(phraseK === null ? 0 : phraseK);
    gesperrt = alt;
    if (!alt) phrase = null;
    outlet(1, "state", JSON.stringify({
        settings: settings, preset: presetName, phase: phase, running: laeuft, pending: wartet(),
        rate: RATEN_TEXT[settings.rate | 0], number: TABELLE[Math.round(settings.number)],
        phrase: { n: ph.n, j: ph.j, S: ph.S, k: ph.k, length: ph.L, final: ph.final,
                  steps: ph.schritte.map(function (x) { return x.art === "hit" ? x.idx : x.art === "ghost" ? -2 : -1; }),
                  levels: ph.schritte.map(function (x) { return x.art === "hit" ? x.level : -1; }),
                  contour: ph.schritte.map(function (x) { return x.art === "hit" ? Math.round(x.u * 1000) / 1000 : 0; }) },
        scaleName: ta.name, ownScale: eigen,
        follow: { text: link.text(eigen), active: !!link.skala() }
    }));
}
