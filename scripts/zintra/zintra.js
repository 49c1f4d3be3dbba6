// zintra: a sequencer without stored notes. A drawn curve of 128 points says how
// unexpected the next note should be, in bits; a learning variable-order model of the
// melody so far gives every scale step (and a rest) a probability, and the device plays
// the candidate whose surprisal lies nearest the curve. While the user plays it falls
// silent and learns from the user. MIDI on channel 1 from the host position (192 ticks a
// beat); page data to the patcher object "mini", user data to "p_zintra".

var PDEF = [
    { k: "bias", n: "Zintra", mn: -100, mx: 100, d: 0 },
    { k: "memory", n: "Memory", mn: 8, mx: 512, d: 256 },
    { k: "self", n: "Self", mn: 0, mx: 100, d: 60 },
    { k: "accent", n: "Accent", mn: 0, mx: 100, d: 40 },
    { k: "rests", n: "Rests", mn: 0, mx: 8, d: 3 },
    { k: "range", n: "Range", mn: 1, mx: 3, d: 2 },
    { k: "okt", n: "Octave", mn: -3, mx: 3, d: 0 },
    { k: "vel", n: "Velocity", mn: 1, mx: 127, d: 96 },
    { k: "gate", n: "Gate", mn: 10, mx: 200, d: 80 },
    { k: "bars", n: "Bars", mn: 1, mx: 16, d: 4 },
    { k: "rate", n: "Rate", mn: 0, mx: 5, d: 3 },
    { k: "root", n: "Root", mn: 0, mx: 11, d: 0 },
    { k: "skala", n: "Scale", mn: 0, mx: 10, d: 1 },
    { k: "g_folgen", n: "Follow Tessick", mn: 0, mx: 1, d: 1 }
];
var P = {}, PB = {};
PDEF.forEach(function (q) { P[q.k] = q.d; PB[q.k] = q; });
function pv(k, d) { return P.hasOwnProperty(k) ? P[k] : d; }

var TON = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
var SKALEN = [
    ["Major", [200, 400, 500, 700, 900, 1100, 1200]], ["Minor", [200, 300, 500, 700, 800, 1000, 1200]],
    ["Dorian", [200, 300, 500, 700, 900, 1000, 1200]], ["Phrygian", [100, 300, 500, 700, 800, 1000, 1200]],
    ["Lydian", [200, 400, 600, 700, 900, 1100, 1200]], ["Mixolydian", [200, 400, 500, 700, 900, 1000, 1200]],
    ["Harmonic minor", [200, 300, 500, 700, 800, 1100, 1200]], ["Major pentatonic", [200, 400, 700, 900, 1200]],
    ["Minor pentatonic", [300, 500, 700, 1000, 1200]], ["Blues", [300, 500, 600, 700, 1000, 1200]],
    ["Chromatic", [100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200]]
];
var RATEN = [192, 96, 64, 48, 32, 24];
var PAUSE = -1, ORDNUNG = 3, VERLAUF_MAX = 576, VERLAUF_REST = 512, RUECK_MAX = 20, STUECK = 3000;
var START_PHRASE = [0, PAUSE, 2, 4, PAUSE, 2, 1, PAUSE, 0, PAUSE, 2, 4, 5, 4, 2, PAUSE];
var KB_GRUND = 60, KB_VEL = 100;

var ready = false, laeuft = false, bpm = 120, nK = -1, g_stumm = 0, fokus = false, editorGesehen = false;
var takt = [4, 4], kurve = [], rueckKurven = [], fehlerTerm = 0, letzterSchritt = null, letzteAktiv = -Infinity;
var gehalten = {}, gedrueckt = [], seitenTasten = {}, letzteTaste = {}, klingt = null;
var nutzerHat = false, gespeichert = "", sichTask = null, pollTask = null, polls = 0, LETZT_STATUS = "";

function clamp(x, a, b) { return Math.max(a, Math.min(b, x)); }
function ganz(x) { return Math.round(Number(x)); }

// --- page objects -----------------------------------------------------------------------
function sende() {
    var a = Array.prototype.slice.call(arguments);
    var mini = patcher.getnamed("mini");
    mini.message.apply(mini, a);
    if (editorGesehen) { var ed = patcher.getnamed("editor"); ed.message.apply(ed, a); }
}

function taskWeg(t) {
    if (t) t.cancel();
    if (t === sichTask) sichTask = null;
}

// --- scale ------------------------------------------------------------------------------
var link = new VyxVerbindung({
    sender: "VYX_Zintra", ausgang: 1, nurWendril: false,
    folgt: function () { return P.g_folgen >= 0.5; },
    stumm: function (v) {
        if (v === g_stumm) return;
        g_stumm = v;
        if (v) allesAus();
        statusNoten();
    },
    geaendert: function () { if (ready) { leiterSenden(); folgSenden(); statusNoten(); } }
});

function eigeneSkala() { return SKALEN[ganz(P.skala)] || SKALEN[1]; }

// {grund (MIDI root), deg (cents from 0, below the period), per, name, fremd}.
function skala() {
    var f = link.skala();
    if (f && f.stufen.length >= 3)
        return { grund: f.grund, deg: f.stufen.slice(0, -1), per: f.per, name: f.name, fremd: true };
    var s = eigeneSkala(), c = vyxStufen(s[1], s[1][s[1].length - 1]);
    return { grund: 60 + ganz(P.root), deg: c.slice(0, -1), per: c[c.length - 1], name: s[0], fremd: false };
}

function eigenText() { return TON[ganz(P.root)] + " " + eigeneSkala()[0]; }

function linkText() {
    if (P.g_folgen >= 0.5 && !link.skala()) return "Waiting for a Tessick \u00b7 own scale " + eigenText();
    return link.text(eigenText());
}

function gesamt(sk) { return sk.deg.length * ganz(P.range); }
function cents(sk, s) { var n = sk.deg.length; return Math.floor(s / n) * sk.per + sk.deg[((s % n) + n) % n]; }
function basis(sk) { return sk.grund + 12 * ganz(P.okt); }
function note(sk, s) { return clamp(basis(sk) + Math.round(cents(sk, s) / 100), 0, 127); }

// A played key as the step of the nearest pitch, folded by whole periods into 0..tot.
function tasteAlsSchritt(sk, taste) {
    var n = sk.deg.length, tot = gesamt(sk), ziel = (taste - basis(sk)) * 100, best = 0, abst = Infinity;
    for (var s = -4 * n; s <= tot + 4 * n; s++) {
        var d = Math.abs(cents(sk, s) - ziel);
        if (d < abst) { abst = d; best = s; }
    }
    while (best > tot) best -= n;
    while (best < 0) best += n;
    return best;
}

function klassenGewicht(sk, s) {
    var c = sk.deg[s % sk.deg.length];
    if (c === 0) return 1.6;
    if (Math.abs(c - 700) <= 30) return 1.35;
    if (c >= 300 && c <= 400) return 1.2;
    return 1;
}

// --- the model --------------------------------------------------------------------------
var verlauf = [], zaehler = {}, ereignisZeit = 0, lambda = Math.pow(0.5, 1 / 256);

function kontext(o) {
    var t = [];
    for (var i = verlauf.length - o; i < verlauf.length; i++) t.push(verlauf[i][0]);
    return t.join(",");
}

function lernen(sym, w) {
    if (!(w > 0)) return;
    var bis = Math.min(ORDNUNG, verlauf.length);
    for (var o = 0; o <= bis; o++) {
        var k = kontext(o), z = zaehler[k] || (zaehler[k] = {}), e = z[sym];
        if (e) { e.c = e.c * Math.pow(lambda, ereignisZeit - e.t) + w; e.t = ereignisZeit; }
        else z[sym] = { c: w, t: ereignisZeit };
    }
    verlauf.push([sym, w]);
    ereignisZeit++;
    if (verlauf.length > VERLAUF_MAX) neuAufbauen(verlauf.slice(-VERLAUF_REST));
}

function neuAufbauen(ereignisse) {
    verlauf = [];
    zaehler = {};
    ereignisZeit = 0;
    lambda = Math.pow(0.5, 1 / Math.max(1, ganz(P.memory)));
    for (var i = 0; i < ereignisse.length; i++) lernen(ereignisse[i][0], ereignisse[i][1]);
}

function startPhrase() {
    var sk = skala(), n = sk.deg.length, tot = gesamt(sk), e = [];
    for (var r = 0; r < 4; r++)
        for (var i = 0; i < START_PHRASE.length; i++) {
            var w = START_PHRASE[i];
            e.push([w === PAUSE ? PAUSE : Math.min(tot, Math.round(w * n / 7)), 1]);
        }
    neuAufbauen(e);
}

function letzterTon() {
    for (var i = verlauf.length - 1; i >= 0; i--) if (verlauf[i][0] !== PAUSE) return verlauf[i][0];
    return null;
}

function endPausen() {
    var n = 0;
    for (var i = verlauf.length - 1; i >= 0 && verlauf[i][0] === PAUSE; i--) n++;
    return n;
}

// Candidates with their probability and surprisal: [{sym, p, s}].
function verteilung(sk, mitPause) {
    var tot = gesamt(sk), lt = letzterTon(), last = lt === null ? tot / 2 : lt, kand = [], prior = [], summe = 0, i;
    for (i = 0; i <= tot; i++) {
        var w = klassenGewicht(sk, i) * Math.exp(-Math.abs(i - last) / 2.2) + 0.002;
        kand.push(i);
        prior.push(w);
        summe += w;
    }
    if (mitPause) { kand.push(PAUSE); prior.push(0.2 * summe); summe *= 1.2; }
    for (i = 0; i < prior.length; i++) prior[i] /= summe;
    var p = prior.slice(), bis = Math.min(ORDNUNG, verlauf.length);
    for (var o = 0; o <= bis; o++) {
        var z = zaehler[kontext(o)];
        if (!z) continue;
        var c = [], T = 0, U = 0;
        for (i = 0; i < kand.length; i++) {
            var e = z[kand[i]], x = e ? e.c * Math.pow(lambda, ereignisZeit - e.t) : 0;
            c.push(x);
            T += x;
            U += Math.min(x, 1);
        }
        if (T < 1e-6) continue;
        for (i = 0; i < kand.length; i++) p[i] = c[i] / (T + U) + U / (T + U) * p[i];
    }
    var r = [];
    for (i = 0; i < kand.length; i++) {
        var q = 0.95 * p[i] + 0.05 * prior[i];
        r.push({ sym: kand[i], p: q, s: Math.min(16, -Math.log(Math.max(q, 1e-5)) / Math.LN2) });
    }
    return r;
}

function ueberraschung(sk, sym) {
    var v = verteilung(sk, true);
    for (var i = 0; i < v.length; i++) if (v[i].sym === sym) return v[i].s;
    return 16;
}

function ziel(i) { return clamp(kurve[i] / 255 + P.bias / 100, 0, 1) * 8; }

// The candidate nearest the target; the error carries the miss into the next choice.
function waehlen(sk, zielBits, mitPause) {
    var v = verteilung(sk, mitPause), T = clamp(zielBits + fehlerTerm, 0, 8), lt = letzterTon(), best = null;
    for (var i = 0; i < v.length; i++) {
        var c = v[i];
        if (best === null) { best = c; continue; }
        var d = Math.abs(c.s - T), db = Math.abs(best.s - T);
        if (d < db - 1e-6) best = c;
        else if (Math.abs(d - db) <= 1e-6 && c.sym !== PAUSE &&
                 (best.sym === PAUSE || (lt !== null && Math.abs(c.sym - lt) < Math.abs(best.sym - lt)))) best = c;
    }
    fehlerTerm = clamp(0.6 * (T - best.s), -2, 2);
    return { wahl: best, alle: v };
}

// --- the curve --------------------------------------------------------------------------
var FORMEN = {
    loop: function () { return 0.04; },
    rise: function (u) { return 0.04 + 0.88 * u * u; },
    fall: function (u) { return 0.92 - 0.88 * Math.sqrt(u); },
    arch: function (u) { return 0.06 + 0.72 * Math.sin(Math.PI * u); },
    wave: function (u) { return 0.32 + 0.26 * Math.sin(8 * Math.PI * u); },
    "break": function (u) { return (u > 0.45 && u < 0.51) || u > 0.94 ? 0.95 : 0.05; }
};

function formSetzen(f) {
    for (var i = 0; i < 128; i++) kurve[i] = Math.round(clamp(f(i / 127, i), 0, 1) * 255);
}

function wuerfel() {
    var w = [];
    for (var j = 0; j < 18; j++) w.push(0.08 + 0.8 * Math.random());
    formSetzen(function (u, i) {
        var a = Math.floor(i / 8), t = (i % 8) / 8;
        return w[a] + (w[Math.min(17, a + 1)] - w[a]) * t;
    });
}

function startForm() { formSetzen(function (u) { return 0.08 + 0.42 * u + (u > 0.94 ? 0.45 : 0); }); }

// --- notes ------------------------------------------------------------------------------
var ausTask = new Task(function () { if (klingt !== null) { noteAus(klingt); sende("los", klingt); klingt = null; } });

function noteAn(k, v) { outlet(0, 144); outlet(0, k); outlet(0, v); }
function noteAus(k) { outlet(0, 128); outlet(0, k); outlet(0, 0); }

function allesAus() {
    ausTask.cancel();
    if (klingt !== null) { noteAus(klingt); sende("los", klingt); klingt = null; }
    for (var k in seitenTasten) noteAus(Number(k));
    seitenTasten = {};
}

function schrittTicks() { return RATEN[ganz(P.rate)] || 48; }
function taktTicks() { return Math.max(1, Math.round(192 * 4 * takt[0] / takt[1])); }

function schritt(k) {
    var sk = skala(), st = schrittTicks(), schleife = taktTicks() * ganz(P.bars);
    var idx = Math.floor(((k * st) % schleife) / schleife * 128), zb = ziel(idx);
    var nutzer = Object.keys(gehalten).length > 0 || gedrueckt.length > 0 || nK - letzteAktiv < 192;
    if (nutzer) {
        var s = 0, sym = PAUSE;
        if (gedrueckt.length === 0) { s = ueberraschung(sk, PAUSE); lernen(PAUSE, 1); }
        for (var i = 0; i < gedrueckt.length; i++) {
            sym = gedrueckt[i];
            s = ueberraschung(sk, sym);
            lernen(sym, 3);
        }
        gedrueckt = [];
        sende("schritt", idx, Math.round(s * 100), Math.round(zb * 100), 1, sym, sym === PAUSE ? -1 : note(sk, sym),
              verlauf.length);
        return;
    }
    var c = waehlen(sk, zb, endPausen() < ganz(P.rests)), w = c.wahl, ton = w.sym === PAUSE ? -1 : note(sk, w.sym);
    if (ton >= 0 && !g_stumm) {
        var vel = clamp(Math.round(P.vel * (1 + P.accent / 100 * (w.s / 8 - 0.35))), 1, 127);
        var ms = Math.max(15, 60000 / bpm * st / 192 * P.gate / 100);
        if (klingt !== null) { noteAus(klingt); sende("los", klingt); }
        ausTask.cancel();
        noteAn(ton, vel);
        klingt = ton;
        sende("an", ton, 0);
        ausTask.schedule(ms);
    }
    if (editorGesehen) {
        var erw = [ton];
        for (var j = 0; j < c.alle.length; j++)
            if (c.alle[j].sym !== PAUSE) erw.push(note(sk, c.alle[j].sym), Math.round(c.alle[j].s * 10));
        sende.apply(null, ["erw"].concat(erw));
    }
    lernen(w.sym, P.self / 100);
    sende("schritt", idx, Math.round(w.s * 100), Math.round(zb * 100), 0, w.sym, ton, verlauf.length);
}

// --- inlets -----------------------------------------------------------------------------
function p(id, v) {
    var q = PB[id];
    v = Number(v);
    if (!q || !isFinite(v)) return;
    v = clamp(Math.round(v), q.mn, q.mx);
    var alt = P[id];
    P[id] = v;
    if (!ready || alt === v) return;
    if (id === "g_folgen") { allesAus(); link.folgen(v >= 0.5); }
    else if (id === "skala" || id === "root" || id === "range" || id === "okt") { statusNoten(); leiterSenden(); }
    else if (id === "memory") neuAufbauen(verlauf.slice());
    else if (id === "bars" || id === "rate") rasterSenden();
    else if (id === "bias") sende("bias", v);
}

var sK = null;
function pos(n) {
    n = Number(n);
    if (!isFinite(n)) return;
    nK = n;
    link.pos(n);
    if (!ready || !laeuft || n < 0) return;
    var k = Math.floor(n / schrittTicks());
    if (k !== sK) { sK = k; schritt(k); }
}

function run(v) {
    var an = Number(v) !== 0;
    if (an === laeuft) return;
    laeuft = an;
    link.run(an);
    if (an) { sK = null; fehlerTerm = 0; letzteAktiv = -Infinity; }
    else { allesAus(); gedrueckt = []; }
    if (!ready) return;
    sende("lauf", an ? 1 : 0);
    if (!an) speichernBald(0);
}

function tempo(b) {
    b = Number(b);
    if (b > 20 && b < 999) { bpm = b; link.tempo(b); }
}

function zeit(z, nn) {
    z = ganz(z); nn = ganz(nn);
    if (!(z >= 1 && z <= 32 && nn >= 1 && nn <= 32)) return;
    takt = [z, nn];
    if (ready) rasterSenden();
}

// MIDI input: note on and off (with running status); everything else is dropped.
var rawStatus = 0, rawDaten = [];
function raw(b) {
    b = ganz(b);
    if (!(b >= 0 && b <= 255) || b >= 0xF8) return;
    if (b & 0x80) { rawStatus = b < 0xF0 ? b : 0; rawDaten = []; return; }
    if (!rawStatus) return;
    rawDaten.push(b);
    var art = rawStatus & 0xF0, braucht = art === 0xC0 || art === 0xD0 ? 1 : 2;
    if (rawDaten.length < braucht) return;
    var d = rawDaten;
    rawDaten = [];
    if (art === 0x90 && d[1] > 0) druecken(d[0], false);
    else if (art === 0x80 || art === 0x90) loslassen(d[0]);
}

function druecken(taste, seite) {
    sende("an", taste, 1);
    gehalten[taste] = 1;
    letzteAktiv = nK;
    if (!ready) return;
    var jetzt = Date.now();
    if (letzteTaste[taste] !== undefined && jetzt - letzteTaste[taste] < 40) return;
    letzteTaste[taste] = jetzt;
    var sk = skala(), s = tasteAlsSchritt(sk, taste);
    if (laeuft) gedrueckt.push(s);
    else {
        var u = ueberraschung(sk, s);
        lernen(s, 3);
        sende("spiel", s, Math.round(u * 100));
        nutzerHat = true;
        speichernBald();
    }
}

function loslassen(taste) {
    sende("los", taste);
    delete gehalten[taste];
    letzteAktiv = nK;
}

function taste(k, v) {
    k = ganz(k);
    if (!ready || !(k >= 0 && k <= 127) || seitenTasten[k]) return;
    seitenTasten[k] = 1;
    noteAn(k, clamp(ganz(v) || 1, 1, 127));
    druecken(k, true);
}

function tastelos(k) {
    k = ganz(k);
    if (!ready || !seitenTasten[k]) return;
    delete seitenTasten[k];
    noteAus(k);
    loslassen(k);
}

function fronwy() {
    var a = Array.prototype.slice.call(arguments);
    if (String(a[0]) === "tastenfokus") {
        if (Number(a[1]) !== link.id && fokus) { fokus = false; kbSenden(); }
        return;
    }
    link.fronwy(a);
}

// --- page commands ----------------------------------------------------------------------
function mal(von, bis, a, b) {
    if (!ready) return;
    von = ganz(von); bis = ganz(bis); a = Number(a); b = Number(b);
    if (!(von >= 0 && von < 128 && bis >= 0 && bis < 128 && isFinite(a) && isFinite(b))) return;
    for (var i = Math.min(von, bis); i <= Math.max(von, bis); i++) {
        var t = von === bis ? 0 : (i - von) / (bis - von);
        kurve[i] = clamp(Math.round(a + (b - a) * t), 0, 255);
    }
    nutzerHat = true;
    kurveSenden();
    speichernBald();
}

function malstart() {
    if (!ready) return;
    rueckKurven.push(kurve.slice());
    if (rueckKurven.length > RUECK_MAX) rueckKurven.shift();
}

function kurvenform(name) {
    if (!ready) return;
    name = String(name);
    if (name !== "dice" && !FORMEN.hasOwnProperty(name)) return;
    malstart();
    if (name === "dice") wuerfel();
    else formSetzen(FORMEN[name]);
    nutzerHat = true;
    kurveSenden();
    speichernBald();
}

function rueck() {
    if (!ready || !rueckKurven.length) return;
    kurve = rueckKurven.pop();
    nutzerHat = true;
    kurveSenden();
    speichernBald();
}

function vergessen() {
    if (!ready) return;
    lambda = Math.pow(0.5, 1 / Math.max(1, ganz(P.memory)));
    startPhrase();
    fehlerTerm = 0;
    nutzerHat = true;
    verlaufSenden();
    speichernBald();
}

function editoroffen() {
    editorGesehen = true;
    fokus = true;
    link.senden("tastenfokus", link.id);
    edAll();
}

// --- page data --------------------------------------------------------------------------
function kurveSenden() { sende.apply(null, ["kurve"].concat(kurve)); }
function rasterSenden() { sende("raster", ganz(P.bars), Math.round(taktTicks() / schrittTicks())); }
function kbSenden() { sende("kb", KB_GRUND, KB_VEL, fokus ? 1 : 0); }
function folgSenden() { sende("folg", skala().fremd ? 1 : 0, linkText().replace(/ /g, "_")); }

function leiterSenden() {
    var sk = skala(), tot = gesamt(sk), flags = [];
    for (var pc = 0; pc < 12; pc++) flags.push(0);
    for (var i = 0; i < sk.deg.length; i++) flags[(((sk.grund + Math.round(sk.deg[i] / 100)) % 12) + 12) % 12] = 1;
    sende.apply(null, ["leiter", ((sk.grund % 12) + 12) % 12, note(sk, 0), note(sk, tot), tot].concat(flags));
}

function verlaufSenden() {
    var s = verlauf.slice(-256).map(function (e) { return e[0]; });
    sende.apply(null, ["verlauf", verlauf.length].concat(s));
}

function statusNoten() {
    var t = linkText() + (g_stumm ? " \u00b7 muted" : "");
    if (t === LETZT_STATUS) return;
    LETZT_STATUS = t;
    patcher.getnamed("status").message("set", t);
}

function edAll() {
    kurveSenden();
    sende("bias", P.bias);
    sende("lauf", laeuft ? 1 : 0);
    rasterSenden();
    kbSenden();
    leiterSenden();
    verlaufSenden();
    folgSenden();
    statusNoten();
}

// --- user data --------------------------------------------------------------------------
function blobText() {
    var k = "", h = [];
    for (var i = 0; i < 128; i++) k += (kurve[i] < 16 ? "0" : "") + kurve[i].toString(16);
    for (var j = 0; j < verlauf.length; j++) h.push(verlauf[j][0], Math.round(verlauf[j][1] * 100));
    return encodeURIComponent(JSON.stringify({ v: 1, k: k, h: h })).replace(/'/g, "%27");
}

// The store always ends up holding the current data, also after it was handed a blob
// that was refused.
function sichern() {
    var t = blobText(), s = patcher.getnamed("p_zintra");
    if (String(s.getvalueof()) !== t) {
        var teile = ["set"];
        for (var i = 0; i < t.length; i += STUECK) teile.push(t.substr(i, STUECK));
        s.message.apply(s, teile);
    }
    gespeichert = t;
}

function speichernBald(ms) {
    taskWeg(sichTask);
    sichTask = new Task(function () { sichTask = null; sichern(); });
    sichTask.schedule(ms === undefined ? 600 : ms);
}

// A stored blob in pieces; false (and nothing changed) unless it is whole and valid.
function zustandLaden(teile) {
    var o;
    try { o = JSON.parse(decodeURIComponent(teile.join(""))); } catch (e) { return false; }
    if (!o || o.v !== 1 || typeof o.k !== "string" || o.k.length !== 256 || !Array.isArray(o.h) || o.h.length % 2)
        return false;
    var neu = [], ereignisse = [];
    for (var i = 0; i < 128; i++) {
        var x = parseInt(o.k.substr(2 * i, 2), 16);
        neu.push(x === x ? clamp(x, 0, 255) : 0);
    }
    for (var j = Math.max(0, o.h.length - 2 * VERLAUF_REST); j < o.h.length; j += 2) {
        var s = o.h[j], w = o.h[j + 1];
        if (typeof s !== "number" || s % 1 !== 0 || s < PAUSE || s > 1000 || typeof w !== "number" || !(w >= 0 && w <= 1e6))
            return false;
        ereignisse.push([s, w / 100]);
    }
    kurve = neu;
    neuAufbauen(ereignisse);
    gespeichert = teile.join("");
    return true;
}

function pblob() {
    if (!ready) return;
    if (zustandLaden(Array.prototype.slice.call(arguments).map(String))) { nutzerHat = true; edAll(); }
}

// The store's data when it is not what this device wrote there itself.
function laden() {
    var t = String(patcher.getnamed("p_zintra").getvalueof() || "");
    if (t === "" || t === "-" || t === gespeichert) return false;
    return zustandLaden([t]);
}

function bang() {
    startForm();
    lambda = Math.pow(0.5, 1 / 256);
    startPhrase();
    new Task(init).schedule(400);
}

function init() {
    var geladen = false;
    try { geladen = laden(); } catch (e) { patcher.getnamed("status").message("set", "load error: " + e); }
    ready = true;
    edAll();
    link.start();
    link.senden("tastenfokus", link.id);
    if (!geladen) {
        pollTask = new Task(function () {
            if (nutzerHat || ++polls > 24) { pollTask.cancel(); return; }
            if (laden()) { nutzerHat = true; pollTask.cancel(); edAll(); }
        });
        pollTask.interval = 500;
        pollTask.repeat(24);
    }
}
