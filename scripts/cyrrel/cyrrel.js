// cyrrel: the drum circle. Up to 16 points on a disc; a point's angle chooses its sound
// (four zones Kick, Clap, Snare, HiHat, each with a second sound), its radius its rate and
// its size its velocity. The model steps in 1/96 beat; a planner writes every hit 0.6 beats
// ahead into the hit ring the native sound engine plays, and a firing task sends the hit's
// MIDI note and "schlag" words when it is due. Runs on virtual time (__now) with the
// seeded Math.random of the shim.

var VERSION = "1.20.1";
var TAU = Math.PI * 2;
var SCHRITT = 1 / 96;
var VORLAUF = 0.6;
var MAXPUNKTE = 16;
var RASTER = [0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8];
var NOTE1 = [36, 39, 38, 42];
var NOTE2 = [45, 55, 37, 82];
var SEITEN = ["Kick", "Clap", "Snare", "HiHat"];
var QUELLE = "VYX_Cyrrel";

// ---- sound model ----------------------------------------------------------------------

var KEYS = ["fe", "sw", "tp", "ta", "bl", "ix", "ti", "rt", "fb", "sf", "fB", "bB", "tB", "nl", "nf", "nq", "nh",
            "nd", "cb", "cs", "cn", "sn", "mt", "md", "kl", "kd", "kf", "dr", "og"];
// Kick, Clap, Snare, HiHat, then their second sounds Tom, Noise Sweep, Rimshot, Shaker.
var ANKER = [
    [48, 4.5, 0.03, 0.45, 1, 4, 0.012, 1, 0.2, 0.08, 96, 0, 0.1, 0.05, 1500, 0.7, 200, 0.04, 0, 0.011, 1, 0, 0, 0.06, 0.126, 0.006, 1500, 9, 1],
    [220, 1.2, 0.01, 0.06, 0, 1, 0.01, 1, 0.3, 0, 330, 0, 0.05, 1, 1500, 1.5, 600, 0.26, 1, 0.011, 4, 0, 0, 0.06, 0.25, 0.002, 2000, 3, 1.6],
    [190, 1.25, 0.012, 0.2, 0.6, 0.9, 0.02, 1.48, 0.4, 0.04, 285, 0.4, 0.14, 1, 900, 1, 230, 0.3, 0.85, 0.009, 3, 0.25, 0, 0.06, 0.16, 0.003, 1800, 5, 1.1],
    [400, 1, 0.005, 0.03, 0, 2, 0.01, 1.4, 0.5, 0, 600, 0, 0.03, 0.3, 9000, 0.9, 8000, 0.1, 0, 0.011, 1, 0, 1, 0.13, 0.1, 0.002, 6000, 0, 2.5],
    [105, 1.7, 0.06, 0.5, 1, 2.2, 0.03, 1, 0.1, 0.03, 210, 0.25, 0.12, 0.06, 1400, 0.8, 250, 0.05, 0, 0.011, 1, 0, 0, 0.06, 0.05, 0.004, 1800, 6, 1.22],
    [260, 9, 0.3, 0.9, 0.22, 7, 0.4, 1.37, 1.6, 0, 300, 0, 0.05, 0.5, 3500, 2.2, 700, 0.8, 0, 0.011, 1, 0, 0, 0.06, 0, 0.003, 2000, 1, 1.27],
    [480, 1.12, 0.01, 0.045, 0.55, 1.6, 0.01, 1.5, 0.3, 0, 1750, 0.18, 0.03, 0.18, 3200, 1.2, 1200, 0.035, 0, 0.011, 1, 0, 0, 0.06, 0.45, 0.004, 3200, 5, 1.41],
    [100, 1, 0.01, 0.1, 0, 1, 0.01, 1, 0.2, 0, 300, 0, 0.05, 0.9, 6800, 2.2, 4200, 0.09, 1, 0.04, 2, 0, 0, 0.06, 0, 0.003, 2000, 0, 0.68]
];
var GEO = {fe: 1, sw: 1, tp: 1, ta: 1, ti: 1, rt: 1, fB: 1, tB: 1, nf: 1, nq: 1, nh: 1, nd: 1, cs: 1, md: 1, kd: 1, kf: 1, og: 1};
var POW = {bl: 1, bB: 1, nl: 1, kl: 1};
var SQW = {mt: 1, cb: 1};
var KOERPER = {fe: 1, sw: 1, tp: 1, ta: 1, ix: 1, ti: 1, rt: 1, fb: 1, sf: 1, fB: 1, tB: 1};
var OFFS = ["sbl", "stn", "ssw", "sst", "sbd", "sfm", "srt", "scl", "sct", "snl", "snt", "snd", "sml", "smd", "sdr"];

function ankerObjekt(k) {
    var o = {};
    for (var i = 0; i < KEYS.length; i++) o[KEYS[i]] = ANKER[k][i];
    return o;
}
var ERSTE = [ankerObjekt(0), ankerObjekt(1), ankerObjekt(2), ankerObjekt(3)];
var ZWEITE = [ankerObjekt(4), ankerObjekt(5), ankerObjekt(6), ankerObjekt(7)];

// Sound presets: the offsets each sets (the others 0).
var KLANG = [
    ["Tight", {sbd: -0.6, snd: -0.6, smd: -0.5, sst: -0.3, scl: 0.2}],
    ["Long", {sbd: 0.6, snd: 0.5, smd: 0.5, srt: -0.1}],
    ["Punch", {ssw: 0.5, sst: -0.2, scl: 0.5, sbd: -0.2, sbl: 0.3, sdr: 0.2}],
    ["Soft", {sbd: 0.1, ssw: -0.4, sct: -0.1, snt: -0.2}],
    ["Bright", {sct: 0.6, snt: 0.6, sml: 0.3, sfm: 0.3, stn: 0.1}],
    ["Dark", {stn: -0.15, sct: -0.7, snt: -0.7, sml: -0.5, sfm: -0.4}],
    ["Dirty", {sdr: 0.15, sfm: 0.4, snl: 0.1, srt: 0.2, sct: 0.1, sml: -0.2}],
    ["Clicky", {scl: 1, sct: 0.4, sbd: -0.4, snd: -0.3}],
    ["Airy", {snl: 0.15, snt: 0.6, snd: 0.5, sbl: -0.3, scl: -0.3}],
    ["Metallic", {sml: 0.8, smd: 0.4, srt: 0.5, sfm: 0.5}],
    ["Boom", {stn: -0.2, sbd: 0.8, ssw: 0.2, sst: 0.2, snd: 0.2}],
    ["Lo-Fi", {sdr: 0.3, sct: -0.5, snt: -0.4, sml: -0.4, stn: -0.1, sfm: 0.3}],
    ["Woody", {stn: 0.2, sct: -0.3, snt: -0.2, sbd: -0.3, snd: -0.4, sml: -0.3, scl: 0.1}],
    ["Glassy", {sct: 0.5, snt: 0.3, sml: 0.6, smd: 0.5, sbd: 0.3, srt: 0.3}],
    ["Deep", {stn: -0.4, sbd: 0.4, snd: 0.3, sct: -0.3, snt: -0.4, ssw: 0.3}],
    ["Snappy", {scl: 0.8, sbd: -0.4, snd: -0.4, smd: -0.3, sst: -0.4}],
    ["Rubber", {ssw: 0.3, stn: -0.2, scl: -0.5, sct: -0.3, smd: 0.2, srt: 0.2}],
    ["Noisy", {snl: 0.08, snt: -0.1, snd: 0.2, sbl: -0.1, scl: 0.2}],
    ["Hollow", {sml: 0.5, smd: 0.3, srt: -0.3, stn: 0.1, sbl: -0.1, sct: 0.2}],
    ["Crunch", {sdr: 0.35, sfm: 0.25, sct: 0.2, sbd: -0.3, snd: -0.2, sbl: 0.2}],
    ["Wide Tail", {sbd: 0.5, snd: 0.6, smd: 0.6, snl: 0.2, snt: 0.3, scl: -0.3}],
    ["Pitch Drop", {ssw: 0.7, sst: 0.4, scl: 0.2}],
    ["Muted", {sct: -0.6, snt: -0.5, sml: -0.4, sbd: -0.5, snd: -0.5, smd: -0.4, sbl: -0.2}],
    ["Sizzle", {snt: 0.5, snl: 0.1, sct: 0.5, sml: 0.4, snd: -0.2, sbd: -0.2, sfm: 0.2}]
];
var KLANGKAT = [8, 8, 8, 8, 9, 9, 10, 10, 9, 9, 8, 10, 9, 9, 9, 10, 10, 10, 9, 10, 8, 8, 8, 9];

function clamp(x, a, b) { return x < a ? a : x > b ? b : x; }
function frac(x) { return x - Math.floor(x); }
function wrapTh(t) { t = t % TAU; if (t < 0) t += TAU; return t; }
function zonePos(th) { return frac(wrapTh(th - Math.PI / 2) / TAU) * 4; }
function naechsterAnker(th) { return Math.round(zonePos(th)) % 4; }
function zoneWeights(a) {
    var i = Math.floor(a) % 4, f = a - Math.floor(a), c = Math.cos(f * Math.PI / 2), w = [0, 0, 0, 0];
    w[i] = c * c;
    w[(i + 1) % 4] += 1 - c * c;
    return w;
}
function r3(x) { return Math.round(x * 1000) / 1000; }

function mischeWert(k, x, y, wA, wB) {
    if (GEO[k]) return Math.exp(wA * Math.log(x) + wB * Math.log(y));
    if (POW[k]) return Math.sqrt(wA * x * x + wB * y * y);
    if (SQW[k]) return wA * wA * x + wB * wB * y;
    return wA * x + wB * y;
}

function paramsAt(a, set) {
    set = set || ERSTE;
    var i = Math.floor(a) % 4, f = a - Math.floor(a), A = set[i], B = set[(i + 1) % 4];
    var c = Math.cos(f * Math.PI / 2), wA = c * c, wB = 1 - wA, o = {};
    for (var n = 0; n < KEYS.length; n++) {
        var k = KEYS[n], x = A[k], y = B[k];
        if (KOERPER[k]) {
            if (A.bl === 0 && B.bl > 0) x = y;
            else if (B.bl === 0 && A.bl > 0) y = x;
        }
        o[k] = mischeWert(k, x, y, wA, wB);
    }
    o.cn = Math.max(1, Math.round(o.cn));
    return o;
}

function zweiterSatz(aS) {
    var S = [], alle0 = true;
    for (var k = 0; k < 4; k++) if (aS[k] > 0) alle0 = false;
    if (alle0) return ERSTE;
    for (k = 0; k < 4; k++) {
        var v = aS[k], A = ERSTE[k], B = ZWEITE[k], o = {};
        for (var n = 0; n < KEYS.length; n++) {
            var key = KEYS[n], x = A[key], y = B[key];
            if (KOERPER[key]) {
                if (A.bl === 0 && B.bl > 0) x = y;
                else if (B.bl === 0 && A.bl > 0) y = x;
            }
            if (GEO[key]) o[key] = Math.exp((1 - v) * Math.log(x) + v * Math.log(y));
            else if (POW[key]) o[key] = Math.sqrt((1 - v) * x * x + v * y * y);
            else o[key] = (1 - v) * x + v * y;
        }
        S.push(o);
    }
    return S;
}

function zweitZiel(p) {
    var n = [0, 0, 0, 0], w = zoneWeights(zonePos(p.th)), t = [0, 0, 0, 0];
    for (var i = 0; i < M.pts.length; i++) {
        var q = M.pts[i];
        if (q.id >= p.id) continue;
        var wq = zoneWeights(zonePos(q.th));
        for (var k = 0; k < 4; k++) n[k] += wq[k];
    }
    for (k = 0; k < 4; k++) {
        t[k] = w[k] > 0 ? (1 - Math.cos(Math.PI * n[k])) / 2 : 0;
        if (t[k] < 1e-5) t[k] = 0;
    }
    return t;
}

function zweitGewicht(p) {
    if (!M.layer || !p.aS) return 0;
    var w = zoneWeights(zonePos(p.th)), s = 0;
    for (var k = 0; k < 4; k++) s += w[k] * p.aS[k];
    return s;
}

function synthAngle(a, sides) {
    var w = zoneWeights(a), g = [0, 0, 0, 0], irgend = false;
    for (var k = 0; k < 4; k++) {
        var b = (sides && sides[k] && sides[k].ok && sides[k].len > 4) ? clamp(sides[k].blend, 0, 1) : 0;
        if (b > 0) irgend = true;
        g[k] = w[k] * (1 - b);
    }
    if (!irgend) return a;
    var i = Math.floor(a) % 4, j = (i + 1) % 4, s = g[i] + g[j];
    if (s <= 1e-12) return a;
    var f = Math.acos(Math.sqrt(clamp(1 - g[j] / s, 0, 1))) * 2 / Math.PI;
    return (i + f) % 4;
}

function energie(X) {
    return 0.2714 * X.bl * X.bl * Math.min(1, X.ta / 0.05) + 0.05 * X.bB * X.bB * Math.min(1, X.tB / 0.05) +
        0.0151 * X.kl * X.kl + 0.0395 * X.nl * X.nl * Math.min(1, ((X.cn - 1) * X.cs + X.nd) / 0.05) +
        0.0038 * X.mt * X.mt * Math.min(1, X.md / 0.05) + 0.001;
}

function soundAdj(P, p) {
    var neutral = !p.smu;
    for (var i = 0; i < OFFS.length && neutral; i++) if (p[OFFS[i]]) neutral = false;
    if (neutral) return P;
    function g(k) { var v = Number(p[k]) || 0; return clamp(v, -1, 1); }
    function e2(v, x) { return Math.pow(2, x * v); }
    function tr(L, v, cap) { return v < 0 ? L * (1 + v) : L >= cap ? L : L + (cap - L) * v; }
    var X = {}, k;
    for (k in P) X[k] = P[k];
    var vorher = energie(P), mu = p.smu | 0;
    X.bl = (mu & 1) ? 0 : tr(P.bl, g("sbl"), 1);
    X.bB = (mu & 1) ? 0 : tr(P.bB, g("sbl"), 1);
    X.fe = P.fe * Math.pow(2, g("stn"));
    X.fB = P.fB * Math.pow(2, g("stn"));
    X.sw = clamp(P.sw * e2(g("ssw"), 2), 1, 24);
    X.tp = clamp(P.tp * e2(g("sst"), 2), 0.002, 0.6);
    X.ta = clamp(P.ta * e2(g("sbd"), 2), 0.01, 3);
    X.tB = clamp(P.tB * e2(g("sbd"), 2), 0.01, 3);
    X.ix = clamp(P.ix * e2(g("sfm"), 1.5), 0, 14);
    X.rt = clamp(P.rt * e2(g("srt"), 1), 0.25, 8);
    X.kl = (mu & 2) ? 0 : tr(P.kl, g("scl"), 0.5);
    X.kf = clamp(P.kf * e2(g("sct"), 1.5), 300, 12000);
    X.nl = (mu & 4) ? 0 : tr(P.nl, g("snl"), 1);
    var v = e2(g("snt"), 1.5);
    X.nf = clamp(P.nf * v, 200, 16000);
    X.nh = clamp(P.nh * v, 50, 12000);
    X.nd = clamp(P.nd * e2(g("snd"), 2), 0.005, 2);
    X.mt = (mu & 8) ? 0 : tr(P.mt, g("sml"), 1);
    X.md = clamp(P.md * e2(g("smd"), 2), 0.01, 1);
    X.dr = clamp(P.dr + 9 * g("sdr"), 0, 18);
    var nachher = energie(X);
    if (nachher > vorher) X.og = P.og * Math.min(1, 1.41 * Math.sqrt(vorher / nachher));
    return X;
}

// ---- maps ----------------------------------------------------------------------------

var LAGEN = ["decay", "vel", "hall", "pitch"];
function leereKarte() { var a = new Float32Array(4096); return a; }

function spinWinkel(l, beat) {
    var s = M.spin[l] | 0;
    if (!s) return 0;
    var bars = Math.pow(2, Math.abs(s) - 1);
    if (beat === undefined) beat = M.frozen && M.fzT !== null ? M.fzT : M.b - M.fzOff;
    var w = TAU * beat / (4 * bars);
    return (s > 0 ? 1 : -1) * (w % TAU);
}

function karteLesen(l, p, t) {
    var f = M.fld[l];
    if (!f.benutzt) return 0;
    var rad = p.rc !== undefined ? p.rc : p.r, d = 0.12 + 0.88 * rad, th = p.th - spinWinkel(l, t);
    var gx = clamp((Math.cos(th) * d + 1) / 2 * 63, 0, 63), gy = clamp((Math.sin(th) * d + 1) / 2 * 63, 0, 63);
    var i0 = Math.floor(gx), j0 = Math.floor(gy), i1 = Math.min(63, i0 + 1), j1 = Math.min(63, j0 + 1);
    var fx = gx - i0, fy = gy - j0;
    var a = f[64 * j0 + i0] * (1 - fx) + f[64 * j0 + i1] * fx, b = f[64 * j1 + i0] * (1 - fx) + f[64 * j1 + i1] * fx;
    return a * (1 - fy) + b * fy;
}

function malen(l, ux, uy, menge, pinsel) {
    pinsel = pinsel || M.brush;
    var f = M.fld[l];
    for (var j = 0; j < 64; j++)
        for (var i = 0; i < 64; i++) {
            var x = 2 * i / 63 - 1, y = 2 * j / 63 - 1, d = Math.sqrt((x - ux) * (x - ux) + (y - uy) * (y - uy));
            if (d > 2 * pinsel) continue;
            f[64 * j + i] = clamp(f[64 * j + i] + menge * Math.exp(-d * d / (pinsel * pinsel)), -1, 1);
        }
    f.benutzt = true;
}

function karteLauf(l) {
    var f = M.fld[l], out = [], v = null, n = 0;
    for (var i = 0; i < 4096; i++) {
        var q = Math.round(f[i] * 127);
        if (q === v) n++;
        else { if (v !== null) out.push(v, n); v = q; n = 1; }
    }
    out.push(v, n);
    return out;
}

// A layer from its run list (value in 1/127, count); no list gives an empty layer.
function karteAus(lauf) {
    var f = leereKarte(), i = 0, any = false;
    for (var k = 0; lauf && k + 1 < lauf.length && i < 4096; k += 2) {
        var v = Number(lauf[k]), n = Number(lauf[k + 1]);
        if (!isFinite(v) || !isFinite(n)) continue;
        for (var m = 0; m < n && i < 4096; m++) f[i++] = clamp(v / 127, -1, 1);
        if (v) any = true;
    }
    f.benutzt = any;
    return f;
}
function karteSetzen(l, lauf) { M.fld[l] = karteAus(lauf); }

// ---- rhythm model --------------------------------------------------------------------

var M = {pts: [], fld: [leereKarte(), leereKarte(), leereKarte(), leereKarte()], spin: [0, 0, 0, 0], raster: 0.3, motion: 1,
         "char": 0, layer: 1, brush: 0.2, b: 0, nextId: 1, halt: 0, haltG: {}, frozen: 0, fzOff: 0, fzT: null, clkAus: []};

function hpb(r) { return 0.25 * Math.pow(32, r); }
function schnapp(h) {
    var best = RASTER[0], d = Infinity;
    for (var i = 0; i < RASTER.length; i++) {
        var e = Math.abs(Math.log(h / RASTER[i]));
        if (e < d - 1e-12) { d = e; best = RASTER[i]; }
    }
    return best;
}
function rateVon(r) {
    var f = hpb(r), s = schnapp(f);
    return Math.exp(Math.log(f) + (Math.log(s) - Math.log(f)) * M.raster);
}
function radiusBei(p, b) {
    return clamp(p.r + p.pd * M.motion * Math.sin(TAU * b / (4 * p.pb) + p.pph), p.rlo, p.rhi);
}
function velBei(p, b) {
    return clamp(p.vel * (1 - p.vd * (0.5 - 0.5 * Math.sin(TAU * b / (4 * p.vb) + p.vph))), 0.02, 1);
}

function hash(a, b, c) {
    var x = (Math.imul(a | 0, 374761393) + Math.imul(b | 0, 668265263) + Math.imul(c | 0, 2147483629)) | 0;
    x = Math.imul(x ^ (x >>> 13), 1274126177);
    x ^= x >>> 16;
    x = Math.imul(x, 2246822519 | 0);
    x ^= x >>> 13;
    return (x >>> 0) / 4294967296;
}

var keplerCache = {}, keplerZahl = 0;
function keplerGrenzen(n, e) {
    var key = n + "|" + e;
    if (keplerCache[key]) return keplerCache[key];
    if (keplerZahl > 400) { keplerCache = {}; keplerZahl = 0; }
    var t = [0];
    for (var i = 1; i < n; i++) {
        var nu = TAU * i / n;
        var E = 2 * Math.atan2(Math.sqrt(1 - e) * Math.sin(nu / 2), Math.sqrt(1 + e) * Math.cos(nu / 2));
        if (E < 0) E += TAU;
        t.push(n * (E - e * Math.sin(E)) / TAU);
    }
    t.push(n);
    keplerCache[key] = t;
    keplerZahl++;
    return t;
}

function warp(p, x) {
    if (p.alg === 1) {
        var n = p.en, e = Math.round(clamp(p.ap, 0, 1) * 0.55 * 100) / 100;
        if (n < 2 || e < 0.01) return x;
        var t = keplerGrenzen(n, e), base = Math.floor(x / n) * n, u = x - base, i = 0;
        for (var k = 0; k < n; k++) if (u >= t[k]) i = k;
        return base + i + (u - t[i]) / (t[i + 1] - t[i]);
    }
    var s = p.swg / 3;
    if (s <= 0) return x;
    var b2 = Math.floor(x / 2) * 2, u2 = x - b2;
    return u2 < 1 + s ? b2 + u2 / (1 + s) : b2 + 1 + (u2 - 1 - s) / (1 - s);
}

function maske(p, bar) {
    var n = p.en, key = [p.alg, n, p.ap, p.aq, p.as, p.alg === 4 ? bar % 128 : 0].join("|");
    if (p.__mk && p.__mkKey === key) return p.__mk;
    var m = [], i;
    for (i = 0; i < n; i++) m.push(0);
    if (p.alg === 2) {
        var q = 0.45 + 0.5 * p.ap;
        for (i = 0; i < 80; i++) {
            var t = Math.round(n * (1 - Math.pow(q, i)));
            if (t >= n) break;
            m[p.aq >= 0.5 ? (n - t) % n : t] = 1;
        }
    } else if (p.alg === 4) {
        var regel = [30, 90, 110, 150][Math.min(3, Math.floor(p.ap * 4))], g = bar % 128, row = [];
        for (i = 0; i < n; i++) row.push(p.as === 0 ? (i === (n >> 1) ? 1 : 0) : (hash(p.as, i, 5) < 0.5 ? 1 : 0));
        for (var gen = 0; gen < g; gen++) {
            var nr = [];
            for (i = 0; i < n; i++) nr.push((regel >> (4 * row[(i + n - 1) % n] + 2 * row[i] + row[(i + 1) % n])) & 1);
            row = nr;
        }
        var any = false;
        for (i = 0; i < n; i++) if (row[i]) any = true;
        if (!any) row[0] = 1;
        m = row;
    } else if (p.alg === 5) {
        var d = 0.15 + 0.7 * p.ap, sg = 2 * p.aq - 1;
        var pa = clamp(d + 0.45 * sg, 0.03, 0.97), pb = clamp(d - 0.45 * sg, 0.03, 0.97);
        m[0] = 1;
        for (i = 1; i < n; i++) m[i] = hash(p.as, i, 77) < (m[i - 1] ? pa : pb) ? 1 : 0;
    }
    p.__mk = m;
    p.__mkKey = key;
    return m;
}

function patHit(p, i) {
    var n = p.en;
    if (p.alg === 0 || p.alg === 1 || p.alg === 6) {
        var j = ((i - p.er) % n + n) % n, k = Math.min(p.ek, n);
        if (p.mk && p.mk.length === n) return p.mk.charAt(j) === "x";
        return (j * k) % n < k;
    }
    var t = i - p.er;
    if (p.alg === 3) {
        var s = [0.236068, 0.381966, 0.618034, 0.763932][Math.min(3, Math.floor(p.ap * 4))], c = 1 - s + (p.aq - 0.5) * s;
        return Math.floor((t + 1) * s + c) - Math.floor(t * s + c) > 0;
    }
    var bar = Math.floor(t / n);
    return maske(p, bar)[((t % n) + n) % n] === 1;
}

function ratschen(p, i) { return hash(p.as, i, 17) < 0.85 * p.ap ? 2 + Math.min(2, Math.floor(p.aq * 3)) : 1; }

function seitenMaske(p) {
    var s = "";
    for (var i = 0; i < p.en; i++) s += patHit(p, p.er + i) ? "x" : ".";
    return s;
}

function num(v, d) { v = Number(v); return isFinite(v) ? v : d; }
function ganz(v, a, b, d) { v = Math.round(num(v, d)); return clamp(v, a, b); }

// A point read with the accepted ranges (missing keys take the defaults).
function punktLesen(q, alt) {
    var p = alt || {};
    p.id = Math.max(1, Math.round(num(q.id, p.id || M.nextId)));
    p.th = wrapTh(num(q.th, Math.PI / 2));
    p.r = clamp(num(q.r, 0.4), 0, 1);
    p.vel = num(q.vel, 0) ? clamp(num(q.vel, 0.7), 0.05, 1) : 0.7;
    p.dec = num(q.dec, 0) ? clamp(num(q.dec, 1), 0.25, 4) : 1;
    p.off = num(q.off, 0);
    p.cyrrel = num(q.cyrrel, 0);
    p.pd = num(q.pd, 0);
    p.pb = ganz(q.pb, 1, 32, 8);
    p.pph = num(q.pph, p.pph !== undefined ? p.pph : Math.random() * TAU);
    p.vd = num(q.vd, 0);
    p.vb = ganz(q.vb, 1, 32, 4);
    p.vph = num(q.vph, p.vph !== undefined ? p.vph : Math.random() * TAU);
    p.pan = num(q.pan, p.pan !== undefined ? p.pan : (Math.random() * 2 - 1) * 0.35);
    p.en = ganz(q.en, 1, 16, 1);
    p.ek = ganz(q.ek, 1, p.en, 1);
    p.er = ganz(q.er, 0, p.en - 1, 0);
    p.swg = clamp(num(q.swg, 0), 0, 1);
    p.mk = (q.mk === undefined || q.mk === "-") ? "" : String(q.mk);
    p.clk = num(q.clk, 0) ? 1 : 0;
    p.alg = ganz(q.alg, 0, 6, 0);
    p.ap = clamp(num(q.ap, 0.5), 0, 1);
    p.aq = clamp(num(q.aq, 0.5), 0, 1);
    p.as = ganz(q.as, 0, 9999, 0);
    for (var i = 0; i < OFFS.length; i++) p[OFFS[i]] = clamp(num(q[OFFS[i]], 0), -1, 1);
    p.smu = ganz(q.smu, 0, 15, 0);
    p.ac = q.ac === undefined ? p.th : wrapTh(num(q.ac, p.th));
    p.aw = clamp(num(q.aw, 360), 1, 360);
    p.rlo = clamp(num(q.rlo, 0), 0, 1);
    p.rhi = clamp(num(q.rhi, 1), 0, 1);
    if (p.rlo > p.r) p.rlo = p.r;
    if (p.rhi < p.r) p.rhi = p.r;
    p.__mk = null;
    if (p.id >= M.nextId) M.nextId = p.id + 1;
    return p;
}

function synchron(p) {
    p.p = Math.floor(M.b * schnapp(hpb(p.r))) + p.off - 1e-6;
    p.last = -99;
    p.rc = p.r;
    p.rate = rateVon(p.r);
    p.dir = 1;
}

function neuerPunkt(q) {
    var p = punktLesen(q, {id: q.id !== undefined ? q.id : M.nextId});
    synchron(p);
    p.aS = null;
    M.pts.push(p);
    return p;
}

function steht(p) {
    return M.frozen || (M.halt && (p.id === M.halt || M.haltG[p.id]));
}

function drehen(p) {
    if (p.aw >= 360) {
        p.th = wrapTh(p.th + p.cyrrel * (Math.PI / 180) * M.motion * SCHRITT / 4);
        return;
    }
    var w = p.dir * p.cyrrel * (Math.PI / 180) * M.motion / 384, half = p.aw * Math.PI / 360;
    var d = wrapTh(p.th - p.ac + Math.PI) - Math.PI;
    var vor = p.cyrrel * M.motion > 0;
    if (Math.abs(d) > half + 1e-9) {
        var sp = Math.max(Math.abs(w), 45 * (Math.PI / 180) * M.motion / 384);
        if (d > 0) { d = Math.max(half, d - sp); if (d === half) p.dir = vor ? -1 : 1; }
        else { d = Math.min(-half, d + sp); if (d === -half) p.dir = vor ? 1 : -1; }
    } else if (w !== 0) {
        d += w;
        if (d > half) { d = half; p.dir = vor ? -1 : 1; }
        else if (d < -half) { d = -half; p.dir = vor ? 1 : -1; }
    }
    p.th = wrapTh(p.ac + d);
}

function step() {
    var b0 = M.b, b1 = b0 + SCHRITT, hits = [];
    var k = M.raster >= 0.999 ? 1 : M.raster * M.raster * M.raster * 0.04;
    if (M.frozen) { if (M.fzT === null) M.fzT = b0 - M.fzOff; } else M.fzT = null;
    var glatt = 1 - Math.exp(-SCHRITT / 0.35);
    for (var n = 0; n < M.pts.length; n++) {
        var p = M.pts[n], still = steht(p);
        if (!still) drehen(p);
        if (M.layer) {
            var t = zweitZiel(p);
            if (!p.aS) p.aS = t.slice();
            else for (var z = 0; z < 4; z++) p.aS[z] += (t[z] - p.aS[z]) * glatt;
        } else p.aS = null;
        if (!still) p.rc = radiusBei(p, b1 - M.fzOff);
        var snap = schnapp(hpb(p.rc));
        var frei = hpb(p.rc);
        p.rate = Math.exp(Math.log(frei) + (Math.log(snap) - Math.log(frei)) * M.raster);
        var pn = p.p + p.rate / 96;
        if (k > 0) {
            var x = frac(b1 * snap + p.off) - frac(pn);
            pn += k * (x - Math.round(x));
        }
        var q0 = warp(p, p.p), q1 = warp(p, pn), qi = Math.floor(q1);
        var abstand = (p.alg === 1 ? 0.15 : 0.55) / p.rate;
        if (qi > Math.floor(q0) && b1 - p.last >= abstand && patHit(p, qi)) {
            var f = clamp((qi - q0) / Math.max(1e-9, q1 - q0), 0, 1);
            p.last = b0 + f / 96;
            var vh = velBei(p, M.frozen ? M.fzT : p.last - M.fzOff);
            hits.push({t: p.last, p: p, vh: vh, rep: 0});
            if (p.alg === 6) {
                var c = ratschen(p, qi);
                if (c > 1) {
                    var L = Math.min(1 / p.rate, 0.5) / c;
                    for (var m = 1; m < c; m++) hits.push({t: p.last + m * L, p: p, vh: clamp(vh * Math.pow(0.78, m), 0.02, 1), rep: 1});
                }
            }
        }
        p.p = pn;
    }
    if (M.frozen) M.fzOff += SCHRITT;
    M.b = b1;
    return hits;
}

function stepTo(bEnd) {
    var hits = [], n = 0;
    while (M.b + SCHRITT <= bEnd + 1e-9 && n < 4000) { hits = hits.concat(step()); n++; }
    hits.sort(function (a, b) { return a.t - b.t; });
    return hits;
}

function reset(b) {
    M.b = Math.round(b * 96) / 96;
    for (var i = 0; i < M.pts.length; i++) {
        var p = M.pts[i];
        p.p = Math.floor(M.b * schnapp(hpb(p.r))) + p.off - 1e-6;
        p.last = -99;
    }
}

// ---- hit records ---------------------------------------------------------------------

function shape(p, vh, aS, t) {
    var fd = karteLesen(0, p, t), fv = karteLesen(1, p, t), fh = karteLesen(2, p, t), fp = karteLesen(3, p, t), ch = M["char"];
    var vel = clamp(vh * (1 + 0.8 * fv), 0.02, 1);
    var a = aS !== undefined && aS !== null ? aS : zonePos(p.th);
    var satz = (M.layer && p.aS) ? zweiterSatz(p.aS) : ERSTE;
    var P = soundAdj(paramsAt(a, satz), p);
    var dm = p.dec * Math.pow(2, 2 * fd) * Math.pow(2, 1.2 * ch) * (0.7 + 0.6 * vel);
    var pm = Math.pow(2, fp), bright = (0.55 + 0.9 * vel) * Math.pow(2, -0.5 * ch), send = clamp(0.06 + 0.9 * fh + 0.25 * ch, 0, 1);
    var est = 0.04;
    if (P.bl > 0.01) est = Math.max(est, P.ta * dm);
    if (P.bB > 0.01) est = Math.max(est, P.tB * dm);
    if (P.nl > 0.01) est = Math.max(est, (P.cn - 1) * P.cs + P.nd * dm);
    if (P.mt > 0.02) est = Math.max(est, P.md * dm);
    return {P: P, vel: vel, dm: dm, pm: pm, bright: bright, send: send, est: est, alt: zweitGewicht(p)};
}

function recordOf(p, vh, t, og, sides) {
    if (og === undefined) og = 1;
    var a = zonePos(p.th);
    var X = shape(p, vh, sides ? synthAngle(a, sides) : null, t), P = X.P, vel = X.vel;
    var pv = X.pm * Math.pow(2, (Math.random() * 12 - 6) / 1200);
    var dv = X.dm * (0.95 + Math.random() * 0.1);
    var iv = 0.92 + Math.random() * 0.16;
    var drv = Math.pow(10, P.dr / 20) * (0.35 + 0.65 * vel);
    var r = [t, P.fe * pv, P.sw, P.tp, P.ta * dv, P.bl, P.ix * iv * (0.55 + 0.9 * vel) * Math.sqrt(X.bright), P.ti, P.rt, P.fb, P.sf,
             P.fB * pv, P.bB, P.tB * dv, P.nl, P.nf * X.bright * pv, P.nq, P.nh * pv, P.nd * dv, P.cb, P.cs, P.cn, P.sn, P.mt,
             P.md * dv, P.kl * (0.4 + 0.9 * vel) * X.bright, P.kd, P.kf * pv, drv, 0.6 * P.og * (0.35 + 0.65 * vel) * og,
             clamp(p.pan * (1 - 0.8 * Math.min(1, P.bl)), -1, 1), X.send, pv, vel, Math.min(X.est * 1.05 + 0.03, 4)];
    for (var i = 35; i < 52; i++) r.push(0);
    if (sides) {
        var w = zoneWeights(a), S = 0, code = 0, tl = 0, G0 = 0.6 * (0.35 + 0.65 * vel), stn = Math.pow(2, clamp(p.stn || 0, -1, 1));
        var i0 = Math.floor(a) % 4;
        for (var h = 0; h < 2; h++) {
            var side = (i0 + h) % 4, sd = sides[side];
            if (!sd || !sd.ok || !(sd.len > 4)) continue;
            var W = Math.min(1, w[side] * clamp(sd.blend, 0, 1));
            if (W <= 1e-4) continue;
            S += W;
            code += 4 * side * Math.pow(16, h);
            var rate = sd.sr * pv * stn * Math.pow(2, clamp(sd.tune, -24, 24) / 12);
            var s0 = clamp(sd.start, 0, 0.99), e0 = clamp(sd.end === undefined ? 1 : sd.end, s0 + 0.01, 1);
            var sf = Math.floor(s0 * sd.len), span = Math.max(2, Math.floor(e0 * sd.len) - 1 - sf);
            var dau = Math.max(2, span * clamp(sd.decay * Math.min(1, dv), 0.01, 1));
            r[36 + h] = G0 * Math.sqrt(W) * sd.norm;
            r[38 + h] = sf;
            r[40 + h] = rate;
            r[44 + h] = sf + dau;
            r[48 + h] = Math.min(dau, 0.01 * sd.sr + 0.5 * (1 - dau / span) * dau);
            tl = Math.max(tl, dau / rate + 0.03);
        }
        if (S > 0) {
            S = Math.min(1, S);
            r[35] = code;
            var rest = 1 - S;
            if (rest < 1e-4) {
                r[5] = r[12] = r[14] = r[22] = r[23] = r[25] = r[29] = 0;
                r[34] = Math.min(tl, 6);
            } else {
                r[29] *= Math.sqrt(rest);
                r[34] = Math.min(Math.max(r[34], tl), 6);
            }
        }
    }
    r.alt = X.alt;
    r.vel = vel;
    return r;
}

var RING = null;
function ringSchreiben(r) {
    var w = ringW, s = w % 128, n = (w + 1) % 128;
    __ringSet(52 * n, -1);
    __ringSet(52 * s + 1, r.slice(1, 52));
    __ringSet(52 * s, r[0]);
    ringW = w + 1;
}
function ringLeeren() {
    var a = [];
    for (var s = 0; s < 128; s++) { a.push(-1); for (var i = 1; i < 52; i++) a.push(0); }
    __ringSet(0, a);
    ringW = 0;
}

// ---- scales --------------------------------------------------------------------------

var ERSATZ = {grund: 64, per: 1200, c: [300, 500, 700, 1000, 1200], name: "minor pentatonic", quelle: ""};
var PCN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
var skala = null, skalaPlan = [], skalaVon = {}, namenCache = {};
var wendrilId = 0, wendrilName = "", folgenAn = true, antwort = false, frageTask = null, folgeSchluessel = "";

function skalaFuer(t) {
    if (!(folgenAn && wendrilId)) return ERSATZ;
    var s = skala;
    for (var i = 0; i < skalaPlan.length; i++) if (skalaPlan[i].ab <= t + 0.02) s = skalaPlan[i].s;
    return s || ERSATZ;
}

function snapFaktor(f0, s) {
    if (!(f0 > 0) || !isFinite(f0)) return 1;
    var fg = 440 * Math.pow(2, (s.grund - 69) / 12), c = 1200 * Math.log(f0 / fg) / Math.LN2;
    var k = Math.floor(c / s.per), r = c - k * s.per, best = 0, d = Math.abs(r);
    for (var i = 0; i < s.c.length; i++) {
        var e = Math.abs(r - s.c[i]);
        if (e < d - 1e-12) { d = e; best = s.c[i]; }
    }
    return Math.pow(2, (k * s.per + best - c) / 1200);
}

function skalaStatus() {
    if (!(inited && ready && P.o_scale >= 0.5)) return;
    var s = skalaFuer(schaetzBeat());
    if (folgenAn && wendrilId && s !== ERSATZ)
        status(("Tuned to Tessick \u00b7 " + (s.name || "") + " " + PCN[((Math.round(s.grund) % 12) + 12) % 12]).replace(/  +/g, " "));
    else status("Tuned to E minor pentatonic (no Tessick)");
}

function skalaAnwenden(s, inn) {
    if (inn <= 0 || !running) { skala = s; skalaPlan = []; skalaStatus(); return; }
    var b = schaetzBeat() + inn / 480;
    if (Math.abs(b - Math.round(b)) <= 0.06) b = Math.round(b);
    skalaPlan = skalaPlan.filter(function (e) { return e.ab < b; });
    skalaPlan.push({ab: b, s: s});
}

function skalaUebernehmen() {
    var b = schaetzBeat(), geaendert = false;
    while (skalaPlan.length && skalaPlan[0].ab <= b) { skala = skalaPlan.shift().s; geaendert = true; }
    if (geaendert) skalaStatus();
}

// ---- runtime -------------------------------------------------------------------------

var inited = false, ready = false, running = false, started = false, bpm = 120, lastPos = 0, lastPosMs = 0, rpCount = 0, ringW = 0;
var muted = false, takt = false, FQ = [], OFFQ = [], P = {}, sel = 0, letzterStatus = "", gespeichert = "", blobWartet = null;
var nutzerSeitStart = false, sichernTask = null, planTask = null, feuerTask = null, planZaehler = 0, geladen = false;
var MEINE_ID = Math.floor(Math.random() * 1e9) ^ (Date.now() & 0xFFFF);
var SMP = [], smpId = "";
var hoerer = [], taktEffektiv = -1;
var edOffen = false, edLebt = 0, edJe = false, edVerpasst = false;
var AB = {a: null, b: null}, morphLetzt = 0;
var KSLOT = [null, null, null, null, null, null, null, null], klip = null, FEINK = 0;
var dateiArt = "muster", kZiel = [], kText = "";

function jetzt() { return __now; }
function schaetzBeat() {
    return running ? lastPos + Math.min(0.15, Math.max(0, (jetzt() - lastPosMs) / 1000)) * bpm / 60 : lastPos;
}

function kodiert(o) { return encodeURIComponent(JSON.stringify(o)).replace(/'/g, "%27"); }
function edSend() {
    var a = Array.prototype.slice.call(arguments);
    var mini = patcher.getnamed("mini");
    mini.message.apply(mini, a);
    if (edOffen) { var ed = patcher.getnamed("editor"); ed.message.apply(ed, a); }
    else if (edJe) edVerpasst = true;
}
function status(t) {
    t = String(t);
    if (t === letzterStatus) return;
    letzterStatus = t;
    patcher.getnamed("status").message("set", t);
    edSend("info", t.replace(/ /g, "_"));
}

function midi(st, n, v) { outlet(0, st); outlet(0, n); outlet(0, v); }
function offsSenden(alle) {
    var bleib = [];
    for (var i = 0; i < OFFQ.length; i++) {
        if (alle || OFFQ[i].ab <= jetzt()) midi(0x80, OFFQ[i].note, 0);
        else bleib.push(OFFQ[i]);
    }
    OFFQ = bleib;
}

function neustart(b) {
    rpCount += 1;
    outlet(2, "rpset", rpCount);
    ringLeeren();
    FQ = [];
    reset(b);
    if (skalaPlan.length) skala = skalaPlan[skalaPlan.length - 1].s;
    skalaPlan = [];
}

function smpAktiv() {
    var any = false, out = [];
    for (var k = 0; k < 4; k++) {
        var s = SMP[k];
        if (s && s.ok) {
            any = true;
            out.push({ok: true, len: s.len, sr: s.sr, norm: s.norm, blend: clamp(num(P["o_sb" + k], 100) / 100, 0, 1),
                      tune: num(P["o_st" + k], 0), decay: clamp(num(P["o_sd" + k], 100) / 100, 0.01, 1), start: s.s, end: s.e});
        } else out.push(null);
    }
    return any ? out : null;
}

function planen() {
    if (!(ready && running)) return;
    var jetztB = schaetzBeat(), hits = stepTo(jetztB + VORLAUF), sides = smpAktiv();
    if (!muted) {
        for (var i = 0; i < hits.length; i++) {
            var h = hits[i], p = h.p;
            if (p.mg !== undefined && p.mg < 0.15) continue;
            var r = recordOf(p, h.vh, h.t, 1, sides);
            if (P.o_scale >= 0.5) {
                var k = snapFaktor(r[1], skalaFuer(h.t));
                r[1] *= k; r[11] *= k; r[15] *= k; r[17] *= k; r[27] *= k; r[32] *= k;
            }
            var z = naechsterAnker(p.th), alt = r.alt >= 0.5 ? 1 : 0, idx = clamp(M.pts.indexOf(p), 0, 15);
            // The drum note travels with the sound: the engine sends it where the hit sounds.
            r[42] = 1 + z;
            r[43] = clamp(Math.round(r.vel * 127), 1, 127);
            ringSchreiben(r);
            FQ.push({t: h.t, id: p.id, vel: r.vel, note: alt ? NOTE2[z] : NOTE1[z], th: p.th, idx: idx, alt: alt,
                     rad: clamp(Math.round(1000 * p.rc), 0, 1000)});
            if (takt && p.clk && !h.rep)
                outlet(1, "puls", MEINE_ID, Math.max(120, Math.round((h.t - jetztB) * 480)), idx,
                       clamp(Math.round(r.vel * 127), 1, 127), winkelGrad(p.th));
        }
    }
    skalaUebernehmen();
    if (++planZaehler % 2 === 0) {
        if (edJe && edOffen && jetzt() - edLebt > 1500) { edOffen = false; patcher.getnamed("mini").message("edstat", 0); M.halt = 0; }
        dynSenden();
    }
}

function winkelGrad(th) { return ((Math.round(th * 180 / Math.PI) % 360) + 360) % 360; }

function feuern() {
    offsSenden(false);
    if (!(running && FQ.length)) return;
    var b = schaetzBeat();
    FQ.sort(function (x, y) { return x.t - y.t; });
    while (FQ.length && FQ[0].t <= b) {
        var h = FQ.shift();
        if (muted || h.t < b - 0.25) continue;
        var v = clamp(Math.round(h.vel * 127), 1, 127);
        midi(0x90, h.note, v);
        if (started) outlet(1, "schlag", MEINE_ID, 0, h.idx, v, winkelGrad(h.th), h.alt, h.rad, "klang");
        OFFQ.push({ab: jetzt() + 90, note: h.note});
        edSend("fl", h.id, r3(h.vel));
    }
}

function run(v) {
    var r = Number(v) > 0;
    if (r === running) return;
    running = r;
    if (r) { lastPosMs = jetzt(); if (ready) neustart(lastPos); }
    else { FQ = []; offsSenden(true); edSend("lauf", 0); }
    if (r) edSend("lauf", 1);
}
function tempo(v) {
    v = Number(v);
    if (v !== v || v === 0) bpm = 120;
    else if (v > 0) bpm = v;
}
function pos(b) {
    b = Number(b);
    if (b !== b) return;
    var vorher = schaetzBeat();
    lastPos = b;
    lastPosMs = jetzt();
    if (inited && ready && running && (b < vorher - 0.05 || b > vorher + 1)) neustart(b);
}

function modellAusParametern() {
    M.raster = clamp(num(P.o_raster, 100) / 100, 0, 1);
    M.motion = clamp(num(P.o_motion, 100) / 100, 0, 2);
    M["char"] = clamp(num(P.o_char, 0) / 100, -1, 1);
    M.layer = num(P.o_layer, 1) >= 0.5 ? 1 : 0;
    M.frozen = num(P.o_freeze, 0) >= 0.5 ? 1 : 0;
    muted = num(P.o_stumm, 0) >= 0.5;
    takt = num(P.o_takt, 1) >= 0.5;
    folgenAn = num(P.o_folgen, 1) >= 0.5;
}

function p(id, value) {
    var v = Number(value);
    if (v !== v) return;
    P[id] = v;
    if (id === "o_raster" || id === "o_motion" || id === "o_char") { modellAusParametern(); edSend("glob", r3(M.raster), r3(M.motion), r3(M["char"]), r3(M.brush)); }
    else if (id === "o_layer") { M.layer = v >= 0.5 ? 1 : 0; if (ready) ptsSenden(); }
    else if (id === "o_morph") { if (ready) morphen(v); }
    else if (id === "o_vol") outlet(2, "vol", v);
    else if (id === "o_rev") outlet(2, "rev", v / 100);
    else if (id === "o_takt") { takt = v >= 0.5; if (started) taktSenden(); }
    else if (id === "o_folgen") {
        var an = v >= 0.5;
        if (an !== folgenAn) {
            folgenAn = an;
            skalaPlan = [];
            skala = wendrilId && skalaVon[wendrilId] ? skalaVon[wendrilId] : null;
            if (started) { folgeMelden(false); if (an) frageSenden(); }
            skalaStatus();
        }
    }
    else if (id === "o_scale") { if (ready) { if (v >= 0.5) skalaStatus(); else status("Scale off: original drum tuning"); } }
    else if (id === "o_freeze") { M.frozen = v >= 0.5 ? 1 : 0; edSend("frz", M.frozen); }
    else if (id === "o_stumm") { muted = v >= 0.5; if (muted) { FQ = []; offsSenden(true); } }
    else if (id === "o_preset") { if (ready && v >= 1) { alsEdit(function () { presetLaden(Math.round(v) - 1); }); setzeParam("o_preset", 0); } }
}

function setzeParam(id, v) {
    patcher.getnamed(id).message("set", v);
    p(id, v);
}

function bang() {
    if (inited) return;
    inited = true;
    for (var k = 0; k < 4; k++) SMP.push(leereSeite());
    ringLeeren();
    planTask = new Task(planen, this);
    planTask.interval = 20;
    planTask.repeat();
    feuerTask = new Task(feuern, this);
    feuerTask.interval = 5;
    feuerTask.repeat();
    var start = new Task(function () {
        try {
            var teile = blobWartet;
            blobWartet = null;
            if (teile !== null) geladen = zustandLaden(teile);
        } catch (e) { status("load error: " + e); }
        if (!geladen) werkZustand();
        ready = true;
        startAnwenden();
        status("Ready");
        skalaStatus();
        altHinweis();
        edAll();
        started = true;
        frageSenden();
        outlet(1, "taktfrage", MEINE_ID);
        if (takt) taktSenden();
        folgeMelden(true);
    }, this);
    start.schedule(400);
}

function startAnwenden() {
    modellAusParametern();
    if (!M.pts.some(function (q) { return q.id === sel; })) sel = M.pts.length ? M.pts[0].id : 0;
    if (P.o_vol !== undefined) outlet(2, "vol", P.o_vol);
    if (P.o_rev !== undefined) outlet(2, "rev", P.o_rev / 100);
    for (var i = 0; i < M.pts.length; i++) synchron(M.pts[i]);
    reset(schaetzBeat());
    if (running) neustart(schaetzBeat());
    if (started) taktSenden();
}

// ---- presets -------------------------------------------------------------------------

function zonePunkt(z, h, o) {
    var q = {th: Math.PI / 2 + z * Math.PI / 2, r: Math.log(h / 0.25) / Math.log(32), vel: 0.75};
    for (var k in o) q[k] = o[k];
    return q;
}
var BASE = [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [2, 0.5, {vel: 0.8, off: 0.5, pan: 0.05}], [3, 2, {vel: 0.55, vd: 0.6, vb: 2}],
            [0.85, 0, {r: 0.45, vel: 0.6, cyrrel: 30, pd: 0.15, pb: 8}], [1.05, 0, {r: 0.33, vel: 0.5}]];
var WERK = [[0, 1, {vel: 0.95, pan: 0, clk: 1}]];
// Pattern presets: name, category, points [zone, hits per beat (0: r given), fields].
var MUSTER = [
    ["Base kit", 0, BASE],
    ["Sparse", 0, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [2, 0.5, {vel: 0.8, off: 0.5}], [3, 2, {vel: 0.5, en: 8, ek: 3}]]],
    ["Four on the floor", 0, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [1, 0.5, {vel: 0.8, off: 0.5}], [3, 2, {vel: 0.5, off: 0.5}], [3.2, 4, {vel: 0.3, en: 16, ek: 11}]]],
    ["Tresillo", 0, [[0, 2, {vel: 0.95, pan: 0, en: 8, ek: 3, clk: 1}], [2, 1, {vel: 0.8, off: 0.5}], [3, 4, {vel: 0.45, en: 8, ek: 5}]]],
    ["Clave", 0, [[1, 4, {vel: 0.8, en: 16, ek: 5, clk: 1}], [0, 1, {vel: 0.9, pan: 0}], [3, 2, {vel: 0.5, en: 7, ek: 4}]]],
    ["7 against 8", 0, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [3, 1.75, {vel: 0.5, pan: -0.3}], [3.1, 2, {vel: 0.45, pan: 0.3}]]],
    ["Random", 0, null],
    ["Init", 0, WERK],
    ["Backbeat", 1, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [2, 0.5, {vel: 0.85, off: 0.5, pan: 0.05}], [3, 2, {vel: 0.5, vd: 0.5, vb: 2}]]],
    ["Half time", 1, [[0, 0.5, {vel: 0.95, pan: 0, clk: 1}], [2, 0.25, {vel: 0.9, off: 0.5}], [3, 2, {vel: 0.45, en: 8, ek: 6}]]],
    ["Breakbeat", 1, [[0, 2, {vel: 0.95, pan: 0, en: 8, ek: 3, clk: 1}], [2, 0.5, {vel: 0.85, off: 0.5}], [3, 4, {vel: 0.4, vd: 0.5, vb: 3, en: 16, ek: 11}]]],
    ["Swung hats", 1, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [1, 0.5, {vel: 0.8, off: 0.5}], [3, 2, {vel: 0.55, swg: 0.6}]]],
    ["Triplet shuffle", 1, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [2, 0.5, {vel: 0.8, off: 0.5}], [3, 3, {vel: 0.5, en: 6, ek: 5}]]],
    ["Bossa grid", 2, [[0, 4, {vel: 0.9, pan: 0, en: 16, ek: 5, clk: 1}], [1, 4, {vel: 0.6, en: 16, ek: 5, er: 2}], [3, 2, {vel: 0.4}]]],
    ["Samba drive", 2, [[0, 2, {vel: 0.95, pan: 0, clk: 1}], [3, 4, {vel: 0.55, en: 16, ek: 9, vd: 0.4}], [1, 4, {vel: 0.6, en: 16, ek: 7, er: 3}]]],
    // designed: this row's name
    ["Seven of sixteen", 2, [[0, 4, {vel: 0.9, pan: 0, en: 16, ek: 7, clk: 1}], [2, 1, {vel: 0.75, en: 4, ek: 2, er: 1}], [3, 4, {vel: 0.4, en: 16, ek: 13}]]],
    ["Nine of sixteen", 2, [[0, 4, {vel: 0.9, pan: 0, en: 16, ek: 9, clk: 1}], [2, 0.5, {vel: 0.8, off: 0.5}], [3, 2, {vel: 0.45}]]],
    ["Three against four", 3, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [1, 0.75, {vel: 0.6, pan: -0.4}], [3, 3, {vel: 0.4, pan: 0.4, en: 3, ek: 2}]]],
    ["Five against four", 3, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [2, 1.25, {vel: 0.6, pan: 0.3}], [3, 2.5, {vel: 0.4, pan: -0.3}]]],
    ["Slow polyrhythm", 3, [[0, 0.5, {vel: 0.95, pan: 0, clk: 1}], [1, 0.75, {vel: 0.6, pan: -0.5}], [2, 0.25, {vel: 0.7, off: 0.3}], [3, 1.5, {vel: 0.35, pan: 0.5}]]],
    ["Sparse pulse", 4, [[0, 0.5, {vel: 0.9, pan: 0, clk: 1}], [3, 0.25, {vel: 0.4, off: 0.25}]]],
    ["Single heartbeat", 4, [[0, 1, {vel: 0.95, pan: 0, en: 4, ek: 2, clk: 1}]]],
    ["Hat only", 4, [[3, 2, {vel: 0.55, clk: 1, vd: 0.6, vb: 2}], [3.3, 4, {vel: 0.3, en: 16, ek: 7, pan: 0.5}]]],
    ["Kick and clap", 4, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [1, 1, {vel: 0.8, off: 0.5}]]],
    ["Snare roll", 5, [[2, 4, {vel: 0.55, vd: 0.8, vb: 2, clk: 1}], [0, 0.5, {vel: 0.9, pan: 0}], [3, 2, {vel: 0.35}]]],
    ["Tom walk", 5, [[0.4, 1, {vel: 0.9, clk: 1, pan: -0.3}], [0.7, 1, {vel: 0.8, off: 0.25, pan: 0.3}], [0.15, 0.5, {vel: 0.9, off: 0.5, pan: 0}]]],
    ["Rim ticks", 5, [[2.3, 2, {vel: 0.6, en: 8, ek: 3, clk: 1}], [2.6, 1.5, {vel: 0.5, pan: 0.4}], [0, 0.5, {vel: 0.85, pan: 0}]]],
    ["Clap stack", 5, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [1, 0.5, {vel: 0.85, off: 0.5}], [1.15, 0.5, {vel: 0.5, off: 0.52, pan: -0.3}], [1.3, 0.5, {vel: 0.4, off: 0.55, pan: 0.3}]]],
    ["Machine gun hats", 5, [[3, 8, {vel: 0.35, vd: 0.7, vb: 1, clk: 1}], [0, 1, {vel: 0.95, pan: 0}], [2, 0.5, {vel: 0.8, off: 0.5}]]],
    ["Rolling kicks", 1, [[0, 2, {vel: 0.9, pan: 0, en: 8, ek: 5, clk: 1}], [0.1, 3, {vel: 0.5, en: 6, ek: 3, pan: 0.2}], [3, 4, {vel: 0.35}]]],
    ["Dub step", 1, [[0, 0.5, {vel: 0.95, pan: 0, clk: 1}], [2, 0.5, {vel: 0.95, off: 0.5}], [3, 4, {vel: 0.3, en: 16, ek: 3, er: 5}]]],
    ["Four on the floor plus", 1, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [1, 0.5, {vel: 0.8, off: 0.5}], [3, 1, {vel: 0.55, off: 0.5}], [3.2, 4, {vel: 0.3, en: 16, ek: 5, er: 1}]]],
    ["Offbeat hats", 1, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [3, 1, {vel: 0.6, off: 0.5}], [1, 0.5, {vel: 0.75, off: 0.5}]]],
    ["Kepler bend", 6, [[0, 2, {vel: 0.9, pan: 0, en: 8, ek: 5, alg: 1, ap: 0.6, aq: 0.5, clk: 1}], [2, 1, {vel: 0.7, en: 8, ek: 3, alg: 1, ap: 0.4}], [3, 4, {vel: 0.35, en: 16, ek: 9, alg: 1, ap: 0.7}]]],
    ["Bounce ball", 6, [[0, 1, {vel: 0.95, pan: 0, en: 8, ek: 5, alg: 2, ap: 0.5, aq: 0.8, clk: 1}], [2, 0.5, {vel: 0.75, off: 0.5}], [3, 4, {vel: 0.4, en: 16, ek: 8, alg: 2, ap: 0.7, aq: 0.2}]]],
    ["Golden steps", 6, [[0, 2, {vel: 0.9, pan: 0, en: 16, ek: 6, alg: 3, as: 11, clk: 1}], [1, 2, {vel: 0.65, en: 16, ek: 5, alg: 3, as: 23}], [3, 4, {vel: 0.35, en: 16, ek: 9, alg: 3, as: 37}]]],
    ["Cell grid", 6, [[0, 2, {vel: 0.9, pan: 0, en: 16, ek: 7, alg: 4, ap: 0.5, as: 5, clk: 1}], [2, 2, {vel: 0.7, en: 16, ek: 5, alg: 4, ap: 0.4, as: 41}], [3, 4, {vel: 0.35, en: 16, ek: 8, alg: 4, ap: 0.7, as: 77}]]],
    ["Markov drift", 6, [[0, 2, {vel: 0.9, pan: 0, en: 16, ek: 8, alg: 5, ap: 0.7, aq: 0.3, as: 3, clk: 1}], [1, 2, {vel: 0.65, en: 16, ek: 6, alg: 5, ap: 0.4, aq: 0.6, as: 91}], [3, 4, {vel: 0.35, en: 16, ek: 10, alg: 5, ap: 0.5, aq: 0.5, as: 17}]]],
    ["Ratchet burst", 6, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [2, 0.5, {vel: 0.8, off: 0.5, en: 8, ek: 4, alg: 6, ap: 0.6, aq: 0.5}], [3, 4, {vel: 0.4, en: 16, ek: 8, alg: 6, ap: 0.4, aq: 0.7}]]],
    ["Cyrreling hats", 7, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [2, 0.5, {vel: 0.8, off: 0.5}], [3, 2, {vel: 0.5, cyrrel: 45, pd: 0.2, pb: 8}]]],
    ["Breathing pulse", 7, [[0, 1, {vel: 0.95, pan: 0, clk: 1, pd: 0.12, pb: 16}], [1, 0.5, {vel: 0.75, off: 0.5, pd: 0.1, pb: 12}], [3, 2, {vel: 0.45, vd: 0.7, vb: 6}]]],
    ["Drifting tempo", 7, [[0, 1, {vel: 0.9, pan: 0, clk: 1, pd: 0.3, pb: 24}], [2, 0.5, {vel: 0.75, off: 0.5, pd: 0.25, pb: 16}], [3, 2, {vel: 0.4, pd: 0.2, pb: 20, cyrrel: 20}]]],
    ["Slow carousel", 7, [[0, 0.5, {vel: 0.9, pan: 0, clk: 1, cyrrel: 12}], [1, 0.5, {vel: 0.7, cyrrel: 12, off: 0.5}], [3, 1, {vel: 0.45, cyrrel: -18, pd: 0.15, pb: 12}]]],
    ["Swirl", 7, [[0, 1, {vel: 0.9, pan: 0, clk: 1, cyrrel: 60}], [1, 1.5, {vel: 0.6, cyrrel: -40, pan: -0.4}], [2, 2, {vel: 0.5, cyrrel: 25, pan: 0.4}], [3, 3, {vel: 0.35, cyrrel: -70}]]],
    ["Wide field", 7, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [0.5, 0.5, {vel: 0.7, pan: -0.8, off: 0.25}], [1.5, 0.5, {vel: 0.6, pan: 0.8, off: 0.5}], [2.5, 1, {vel: 0.55, pan: -0.6}], [3.5, 2, {vel: 0.4, pan: 0.6}]]],
    ["Dense grid", 3, [[0, 4, {vel: 0.9, pan: 0, en: 16, ek: 6, clk: 1}], [1, 4, {vel: 0.6, en: 16, ek: 5, er: 3}], [2, 4, {vel: 0.65, en: 16, ek: 4, er: 8}], [3, 8, {vel: 0.3, en: 16, ek: 13}]]],
    ["Minimal two", 4, [[0, 0.5, {vel: 0.95, pan: 0, clk: 1}], [3, 0.5, {vel: 0.5, off: 0.5}]]],
    ["Late snare", 4, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [2, 0.5, {vel: 0.85, off: 0.75}], [3, 2, {vel: 0.45, en: 8, ek: 5, er: 1}]]],
    ["Hat triplets over four", 3, [[0, 1, {vel: 0.95, pan: 0, clk: 1}], [2, 0.5, {vel: 0.8, off: 0.5}], [3, 3, {vel: 0.45}], [3.3, 6, {vel: 0.3, en: 12, ek: 5}]]],
    ["Electro bounce", 1, [[0, 2, {vel: 0.95, pan: 0, en: 8, ek: 3, er: 0, clk: 1}], [1, 0.5, {vel: 0.85, off: 0.5}], [3, 2, {vel: 0.5, en: 8, ek: 7}], [0.3, 4, {vel: 0.4, en: 16, ek: 3, er: 7, pan: 0.4}]]],
    ["Metal clang pattern", 5, [[0, 1, {vel: 0.9, pan: 0, clk: 1}], [2.8, 1.5, {vel: 0.6, pan: 0.5}], [3.3, 3, {vel: 0.35, pan: -0.5, en: 6, ek: 4}]]]
];
var PRESETNAMEN = MUSTER.map(function (m) { return m[0]; });

function punkteAus(liste) {
    for (var i = 0; i < liste.length; i++) {
        var e = liste[i], q = zonePunkt(e[0], e[1] || 1, e[2]);
        if (!e[1]) q.r = e[2].r;
        neuerPunkt(q);
    }
}

function leeresModell() {
    M.pts = [];
    M.nextId = 1;
    M.halt = 0;
    M.haltG = {};
    for (var l = 0; l < 4; l++) M.fld[l] = leereKarte();
    M.spin = [0, 0, 0, 0];
}

function werkZustand() { leeresModell(); punkteAus(WERK); }

function presetLaden(i) {
    i = Math.round(Number(i));
    if (!(i >= 0 && i < MUSTER.length)) return;
    leeresModell();
    if (MUSTER[i][2]) punkteAus(MUSTER[i][2]);
    else {
        var n = 4 + Math.floor(Math.random() * 5), neu = [];
        for (var k = 0; k < n; k++) {
            var th = Math.random() * TAU, r = 0.2 + Math.random() * 0.7, vel = 0.4 + Math.random() * 0.55, en = 1 + Math.floor(Math.random() * 8);
            neu.push(neuerPunkt({th: th, r: r, vel: vel, clk: k === 0 ? 1 : 0, en: en}));
        }
        for (k = 0; k < neu.length; k++) {
            neu[k].ek = 1 + Math.floor(Math.random() * neu[k].en);
            neu[k].er = Math.floor(Math.random() * neu[k].en);
        }
    }
    for (var j = 0; j < M.pts.length; j++) synchron(M.pts[j]);
    reset(M.b);
    sel = 0;
    FQ = [];
    if (running && ready) neustart(schaetzBeat());
    status("Preset: " + MUSTER[i][0]);
    ptsSenden();
    kartenSenden();
    sichernPlanen();
}

// ---- pattern object and state --------------------------------------------------------

var PKEYS = ["id", "th", "r", "vel", "dec", "off", "cyrrel", "pd", "pb", "pph", "vd", "vb", "vph", "pan", "en", "ek", "er", "swg", "mk",
             "clk", "alg", "ap", "aq", "as"];

function punktPacken(p) {
    var o = {}, i;
    for (i = 0; i < PKEYS.length; i++) o[PKEYS[i]] = p[PKEYS[i]];
    for (i = 0; i < OFFS.length; i++) if (p[OFFS[i]]) o[OFFS[i]] = p[OFFS[i]];
    if (p.smu) o.smu = p.smu;
    if (!(p.aw >= 360 && p.rlo <= 0 && p.rhi >= 1)) { o.ac = p.ac; o.aw = p.aw; o.rlo = p.rlo; o.rhi = p.rhi; }
    return o;
}

function pack() {
    var S = {raster: M.raster, motion: M.motion, "char": M["char"], brush: M.brush, layer: M.layer}, maps = {}, spins = false;
    for (var l = 0; l < 4; l++) {
        if (M.spin[l]) spins = true;
        if (M.fld[l].benutzt) { var run = karteLauf(l); if (!(run.length === 2 && run[0] === 0)) maps[LAGEN[l]] = run; }
    }
    if (spins) S.spin = M.spin.slice();
    return {v: 1, S: S, maps: maps, pts: M.pts.map(punktPacken)};
}

function unpack(o) {
    if (!o || typeof o !== "object" || !(o.pts instanceof Array)) return false;
    leeresModell();
    var S = o.S || {};
    if (S.raster !== undefined) M.raster = clamp(num(S.raster, 1), 0, 1);
    if (S.motion !== undefined) M.motion = clamp(num(S.motion, 1), 0, 2);
    if (S["char"] !== undefined) M["char"] = clamp(num(S["char"], 0), -1, 1);
    if (S.layer !== undefined) M.layer = num(S.layer, 1) >= 0.5 ? 1 : 0;
    if (S.spin instanceof Array) for (var l = 0; l < 4; l++) M.spin[l] = clamp(Math.round(num(S.spin[l], 0)), -6, 6);
    var maps = o.maps || {};
    for (l = 0; l < 4; l++) if (maps[LAGEN[l]] instanceof Array) karteSetzen(l, maps[LAGEN[l]]);
    for (var i = 0; i < o.pts.length; i++) {
        var q = o.pts[i];
        if (!q || typeof q !== "object" || !isFinite(Number(q.th)) || !isFinite(Number(q.r))) continue;
        neuerPunkt(q);
    }
    return true;
}

function stateText() {
    var d = pack();
    var smp = SMP.map(function (s) { return s.pfad; });
    if (smp.some(function (x) { return x; })) d.smp = smp;
    var trim = SMP.some(function (s) { return s.pfad && (s.s > 0 || s.e < 1); });
    if (trim) d.smpt = SMP.map(function (s) { return [s.s, s.e]; });
    if (M.clkAus.length) d.clkAus = M.clkAus.slice();
    if (KSLOT.some(function (k) { return k; })) d.K = KSLOT;
    if (FEINK) d.fein = 1;
    if (AB.a) d.A = AB.a;
    if (AB.b) d.B = AB.b;
    if (AB.a && AB.b && morphLetzt > 0) d.mo = Math.round(morphLetzt * 100) / 100;
    return kodiert(d);
}

function sichernPlanen() {
    if (!ready) return;
    nutzerSeitStart = true;
    if (!sichernTask) sichernTask = new Task(sichern, this);
    sichernTask.schedule(600);
}

function sichern() {
    var t = stateText();
    if (t === gespeichert) return;
    gespeichert = t;
    var teile = [];
    for (var i = 0; i < t.length; i += 3000) teile.push(t.substr(i, 3000));
    var o = patcher.getnamed("p_cyrrel");
    o.message.apply(o, ["set"].concat(teile));
}

function zustandLaden(teile) {
    if (teile === undefined || teile === null) return false;
    if (!(teile instanceof Array)) teile = [teile];
    var t = teile.map(String).filter(function (x) { return x !== "set" && x !== "-" && x !== ""; }).join("");
    if (!t) return false;
    var d;
    try { d = JSON.parse(decodeURIComponent(t)); } catch (e) { status("stored pattern unreadable"); return false; }
    if (!unpack(d)) { status("stored pattern unreadable"); return false; }
    M.clkAus = d.clkAus instanceof Array ? d.clkAus.filter(function (x) { return typeof x === "string"; }).slice(0, 64) : [];
    gespeichert = t;
    FEINK = d.fein ? 1 : 0;
    if (d.K instanceof Array) for (var k = 0; k < 8; k++) KSLOT[k] = d.K[k] && typeof d.K[k] === "object" ? klangLesen(d.K[k]) : null;
    AB.a = abLesen(d.A);
    AB.b = abLesen(d.B);
    morphLetzt = AB.a && AB.b ? clamp(num(d.mo, 0), 0, 100) : 0;
    setzeParam("o_morph", morphLetzt);
    var smp = d.smp instanceof Array ? d.smp : [];
    var trim = d.smpt instanceof Array ? d.smpt : [];
    if (smp.length > 4) {
        // An older set: sixteen samples, four a side; the first of each side stays.
        var weg = 0;
        for (var j = 0; j < smp.length; j++) if ((j % 4 || j >= 16) && typeof smp[j] === "string" && smp[j]) weg++;
        smp = [smp[0], smp[4], smp[8], smp[12]];
        if (weg) smpAltWeg = "Older set: " + weg + " extra sample" + (weg > 1 ? "s" : "") + " dropped - one sample per side since 1.11.0";
    }
    for (k = 0; k < 4; k++) {
        var pf = typeof smp[k] === "string" ? smp[k] : "";
        if (pf && pf !== SMP[k].pfad) smpLaden(k, pf);
        else if (!pf && SMP[k].pfad) smpLeeren(k);
        if (SMP[k].pfad) {
            var tr = trim[k] instanceof Array ? trim[k] : [0, 1];
            SMP[k].s = clamp(num(tr[0], 0), 0, 0.99);
            SMP[k].e = clamp(num(tr[1], 1), SMP[k].s + 0.01, 1);
        }
    }
    return true;
}

// The host's state: a JSON array of parts, parsed here (it never runs as code).
function __zustandSetzen(text) {
    var teile;
    try { teile = JSON.parse(String(text)); } catch (e) { status("stored pattern unreadable"); return false; }
    if (!ready) { blobWartet = teile; return true; }
    if (!zustandLaden(teile)) return false;
    __blob = (teile instanceof Array ? teile : [teile]).map(String).filter(function (x) { return x !== "set" && x !== "-" && x !== ""; });
    startAnwenden();
    status("Ready");
    skalaStatus();
    altHinweis();
    edAll();
    return true;
}

// ---- sounds --------------------------------------------------------------------------

function klangVon(p) { var o = {}; for (var i = 0; i < OFFS.length; i++) o[OFFS[i]] = p[OFFS[i]] || 0; o.smu = p.smu || 0; return o; }
function klangLesen(k) {
    var o = {}, any = false;
    for (var i = 0; i < OFFS.length; i++) { var v = Number(k[OFFS[i]]); if (isFinite(v)) any = true; o[OFFS[i]] = isFinite(v) ? clamp(v, -1, 1) : 0; }
    var m = Number(k.smu);
    if (isFinite(m)) any = true;
    o.smu = isFinite(m) ? clamp(Math.round(m), 0, 15) : 0;
    return any ? o : null;
}
function klangSetzen(p, k) { for (var i = 0; i < OFFS.length; i++) p[OFFS[i]] = k[OFFS[i]] || 0; p.smu = k.smu || 0; }
function klangName(p) {
    var neutral = !p.smu;
    for (var i = 0; i < OFFS.length; i++) if (p[OFFS[i]]) neutral = false;
    if (neutral) return -2;
    for (var n = 0; n < KLANG.length; n++) {
        if (p.smu) continue;
        var gleich = true;
        for (i = 0; i < OFFS.length && gleich; i++) if (Math.abs((p[OFFS[i]] || 0) - (KLANG[n][1][OFFS[i]] || 0)) > 0.0051) gleich = false;
        if (gleich) return n;
    }
    return -1;
}

// ---- page ----------------------------------------------------------------------------

function punktSeite(p) {
    var o = punktPacken(p);
    o.ac = p.ac; o.aw = p.aw; o.rlo = p.rlo; o.rhi = p.rhi;
    for (var i = 0; i < OFFS.length; i++) o[OFFS[i]] = p[OFFS[i]] || 0;
    o.smu = p.smu || 0;
    o.alt = r3(zweitGewicht(p));
    o.pm = seitenMaske(p);
    var X = shape(p, 1, null), P2 = X.P;
    o.sv = [P2.bl, P2.ta, P2.fe, P2.sw, P2.tp, P2.kl, P2.nl, P2.nd, P2.mt, P2.md, P2.dr, X.dm].map(r3);
    o.kn = klangName(p);
    return o;
}
function ptsSenden() {
    edSend("pts", sel, kodiert(M.pts.map(punktSeite)));
    if (started) {
        var eff = taktIstEffektiv() ? 1 : 0;
        if (eff !== taktEffektiv) taktSenden();
    }
}
function kartenSenden() {
    for (var l = 0; l < 4; l++) edSend("karte", l, kodiert(karteLauf(l)));
    edSend("spin", M.spin[0], M.spin[1], M.spin[2], M.spin[3]);
}
function dynSenden() {
    var a = [];
    for (var i = 0; i < M.pts.length; i++) {
        var p = M.pts[i];
        a.push(p.id, r3(p.th), r3(p.rc), r3(frac(p.p)), r3(zweitGewicht(p)));
    }
    edSend.apply(null, ["dyn"].concat(a));
}
function seitenListe(a) { return a.join("_|_").replace(/ /g, "_"); }
function slotSenden(k) {
    var s = SMP[k];
    edSend("slot", k, s.state, s.name ? "n" + kodiert(s.name).replace(/^%22|%22$/g, "") : "n-", "p" + s.peaks, s.s, s.e, s.ok ? r3(s.len / s.sr) : 0);
}
function edAll() {
    ptsSenden();
    kartenSenden();
    edSend("glob", r3(M.raster), r3(M.motion), r3(M["char"]), r3(M.brush));
    for (var k = 0; k < 4; k++) slotSenden(k);
    edSend("lauf", running ? 1 : 0);
    edSend("pst", seitenListe(PRESETNAMEN));
    edSend("bkat", seitenListe(typeof BKAT === "object" ? BKAT : []));
    var bki = MUSTER.map(function (m) { return m[1]; }).concat(KLANGKAT);
    edSend.apply(null, ["bki"].concat(bki));
    edSend("binf", seitenListe(typeof BINF === "object" ? BINF : []));
    edSend("kpn", seitenListe(KLANG.map(function (k) { return k[0]; })));
    edSend.apply(null, ["ks"].concat(KSLOT.map(function (k) { return k ? 1 : 0; })));
    edSend("kc", klip ? 1 : 0);
    abSenden();
    edSend("frz", M.frozen);
    edSend("fein", FEINK);
    hoererSenden();
}

function abModus() {
    if (!(AB.a && AB.b)) return "-";
    return morphLetzt <= 2 ? "A" : morphLetzt >= 98 ? "B" : "P";
}

// The constellation as A or B keeps it: the points and the painted layers. A point fading
// out of a morph is left out; one fading in is kept at the velocity it fades towards.
function schnappschuss() {
    var pts = [];
    M.pts.forEach(function (p) {
        var g = p.mg === undefined ? 1 : p.mg;
        if (g < 0.15) return;
        var o = punktPacken(p);
        if (g < 1) o.vel = clamp(p.vel / Math.max(g, 0.15), 0.05, 1);
        pts.push(o);
    });
    return {pts: pts, maps: pack().maps};
}

// A snapshot from a saved state or file: points with finite th, r and an id, at most 16,
// each in the accepted ranges; per layer only finite runs. null without points.
function abLesen(o) {
    if (!o || typeof o !== "object" || !(o.pts instanceof Array)) return null;
    var pts = [], maps = {};
    for (var i = 0; i < o.pts.length && pts.length < MAXPUNKTE; i++) {
        var q = o.pts[i];
        if (!q || typeof q !== "object" || !isFinite(Number(q.th)) || !isFinite(Number(q.r)) || !(Number(q.id) >= 1)) continue;
        // Fixed fallbacks for the random phases, so reading draws nothing from the seeded stream.
        pts.push(punktPacken(punktLesen(q, {pph: 0, vph: 0, pan: 0})));
    }
    if (!pts.length) return null;
    var m = o.maps && typeof o.maps === "object" ? o.maps : {};
    for (var l = 0; l < 4; l++) {
        var lauf = m[LAGEN[l]];
        if (!(lauf instanceof Array)) continue;
        var gut = [];
        for (var k = 0; k + 1 < lauf.length; k += 2) {
            var v = Number(lauf[k]), n = Number(lauf[k + 1]);
            if (isFinite(v) && isFinite(n)) gut.push(clamp(Math.round(v), -127, 127), clamp(Math.round(n), 0, 4096));
        }
        if (gut.length) maps[LAGEN[l]] = gut;
    }
    return {pts: pts, maps: maps};
}

// The layers of A and B decoded once per stored snapshot.
var abKache = {a: null, ka: null, b: null, kb: null};
function abKarten(w) {
    var S = AB[w];
    if (abKache[w] !== S) {
        abKache[w] = S;
        abKache["k" + w] = LAGEN.map(function (n) { return karteAus(S && S.maps ? S.maps[n] : null); });
    }
    return abKache["k" + w];
}
function karteKopie(f) { var g = new Float32Array(f); g.benutzt = f.benutzt; return g; }
function kartenMorphen(t) {
    var ka = abKarten("a"), kb = abKarten("b");
    for (var l = 0; l < 4; l++) {
        if (t <= 0 || t >= 1) { M.fld[l] = karteKopie(t <= 0 ? ka[l] : kb[l]); continue; }
        var a = ka[l], b = kb[l], f = leereKarte(), any = false;
        if (a.benutzt || b.benutzt)
            for (var i = 0; i < 4096; i++) { f[i] = (1 - t) * a[i] + t * b[i]; if (f[i]) any = true; }
        f.benutzt = any;
        M.fld[l] = f;
    }
}

function abSenden() {
    var lage = function (S) { return S ? S.pts.map(function (q) { return [r3(num(q.th, 0)), r3(num(q.r, 0))]; }) : []; };
    edSend("ab", AB.a ? 1 : 0, AB.b ? 1 : 0, abModus(), kodiert({a: lage(AB.a), b: lage(AB.b)}));
}

function alsEdit(fn) {
    var m = abModus();
    if (m === "A" || m === "B") morphAnwenden(m === "A" ? 0 : 1);
    fn();
    m = abModus();
    if (m === "A") { AB.a = schnappschuss(); status("Edit stored in A"); }
    else if (m === "B") { AB.b = schnappschuss(); status("Edit stored in B"); }
    else if (m === "P") status("Morph " + Math.round(morphLetzt) + "%: edits are provisional - move Morph to A or B to keep them");
    if (m !== "-") abSenden();
}

function morphAnwenden(t) {
    var A = AB.a, B = AB.b;
    if (!A || !B) return;
    var alt = {};
    for (var i = 0; i < M.pts.length; i++) alt[M.pts[i].id] = M.pts[i];
    var ia = {}, ib = {}, ids = [];
    A.pts.forEach(function (q) { ia[q.id] = q; if (ids.indexOf(q.id) < 0) ids.push(q.id); });
    B.pts.forEach(function (q) { ib[q.id] = q; if (ids.indexOf(q.id) < 0) ids.push(q.id); });
    ids.sort(function (x, y) { return x - y; });
    var neu = [];
    ids.forEach(function (id) {
        var a = ia[id], b = ib[id], q = {}, g = 1, k;
        if (a && b) {
            if (t <= 0) q = a; else if (t >= 1) q = b;
            else {
                for (k in a) q[k] = a[k];
                var d = wrapTh(b.th - a.th + Math.PI) - Math.PI;
                q.th = a.th + d * t;
                ["r", "vel", "pan", "off", "cyrrel", "pd", "vd", "swg", "ap", "aq"].concat(OFFS).forEach(function (k2) {
                    q[k2] = (1 - t) * (num(a[k2], 0)) + t * num(b[k2], 0);
                });
                q.dec = Math.exp((1 - t) * Math.log(num(a.dec, 1)) + t * Math.log(num(b.dec, 1)));
                ["alg", "en", "ek", "er", "mk", "clk", "smu", "pb", "vb", "as"].forEach(function (k2) { q[k2] = t < 0.5 ? a[k2] : b[k2]; });
                var sektor = false;
                ["ac", "aw", "rlo", "rhi"].forEach(function (k2) { if (a[k2] !== undefined || b[k2] !== undefined) sektor = true; });
                if (sektor) {
                    var aca = num(a.ac, num(a.th, 0)), acb = num(b.ac, num(b.th, 0));
                    q.ac = wrapTh(aca + (wrapTh(acb - aca + Math.PI) - Math.PI) * t);
                    q.aw = clamp((1 - t) * num(a.aw, 360) + t * num(b.aw, 360), 1, 360);
                    q.rlo = Math.min((1 - t) * num(a.rlo, 0) + t * num(b.rlo, 0), q.r);
                    q.rhi = Math.max((1 - t) * num(a.rhi, 1) + t * num(b.rhi, 1), q.r);
                }
            }
        } else {
            g = a ? 1 - t : t;
            for (k in (a || b)) q[k] = (a || b)[k];
            q.vel = num(q.vel, 0.7) * g;
        }
        if (g <= 0) return;
        if (id >= M.nextId) M.nextId = id + 1;
        var p = alt[id];
        if (p) { var pph = p.pph, vph = p.vph; punktLesen(q, p); p.pph = pph; p.vph = vph; }
        else { p = punktLesen(q, {id: id}); synchron(p); }
        if (g < 1) { p.mg = g; p.vel = Math.max(0.02, num(q.vel, 0.7)); } else delete p.mg;
        neu.push(p);
    });
    M.pts = neu;
    kartenMorphen(t);
}

function morphen(v) {
    v = clamp(v, 0, 100);
    if (Math.abs(v - morphLetzt) < 1e-6) return;
    if (!(AB.a && AB.b)) { status("Morph needs A and B: store a state in each first"); return; }
    morphLetzt = v;
    morphAnwenden(v / 100);
    if (!M.pts.some(function (q) { return q.id === sel; })) sel = M.pts.length ? M.pts[0].id : 0;
    status(v <= 2 ? "Morph at A" : v >= 98 ? "Morph at B" : "Morph " + Math.round(v) + "%");
    morphSeiteSenden();
    sichernPlanen();
}

// A dragged Morph knob refreshes the page at most every 50 ms.
var morphSeite = null;
function morphSeiteSenden() {
    if (morphSeite) return;
    morphSeite = new Task(function () {
        morphSeite = null;
        ptsSenden();
        if (edOffen) kartenSenden();
        abSenden();
    }, this);
    morphSeite.schedule(50);
}

function punktVon(id) {
    id = Number(id);
    for (var i = 0; i < M.pts.length; i++) if (M.pts[i].id === id) return M.pts[i];
    return null;
}
function geaendert() { ptsSenden(); sichernPlanen(); }

function bewegen(p, th, r) {
    th = Number(th); r = Number(r);
    if (!isFinite(th) || !isFinite(r)) return;
    p.th = wrapTh(th);
    p.r = clamp(r, 0, 1);
    var d = Math.abs(wrapTh(p.th - p.ac + Math.PI) - Math.PI);
    if (p.aw >= 360 || d > p.aw * Math.PI / 360) p.ac = p.th;
    p.rlo = Math.min(p.rlo, p.r);
    p.rhi = Math.max(p.rhi, p.r);
    if (steht(p)) p.rc = p.r;
}

function u_add(th, r) {
    alsEdit(function () {
        if (M.pts.length >= MAXPUNKTE) { status("16 points at most"); return; }
        var q = neuerPunkt({th: wrapTh(num(th, Math.PI / 2)), r: clamp(num(r, 0.4), 0, 1), vel: 0.7});
        synchron(q);
        sel = q.id;
    });
    geaendert();
}
function u_move(id, th, r) { var p = punktVon(id); if (!p) return; alsEdit(function () { bewegen(p, th, r); }); geaendert(); }
function u_movem() {
    var a = arguments;
    alsEdit(function () { for (var i = 0; i + 2 < a.length; i += 3) { var p = punktVon(a[i]); if (p) bewegen(p, a[i + 1], a[i + 2]); } });
    geaendert();
}
function u_del(id) {
    var p = punktVon(id);
    if (!p) return;
    alsEdit(function () {
        M.pts.splice(M.pts.indexOf(p), 1);
        if (M.halt === p.id) M.halt = 0;
        if (sel === p.id) sel = M.pts.length ? M.pts[0].id : 0;
    });
    geaendert();
}
function u_sel(id) { sel = Number(id) || 0; edSend("sel", sel); }
function u_freeze(v) { setzeParam("o_freeze", Number(v) ? 1 : 0); }
function u_halt() {
    M.halt = arguments.length ? Number(arguments[0]) || 0 : 0;
    M.haltG = {};
    for (var i = 1; i < arguments.length; i++) M.haltG[Number(arguments[i])] = true;
}
function u_wheel(id, dv, dd) {
    var p = punktVon(id);
    if (!p) return;
    alsEdit(function () {
        dv = num(dv, 0); dd = num(dd, 0);
        if (dv) p.vel = clamp(p.vel * (1 + 0.06 * dv), 0.05, 1);
        if (dd) p.dec = clamp(p.dec * (1 + 0.08 * dd), 0.25, 4);
    });
    geaendert();
}
var SEITENFELDER = PKEYS.concat(OFFS, ["smu", "ac", "aw", "rlo", "rhi"]);
function feldSetzen(p, key, v) {
    if (key === "id" || SEITENFELDER.indexOf(key) < 0) return;
    var q = punktPacken(p);
    q.ac = p.ac; q.aw = p.aw; q.rlo = p.rlo; q.rhi = p.rhi;
    if (key === "mk") q.mk = String(v); else q[key] = Number(v);
    if (key === "en") q.ek = Math.min(q.ek, clamp(Math.round(Number(v)), 1, 16));
    punktLesen(q, p);
    if (key === "r") p.rc = p.r;
}
function u_set(id, key, v) { var p = punktVon(id); if (!p) return; alsEdit(function () { feldSetzen(p, String(key), v); }); geaendert(); }
function u_setm(key, v) {
    var ids = Array.prototype.slice.call(arguments, 2);
    alsEdit(function () { ids.forEach(function (id) { var p = punktVon(id); if (p) feldSetzen(p, String(key), v); }); });
    geaendert();
}
function u_arcm() {
    var a = arguments;
    alsEdit(function () {
        for (var i = 0; i + 1 < a.length; i += 2) {
            var p = punktVon(a[i]), w = Number(a[i + 1]);
            if (p && isFinite(w)) p.ac = wrapTh(w);
        }
    });
    geaendert();
}
function u_clk(id) { var p = punktVon(id); if (!p) return; alsEdit(function () { p.clk = p.clk ? 0 : 1; }); geaendert(); }
function u_paint(l, ux, uy, menge, pinsel) {
    l = Math.round(Number(l));
    if (!(l >= 0 && l < 4)) return;
    alsEdit(function () { malen(l, num(ux, 0), num(uy, 0), num(menge, 0), pinsel ? clamp(num(pinsel, M.brush), 0.05, 0.6) : M.brush); });
    edSend("karte", l, kodiert(karteLauf(l)));
    sichernPlanen();
}
function u_clear(l) {
    l = Math.round(Number(l));
    if (!(l >= 0 && l < 4)) return;
    alsEdit(function () { M.fld[l] = leereKarte(); });
    edSend("karte", l, kodiert(karteLauf(l)));
    sichernPlanen();
}
function u_spin(l, s) {
    l = Math.round(Number(l));
    if (!(l >= 0 && l < 4)) return;
    alsEdit(function () { M.spin[l] = clamp(Math.round(num(s, 0)), -6, 6); });
    edSend("spin", M.spin[0], M.spin[1], M.spin[2], M.spin[3]);
    sichernPlanen();
}
function u_fein(v) { FEINK = Number(v) ? 1 : 0; edSend("fein", FEINK); sichernPlanen(); }
function u_brush(v) { M.brush = clamp(num(v, 0.2), 0.05, 0.6); }
function u_glob(key, v) { if (["raster", "motion", "char"].indexOf(String(key)) >= 0) setzeParam("o_" + key, num(v, 0) * 100); }
function u_preset(i) { alsEdit(function () { presetLaden(i); }); }
function u_ab(w) {
    if (!ready) return;
    w = String(w).toLowerCase();
    if (w !== "a" && w !== "b") return;
    var W = w.toUpperCase();
    var S = schnappschuss();
    if (!S.pts.length) { status("Add a point before storing " + W); return; }
    AB[w] = S;
    status("Stored current state as " + W + " (" + S.pts.length + " points)" + (AB[w === "a" ? "b" : "a"] ? "" : " - store the other slot to use Morph"));
    abSenden();
    sichernPlanen();
}
function u_klang(id, i) {
    var p = punktVon(id);
    i = Math.round(Number(i));
    if (!p || !(i >= 0 && i < KLANG.length)) return;
    alsEdit(function () { var k = klangLesen(KLANG[i][1]) || {}; k.smu = 0; klangSetzen(p, k); });
    status("Sound preset: " + KLANG[i][0]);
    geaendert();
}
function u_kopier(id) { var p = punktVon(id); if (!p) return; klip = klangVon(p); status("Sound copied"); edSend("kc", 1); }
function u_einfueg(id) {
    var p = punktVon(id);
    if (!p) return;
    if (!klip) { status("Nothing copied yet: use Copy on a point first"); return; }
    alsEdit(function () { klangSetzen(p, klip); });
    status("Sound pasted");
    geaendert();
}
function u_zone(id) {
    var p = punktVon(id);
    if (!p) return;
    var z = naechsterAnker(p.th), n = 0, k = klangVon(p);
    alsEdit(function () { M.pts.forEach(function (q) { if (naechsterAnker(q.th) === z) { klangSetzen(q, k); n++; } }); });
    status("Sound applied to " + n + (n === 1 ? " point" : " points") + " in this zone");
    geaendert();
}
function u_ksave(id, n) {
    var p = punktVon(id);
    n = Math.round(Number(n));
    if (!p || !(n >= 1 && n <= 8)) return;
    KSLOT[n - 1] = klangVon(p);
    status("Sound stored in User " + n);
    edSend.apply(null, ["ks"].concat(KSLOT.map(function (k) { return k ? 1 : 0; })));
    sichernPlanen();
}
function u_krecall(id, n) {
    var p = punktVon(id);
    n = Math.round(Number(n));
    if (!p || !(n >= 1 && n <= 8)) return;
    if (!KSLOT[n - 1]) { status("User " + n + " is empty: store a sound there first"); return; }
    alsEdit(function () { klangSetzen(p, KSLOT[n - 1]); });
    status("Sound recalled from User " + n);
    geaendert();
}
function editoroffen() { edJe = true; edOffen = true; edLebt = jetzt(); edVerpasst = false; patcher.getnamed("mini").message("edstat", 1); edAll(); }
function editorlebt() {
    edLebt = jetzt();
    if (!edOffen) {
        edOffen = true;
        patcher.getnamed("mini").message("edstat", 1);
        if (edVerpasst) { edVerpasst = false; edAll(); }
    }
}

// ---- files ---------------------------------------------------------------------------

function pfadAus(a) {
    var t = Array.prototype.slice.call(a).join(" ").replace(/^\s+|\s+$/g, "");
    return (t === "" || t === "cancel" || t === "bang") ? "" : t;
}
function dateiName(p) { var m = /[^\/:]*$/.exec(p); return m ? m[0] : p; }
function asciiJson(o) {
    return JSON.stringify(o, null, 1).replace(/[\u007f-\uffff]/g, function (c) { return "\\u" + ("0000" + c.charCodeAt(0).toString(16)).slice(-4); });
}
function u_export() { if (!ready) return; dateiArt = "muster"; outlet(3, "save"); status("Export: choose a file name"); }
function u_import() { if (!ready) return; dateiArt = "muster"; outlet(3, "open"); status("Import: choose a pattern file"); }
function u_kexport(id) {
    var p = punktVon(id);
    if (!ready || !p) return;
    kText = asciiJson({format: "vyx-cyrrel-sound", version: 1, device: "VYX Cyrrel " + VERSION, sound: klangVon(p)});
    dateiArt = "klang";
    outlet(3, "save");
    status("Export sound: choose a file name");
}
function u_kimport() {
    if (!ready) return;
    kZiel = Array.prototype.slice.call(arguments).map(Number).filter(function (id) { return punktVon(id); });
    if (!kZiel.length) return;
    dateiArt = "klang";
    outlet(3, "open");
    status("Import sound: choose a sound file");
}
function u_exportpfad() {
    if (!ready) return;
    var pf = pfadAus(arguments);
    if (!pf) return;
    if (!/\.[A-Za-z0-9]{1,5}$/.test(dateiName(pf))) pf += ".json";
    try {
        var text = dateiArt === "klang" ? kText : asciiJson({format: "vyx-cyrrel-pattern", version: 1, device: "VYX Cyrrel " + VERSION,
                                                               pattern: JSON.parse(decodeURIComponent(stateText()))});
        var f = new File(pf, "write");
        if (!f.isopen) { status("Export failed: cannot write " + dateiName(pf)); return; }
        for (var i = 0; i < text.length; i += 16000) f.writestring(text.substr(i, 16000));
        f.close();
        status(dateiArt === "klang" ? "Exported sound to " + dateiName(pf) : "Exported " + M.pts.length + " points to " + dateiName(pf));
    } catch (e) { status("Export failed: " + e); }
}
function u_importpfad() {
    if (!ready) return;
    var pf = pfadAus(arguments), name = dateiName(pf);
    if (!pf) return;
    var f = new File(pf, "read");
    if (!f.isopen) { status("Import failed: cannot read " + name); return; }
    var t = "", s;
    while ((s = f.readstring(4096)) && t.length <= 400000) t += s;
    f.close();
    if (t.length > 400000) { status("Import failed: file too large"); return; }
    var d;
    try { d = JSON.parse(t.replace(/^\ufeff/, "")); } catch (e) { d = null; }
    if (dateiArt === "klang") {
        if (!d || typeof d !== "object" || d.format !== "vyx-cyrrel-sound") { status("Import failed: not a VYX Cyrrel sound file"); return; }
        if (Number(d.version) > 1) { status("Import failed: file is from a newer VYX Cyrrel"); return; }
        var k = d.sound && typeof d.sound === "object" ? klangLesen(d.sound) : null;
        if (!k) { status("Import failed: no sound values in the file"); return; }
        alsEdit(function () { kZiel.forEach(function (id) { var p = punktVon(id); if (p) klangSetzen(p, k); }); });
        status("Imported sound from " + name);
        geaendert();
        return;
    }
    if (!d || typeof d !== "object") { status("Import failed: not a VYX Cyrrel pattern file"); return; }
    var pat = d;
    if (d.format !== undefined) {
        if (d.format !== "vyx-cyrrel-pattern") { status("Import failed: not a VYX Cyrrel pattern file"); return; }
        if (Number(d.version) > 1) { status("Import failed: file is from a newer VYX Cyrrel"); return; }
        pat = d.pattern;
    }
    var gute = pat && pat.pts instanceof Array ? pat.pts.filter(function (q) { return q && typeof q === "object" && isFinite(Number(q.th)) && isFinite(Number(q.r)); }) : [];
    if (!gute.length) { status("Import failed: no points in the file"); return; }
    var kopie = {};
    for (var key in pat) kopie[key] = pat[key];
    kopie.pts = gute.slice(0, 16);
    unpack(kopie);
    AB.a = abLesen(pat.A);
    AB.b = abLesen(pat.B);
    morphLetzt = AB.a && AB.b ? clamp(num(pat.mo, 0), 0, 100) : 0;
    var S = pat.S || {};
    if (S.raster !== undefined) setzeParam("o_raster", clamp(num(S.raster, 1), 0, 1) * 100);
    if (S.motion !== undefined) setzeParam("o_motion", clamp(num(S.motion, 1), 0, 2) * 100);
    if (S["char"] !== undefined) setzeParam("o_char", clamp(num(S["char"], 0), -1, 1) * 100);
    if (S.layer !== undefined) setzeParam("o_layer", num(S.layer, 1) >= 0.5 ? 1 : 0);
    FQ = [];
    startAnwenden();
    ptsSenden();
    kartenSenden();
    sichernPlanen();
    status("Imported " + M.pts.length + " points from " + name);
}

// ---- sample sides --------------------------------------------------------------------

var smpAltWeg = "";   // what an older state's restore left out, shown once the state stands
function altHinweis() { if (smpAltWeg) { status(smpAltWeg); smpAltWeg = ""; } }

function leereSeite() { return {pfad: "", name: "", ok: false, state: 0, len: 0, sr: 44100, norm: 1, peaks: "", wait: null, s: 0, e: 1}; }
function seitenLabel(k) { return (SEITEN[k] || "") + " sample"; }

function smpLaden(k, pfad) {
    if (!smpId) smpId = "cyr" + "x" + (Date.now() % 1679616).toString(36);
    var s = SMP[k];
    if (s.wait) s.wait.cancel();
    SMP[k] = s = leereSeite();
    s.pfad = pfad;
    s.name = dateiName(pfad);
    s.state = 3;
    slotSenden(k);
    s.wait = new Task(function () { if (SMP[k] === s && s.state === 3) smpFehlt(k); }, this);
    s.wait.schedule(4000);
    patcher.getnamed("smp" + k).message("replace", pfad);
}

// A side that does not load keeps the user's path and is only marked missing.
function smpFehlt(k) {
    var s = SMP[k];
    if (s.wait) { s.wait.cancel(); s.wait = null; }
    s.ok = false; s.state = 2; s.len = 0; s.peaks = "";
    status(seitenLabel(k) + " not found: " + (s.name || "?") + " - samples are linked by path, not collected");
    slotSenden(k);
}

function smpLeeren(k) {
    var s = SMP[k], hatte = !!s.pfad;
    if (s.wait) s.wait.cancel();
    SMP[k] = leereSeite();
    patcher.getnamed("smp" + k).message("clear");
    slotSenden(k);
    return hatte;
}

function u_sample(k) {
    k = Math.round(Number(k));
    if (!(k >= 0 && k < 4)) return;
    var pf = Array.prototype.slice.call(arguments, 1).join(" ");
    if (!pf) return;
    var s = SMP[k];
    if (s.pfad === pf && s.state === 1) return;
    // The engine reports the path it now holds: finish the load already under way.
    if (s.pfad === pf && s.state === 3) { patcher.getnamed("smp" + k).message("replace", pf); return; }
    smpLaden(k, pf);
    sichernPlanen();
}
function u_sclear(k) {
    k = Math.round(Number(k));
    if (!(k >= 0 && k < 4)) return;
    if (smpLeeren(k)) { status(SEITEN[k] + " sample removed: synth plays this side"); sichernPlanen(); }
}
// The loader could not read the side's file: the side keeps the path and shows it missing.
function u_sfehlt(k) {
    k = Math.round(Number(k));
    var pf = Array.prototype.slice.call(arguments, 1).join(" ");
    if (k >= 0 && k < 4 && SMP[k].pfad === pf && SMP[k].state === 3) smpFehlt(k);
}
function u_sdone(k) { patcher.getnamed("inf" + k).message("bang"); }
function u_ssr(k, rate) {
    k = Math.round(Number(k));
    var s = SMP[k];
    if (!s || s.state !== 3) return;
    rate = Number(rate);
    if (!(rate >= 8000 && rate <= 400000)) { smpFehlt(k); return; }
    var frames = __bufFrames(k);
    if (frames <= 8) { smpFehlt(k); return; }
    var len = Math.min(frames, Math.floor(5.9 * rate)), peak = 0, bins = [];
    for (var q = 0; q < 48; q++) bins.push(0);
    for (var off = 0; off < len; off += 8192) {
        var w = __bufHole(k, off, Math.min(8192, len - off));
        for (var j = 0; j < w.length; j++) {
            var a = Math.abs(w[j]), b = Math.floor((off + j) * 48 / len);
            if (a > peak) peak = a;
            if (a > bins[b]) bins[b] = a;
        }
    }
    if (s.wait) { s.wait.cancel(); s.wait = null; }
    if (peak <= 1e-5) { s.ok = false; s.state = 2; s.peaks = ""; status(seitenLabel(k) + " is silent: " + s.name); slotSenden(k); return; }
    s.len = len; s.sr = rate; s.norm = 1 / peak; s.ok = true; s.state = 1;
    s.peaks = bins.map(function (v) { return Math.min(35, Math.round(35 * v / peak)).toString(36); }).join("");
    status(seitenLabel(k) + ": " + s.name);
    slotSenden(k);
}
function u_strim(k, a, e) {
    k = Math.round(Number(k));
    a = Number(a); e = Number(e);
    if (!(k >= 0 && k < 4) || !isFinite(a) || !isFinite(e)) return;
    var s = SMP[k];
    a = clamp(a, 0, 0.99); e = clamp(e, 0.01, 1);
    if (a > e - 0.01) a = e - 0.01;
    a = Math.round(a * 1000) / 1000; e = Math.round(e * 1000) / 1000;
    if (a === s.s && e === s.e) return;
    alsEdit(function () { s.s = a; s.e = e; });
    slotSenden(k);
    sichernPlanen();
}

// ---- sample browser ------------------------------------------------------------------

// The page's own file list: one folder at a time, folders first, then audio files.
var BR = {dir: "", ziel: -1, liste: [], spielt: "", gemerkt: ""};
var BR_AUDIO = /\.(wav|wave|aif|aiff|aifc|flac|mp3|m4a)$/i, BR_MAX = 2000, BR_TEIL = 60;
var brAnderes = -1;   // the side "Other file" asked the system dialog for

function brSend() { var b = patcher.getnamed("browser"); b.message.apply(b, Array.prototype.slice.call(arguments)); }
// "n" in front keeps names such as "808" from arriving at the page as numbers.
function brName(n) { return "n" + encodeURIComponent(String(n)).replace(/'/g, "%27"); }
function brLabel(k) { return k >= 0 && k < 4 ? seitenLabel(k) : "sample"; }
function brOrdnerVon(p) { var i = String(p).lastIndexOf("/"); return i > 0 ? p.substr(0, i) : i === 0 ? "/" : ""; }
function brVoll(n) { return (BR.dir === "/" ? "" : BR.dir) + "/" + n; }
function brDa(p) { var f = new File(p, "read"), da = !!f.isopen; f.close(); return da; }
function brLesbar(p) { if (!p) return false; try { new Folder(p, 1); return true; } catch (e) { return false; } }
function brMerk() { if (typeof brMerkSchreiben === "function") brMerkSchreiben(); }
function brGemerkt() { return typeof brMerkLesen === "function" ? String(brMerkLesen() || "") : ""; }

// A path as the dialogs, drops and older states give it: trimmed, "file://" decoded, no
// trailing "/", and a "Volume:rest" form turned into a path of this file system.
function brPfad(t) {
    t = String(t).replace(/^\s+|\s+$/g, "");
    if (t.indexOf("file://") === 0) { t = t.substr(7); try { t = decodeURIComponent(t); } catch (e) {} }
    if (t.length > 1) t = t.replace(/\/+$/, "") || "/";
    var doppel = t.indexOf(":"), strich = t.indexOf("/");
    if (doppel > 0 && (strich < 0 || doppel < strich)) {
        var vol = t.substr(0, doppel), rest = t.substr(doppel + 1).replace(/^\/+/, "");
        var a = "/" + rest, b = "/Volumes/" + vol + "/" + rest;
        t = brLesbar(a) || brDa(a) ? a : brLesbar(b) || brDa(b) ? b : a;
    }
    return t;
}

// Lists a folder into BR and to the page; false (with the hint) when it cannot be read.
function brLesen(dir) {
    dir = brPfad(dir);
    var f;
    try { f = new Folder(dir); } catch (e) { brSend("hinweis", "Cannot_read_this_folder"); return false; }
    var ordner = [], dateien = [], voll = false;
    for (; !f.end; f.next()) {
        var n = String(f.filename);
        if (!n || n.charAt(0) === "." || n.indexOf("__MACOSX") === 0) continue;
        var istOrdner = f.filetype === "fold" || n.indexOf(".") < 0;
        if (!istOrdner && !BR_AUDIO.test(n)) continue;
        if (ordner.length + dateien.length >= BR_MAX) { voll = true; break; }
        (istOrdner ? ordner : dateien).push({n: n, d: istOrdner ? 1 : 0});
    }
    f.close();
    var ordnung = function (a, b) { var x = a.n.toLowerCase(), y = b.n.toLowerCase(); return x < y ? -1 : x > y ? 1 : 0; };
    BR.dir = dir;
    BR.liste = ordner.sort(ordnung).concat(dateien.sort(ordnung));
    brSend("ordner", brName(dir));
    brSend("lstart", BR.liste.length);
    for (var i = 0; i < BR.liste.length; i += BR_TEIL) {
        var teil = ["lteil"];
        BR.liste.slice(i, i + BR_TEIL).forEach(function (e) { teil.push(brName(e.n), e.d); });
        brSend.apply(null, teil);
    }
    brSend("lende");
    brSend("hinweis", voll ? "Only_the_first_" + BR_MAX + "_entries_are_shown" : "");
    return true;
}
function brWahl(name) {
    for (var i = 0; i < BR.liste.length; i++) if (BR.liste[i].n === name) return i;
    return -1;
}
function brStart(k) {
    var kand = [k >= 0 ? brOrdnerVon(SMP[k].pfad) : "", BR.dir, brGemerkt()];
    for (var j = 0; j < 4; j++) kand.push(brOrdnerVon(SMP[j].pfad));
    for (j = 0; j < kand.length; j++) if (kand[j] && brLesbar(kand[j])) return kand[j];
    return "/";
}
function brStopp() {
    if (!BR.spielt) return;
    BR.spielt = "";
    patcher.getnamed("vorhoer").message("int", 0);
    brSend("spielt", 0, "-");
}
function brEintrag(i) { i = Math.round(Number(i)); return i >= 0 && i < BR.liste.length ? BR.liste[i] : null; }

function u_sopen(k) {
    k = Math.round(Number(k));
    BR.ziel = k >= 0 && k < 4 ? k : -1;
    var start = brStart(BR.ziel);
    brLesen(start);
    var s = BR.ziel >= 0 ? SMP[BR.ziel] : null;
    brSend("wahl", s && s.pfad && brOrdnerVon(s.pfad) === BR.dir ? brWahl(dateiName(s.pfad)) : -1);
    brSend("ziel", brLabel(BR.ziel).replace(/ /g, "_"));
    outlet(3, "bopen");
    status(brLabel(BR.ziel) + ": click a file to listen, double-click or Load to use it");
}
function u_bgo(i) {
    var e = brEintrag(i);
    if (!e || !e.d) return;
    if (brLesen(brVoll(e.n))) brSend("wahl", -1);
}
function u_bup() {
    if (!BR.dir || BR.dir === "/") return;
    var links = dateiName(BR.dir), oben = brOrdnerVon(BR.dir) || "/";
    if (brLesen(oben)) brSend("wahl", brWahl(links));
}
function u_bhome() {}
function u_bprev(i) {
    var e = brEintrag(i);
    if (!e || e.d) return;
    var pf = brVoll(e.n);
    if (!brDa(pf)) { status("Preview failed: file missing - " + e.n); return; }
    brStopp();
    var v = patcher.getnamed("vorhoer");
    v.message("open", pf);
    v.message("int", 1);
    BR.spielt = pf;
    brSend("spielt", 1, brName(e.n));
    status("Listening: " + e.n);
}
function u_bch(n) { patcher.getnamed("vormono").message("int", Number(n) === 1 ? 1 : 0); }
function u_bend() { if (BR.spielt) { BR.spielt = ""; brSend("spielt", 0, "-"); } }
function u_bstop() { brStopp(); status(""); }
function u_bpick(i) {
    if (BR.ziel < 0) { status("Load: click a sample slot on the device first"); return; }
    var e = brEintrag(i);
    if (!e || e.d) return;
    var pf = brVoll(e.n);
    if (!brDa(pf)) { status("Load failed: file missing - " + e.n); return; }
    brStopp();
    smpLaden(BR.ziel, pf);
    sichernPlanen();
    brMerk();
    outlet(3, "bclose");
}
function u_bclose() { brStopp(); status(""); brMerk(); outlet(3, "bclose"); }
function u_bfinder() {
    if (BR.ziel < 0) return;
    brStopp();
    brAnderes = BR.ziel;
    outlet(3, "bclose");
    outlet(3, "sopen");
    status(brLabel(BR.ziel) + ": choose an audio file");
}
function u_spfad() {
    var pf = pfadAus(arguments);
    if (!pf || brAnderes < 0) return;
    pf = brPfad(pf);
    if (!brDa(pf)) { status("Load failed: file missing - " + dateiName(pf)); return; }
    smpLaden(brAnderes, pf);
    sichernPlanen();
}
function u_bfold() { brStopp(); outlet(3, "bfold"); }
function u_bdir() {
    var pf = pfadAus(arguments);
    if (!pf) return;
    if (brLesen(brPfad(pf))) brSend("wahl", -1);
}

// ---- ensemble: clock, leader, scales -------------------------------------------------

function taktIstEffektiv() { return takt && M.pts.some(function (q) { return q.clk; }); }
function hoererSchluessel(h) { return h.quelle + "|" + h.spur; }
function taktSenden() {
    if (!started) return;
    var eff = taktIstEffektiv();
    taktEffektiv = eff ? 1 : 0;
    if (!eff) { outlet(1, "taktgeber", MEINE_ID, 0); return; }
    for (var i = 0; i < hoerer.length; i++)
        outlet(1, "taktgeber", MEINE_ID, M.clkAus.indexOf(hoererSchluessel(hoerer[i])) >= 0 ? 0 : 1, hoerer[i].id);
}
function hoererSenden() {
    var rows = [], keys = [];
    hoerer.forEach(function (h) {
        var k = hoererSchluessel(h);
        if (keys.indexOf(k) >= 0) return;
        keys.push(k);
        rows.push([k, String(h.quelle).replace(/_/g, " ") + " \u00b7 " + String(h.spur).replace(/^Spur_/, "Track_").replace(/_/g, " "),
                   M.clkAus.indexOf(k) >= 0 ? 0 : 1]);
    });
    edSend("hoerer", kodiert(rows));
}
function u_hoerer(key, v) {
    var k;
    try { k = decodeURIComponent(String(key)); } catch (e) { return; }
    if (!k) return;
    var i = M.clkAus.indexOf(k), an = Number(v) !== 0;
    if (an === (i < 0)) return;
    if (an) M.clkAus.splice(i, 1);
    else { M.clkAus.push(k); if (M.clkAus.length > 64) M.clkAus.shift(); }
    if (taktIstEffektiv()) taktSenden();
    hoererSenden();
    sichernPlanen();
}
function frageSenden() {
    antwort = false;
    outlet(1, "frage", MEINE_ID);
    if (!frageTask) frageTask = new Task(function () { if (!antwort && wendrilId) leiterWeg(); }, this);
    frageTask.schedule(3000);
}
function folgeMelden(erzwungen) {
    var k = folgenAn && wendrilId ? String(wendrilId) : "";
    if (!erzwungen && k === folgeSchluessel) return;
    var vorher = folgeSchluessel;
    folgeSchluessel = k;
    if (k) outlet(1, "folger", wendrilId, MEINE_ID, QUELLE, "Track");
    else if (vorher && !erzwungen) outlet(1, "folgeweg", MEINE_ID);
}
function leiterWeg() { wendrilId = 0; wendrilName = ""; folgeMelden(false); skala = null; skalaPlan = []; skalaStatus(); }

var verzoegert = {};
function befehlAusfuehren(key, inn, fn) {
    if (inn <= 0 || !running) { fn(); return; }
    if (verzoegert[key]) return;
    var t = new Task(function () { delete verzoegert[key]; fn(); }, this);
    verzoegert[key] = t;
    t.schedule(Math.round(inn / 480 * 60000 / (bpm > 0 ? bpm : 120)) + 30);
}

function centsLesen(a, n) {
    var c = [];
    for (var i = 0; i < n; i++) { var v = Number(a[i]); if (!isFinite(v)) return null; c.push(v); }
    if (c.length > 1 && c[0] === 0) c.shift();
    return c;
}

function fronwy(wort) {
    if (!started) return;
    var a = Array.prototype.slice.call(arguments, 1), id = Number(a[0]);
    wort = String(wort);
    if (wort === "wendril") {
        if (!isFinite(id) || id === 0 || id === MEINE_ID || Math.round(Number(a[1])) < 1 || Math.round(Number(a[2])) < 1) return;
        antwort = true;
        var neu = id !== wendrilId;
        wendrilId = id;
        wendrilName = String(a[3] || "");
        if (neu) { folgeMelden(false); if (folgenAn && skalaVon[id]) skalaAnwenden(skalaVon[id], 0); }
    } else if (wort === "takthoerer") {
        if (!isFinite(id) || id === 0 || id === MEINE_ID) return;
        var q = String(a[1]), sp = String(a[2]), h = null;
        for (var i = 0; i < hoerer.length; i++) if (hoerer[i].id === id) h = hoerer[i];
        if (h && h.quelle === q && h.spur === sp) return;
        if (h) { h.quelle = q; h.spur = sp; } else hoerer.push(h = {id: id, quelle: q, spur: sp, seit: jetzt()});
        if (taktIstEffektiv()) outlet(1, "taktgeber", MEINE_ID, M.clkAus.indexOf(hoererSchluessel(h)) >= 0 ? 0 : 1, id);
        hoererSenden();
    } else if (wort === "weg") {
        delete skalaVon[id];
        hoerer = hoerer.filter(function (x) { return x.id !== id; });
        hoererSenden();
        if (id === wendrilId) leiterWeg();
    } else if (wort === "leiterweg") {
        if (!isFinite(id) || id === MEINE_ID) return;
        delete skalaVon[id];
        if (id === wendrilId) { skala = null; skalaPlan = []; skalaStatus(); }
    } else if (wort === "leiter") {
        if (!isFinite(id) || id === MEINE_ID) return;
        var inn = Number(a[4]), grund = Number(a[5]), per = Number(a[6]), n = Math.round(Number(a[7]));
        if (!(n >= 1 && n <= 128) || !isFinite(grund) || !(per > 0)) return;
        var c = centsLesen(a.slice(8, 8 + n), n);
        if (!c || !(c[c.length - 1] > 0)) return;
        var name = a.slice(8 + n + 2).join(" ").replace(/_/g, " ");
        var key = c.join(",") + "|" + (((Math.round(grund) % 12) + 12) % 12);
        if (name) namenCache[key] = name;
        var s = {grund: grund, per: per, c: c, name: name || namenCache[key] || "", quelle: "VYX Tessick"};
        skalaVon[id] = s;
        if (id === wendrilId && folgenAn) skalaAnwenden(s, Math.max(0, Math.round(num(inn, 0))));
    } else if (wort === "grund") {
        if (!isFinite(id) || id === MEINE_ID) return;
        var pc = Number(a[2]), okt = Number(a[3]), alt = id === wendrilId ? (skalaPlan.length ? skalaPlan[skalaPlan.length - 1].s : skala || skalaVon[id]) : skalaVon[id];
        if (!alt || pc !== Math.round(pc) || pc < 0 || pc > 11 || okt !== Math.round(okt)) return;
        var s2 = {grund: clamp(12 * (okt + 2) + pc, 0, 127), per: alt.per, c: alt.c, name: namenCache[alt.c.join(",") + "|" + pc] || alt.name, quelle: alt.quelle};
        skalaVon[id] = s2;
        if (id === wendrilId && folgenAn) skalaAnwenden(s2, Math.max(0, Math.round(num(a[1], 0))));
    } else if (wort === "frage") {
        if (takt) taktSenden();
        folgeMelden(true);
    } else if (wort === "preset" || wort === "stumm") {
        if (!folgenAn || !isFinite(id) || id === MEINE_ID) return;
        var inn2 = id === wendrilId ? Math.max(0, Math.round(num(a[1], 0))) : 0, ziel = String(a[2]), v = Number(a[3]);
        if ((ziel !== "*" && ziel !== QUELLE) || v !== Math.round(v)) return;
        if (wort === "preset") { if (v >= 0 && v <= 50) befehlAusfuehren("preset|" + v, inn2, function () { alsEdit(function () { presetLaden(v); }); }); }
        else if (v === 0 || v === 1) {
            if (inn2 === 0 && num(P.o_stumm, 0) === v) return;
            befehlAusfuehren("stumm|" + v, inn2, function () { setzeParam("o_stumm", v); });
        }
    }
}

function notifydeleted() {
    M.halt = 0;
    offsSenden(true);
    if (frageTask) frageTask.cancel();
    outlet(1, "taktgeber", MEINE_ID, 0);
    outlet(1, "folgeweg", MEINE_ID);
    outlet(1, "weg", MEINE_ID);
    if (planTask) planTask.cancel();
    if (feuerTask) feuerTask.cancel();
}
