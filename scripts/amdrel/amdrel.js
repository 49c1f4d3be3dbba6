// amdrel: a chord sequencer of sixteen stages. Each stage plays a chord built from the
// current scale (a degree stacked in scale steps, or a slot of the scale's chord list),
// in its own rhythm, as MPE notes: one channel per voice, the pitch carried by a bend
// sent before each note-on. Runs on virtual time: the host calls pos() every 1/192 of a
// quarter note while playing and drives the Task timers.

var GRID = 192, PULS16 = 48, BAR = 768, NSTAGE = 16, MAXSTIMMEN = 15;
var BENDS = [12, 24, 48, 96], TEILER = [192, 96, 48, 24], HOER_MS = 700;
var POLY_TOL = 20, POLY_MAXB = 16, POLY_MAXZ = 32, POLY_TEMPO = [0.25, 0.5, 1, 2, 4];
var STAGE_KEYS = ["stufe", "sprung", "stufn", "kc1", "kc2", "kc3", "kc4", "kc5", "kper", "okt", "umk", "vel",
                  "pulse", "gate", "ratchet", "chance", "akku", "slide", "skip"];

var KONFIG = {
    params: __AMDREL.params.map(function (q) { return q.id; }),
    labels: [],
    dest: ["off", "Strange", "Beating", "Stretch", "Spread", "Inversion", "Octave", "Chance", "Velocity", "Ext. (Map)"],
    grund: [
        ["Major (12-TET)", [0, 400, 700], 0.94], ["Minor (12-TET)", [0, 300, 700], 0.9],
        ["Diminished (12-TET)", [0, 300, 600], 0.6], ["Augmented (12-TET)", [0, 400, 800], 0.55],
        ["Sus4 (12-TET)", [0, 500, 700], 0.9], ["Sus2 (12-TET)", [0, 200, 700], 0.88],
        ["Major maj7 (12-TET)", [0, 400, 700, 1100], 0.82], ["Major7 (12-TET)", [0, 400, 700, 1000], 0.8],
        ["Minor7 (12-TET)", [0, 300, 700, 1000], 0.84], ["Minor maj7 (12-TET)", [0, 300, 700, 1100], 0.7],
        ["Half-diminished (12-TET)", [0, 300, 600, 1000], 0.65], ["Major just 4:5:6", [0, 386, 702], 0.95],
        ["Minor just 10:12:15", [0, 316, 702], 0.92], ["Diminished7 (12-TET)", [0, 300, 600, 900], 0.55],
        ["Major6 (12-TET)", [0, 400, 700, 900], 0.85], ["Minor6 (12-TET)", [0, 300, 700, 900], 0.8]
    ].map(function (g) { return { n: g[0], c: g[1], ruhe: g[2] }; })
};

function stufenKeys(namen) {
    var v = [];
    for (var i = 1; i <= NSTAGE; i++)
        for (var k = 0; k < namen.length; k++) v.push("s" + i + "_" + namen[k]);
    return v;
}
function reihe(prefix, n, suffixe) {
    var v = [];
    for (var i = 1; i <= n; i++)
        for (var k = 0; k < suffixe.length; k++) v.push(prefix + i + suffixe[k]);
    return v;
}
var SPERREN = [
    { g: "ton", n: "Harmony", p: "g_lock_ton", k: ["g_skala", "g_root", "g_okt", "g_fremd"] },
    { g: "verbund", n: "Link", p: "g_lock_verbund", k: ["g_sync", "g_begleiten"] },
    { g: "folge", n: "Scale sequence", p: "g_lock_folge", k: ["f_an", "f_len"].concat(reihe("f", 8, ["_skala", "_root", "_takte"])) },
    { g: "toene", n: "Notes", p: "g_lock_toene",
      k: stufenKeys(["stufe", "skip", "okt", "umk"]).concat(["a_wand", "a_weite", "a_dichte", "g_leiterwahl"]) },
    { g: "rhythmus", n: "Rhythm", p: "g_lock_rhythmus",
      k: stufenKeys(["pulse", "gate", "ratchet", "chance", "akku", "slide"]).concat(
          ["a_len", "a_teiler", "a_swing", "a_ordnung", "a_akkuzufall", "a_polytempo"]) },
    { g: "anschlag", n: "Velocity", p: "g_lock_anschlag", k: stufenKeys(["vel"]).concat(["a_vmin", "a_vmax", "a_leiser"]) },
    { g: "akkord", n: "Chords", p: "g_lock_akkord",
      k: stufenKeys(["sprung", "stufn", "kc1", "kc2", "kc3", "kc4", "kc5", "kper"]).concat(
          ["a_sprung", "a_stufn", "a_prim", "a_weit", "a_bass", "a_spreiz", "a_schw", "a_schwart", "a_faech",
           "a_faechr", "a_akvon", "a_glatt", "t_len"], reihe("t", 8, ["_platz", "_takte"])) },
    { g: "mod", n: "Modulation", p: "g_lock_mod", k: ["m1_dest", "m1_len", "m1_div", "m1_ramp"].concat(reihe("m1s", 8, [""])) }
];
var SPERRE_VON = {};
SPERREN.forEach(function (s) { s.k.forEach(function (k) { SPERRE_VON[k] = s.p; }); });

// ---- parameters ---------------------------------------------------------------------

var P = {};
var PDEF = {};
__AMDREL.params.forEach(function (q) { PDEF[q.id] = q; });
var init = false;

function pv(id, d) {
    var v = P[id];
    return (v === undefined || v === null || v !== v) ? d : v;
}
function iv(id, d) { return Math.round(pv(id, d)); }
function si(i, k, d) { return pv("s" + (i + 1) + "_" + k, d); }
function gesperrt(id) { var l = SPERRE_VON[id]; return l !== undefined && pv(l, 0) >= 0.5; }
function klemm(x, a, b) { return x < a ? a : x > b ? b : x; }

// The panel of the original device; the device shim routes it to the page.
function sag() {}
function bild() { sag.apply(null, ["bild"].concat(Array.prototype.slice.call(arguments))); }
// A line of text for the user, as the status object would show it: pages without a drawing
// of this device show the latest one.
function meldung(t) { bild("status", "set", String(t)); }
var zuletztGesendet = {};
function bildEinmal(art) {
    var args = Array.prototype.slice.call(arguments);
    var t = JSON.stringify(args);
    if (zuletztGesendet[art] === t) return;
    zuletztGesendet[art] = t;
    bild.apply(null, ["rt"].concat(args));
}

// Writes one of the device's own parameters (presets, dice, tools): host and page follow.
function setzeEigen(id, v) {
    if (!PDEF[id]) return;
    var q = PDEF[id];
    v = klemm(Number(v), q.min, q.max);
    if (v !== v) return;
    if (q.typ !== 0) v = Math.round(v);
    if (P[id] === v) return;
    p(id, v);
}

// ---- scales ---------------------------------------------------------------------------

var LIB = { namen: [], c: [], kat: [], eintrag: {} };
var FORMEN = [];
var skala = null;          // {n, c (period last), D, per, name, idx}
var eigeneSkala = null;
var leiterAktiv = null;    // the announcement whose scale applies
var zuletztSkalen = [];

function skalaAus(c, name, idx) {
    var cs = c.slice();
    var per = cs[cs.length - 1];
    return { n: cs.length, c: cs, D: [0].concat(cs.slice(0, cs.length - 1)), per: per, name: name, idx: idx };
}

function bibliothekLesen() {
    var d = new Dict("skalen");
    LIB.namen = d.get("namen");
    LIB.kat = d.get("katVon");
    LIB.c = [];
    for (var i = 0; i < LIB.namen.length; i++) LIB.c.push(d.get(i + "::c"));
    var t = new Dict("tonleiter");
    FORMEN = [];
    for (var a = 0; a < Number(t.get("nak")); a++) {
        var stueck = String(t.get("ak" + a));
        if (!stueck) continue;
        stueck.split("\u00a6").forEach(function (f) {
            var b = f.lastIndexOf("|");
            FORMEN.push({ n: f.slice(0, b), c: f.slice(b + 1).split(" ").map(Number) });
        });
    }
    LIB.eintrag = {};
    for (var s = 0; s < Number(t.get("nsk")); s++) {
        var sk = String(t.get("sk" + s));
        if (!sk) continue;
        sk.split("\u00a6").forEach(function (e) {
            var f = e.split("|");
            if (f.length < 8) return;
            LIB.eintrag[Number(f[0])] = {
                kacheln: f[4] ? f[4].split(",").map(Number) : [],
                fremd: f[6] === "" ? 50 : Number(f[6]),
                ordnung: f[7] ? f[7].split(",").map(function (x) { var q = x.split(":"); return [Number(q[0]), Number(q[1])]; }) : []
            };
        });
    }
}

function skalaLaden(i) {
    i = klemm(Math.round(i), 0, LIB.namen.length - 1);
    eigeneSkala = skalaAus(LIB.c[i], LIB.namen[i], i);
    var z = zuletztSkalen.indexOf(i);
    if (z >= 0) zuletztSkalen.splice(z, 1);
    zuletztSkalen.unshift(i);
    if (zuletztSkalen.length > 10) zuletztSkalen.length = 10;
    if (!leiterAktiv) skala = eigeneSkala;
    listenCache = {};
}

function grundton() {
    if (leiterAktiv) return klemm(leiterAktiv.root, 0, 127);
    return (iv("g_root", 0) % 12 + 12) % 12 + 12 * (klemm(iv("g_okt", 3), 0, 8) + 2);
}

function laufCent(t) {
    var n = skala.n, q = Math.floor(t / n), r = t - q * n;
    return q * skala.per + skala.D[r];
}

// Index of the scale step nearest to x cents (any octave).
function naechsteStufe(x) {
    var n = skala.n, q = Math.floor(x / skala.per), best = 0, bd = 1e9;
    for (var o = q - 1; o <= q + 1; o++)
        for (var k = 0; k <= n; k++) {
            var t = o * n + k, d = Math.abs(laufCent(t) - x);
            if (d < bd) { bd = d; best = t; }
        }
    return { t: best, d: bd };
}

// ---- chord lists ----------------------------------------------------------------------

var listenCache = {};
var gesperrteArten = {};

function art(name) { return String(name).replace(/\s*\([^)]*\)\s*$/, ""); }

function leiterListe(s) {
    var cents = [];
    s.c.forEach(function (x) { x = Math.round(x * 10) / 10; if (x > 0 && x < s.per && cents.indexOf(x) < 0) cents.push(x); });
    cents.sort(function (a, b) { return a - b; });
    if (cents.length + 1 > 128 || s.per < 100 || Math.abs(s.per - 1200) > 30) return [];
    var D = [0].concat(cents), n = D.length;
    var stufen = [];
    if (n <= 28) for (var d = 0; d < n; d++) stufen.push(d);
    else for (var k = 0; k < 28; k++) stufen.push(Math.floor(k * n / 28));
    var kmax = Math.max(1, Math.min(4, Math.floor(28 / stufen.length)));
    var liste = [];
    stufen.forEach(function (d) {
        var kand = [];
        KONFIG.grund.forEach(function (g, gi) {
            var ab = 0, ok = true, snap = [];
            g.c.forEach(function (c) {
                var ziel = D[d] + c, bd = 1e9, bc = 0;
                for (var o = 0; o <= 2; o++)
                    for (var j = 0; j < n; j++) {
                        var t = o * s.per + D[j];
                        if (Math.abs(t - ziel) < bd) { bd = Math.abs(t - ziel); bc = t; }
                    }
                if (bd > 15) ok = false;
                ab = Math.max(ab, bd);
                snap.push(Math.round((bc - D[d]) * 10) / 10);
            });
            if (!ok) return;
            var terz = snap.some(function (c) { return c >= 250 && c <= 450; });
            kand.push({ c: snap, s: D[d], pos: d, n: g.n, key: [g.c.length, terz ? 0 : 1, Math.floor(ab / 5), -g.ruhe, gi] });
        });
        var cmp = function (a, b) { for (var i = 0; i < 5; i++) if (a.key[i] !== b.key[i]) return a.key[i] - b.key[i]; return 0; };
        kand.sort(cmp);
        var ein = [];
        kand.forEach(function (k) { if (!ein.some(function (e) { return e.c.join() === k.c.join(); })) ein.push(k); });
        var wahl = [];
        ein.forEach(function (k) { if (k.c.length === 3 && wahl.length < Math.max(1, kmax - 1)) wahl.push(k); });
        for (var i = 0; i < ein.length; i++) if (ein[i].c.length >= 4 && wahl.length < kmax) { wahl.push(ein[i]); break; }
        ein.forEach(function (k) { if (wahl.length < kmax && wahl.indexOf(k) < 0) wahl.push(k); });
        wahl.sort(cmp);
        liste = liste.concat(wahl);
    });
    return liste;
}

// The scale's chord list without blocked kinds; [] when the scale has none.
function akkordListe() {
    var key = skala.idx === undefined ? "L" + skala.c.join(",") : "S" + skala.idx;
    if (!listenCache[key]) {
        var roh = [];
        if (skala.idx === undefined) roh = leiterListe(skala);
        else {
            var e = LIB.eintrag[skala.idx];
            if (e) e.ordnung.forEach(function (x) {
                var f = FORMEN[x[0]];
                if (f && x[1] < skala.n) roh.push({ c: f.c, s: skala.D[x[1]], pos: x[1], n: f.n });
            });
        }
        listenCache[key] = roh;
    }
    return listenCache[key].filter(function (f) { return !gesperrteArten[art(f.n)]; });
}

var PRIMZAHLEN = [0, 3, 5, 7, 11, 13];
function primOk(c, p) {
    for (var u = 1; u <= 64; u++)
        for (var v = 1; v <= 64; v++) {
            var x = u, ok = true;
            [u, v].forEach(function (z) { for (var q = 2; q <= z; q++) while (z % q === 0) { if (q > p) ok = false; z /= q; } });
            if (!ok) continue;
            var r = 1200 * Math.log(u / v) / Math.LN2;
            while (r < 0) r += 1200;
            while (r >= 1200) r -= 1200;
            var cc = ((c % 1200) + 1200) % 1200;
            if (Math.abs(r - cc) <= 15 || Math.abs(r - cc) >= 1185) return true;
        }
    return false;
}

// The stage's list: forms of m tones stacked by spr steps (and within the prime limit).
function stufenListe(i, liste) {
    var spr = stapel(i), m = tonZahl(i), p = PRIMZAHLEN[klemm(iv("a_prim", 0), 0, 5)];
    var nachZahl = liste.filter(function (f) { return f.c.length === m; });
    var pass = nachZahl.filter(function (f) {
        var idx = f.c.map(function (c) { return naechsteStufe(f.s + c).t; });
        for (var j = 1; j < idx.length; j++) if (idx[j] - idx[j - 1] !== spr) return false;
        if (p) for (var k = 1; k < f.c.length; k++) if (!primOk(f.c[k] - f.c[0], p)) return false;
        return true;
    });
    return pass.length ? pass : nachZahl.length ? nachZahl : liste;
}

function stapel(i) { var s = iv("s" + (i + 1) + "_sprung", 0); return s >= 1 && s <= 4 ? s : klemm(iv("a_sprung", 2), 1, 4); }
function tonZahl(i) { var s = iv("s" + (i + 1) + "_stufn", 0); return s >= 2 && s <= 6 ? s : klemm(iv("a_stufn", 3), 2, 6); }

// ---- chords -----------------------------------------------------------------------------

var akku = [], besucht = [];
var quelleWert = null;   // the value a chord source other than the stages gives, or null
for (var a0 = 0; a0 < NSTAGE; a0++) { akku.push(0); besucht.push(false); }

function stufenWert(i) {
    if (quelleWert !== null) return quelleWert;
    return iv("s" + (i + 1) + "_stufe", 0) + (iv("a_akvon", 0) === 0 ? akku[i] : 0);
}

function akkordModus() { return iv("g_leiterwahl", 1) === 1 && akkordListe().length > 0; }

// Raw cents above the root of stage i's chord, with the period its voicing uses.
function stufenAkkord(i, wert) {
    var t = wert === undefined ? stufenWert(i) : wert, per = skala.per, tones = [];
    var kper = si(i, "kper", 0);
    if (kper > 0) {
        var basis = akkordModus() ? laufCent(t) : laufCent(t);
        var cs = [0];
        for (var k = 1; k <= 5; k++) { var c = si(i, "kc" + k, 0); if (c) cs.push(c); }
        tones = cs.map(function (c) { var s = naechsteStufe(basis + c); return s.d <= 15 ? laufCent(s.t) : basis + c; });
        return { c: tones, per: kper, basis: basis };
    }
    if (akkordModus()) {
        var liste = stufenListe(i, akkordListe()), M = liste.length;
        var lang = Math.min(36, M + 1);
        if (t < -2 || t > lang) t = ((t % M) + M) % M;
        var q = Math.floor(t / M), r = t - q * M, f = liste[r];
        tones = f.c.map(function (c) { return laufCent(naechsteStufe(f.s + c).t) + q * skala.per; });
        return { c: tones, per: per, basis: f.s + q * skala.per, n: f.n };
    }
    var spr = stapel(i), m = tonZahl(i);
    for (var j = 0; j < m; j++) tones.push(laufCent(t + j * spr));
    return { c: tones, per: per, basis: laufCent(t) };
}

function umkehren(c0, u, per) {
    var c = c0.slice().sort(function (a, b) { return a - b; });
    for (var k = 0; k < Math.min(u, c.length - 1); k++) { c[0] += per; c.sort(function (a, b) { return a - b; }); }
    if (iv("a_weit", 0) === 1) {
        for (var j = 1; j < c.length; j += 2) c[j] += per;
        c.sort(function (a, b) { return a - b; });
    }
    return c;
}
function mittel(c) { var s = 0; c.forEach(function (x) { s += x; }); return s / c.length; }
function naechsterAbstand(a, b) {
    var s = 0;
    a.forEach(function (x) { var d = 1e9; b.forEach(function (y) { d = Math.min(d, Math.abs(x - y)); }); s += d; });
    return s / a.length;
}

// The voicing closest to the last sounding chord, when smooth voicing is on.
var letzteLage = null, letzteRoh = null;
function glatteLage(ak, gesetzt, merken) {
    var roh = ak.c.join(",");
    if (letzteLage === null) { if (merken) { letzteRoh = roh; letzteLage = gesetzt; } return gesetzt; }
    if (roh === letzteRoh) return letzteLage;
    var best = null, bk = 1e18, ziel = mittel(gesetzt);
    for (var u = 0; u < ak.c.length; u++)
        for (var o = -2; o <= 1; o++) {
            var c = umkehren(ak.c, u, ak.per).map(function (x) { return x + o * ak.per; });
            var k = (naechsterAbstand(c, letzteLage) + naechsterAbstand(letzteLage, c)) / 2 + 0.15 * Math.abs(mittel(c) - ziel);
            if (k < bk) { bk = k; best = c; }
        }
    if (merken) { letzteRoh = roh; letzteLage = best; }
    return best;
}

function lage(i, ak, merken) {
    var per = ak.per;
    var mi = modWert(5) / 100 * 3;
    var u = klemm(iv("s" + (i + 1) + "_umk", 0) + (mi < 0 ? -Math.round(-mi) : Math.round(mi)), 0, 3);
    var c = umkehren(ak.c, u, per);
    if (iv("a_glatt", 0) === 1) c = glatteLage(ak, c, merken);
    var mo = modWert(6) / 100 * 2;
    var o = klemm(iv("s" + (i + 1) + "_okt", 0) + (mo < 0 ? -Math.round(-mo) : Math.round(mo)), -2, 2);
    c = c.map(function (x) { return x + o * per; });
    if (iv("a_bass", 0) === 1) c.unshift(ak.basis - per + o * per);
    return c;
}

function tonhoehe(x) {
    var stretch = klemm(klemm(pv("a_spreiz", 100), 90, 110) / 100 + modWert(3) / 100 * 0.1, 0.8, 1.2);
    var f = klemm(pv("g_fremd", 100) + modWert(1), 0, 100) / 100, y = x * stretch;
    if (f !== 1) { var r = Math.round(y / 100) * 100; y = r + f * (y - r); }
    return grundton() + y / 100;
}

// ---- calm ---------------------------------------------------------------------------------

var KOSTEN = null, ruheCache = {}, ruheZahl = 0;
function kostenTabelle() {
    var rat = [];
    function ggt(a, b) { return b ? ggt(b, a % b) : a; }
    for (var q = 1; q <= 32; q++)
        for (var p = q; p <= 4 * q && p <= 32; p++) {
            if (ggt(p, q) !== 1) continue;
            var c = 1200 * Math.log(p / q) / Math.LN2, k = Math.log(p * q) / Math.LN2;
            rat.push([c, k]);
            if (c <= 1200) rat.push([c + 1200, k + 1]);
        }
    KOSTEN = [];
    for (var d = 0; d <= 2400; d += 10) {
        var best = 99;
        rat.forEach(function (r) {
            if (Math.abs(d - r[0]) <= 120) best = Math.min(best, r[1] + Math.min(7, Math.pow((d - r[0]) / 18, 2)));
        });
        KOSTEN.push(best);
    }
}
function kosten(d) {
    d = Math.abs(d);
    if (d > 2400) d = 1200 + ((d - 1200) % 1200);
    var i = Math.floor(d / 10), f = d / 10 - i;
    return i >= KOSTEN.length - 1 ? KOSTEN[KOSTEN.length - 1] : KOSTEN[i] * (1 - f) + KOSTEN[i + 1] * f;
}
function rauheit(f1, f2) {
    var s = 0;
    for (var a = 1; a <= 6; a++)
        for (var b = 1; b <= 6; b++) {
            var x = f1 * a, y = f2 * b, lo = Math.min(x, y), df = Math.abs(x - y);
            var sv = 0.24 / (0.0207 * lo + 18.96);
            s += Math.min(Math.pow(0.88, a - 1), Math.pow(0.88, b - 1)) * (Math.exp(-3.51 * sv * df) - Math.exp(-5.75 * sv * df));
        }
    return s;
}
var RAUH_NORM = null;
function hz(note) { return 440 * Math.pow(2, (note - 69) / 12); }

// 0 wild .. 1 calm, over the chord's cents above a root note.
function ruheAkkord(cents, root) {
    var c = cents.slice().sort(function (a, b) { return a - b; });
    if (c.length < 2) return 1;
    var key = root + ":" + c.join(",");
    if (ruheCache.hasOwnProperty(key)) return ruheCache[key];
    if (!KOSTEN) kostenTabelle();
    if (RAUH_NORM === null) RAUH_NORM = rauheit(hz(60), hz(61));
    var pk = 0, pw = 0, ra = 0, fr = 0, paare = 0;
    for (var i = 0; i < c.length; i++)
        for (var j = i + 1; j < c.length; j++) {
            var d = c[j] - c[i], w = i === 0 ? 1.5 : 1;
            pk += w * kosten(d); pw += w;
            ra += rauheit(hz(root + c[i] / 100), hz(root + c[j] / 100));
            fr += Math.abs(d - Math.round(d / 100) * 100);
            paare++;
        }
    var pair = pk / pw;
    var gef = [];
    c.forEach(function (x) { var y = ((x - c[0]) % 1200 + 1200) % 1200; if (!gef.some(function (g) { return Math.abs(g - y) < 3; })) gef.push(y); });
    var hoehe = 99;
    for (var h = 1; h <= 48 && Math.log(h) / Math.LN2 <= hoehe; h++) {
        var groesste = 0, strafe = 0;
        gef.forEach(function (y) {
            var r = h * Math.pow(2, y / 1200), k = Math.max(1, Math.round(r));
            groesste = Math.max(groesste, k);
            strafe += Math.abs(1200 * Math.log(r / k) / Math.LN2) / 20;
        });
        hoehe = Math.min(hoehe, Math.log(groesste) / Math.LN2 + strafe / gef.length);
    }
    var harm = klemm(0.5 * (pair - 2.6) / (8 - 2.6) + 0.5 * (hoehe - 2.3) / (6 - 2.3), 0, 1);
    var rough = klemm((ra / paare / RAUH_NORM - 0.25) / (0.9 - 0.25), 0, 1);
    var foreign = klemm(fr / paare / 30, 0, 1);
    var r = klemm((1 - 0.65 * harm - 0.45 * rough - 0.03 * foreign - 0.2) / 0.6, 0, 1);
    if (++ruheZahl > 512) { ruheCache = {}; ruheZahl = 0; }
    ruheCache[key] = r;
    return r;
}

// ---- modulation lane -----------------------------------------------------------------------

var modStand = 0, modStufe = -1;
function modBerechnen(k) {
    var len = klemm(iv("m1_len", 8), 1, 8), div = klemm(iv("m1_div", 1), 1, 64) * PULS16;
    var rel = Math.max(0, k - (origin < 0 ? 0 : origin)), st = Math.floor(rel / div) % len;
    var v = pv("m1s" + (st + 1), 0);
    if (iv("m1_ramp", 0) === 1) {
        var n = pv("m1s" + ((st + 1) % len + 1), 0), f = (rel % div) / div;
        v = v + (n - v) * f;
    }
    modStand = klemm(v, -100, 100);
    if (st !== modStufe) { modStufe = st; bildEinmal("mod", st); }
}
function modWert(ziel) { return iv("m1_dest", 0) === ziel ? modStand : 0; }

// ---- voices --------------------------------------------------------------------------------

var V = [], HV = [], rr = 2, bendRange = 48, seqNr = 0;

function midi3(a, b, c) { outlet(0, a); outlet(0, b); outlet(0, c); }

function kanalFrei(ch) {
    for (var i = 0; i < V.length; i++) if (V[i].ch === ch) return false;
    for (var j = 0; j < HV.length; j++) if (HV[j].ch === ch) return false;
    return true;
}

function bendSenden(v) {
    var w = klemm(Math.round(8192 + v.dev / bendRange * 8192), 0, 16383);
    midi3(0xE0 | (v.ch - 1), w & 127, w >> 7);
}

function stimmeAus(v) {
    var i = V.indexOf(v);
    if (i < 0 && HV.indexOf(v) < 0) return;
    midi3(0x80 | (v.ch - 1), v.note, 0);
    if (i >= 0) { V.splice(i, 1); bild("rt", "vox", "off", v.nr); }
    var j = HV.indexOf(v);
    if (j >= 0) HV.splice(j, 1);
    if (V.length === 0 && HV.length === 0) bild("rt", "stand");
}

function stimmeNeu(s, vel, liste, stage, info) {
    if (iv("g_stumm", 0) === 1 || !isFinite(s)) return null;
    while (Math.round(s) < 0) s += 12;
    while (Math.round(s) > 127) s -= 12;
    var note, dev;
    if (iv("g_tuning", 0) === 1) { note = klemm(Math.round(s), 0, 127); dev = 0; }
    else { note = Math.round(s); dev = s - note; }
    while (V.length + HV.length >= MAXSTIMMEN) {
        var alle = V.length ? V : HV, alt = alle[0];
        for (var i = 1; i < alle.length; i++) if (alle[i].nr < alt.nr) alt = alle[i];
        stimmeAus(alt);
    }
    var gleich = V.concat(HV).filter(function (v) { return v.note === note && v.alt; });
    gleich.forEach(stimmeAus);
    var ch = 0;
    for (var k = 0; k < 15; k++) {
        var c = 2 + (rr - 2 + k) % 15;
        if (kanalFrei(c)) { ch = c; break; }
    }
    if (!ch) return null;
    rr = 2 + (ch - 2 + 1) % 15;
    var v = { stage: stage, ch: ch, note: note, dev: dev, vel: vel, nr: ++seqNr, cent: info ? info.cent : 0, alt: false };
    bendSenden(v);
    midi3(0x90 | (ch - 1), note, klemm(Math.round(vel), 1, 127));
    liste.push(v);
    if (liste === V && info)
        bild("rt", "vox", "on", v.nr, stage + 1, info.j, info.n, Math.round(info.cent), Math.round(vel), info.bass ? 1 : 0);
    return v;
}

function alleAus(liste) { liste.slice().forEach(stimmeAus); }

function mpeKonfig() {
    midi3(0xB0, 101, 0); midi3(0xB0, 100, 6); midi3(0xB0, 6, 15); midi3(0xB0, 101, 127); midi3(0xB0, 100, 127);
    for (var ch = 1; ch < 16; ch++) {
        var s = 0xB0 | ch;
        midi3(s, 101, 0); midi3(s, 100, 0); midi3(s, 6, bendRange); midi3(s, 38, 0); midi3(s, 101, 127); midi3(s, 100, 127);
    }
}

// ---- play state ------------------------------------------------------------------------------

var running = false, bpm = 120, origin = -1, stage = 0, stageAb = 0, next = 0, nK = 0;
var EV = [], stageOk = false, ueber = 0, letzterTick = -1, rohLetzter = -1, tickVersatz = 0;
var refOff = null, spaet = 0;
var runde = [], rundePos = 0, braun = 0;
var faecher = [], gleiten = null, polyZ = [], polyV = [];
var tastenGehalten = [], verpasst = [];
var afPlatz = 0, afTakte = 0, afStart = -1, abschnitt = 0;
var fStufe = -1, fTakte = 0, fStart = -1, fGemerkt = null;
var einsp = false, selStage = 0;
var tickFehler = 0;

function pulsLaenge() { return TEILER[klemm(iv("a_teiler", 2), 0, 3)]; }
function laenge() { return klemm(iv("a_len", 4), 1, 16); }
function gate(i) { return klemm(iv("s" + (i + 1) + "_gate", 2), 0, 4); }

function swing(t) {
    var PT = pulsLaenge(), s = klemm(pv("a_swing", 50), 50, 78);
    var q = Math.round((t - origin) / PT);
    return (q % 2 !== 0) ? Math.round((s - 50) / 50 * PT) : 0;
}

function naechste(erste) {
    var N = laenge(), ord = klemm(iv("a_ordnung", 0), 0, 3), kand = 0;
    for (var versuch = 0; versuch < N; versuch++) {
        if (ord === 0) kand = erste && versuch === 0 ? 0 : (erste ? versuch : (stage + 1 + versuch) % N);
        else if (ord === 1) {
            if (!(erste && versuch === 0)) {
                var r = Math.random();
                braun = ((braun + (r < 0.5 ? 1 : r < 0.75 ? 0 : -1)) % N + N) % N;
            } else braun = 0;
            kand = braun;
        } else if (ord === 2) {
            if (erste && versuch === 0 || rundePos >= runde.length || runde.length !== N) { neueRunde(N); }
            kand = runde[rundePos++];
        } else kand = Math.floor(Math.random() * N);
        kand = klemm(kand, 0, N - 1);
        if (iv("s" + (kand + 1) + "_skip", 0) !== 1) return kand;
    }
    return kand;
}
function neueRunde(N) {
    runde = [];
    for (var i = 0; i < N; i++) runde.push(i);
    for (var j = N - 1; j > 0; j--) { var k = Math.floor(Math.random() * (j + 1)), x = runde[j]; runde[j] = runde[k]; runde[k] = x; }
    rundePos = 0;
}

function neustart(k) {
    alleAus(V);
    EV = [];
    faecherAbbrechen();
    gleiten = null;
    origin = k;
    planLeeren();
    refOff = null;
    letzteLage = null;
    besucht = besucht.map(function () { return false; });
    modStufe = -1;
    modBerechnen(k);
    afPlatz = 0; afTakte = 0; afStart = -1;
    fStufe = -1;
    if (iv("f_an", 0) === 1) folgeStart(k);
    ueber = 0;
    pulsImStage = 0;
    letzterPuls = -1;
    if (taktLaeuft()) { stage = -1; next = Infinity; return; }
    stage = naechste(true);
    stageStart(k);
}

// e: the stage's entry of the look-ahead plan, whose rolls it takes.
function stageStart(k, e) {
    var i = stage, extern = taktLaeuft(), PT = extern ? taktAbstand : pulsLaenge();
    var L = extern ? PT : klemm(iv("s" + (i + 1) + "_pulse", 1), 1, 8) * PT, g = gate(i);
    stageAb = k;
    next = extern ? Infinity : k + L;
    if (e) { if (e.akku !== undefined) akkuSetzen(i, e.akku); }
    else if (besucht[i]) akkuSchritt(i);
    besucht[i] = true;
    var chance = klemm(si(i, "chance", 100) + modWert(7), 0, 100);
    stageOk = g !== 0 && (e && e.r !== undefined ? e.r : Math.random() * 100) < chance;
    if (e) planPruefen(e, k);
    EV = [];
    if (!stageOk) {
        if (g === 0) { akkordLoesen(); ueber = 0; }
        zeiger(k, true);
        return;
    }
    ereignissePlanen(i, k, PT, L, stufenAnschlag(i, extern), extern);
    zeiger(k, true);
    ereignisse(k);
}

function stufenAnschlag(i, extern) {
    return klemm(si(i, "vel", 100) * (1 + modWert(8) / 100) * (extern ? akzent : 1), 1, 127);
}

// The attacks of stage i over L ticks from k: one for Single and Hold, ratchets per pulse
// for Multi, every tone in its ratio for Poly. An external clock has no swing.
function ereignissePlanen(i, k, PT, L, vel, extern) {
    var g = gate(i), ende = k + L;
    if (g === 1 || g === 2) EV.push({ t: k + (extern ? 0 : swing(k)), v: vel, pv: -1 });
    else if (g === 3) {
        var r = klemm(iv("s" + (i + 1) + "_ratchet", 1), 1, 4), d = PT / r, pulse = L / PT, an = [];
        for (var q = 0; q < pulse; q++) {
            var start = k + q * PT, sw = extern ? 0 : swing(start);
            for (var j = 0; j < r; j++) {
                var t = Math.round(start + j * d) + sw;
                if (q + 1 < pulse && t >= start + PT) continue;
                if (t >= ende) continue;
                an.push(t);
            }
        }
        var len = Math.max(1, Math.round(d) - Math.max(1, Math.round(d / 4)));
        var slide = iv("s" + (i + 1) + "_slide", 0) === 1;
        an.forEach(function (t, n) {
            EV.push({ t: t, v: vel, pv: -1 });
            var N = n + 1 < an.length ? an[n + 1] : ende;
            if (!(slide && n === an.length - 1)) EV.push({ t: Math.min(t + len, N - 1), v: 0, pv: -1 });
        });
    } else if (g === 4) polyPlanen(i, k, L, vel);
    EV.sort(function (a, b) { return a.t !== b.t ? a.t - b.t : (a.v === 0 ? 0 : 1) - (b.v === 0 ? 0 : 1); });
}

// Stage i's accumulator after one step from alt (undefined: no step).
function akkuNeu(i, alt) {
    var a = iv("s" + (i + 1) + "_akku", 0);
    if (!a) return undefined;
    var G = akkordModus() ? stufenListe(i, akkordListe()).length : skala.n, step = a;
    if (iv("a_akkuzufall", 0) === 1) {
        var w = 1 + Math.floor(Math.random() * Math.abs(a)), r = Math.random();
        step = r < 0.5 ? w * Math.sign(a) : r < 0.8 ? -w * Math.sign(a) : 0;
    }
    return -G + (((alt + step + G) % (2 * G + 1)) + (2 * G + 1)) % (2 * G + 1);
}
function akkuSetzen(i, v) {
    akku[i] = v;
    bild("rt", "akku", i + 1, v);
}
function akkuSchritt(i) {
    var v = akkuNeu(i, akku[i]);
    if (v !== undefined) akkuSetzen(i, v);
}

function polyPlanen(i, k, L, vel) {
    var ak = stufenAkkord(i), c = lage(i, ak), tief = Math.min.apply(null, c);
    var rj = c.map(function (x) { return Math.pow(2, (x - tief) / 1200); }), z = null;
    for (var b = 1; b <= POLY_MAXB; b++) {
        var zz = rj.map(function (r) { return Math.round(b * r); });
        if (Math.max.apply(null, zz) > POLY_MAXZ) break;
        var ok = zz.every(function (x, j) { return x >= 1 && Math.abs(1200 * Math.log(b * rj[j] / x) / Math.LN2) <= POLY_TOL; });
        if (ok) { z = zz; break; }
    }
    if (!z) z = rj.map(function (r) { return klemm(Math.round(4 * r), 1, 32); });
    var rat = klemm(iv("s" + (i + 1) + "_ratchet", 1), 1, 4), fak = POLY_TEMPO[klemm(iv("a_polytempo", 2), 0, 4)];
    var zmax = Math.max.apply(null, z);
    while (rat * fak > 1 && L / (rat * fak) / zmax < 2) { if (fak > 1) fak /= 2; else rat--; }
    var zyklen = rat * fak, Cy = L / zyklen;
    polyZ = c;
    polyV = c.map(function () { return null; });
    if (V.length) alleAus(V);
    z.forEach(function (zj, j) {
        var hits = [];
        for (var q = 0; q < Math.ceil(zyklen); q++)
            for (var m = 0; m < zj; m++) {
                var t = Math.round(k + q * Cy + m * Cy / zj);
                if (t >= k + L || hits.indexOf(t) >= 0) continue;
                hits.push(t);
            }
        var d = Cy / zj, len = Math.max(1, Math.round(d) - Math.max(1, Math.round(d / 4)));
        hits.forEach(function (t, n) {
            EV.push({ t: t, v: vel, pv: j });
            var nx = n + 1 < hits.length ? hits[n + 1] : k + L;
            EV.push({ t: Math.max(t + 1, Math.min(t + len, nx - 1)), v: 0, pv: j });
        });
    });
}

function wechsel(k) {
    var alt = stage, g = gate(alt), slide = iv("s" + (alt + 1) + "_slide", 0) === 1;
    var weiter = V.length > 0 && (g === 2 || (slide && g !== 4) || (!stageOk && g !== 0));
    if (weiter) {
        faecherAbbrechen();
        if (stageOk) ueber = slide && g !== 4 ? 2 : 1;
    } else {
        akkordLoesen();
        ueber = 0;
    }
    EV = [];
    var e = plan.length && plan[0].t === k ? plan.shift() : null;
    if (!e && plan.length) planLeeren();
    stage = e ? e.s : naechste(false);
    stageStart(k, e);
}

// ---- look-ahead plan ---------------------------------------------------------------------------
// While the device leads the link on its own grid, the next stages are rolled up to 96 ticks
// ahead, so that each chord can be announced on the bus before it sounds. A stage started
// from the plan takes its order, chance roll and accumulator step from there.

var PLAN_VORAUS = 96, PLAN_MAX = 64;
var plan = [];                          // {s, t, L, r, akku, ansage}
var planAkku = null, planBesucht = null;

function planAktiv() {
    var r = rolle();
    return running && !taktLaeuft() && (r === 3 || (r === 1 && !leiterAktiv));
}
function planLeeren() { plan = []; planAkku = null; planBesucht = null; }

function planAuffuellen(k) {
    if (!planAktiv() || origin < 0) { if (plan.length) planLeeren(); return; }
    if (!planAkku) { planAkku = akku.slice(); planBesucht = besucht.slice(); }
    var letzte = plan.length ? plan[plan.length - 1] : { s: stage, t: stageAb, L: next - stageAb };
    var t = letzte.t + letzte.L, merk = stage;
    while (t <= k + PLAN_VORAUS && plan.length < PLAN_MAX && isFinite(t)) {
        stage = letzte.s;
        var s = naechste(false);
        stage = merk;
        var e = { s: s, t: t, L: klemm(iv("s" + (s + 1) + "_pulse", 1), 1, 8) * pulsLaenge() };
        if (planBesucht[s]) { var a = akkuNeu(s, planAkku[s]); if (a !== undefined) { planAkku[s] = a; e.akku = a; } }
        planBesucht[s] = true;
        if (gate(s) !== 0) e.r = Math.random() * 100;
        plan.push(e);
        planAnsagen(e, k);
        letzte = e;
        t = e.t + e.L;
    }
}

// The scale step of the scale sequence that will apply at tick t, or null when it stays.
function folgeBei(k, t) {
    if (fStufe < 0 || leiterAktiv) return null;
    var st = fStufe, tk = fTakte, start = fStart, len = klemm(iv("f_len", 1), 1, 8);
    for (var b = (Math.floor(k / BAR) + 1) * BAR; b <= t; b += BAR) {
        if (start < 0) { start = b; continue; }
        if (++tk >= klemm(iv("f" + (st + 1) + "_takte", 4), 1, 16)) { tk = 0; st = (st + 1) % len; }
    }
    return st === fStufe ? null : { skala: klemm(Math.round(pv("f" + (st + 1) + "_skala", 0)), 0, LIB.namen.length - 1), root: pv("f" + (st + 1) + "_root", 0) };
}

// The chord entry e will sound (cents above the root, root note, period, name), under the
// scale the sequence brings by then; null when the stage will not attack.
function planAkkord(e, k) {
    var chance = klemm(si(e.s, "chance", 100) + modWert(7), 0, 100);
    if (gate(e.s) === 0 || e.r === undefined || !(e.r < chance)) return null;
    var f = folgeBei(k, e.t), mSkala = skala, mRoot = P.g_root, mAkku = akku[e.s], aus = null;
    try {
        if (f) { skala = skalaAus(LIB.c[f.skala], LIB.namen[f.skala], f.skala); P.g_root = f.root; }
        if (e.akku !== undefined) akku[e.s] = e.akku;
        var ak = stufenAkkord(e.s), c = lage(e.s, ak, false);
        aus = { c: c.map(function (x) { return Math.round(x * 1000) / 1000; }), root: grundton(), per: ak.per, name: ak.n || skala.name };
    } finally {
        skala = mSkala; P.g_root = mRoot; akku[e.s] = mAkku;
    }
    return aus;
}

function ansageText(a) { return a ? a.root + "|" + a.per + "|" + a.c.join(",") : "-"; }

// "akkord" id t0 role accompanies delay root period count cents... name; count 0: the chord holds.
function planAnsagen(e, k) {
    var a = planAkkord(e, k);
    e.ansage = ansageText(a);
    var w = ["akkord", MEINE_ID, MEIN_T0, rolle(), iv("g_begleiten", 0), Math.max(0, e.t - k)];
    if (a) w = w.concat([a.root, a.per, a.c.length], a.c, [busWort(a.name)]);
    else w = w.concat([grundton(), skala.per, 0, busWort(skala.name)]);
    outlet(1, ...w);   // the native outlet is callable but no Function object
}

// At a planned stage's start: when it plays another chord than was announced, the rest of
// the plan is announced anew (this stage at once).
function planPruefen(e, k) {
    var jetzt = { s: e.s, t: k, r: stageOk ? -1 : undefined, akku: undefined };
    if (ansageText(planAkkord(jetzt, k)) === e.ansage) return;
    planAnsagen(jetzt, k);
    plan.forEach(function (x) { planAnsagen(x, k); });
}

function zuSpaet(t) {
    return spaet + (nK - t) * 60000 / (bpm * GRID) > 30;
}

function ereignisse(k) {
    while (EV.length && EV[0].t <= k) {
        var e = EV.shift();
        if (e.pv >= 0) { polyEreignis(e); continue; }
        if (e.v > 0) {
            if (zuSpaet(e.t)) akkordLoesen();
            else anschlag(e.v, e.t);
        } else akkordLoesen();
    }
}

function polyEreignis(e) {
    var j = e.pv;
    if (polyV[j]) { stimmeAus(polyV[j]); polyV[j] = null; }
    if (e.v <= 0 || zuSpaet(e.t)) return;
    var n = polyZ.length, pos = n > 1 ? j / (n - 1) : 0;
    var vel = klemm(Math.round(e.v * (1 - pv("a_leiser", 0) / 100 * pos)), 1, 127);
    polyV[j] = stimmeNeu(tonhoehe(polyZ[j]) + schwebung(), vel, V, stage, { j: j, n: n, cent: polyZ[j] });
}

function schwebung() {
    var f = klemm(pv("a_schw", 0) + modWert(2) / 100 * 20, 0, 20);
    return iv("a_schwart", 0) === 0 && f > 0 ? (Math.random() * 2 - 1) * f / 100 : 0;
}

function anschlag(v, k) {
    var src = iv("a_akvon", 0);
    if (src === 1 && tastenGehalten.length === 0) {
        if (verpasst.length < 16) verpasst.push({ t: k, v: v, stage: stage });
        alleAus(V);
        return;
    }
    var ak = stufenAkkord(stage), c = lage(stage, ak, true);
    var ziel = c.map(tonhoehe);
    if (src !== 0 && ueber === 1 && V.length === ziel.length &&
        V.every(function (x, j) { return Math.abs(x.note + x.dev - ziel[j]) < 1e-6; })) {
        V.forEach(function (x) { x.stage = stage; });
        return;
    }
    if (ueber === 2 && V.length === ziel.length && iv("g_tuning", 0) === 0) {
        var ok = true, ziele = [];
        V.forEach(function (x, j) {
            var s = ziel[j];
            while (Math.round(s) < 0) s += 12;
            while (Math.round(s) > 127) s -= 12;
            var d = s - x.note;
            if (Math.abs(d) > bendRange) ok = false;
            ziele.push({ v: x, von: x.dev, nach: d });
        });
        if (ok) {
            var dauer = Math.max(8, Math.round(pulsLaenge() / 2));
            gleiten = { ab: k, bis: k + dauer, ziele: ziele };
            V.forEach(function (x, j) { x.stage = stage; x.cent = c[j]; });
            bild("rt", "zeile", stage + 1, c.map(Math.round).join(" "));
            return;
        }
        ueber = 1;
    }
    // A tied change sets the old voices aside: the new ones start before the old ones end.
    var alt = [];
    if (ueber !== 1) alleAus(V);
    else alt = V.slice();
    alt.forEach(function (x) { x.alt = true; });
    akkordAn(stage, c, v, alt);
    ueber = 0;
}

function gleitSchritt(k) {
    if (!gleiten) return;
    var f = klemm((k - gleiten.ab) / (gleiten.bis - gleiten.ab), 0, 1);
    gleiten.ziele.forEach(function (z) {
        if (V.indexOf(z.v) < 0) return;
        z.v.dev = z.von + (z.nach - z.von) * f;
        bendSenden(z.v);
        bild("rt", "gleit", z.v.nr, Math.round(z.v.cent));
    });
    if (f >= 1) gleiten = null;
}

function faecherAbbrechen() {
    faecher.forEach(function (t) { t.cancel(); });
    faecher = [];
}

function akkordLoesen() {
    faecherAbbrechen();
    gleiten = null;
    alleAus(V);
}

var faecherAuf = true;
function akkordAn(i, c, v, alt) {
    var n = c.length, leis = klemm(pv("a_leiser", 0), 0, 30) / 100;
    var f = klemm(pv("a_schw", 0) + modWert(2) / 100 * 20, 0, 20), doppelt = iv("a_schwart", 0) === 1 && f > 0;
    var F = klemm(pv("a_faech", 0) + modWert(4) / 100 * 200, 0, 200);
    var rang = c.map(function (x, j) { return j; }).sort(function (a, b) { return c[a] - c[b]; });
    var anteil = [], richtung = iv("a_faechr", 0);
    var ordnung = rang.slice();
    if (richtung === 1 || (richtung === 2 && !faecherAuf)) ordnung.reverse();
    if (richtung === 3) for (var s = ordnung.length - 1; s > 0; s--) { var q = Math.floor(Math.random() * (s + 1)), x = ordnung[s]; ordnung[s] = ordnung[q]; ordnung[q] = x; }
    faecherAuf = !faecherAuf;
    ordnung.forEach(function (j, r) { anteil[j] = n > 1 ? r / (n - 1) : 0; });
    alt = alt.slice().sort(function (a, b) { return a.note - b.note; });
    bild("rt", "zeile", i + 1, c.map(Math.round).join(" "));
    var bass = iv("a_bass", 0) === 1;
    var spielen = function (j) {
        var pos = n > 1 ? j / (n - 1) : 0, vel = klemm(Math.round(v * (1 - leis * pos)), 1, 127);
        var s = tonhoehe(c[j]), info = { j: j, n: n, cent: c[j], bass: bass && j === 0 };
        if (doppelt) { stimmeNeu(s - f / 100, vel, V, i, info); stimmeNeu(s + f / 100, vel, V, i, info); }
        else stimmeNeu(s + (f > 0 ? (Math.random() * 2 - 1) * f / 100 : 0), vel, V, i, info);
        if (alt.length) stimmeAus(alt.shift());
    };
    var spaeter = [];
    for (var j = 0; j < n; j++) {
        var d = Math.round(F * anteil[j]);
        if (d <= 0) spielen(j);
        else spaeter.push({ j: j, d: d });
    }
    spaeter.forEach(function (e, idx) {
        var t = new Task(function () {
            var w = faecher.indexOf(t);
            if (w >= 0) faecher.splice(w, 1);
            if (!running || __now - (start + e.d) > 30) return;
            spielen(e.j);
            if (idx === spaeter.length - 1) alleAus(alt);
        });
        var start = __now;
        faecher.push(t);
        t.schedule(e.d);
    });
    if (!spaeter.length) alt.slice().forEach(stimmeAus);
}

function zeiger(k, sofort) {
    if (!sofort && k % 12 !== 0) return;
    var PT = pulsLaenge(), pulse = klemm(iv("s" + (stage + 1) + "_pulse", 1), 1, 8);
    bildEinmal("pos", stage + 1, Math.floor((k - stageAb) / PT), pulse, Math.round(PT * 60000 / (bpm * GRID)));
}

// ---- sequences by bars -----------------------------------------------------------------------

function taktStrich(k) { return k % BAR === 0; }

function folgeStart(k) {
    fGemerkt = { skala: pv("g_skala", 0), root: pv("g_root", 0) };
    fStufe = 0; fTakte = 0; fStart = -1;
    folgeAnwenden();
    if (taktStrich(k)) fStart = k;
}
function folgeAnwenden() {
    if (leiterAktiv) return;
    var n = fStufe + 1;
    setzeEigen("g_skala", pv("f" + n + "_skala", 0));
    setzeEigen("g_root", pv("f" + n + "_root", 0));
    bildEinmal("folge", fStufe);
}
function folgeTick(k) {
    if (fStufe < 0 || !taktStrich(k)) return;
    if (fStart < 0) { fStart = k; return; }
    fTakte++;
    if (fTakte >= klemm(iv("f" + (fStufe + 1) + "_takte", 4), 1, 16)) {
        fTakte = 0;
        fStufe = (fStufe + 1) % klemm(iv("f_len", 1), 1, 8);
        folgeAnwenden();
    }
}
function folgeEnde() {
    if (fStufe < 0) return;
    fStufe = -1;
    if (fGemerkt) { setzeEigen("g_skala", fGemerkt.skala); setzeEigen("g_root", fGemerkt.root); }
    fGemerkt = null;
    bildEinmal("folge", -1);
}

function akkordFolgeTick(k) {
    var src = iv("a_akvon", 0);
    if (src !== 2 && src !== 3) { quelleWert = null; return; }
    var n = klemm(iv("t_len", 4), 1, 8), alt = quelleWert;
    if (src === 3 && wendril && abschnitt >= 1) afPlatz = (abschnitt - 1) % n;
    else if (taktStrich(k)) {
        if (afStart < 0) afStart = k;
        else if (++afTakte >= klemm(iv("t" + (afPlatz + 1) + "_takte", 1), 1, 16)) { afTakte = 0; afPlatz = (afPlatz + 1) % n; }
    }
    quelleWert = iv("t" + (afPlatz + 1) + "_platz", 0);
    bildEinmal("afplatz", afPlatz + 1, afTakte + 1, src === 3 ? 1 : 0);
    if (alt !== null && alt !== quelleWert && stageOk && (gate(stage) === 1 || gate(stage) === 2) && V.length && k > stageAb) {
        ueber = 1;
        anschlag(si(stage, "vel", 100), k);
    }
}

// ---- clock --------------------------------------------------------------------------------

function pos(n) {
    if (!running || !init) return;
    n = Number(n);
    if (n !== n) return;
    if (rohLetzter >= 0 && n < rohLetzter) tickVersatz += rohLetzter - n + 1;
    rohLetzter = n;
    var k = n + tickVersatz;
    nK = k;
    var off = __now - k * 60000 / (bpm * GRID);
    if (refOff === null || off < refOff) refOff = off;
    spaet = off - refOff;
    if (origin < 0 || k - letzterTick > GRID) {
        letzterTick = k;
        try { neustart(k); } catch (e) { tickFehler++; }
        return;
    }
    for (var t = Math.max(letzterTick + 1, k - 16); t <= k; t++) {
        try { tickVerarbeiten(t); } catch (e) { tickFehler++; }
    }
    letzterTick = k;
}

function tickVerarbeiten(k) {
    uebergangTick(k);
    folgeTick(k);
    modBerechnen(k);
    driftTick(k);
    akkordFolgeTick(k);
    if (taktLaeuft()) { if (plan.length) planLeeren(); taktTick(k); return; }
    planAuffuellen(k);
    if (k >= next) { wechsel(k); return; }
    ereignisse(k);
    if (k % 4 === 0) gleitSchritt(k);
    zeiger(k, false);
}

function driftTick(k) {
    var w = iv("a_wand", 0);
    if (!w || !taktStrich(k) || k === origin) return;
    var alle = [1, 2, 4, 8][w - 1];
    if (Math.round((k - origin) / BAR) % alle !== 0 || pv(SPERRE_VON["s1_stufe"], 0) >= 0.5) return;
    var kand = [];
    for (var i = 0; i < laenge(); i++)
        if (iv("s" + (i + 1) + "_skip", 0) !== 1) { kand.push([i, 1]); kand.push([i, -1]); }
    for (var s = kand.length - 1; s > 0; s--) { var q = Math.floor(Math.random() * (s + 1)), x = kand[s]; kand[s] = kand[q]; kand[q] = x; }
    var hoch = akkordModus() ? akkordListe().length - 1 : 14, tief = akkordModus() ? 0 : -7;
    for (var t = 0; t < Math.min(3, kand.length); t++) {
        var i2 = kand[t][0], alt = iv("s" + (i2 + 1) + "_stufe", 0), neu = alt + kand[t][1];
        if (neu < tief || neu > hoch) continue;
        var ra = ruheVon(i2, alt), rn = ruheVon(i2, neu);
        if (rn >= ra) { setzeEigen("s" + (i2 + 1) + "_stufe", neu); return; }
    }
}

function ruheVon(i, wert) {
    var ak = stufenAkkord(i, wert);
    return ruheAkkord(lage(i, ak), grundton());
}

// ---- transport and host calls -----------------------------------------------------------

function tempo(x) {
    x = Number(x);
    bpm = x > 0 && x === x ? x : 120;
    refOff = null;
    bildEinmal("bpm", bpm);
}

function zeit(num, den) {
    num = Number(num); den = Number(den);
    if (num >= 1 && num <= 32 && den >= 1 && den <= 64) BAR = Math.round(num * 4 / den * GRID);
}

function run(v) {
    var an = Number(v) !== 0;
    if (an === running) return;
    running = an;
    if (an) {
        hoerEnde();
        origin = -1; EV = []; letzterTick = -1; rohLetzter = -1; tickVersatz = 0; pulsQ = [];
        mpeKonfig();
        akku = akku.map(function () { return 0; });
        bild("rt", "akku", 0, 0);
        if (wendril) frageSenden();
    } else {
        akkordLoesen();
        EV = [];
        planLeeren();
        uebergangFertig();
        folgeEnde();
        origin = -1;
        bildEinmal("pos", 0, -1, 1, 500);
    }
    bildEinmal("run", an ? 1 : 0);
}

function p(id, v) {
    if (id === undefined) return;
    id = String(id);
    v = Number(v);
    if (v !== v) return;
    if (leiterAktiv && (id === "g_root" || id === "g_okt" || id === "g_skala") && P[id] === v) return;
    var alt = P[id];
    P[id] = v;
    if (!init || alt === v) return;
    if (plan.length && /^(s\d+_(pulse|skip|akku)$|a_len$|a_teiler$|a_ordnung$|a_akkuzufall$|g_sync$|g_folgen$)/.test(id)) planLeeren();
    if (id === "g_skala") { skalaLaden(v); bild("p", id, v); }
    else if (id === "g_fremd") bild("p", id, v);
    else if (id === "g_bend") {
        bendRange = BENDS[klemm(Math.round(v), 0, 3)];
        mpeKonfig();
        V.concat(HV).forEach(bendSenden);
    } else if (id === "g_tuning") { alleAus(V); alleAus(HV); }
    else if (id === "a_len") { if (stage >= laenge()) stage = 0; }
    else if (id === "a_ordnung") runde = [];
    else if (id === "a_vmin" && v > pv("a_vmax", 110)) P.a_vmax = v;
    else if (id === "a_vmax" && v < pv("a_vmin", 60)) P.a_vmin = v;
    else if (id === "g_stumm" && v >= 0.5) {
        alleAus(V); alleAus(HV);
        for (var ch = 0; ch < 16; ch++) midi3(0xB0 | ch, 123, 0);
    } else if (id === "g_folgen" || id === "g_sync") { leiterNeu(); if (wendril || v >= 0.5) frageSenden(); }
    else if (id === "a_spreiz") {
        var t = new Task(retune);
        t.schedule(20);
    }
}

function retune() {
    V.forEach(function (x) {
        var s = tonhoehe(x.cent);
        if (Math.abs(s - x.note) <= bendRange) { x.dev = s - x.note; bendSenden(x); bild("rt", "gleit", x.nr, Math.round(x.cent)); }
    });
}

// MIDI input, one byte per call.
var laufStatus = 0, datenBytes = [];
function msg_int(b) {
    b = Number(b) & 0xFF;
    if (b >= 0xF8) return;
    if (b >= 0x80) {
        laufStatus = b < 0xF0 ? b : 0;
        datenBytes = [];
        return;
    }
    if (!laufStatus) return;
    var art = laufStatus & 0xF0;
    if (art === 0xC0 || art === 0xD0) return;
    datenBytes.push(b);
    if (datenBytes.length < 2) return;
    var d1 = datenBytes[0], d2 = datenBytes[1];
    datenBytes = [];
    if (art === 0x90 && d2 > 0) taste(d1, true);
    else if (art === 0x80 || art === 0x90) taste(d1, false);
}

function taste(k, an) {
    var w = tastenGehalten.indexOf(k);
    if (w >= 0) tastenGehalten.splice(w, 1);
    if (an) tastenGehalten.push(k);
    if (einsp) { if (an) einspielen(k); return; }
    if (iv("a_akvon", 0) === 1 && running) {
        if (an) tastenAkkord(k);
        else if (!tastenGehalten.length) { quelleWert = null; akkordLoesen(); }
        return;
    }
    if (!an) { if (!running) hoerEnde(); return; }
    setzeEigen("g_root", ((k % 12) + 12) % 12);
    setzeEigen("g_okt", klemm(Math.floor(k / 12) - 2, 0, 8));
    if (!running) hoerStage(stage, true);
}

// The slot (chord mode) or degree whose root lies nearest the key.
function nachTaste(k, eigene) {
    var ziel = (k - grundton()) * 100, best = 0, bd = 1e9;
    if (akkordModus()) {
        var liste = akkordListe();
        liste.forEach(function (f, j) {
            var d = Math.abs(((ziel - f.s) % skala.per + skala.per * 1.5) % skala.per - skala.per / 2);
            if (d < bd - 1e-9 || (Math.abs(d - bd) < 1e-9 && Math.abs(j - eigene) < Math.abs(best - eigene))) { bd = d; best = j; }
        });
        return best;
    }
    return naechsteStufe(ziel).t;
}

function tastenAkkord(k) {
    quelleWert = nachTaste(k, stufenWert(stage));
    for (var i = 0; i < verpasst.length; i++)
        if (nK - verpasst[i].t <= 12) { anschlag(verpasst[i].v, nK); break; }
    verpasst = [];
    if (V.length) { ueber = 1; anschlag(si(stage, "vel", 100), nK); }
}

function einspielen(k) {
    var i = selStage;
    var v = klemm(nachTaste(k, iv("s" + (i + 1) + "_stufe", 0)), -24, 36);
    if (!gesperrt("s" + (i + 1) + "_stufe")) {
        undoMerken("step");
        setzeEigen("s" + (i + 1) + "_stufe", v);
    }
    selStage = selStage + 1 < laenge() && selStage < laenge() ? selStage + 1 : 0;
    bild("rt", "sel", selStage + 1);
    if (!running) hoerStage(i, false);
}

// ---- preview ---------------------------------------------------------------------------------

var hoerTask = null;
function hoerEnde() {
    if (hoerTask) { hoerTask.cancel(); hoerTask = null; }
    alleAus(HV);
}
function hoerStage(i, halten) {
    hoerEnde();
    var c = lage(i, stufenAkkord(i)), vel = si(i, "vel", 100);
    c.forEach(function (x) { stimmeNeu(tonhoehe(x), vel, HV, i, null); });
    if (!halten) { hoerTask = new Task(hoerEnde); hoerTask.schedule(HOER_MS); }
}
function hoer(t, i, v) {
    if (t === "tak") {
        var e = skala.idx !== undefined ? LIB.eintrag[skala.idx] : null, f = e && FORMEN[e.kacheln[Number(i)]];
        if (!f) return;
        hoerEnde();
        f.c.forEach(function (x) { stimmeNeu(tonhoehe(x), 100, HV, 0, null); });
        hoerTask = new Task(hoerEnde); hoerTask.schedule(HOER_MS);
        return;
    }
    if (running) return;
    i = klemm(Math.round(Number(i)), 1, NSTAGE);
    P["s" + i + "_stufe"] = Number(v);
    hoerStage(i - 1, false);
}
function hoerlos() { if (!running) hoerEnde(); }

function panik() {
    alleAus(HV); alleAus(V);
    faecherAbbrechen();
    gleiten = null;
    EV = [];
    for (var ch = 0; ch < 16; ch++) midi3(0xB0 | ch, 123, 0);
}

// ---- leader and clock link -------------------------------------------------------------------

var MEINE_ID = (Math.floor(Math.random() * 1e9) ^ (Date.now() & 0xFFFF)) >>> 0;
// Each instance is told an id of its own; two copies never share one on the link.
if (typeof __geraetId === "number" && __geraetId > 0) MEINE_ID = ((MEINE_ID ^ __geraetId) & 0x3FFFFFFF) >>> 0;
var MEIN_T0 = Math.floor((Date.now() - Date.UTC(2026, 0, 1)) / 100);
var leiter = {};         // id -> announcement
var wendril = null;
var trackName = "";

// Asking for the leader: a known wendril must answer within 3 s; after three unanswered
// questions it is forgotten, and the question goes on every 4 s for two minutes.
var frageTask = null, frageOffen = 0, sucheRest = 0;
function frageSenden() {
    outlet(1, "frage", MEINE_ID);
    if (!wendril) return;
    frageOffen = 3;
    frageZeit(3000);
}
function frageZeit(ms) {
    if (!frageTask) frageTask = new Task(frageFaellig);
    frageTask.schedule(ms);
}
function frageFaellig() {
    if (frageOffen > 0) {
        if (--frageOffen > 0) { outlet(1, "frage", MEINE_ID); frageZeit(3000); return; }
        if (wendril) { delete leiter[wendril.id]; wendril = null; abschnitt = 0; leiterNeu(); }
        sucheRest = 30;
    }
    if (sucheRest > 0 && !wendril) { sucheRest--; outlet(1, "frage", MEINE_ID); frageZeit(4000); }
}
function bestaetigt() { frageOffen = 0; sucheRest = 0; }
function taktHoerer() { outlet(1, "takthoerer", MEINE_ID, "VYXS_Amdrel", busWort(trackName)); }
function busWort(t) { return String(t).replace(/[ ,;]/g, "_"); }

function rolle() {
    if (iv("g_folgen", 1) === 1 && wendril) return 2;
    return klemm(iv("g_sync", 3), 0, 3);
}

function leiterNeu() {
    var r = rolle(), gewinner = null;
    if (r === 2 && wendril) gewinner = leiter[wendril.id] || null;
    else if (r === 1 || r === 2) {
        var kand = [];
        for (var id in leiter) {
            if (!leiter.hasOwnProperty(id)) continue;
            if (wendril && String(id) === String(wendril.id) && iv("g_folgen", 1) !== 1) continue;
            kand.push(leiter[id]);
        }
        if (r === 1) kand.push({ selbst: true, rolle: 1, t0: MEIN_T0, id: MEINE_ID });
        kand.sort(function (a, b) {
            return ((b.rolle === 3) - (a.rolle === 3)) || (a.t0 - b.t0) || (Number(a.id) - Number(b.id));
        });
        gewinner = kand.length && !kand[0].selbst ? kand[0] : null;
    }
    if (gewinner && gewinner.per <= 0) gewinner = null;
    var vorher = leiterAktiv;
    if (gewinner === vorher) return;
    if (gewinner && vorher && gewinner.c.join() === vorher.c.join() && gewinner.root === vorher.root && gewinner.name === vorher.name) {
        leiterAktiv = gewinner;
        return;
    }
    leiterAktiv = gewinner;
    if (gewinner) skala = skalaAus(gewinner.c, gewinner.name, undefined);
    else skala = eigeneSkala;
    listenCache = {};
    bildEinmal("link", gewinner ? 1 : 0);
    bildEinmal("slim", gewinner ? 1 : 0, gewinner ? gewinner.quelle : "", gewinner ? gewinner.name : "");
}

function zahlWort(w) { var x = Number(w); return typeof w === "number" || (w !== "" && x === x) ? x : NaN; }

function fronwy() {
    if (!init) return;
    var w = Array.prototype.slice.call(arguments), art = String(w[0]);
    if (art === "wendril") {
        var id = String(w[1]), sec = zahlWort(w[2]);
        var neu = { id: id, section: sec, count: zahlWort(w[3]), label: w.length > 4 ? String(w[4]) : "" };
        bestaetigt();
        if (wendril && wendril.id === neu.id && wendril.section === neu.section && wendril.label === neu.label) return;
        wendril = neu;
        if (sec >= 1) abschnitt = sec;
        leiterNeu();
    } else if (art === "leiter") {
        var l = leiterLesen(w);
        if (!l) return;
        if (wendril && l.id === wendril.id && iv("g_folgen", 1) !== 1) return;
        if (wendril && l.id === wendril.id) bestaetigt();
        var alt = leiter[l.id];
        if (alt && alt.c.join() === l.c.join() && alt.root === l.root && alt.name === l.name) return;
        leiter[l.id] = l;
        leiterNeu();
    } else if (art === "leiterweg" || art === "weg") {
        var wid = String(w[1]);
        if (art === "leiterweg" && wendril && wid === wendril.id && iv("g_folgen", 1) !== 1) return;
        delete leiter[wid];
        if (art === "weg" && wendril && wid === wendril.id) { wendril = null; abschnitt = 0; }
        if (art === "weg" && wid === String(taktMeister)) taktEnde();
        leiterNeu();
    } else if (art === "frage") {
        taktHoerer();
    } else if (art === "taktfrage") {
        taktHoerer();
    } else if (art === "taktgeber") {
        var an = zahlWort(w[2]);
        if (an && !(w.length > 3 && String(w[3]) !== String(MEINE_ID))) {
            if (String(taktMeister) !== String(w[1])) { taktMeister = String(w[1]); pulsQ = []; if (running) origin = -1; }
        } else if (!an && String(w[1]) === String(taktMeister)) taktEnde();
    } else if (art === "puls") {
        pulsEinreihen(w);
    }
}
var taktMeister = 0;

// The drum circle's clock: while Follow is on and a master is known, its pulses move the
// stages instead of the own grid.
var pulsQ = [], pulsImStage = 0, akzent = 1, taktAbstand = 48, letzterPuls = -1;
function taktLaeuft() { return iv("g_folgen", 1) === 1 && !!taktMeister; }
function pulsEinreihen(w) {
    if (!running || String(w[1]) !== String(taktMeister)) return;
    var t = nK + Math.round(zahlWort(w[2]) * GRID / 480), vel = zahlWort(w[4]);
    if (t !== t || pulsQ.some(function (q) { return Math.abs(q.t - t) <= 1; })) return;
    pulsQ.push({ t: t, vel: vel === vel ? vel : 127 });
    pulsQ.sort(function (a, b) { return a.t - b.t; });
    if (pulsQ.length > 64) pulsQ.length = 64;
}
function taktEnde() {
    taktMeister = 0;
    pulsQ = [];
    if (running) origin = -1;   // back on the own grid from the next tick
}
function taktTick(k) {
    while (pulsQ.length && pulsQ[0].t <= k) taktPuls(k, pulsQ.shift().vel);
    ereignisse(k);
    if (k % 4 === 0) gleitSchritt(k);
}
function taktPuls(k, vel) {
    akzent = klemm(vel, 0, 127) / 127;
    if (letzterPuls >= 0 && k > letzterPuls) taktAbstand = Math.max(1, k - letzterPuls);
    letzterPuls = k;
    if (stage < 0) { stage = naechste(true); pulsImStage = 1; stageStart(k); return; }
    if (pulsImStage < klemm(iv("s" + (stage + 1) + "_pulse", 1), 1, 8)) {
        pulsImStage++;
        stageAb = k;
        var g = gate(stage);
        if (stageOk && (g === 3 || g === 4)) {
            EV = [];
            ereignissePlanen(stage, k, taktAbstand, taktAbstand, stufenAnschlag(stage, true), true);
            ereignisse(k);
        }
        return;
    }
    pulsImStage = 1;
    wechsel(k);
}

// words: "leiter", id, t0, role, kind, delay, root, period, count, cents..., source, track, name
function leiterLesen(w) {
    var id = String(w[1]), t0 = zahlWort(w[2]), r = zahlWort(w[3]), kind = zahlWort(w[4]);
    var verz = zahlWort(w[5]), root = zahlWort(w[6]), per = zahlWort(w[7]), n = zahlWort(w[8]);
    if ([t0, r, kind, verz, root, per, n].some(function (x) { return x !== x; })) return null;
    if (n < 1 || n > 128 || Math.round(n) !== n || (kind !== 0 && kind !== 1)) return null;
    if (w.length < 9 + n) return null;
    var c = [];
    for (var i = 0; i < n; i++) { var x = zahlWort(w[9 + i]); if (x !== x) return null; c.push(x); }
    var rest = w.slice(9 + n).map(String);
    var name = rest.length >= 3 ? rest.slice(2).join(" ").replace(/_/g, " ") : "";
    return { id: id, t0: t0, rolle: r, per: per, root: Math.round(root), c: c, quelle: (rest[0] || "").replace(/_/g, " "),
             spur: (rest[1] || "").replace(/_/g, " "), name: name };
}

function spurNamePruefen() {
    var roh = "";
    try { var a = new LiveAPI("this_device"); var n = a.get("name"); roh = n ? String(n[0]) : ""; } catch (e) {}
    var t = roh.replace(/[^\x20-\x7E\u00C0-\u024F]/g, "").replace(/[,;"\\]/g, " ").replace(/ +/g, " ").trim();
    if (t.length > 16) t = t.slice(0, 15) + "\u2026";
    if (t !== trackName) { trackName = t; if (init) taktHoerer(); }
}

// ---- presets, locks and undo ---------------------------------------------------------------

var eigenePresets = [];
var gewaehlt = 0, gruppe = 1, nameFeld = "";
var undoRing = [], redoRing = [];
var AUSSER = {};

function werk() { return new Dict("presets").get("werk"); }
function presetListe() {
    return werk().map(function (x) { return { n: x.n, b: x.b }; }).concat(eigenePresets.map(function (x) { return { n: x.n, b: x.b }; }));
}

function werteStand() {
    var w = {};
    KONFIG.params.forEach(function (id) { if (!AUSSER[id]) w[id] = P[id]; });
    return w;
}
function undoMerken(name) {
    undoRing.push({ n: name, w: werteStand(), p: gewaehlt });
    if (undoRing.length > 20) undoRing.shift();
    redoRing = [];
    bild("rt", "undo", undoRing.length, redoRing.length);
}
function schnappZurueck(von, nach) {
    if (!von.length) return;
    var s = von.pop();
    nach.push({ n: s.n, w: werteStand(), p: gewaehlt });
    if (nach.length > 20) nach.shift();
    for (var id in s.w) if (s.w.hasOwnProperty(id) && !gesperrt(id) && s.w[id] !== undefined) setzeEigen(id, s.w[id]);
    gewaehlt = s.p;
    bild("rt", "undo", undoRing.length, redoRing.length);
}
function rueckgaengig() { schnappZurueck(undoRing, redoRing); }
function wieder() { schnappZurueck(redoRing, undoRing); }
var mausStand = null, mausZeit = -1e9;
function maus(an) {
    if (Number(an) === 1) {
        if (__now - mausZeit > 400) mausStand = { w: werteStand(), p: gewaehlt };
        return;
    }
    mausZeit = __now;
    if (!mausStand) return;
    var jetzt = werteStand(), anders = false;
    for (var id in jetzt) if (jetzt[id] !== mausStand.w[id]) anders = true;
    if (anders) {
        undoRing.push({ n: "edit", w: mausStand.w, p: mausStand.p });
        if (undoRing.length > 20) undoRing.shift();
        redoRing = [];
        bild("rt", "undo", undoRing.length, redoRing.length);
    }
    mausStand = null;
}

// A preset moving in over bars: continuous keys glide every 24 ticks, the others jump at the end.
var uebergang = null;
var UEBER_TAKTE = [0, 1, 2, 4, 8, 0];
function stetigerKey(id) {
    return /^s\d+_chance$/.test(id) || /^m1s\d$/.test(id) ||
        ["g_fremd", "a_spreiz", "a_schw", "a_faech", "a_leiser"].indexOf(id) >= 0;
}

function preset(i) {
    var liste = werk().concat(eigenePresets);
    i = Math.round(Number(i));
    if (!(i >= 0 && i < liste.length)) return;
    var pr = liste[i], std = new Dict("presets").get("std"), ziele = {};
    uebergangFertig();
    undoMerken("preset");
    KONFIG.params.forEach(function (id) {
        if (AUSSER[id] || gesperrt(id)) return;
        var ziel = pr.w.hasOwnProperty(id) ? pr.w[id] : std[id];
        if (ziel !== undefined && ziel !== P[id]) ziele[id] = ziel;
    });
    gewaehlt = i;
    var art = klemm(iv("g_uebergang", 0), 0, 5);
    if (art === 0 || !running) {
        for (var id in ziele) setzeEigen(id, ziele[id]);
        return;
    }
    var ab = Math.ceil(nK / BAR) * BAR, von = {};
    for (var k in ziele) von[k] = pv(k, 0);
    uebergang = { ab: ab, bis: ab + UEBER_TAKTE[art] * BAR, von: von, ziele: ziele };
}

function uebergangTick(k) {
    var u = uebergang;
    if (!u || k < u.ab) return;
    if (k >= u.bis) { uebergangFertig(); return; }
    if ((k - u.ab) % 24 !== 0) return;
    var f = (k - u.ab) / (u.bis - u.ab);
    for (var id in u.ziele)
        if (stetigerKey(id) && !gesperrt(id)) setzeEigen(id, u.von[id] + (u.ziele[id] - u.von[id]) * f);
}

function uebergangFertig() {
    var u = uebergang;
    uebergang = null;
    if (u) for (var id in u.ziele) if (!gesperrt(id)) setzeEigen(id, u.ziele[id]);
}

function menueZeilen(g) {
    var gr = new Dict("presets").get("gruppen")[g], liste = werk();
    if (!gr) return [];
    if (gr.eigene) return eigenePresets.map(function (x, j) { return liste.length + j; });
    if (gr.alle) {
        var z = [];
        new Dict("presets").get("gruppen").forEach(function (h) {
            if (h.alle || h.eigene || !h.i || !h.i.length) return;
            z.push(-1);
            h.i.forEach(function (x) { z.push(x); });
        });
        if (eigenePresets.length) { z.push(-1); eigenePresets.forEach(function (x, j) { z.push(liste.length + j); }); }
        return z;
    }
    return gr.i.slice();
}
function pwahl(row) { var z = menueZeilen(gruppe), x = z[Math.round(row) - 1]; if (x !== undefined && x >= 0) preset(x); }
function pgruppe(i) { gruppe = klemm(Math.round(i), 0, 15); }
function pschritt(d) {
    var z = menueZeilen(gruppe).filter(function (x) { return x >= 0; });
    if (!z.length) return;
    var at = z.indexOf(gewaehlt);
    preset(z[((at < 0 ? (d > 0 ? -1 : 0) : at) + d + z.length) % z.length]);
}
function pvor() { pschritt(1); }
function pzurueck() { pschritt(-1); }
function pbladen(i) { preset(i); }
function pname() {
    var w = Array.prototype.slice.call(arguments).map(String);
    if (w[0] === "text") w.shift();
    nameFeld = w.join(" ").replace(/,/g, "\u00b7").replace(/^\u2605/, "");
}
function pneu() {
    if (uebergang) return;
    var w = werteStand(), name = nameFeld;
    if (!name) { var n = 1; while (eigenePresets.some(function (x) { return x.n === "Preset " + n; })) n++; name = "Preset " + n; }
    if (werk().some(function (x) { return x.n === name; })) name = "Copy of " + name;
    var d = new Date(Date.now()), zw = function (x) { return (x < 10 ? "0" : "") + x; };
    var b = "saved " + d.getUTCFullYear() + "-" + zw(d.getUTCMonth() + 1) + "-" + zw(d.getUTCDate()) + " " + zw(d.getUTCHours()) + ":" + zw(d.getUTCMinutes());
    var alt = eigenePresets.findIndex(function (x) { return x.n === name; });
    var e = { n: name, b: b, w: w };
    if (alt >= 0) eigenePresets[alt] = e; else eigenePresets.push(e);
    gewaehlt = werk().length + (alt >= 0 ? alt : eigenePresets.length - 1);
    presetsSchreiben();
}
function pspeichern() {
    if (uebergang) return;
    var j = gewaehlt - werk().length;
    if (j < 0 || j >= eigenePresets.length) { pneu(); return; }
    eigenePresets[j].w = werteStand();
    presetsSchreiben();
}
function eigenesLoeschen(j) {
    var x = eigenePresets.splice(j, 1)[0];
    geloeschtePresets.push({ n: x.n, b: x.b, w: x.w, geloescht: Date.now() });
    if (geloeschtePresets.length > 50) geloeschtePresets.shift();
    var g = werk().length;
    if (gewaehlt > g + j) gewaehlt--;
    else if (gewaehlt === g + j) gewaehlt = Math.min(gewaehlt, g + eigenePresets.length - 1);
    presetsSchreiben();
}
function pbloeschen(i) { var j = Math.round(i) - werk().length; if (j >= 0 && j < eigenePresets.length) eigenesLoeschen(j); }
var loeschZeit = -1e9;
function ploeschen() {
    var j = gewaehlt - werk().length;
    if (j < 0 || j >= eigenePresets.length) return;
    if (__now - loeschZeit > 6000) { loeschZeit = __now; return; }
    eigenesLoeschen(j);
    loeschZeit = -1e9;
}

// ---- the own presets file and the blocked chord forms ----------------------------------------

var PRESET_DATEI = "VYX Amdrel-Presets.json", SPERR_DATEI = "VYX Amdrel-Akkordsperre.json";
var geloeschtePresets = [];
var presetDateiText = null;     // the text as last read or written; another text there blocks saving
var presetDateiKaputt = false;  // read damaged: the old text is kept aside before the next write

function dateiLesen(pfad) {
    var f = new File(pfad, "read");
    if (!f.isopen) return null;
    var t = f.readstring(f.eof);
    f.close();
    return t;
}
// Writes in pieces of 4000 characters and reads the file back; false when it differs.
function dateiSchreiben(pfad, text) {
    var f = new File(pfad, "write");
    if (!f.isopen) return false;
    f.eof = 0;
    for (var i = 0; i < text.length;) {
        var n = Math.min(4000, text.length - i), c = text.charCodeAt(i + n - 1);
        if (n > 1 && c >= 0xD800 && c < 0xDC00) n--;   // keep a surrogate pair in one piece
        f.writestring(text.substr(i, n));
        i += n;
    }
    f.close();
    return dateiLesen(pfad) === text;
}
function zeitStempel() {
    var d = new Date(Date.now()), zw = function (x) { return (x < 10 ? "0" : "") + x; };
    return d.getUTCFullYear() + zw(d.getUTCMonth() + 1) + zw(d.getUTCDate()) + "-" + zw(d.getUTCHours()) + zw(d.getUTCMinutes()) + zw(d.getUTCSeconds());
}
// A copy of text beside the presets file, under the first free of 999 names; false when none is free
// or the copy does not read back.
function sicherungAnlegen(text, art) {
    var stamm = PRESET_DATEI.replace(/\.json$/, "") + art + zeitStempel();
    for (var k = 1; k <= 999; k++) {
        var name = stamm + (k > 1 ? "-" + k : "") + ".json";
        if (dateiLesen(name) !== null) continue;
        return dateiSchreiben(name, text);
    }
    return false;
}

function presetSauber(x) {
    if (!x || typeof x !== "object" || typeof x.n !== "string" || !x.n || !x.w || typeof x.w !== "object" || Array.isArray(x.w)) return null;
    var w = {};
    for (var id in x.w)
        if (x.w.hasOwnProperty(id) && PDEF.hasOwnProperty(id) && typeof x.w[id] === "number" && isFinite(x.w[id])) w[id] = x.w[id];
    var e = { n: x.n, b: typeof x.b === "string" ? x.b : "", w: w };
    if (typeof x.geloescht === "number") e.geloescht = x.geloescht;
    return e;
}
function sauberListe(a) {
    var aus = [];
    (Array.isArray(a) ? a : []).forEach(function (x) { var e = presetSauber(x); if (e) aus.push(e); });
    return aus;
}
// The whole objects of the array under key in a damaged text, each read on its own.
function objekteRetten(text, key) {
    var at = text.indexOf('"' + key + '"'), aus = [];
    if (at < 0) return aus;
    var i = text.indexOf("[", at);
    if (i < 0) return aus;
    var tiefe = 0, inText = false, flucht = false, anfang = -1;
    for (i = i + 1; i < text.length; i++) {
        var c = text.charAt(i);
        if (inText) { if (flucht) flucht = false; else if (c === "\\") flucht = true; else if (c === '"') inText = false; continue; }
        if (c === '"') inText = true;
        else if (c === "{") { if (tiefe++ === 0) anfang = i; }
        else if (c === "}" && tiefe > 0) {
            if (--tiefe === 0) { try { aus.push(JSON.parse(text.substring(anfang, i + 1))); } catch (e) {} }
        } else if (c === "]" && tiefe === 0) break;
    }
    return aus;
}
function presetsLesen() {
    var t = dateiLesen(PRESET_DATEI), o = null;
    presetDateiText = t;
    presetDateiKaputt = false;
    eigenePresets = [];
    geloeschtePresets = [];
    if (t === null || t === "") return;
    try { o = JSON.parse(t); } catch (e) { o = null; }
    if (o && typeof o === "object" && !Array.isArray(o)) {
        eigenePresets = sauberListe(o.eigene);
        geloeschtePresets = sauberListe(o.geloescht);
        presetDateiKaputt = !Array.isArray(o.eigene) || eigenePresets.length !== o.eigene.length ||
            (o.geloescht !== undefined && (!Array.isArray(o.geloescht) || geloeschtePresets.length !== o.geloescht.length));
    } else {
        presetDateiKaputt = true;
        eigenePresets = sauberListe(objekteRetten(t, "eigene"));
        geloeschtePresets = sauberListe(objekteRetten(t, "geloescht"));
    }
    if (presetDateiKaputt)
        meldung("Own preset file damaged: " + eigenePresets.length + " presets kept; the file is kept aside before the next save");
}
// Writes the own presets; the text there before is kept aside first. On any failure the old
// text stays (or is put back) and false is returned.
function presetsSchreiben() {
    var alt = dateiLesen(PRESET_DATEI);
    if (alt !== presetDateiText && !(alt === "" && presetDateiText === null)) {
        bild("rt", "pdatei", "fremd");
        meldung("Own presets not saved: another copy changed the preset file since it was read");
        return false;
    }
    if (alt && !sicherungAnlegen(alt, presetDateiKaputt ? "-damaged-" : "-before-save-")) {
        bild("rt", "pdatei", "sicherung");
        meldung("Own presets not saved: the old preset file could not be kept aside");
        return false;
    }
    var text = JSON.stringify({ eigene: eigenePresets, geloescht: geloeschtePresets });
    if (!dateiSchreiben(PRESET_DATEI, text)) {
        if (alt !== null) dateiSchreiben(PRESET_DATEI, alt);
        bild("rt", "pdatei", "schreiben");
        meldung("Own presets not saved: the preset file could not be written");
        return false;
    }
    presetDateiText = text;
    presetDateiKaputt = false;
    meldung("Own presets saved");
    return true;
}

function sperreLesen() {
    var t = dateiLesen(SPERR_DATEI), o = null;
    gesperrteArten = {};
    try { o = t ? JSON.parse(t) : null; } catch (e) { o = null; }
    if (o && Array.isArray(o.arten)) o.arten.forEach(function (a) { if (typeof a === "string" && a) gesperrteArten[a] = true; });
}
function sperreSchreiben() { dateiSchreiben(SPERR_DATEI, JSON.stringify({ arten: Object.keys(gesperrteArten).sort() })); }
function pbmenue(id) {
    var m = /^u([0-5])$/.exec(String(id));
    if (!m) return;
    setzeEigen("g_uebergang", Number(m[1]));
    if (m[1] === "0") uebergangFertig();
}
function pbrowser() {}
function pvorher() {}
function schloss(g) {
    SPERREN.forEach(function (s) { if (s.g === String(g)) setzeEigen(s.p, pv(s.p, 0) >= 0.5 ? 0 : 1); });
}

// ---- dice --------------------------------------------------------------------------------

function wuerfelSperre(key) { return gesperrt(key); }

// A dice job works in portions of a few calm evaluations (well under 3 ms each) with 1 ms
// pauses between them, so that a long one never holds the worker for a whole block. It
// draws from a stream of its own, seeded when it starts, so its result is the same however
// its portions fall between the other script work.
var WURF_PORTION_MS = 3, WURF_PAUSE_MS = 1, WURF_EINHEITEN = 4;
var wurf = null, wurfTask = null, wurfPortionen = 0;

function wurfZufall() {
    var x = (Math.floor(Math.random() * 4294967296) >>> 0) || 0x9E3779B9;
    return function () {
        x ^= x << 13; x >>>= 0;
        x ^= x >>> 17;
        x ^= x << 5; x >>>= 0;
        return x / 4294967296;
    };
}
// Starts job (schritt() does one unit and returns true when all are done; ende() writes
// the result) unless one runs or the group of key is locked.
function wurfStarten(key, job) {
    if (wurf || wuerfelSperre(key)) return false;
    wurf = job;
    wurf.key = key;
    if (!wurfTask) wurfTask = new Task(wurfPortion);
    wurfTask.schedule(0);
    return true;
}
function wurfPortion() {
    var j = wurf, ab = __now, n = 0;
    if (!j) return;
    wurfPortionen++;
    while (!j.schritt())
        if (++n >= WURF_EINHEITEN || __now - ab >= WURF_PORTION_MS) { wurfTask.schedule(WURF_PAUSE_MS); return; }
    wurf = null;
    if (!wuerfelSperre(j.key)) j.ende();
}

// 12 candidate patterns, the calmest (plus a little chance) wins; one unit is one stage.
function musterJob(dichte, skipsBehalten, schreiben) {
    var z = wurfZufall(), N = laenge(), chord = akkordModus(), M = chord ? akkordListe().length : 0, weite = pv("a_weite", 7);
    var kand = 0, i = 0, c = null, best = null, bestR = -1;
    return {
        schritt: function () {
            if (i === 0) c = { deg: [], skip: [], d: chord ? Math.floor(z() * M) : 0, ruhe: 0, zahl: 0 };
            if (i > 0) {
                var schritt = Math.round((z() + z() - 1) * weite);
                if (chord) schritt = klemm(schritt, -M, M);
                c.d = chord ? klemm(c.d + schritt, 0, M - 1) : klemm(c.d + schritt, -7, 14);
            }
            c.deg.push(c.d);
            var sk = skipsBehalten ? iv("s" + (i + 1) + "_skip", 0) === 1 : (i > 0 && z() > dichte / 100);
            c.skip.push(sk);
            if (!sk) { c.ruhe += ruheVon(i, c.d); c.zahl++; }
            if (++i < N) return false;
            var r = (c.zahl ? c.ruhe / c.zahl : 0) + z() * 0.02;
            if (r > bestR) { bestR = r; best = c; }
            i = 0;
            return ++kand >= 12;
        },
        ende: function () { undoMerken("dice"); schreiben(best); }
    };
}
function mwuerfeln() {
    wurfStarten("s1_stufe", musterJob(pv("a_dichte", 60), false, function (m) {
        m.deg.forEach(function (d, i) { setzeEigen("s" + (i + 1) + "_stufe", d); setzeEigen("s" + (i + 1) + "_skip", m.skip[i] ? 1 : 0); });
    }));
}
function nwuerfeln() {
    wurfStarten("s1_stufe", musterJob(100, true, function (m) {
        m.deg.forEach(function (d, i) { setzeEigen("s" + (i + 1) + "_stufe", d); });
    }));
}
function wahlNach(z, tab) { var r = z(), s = 0; for (var i = 0; i < tab.length; i++) { s += tab[i][1]; if (r < s) return tab[i][0]; } return tab[tab.length - 1][0]; }
function rwuerfeln() {
    var z = wurfZufall();
    wurfStarten("s1_gate", {
        schritt: function () { return true; },
        ende: function () {
            undoMerken("dice");
            for (var i = 0; i < laenge(); i++) {
                var n = "s" + (i + 1) + "_";
                setzeEigen(n + "pulse", wahlNach(z, [[1, 0.6], [2, 0.2], [3, 0.12], [4, 0.08]]));
                setzeEigen(n + "gate", wahlNach(z, [[2, 0.65], [1, 0.15], [3, 0.1], [4, 0.06], [0, 0.04]]));
                setzeEigen(n + "ratchet", wahlNach(z, [[1, 0.75], [2, 0.15], [3, 0.07], [4, 0.03]]));
                setzeEigen(n + "chance", z() < 0.7 ? 100 : 40 + 5 * Math.floor(z() * 12));
                setzeEigen(n + "skip", i > 0 && z() < 0.08 ? 1 : 0);
            }
        }
    });
}
function avwuerfeln() {
    var z = wurfZufall();
    wurfStarten("s1_vel", {
        schritt: function () { return true; },
        ende: function () {
            undoMerken("dice");
            var a = pv("a_vmin", 60), b = pv("a_vmax", 110);
            for (var i = 1; i <= NSTAGE; i++) setzeEigen("s" + i + "_vel", Math.round(a + z() * (b - a)));
        }
    });
}
// 6 random library scales, the calmest for the current stages wins; one unit is one stage
// under one candidate, evaluated with the candidate put in only for that moment.
function skwuerfel() {
    if (leiterAktiv) return;
    var z = wurfZufall(), k = 0, s = 0, i = -1, r = 0, best = -1, bestR = -1;
    wurfStarten("g_skala", {
        schritt: function () {
            if (s === 0) { i = Math.floor(z() * LIB.namen.length); r = 0; }
            var merk = skala;
            skala = skalaAus(LIB.c[i], LIB.namen[i], i);
            try { r += ruheVon(s, stufenWert(s)); } finally { skala = merk; }
            if (++s < laenge()) return false;
            if (r > bestR) { bestR = r; best = i; }
            s = 0;
            return ++k >= 6;
        },
        ende: function () { if (!leiterAktiv) { undoMerken("dice"); setzeEigen("g_skala", best); } }
    });
}

// ---- page commands ---------------------------------------------------------------------------

var filterKat = -1, filterText = [];
function gefiltert() {
    var v = [];
    for (var i = 0; i < LIB.namen.length; i++) {
        if (filterKat >= 0 && LIB.kat[i] !== filterKat) continue;
        var n = String(LIB.namen[i]).toLowerCase(), ok = true;
        filterText.forEach(function (w) { if (w !== "zahm" && w !== "tame" && n.indexOf(w) < 0) ok = false; });
        if (ok) v.push(i);
    }
    if (filterText.indexOf("zahm") >= 0 || filterText.indexOf("tame") >= 0) {
        v = v.filter(function (i) { var e = LIB.eintrag[i]; return e && e.fremd < 40; });
        v.sort(function (a, b) { return LIB.eintrag[a].fremd - LIB.eintrag[b].fremd; });
    }
    return v;
}
function sk(d) { if (!leiterAktiv) setzeEigen("g_skala", klemm(pv("g_skala", 0) + Number(d), 0, 408)); }
function szuletzt(i) { var x = zuletztSkalen[Math.round(i) - 1]; if (x !== undefined && !leiterAktiv) setzeEigen("g_skala", x); }
function kategorie(m) { filterKat = Math.round(m) - 1; }
function text() {
    var w = Array.prototype.slice.call(arguments).map(function (x) { return String(x).toLowerCase(); });
    if (w[0] === "text") w.shift();
    filterText = w.filter(function (x) { return x; });
}
function wahl(i) { var x = gefiltert()[Math.round(i)]; if (x !== undefined && !leiterAktiv) setzeEigen("g_skala", x); }
function wahlfolge(i) {
    var x = gefiltert()[Math.round(i)], n = klemm(iv("f_len", 1), 1, 8);
    if (x === undefined || leiterAktiv || n >= 8) return;
    setzeEigen("f_len", n + 1);
    setzeEigen("f" + (n + 1) + "_skala", x);
}
function bset(id, v) {
    id = String(id);
    if (!PDEF[id]) return;
    setzeEigen(id, id === "g_skala" ? klemm(Number(v), 0, 408) : Math.round(Number(v)));
}
function vwahl(i) {
    i = Math.round(i);
    if (i < 0 || i > 3) return;
    setzeEigen("g_sync", [0, 2, 1, 3][i]);
    setzeEigen("g_begleiten", i === 2 ? 1 : i === 3 ? (wendril ? 0 : pv("g_begleiten", 0)) : 0);
}
function stagewahl(s) { selStage = klemm(Math.round(s), 1, NSTAGE) - 1; bild("rt", "sel", selStage + 1); }
function einsp_kipp() { einsp = !einsp; bild("rt", "einsp", einsp ? 1 : 0); }
function schritt_mehr(n) { setzeEigen("a_len", klemm(laenge() + Math.round(n), 1, 16)); }
function stage_kopieren(von, nach) {
    von = Math.round(von); nach = Math.round(nach);
    if (von < 1 || von > 16 || nach < 1 || nach > 16) return;
    undoMerken("copy");
    STAGE_KEYS.forEach(function (k) { setzeEigen("s" + nach + "_" + k, pv("s" + von + "_" + k, PDEF["s" + von + "_" + k].start)); });
}
function stufenWerte() {
    var v = [];
    for (var i = 1; i <= laenge(); i++) { var o = {}; STAGE_KEYS.forEach(function (k) { o[k] = P["s" + i + "_" + k]; }); v.push(o); }
    return v;
}
function stufenSchreiben(v) { v.forEach(function (o, i) { STAGE_KEYS.forEach(function (k) { setzeEigen("s" + (i + 1) + "_" + k, o[k]); }); }); }
function folge_schieben(d) {
    var v = stufenWerte();
    if (v.length < 2) return;
    undoMerken("shift");
    if (Number(d) > 0) v.unshift(v.pop()); else v.push(v.shift());
    stufenSchreiben(v);
}
function folge_umkehren() { var v = stufenWerte(); undoMerken("reverse"); stufenSchreiben(v.reverse()); }
function waehle() {}
function kdrop(s, t) {
    var e = skala.idx !== undefined ? LIB.eintrag[skala.idx] : null, f = e && FORMEN[e.kacheln[Math.round(t)]];
    s = Math.round(s);
    if (!f || s < 1 || s > 16) return;
    for (var k = 1; k <= 5; k++) setzeEigen("s" + s + "_kc" + k, f.c[k] || 0);
    setzeEigen("s" + s + "_kper", skala.per);
}
function kreset(s) { s = Math.round(s); if (s >= 1 && s <= 16) setzeEigen("s" + s + "_kper", 0); }
function loesche(t, i) {
    var e = skala.idx !== undefined ? LIB.eintrag[skala.idx] : null, f = e && FORMEN[e.kacheln[Math.round(i)]];
    if (String(t) !== "tak" || !f) return;
    var a = art(f.n);
    if (gesperrteArten[a]) delete gesperrteArten[a]; else gesperrteArten[a] = true;
    sperreSchreiben();
}
function akkordloeschen() {
    if (!akkordModus()) return;
    var liste = stufenListe(selStage, akkordListe()), M = liste.length, t = stufenWert(selStage);
    var f = liste[((t % M) + M) % M];
    if (f) { gesperrteArten[art(f.n)] = true; sperreSchreiben(); }
}
function akkordzurueck() { akkordListe(); var key = skala.idx === undefined ? "L" + skala.c.join(",") : "S" + skala.idx; (listenCache[key] || []).forEach(function (f) { delete gesperrteArten[art(f.n)]; }); sperreSchreiben(); }
function akkordallezurueck() { gesperrteArten = {}; sperreSchreiben(); }
function afwahl(n) {
    n = Math.round(n);
    if (n < 1 || n > klemm(iv("t_len", 4), 1, 8)) return;
    afPlatz = n - 1; afTakte = 0;
    if (!running) { quelleWert = iv("t" + n + "_platz", 0); hoerStage(stage, false); quelleWert = null; }
}
function fplus() { var n = klemm(iv("f_len", 1), 1, 8); if (n < 8) { setzeEigen("f_len", n + 1); setzeEigen("f" + (n + 1) + "_skala", pv("g_skala", 0)); } }
function entf(n) {
    n = Math.round(n);
    var len = klemm(iv("f_len", 1), 1, 8);
    if (n < 1 || n > len || len < 2) return;
    for (var i = n; i < len; i++) ["_skala", "_root", "_takte"].forEach(function (k) { setzeEigen("f" + i + k, pv("f" + (i + 1) + k, 0)); });
    setzeEigen("f_len", len - 1);
}
function fentfwahl(i) { entf(i); }
function fleeren() { setzeEigen("f_len", 1); setzeEigen("f_an", 0); }
function froot(n, r) { n = Math.round(n); if (n >= 1 && n <= 8) setzeEigen("f" + n + "_root", r); }
function ftakte(n, t) { n = Math.round(n); if (n >= 1 && n <= 8) setzeEigen("f" + n + "_takte", t); }
function fverschieb(von, nach) {
    von = Math.round(von); nach = Math.round(nach);
    if (von < 1 || von > 8 || nach < 1 || nach > 8) return;
    var a = ["_skala", "_root", "_takte"].map(function (k) { return pv("f" + von + k, 0); });
    ["_skala", "_root", "_takte"].forEach(function (k, j) { setzeEigen("f" + von + k, pv("f" + nach + k, 0)); setzeEigen("f" + nach + k, a[j]); });
}
function fdrop(modus, pos, i) { var x = gefiltert()[Math.round(i)]; if (x !== undefined) setzeEigen("f" + klemm(Math.round(pos), 1, 8) + "_skala", x); }
function zurueck() { rueckgaengig(); }
function fsnap() { setzeEigen("f1_skala", pv("g_skala", 0)); setzeEigen("f1_root", pv("g_root", 0)); }
function editoroffen() { bild("holen"); }
function qsfrage() { bild("qsrest", iv("g_qsseen", 0)); }
function qsgesehen() { setzeEigen("g_qsseen", 1); qsfrage(); }

function notifydeleted() {
    if (spurTask) spurTask.cancel();
    if (frageTask) frageTask.cancel();
    outlet(1, "weg", MEINE_ID);
    panik();
    faecherAbbrechen();
    if (hoerTask) hoerTask.cancel();
    if (wurfTask) wurfTask.cancel();
    wurf = null;
}

// ---- start-up --------------------------------------------------------------------------------

var spurTask = null;
function bang() {
    try {
        (new Dict("presets").get("ausser")).forEach(function (id) { AUSSER[id] = true; });
        bibliothekLesen();
        presetsLesen();
        sperreLesen();
        init = true;
        bendRange = BENDS[klemm(iv("g_bend", 2), 0, 3)];
        skalaLaden(pv("g_skala", 0));
        mpeKonfig();
        spurNamePruefen();
        taktHoerer();
        spurTask = new Task(spurNamePruefen);
        spurTask.interval = 2500;
        spurTask.repeat();
        frageSenden();
        bild("rt", "run", 0);
        bildEinmal("pos", 0, -1, 1, 500);
    } catch (e) {}
}
