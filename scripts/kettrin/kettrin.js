// kettrin: a finite Boolean score. Sixteen statements, one per step, each a rule about
// whether its step plays; every cycle the device proves a pattern of the 65536 that keeps
// the rules (breaking at most Doubt of them) and plays it as a monophonic line. MIDI on
// channel 1 from the host position (192 ticks a beat).

var TON = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
var RATEN = [192, 96, 48, 24, 64], RATEN_TEXT = ["1/4", "1/8", "1/16", "1/32", "1/8T"];
var SKALEN = [["MINOR", [0, 2, 3, 5, 7, 8, 10]], ["MAJOR", [0, 2, 4, 5, 7, 9, 11]], ["DORIAN", [0, 2, 3, 5, 7, 9, 10]],
              ["MINOR PENT", [0, 3, 5, 7, 10]], ["MAJOR PENT", [0, 2, 4, 7, 9]],
              ["CHROMATIC", [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]]];
var REGELN = [["ON", "ALWAYS PLAY"], ["OFF", "ALWAYS REST"], ["COPY", "PLAY IF <a> PLAYS"], ["NOT", "PLAY IF <a> RESTS"],
              ["XOR", "PLAY IF <a> / <b> DIFFER"], ["AND", "PLAY IF <a> AND <b> PLAY"], ["OR", "PLAY IF <a> OR <b> PLAYS"],
              ["ECHO", "COPY PREVIOUS <a>"], ["OPEN", "NO CONDITION"]];
var FELDER = [["op", "Rule", 0, 8], ["a", "Reference A", 0, 15], ["b", "Reference B", 0, 15],
              ["degree", "Degree", -14, 21], ["vel", "Velocity", 1, 127]];
var VERLAUF = 12, MAX_RUECK = 32, VORAUS_MS = 12;

var PARAMS = [
    { id: "world", name: "World", min: 0, max: 127, init: 31 },
    { id: "density", name: "Density", min: 0, max: 16, init: 8 },
    { id: "memory", name: "Memory", min: 0, max: 100, init: 55 },
    { id: "drift", name: "Drift", min: 0, max: 100, init: 23 },
    { id: "doubt", name: "Doubt", min: 0, max: 4, init: 0 },
    { id: "rate", name: "Rate", min: 0, max: 4, init: 2 },
    { id: "gate", name: "Gate", min: 5, max: 95, init: 70 },
    { id: "swing", name: "Swing", min: 0, max: 60, init: 0 },
    { id: "root", name: "Root", min: 0, max: 11, init: 0 },
    { id: "scale", name: "Scale", min: 0, max: 5, init: 0 },
    { id: "octave", name: "Octave", min: 0, max: 7, init: 3 },
    { id: "mute", name: "Mute", min: 0, max: 1, init: 0 },
    { id: "g_folgen", name: "Follow Tessick", min: 0, max: 1, init: 1 }
];
var EINSTELLUNGEN = PARAMS.length;
(function () {
    var start = Kettrin.programm(0);
    for (var k = 0; k < 16; k++) {
        var kk = (k < 9 ? "0" : "") + (k + 1);
        for (var f = 0; f < FELDER.length; f++)
            PARAMS.push({ id: "s" + k + "_" + FELDER[f][0], name: "Statement " + kk + " " + FELDER[f][1],
                          min: FELDER[f][2], max: FELDER[f][3], init: start[k][FELDER[f][0]] });
    }
})();

var settings = {}, BEREICH = {};
PARAMS.forEach(function (q) { BEREICH[q.id] = q; if (!/^s\d+_/.test(q.id)) settings[q.id] = q.init; });
var rules = Kettrin.programm(0), name = Kettrin.PRESET_NAMES[0];

var ready = false, aktiv = 1, laeuft = false, bpm = 120, phase = -1, gewaehlt = -1;
var rueck = [], geschichte = [], zyklus = 0, beweis = null, naechster = null, aenderung = false, gehoert = false;

function mod(a, b) { return ((a % b) + b) % b; }

// The value source of the host controls: statement fields from the rules, the rest from
// the settings.
function getParam(id) {
    var m = /^s(\d+)_(\w+)$/.exec(String(id));
    if (m && rules[Number(m[1])]) return rules[Number(m[1])][m[2]];
    return settings[id];
}

var link = new VyxVerbindung({
    sender: "VYX_Kettrin", ausgang: 3, nurWendril: false,
    folgt: function () { return settings.g_folgen >= 0.5; },
    stumm: function (v) { edit("mute", v); },
    geaendert: function () { if (ready) sendState(); }
});

// --- the proof --------------------------------------------------------------------------
// The 65536 patterns are tested 32 at a time: in a block the low five bits vary across
// the 32 lanes of a word and the high eleven are fixed, so each rule is a few word
// operations and a lane's broken rules are counted in three bit planes. A block costs the
// same whatever the rules, so a proof takes a fixed, small time; only the patterns kept
// are scored, and at most KETTRIN_BEHALTEN of them: when the near misses Doubt allows are
// more, the most broken ones are left out and the proof says so.
var KETTRIN_BEHALTEN = 16384;
var BAHN = [0xAAAAAAAA | 0, 0xCCCCCCCC | 0, 0xF0F0F0F0 | 0, 0xFF00FF00 | 0, 0xFFFF0000 | 0];
var EINSEN = new Uint8Array(65536);
for (var i0 = 1; i0 < 65536; i0++) EINSEN[i0] = EINSEN[i0 >> 1] + (i0 & 1);
var behaltenM = new Int32Array(65536), behaltenV = new Uint8Array(65536);
var aufzaehlung = null;

function h32(x) {
    x = x | 0;
    x ^= x >>> 16;
    x = Math.imul(x, 0x7feb352d);
    x ^= x >>> 15;
    x = Math.imul(x, 0x846ca68b | 0);
    x ^= x >>> 16;
    return x >>> 0;
}

// Rules broken by pattern m (bit i: statement i).
function verletzt(m, prev) {
    var v = 0;
    for (var i = 0; i < 16; i++) {
        var r = rules[i], bit = (m >> i) & 1, x = (m >> r.a) & 1, y = (m >> r.b) & 1, soll;
        switch (r.op) {
        case 0: soll = 1; break;
        case 1: soll = 0; break;
        case 2: soll = x; break;
        case 3: soll = 1 - x; break;
        case 4: soll = x ^ y; break;
        case 5: soll = x & y; break;
        case 6: soll = x | y; break;
        case 7: soll = (prev >> r.a) & 1; break;
        default: soll = bit;
        }
        if (soll !== bit) v |= 1 << i;
    }
    return v;
}

function regelSchluessel() {
    return rules.map(function (r) { return r.op + "." + r.a + "." + r.b; }).join(",");
}

// Kept patterns of the rules for prev and Doubt, cached: {n (kept), genau (exact
// solutions), zweifel (the Doubt used), gekappt, bester (fewest broken when none kept)}.
function aufzaehlen(prev, zweifel) {
    var echo = rules.some(function (r) { return r.op === 7; });
    var schluessel = regelSchluessel() + "|" + (echo ? prev : "-") + "|" + zweifel;
    if (aufzaehlung && aufzaehlung.schluessel === schluessel) return aufzaehlung;
    var B = new Int32Array(16), op = [], ra = [], rb = [], i, hi, l;
    for (i = 0; i < 16; i++) { op.push(rules[i].op); ra.push(rules[i].a); rb.push(rules[i].b); }
    var stufen = [0, 0, 0, 0, 0], n = 0;
    var minV = 99, minM = 0;
    for (hi = 0; hi < 2048; hi++) {
        for (i = 0; i < 16; i++) B[i] = i < 5 ? BAHN[i] : ((hi >> (i - 5)) & 1 ? -1 : 0);
        var c0 = 0, c1 = 0, c2 = 0, ueber = 0;
        for (i = 0; i < 16; i++) {
            var soll;
            switch (op[i]) {
            case 0: soll = -1; break;
            case 1: soll = 0; break;
            case 2: soll = B[ra[i]]; break;
            case 3: soll = ~B[ra[i]]; break;
            case 4: soll = B[ra[i]] ^ B[rb[i]]; break;
            case 5: soll = B[ra[i]] & B[rb[i]]; break;
            case 6: soll = B[ra[i]] | B[rb[i]]; break;
            case 7: soll = (prev >> ra[i]) & 1 ? -1 : 0; break;
            default: continue;
            }
            var v = B[i] ^ soll, t0 = c0 & v;
            c0 ^= v;
            var t1 = c1 & t0;
            c1 ^= t0;
            ueber |= c2 & t1;
            c2 ^= t1;
        }
        // Lanes with at most zweifel broken rules.
        var gut;
        if (zweifel <= 0) gut = ~(c0 | c1 | c2 | ueber);
        else if (zweifel === 1) gut = ~(c1 | c2 | ueber);
        else if (zweifel === 2) gut = ~(c2 | ueber | (c1 & c0));
        else if (zweifel === 3) gut = ~(c2 | ueber);
        else gut = ~(ueber | (c2 & (c1 | c0)));
        while (gut !== 0) {
            l = 31 - Math.clz32(gut & -gut);
            gut &= gut - 1;
            var z = ((c0 >>> l) & 1) + 2 * ((c1 >>> l) & 1) + 4 * ((c2 >>> l) & 1);
            behaltenM[n] = (hi << 5) | l;
            behaltenV[n] = z;
            stufen[z]++;
            n++;
        }
    }
    // Doubt cut while the near misses are too many; exact solutions always stay.
    var benutzt = zweifel, summe = n;
    while (benutzt > 0 && summe > KETTRIN_BEHALTEN) summe -= stufen[benutzt--];
    var gekappt = summe < n;
    if (gekappt) {
        var j = 0;
        for (i = 0; i < n; i++)
            if (behaltenV[i] <= benutzt) { behaltenM[j] = behaltenM[i]; behaltenV[j] = behaltenV[i]; j++; }
        n = j;
    }
    if (n === 0) {
        for (var m = 0; m < 65536; m++) {
            var w = EINSEN[verletzt(m, prev)];
            if (w < minV) { minV = w; minM = m; }
        }
    }
    aufzaehlung = { schluessel: schluessel, n: n, genau: stufen[0], zweifel: gekappt ? benutzt : zweifel, gekappt: gekappt,
                    bester: n ? -1 : minM };
    return aufzaehlung;
}

// The proof of cycle c after pattern prev: {muster, verletzt, blockiert, genau, behalten,
// zweifel, gekappt, c, prev}.
function beweisen(c, prev) {
    var zw = Math.round(settings.doubt), e = aufzaehlen(prev, zw);
    var seed = h32((settings.world + 1) * 104729 + Math.floor(c * settings.drift / 25) * 7919);
    var dichte = settings.density, gedaechtnis = settings.memory / 100 * 0.32;
    var bestS = Infinity, bestM = -1;
    for (var i = 0; i < e.n; i++) {
        var m = behaltenM[i];
        var s = Math.abs(EINSEN[m] - dichte) * 2.1 + EINSEN[m ^ prev] * gedaechtnis + behaltenV[i] * 0.18 +
                h32(m ^ seed) / 4294967296;
        if (s < bestS) { bestS = s; bestM = m; }
    }
    var blockiert = bestM < 0, muster = blockiert ? 0 : bestM;
    return { muster: muster, verletzt: verletzt(blockiert ? e.bester : muster, prev), blockiert: blockiert,
             naechste: blockiert ? e.bester : muster, genau: e.genau, behalten: e.n, zweifel: e.zweifel,
             gekappt: e.gekappt, c: c, prev: prev };
}

function beweisText(b) {
    if (!b) return "";
    if (b.blockiert) return "BLOCKED: NO PATTERN KEEPS THE RULES";
    var t = b.genau + (b.genau === 1 ? " SOLUTION" : " SOLUTIONS");
    if (b.gekappt) t += " \u00b7 LIMIT: DOUBT " + Math.round(settings.doubt) + " CUT TO " + b.zweifel;
    return t;
}

// Proves the next cycle; while no step of the current one has sounded, the current one too.
function vorausBeweisen() {
    if (!beweis) return;
    if (!gehoert) beweis = beweisen(beweis.c, beweis.prev);
    if (!gehoert && geschichte.length) geschichte[geschichte.length - 1] = beweis.muster;
    naechster = beweisen(beweis.c + 1, beweis.muster);
    aenderung = false;
    if (ready) sendState();
}
var vorausTask = new Task(vorausBeweisen);

// A change of the rules or the proof's settings: the next cycle is proved again.
function geaendert() {
    if (!beweis) return;
    aenderung = true;
    vorausTask.schedule(VORAUS_MS);
}

function neuerZyklus() {
    if (aenderung || !naechster) { vorausTask.cancel(); naechster = beweisen(beweis.c + 1, beweis.muster); aenderung = false; }
    beweis = naechster;
    naechster = null;
    gehoert = false;
    zyklus = beweis.c;
    geschichte.push(beweis.muster);
    if (geschichte.length > VERLAUF) geschichte.shift();
    vorausTask.schedule(VORAUS_MS);
}

// --- pitches ----------------------------------------------------------------------------
function tonart() {
    var f = link.skala();
    if (f) return vyxLeiterTonart(f, 1, 12, SKALEN);
    var s = SKALEN[settings.scale | 0] || SKALEN[0];
    return { t: s[1], grund: settings.root | 0, name: s[0] };
}

function tonhoehe(ta, d) {
    var n = ta.t.length;
    var p = ((settings.octave | 0) + 1) * 12 + ta.grund + 12 * Math.floor(d / n) + ta.t[mod(d, n)];
    return Math.max(0, Math.min(127, p));
}

// --- steps ------------------------------------------------------------------------------
function schrittLaenge() { return RATEN[settings.rate | 0] || 48; }

var letzte = null;
var raster = new VyxRaster({
    schrittLaenge: schrittLaenge,
    spaet: function (l) { return Math.min(8, l / 4); },
    schritt: function (g, erster) {
        var i = mod(g, 16);
        if (i === 0 && !erster) neuerZyklus();
        gehoert = true;
        if (!spielbar() || !beweis || !((beweis.muster >> i) & 1)) return;
        var S = schrittLaenge(), t = g * S + (i % 2 ? Math.round(settings.swing / 100 * S) : 0), r = rules[i];
        var v = Math.max(1, Math.min(127, r.vel - ((beweis.verletzt >> i) & 1 ? 18 : 0)));
        // One line: the previous note ends where this one starts.
        if (letzte && letzte.t + letzte.l > t) letzte.l = Math.max(1, t - letzte.t);
        for (var k = 0; k < raster.gehalten.length; k++) raster.gehalten[k].ende = Math.min(raster.gehalten[k].ende, t);
        letzte = { t: t, p: tonhoehe(tonart(), r.degree), v: v, l: Math.max(1, Math.round(S * settings.gate / 100)), i: i };
        raster.einreihen(letzte);
    },
    phase: function (g) {
        var i = mod(g, 16);
        if (i !== phase) { phase = i; if (ready) outlet(1, "phase", phase); }
    }
});

function allesAus() { raster.allesAus(); letzte = null; }
function spielbar() { return laeuft && aktiv && !(settings.mute >= 0.5); }

// --- inlets -----------------------------------------------------------------------------
function pos(n) {
    var l = vyxPosition(n, link, raster, ready, laeuft);
    for (var i = 0; i < l.length; i++) outlet(1, "note", l[i].i, l[i].p, l[i].v);
}

function run(v) {
    laeuft = Number(v) !== 0;
    link.run(laeuft);
    if (!laeuft) { raster.stop(); gehoert = false; }
    else if (aenderung) { vorausTask.cancel(); vorausBeweisen(); }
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

var BEWEIS_WERTE = { world: 1, density: 1, memory: 1, drift: 1, doubt: 1 };

function p(id, v) {
    v = vyxWert(BEREICH, id, v);
    if (v === null) return;
    var m = /^s(\d+)_(\w+)$/.exec(id);
    if (m) {
        var r = rules[Number(m[1])];
        if (r[m[2]] === Math.round(v)) return;
        r[m[2]] = Math.round(v);
        if (ready) name = "CUSTOM SYSTEM";
        if (m[2] === "op" || m[2] === "a" || m[2] === "b") geaendert();
    } else {
        var alt = settings[id];
        settings[id] = v;
        if (id === "g_folgen" && (alt >= 0.5) !== (v >= 0.5)) { allesAus(); link.folgen(v >= 0.5); }
        if (id === "mute" && v >= 0.5) allesAus();
        if (id === "rate" && Math.round(v) !== Math.round(alt)) allesAus();
        if (BEWEIS_WERTE[id] && v !== alt) geaendert();
    }
    if (ready) sendState();
}

// A page edit; a statement edit can be undone.
function edit(id, v) {
    if (ready && /^s\d+_/.test(String(id)) && BEREICH[id] && Math.round(Number(v)) !== getParam(id)) merken();
    vyxEdit(BEREICH, id, v, p);
}

function kopie() {
    return { s: JSON.stringify(settings), r: JSON.stringify(rules), n: name };
}

function merken() {
    rueck.push(kopie());
    if (rueck.length > MAX_RUECK) rueck.shift();
}

// Rules (and settings) set as a whole; the host controls hear every changed value.
function regelnSetzen(neu, neuerName) {
    for (var k = 0; k < 16; k++)
        for (var f = 0; f < FELDER.length; f++) {
            var id = "s" + k + "_" + FELDER[f][0];
            if (rules[k][FELDER[f][0]] !== neu[k][FELDER[f][0]]) {
                rules[k][FELDER[f][0]] = neu[k][FELDER[f][0]];
                outlet(2, id, neu[k][FELDER[f][0]]);
            }
        }
    name = neuerName;
    geaendert();
}

function zeiger(i, m) {
    for (var j = 1; j <= 16; j++) if ((m >> ((i + j) % 16)) & 1) return (i + j) % 16;
    return -1;
}

function action(art, arg) {
    var n = Math.round(Number(arg)), neu, i, m = beweis ? beweis.muster : 0;
    if (art === "panic") allesAus();
    else if (art === "open" || art === "browse") {
        outlet(1, "catalogue", JSON.stringify(Kettrin.PRESET_NAMES));
        if (art === "browse") outlet(1, "browse");
    } else if (art === "sync") {}
    else if (art === "select") {
        if (!(n >= 0 && n < 16)) return;
        gewaehlt = n;
        outlet(1, "selected", n);
    } else if (art === "undo") {
        var r = rueck.pop();
        if (!r) return;
        var s = JSON.parse(r.s);
        for (var k in s) if (settings[k] !== s[k]) { settings[k] = s[k]; outlet(2, k, s[k]); }
        regelnSetzen(JSON.parse(r.r), r.n);
    } else if (art === "preset") {
        neu = Kettrin.programm(n);
        if (!neu) return;
        merken();
        regelnSetzen(neu, Kettrin.PRESET_NAMES[n]);
    } else if (art === "reflect" || art === "seal" || art === "escape" || art === "openrule") {
        if (art === "openrule" && !(n >= 0 && n < 16)) return;
        merken();
        neu = JSON.parse(JSON.stringify(rules));
        for (i = 0; i < 16; i++) {
            var an = (m >> i) & 1;
            if (art === "seal" || (art === "reflect" && neu[i].op <= 1)) neu[i].op = an ? 0 : 1;
            else if (art === "reflect") {
                var z = zeiger(i, m);
                if (z < 0) neu[i].op = 1;
                else { neu[i].op = an === ((m >> z) & 1) ? 2 : 3; neu[i].a = z; }
            } else if (art === "escape" && beweis && (beweis.verletzt >> i) & 1) neu[i].op = 8;
        }
        if (art === "openrule") neu[n].op = 8;
        regelnSetzen(neu, { reflect: "REFLECTED", seal: "SEALED WORLD", escape: "COUNTEREXAMPLE",
                            openrule: "OPENED SYSTEM" }[art]);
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
        if (!(typeof w === "number" && w === w)) continue;
        var m = /^s(\d+)_(\w+)$/.exec(q.id);
        if (m) rules[Number(m[1])][m[2]] = Math.round(w);
        else settings[q.id] = w;
    }
    beweis = beweisen(0, 0x1111);
    geschichte = [beweis.muster];
    vorausTask.schedule(VORAUS_MS);
    ready = true;
    sendState();
    link.start();
}

// --- page -------------------------------------------------------------------------------
function regelText(r) {
    var zwei = function (x) { return (x < 9 ? "0" : "") + (x + 1); };
    return (REGELN[r.op] || REGELN[8])[1].replace("<a>", zwei(r.a)).replace("<b>", zwei(r.b));
}

function sendState() {
    var ta = tonart(), s = SKALEN[settings.scale | 0] || SKALEN[0];
    outlet(1, "state", JSON.stringify({
        settings: settings, name: name, phase: phase, running: laeuft, cycle: zyklus, undo: rueck.length,
        pending: aenderung, selected: gewaehlt, history: geschichte, rate: RATEN_TEXT[settings.rate | 0],
        rules: rules.map(function (r) {
            return { op: r.op, a: r.a, b: r.b, degree: r.degree, vel: r.vel, kind: (REGELN[r.op] || REGELN[8])[0],
                     text: regelText(r) };
        }),
        pitches: rules.map(function (r) { return tonhoehe(ta, r.degree); }),
        proof: beweis ? { pattern: beweis.muster, broken: beweis.verletzt, blocked: beweis.blockiert,
                          solutions: beweis.genau, kept: beweis.behalten, doubt: beweis.zweifel, cut: beweis.gekappt,
                          text: beweisText(beweis) } : null,
        scaleName: ta.name,
        follow: { text: link.text(TON[settings.root | 0] + " " + s[0]), active: !!link.skala() }
    }));
}
