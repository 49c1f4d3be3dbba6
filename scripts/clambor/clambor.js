// clambor: a staircase of 24 scale degrees walked by three voices at their own rates.
// At the corners (nodes 0, 8, 16) a walker may mirror, jump through a portal or rise.
// MIDI on channel 1 from the host position; one engine tick is a 1/64 note (12 host ticks).

var SKALEN = [["DORIAN", [0, 2, 3, 5, 7, 9, 10]], ["MINOR", [0, 2, 3, 5, 7, 8, 10]],
              ["PENTATONIC", [0, 3, 5, 7, 10]], ["WHOLETONE", [0, 2, 4, 6, 8, 10]],
              ["CHROMATIC", [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]]];
var REGELN = ["RISE", "MIRROR", "PORTAL", "PASS"];
var ROLLEN = ["FULL", "BASS", "ORNAMENT"];
var RATEN = [4, 6, 7, 8, 12];
var TEILUNGEN = [0, 2, 4, 8, 12, 16, 24, 32, 64];
var STIMMEN = ["Ascent", "Reflection", "Drift"];
var TON = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
var HOST_PRO_TICK = 12;

var PARAMS = (function () {
    var l = [], i, k;
    function z(id, name, min, max, init) { l.push({ id: id, name: name, min: min, max: max, init: init }); }
    z("enabled", "Run", 0, 1, 1); z("g_folgen", "Follow Tessick", 0, 1, 1); z("root", "Root Note", 0, 11, 2);
    z("scale", "Scale", 0, 4, 0); z("fold", "Fold", 0, 100, 72); z("rise", "Rise", 0, 7, 2);
    z("gate", "Gate Length", 5, 95, 72); z("transpose", "Transpose", -24, 24, 0);
    z("seed", "Random Seed", 0, 999999, 260113); z("preset", "Pattern", 0, 101, 0);
    var ecken = [1, 2, 0];
    for (i = 0; i < 3; i++) z("corner" + i, "Corner " + (i + 1) + " Rule", 0, 3, ecken[i]);
    z("endless", "Endless", 0, 100, 0); z("climb", "Climb", -14, 14, 0);
    for (k = 0; k < 3; k++) {
        z("v" + k + "_rate", STIMMEN[k] + " Rate", 0, 4, k);
        z("v" + k + "_mute", STIMMEN[k] + " Mute", 0, 1, 0);
        z("v" + k + "_oct", STIMMEN[k] + " Octave", 0, 4, k);
    }
    for (i = 0; i < 24; i++) {
        var nn = (i < 9 ? "0" : "") + (i + 1);
        z("n" + i + "_degree", "Step " + nn + " Degree", -7, 14, i % 7);
        z("n" + i + "_on", "Step " + nn + " Active", 0, 1, 1);
        z("n" + i + "_vel", "Step " + nn + " Velocity", 1, 127, i % 4 === 0 ? 106 : 76 + (7 * i) % 19);
    }
    for (k = 0; k < 3; k++) z("v" + k + "_role", STIMMEN[k] + " Role", 0, 2, 0);
    for (k = 0; k < 3; k++) z("v" + k + "_div", STIMMEN[k] + " Division", 0, 8, 0);
    return l;
})();

var VALUES = {};
var BEREICH = {};
PARAMS.forEach(function (q) { VALUES[q.id] = q.init; BEREICH[q.id] = q; });

var ready = false, aktiv = 1, laeuft = false, leiterStumm = 0, bpm = 120, cent = 0;
var ursprung = null, letzteT = null, naechsterTick = 0, falten = 0, letzterFrame = -1e9;
var stimmen = [], halter = {}, zaehler = [], rng = 1;

function lcg() {
    rng = (Math.imul(1664525, rng) + 1013904223) >>> 0;
    return rng / 4294967296;
}

function mod(a, b) { return ((a % b) + b) % b; }

var link = new VyxVerbindung({
    sender: "VYX_Clambor", ausgang: 3, nurWendril: true,
    folgt: function () { return VALUES.g_folgen >= 0.5; },
    stumm: function (v) { leiterStumm = v; if (v) allesAus(); },
    geaendert: function () { if (ready) sendeZustand(); }
});

function periode(k) {
    var d = TEILUNGEN[VALUES["v" + k + "_div"] | 0] || 0;
    return d > 0 ? d : RATEN[VALUES["v" + k + "_rate"] | 0] || 4;
}

function walkerReset() {
    rng = (VALUES.seed >>> 0) || 0;
    var start = [0, 8, 16], dir = [1, -1, 1];
    stimmen = [];
    for (var k = 0; k < 3; k++)
        stimmen.push({ pos: start[k], dir: dir[k], pol: 1, hoehe: 0, noten: [], letztes: null });
    naechsterTick = 0;
    falten = 0;
}

// --- notes --------------------------------------------------------------------------
function noteAn(p, v) { outlet(0, 144); outlet(0, p); outlet(0, v); }
function noteAus(p) { outlet(0, 128); outlet(0, p); outlet(0, 0); }

function halten(p, v) {
    if (!zaehler[p]) { zaehler[p] = 0; }
    if (zaehler[p] === 0) noteAn(p, v);
    zaehler[p]++;
}

function loslassen(p) {
    if (zaehler[p] > 0) {
        zaehler[p]--;
        if (zaehler[p] === 0) noteAus(p);
    }
}

function stimmeLoslassen(s) {
    for (var i = 0; i < s.noten.length; i++) loslassen(s.noten[i].p);
    s.noten = [];
}

function allesAus() {
    for (var k = 0; k < stimmen.length; k++) stimmeLoslassen(stimmen[k]);
    for (var p = 0; p < 128; p++) if (zaehler[p] > 0) { zaehler[p] = 0; noteAus(p); }
}

function faelligeLoslassen(t) {
    for (var k = 0; k < stimmen.length; k++) {
        var s = stimmen[k], bleib = [];
        for (var i = 0; i < s.noten.length; i++) {
            if (s.noten[i].ende <= t) loslassen(s.noten[i].p);
            else bleib.push(s.noten[i]);
        }
        s.noten = bleib;
    }
}

// --- the walk -----------------------------------------------------------------------
function tonhoehe(grad, oktave) {
    var sk = SKALEN[VALUES.scale | 0][1], n = sk.length;
    var eigen = 48 + (VALUES.root | 0) + 12 * oktave + 12 * Math.floor(grad / n) + sk[mod(grad, n)];
    var f = link.skala();
    var p;
    if (f) {
        var m = f.stufen.length - 1;
        p = Math.round(f.grund + 12 * oktave + (Math.floor(grad / m) * f.per + f.stufen[mod(grad, m)] + cent) / 100);
    } else {
        p = Math.max(24, Math.min(108, eigen));
    }
    return p;
}

function endlosLagen(grad, oktave, rolle, vel) {
    var sk = SKALEN[VALUES.scale | 0][1], n = sk.length;
    var v = 48 + (VALUES.root | 0) + 12 * Math.floor(grad / n) + sk[mod(grad, n)];
    var f = link.skala();
    if (f) {
        var m = f.stufen.length - 1;
        v = f.grund + (Math.floor(grad / m) * f.per + f.stufen[mod(grad, m)] + cent) / 100;
    }
    var P = 12;
    if (rolle === 1) return [[Math.round(36 + mod(v - 36, P)), vel]];
    var c = 60 + 12 * (oktave - 1), sig = 1.25 * P * (0.3 + 0.7 * VALUES.endless / 100);
    var lagen = {}, best = null;
    for (var p = v - 12 * P; p <= v + 12 * P; p += P) {
        var q = Math.round(p);
        if (q < 0 || q > 127) continue;
        var g = Math.exp(-0.5 * Math.pow((q - c) / sig, 2));
        if (best === null || g > best[1]) best = [q, g];
        var vv = Math.round(vel * g);
        if (g < 0.04 || vv < 1) continue;
        if (!lagen[q] || lagen[q] < vv) lagen[q] = vv;
    }
    var l = [];
    for (var k in lagen) l.push([Number(k), lagen[k]]);
    if (l.length === 0 && best) l.push([best[0], 1]);
    return l;
}

function stimmeSchritt(k, tick, hostTick) {
    var s = stimmen[k], per = periode(k);
    var endlos = VALUES.endless > 0;
    if (!endlos && (s.hoehe < 0 || s.hoehe > 13)) s.hoehe = mod(s.hoehe, 14);
    var rolle = VALUES["v" + k + "_role"] | 0;
    var pos = s.pos;
    var grad = s.pol * VALUES["n" + pos + "_degree"] + s.hoehe;
    var okt = (VALUES["v" + k + "_oct"] | 0) - (rolle === 1 ? 1 : 0);
    var gate = VALUES.gate, faktor = rolle === 1 ? Math.min(1.5, 98 / gate) : (rolle === 2 ? 0.5 : 1);
    var v0 = VALUES["n" + pos + "_vel"] | 0;
    var vel = rolle === 1 ? Math.min(127, v0 + 8) : (rolle === 2 ? Math.max(1, Math.round(v0 * 0.6)) : v0);
    var hoerbar = VALUES["n" + pos + "_on"] >= 0.5 && !(VALUES["v" + k + "_mute"] >= 0.5) && (rolle !== 1 || pos % 2 === 0);
    if (hoerbar && spielbar()) {
        stimmeLoslassen(s);
        var ende = hostTick + Math.max(1, Math.round(per * HOST_PRO_TICK * gate * faktor / 100));
        var tr = VALUES.transpose | 0;
        var lagen = endlos ? endlosLagen(grad, okt, rolle, vel) : [[tonhoehe(grad, okt), vel]];
        for (var i = 0; i < lagen.length; i++) {
            var p = Math.max(0, Math.min(127, lagen[i][0] + tr));
            halten(p, Math.max(1, Math.min(127, lagen[i][1])));
            s.noten.push({ p: p, ende: ende });
        }
        s.letztes = { node: pos, pitch: lagen.length ? lagen[0][0] : 0, tick: tick };
        if (ready) outlet(1, "note", k, pos, s.letztes.pitch);
    }
    if ((pos === 0 || pos === 8 || pos === 16) && tick > 0 && lcg() * 100 < VALUES.fold) {
        var regel = VALUES["corner" + (pos / 8)] | 0;
        if (regel === 1) { s.dir = -s.dir; s.pol = -s.pol; }
        else if (regel === 2) s.pos = mod(s.pos + 8 * s.dir, 24);
        else if (regel === 0) { s.hoehe += VALUES.rise | 0; if (!endlos) s.hoehe = mod(s.hoehe, 14); }
        if (regel !== 3) falten++;
    }
    var roh = s.pos + s.dir;
    var wraps = roh >= 24 ? 1 : (roh < 0 ? 1 : 0);
    s.pos = mod(roh, 24);
    if (wraps && VALUES.climb) {
        s.hoehe += VALUES.climb * wraps;
        if (!endlos) s.hoehe = mod(s.hoehe, 14);
    }
}

function spielbar() {
    return laeuft && aktiv && VALUES.enabled >= 0.5 && !leiterStumm;
}

// --- inlets -------------------------------------------------------------------------
function pos(t) {
    t = Number(t);
    if (!(t === t)) return;
    link.pos(t);
    if (!ready) return;
    if (!laeuft) { letzteT = t; return; }
    if (ursprung === null || (letzteT !== null && (t < letzteT || t - letzteT > 768))) {
        allesAus();
        walkerReset();
        ursprung = t;
    }
    letzteT = t;
    var bis = Math.floor((t - ursprung) / HOST_PRO_TICK);
    while (naechsterTick <= bis) {
        var hostTick = ursprung + naechsterTick * HOST_PRO_TICK;
        for (var k = 0; k < 3; k++)
            if (naechsterTick % periode(k) === 0) stimmeSchritt(k, naechsterTick, hostTick);
        naechsterTick++;
    }
    faelligeLoslassen(t);
    if (t - letzterFrame >= 12) { letzterFrame = t; sendeFrame(); }
}

function run(v) {
    laeuft = Number(v) !== 0;
    link.run(laeuft);
    if (!laeuft) allesAus();
}

function tempo(b) {
    b = Number(b);
    if (b > 0) { bpm = b; link.tempo(b); }
}

function active(v) {
    aktiv = Number(v) ? 1 : 0;
    if (!aktiv) allesAus();
}

function fronwy() {
    var a = Array.prototype.slice.call(arguments);
    if (String(a[0]) === "stimmung") {
        var c = Number(a[2]);
        if (c === c) cent = Math.round(c);
        return;
    }
    link.fronwy(a);
}

function p(id, v) {
    if (!BEREICH.hasOwnProperty(id)) return;
    v = Number(v);
    if (!(v === v)) return;
    var alt = VALUES[id];
    VALUES[id] = v;
    if (id === "g_folgen" && (alt >= 0.5) !== (v >= 0.5)) link.folgen(v >= 0.5);
    if (id === "enabled" && v < 0.5) allesAus();
    if (id === "preset" && ready && Math.round(v) !== Math.round(alt)) installieren(Math.round(v));
    if (ready) sendeZustand();
}

function edit(id, v) { vyxEdit(BEREICH, id, v, p); }

function action(name, arg) {
    if (name === "open" || name === "browse") {
        outlet(1, "zeigen");
        if (name === "browse") outlet(1, "browse");
        outlet(1, "catalogue", JSON.stringify(katalog()));
        sendeZustand();
    } else if (name === "sync") {
        outlet(1, "catalogue", JSON.stringify(katalog()));
        sendeZustand();
    } else if (name === "panic") {
        allesAus();
        edit("enabled", 0);
    } else if (name === "reset") {
        allesAus();
        walkerReset();
        ursprung = null;
    } else if (name === "preset") {
        var n = Math.round(Number(arg));
        if (n >= 0 && n < FACTORY_RECIPES.length) installieren(n);
    } else if (name === "mutate") {
        var s = (VALUES.seed + 7919) % 1000000;
        edit("seed", s);
        rng = s;
        for (var i = 0; i < 24; i++) {
            edit("n" + i + "_degree", Math.floor(8.99 * lcg()));
            edit("n" + i + "_on", lcg() > 0.12 ? 1 : 0);
            edit("n" + i + "_vel", 70 + Math.floor(40 * lcg()));
        }
        ursprung = null;
    }
}

function bang() {
    var t = new Task(init);
    t.schedule(120);
}

function init() {
    for (var i = 0; i < PARAMS.length; i++) {
        var q = PARAMS[i], w = typeof patcher !== "undefined" ? patcher.getnamed(q.id).getvalueof() : undefined;
        if (typeof w === "number" && w === w) VALUES[q.id] = w;
    }
    walkerReset();
    ready = true;
    sendeZustand();
    link.start();
}

// --- patterns -----------------------------------------------------------------------
function rezeptGrade(r) {
    var g = [], i, d = r.deg;
    if (Object.prototype.toString.call(d) === "[object Array]") {
        for (i = 0; i < 24; i++) g.push(d[i % d.length]);
        return g;
    }
    var a, b, t;
    if (d === "fibonacci" || d === "lucas") {
        a = d === "lucas" ? 2 : (r.start || 0); b = 1;
        for (i = 0; i < 24; i++) { g.push(a % 7); t = a + b; a = b; b = t % 7000; }
    } else if (d === "prime") {
        var pr = [], n = 2;
        while (pr.length < 24) { var ok = true; for (var j = 2; j * j <= n; j++) if (n % j === 0) { ok = false; break; } if (ok) pr.push(n); n++; }
        for (i = 0; i < 24; i++) g.push(pr[i] % 7);
    } else if (d === "pascal") {
        var c = 1;
        for (i = 0; i < 24; i++) { g.push(c % 7 - 2); c = c * (23 - i) / (i + 1); }
    } else {
        for (i = 0; i < 24; i++) {
            if (d === "thue") { var bits = 0, x = i; while (x) { bits += x & 1; x >>= 1; } g.push(bits % 2 ? 4 : 0); }
            else if (d === "gray") g.push((i ^ (i >> 1)) % 7);
            else if (d === "reverse") { var rv = 0; for (var k = 0; k < 5; k++) if (i & (1 << k)) rv |= 1 << (4 - k); g.push(rv % 7); }
            else if (d === "square") g.push((i * i) % 7 - 3);
            else if (d === "palindrome") g.push((i < 12 ? i : 23 - i) % 7);
            else if (d === "sine") g.push(Math.round(3 + 3 * Math.sin(2 * Math.PI * i / 24)));
            else if (d === "triangle") g.push(i < 12 ? i % 8 : (23 - i) % 8);
            else g.push(i % 7);
        }
    }
    return g;
}

function rezeptWerte(index) {
    var r = FACTORY_RECIPES[index], w = {}, i, k;
    w.seed = (260113 + 7919 * index) % 1000000;
    w.root = r.root !== undefined ? r.root : 2;
    w.scale = r.scale || 0;
    w.fold = r.fold || 0;
    w.rise = r.rise || 0;
    w.gate = r.gate || 72;
    w.endless = r.endless || 0;
    w.climb = r.climb || 0;
    var regeln = r.rules || "PPP", code = { R: 0, M: 1, J: 2, P: 3 };
    for (i = 0; i < 3; i++) w["corner" + i] = code[regeln.charAt(i)];
    var per = r.per || [4, 6, 7], okt = r.oct || [0, 1, 2], stumm = r.mute || [0, 0, 0];
    var rollen = r.role || "FFF", rcode = { F: 0, B: 1, O: 2 };
    for (k = 0; k < 3; k++) {
        var ri = RATEN.indexOf(per[k]);
        w["v" + k + "_rate"] = ri >= 0 ? ri : 0;
        w["v" + k + "_div"] = ri >= 0 ? 0 : Math.max(0, TEILUNGEN.indexOf(per[k]));
        w["v" + k + "_oct"] = okt[k];
        w["v" + k + "_mute"] = stumm[k];
        w["v" + k + "_role"] = rcode[rollen.charAt(k)] || 0;
    }
    var grade = r.fest ? [0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 2, 4, 6, 8, 6, 4, 2, 1, 0] : rezeptGrade(r);
    for (i = 0; i < 24; i++) {
        var an = 1;
        if (r.hits) an = r.hits.indexOf(i) >= 0 ? 1 : 0;
        else if (r.pulses) an = ((i * r.pulses + (r.rot || 0)) % 24) < r.pulses ? 1 : 0;
        if (r.stille && i >= 2 && (i - 2) % 5 === 0) an = 0;
        var vel = r.vel ? r.vel[i % r.vel.length] : (r.acc ? (r.acc.indexOf(i) >= 0 ? 110 : 73)
                                                         : (i % 4 === 0 ? 106 : 76 + (7 * i) % 19));
        w["n" + i + "_degree"] = Math.max(-7, Math.min(14, grade[i]));
        w["n" + i + "_on"] = an;
        w["n" + i + "_vel"] = vel;
    }
    return w;
}

function installieren(index) {
    var w = rezeptWerte(index);
    VALUES.preset = index;
    outlet(2, "preset", index);
    for (var id in w) edit(id, w[id]);
    var r = FACTORY_RECIPES[index];
    if (r.bpm) bpmVorschlag = r.bpm;
    allesAus();
    walkerReset();
    ursprung = null;
    sendeZustand();
}

var bpmVorschlag = 104;

function katalog() {
    return FACTORY_RECIPES.map(function (r) { return { name: r.name, category: r.cat, info: r.info }; });
}

// --- page ---------------------------------------------------------------------------
function musterZustand() {
    var s = { version: 1, preset: VALUES.preset, endless: VALUES.endless, climb: VALUES.climb, bpm: bpm,
              root: VALUES.root, scale: SKALEN[VALUES.scale | 0][0], fold: VALUES.fold, rise: VALUES.rise,
              space: 0, seed: VALUES.seed, gate: VALUES.gate, gates: [], voices: [], nodes: [] };
    for (var i = 0; i < 3; i++) s.gates.push(REGELN[VALUES["corner" + i] | 0]);
    for (var k = 0; k < 3; k++) {
        var st = stimmen[k] || { pos: 0, dir: 1 };
        s.voices.push({ name: STIMMEN[k], period: periode(k), offset: [0, 8, 16][k], dir: st.dir,
                        octave: VALUES["v" + k + "_oct"], mute: VALUES["v" + k + "_mute"],
                        role: ROLLEN[VALUES["v" + k + "_role"] | 0], rate: RATEN[VALUES["v" + k + "_rate"] | 0],
                        division: TEILUNGEN[VALUES["v" + k + "_div"] | 0] });
    }
    for (var n = 0; n < 24; n++)
        s.nodes.push({ degree: VALUES["n" + n + "_degree"], active: VALUES["n" + n + "_on"], velocity: VALUES["n" + n + "_vel"] });
    return s;
}

function statusText() {
    var f = link.skala();
    if (!f) return link.text(TON[VALUES.root | 0] + " " + SKALEN[VALUES.scale | 0][0]);
    return "FROM VYX TESSICK \u00b7 " + TON[f.grund % 12] + " \u00b7 " + link.label;
}

function sendeZustand() {
    var f = link.skala();
    outlet(1, "state", JSON.stringify({
        s: musterZustand(), values: VALUES,
        tessick: { active: !!f, grund: f ? f.grund : -1, skala: f ? f.stufen : [], label: link.label,
                   cent: cent, stumm: leiterStumm, text: statusText() }
    }));
    sendeFrame();
}

function sendeFrame() {
    var ev = [];
    for (var k = 0; k < stimmen.length; k++) ev.push(stimmen[k].letztes);
    outlet(1, "frame", JSON.stringify({ playing: laeuft, host: letzteT, bpm: bpm, tick: naechsterTick,
                                        folds: falten, events: ev }));
}
