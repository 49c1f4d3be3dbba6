// Cyrrel Notes: every audible hit of the drum circle becomes one note, in the leader's
// scale or a scale of its own. The hit's angle picks a step, its strength the velocity,
// its radius may shift the register; a small melody engine (walk, pull to chord steps,
// motif memory, rests) shapes the line. Runs on shim.js's virtual time; the melody has a
// generator of its own, seeded by the "seed" parameter, so a seed replays its line.

var P = {};
var STANDARD = {
    range: 2, okt: 0, veltiefe: 100, gate: 120, quelle: 0, g_folgen: 1, skala: 0, root: 60,
    g_stumm: 0, walk: 0, leap: 2, richtung: 0, gravity: 30, motiv: 0, vary: 25, pause: 0,
    seed: 1, radius: 0, angle: 100, zone: 0
};

// SKALEN and NOTEN come from eigene_skalen.js, loaded before this script.
var MOTIV_LAENGE = [0, 2, 3, 4, 6, 8, 12, 16];
var QUELLE = "VYX_Cyrrel_Notes";

// The host hands each instance an id of its own; the draw is taken either way, so the
// shim's random stream stays the same.
var __ersteId = (Math.floor(Math.random() * 1e9) ^ (Date.now() & 0xFFFF)) >>> 0;
var MEINE_ID = (typeof __geraetId === "number" && __geraetId > 0) ? __geraetId : __ersteId;

var inited = false, ready = false, running = false, bpmWert = 120, nK = -1;
var klingend = [];
var rng = 1, linie = null, richtungS = 1, motiv = [], zaehler = 0;
var lt = {}, leiter = null, siegerId = 0, wendrilId = 0, wendril = null;
var dirAntwort = false, bestaetigt = {}, nameCache = {}, spurText = "", folgeZiel = null;
var letzterStatus = null, letzteLeiterAnz = null, letzteFolg = null;

function zahl(v) { return typeof v === "number" && v === v; }
function par(id) { var v = P[id]; return zahl(v) ? v : STANDARD[id]; }
function klemme(x, a, b) { return x < a ? a : x > b ? b : x; }
function rund(id) { return Math.round(par(id)); }
function folgen() { return rund("g_folgen") === 1; }
function pc(m) { return ((Math.round(m) % 12) + 12) % 12; }
function notenName(m) { return NOTEN[pc(m)] + (Math.floor(m / 12) - 2); }
function blanks(t) { return String(t).replace(/_/g, " "); }

function mini() {
    if (!ready) return;
    var o = patcher.getnamed("mini");
    o.message.apply(o, arguments);
}
function statusSetzen(t) {
    if (t === letzterStatus) return;
    letzterStatus = t;
    patcher.getnamed("status").message("set", t);
}
function midi(a, b, c) { outlet(0, a); outlet(0, b); outlet(0, c); }
function sicher(fn) {
    return function () {
        try { fn(); } catch (e) { statusSetzen("Error: " + e); }
    };
}

// ---- melody generator (mulberry32) ----
function seeden(x) {
    var s = (Math.imul((Math.round(x) + 1) | 0, 2654435761 | 0) ^ 0x9E3779B9) >>> 0;
    rng = s === 0 ? 1 : s;
}
function zug() {
    rng = (rng + 0x6D2B79F5) >>> 0;
    var t = rng;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
function neueMelodie() {
    seeden(par("seed"));
    linie = null;
    richtungS = 1;
    motiv = [];
    zaehler = 0;
    mini("neuMelodie");
}

// ---- scales ----
function stufenListe(c, per) {
    var s = [0], letzte = 0;
    for (var i = 0; i < c.length; i++)
        if (c[i] > letzte + 1e-9 && c[i] < per - 1e-9) { s.push(c[i]); letzte = c[i]; }
    s.push(per);
    return s;
}
function eigeneZeile() { return SKALEN[klemme(rund("skala"), 0, 13)]; }
function aktiveSkala() {
    if (folgen() && leiter && leiter.stufen.length >= 2)
        return { grund: Math.round(leiter.grund), per: leiter.per, stufen: leiter.stufen };
    var z = eigeneZeile(), per = z.c[z.c.length - 1];
    return { grund: klemme(rund("root"), 0, 127), per: per, stufen: stufenListe(z.c, per) };
}
function spiegeln(s, hi) {
    if (hi <= 0) return 0;
    var m = ((s % (2 * hi)) + 2 * hi) % (2 * hi);
    return m > hi ? 2 * hi - m : m;
}
function akkordStufe(s, n) {
    var r = ((s % n) + n) % n;
    if (n === 7) return r === 0 || r === 2 || r === 4;
    return r === 0 || r === Math.round(n / 3) || r === Math.round(2 * n / 3);
}
function naechsteAkkord(s, lo, hi, n, total) {
    var v = (linie === null || s >= linie) ? -1 : 1;
    for (var k = 0; k <= total; k++) {
        var kand = k === 0 ? [s] : [s + v * k, s - v * k];
        for (var i = 0; i < kand.length; i++) {
            var x = kand[i];
            if (x >= lo && x <= hi && x >= 0 && x <= total - 1 && akkordStufe(x, n)) return x;
        }
    }
    return -1;
}

// ---- one step result for a hit ----
function erzeuge(w, vel, n, total) {
    w = zahl(w) ? ((w % 360) + 360) % 360 : 0;
    var tA = klemme(Math.floor(w / 360 * total), 0, total - 1);
    var W = klemme(par("walk"), 0, 100) / 100, A = klemme(par("angle"), 0, 100) / 100;
    var leap = klemme(rund("leap"), 1, 7), G = klemme(par("gravity"), 0, 100) / 100;
    var R = klemme(par("pause"), 0, 100) / 100;
    var zone = rund("zone") === 1 ? Math.round(w / 90) % 4 : -1;
    var kick = Math.pow(Math.max(0, Math.cos(w * Math.PI / 180)), 2);
    var h = klemme(klemme(vel, 1, 127) / 127 + 0.25 * kick, 0, 1);
    var rest = R > 0 && zug() < Math.pow(R, Math.pow(2, 2 * h - 1));
    if (zone === 0) return { s: 0, rest: rest, kick: true };
    var vorher = linie !== null ? linie : Math.round(A * tA);
    var schritt = 0;
    if (W > 0) {
        var D = klemme(par("richtung"), -100, 100) / 100;
        var groesse = 1 + Math.min(leap - 1, Math.floor(Math.pow(zug(), 1.6) * leap));
        schritt = zug() < 0.5 + 0.45 * D * richtungS ? groesse : -groesse;
    }
    var s = Math.round(vorher + W * schritt + A * (1 - W) * (tA - vorher));
    if (leap < 7 && linie !== null) s = klemme(s, vorher - leap, vorher + leap);
    if (s < 0 || s > total - 1) { s = spiegeln(s, total - 1); richtungS = -richtungS; }
    var p = zone === 2 ? 1 : G > 0 ? Math.pow(G, Math.pow(2, 1 - 2 * h)) : 0;
    if (p > 0 && !akkordStufe(s, n) && (p >= 1 || zug() < p)) {
        var f = -1;
        if (leap < 7 && linie !== null) f = naechsteAkkord(s, vorher - leap, vorher + leap, n, total);
        if (f < 0) f = naechsteAkkord(s, 0, total - 1, n, total);
        if (f >= 0) s = f;
    }
    return { s: s, rest: rest, kick: false };
}

function schrittErgebnis(w, vel, n, total) {
    var N = MOTIV_LAENGE[klemme(rund("motiv"), 0, 7)], e, j = -1;
    if (N === 0) e = erzeuge(w, vel, n, total);
    else {
        j = zaehler % N;
        zaehler++;
        if (!motiv[j]) { e = erzeuge(w, vel, n, total); motiv[j] = e; }
        else {
            e = motiv[j];
            var V = klemme(par("vary"), 0, 100) / 100;
            if (V > 0 && zug() < V) {
                if (zug() < 0.5 || e.kick) e = erzeuge(w, vel, n, total);
                else {
                    var d = zug() < 0.5 ? -1 : 1;
                    e = { s: spiegeln(e.s + d, total - 1), rest: e.rest, kick: false };
                }
                motiv[j] = e;
            }
        }
    }
    if (!e.kick) linie = spiegeln(e.s, total - 1);
    return { e: e, j: j, N: N };
}

function radiusVersatz(radius, n) {
    var k = klemme(par("radius"), -100, 100) / 100;
    if (k === 0 || radius < 0) return 0;
    return Math.round(k * (radius / 500 - 1) * 2 * n);
}
function stufenTaste(sk, s, n) {
    var c = Math.floor(s / n) * sk.per + sk.stufen[((s % n) + n) % n];
    return klemme(sk.grund + 12 * rund("okt") + Math.round(c / 100), 0, 127);
}
function staerke(vel) {
    var t = klemme(par("veltiefe"), 0, 100) / 100;
    return klemme(Math.round(100 + t * (klemme(vel, 1, 127) - 100)), 1, 127);
}

// ---- sounding notes ----
function notenAus(i) {
    var e = klingend[i];
    klingend.splice(i, 1);
    e.task.cancel();
    midi(0x80, e.taste, 0);
}
function spiele(taste, vel) {
    for (var i = klingend.length - 1; i >= 0; i--)
        if (klingend[i].taste === taste) notenAus(i);
    midi(0x90, taste, vel);
    var eintrag = { taste: taste, task: null };
    eintrag.task = new Task(sicher(function () {
        var k = klingend.indexOf(eintrag);
        if (k >= 0) { klingend.splice(k, 1); midi(0x80, taste, 0); }
    }));
    eintrag.task.schedule(klemme(rund("gate"), 5, 2000));
    klingend.push(eintrag);
    while (klingend.length > 64) notenAus(0);
}
function allesAus() {
    while (klingend.length > 0) notenAus(0);
    mini("aus");
}

function schlag(w) {
    if (!ready) return;
    var id = w[0], punkt = Math.round(w[2]), vel = w[3], winkel = w[4];
    if (!zahl(id) || id === MEINE_ID || !(punkt >= 0 && punkt <= 15)) return;
    if (!(zahl(vel) && vel >= 1) || !zahl(winkel)) return;
    if (rund("g_stumm") === 1) return;
    var q = rund("quelle");
    if (q > 0 && punkt !== q - 1) return;
    var radius = w.length > 6 && zahl(w[6]) && isFinite(w[6]) ? klemme(w[6], 0, 1000) : -1;
    var sk = aktiveSkala(), n = sk.stufen.length - 1, total = n * klemme(rund("range"), 1, 3);
    var r = schrittErgebnis(winkel, vel, n, total);
    var s = r.e.s + radiusVersatz(radius, n);
    var taste = stufenTaste(sk, s, n), v = staerke(vel);
    var winkelAnz = ((winkel % 360) + 360) % 360;
    if (!r.e.rest) spiele(taste, v);
    mini("hit", winkelAnz, taste, v, radius, s, r.e.rest ? 1 : 0, r.N > 0 ? r.j : -1, r.N);
}

// ---- status and display ----
function eigenText() { return NOTEN[pc(klemme(rund("root"), 0, 127))] + " " + eigeneZeile().name; }
function fremdFolgt() { return folgen() && leiter !== null && leiter.stufen.length >= 2; }
function statusText() {
    var t;
    if (!folgen()) t = "Own scale · " + eigenText();
    else if (fremdFolgt()) {
        var q = leiter.id === wendrilId ? "VYX Tessick" : blanks(leiter.quelle);
        t = "Follows " + q + " · " + (NOTEN[pc(leiter.grund)] + " " + leiter.name).trim();
    } else t = "Waiting for a Tessick · own scale " + eigenText();
    if (rund("g_stumm") === 1) t += " · muted";
    return t;
}
function zeigeStatus() {
    if (!ready) return;
    var sk = aktiveSkala(), range = klemme(rund("range"), 1, 3), grund = sk.grund + 12 * rund("okt");
    var schluessel = [grund, sk.per, sk.stufen.join(","), range].join("|");
    if (schluessel !== letzteLeiterAnz) {
        letzteLeiterAnz = schluessel;
        mini.apply(null, ["leiter", range, grund, sk.per].concat(sk.stufen));
    }
    statusSetzen(statusText());
}
function auffrischen() {
    if (!ready) return;
    var t = statusText(), k = t + "|" + (leiter ? leiter.key : "");
    if (k !== letzteFolg) {
        letzteFolg = k;
        mini("folg", fremdFolgt() ? 1 : 0, t.replace(/ /g, "_"));
    }
    zeigeStatus();
}

// ---- leaders ----
function spurWort() {
    var t = spurText.replace(/[ ,;]/g, "_");
    return t === "" ? "Track" : t;
}
function spurLesen() {
    var n = "";
    try {
        var v = new LiveAPI("this_device").get("name");
        n = v && v.length ? String(v[0]) : "";
    } catch (e) { n = ""; }
    return n.length > 16 ? n.substring(0, 15) + "\u2026" : n;
}
function folgeAnsagen() {
    if (fremdFolgt()) {
        var ziel = siegerId + "|" + spurText;
        if (ziel !== folgeZiel) {
            folgeZiel = ziel;
            outlet(1, "folger", siegerId, MEINE_ID, QUELLE, spurWort());
        }
    } else if (folgeZiel !== null) {
        folgeZiel = null;
        outlet(1, "folgeweg", MEINE_ID);
    }
}
function skalaSchluessel(e) { return Math.round(e.grund) + "|" + e.per + "|" + e.c.join(","); }
function besser(a, b) {
    if ((a.rolle === 3) !== (b.rolle === 3)) return a.rolle === 3;
    if (a.t0 !== b.t0) return a.t0 < b.t0;
    return a.id < b.id;
}
function auswerten() {
    if (!inited) return;
    var sieger = null;
    if (folgen()) {
        if (wendrilId && lt[wendrilId]) sieger = lt[wendrilId];
        else for (var k in lt) if (sieger === null || besser(lt[k], sieger)) sieger = lt[k];
    }
    if (sieger === null) leiter = null;
    else {
        var key = skalaSchluessel(sieger);
        if (leiter && leiter.key === key) { leiter.name = sieger.name; leiter.id = sieger.id; leiter.quelle = sieger.quelle; }
        else if (sieger.c[sieger.c.length - 1] > 0 && sieger.per > 0)
            leiter = {
                key: key, id: sieger.id, grund: sieger.grund, per: sieger.per,
                stufen: stufenListe(sieger.c, sieger.per), name: sieger.name, quelle: sieger.quelle, spur: sieger.spur
            };
    }
    siegerId = sieger ? sieger.id : 0;
    folgeAnsagen();
    auffrischen();
}
function fragen() {
    bestaetigt = {};
    dirAntwort = false;
    outlet(1, "frage", MEINE_ID);
    new Task(sicher(function () {
        if (!dirAntwort && wendrilId) {
            delete lt[wendrilId];
            wendrilId = 0;
            wendril = null;
            auswerten();
        }
    })).schedule(3000);
    var bekannt = false;
    for (var k in lt) { bekannt = true; break; }
    if (bekannt)
        new Task(sicher(function () {
            for (var id in lt)
                if (!bestaetigt[id] && !(Number(id) === wendrilId && dirAntwort)) delete lt[id];
            auswerten();
        })).schedule(1500);
}
function linkStart() {
    spurText = spurLesen();
    var poll = new Task(sicher(function () {
        var n = spurLesen();
        if (n !== spurText) { spurText = n; folgeAnsagen(); }
    }));
    poll.interval = 2500;
    poll.repeat();
    new Task(sicher(function () {
        if (folgen()) fragen();
        auswerten();
    })).schedule(400);
}
function wendrilNachricht(a) {
    var id = a[0];
    if (!zahl(id) || id === 0 || id === MEINE_ID) return;
    if (!(Math.round(a[1]) >= 1 && Math.round(a[2]) >= 1)) return;
    dirAntwort = true;
    bestaetigt[id] = true;
    var alt = wendrilId;
    wendrilId = id;
    wendril = { abschnitt: Math.round(a[1]), anzahl: Math.round(a[2]), label: blanks(a[3] === undefined ? "" : a[3]) };
    if (alt !== id) auswerten();
    auffrischen();
}
function leiterNachricht(a) {
    var id = a[0];
    if (!zahl(id) || id === MEINE_ID) return;
    var n = Math.round(a[7]);
    if (!(n >= 1 && n <= 128)) return;
    for (var i = 1; i <= 6; i++) if (!zahl(a[i])) return;
    if (a[3] !== 0 && a[3] !== 1) return;
    var c = a.slice(8, 8 + n);
    if (c.length !== n) return;
    for (i = 0; i < n; i++) if (!zahl(c[i])) return;
    if (id === wendrilId && c.length > 1 && c[0] === 0) c.shift();
    var rest = a.slice(8 + n).map(blanks);
    var e = {
        id: id, t0: a[1], rolle: a[2], art: a[3], grund: a[5], per: a[6], c: c,
        quelle: rest.length > 0 ? rest[0] : "?", spur: rest.length > 1 ? rest[1] : "", name: rest.slice(2).join(" ")
    };
    bestaetigt[id] = true;
    if (id === wendrilId && !folgen()) return;
    nameCache[c.join(",") + "|" + pc(e.grund)] = e.name;
    var alt = lt[id];
    if (alt && skalaSchluessel(alt) === skalaSchluessel(e)) {
        alt.name = e.name;
        if (leiter && leiter.id === id) leiter.name = e.name;
        auffrischen();
        return;
    }
    lt[id] = e;
    auswerten();
}
function leaderWeg(id, alsAbschnitt) {
    delete lt[id];
    if (alsAbschnitt && id === wendrilId) { wendrilId = 0; wendril = null; }
    auswerten();
    if (alsAbschnitt) auffrischen();
}
function folgeWechsel() {
    if (folgen()) new Task(sicher(fragen)).schedule(0);
    else if (wendrilId) delete lt[wendrilId];
    auswerten();
    auffrischen();
}

// ---- entry points ----
function bang() {
    if (inited) return;
    inited = true;
    new Task(sicher(function () {
        ready = true;
        neueMelodie();
        auffrischen();
        linkStart();
    })).schedule(300);
}

function p(id, v) {
    if (v instanceof Array) v = v[0];
    if (!zahl(v)) return;
    var alt = par(id);
    P[id] = v;
    mini("par", id, v);
    if (!ready) return;
    if (id === "g_stumm") {
        if (Math.round(v) === 1) allesAus();
        zeigeStatus();
    } else if (id === "g_folgen") {
        if (Math.round(alt) !== Math.round(v)) { allesAus(); folgeWechsel(); }
    } else if (id === "skala" || id === "root" || id === "range" || id === "okt") zeigeStatus();
    else if (id === "seed") { if (alt !== v) neueMelodie(); }
    else if (id === "motiv") { if (alt !== v) { motiv = []; zaehler = 0; } }
}

function run(v) {
    var l = v > 0;
    if (l === running) return;
    running = l;
    if (!l) allesAus();
    else if (ready) neueMelodie();
}

function tempo(bpm) { if (bpm > 20 && bpm < 999) bpmWert = bpm; }

function pos(t) { if (inited && zahl(t) && isFinite(t)) nK = t; }

function fronwy(art) {
    var a = Array.prototype.slice.call(arguments, 1);
    if (art === "schlag") schlag(a);
    else if (art === "wendril") wendrilNachricht(a);
    else if (art === "leiter") leiterNachricht(a);
    else if (art === "leiterweg") leaderWeg(a[0], false);
    else if (art === "weg") leaderWeg(a[0], true);
}
