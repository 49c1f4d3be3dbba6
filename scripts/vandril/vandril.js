// Vandril: a circle sequencer. Up to 16 points lie on a disc; a point's angle picks its
// zone (one of four poles) and, through the melody engine, its scale step; its radius how
// often it strikes (a quarter of a hit per quarter note at the centre, 8 at the rim); its
// size the velocity. Points circle, breathe, follow Euclid, bounce or ratchet patterns and
// are shaped by three painted maps. The four poles turn positions and sizes into
// controllers, bend or parameters of the next instrument. Runs on shim.js's virtual time
// under the vandril zusatz shim; the melody generator is seeded with 1 at every start, so
// the same points play the same line.

var P = {};
var STANDARD = {
    o_raster: 100, o_motion: 100, o_char: 0, m_tiefe: 100, o_folgen: 1, o_stumm: 0, o_freeze: 0, m_modus: 0,
    o_preset: 0, n_skala: 0, n_root: 48, n_range: 2, n_okt: 0, n_gate: 80, n_legato: 0, n_walk: 0, n_gravity: 30,
    n_motiv: 0, n_vary: 25, n_pause: 0, n_tail: 0, n_tzeit: 2, o_morph: 0
};
var MELODIE = ["n_skala", "n_root", "n_range", "n_okt", "n_gate", "n_legato", "n_walk", "n_gravity", "n_motiv", "n_vary",
    "n_pause", "n_tail", "n_tzeit"];
// SKALEN and NOTEN come from eigene_skalen.js, loaded before this script.
var RASTER = [0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8];
var MOTIV_LAENGE = [0, 2, 3, 4, 6, 8, 12, 16];
var TAIL_DT = [1 / 8, 1 / 6, 1 / 4, 1 / 3, 1 / 2, 1];
var QUELLE = "VYX_Vandril";
var ZWEI_PI = Math.PI * 2;

var __ersteId = (Math.floor(Math.random() * 1e9) ^ (Date.now() & 0xFFFF)) >>> 0;
var MEINE_ID = (typeof __geraetId === "number" && __geraetId > 0) ? __geraetId : __ersteId;

// ---- small helpers ----
function zahl(v) { return typeof v === "number" && v === v; }
function par(id) { var v = P[id]; return zahl(v) ? v : STANDARD[id]; }
function rund(id) { return Math.round(par(id)); }
function klemme(x, a, b) { return x < a ? a : x > b ? b : x; }
function frac(x) { return x - Math.floor(x); }
function wrap(a) { a = a % ZWEI_PI; return a < 0 ? a + ZWEI_PI : a; }
function pc(m) { return ((Math.round(m) % 12) + 12) % 12; }
function angleA(th) { return frac(wrap(th - Math.PI / 2) / ZWEI_PI) * 4; }
function rate(r) { return 0.25 * Math.pow(32, r); }
function rasterWert(h) {
    var best = RASTER[0], d = Infinity;
    for (var i = 0; i < RASTER.length; i++) {
        var e = Math.abs(Math.log(h / RASTER[i]));
        if (e < d) { d = e; best = RASTER[i]; }
    }
    return best;
}
function uri(t) { return encodeURIComponent(t).replace(/'/g, "%27"); }
function hash3(a, b, c) {
    var x = (Math.imul(a | 0, 374761393) + Math.imul(b | 0, 668265263) + Math.imul(c | 0, 2147483629)) | 0;
    x = Math.imul(x ^ (x >>> 13), 1274126177);
    x = x ^ (x >>> 16);
    x = Math.imul(x, 2246822519 | 0);
    x = x ^ (x >>> 13);
    return (x >>> 0) / 4294967296;
}
function zonenGewichte(th) {
    var a = angleA(th), i = Math.floor(a) % 4, f = a - Math.floor(a), c = Math.cos(f * Math.PI / 2), w = [0, 0, 0, 0];
    w[i] = c * c;
    w[(i + 1) % 4] += 1 - c * c;
    return w;
}
function midi(a, b, c) { outlet(0, a); outlet(0, b); outlet(0, c); }

// ---- display ----
var editorOffen = false, letzteEditorZeit = -1e9, verpasst = false;
function mini() {
    var a = Array.prototype.slice.call(arguments), o = patcher.getnamed("mini");
    o.message.apply(o, a);
    if (editorOffen) { var e = patcher.getnamed("editor"); e.message.apply(e, a); }
    else if (letzteEditorZeit > -1e9) verpasst = true;
}
var statusText = "";
function status(t) {
    statusText = t;
    patcher.getnamed("status").message("set", t);
    mini("info", t.replace(/ /g, "_"));
}
function sicher(fn) {
    return function () { try { fn(); } catch (e) { status("Error: " + e); } };
}

// ---- model ----
var pts = [], naechsteId = 1, gewaehlt = -1, gehalten = {};
var raster = 1, motion = 1, chr = 0, brush = 0.2, b = 0;
var frozenOff = 0, frozenStart = null;
var karten = [neueKarte(), neueKarte(), neueKarte()];   // vel, gate, chance
var KARTEN_NAMEN = ["vel", "gate", "chance"];
function neueKarte() { var k = []; for (var i = 0; i < 4096; i++) k.push(0); return k; }
function eingefroren() { return par("o_freeze") >= 0.5; }

function saeubern(q, alt) {
    var p = alt || {};
    function n(k, d) { var v = Number(q[k]); return zahl(v) && isFinite(v) ? v : d; }
    p.id = Math.round(n("id", 0));
    p.th = wrap(n("th", Math.PI / 2));
    p.r = klemme(n("r", 0.4), 0, 1);
    p.vel = klemme(n("vel", 0.7), 0.05, 1);
    p.dec = klemme(n("dec", 1), 0.25, 4);
    p.off = n("off", 0);
    p.cyrrel = n("cyrrel", 0);
    p.pd = n("pd", 0);
    p.pb = klemme(n("pb", 8), 1, 32);
    p.pph = n("pph", Math.random() * ZWEI_PI);
    p.vd = n("vd", 0);
    p.vb = klemme(n("vb", 4), 1, 32);
    p.vph = n("vph", Math.random() * ZWEI_PI);
    p.pan = n("pan", (Math.random() - 0.5) * 0.7);
    p.en = klemme(Math.round(n("en", 1)), 1, 16);
    p.ek = klemme(Math.round(n("ek", 1)), 1, p.en);
    p.er = klemme(Math.round(n("er", 0)), 0, p.en - 1);
    p.swg = klemme(n("swg", 0), 0, 1);
    p.mk = typeof q.mk === "string" ? q.mk.replace(/[^x.]/g, "") : "";
    var alg = klemme(Math.round(n("alg", 0)), 0, 6);
    p.alg = alg === 2 || alg === 6 ? alg : 0;
    p.ap = klemme(n("ap", 0.5), 0, 1);
    p.aq = klemme(n("aq", 0.5), 0, 1);
    p.as = klemme(Math.round(n("as", 0)), 0, 9999);
    p.oct = klemme(Math.round(n("oct", 0)), -2, 2);
    p.chord = klemme(Math.round(n("chord", 0)), 0, 2);
    p.ac = wrap(n("ac", p.th));
    p.aw = klemme(n("aw", 360), 1, 360);
    p.rlo = Math.min(klemme(n("rlo", 0), 0, 1), p.r);
    p.rhi = Math.max(klemme(n("rhi", 1), 0, 1), p.r);
    if (p.p === undefined) { p.p = 0; p.last = -99; p.rc = p.r; p.rate = rate(p.r); p.dir = 1; p.w = 1; }
    return p;
}
function phasenSync(p, beat) {
    p.p = Math.floor(beat * rasterWert(rate(p.r))) + p.off - 1e-6;
    p.last = -99;
    p.rc = p.r;
}
function punktVon(id) { for (var i = 0; i < pts.length; i++) if (pts[i].id === id) return pts[i]; return null; }

// ---- rhythm ----
function bounceMaske(n, ap, aq) {
    var m = [], r = 0.45 + 0.5 * ap;
    for (var i = 0; i < n; i++) m.push(false);
    for (var j = 0; j < 80; j++) {
        var t = Math.round(n * (1 - Math.pow(r, j)));
        if (t >= n) break;
        m[aq >= 0.5 ? (n - t) % n : t] = true;
    }
    return m;
}
function musterTrifft(p, i) {
    var n = p.en;
    if (p.alg === 2) return bounceMaske(n, p.ap, p.aq)[(((i - p.er) % n) + n) % n];
    var j = (((i - p.er) % n) + n) % n;
    if (p.mk.length === n) return p.mk.charAt(j) === "x";
    var k = Math.min(p.ek, n);
    return (j * k) % n < k;
}
function musterText(p) { var t = ""; for (var i = 0; i < p.en; i++) t += musterTrifft(p, i) ? "x" : "."; return t; }
function warp(x, swg) {
    var s = swg / 3;
    if (s <= 0) return x;
    var c = 2 * Math.floor(x / 2), u = x - c;
    return u < 1 + s ? c + u / (1 + s) : c + 1 + (u - 1 - s) / (1 - s);
}
function schritt(b0, b1, treffer) {
    var k = raster >= 0.999 ? 1 : raster * raster * raster * 0.04;
    if (eingefroren()) { if (frozenStart === null) frozenStart = b0 - frozenOff; }
    else frozenStart = null;
    for (var n = 0; n < pts.length; n++) {
        var p = pts[n], halt = gehalten[p.id] || eingefroren();
        if (!halt) {
            var d = p.cyrrel * (Math.PI / 180) * motion * (1 / 96) / 4;
            if (p.aw >= 360) p.th = wrap(p.th + d);
            else {
                var o = Math.atan2(Math.sin(p.th - p.ac), Math.cos(p.th - p.ac)) + d * p.dir, h = p.aw * Math.PI / 360;
                if (o > h) { o = h; p.dir = -Math.abs(p.dir) || -1; }
                if (o < -h) { o = -h; p.dir = 1; }
                p.th = wrap(p.ac + o);
            }
            p.rc = klemme(p.r + p.pd * motion * Math.sin(ZWEI_PI * (b1 - frozenOff) / (4 * p.pb) + p.pph), p.rlo, p.rhi);
        }
        var frei = rate(p.rc), snap = rasterWert(frei);
        var rt = Math.exp(Math.log(frei) + (Math.log(snap) - Math.log(frei)) * raster);
        var pn = p.p + rt / 96;
        if (k > 0) {
            var hh = frac(b1 * snap + p.off) - frac(pn);
            hh = hh - Math.round(hh);
            pn += k * hh;
        }
        var q0 = warp(p.p, p.swg), q1 = warp(pn, p.swg), i = Math.floor(q1);
        if (i > Math.floor(q0) && (b0 - p.last) >= 0.55 / rt && musterTrifft(p, i)) {
            var f = q1 > q0 ? klemme((i - q0) / (q1 - q0), 0, 1) : 0, t = b0 + f / 96;
            p.last = t;
            var tz = t - (frozenStart !== null ? frozenStart : frozenOff);
            var v = klemme(p.vel * (1 - p.vd * (0.5 - 0.5 * Math.sin(ZWEI_PI * tz / (4 * p.vb) + p.vph))), 0.02, 1);
            treffer.push({ t: t, pt: p, v: v });
            if (p.alg === 6) {
                var c = hash3(p.as, i, 17) < 0.85 * p.ap ? 2 + Math.min(2, Math.floor(p.aq * 3)) : 1;
                for (var m = 1; m < c; m++)
                    treffer.push({ t: t + m * Math.min(1 / rt, 0.5) / c, pt: p, v: klemme(v * Math.pow(0.78, m), 0.02, 1) });
            }
        }
        p.p = pn;
        p.rate = rt;
    }
    if (eingefroren()) frozenOff += 1 / 96;
    b = b1;
}
function schrittBis(B) {
    var treffer = [];
    for (var n = 0; n < 4000 && b + 1 / 96 <= B + 1e-9; n++) schritt(b, b + 1 / 96, treffer);
    treffer.sort(function (x, y) { return x.t - y.t; });
    return treffer;
}

// ---- maps ----
function kartenWert(k, p) {
    var s = 0.12 + 0.88 * p.rc, x = (s * Math.cos(p.th) + 1) / 2 * 63, y = (s * Math.sin(p.th) + 1) / 2 * 63;
    x = klemme(x, 0, 63); y = klemme(y, 0, 63);
    var x0 = Math.floor(x), y0 = Math.floor(y), x1 = Math.min(63, x0 + 1), y1 = Math.min(63, y0 + 1), fx = x - x0, fy = y - y0;
    var m = karten[k];
    return (m[y0 * 64 + x0] * (1 - fx) + m[y0 * 64 + x1] * fx) * (1 - fy) + (m[y1 * 64 + x0] * (1 - fx) + m[y1 * 64 + x1] * fx) * fy;
}
function malen(k, ux, uy, a, w) {
    w = zahl(w) && w > 0 ? w : brush;
    var m = karten[k];
    for (var y = 0; y < 64; y++)
        for (var x = 0; x < 64; x++) {
            var gx = x / 63 * 2 - 1, gy = y / 63 * 2 - 1, d2 = (gx - ux) * (gx - ux) + (gy - uy) * (gy - uy);
            if (d2 <= 4 * w * w) m[y * 64 + x] = klemme(m[y * 64 + x] + a * Math.exp(-d2 / (w * w)), -1, 1);
        }
}
function karteRle(m) {
    var l = [], i = 0;
    while (i < 4096) {
        var v = Math.round(m[i] * 127), n = 1;
        while (i + n < 4096 && Math.round(m[i + n] * 127) === v) n++;
        l.push([v, n]);
        i += n;
    }
    return l;
}
function karteAusRle(l) {
    var m = [];
    if (l instanceof Array)
        for (var i = 0; i < l.length && m.length < 4096; i++)
            for (var j = 0; j < l[i][1] && m.length < 4096; j++) m.push(klemme(Number(l[i][0]) / 127, -1, 1) || 0);
    while (m.length < 4096) m.push(0);
    return m;
}
function karteLeer(m) { for (var i = 0; i < 4096; i++) if (m[i] !== 0) return false; return true; }

// ---- scale ----
function stufenListe(c, per) {
    var s = [0], letzte = 0, sortiert = c.slice().sort(function (x, y) { return x - y; });
    for (var i = 0; i < sortiert.length; i++)
        if (sortiert[i] > letzte + 1e-9 && sortiert[i] < per - 1e-9) { s.push(sortiert[i]); letzte = sortiert[i]; }
    s.push(per);
    return s;
}
var leiterSkala = null;   // {grund, per, stufen, name} while a leader scale is in use
function eigeneSkala() {
    var z = SKALEN[klemme(rund("n_skala"), 0, 13)], per = z.c[z.c.length - 1];
    return { grund: klemme(rund("n_root"), 0, 127), per: per, stufen: stufenListe(z.c, per), name: z.name };
}
var skalaPlan = [];   // the leader's changes still ahead: {ab (beat), s}
// The scale at beat t (the current one without t): a planned change counts from its beat on.
function aktiveSkala(t) {
    if (par("o_folgen") < 0.5) return eigeneSkala();
    var s = leiterSkala;
    if (zahl(t)) for (var i = 0; i < skalaPlan.length; i++) if (skalaPlan[i].ab <= t + 0.02) s = skalaPlan[i].s;
    return s && s.stufen.length >= 2 ? s : eigeneSkala();
}

// ---- melody ----
var rng = 1, linie = null, motivSp = [], zaehler = 0;
function zug() {
    rng = (rng + 0x6D2B79F5) >>> 0;
    var t = rng;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
function neueMelodie() {
    var s = (Math.imul(2, 2654435761 | 0) ^ 0x9E3779B9) >>> 0;
    rng = s === 0 ? 1 : s;
    linie = null;
    motivSp = [];
    zaehler = 0;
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
        for (var i = 0; i < kand.length; i++)
            if (kand[i] >= lo && kand[i] <= hi && kand[i] >= 0 && kand[i] <= total - 1 && akkordStufe(kand[i], n)) return kand[i];
    }
    return -1;
}
function erzeuge(w, vel, n, total) {
    var tA = klemme(Math.floor(w / 360 * total), 0, total - 1);
    var W = klemme(par("n_walk"), 0, 100) / 100, G = klemme(par("n_gravity"), 0, 100) / 100, R = klemme(par("n_pause"), 0, 100) / 100;
    var kick = Math.pow(Math.max(0, Math.cos(w * Math.PI / 180)), 2);
    var h = klemme(klemme(vel, 1, 127) / 127 + 0.25 * kick, 0, 1);
    var rest = R > 0 && zug() < Math.pow(R, Math.pow(2, 2 * h - 1));
    var vorher = linie !== null ? linie : tA, schrittW = 0;
    if (W > 0) {
        var g = 1 + Math.min(1, Math.floor(Math.pow(zug(), 1.6) * 2));
        schrittW = zug() < 0.5 ? g : -g;
    }
    var s = Math.round(vorher + W * schrittW + (1 - W) * (tA - vorher));
    if (linie !== null) s = klemme(s, vorher - 2, vorher + 2);
    if (s < 0 || s > total - 1) s = spiegeln(s, total - 1);
    var p = G > 0 ? Math.pow(G, Math.pow(2, 1 - 2 * h)) : 0;
    if (p > 0 && !akkordStufe(s, n) && (p >= 1 || zug() < p)) {
        var f = linie !== null ? naechsteAkkord(s, vorher - 2, vorher + 2, n, total) : -1;
        if (f < 0) f = naechsteAkkord(s, 0, total - 1, n, total);
        if (f >= 0) s = f;
    }
    return { s: s, rest: rest };
}
function melodieSchritt(w, vel, n, total) {
    var N = MOTIV_LAENGE[klemme(rund("n_motiv"), 0, 7)], e;
    if (N === 0) e = erzeuge(w, vel, n, total);
    else {
        var j = zaehler % N;
        zaehler++;
        if (!motivSp[j]) { e = erzeuge(w, vel, n, total); motivSp[j] = e; }
        else {
            e = motivSp[j];
            var V = klemme(par("n_vary"), 0, 100) / 100;
            if (V > 0 && zug() < V) {
                if (zug() < 0.5) e = erzeuge(w, vel, n, total);
                else e = { s: spiegeln(e.s + (zug() < 0.5 ? -1 : 1), total - 1), rest: e.rest };
                motivSp[j] = e;
            }
        }
    }
    linie = spiegeln(e.s, total - 1);
    return e;
}

// ---- A/B morph ----
// Two stored constellations (points and maps); Morph mixes them. At either end edits go
// into that slot, between them they last only until Morph moves again.
var abA = null, abB = null, abAnzeige = null;
function schnappschuss() {
    var l = [];
    for (var i = 0; i < pts.length; i++) {
        var p = pts[i];
        if (p.w < 0.15) continue;
        var q = punktDaten(p, false);
        if (p.w < 1) q.vel = klemme(p.vel / Math.max(p.w, 0.15), 0.05, 1);
        l.push(q);
    }
    return { pts: l, maps: karten.map(function (k) { return k.slice(); }) };
}
function abModus() {
    if (!abA || !abB) return "-";
    var v = par("o_morph");
    return v <= 2 ? "A" : v >= 98 ? "B" : "P";
}
function abSenden() {
    function lagen(x) { return x ? x.pts.map(function (q) { return [q.th, q.r]; }) : []; }
    mini("ab", abA ? 1 : 0, abB ? 1 : 0, abModus(), uri(JSON.stringify({ a: lagen(abA), b: lagen(abB) })));
}
function abDaten(x) {
    var maps = {};
    for (var k = 0; k < 3; k++) if (!karteLeer(x.maps[k])) maps[KARTEN_NAMEN[k]] = karteRle(x.maps[k]);
    return { pts: x.pts, maps: maps };
}
function abAusDaten(x) {
    if (!x || !(x.pts instanceof Array)) return null;
    var l = [], m = [], k;
    for (var i = 0; i < x.pts.length && l.length < 16; i++) {
        var q = x.pts[i];
        if (!q || !isFinite(Number(q.th)) || !isFinite(Number(q.r)) || !(Number(q.id) >= 1)) continue;
        l.push(punktDaten(saeubern(q), false));
    }
    if (!l.length) return null;
    var maps = x.maps || {};
    for (k = 0; k < 3; k++) {
        var r = maps[KARTEN_NAMEN[k]];
        if (r !== undefined && !(r instanceof Array)) return null;
        m.push(r ? karteAusRle(r) : neueKarte());
    }
    return { pts: l, maps: m };
}
function abLaden(d) {
    abA = abAusDaten(d.A);
    abB = abAusDaten(d.B);
    var mo = abA && abB && isFinite(Number(d.mo)) ? klemme(Number(d.mo), 0, 100) : 0;
    eigenSetzen("o_morph", mo);
    // The stored points are a mix with its weights lost: mixing again brings back the fading points.
    if (mo > 0) mischen(mo / 100);
}
function winkelMisch(a, c, t) { return wrap(a + (wrap(c - a + Math.PI) - Math.PI) * t); }
function mischen(t) {
    var A = {}, B = {}, ids = [], alt = {}, neu = [], hoechste = naechsteId - 1, i, k;
    abA.pts.forEach(function (q) { A[q.id] = q; ids.push(q.id); });
    abB.pts.forEach(function (q) { B[q.id] = q; if (!A[q.id]) ids.push(q.id); });
    ids.sort(function (x, y) { return x - y; });
    pts.forEach(function (p) { alt[p.id] = p; });
    for (i = 0; i < ids.length; i++) {
        var id = ids[i], a = A[id], c = B[id], w = 1, q = {}, quelle = a && c ? (t < 0.5 ? a : c) : a || c;
        hoechste = Math.max(hoechste, id);
        for (k in quelle) q[k] = quelle[k];
        if (a && c) {
            ["r", "vel", "pan", "off", "cyrrel", "pd", "vd", "swg", "ap", "aq"].forEach(function (f) { q[f] = a[f] + (c[f] - a[f]) * t; });
            q.th = winkelMisch(a.th, c.th, t);
            q.dec = a.dec * Math.pow(c.dec / a.dec, t);
            q.ac = winkelMisch(a.ac === undefined ? a.th : a.ac, c.ac === undefined ? c.th : c.ac, t);
            var awa = a.aw === undefined ? 360 : a.aw, awc = c.aw === undefined ? 360 : c.aw;
            q.aw = klemme(awa + (awc - awa) * t, 1, 360);
            var loa = a.rlo || 0, loc = c.rlo || 0, hia = a.rhi === undefined ? 1 : a.rhi, hic = c.rhi === undefined ? 1 : c.rhi;
            q.rlo = Math.min(loa + (loc - loa) * t, q.r);
            q.rhi = Math.max(hia + (hic - hia) * t, q.r);
        } else {
            w = a ? 1 - t : t;
            if (w <= 0) continue;
        }
        var p = alt[id], pph = p ? p.pph : 0, vph = p ? p.vph : 0;
        p = saeubern(q, p);
        if (alt[id]) { p.pph = pph; p.vph = vph; } else phasenSync(p, b);
        p.w = w;
        if (w < 1) p.vel = p.vel * w;
        neu.push(p);
    }
    pts = neu;
    naechsteId = Math.max(naechsteId, hoechste + 1);
    for (k = 0; k < 3; k++) {
        var ka = abA.maps[k], kb = abB.maps[k];
        karten[k] = t <= 0 ? ka.slice() : t >= 1 ? kb.slice() : ka.map(function (v, j) { return v + (kb[j] - v) * t; });
    }
}
function morphen(v) {
    if (!abA || !abB) { status("Morph needs A and B: store a state in each first"); return; }
    mischen(klemme(v / 100, 0, 1));
    var da = {}, i;
    pts.forEach(function (p) { da[p.id] = true; });
    if (rund("n_legato") === 1) {
        for (i = klingend.length - 1; i >= 0; i--) if (!da[klingend[i].id] && !klingend[i].task) notenAus(i);
        FQ = FQ.filter(function (f) { return da[f.id]; });
    }
    if (!punktVon(gewaehlt)) gewaehlt = pts.length ? pts[0].id : -1;
    status(v <= 2 ? "Morph at A" : v >= 98 ? "Morph at B" : "Morph " + Math.round(v) + "%");
    if (!abAnzeige) {
        abAnzeige = new Task(sicher(function () { abAnzeige = null; punkteSenden(); if (editorOffen) kartenSenden(); abSenden(); }));
        abAnzeige.schedule(50);
    }
    speichernBald(true);
}
function u_ab(w) {
    var zuB = String(w).toLowerCase() === "b", n = zuB ? "B" : "A";
    if (!pts.length) { status("Add a point before storing " + n); return; }
    var x = schnappschuss();
    if (zuB) abB = x; else abA = x;
    status("Stored current state as " + n + " (" + x.pts.length + " points)" + ((zuB ? abA : abB) ? "" : " - store the other slot to use Morph"));
    abSenden();
    speichernBald(true);
}
// An edit at either end of Morph starts from that slot exactly and is stored back into it;
// between the ends it lasts until Morph moves again.
function alsEdit(fn) {
    return function () {
        var m = abModus();
        if (m === "A" || m === "B") mischen(m === "A" ? 0 : 1);
        var r = fn.apply(null, arguments);
        if (m === "A" || m === "B") {
            if (m === "A") abA = schnappschuss(); else abB = schnappschuss();
            status("Edit stored in " + m);
            abSenden();
        } else if (m === "P")
            status("Morph " + Math.round(par("o_morph")) + "%: edits are provisional - move Morph to A or B to keep them");
        return r;
    };
}

// ---- sounding notes ----
var klingend = [];   // {taste, id, task}
function notenAus(i) {
    var e = klingend[i];
    klingend.splice(i, 1);
    if (e.task) e.task.cancel();
    midi(0x80, e.taste, 0);
}
function allesAus() { while (klingend.length > 0) notenAus(0); }
function taste(sk, s, n, oct) {
    var c = Math.floor(s / n) * sk.per + sk.stufen[((s % n) + n) % n];
    return klemme(sk.grund + 12 * (rund("n_okt") + oct) + Math.round(c / 100), 0, 127);
}
function spielTaste(k, vel, id, gateMs) {
    for (var i = klingend.length - 1; i >= 0; i--) if (klingend[i].taste === k) notenAus(i);
    midi(0x90, k, vel);
    var e = { taste: k, id: id, task: null };
    if (gateMs > 0) {
        e.task = new Task(sicher(function () {
            var j = klingend.indexOf(e);
            if (j >= 0) { klingend.splice(j, 1); midi(0x80, k, 0); }
        }));
        e.task.schedule(gateMs);
    }
    klingend.push(e);
    while (klingend.length > 64) notenAus(0);
}

// ---- scheduler ----
var laeuft = false, bpm = 120, letztePos = 0, posZeit = 0, FQ = [], bereit = false, inited = false;
function geschaetzt() {
    if (!laeuft) return letztePos;
    return letztePos + Math.min(0.15, Math.max(0, (__now - posZeit) / 1000)) * bpm / 60;
}
function neustart(beat) {
    if (skalaPlan.length) { leiterSkala = skalaPlan[skalaPlan.length - 1].s; skalaPlan = []; folgeAnsagen(); statusZeigen(); }
    FQ = [];
    allesAus();
    b = Math.round(beat * 96) / 96;
    for (var i = 0; i < pts.length; i++) phasenSync(pts[i], b);
    neueMelodie();
    for (var k = 0; k < 4; k++) pole[k].gesendet = null;
}
function planen(h) {
    var p = h.pt;
    if (p.w < 0.15) return;
    var v = klemme(h.v * (1 + 0.6 * kartenWert(0, p)) * (1 + 0.4 * chr), 0.02, 1);
    var gate = Math.max(0.02, par("n_gate") / 100 / rate(p.rc) * Math.pow(2, kartenWert(1, p)));
    var pw = null;
    if (rund("m_modus") === 0) {
        var zw = zonenGewichte(p.th);
        for (var k = 0; k < 4; k++) pole[k].halt += (v - pole[k].halt) * zw[k];
        pw = [pole[0].halt, pole[1].halt, pole[2].halt, pole[3].halt];
    }
    FQ.push({ t: h.t, id: p.id, v: v, th: p.th, oct: p.oct, chord: p.chord, gate: gate, chance: kartenWert(2, p), pw: pw, ps: false });
}
function spielen(f) {
    var sk = aktiveSkala(f.t), n = sk.stufen.length - 1, total = n * klemme(rund("n_range"), 1, 3);
    var w = angleA(f.th) * 90, V = klemme(Math.round(f.v * 127), 1, 127);
    var e = melodieSchritt(w, V, n, total);
    if (e.rest || (f.chance < 0 && Math.random() < -f.chance)) return -1;
    var versatz = f.chord === 1 ? [0, 2, 4] : f.chord === 2 ? [0, 2, 4, 6, 8] : [0], tasten = [];
    for (var i = 0; i < versatz.length; i++) {
        var k = taste(sk, e.s + versatz[i], n, f.oct);
        if (tasten.indexOf(k) < 0) tasten.push(k);
    }
    var legato = rund("n_legato") === 1, gateMs = legato ? 0 : klemme(f.gate * 60000 / bpm, 5, 20000), alte = [];
    for (i = 0; i < klingend.length; i++)
        if (klingend[i].id === f.id && tasten.indexOf(klingend[i].taste) < 0) alte.push(klingend[i]);
    for (i = 0; i < tasten.length; i++) spielTaste(tasten[i], V, f.id, gateMs);
    if (legato) for (i = 0; i < alte.length; i++) { var j = klingend.indexOf(alte[i]); if (j >= 0) notenAus(j); }
    var N = klemme(rund("n_tail"), 0, 8), dt = TAIL_DT[klemme(rund("n_tzeit"), 0, 5)], ev = V;
    for (i = 1; i <= N && FQ.length < 512; i++) {
        ev = ev * 0.65;
        if (ev < 6) break;
        FQ.push({ t: f.t + i * dt, id: -1, echo: taste(sk, spiegeln(e.s - 2 * i, total - 1), n, f.oct), v: ev / 127,
                  gate: Math.min(f.gate, 0.9 * dt), ps: true });
    }
    return tasten[0];
}
function faellig() {
    if (!laeuft || FQ.length === 0) return;
    var jetzt = geschaetzt(), stumm = par("o_stumm") >= 0.5;
    FQ.sort(function (x, y) { return x.t - y.t; });
    for (var i = 0; i < FQ.length; i++)
        if (!FQ[i].ps && FQ[i].t <= jetzt + 10 * bpm / 60000) { FQ[i].ps = true; if (!stumm && FQ[i].pw) poleAusgeben(FQ[i].pw); }
    while (FQ.length > 0 && FQ[0].t <= jetzt) {
        var f = FQ.shift();
        if (stumm || jetzt - f.t > 0.25) continue;
        if (f.id === -1) {
            spielTaste(f.echo, klemme(Math.round(f.v * 127), 1, 127), -1, klemme(f.gate * 60000 / bpm, 5, 20000));
            mini("ec", f.echo, Math.round(f.v * 127));
            continue;
        }
        var p = punktVon(f.id);
        if ((!p || p.w < 0.15) && rund("n_legato") === 1) continue;
        var k = spielen(f);
        mini("fl", f.id, Math.round(f.v * 127), k >= 0 ? 1 : 0, k);
    }
}
var runde = 0;
function planTakt() {
    if (!bereit || !laeuft) return;
    var jetzt = geschaetzt(), gekommen = false;
    while (skalaPlan.length && skalaPlan[0].ab <= jetzt) { leiterSkala = skalaPlan.shift().s; gekommen = true; }
    if (gekommen) { folgeAnsagen(); statusZeigen(); }
    var treffer = schrittBis(geschaetzt() + 0.6);
    if (par("o_stumm") < 0.5) for (var i = 0; i < treffer.length; i++) planen(treffer[i]);
    if (++runde % 2 === 0) {
        if (editorOffen && __now - letzteEditorZeit > 1500) { editorOffen = false; gehalten = {}; mini("edstat", 0); }
        var dyn = ["dyn"];
        for (i = 0; i < pts.length; i++) dyn.push(pts[i].id, pts[i].th, pts[i].rc, frac(pts[i].p), 0);
        if (editorOffen) mini.apply(null, dyn);
        if (rund("m_modus") === 1 && par("o_stumm") < 0.5) poleAusgeben(dauerPole());
    }
}

// ---- poles ----
var pole = [];
function standardPol(k) { return { art: 2, on: "", inst: "", cc: [74, 71, 73, 1][k], lo: 0, hi: 1, rg: 0.5, basis: -1, u: 0, auto: 0 }; }
function poleZuruecksetzen() {
    for (var k = 0; k < 4; k++) {
        var q = pole[k] || standardPol(k);
        q.ziel = 0; q.fehlt = false; q.gesendet = null; q.anzeige = 0; q.halt = 0.5;
        pole[k] = q;
    }
}
function polSaeubern(q, k) {
    var d = standardPol(k), r = {};
    for (var key in d) r[key] = q && q[key] !== undefined ? q[key] : d[key];
    r.art = klemme(Math.round(Number(r.art)) || 0, 0, 3);
    r.cc = klemme(Math.round(Number(r.cc)) || 0, 0, 127);
    r.on = String(r.on).substring(0, 80);
    r.inst = String(r.inst).substring(0, 80);
    r.lo = klemme(Number(r.lo) || 0, 0, 1);
    r.hi = klemme(zahl(Number(r.hi)) ? Number(r.hi) : 1, 0, 1);
    r.rg = klemme(zahl(Number(r.rg)) ? Number(r.rg) : 0.5, 0, 1);
    r.basis = Number(r.basis) < 0 || !zahl(Number(r.basis)) ? -1 : klemme(Number(r.basis), 0, 1);
    r.ziel = 0; r.fehlt = false; r.gesendet = null; r.anzeige = 0; r.halt = 0.5;
    return r;
}
function dauerPole() {
    var s = [0, 0, 0, 0], g = [0, 0, 0, 0];
    for (var i = 0; i < pts.length; i++) {
        var p = pts[i], zw = zonenGewichte(p.th);
        var v = klemme(p.vel * (1 + 0.6 * kartenWert(0, p)) * (1 + 0.4 * chr), 0.02, 1);
        for (var k = 0; k < 4; k++) { s[k] += zw[k] * v; g[k] += zw[k]; }
    }
    for (k = 0; k < 4; k++) s[k] = klemme(s[k] / Math.max(1, g[k]), 0, 1);
    return s;
}
function poleAusgeben(x) {
    var t = klemme(par("m_tiefe"), 0, 100) / 100, pv = [];
    for (var k = 0; k < 4; k++) {
        var q = pole[k], y;
        if (q.art === 0) { pv.push(0); continue; }
        if (q.art === 1) {
            if (q.basis < 0 || !q.ziel) { pv.push(0); continue; }
            var hub = q.rg * t * (zielExponent(q.on) > 1 || /glide/i.test(q.on) ? 0.4 : 1), z;
            if (q.basis <= 0.02) z = q.basis + x[k] * hub;
            else if (q.basis >= 0.98) z = q.basis - (1 - x[k]) * hub;
            else z = q.basis + (x[k] - 0.5) * hub;
            y = klemme(klemme(z, q.lo, q.hi), 0, 1);
        } else y = klemme(q.lo + (q.hi - q.lo) * (0.5 + (x[k] - 0.5) * t), 0, 1);
        var qq = Math.round(y * 4095), v;
        q.anzeige = qq / 4095;
        pv.push(q.anzeige);
        if (q.art === 1) { if (qq !== q.gesendet) { q.gesendet = qq; outlet(2, "lv" + (k + 1), qq / 4095); } }
        else if (q.art === 2) { v = Math.round(qq / 4095 * 127); if (v !== q.gesendet) { q.gesendet = v; midi(0xB0, q.cc, v); } }
        else { v = Math.round(qq / 4095 * 16383); if (v !== q.gesendet) { q.gesendet = v; midi(0xE0, v & 127, v >> 7); } }
    }
    var key = pv.map(function (v) { return Math.round(v * 100); }).join(",");
    if (key !== letztePv) { letztePv = key; mini.apply(null, ["pv"].concat(pv)); }
}
var letztePv = "";
// ---- the next instrument ----
// The instrument after this device in the chain, found in slices so that a long parameter
// list never holds up the clock, and recognised by the rows of instrumente.js.
function leeresInstrument(z) { return { zustand: z, zeile: null, kennung: "", name: "", geraet: 0, namen: {}, liste: [], wichtig: [] }; }
var instrument = leeresInstrument("open");
var suche = null, kettenZeichen = "";
function apiGet(id, k) { var a = new LiveAPI(""); a.id = id; return a.get(k); }
function geraeteIds() {
    var eltern = new LiveAPI("this_device").get("canonical_parent"), l = apiGet(eltern[1], "devices"), ids = [];
    for (var i = 1; i < l.length; i += 2) ids.push(l[i]);
    return { eltern: eltern[1], ids: ids };
}
// Own id, parent, the parent's devices and, once an instrument was found, its chain and name.
function kettenSignatur() {
    var g = geraeteIds(), s = "1:" + g.eltern + "|" + g.ids.join(",");
    if (instrument.geraet) s += "||" + instrument.name;
    return s;
}
// The share of a row's fingerprint among the instrument's names (directly or by short name).
function fingerAnteil(zeile, menge) {
    var n = 0;
    for (var i = 0; i < zeile.finger.length; i++) {
        var f = zeile.finger[i], k = zeile.kurzNamen[f];
        if (menge[f] || (k !== undefined && menge[k])) n++;
    }
    return n / zeile.finger.length;
}
function erkennen(liste) {
    var menge = {}, anzahl = 0, i;
    for (i = 0; i < liste.length; i++) if (!menge[liste[i]]) { menge[liste[i]] = true; anzahl++; }
    for (var key in INSTRUMENTE) {
        var kn = INSTRUMENTE[key].kurzNamen;
        for (var lang in kn) if (menge[lang]) menge[kn[lang]] = true;
    }
    var best = null, bestAnteil = -1;
    for (key in INSTRUMENTE) {
        var z = INSTRUMENTE[key], a = fingerAnteil(z, menge);
        if (a < 0.8 - 1e-9) continue;
        if (a > bestAnteil + 1e-9 || (Math.abs(a - bestAnteil) <= 1e-9 &&
            Math.abs(z.gesamt - anzahl) < Math.abs(INSTRUMENTE[best].gesamt - anzahl))) { best = key; bestAnteil = a; }
    }
    return best;
}
// Real milliseconds from the kernel's clock (the virtual __now stands still within a call); 0 without one.
function echtMs() { return typeof __uhrMs === "function" ? __uhrMs() : 0; }
function sucheStarten() {
    if (suche) suche.verworfen = true;
    var s = suche = { verworfen: false, schritt: 0, geraete: null, index: 0, geraet: 0, parameter: null, namen: {}, liste: [] };
    // A slice takes at most 12 steps and ends early once 6 ms of real time have passed.
    function scheibe() {
        if (s.verworfen) return;
        try {
            var t0 = echtMs();
            for (var n = 0; n < 12; n++) {
                if (sucheSchritt(s)) { if (suche === s) suche = null; return; }
                if (echtMs() - t0 >= 6) break;
            }
        } catch (e) {
            if (suche === s) suche = null;
            status("Scan error: " + e);
            return;
        }
        new Task(scheibe).schedule(3);
    }
    scheibe();
}
// One step of a search; true when it ended.
function sucheSchritt(s) {
    if (s.schritt === 0) {
        var g = geraeteIds();
        s.geraete = g.ids;
        s.index = g.ids.indexOf(1);
        if (s.index < 0) return true;   // this device is not in its parent's list: the previous result stays
        s.index++;
        s.schritt = 1;
        return false;
    }
    if (s.schritt === 1) {
        if (s.index >= s.geraete.length) { sucheFertig(leeresInstrument("none")); return true; }
        var id = s.geraete[s.index++];
        if (apiGet(id, "class_name")[0] === "MxDeviceInstrument") { s.geraet = id; s.schritt = 2; }
        else if (apiGet(id, "type")[0] === 1 && !apiGet(id, "can_have_chains")[0]) {
            var ohne = leeresInstrument("unknown");
            ohne.geraet = id;
            ohne.name = String(apiGet(id, "name")[0]);
            ohne.kennung = "?" + ohne.name.substring(0, 40);
            sucheFertig(ohne);
            return true;
        }
        return false;
    }
    if (s.schritt === 2) {
        var l = apiGet(s.geraet, "parameters");
        s.parameter = [];
        for (var i = 3; i < l.length; i += 2) s.parameter.push(l[i]);   // without the first, "Device On"
        s.index = 0;
        s.schritt = 3;
        return false;
    }
    if (s.index < s.parameter.length) {
        var pid = s.parameter[s.index++], namen = [String(apiGet(pid, "original_name")[0]), String(apiGet(pid, "name")[0])];
        for (var j = 0; j < 2; j++)
            if (namen[j] !== "undefined" && !s.namen.hasOwnProperty(namen[j])) { s.namen[namen[j]] = pid; s.liste.push(namen[j]); }
        return false;
    }
    var ins = leeresInstrument("unknown");
    ins.geraet = s.geraet;
    ins.name = String(apiGet(s.geraet, "name")[0]);
    ins.namen = s.namen;
    ins.liste = s.liste;
    var key = erkennen(s.liste);
    if (key) {
        ins.zustand = "known";
        ins.zeile = INSTRUMENTE[key];
        ins.kennung = key;
        ins.wichtig = ins.zeile.wichtig.filter(function (w) { return zielId(ins, w) !== 0; });
    } else ins.kennung = "?" + ins.name.substring(0, 40);
    sucheFertig(ins);
    return true;
}
function sucheFertig(ins) {
    instrument = ins;
    kettenZeichen = kettenSignatur();
    zieleAufloesen();
    if (autoZiele()) { poleSenden(); speichernBald(false); }
    zieleZeigen();
}
// The 2000 ms check: a new search while none has ended yet or when the chain changed.
function kettePruefen() {
    if (suche) return;
    if (instrument.zustand === "open" || kettenSignatur() !== kettenZeichen) sucheStarten();
}
// The parameter id of a name (or its short name) on the instrument; 0 when it has none.
function zielId(ins, name) {
    if (ins.namen.hasOwnProperty(name)) return ins.namen[name];
    var k = ins.zeile ? ins.zeile.kurzNamen[name] : undefined;
    return k !== undefined && ins.namen.hasOwnProperty(k) ? ins.namen[k] : 0;
}
function zielExponent(name) {
    var b = instrument.zeile ? instrument.zeile.bereiche[name] : null;
    return b ? b.exp : 1;
}
function zielBasis(id) {
    var w = Number(apiGet(id, "value")[0]), lo = Number(apiGet(id, "min")[0]), hi = Number(apiGet(id, "max")[0]);
    if (!zahl(w) || !zahl(lo) || !zahl(hi) || !(hi > lo)) return -1;
    return klemme((w - lo) / (hi - lo), 0, 1);
}
function zieleAufloesen() {
    if (instrument.zustand === "open") return;
    var basisNeu = false;
    for (var k = 0; k < 4; k++) {
        var q = pole[k], id = 0;
        if (q.art === 1) {
            // A target chosen before the first search belongs to the instrument it finds.
            if (q.inst === "" && instrument.kennung !== "") q.inst = instrument.kennung;
            id = q.inst === instrument.kennung && q.on !== "" ? zielId(instrument, q.on) : 0;
            q.fehlt = id === 0;
        } else q.fehlt = false;
        if (id !== q.ziel) {
            if (id && q.basis < 0) { q.basis = zielBasis(id); basisNeu = basisNeu || q.basis >= 0; }
            outlet(2, "li" + (k + 1), "id", id);
            q.ziel = id;
            q.gesendet = null;
        }
    }
    if (basisNeu) speichernBald(false);
    mini("pmiss", pole[0].fehlt ? 1 : 0, pole[1].fehlt ? 1 : 0, pole[2].fehlt ? 1 : 0, pole[3].fehlt ? 1 : 0);
}
// The recognised row's default targets on poles left to the machine; true when one changed.
function autoZiele() {
    if (instrument.zustand === "open") return false;
    var ziele = instrument.zeile ? instrument.zeile.ziele : [], frei = true, k, geaendert = false;
    for (k = 0; k < 4; k++) {
        var q = pole[k], d = standardPol(k);
        if (q.u || !(q.auto || (q.art === d.art && q.cc === d.cc && q.on === ""))) frei = false;
    }
    for (k = 0; k < 4; k++) {
        var p = pole[k], ziel = ziele[k], hat = ziel !== undefined && zielId(instrument, ziel) !== 0;
        var passt = p.art === 1 && p.inst === instrument.kennung && p.on === ziel;
        if (p.auto && !passt) {
            // The old target goes back to the host.
            if (p.art === 1 && p.ziel) outlet(2, "li" + (k + 1), "id", 0);
            if (hat) autoPol(k, ziel);
            else {
                var zurueck = standardPol(k);
                zurueck.lo = p.lo; zurueck.hi = p.hi;
                pole[k] = polSaeubern(zurueck, k);
            }
            geaendert = true;
        } else if (!p.auto && !p.u && frei && hat && !passt) { autoPol(k, ziel); geaendert = true; }
    }
    if (geaendert) zieleAufloesen();
    return geaendert;
}
function autoPol(k, ziel) {
    var p = polSaeubern(pole[k], k);
    p.art = 1; p.on = ziel; p.inst = instrument.kennung; p.auto = 1; p.u = 0; p.basis = -1;
    pole[k] = p;
}
// The target text: the instrument's row and how many parameter poles reach it.
function zielText() {
    var n = 0;
    for (var k = 0; k < 4; k++) if (pole[k].art === 1 && pole[k].ziel) n++;
    var t = n + (n === 1 ? " target" : " targets");
    if (instrument.zustand === "known") return instrument.zeile.anzeige + " \u00b7 " + t;
    if (instrument.zustand === "unknown") return "Unknown instrument" + (n > 0 ? " \u00b7 " + t : "");
    return "No instrument \u00b7 CC";
}
function zieleZeigen() {
    mini("ziele", uri(JSON.stringify({ s: zielText(), st: instrument.zustand === "open" ? "none" : instrument.zustand, w: instrument.wichtig,
                                       a: instrument.liste.slice(0, 800) })));
}
function poleSenden() {
    mini("pole", uri(JSON.stringify(pole.map(function (q) {
        return { art: q.art, on: q.on, inst: q.inst, cc: q.cc, lo: q.lo, hi: q.hi, rg: q.rg, basis: q.basis, u: q.u, auto: q.auto };
    }))));
    mini("modus", rund("m_modus"));
}
// ---- leader ----
var skalen = {}, wendrilId = 0, skalaLeiter = 0, leiterT0 = {}, antwort = false, folgeZiel = null;
function wirksam() { return wendrilId || skalaLeiter; }
// Takes the effective leader's stored scale: at once, or with a delay of verzug 480ths of a
// quarter while running, landing on the beat when within 0.06 of it. A negative delay tells
// of a change that took effect that long ago: hits from its beat on still play it.
function skalaNehmen(verzug) {
    var id = wirksam(), s = id ? skalen[id] : null;
    s = s && par("o_folgen") >= 0.5 ? s : null;
    if (s && laeuft && zahl(verzug) && Math.round(verzug) !== 0) {
        var ab = geschaetzt() + Math.round(verzug) / 480;
        if (Math.abs(ab - Math.round(ab)) <= 0.06) ab = Math.round(ab);
        skalaPlan = skalaPlan.filter(function (e) { return e.ab < ab; });
        skalaPlan.push({ ab: ab, s: s });
        return;
    }
    leiterSkala = s;
    skalaPlan = [];
    folgeAnsagen();
    statusZeigen();
}
function statusZeigen() {
    if (!bereit) return;
    var sk = aktiveSkala();
    if (leiterSkala && par("o_folgen") >= 0.5)
        status(("Tuned to Tessick \u00b7 " + leiterSkala.name + " " + NOTEN[pc(leiterSkala.grund)]).replace(/ +/g, " "));
    else status("Own scale: " + NOTEN[pc(sk.grund)] + " " + sk.name + " (no Tessick)");
    mini("folg", leiterSkala ? 1 : 0, leiterSkala ? (leiterSkala.name + "|" + NOTEN[pc(leiterSkala.grund)]).replace(/ /g, "_") : "");
    skalaZeigen();
}
var letzteSkalaAnz = "";
function skalaZeigen() {
    var sk = aktiveSkala(), a = ["leiter", sk.grund, sk.per, klemme(rund("n_range"), 1, 3)];
    for (var i = 0; i < sk.stufen.length; i++) a.push(Math.round(sk.stufen[i] * 1000) / 1000);
    var key = a.join(",");
    if (key !== letzteSkalaAnz) { letzteSkalaAnz = key; mini.apply(null, a); }
}
function folgeAnsagen() {
    if (leiterSkala) {
        var z = String(wirksam());
        if (z !== folgeZiel) { folgeZiel = z; outlet(1, "folger", wirksam(), MEINE_ID, QUELLE, "Track"); }
    } else if (folgeZiel !== null) { folgeZiel = null; outlet(1, "folgeweg", MEINE_ID); }
}
function fragen() {
    antwort = false;
    outlet(1, "frage", MEINE_ID);
    new Task(sicher(function () {
        if (!antwort && wendrilId) { delete skalen[wendrilId]; wendrilId = 0; skalaNehmen(); }
    })).schedule(3000);
}
function wendril(a) {
    var id = a[0];
    if (!zahl(id) || id === 0 || id === MEINE_ID || !(Math.round(a[1]) >= 1 && Math.round(a[2]) >= 1)) return;
    antwort = true;
    if (id !== wendrilId) { wendrilId = id; skalaNehmen(); }
    else statusZeigen();
}
function leiter(a) {
    var id = a[0], n = Math.round(a[7]);
    if (!zahl(id) || id === MEINE_ID || !(n >= 1 && n <= 128) || !zahl(a[5]) || !(a[6] > 0)) return;
    var c = a.slice(8, 8 + n);
    if (c.length !== n) return;
    for (var i = 0; i < n; i++) if (!zahl(c[i])) return;
    if (!(c[n - 1] > 0)) return;
    if (c.length > 1 && c[0] === 0) c.shift();
    var rest = a.slice(8 + n).map(function (w) { return String(w).replace(/_/g, " "); });
    var s = { grund: a[5], per: a[6], stufen: stufenListe(c, a[6]), name: rest.slice(2).join(" ") };
    if (a[2] === 3) {
        leiterT0[id] = a[1];
        var vorher = wirksam();
        if (!skalaLeiter || (id !== skalaLeiter && (a[1] < leiterT0[skalaLeiter] || !skalen[skalaLeiter]))) skalaLeiter = id;
        skalen[id] = s;
        // A scale of the leader in use sounds at once, not only from its next repetition.
        if (wirksam() !== vorher) skalaNehmen();
        else if (id === wirksam()) skalaNehmen(a[4]);
        return;
    }
    skalen[id] = s;
    if (id === wirksam() && par("o_folgen") >= 0.5) skalaNehmen(a[4]);
}
function leiterWeg(id, abschnitt) {
    delete skalen[id];
    if (id === skalaLeiter) skalaLeiter = 0;
    if (abschnitt && id === wendrilId) wendrilId = 0;
    skalaNehmen();
}

// ---- presets ----
var PRESET_NAMEN = ["Slow cyrrel", "Sparse line", "Arpeggio", "Call and answer", "Bass walk", "Rising steps", "Random line", "Init",
    "Quarter Offbeat", "Eighth Stepper", "Triplet Roll", "Sixteenth Drive", "Half Time Bell", "Dotted Pulse",
    "Slow Two Voices", "Arp Up Four", "Arp Down Four", "Arp Five Wide", "Arp Six Triplet", "Arp Eight Fast",
    "Arp Three Slow", "Arp Octave Jump", "Arp Chord Stab", "Euclid 3 of 8", "Euclid 5 of 8", "Euclid 7 of 16",
    "Euclid 9 of 16", "Euclid Rotating", "Poly 3 Over 4", "Poly 5 Over 4", "Swing Shuffle", "Backbeat Stabs",
    "Bass Pedal", "Bass Eighth Walk", "Bass Syncopated", "Bass Octave Pump", "Bass Slide Line", "Bass Heartbeat",
    "Lead Singing Line", "Lead Call Answer", "Lead High Sparkle", "Lead Wide Leaps", "Lead Slow Climb", "Lead Hook Loop",
    "Motif Two Notes", "Motif Three Turn", "Motif Four Loop", "Motif Six Drifting", "Motif Eight Evolve",
    "Motif Twelve Long", "Drone Single", "Drone Fifth", "Drone Shimmer", "Pad Chord Bloom", "Ambient Drops",
    "Ambient Mist", "Ambient Sparse", "Echo Short Tail", "Echo Long Tail", "Echo Triplet Drops", "Echo Dense Fall",
    "Echo Quarter Steps", "Scatter Eight", "Scatter Dense", "Sparse Single Hits", "Sparse Odd Pairs", "Falling Sparks",
    "Rising Sparks", "Four On Floor Lead", "Offbeat Chords", "Gallop Bass", "Waltz Three", "March Two", "Pendulum",
    "Mallet Ladder", "Pluck Cascade", "Music Box", "Bell Peal"];
// Point rows: [angle in quarter turns from the top, hits per quarter, vel, off, en, ek, er, pan,
// extras], then the melody values the preset sets. "Euclid 3 of 8", "Bass Pedal" and
// "Drone Single" are the given examples; every other row is designed from its name.
var PRESETS = {
    1: [[[0, 0.5, 0.85, 0, 1, 1, 0, 0], [1.6, 0.25, 0.6, 0.5, 1, 1, 0, 0.2]], { n_gate: 120, n_walk: 40, n_gravity: 60, n_pause: 20 }],
    2: [[[0.3, 4, 0.8, 0, 1, 1, 0, 0, { cyrrel: 90 }], [2.3, 2, 0.55, 0.25, 1, 1, 0, 0.2]], { n_range: 3, n_gate: 50, n_gravity: 80 }],
    3: [[[0, 1, 0.9, 0, 4, 3, 0, 0], [2, 1, 0.7, 0.5, 4, 2, 1, 0.1]], { n_gate: 70, n_walk: 20, n_motiv: 2 }],
    4: [[[0.2, 2, 0.9, 0, 8, 5, 0, 0, { oct: -1 }]], { n_range: 1, n_okt: -1, n_gate: 90, n_walk: 70, n_gravity: 50 }],
    5: [[[0.1, 2, 0.8, 0, 1, 1, 0, 0, { cyrrel: 45 }], [0.4, 1, 0.6, 0.5, 1, 1, 0, 0.15, { cyrrel: 45 }]], { n_range: 3, n_gate: 60, n_gravity: 20 }],
    8: [[[0, 1, 0.9, 0.5, 1, 1, 0, 0], [2, 1, 0.6, 0, 1, 1, 0, 0.1]], { n_gate: 40 }],
    9: [[[0.5, 2, 0.85, 0, 1, 1, 0, 0, { cyrrel: 60 }]], { n_gate: 60, n_walk: 30 }],
    10: [[[1, 3, 0.75, 0, 3, 3, 0, 0], [3, 1.5, 0.6, 0.33, 1, 1, 0, 0.2]], { n_gate: 55 }],
    11: [[[0, 4, 0.7, 0, 16, 12, 0, 0, { vd: 0.4, vb: 2 }]], { n_gate: 45, n_walk: 40, n_gravity: 40 }],
    12: [[[0, 0.5, 0.95, 0, 1, 1, 0, 0, { chord: 1 }], [2, 0.25, 0.7, 1, 1, 1, 0, 0.1]], { n_gate: 150, n_gravity: 100 }],
    13: [[[0.5, 2, 0.85, 0, 8, 3, 0, 0], [2.5, 1, 0.6, 0.75, 1, 1, 0, 0.2]], { n_gate: 65 }],
    14: [[[0, 0.5, 0.8, 0, 1, 1, 0, -0.2], [2, 0.5, 0.7, 0.5, 1, 1, 0, 0.2]], { n_gate: 140, n_walk: 30, n_gravity: 60 }],
    15: [[[0, 4, 0.85, 0, 4, 4, 0, 0, { cyrrel: 90 }]], { n_range: 2, n_gate: 55, n_gravity: 100 }],
    16: [[[0, 4, 0.85, 0, 4, 4, 0, 0, { cyrrel: -90 }]], { n_range: 2, n_gate: 55, n_gravity: 100 }],
    17: [[[0, 4, 0.85, 0, 5, 5, 0, 0, { cyrrel: 72 }], [2, 1, 0.5, 0.5, 1, 1, 0, 0.2]], { n_range: 3, n_gate: 50, n_gravity: 90 }],
    18: [[[0, 3, 0.8, 0, 6, 6, 0, 0, { cyrrel: 60 }]], { n_range: 2, n_gate: 60, n_gravity: 100 }],
    19: [[[0, 8, 0.7, 0, 8, 8, 0, 0, { cyrrel: 45 }]], { n_range: 3, n_gate: 40, n_gravity: 100 }],
    20: [[[0, 1, 0.85, 0, 3, 3, 0, 0, { cyrrel: 120 }]], { n_range: 1, n_gate: 90, n_gravity: 100 }],
    21: [[[0, 2, 0.85, 0, 2, 2, 0, 0, { cyrrel: 180 }], [0.1, 2, 0.6, 0.5, 2, 2, 0, 0.2, { oct: 1 }]], { n_gate: 55, n_gravity: 100 }],
    22: [[[0, 1, 0.9, 0, 4, 2, 1, 0, { chord: 1 }], [2.5, 2, 0.6, 0.25, 1, 1, 0, 0.2]], { n_gate: 35, n_gravity: 100 }],
    23: [[[0, 2, 0.95, 0, 8, 3, 0, 0], [2, 2, 0.6, 0, 8, 3, 5, 0], [3.2, 4, 0.4, 0, 16, 5, 2, 0]], { n_range: 2, n_gate: 60, n_walk: 30, n_gravity: 50 }],
    24: [[[0, 2, 0.9, 0, 8, 5, 0, 0], [2.2, 1, 0.55, 0.5, 1, 1, 0, 0.2]], { n_gate: 60, n_walk: 25, n_gravity: 50 }],
    25: [[[0, 4, 0.85, 0, 16, 7, 0, 0], [1.5, 1, 0.6, 0, 4, 1, 0, 0.2]], { n_gate: 50, n_walk: 35, n_gravity: 45 }],
    26: [[[0, 4, 0.85, 0, 16, 9, 0, 0], [2.7, 2, 0.5, 0.5, 8, 3, 1, -0.2]], { n_gate: 50, n_walk: 35, n_gravity: 45 }],
    27: [[[0, 2, 0.9, 0, 8, 3, 0, 0, { cyrrel: 30 }], [1.3, 4, 0.55, 0, 16, 5, 3, 0.2, { cyrrel: -20 }]], { n_gate: 60, n_walk: 30 }],
    28: [[[0, 3, 0.85, 0, 1, 1, 0, 0], [2, 1, 0.7, 0, 4, 4, 0, 0.2]], { n_gate: 50, n_gravity: 60 }],
    29: [[[0, 1.25, 0.85, 0, 5, 5, 0, 0], [2, 1, 0.7, 0, 4, 4, 0, 0.2]], { n_gate: 50, n_gravity: 60 }],
    30: [[[0.4, 2, 0.85, 0, 1, 1, 0, 0, { swg: 0.7 }], [2.4, 1, 0.6, 0.5, 1, 1, 0, 0.2]], { n_gate: 60, n_walk: 30 }],
    31: [[[1, 0.5, 0.95, 0.5, 1, 1, 0, 0, { chord: 1 }], [3, 0.5, 0.7, 0, 1, 1, 0, 0.2]], { n_gate: 25, n_gravity: 100 }],
    32: [[[0, 1, 0.95, 0, 1, 1, 0, 0, { oct: -1 }], [2, 1, 0.7, 0.5, 1, 1, 0, 0, { oct: -1 }]], { n_range: 1, n_okt: -1, n_gate: 85, n_gravity: 100 }],
    33: [[[0.2, 2, 0.9, 0, 1, 1, 0, 0, { oct: -1 }]], { n_range: 1, n_okt: -1, n_gate: 80, n_walk: 60, n_gravity: 60 }],
    34: [[[0.3, 2, 0.9, 0.25, 8, 5, 1, 0, { oct: -1 }]], { n_range: 1, n_okt: -1, n_gate: 70, n_walk: 40, n_gravity: 70 }],
    35: [[[0, 2, 0.95, 0, 2, 1, 0, 0, { oct: -1 }], [0.05, 2, 0.75, 0.5, 2, 1, 0, 0]], { n_range: 1, n_okt: -1, n_gate: 45, n_gravity: 100 }],
    36: [[[0.5, 2, 0.85, 0, 1, 1, 0, 0, { oct: -1, cyrrel: 40 }]], { n_range: 1, n_okt: -1, n_gate: 150, n_legato: 1, n_walk: 50 }],
    37: [[[0, 1, 0.95, 0, 4, 2, 0, 0, { oct: -1, alg: 6, ap: 0.6, aq: 0 }]], { n_range: 1, n_okt: -1, n_gate: 40, n_gravity: 100 }],
    38: [[[0.6, 1, 0.85, 0, 1, 1, 0, 0, { cyrrel: 20 }], [2.6, 0.5, 0.6, 0.5, 1, 1, 0, 0.2]], { n_range: 2, n_okt: 1, n_gate: 130, n_legato: 1, n_walk: 50, n_gravity: 40 }],
    39: [[[0.5, 1, 0.9, 0, 4, 3, 0, -0.2], [2.5, 1, 0.7, 2, 4, 3, 0, 0.2]], { n_okt: 1, n_gate: 80, n_walk: 30, n_motiv: 3 }],
    40: [[[1.3, 4, 0.6, 0, 16, 6, 0, 0.2, { oct: 1, vd: 0.5, vb: 1 }]], { n_range: 2, n_okt: 1, n_gate: 30, n_walk: 40 }],
    41: [[[0.7, 2, 0.85, 0, 1, 1, 0, 0, { cyrrel: 150 }]], { n_range: 3, n_gate: 70, n_gravity: 0 }],
    42: [[[0.2, 0.5, 0.85, 0, 1, 1, 0, 0, { cyrrel: 22.5 }]], { n_range: 3, n_gate: 160, n_legato: 1, n_gravity: 30 }],
    43: [[[0.8, 2, 0.9, 0, 8, 5, 0, 0], [2.9, 2, 0.6, 0.5, 8, 3, 2, 0.2]], { n_okt: 1, n_gate: 60, n_motiv: 4, n_vary: 10 }],
    44: [[[0.5, 1, 0.85, 0, 1, 1, 0, 0]], { n_gate: 70, n_motiv: 1, n_vary: 5 }],
    45: [[[0.5, 1.5, 0.85, 0, 3, 3, 0, 0]], { n_gate: 60, n_motiv: 2, n_vary: 10 }],
    46: [[[0.5, 2, 0.85, 0, 4, 4, 0, 0]], { n_gate: 60, n_motiv: 3, n_vary: 10 }],
    47: [[[0.5, 2, 0.85, 0, 1, 1, 0, 0, { cyrrel: 15 }]], { n_gate: 60, n_motiv: 4, n_vary: 35, n_walk: 30 }],
    48: [[[0.5, 2, 0.85, 0, 8, 6, 0, 0]], { n_gate: 60, n_motiv: 5, n_vary: 45, n_walk: 40 }],
    49: [[[0.5, 3, 0.8, 0, 12, 9, 0, 0]], { n_gate: 55, n_motiv: 6, n_vary: 20, n_walk: 40 }],
    50: [[[0, 0.25, 0.9, 0, 1, 1, 0, 0]], { n_range: 1, n_gate: 200, n_legato: 1, n_gravity: 100 }],
    51: [[[0, 0.25, 0.9, 0, 1, 1, 0, 0], [1.15, 0.25, 0.8, 0, 1, 1, 0, 0.2]], { n_range: 1, n_gate: 200, n_legato: 1, n_gravity: 100 }],
    52: [[[0, 0.25, 0.85, 0, 1, 1, 0, 0, { vd: 0.5, vb: 8 }], [2, 1.5, 0.35, 0, 1, 1, 0, 0.3, { oct: 1, vd: 0.8, vb: 2 }]], { n_range: 2, n_gate: 200, n_gravity: 100 }],
    53: [[[0, 0.25, 0.8, 0, 1, 1, 0, 0, { chord: 2, vd: 0.4, vb: 4 }]], { n_range: 1, n_gate: 200, n_legato: 1, n_gravity: 100 }],
    54: [[[0.7, 0.5, 0.6, 0, 1, 1, 0, 0.2, { cyrrel: 10 }], [2.4, 0.25, 0.5, 0.5, 1, 1, 0, -0.2]], { n_range: 3, n_gate: 150, n_walk: 50, n_pause: 30, n_tail: 3, n_tzeit: 4 }],
    55: [[[1.1, 0.5, 0.45, 0, 1, 1, 0, 0.3, { pd: 0.2, pb: 16, vd: 0.6, vb: 8 }], [3.1, 0.5, 0.4, 0.25, 1, 1, 0, -0.3, { pd: 0.2, pb: 12 }]], { n_range: 3, n_gate: 200, n_walk: 40, n_pause: 20 }],
    56: [[[0.9, 0.25, 0.6, 0, 1, 1, 0, 0]], { n_range: 3, n_gate: 180, n_walk: 50, n_pause: 45 }],
    57: [[[0.5, 1, 0.9, 0, 1, 1, 0, 0]], { n_gate: 40, n_tail: 2, n_tzeit: 2 }],
    58: [[[0.5, 0.5, 0.95, 0, 1, 1, 0, 0]], { n_gate: 40, n_tail: 8, n_tzeit: 4 }],
    59: [[[0.5, 1, 0.9, 0, 1, 1, 0, 0]], { n_gate: 30, n_tail: 5, n_tzeit: 1 }],
    60: [[[0.5, 2, 0.95, 0, 4, 3, 0, 0]], { n_range: 3, n_gate: 25, n_tail: 8, n_tzeit: 0 }],
    61: [[[0.5, 0.5, 0.9, 0, 1, 1, 0, 0]], { n_gate: 40, n_tail: 4, n_tzeit: 5 }],
    62: [[[0.4, 2, 0.7, 0, 8, 4, 1, 0.3, { cyrrel: 30 }], [1.9, 2, 0.6, 0.5, 8, 3, 2, -0.3, { cyrrel: -45 }], [3.3, 2, 0.5, 0.25, 8, 5, 0, 0]], { n_range: 3, n_gate: 40, n_walk: 50 }],
    63: [[[0.3, 4, 0.6, 0, 16, 9, 2, 0.3, { cyrrel: 60 }], [1.4, 4, 0.5, 0.5, 16, 7, 0, -0.3, { cyrrel: -80 }], [2.6, 3, 0.55, 0, 12, 7, 1, 0.1], [3.5, 2, 0.45, 0.25, 8, 5, 3, -0.1]], { n_range: 3, n_gate: 30, n_walk: 60 }],
    64: [[[0.6, 0.25, 0.8, 0, 1, 1, 0, 0]], { n_range: 2, n_gate: 90, n_walk: 60, n_pause: 30 }],
    65: [[[0.6, 0.5, 0.8, 0, 1, 1, 0, 0], [0.75, 0.5, 0.6, 0.25, 1, 1, 0, 0.2]], { n_range: 2, n_gate: 70, n_walk: 40, n_pause: 35 }],
    66: [[[3.9, 4, 0.6, 0, 8, 5, 0, 0, { cyrrel: -120, oct: 1 }]], { n_range: 3, n_gate: 25, n_pause: 20, n_tail: 3, n_tzeit: 0 }],
    67: [[[0.1, 4, 0.6, 0, 8, 5, 0, 0, { cyrrel: 120, oct: 1 }]], { n_range: 3, n_gate: 25, n_pause: 20 }],
    68: [[[0, 1, 0.95, 0, 1, 1, 0, 0], [1, 1, 0.7, 0, 1, 1, 0, 0.1]], { n_gate: 70, n_walk: 20, n_gravity: 60 }],
    69: [[[1, 1, 0.85, 0.5, 1, 1, 0, 0, { chord: 1 }]], { n_gate: 30, n_gravity: 100 }],
    70: [[[0, 1, 0.95, 0, 3, 3, 0, 0, { oct: -1, swg: 0.9 }]], { n_range: 1, n_okt: -1, n_gate: 55, n_gravity: 100 }],
    71: [[[0, 0.333, 0.95, 0, 1, 1, 0, 0], [2, 1, 0.55, 0.333, 3, 2, 1, 0.2, { chord: 1 }]], { n_gate: 60, n_gravity: 80 }],
    72: [[[0, 0.5, 0.95, 0, 1, 1, 0, 0], [2, 0.5, 0.7, 0.5, 1, 1, 0, 0.1]], { n_range: 1, n_gate: 50, n_gravity: 100 }],
    73: [[[0, 1, 0.85, 0, 1, 1, 0, 0, { aw: 180, cyrrel: 90 }]], { n_range: 2, n_gate: 70, n_gravity: 40 }],
    74: [[[0.2, 2, 0.75, 0, 1, 1, 0, 0, { cyrrel: 45 }], [1.2, 2, 0.6, 0.5, 1, 1, 0, 0.2, { cyrrel: 45 }]], { n_range: 3, n_gate: 45, n_gravity: 50 }],
    75: [[[3.8, 4, 0.7, 0, 4, 4, 0, 0, { cyrrel: -60 }], [1.8, 2, 0.55, 0.25, 4, 3, 0, 0.2]], { n_range: 3, n_gate: 35, n_tail: 2, n_tzeit: 1 }],
    76: [[[0.4, 2, 0.6, 0, 8, 5, 0, 0.2, { oct: 1, cyrrel: 30 }]], { n_range: 2, n_okt: 1, n_gate: 60, n_walk: 30, n_gravity: 60, n_tail: 1, n_tzeit: 3 }],
    77: [[[0, 0.5, 0.9, 0, 1, 1, 0, 0, { oct: 1 }], [1, 0.5, 0.7, 0.25, 1, 1, 0, 0.2, { oct: 1 }], [2, 0.5, 0.6, 0.5, 1, 1, 0, -0.2]], { n_range: 2, n_okt: 1, n_gate: 180, n_gravity: 80, n_tail: 3, n_tzeit: 5 }]
};
var MELODIE_START = { n_range: 2, n_okt: 0, n_gate: 80, n_legato: 0, n_walk: 0, n_gravity: 30, n_motiv: 0, n_vary: 25, n_pause: 0, n_tail: 0, n_tzeit: 2 };

function radiusVon(h) { return klemme(Math.log(h / 0.25) / Math.log(32), 0, 1); }
function punktAusZeile(z) {
    var q = { id: naechsteId++, th: wrap(Math.PI / 2 + z[0] * Math.PI / 2), r: radiusVon(z[1]), vel: z[2], off: z[3], en: z[4], ek: z[5], er: z[6], pan: z[7] };
    var x = z[8] || {};
    for (var k in x) q[k] = x[k];
    return saeubern(q);
}
function basisPunkte() {
    var zeilen = [[0, 1, 0.95, 0, 1, 1, 0, 0], [2, 0.5, 0.8, 0.5, 1, 1, 0, 0.05], [3, 2, 0.55, 0, 1, 1, 0, 0, { vd: 0.6, vb: 2 }],
        [0.85, rate(0.45), 0.6, 0, 1, 1, 0, 0, { cyrrel: 30, pd: 0.15, pb: 8 }], [1.05, rate(0.33), 0.5, 0, 1, 1, 0, 0]];
    return zeilen.map(punktAusZeile);
}
function eigenSetzen(id, v) {
    P[id] = v;
    patcher.getnamed(id).message("set", v);
}
function presetLaden(i) {
    i = Math.round(i);
    if (!(i >= 0 && i < 78)) return;
    pts = [];
    naechsteId = 1;
    karten = [neueKarte(), neueKarte(), neueKarte()];
    var werte = {};
    if (i === 0) pts = basisPunkte();
    else if (i === 7) pts = [punktAusZeile([0, 1, 0.95, 0, 1, 1, 0, 0])];
    else if (i === 6) {
        var n = 4 + Math.floor(Math.random() * 5);
        for (var j = 0; j < n; j++)
            pts.push(punktAusZeile([Math.random() * 4, RASTER[Math.floor(Math.random() * 8)], 0.4 + Math.random() * 0.55, 0, 1, 1, 0, 0]));
        werte = { n_walk: Math.round(Math.random() * 80), n_gravity: Math.round(Math.random() * 100), n_pause: Math.round(Math.random() * 30) };
    } else {
        var z = PRESETS[i];
        for (j = 0; j < z[0].length && j < 16; j++) pts.push(punktAusZeile(z[0][j]));
        werte = z[1];
    }
    if (i !== 0)
        for (var k in MELODIE_START) eigenSetzen(k, werte.hasOwnProperty(k) ? werte[k] : MELODIE_START[k]);
    for (j = 0; j < pts.length; j++) phasenSync(pts[j], b);
    gewaehlt = -1;
    FQ = [];
    if (laeuft) neustart(geschaetzt());
    status("Preset: " + PRESET_NAMEN[i]);
    mini("prea", i);
    punkteSenden();
    kartenSenden();
    speichernBald(true);
}

// ---- page display ----
function punktDaten(p, mitLaufzeit) {
    var q = { id: p.id, th: p.th, r: p.r, vel: p.vel, dec: p.dec, off: p.off, cyrrel: p.cyrrel, pd: p.pd, pb: p.pb, pph: p.pph,
              vd: p.vd, vb: p.vb, vph: p.vph, pan: p.pan, en: p.en, ek: p.ek, er: p.er, swg: p.swg, mk: p.mk, alg: p.alg,
              ap: p.ap, aq: p.aq, as: p.as };
    if (p.oct) q.oct = p.oct;
    if (p.chord) q.chord = p.chord;
    if (p.aw < 360 || p.rlo > 0 || p.rhi < 1) { q.ac = p.ac; q.aw = p.aw; q.rlo = p.rlo; q.rhi = p.rhi; }
    if (mitLaufzeit) q.pm = musterText(p);
    return q;
}
function punkteSenden() {
    mini("pts", gewaehlt, uri(JSON.stringify(pts.map(function (p) { return punktDaten(p, true); }))));
}
function kartenSenden() { for (var k = 0; k < 3; k++) mini("karte", k, uri(JSON.stringify(karteRle(karten[k])))); }
function globSenden() { mini("glob", raster, motion, chr, brush); }
var letzteMel = "";
function melSenden() {
    var a = ["mel"];
    for (var i = 0; i < MELODIE.length; i++) a.push(Math.round(par(MELODIE[i]) * 1000) / 1000);
    var k = a.join(",");
    if (k !== letzteMel) { letzteMel = k; mini.apply(null, a); }
}
function edAll() {
    punkteSenden();
    kartenSenden();
    globSenden();
    poleSenden();
    zieleZeigen();
    letzteMel = "";
    melSenden();
    letzteSkalaAnz = "";
    skalaZeigen();
    mini("lauf", laeuft ? 1 : 0);
    mini("pst", PRESET_NAMEN.join("_|_").replace(/ /g, "_"));
    abSenden();
    mini("frz", eingefroren() ? 1 : 0);
    mini("folg", leiterSkala ? 1 : 0, leiterSkala ? (leiterSkala.name + "|" + NOTEN[pc(leiterSkala.grund)]).replace(/ /g, "_") : "");
    mini("sel", gewaehlt);
    // The page may have missed the word its opening sent (the kernel drops words while no page polls).
    mini("edstat", editorOffen ? 1 : 0);
}

// ---- state ----
var gespeichert = "", geaendert = false, speicherTask = null, warteZustand = null, geladenVorher = false;
// A preset chosen before the ready moment, applied then (after a state handed over before it).
var wartePreset = -1;
function musterDaten() {
    var maps = {};
    for (var k = 0; k < 3; k++) if (!karteLeer(karten[k])) maps[KARTEN_NAMEN[k]] = karteRle(karten[k]);
    var d = { v: 2, S: { raster: raster, motion: motion, char: chr, brush: brush }, maps: maps,
             pole: pole.map(function (q) { return { art: q.art, on: q.on, inst: q.inst, cc: q.cc, lo: q.lo, hi: q.hi, rg: q.rg, basis: q.basis, u: q.u, auto: q.auto }; }),
             mod: { modus: rund("m_modus") }, pts: pts.map(function (p) { return punktDaten(p, false); }) };
    if (abA) d.A = abDaten(abA);
    if (abB) d.B = abDaten(abB);
    if (abA && abB && par("o_morph") > 0) d.mo = Math.round(par("o_morph") * 100) / 100;
    return d;
}
function speichernBald(nutzer) {
    if (!nutzer && !geladenVorher && gespeichert === "") return;
    if (nutzer) geaendert = true;
    if (speicherTask) speicherTask.cancel();
    speicherTask = new Task(sicher(speichern));
    speicherTask.schedule(600);
}
function speichern() {
    var t = uri(JSON.stringify(musterDaten()));
    if (t === gespeichert) return;
    gespeichert = t;
    var stuecke = ["set"];
    for (var i = 0; i < t.length; i += 3000) stuecke.push(t.substring(i, i + 3000));
    var o = patcher.getnamed("p_cyrrel");
    o.message.apply(o, stuecke);
}
function auspacken(d) {
    if (!d || !(d.pts instanceof Array)) return false;
    pts = [];
    gehalten = {};
    var S = d.S || {};
    raster = klemme(zahl(S.raster) ? S.raster : raster, 0, 1);
    motion = klemme(zahl(S.motion) ? S.motion : motion, 0, 2);
    chr = klemme(zahl(S.char) ? S.char : chr, -1, 1);
    brush = klemme(zahl(S.brush) ? S.brush : brush, 0.05, 0.6);
    var maps = d.maps || {};
    for (var k = 0; k < 3; k++) karten[k] = maps[KARTEN_NAMEN[k]] ? karteAusRle(maps[KARTEN_NAMEN[k]]) : neueKarte();
    if (d.pole instanceof Array) for (k = 0; k < 4; k++) pole[k] = polSaeubern(d.pole[k], k);
    else if (d.v !== 2) for (k = 0; k < 4; k++) { pole[k] = polSaeubern(null, k); pole[k].art = 0; }
    if (d.mod && zahl(d.mod.modus)) eigenSetzen("m_modus", klemme(Math.round(d.mod.modus), 0, 1));
    var ids = {}, ohne = [], hoechste = 0;
    for (var i = 0; i < d.pts.length && pts.length < 16; i++) {
        var q = d.pts[i];
        if (!q || !zahl(Number(q.th)) || !zahl(Number(q.r))) continue;
        var p = saeubern(q);
        if (p.id >= 1 && !ids[p.id]) { ids[p.id] = true; hoechste = Math.max(hoechste, p.id); }
        else ohne.push(p);
        pts.push(p);
    }
    for (i = 0; i < ohne.length; i++) ohne[i].id = ++hoechste;
    naechsteId = hoechste + 1;
    return true;
}
function zustandLaden(stuecke) {
    var t = stuecke.filter(function (s) { return s !== "set" && s !== "-" && s !== ""; }).join("");
    if (t === "") return false;
    var d;
    try { d = JSON.parse(decodeURIComponent(t)); } catch (e) { status("stored pattern unreadable"); return false; }
    if (!auspacken(d)) { status("stored pattern unreadable"); return false; }
    abLaden(d);
    gespeichert = t;
    geladenVorher = true;
    return true;
}
function zustandAnwenden() {
    P.o_raster = raster * 100;
    gewaehlt = pts.length ? pts[0].id : -1;
    poleZuruecksetzen();
    new Task(sicher(sucheStarten)).schedule(100);
    for (var i = 0; i < pts.length; i++) phasenSync(pts[i], b);
    if (laeuft) neustart(geschaetzt());
}
// Hooks of the zusatz shim: a state handed over early waits for the ready moment.
function __vandrilBereit() { return bereit; }
function __vandrilSpaet(stuecke) { warteZustand = stuecke; wartePreset = -1; }
function __vandrilLaden(stuecke) {
    if (!zustandLaden(stuecke)) return false;
    zustandAnwenden();
    status("Ready");
    edAll();
    return true;
}

// ---- pattern files ----
function dateiName(pfad) { var i = Math.max(pfad.lastIndexOf("/"), pfad.lastIndexOf(":")); return pfad.substring(i + 1); }
function pfadText(a) {
    var t = Array.prototype.join.call(a, " ").replace(/^\s+|\s+$/g, "");
    return t === "cancel" || t === "bang" ? "" : t;
}
function einruecken(x, tiefe) {
    var pad = new Array(tiefe + 2).join(" "), pad0 = new Array(tiefe + 1).join(" ");
    if (x instanceof Array) {
        if (x.length === 0) return "[]";
        return "[\n" + x.map(function (e) { return pad + einruecken(e, tiefe + 1); }).join(",\n") + "\n" + pad0 + "]";
    }
    if (x !== null && typeof x === "object") {
        var k = Object.keys(x);
        if (k.length === 0) return "{}";
        return "{\n" + k.map(function (e) { return pad + JSON.stringify(e) + ": " + einruecken(x[e], tiefe + 1); }).join(",\n") + "\n" + pad0 + "}";
    }
    return JSON.stringify(x);
}
function u_exportpfad() {
    var pfad = pfadText(arguments);
    if (pfad === "") return;
    if (!/\.[A-Za-z0-9]{1,5}$/.test(dateiName(pfad))) pfad += ".json";
    var f = new File(pfad, "write");
    if (!f.isopen) { status("Export failed: cannot write " + dateiName(pfad)); return; }
    var t = einruecken({ format: "vyx-vandril-pattern", version: 1, device: "VYX Vandril 1.1.0", pattern: musterDaten() }, 0)
        .replace(/[\u007f-\uffff]/g, function (c) { return "\\u" + ("000" + c.charCodeAt(0).toString(16)).slice(-4); });
    for (var i = 0; i < t.length; i += 16000) f.writestring(t.substring(i, i + 16000));
    f.close();
    status("Exported " + pts.length + " points to " + dateiName(pfad));
}
function u_importpfad() {
    var pfad = pfadText(arguments), name = dateiName(pfad);
    if (pfad === "") return;
    var f = new File(pfad, "read");
    if (!f.isopen) { status("Import failed: cannot read " + name); return; }
    var t = "";
    while (f.position < f.eof && t.length <= 400000) t += f.readstring(4096);
    f.close();
    if (t.length > 400000) { status("Import failed: file too large"); return; }
    if (t.charCodeAt(0) === 0xFEFF) t = t.substring(1);
    var d;
    try { d = JSON.parse(t); } catch (e) { status("Import failed: not a VYX Vandril pattern file"); return; }
    if (!d || typeof d !== "object" || d instanceof Array) { status("Import failed: not a VYX Vandril pattern file"); return; }
    var muster = d;
    if (d.hasOwnProperty("format")) {
        if (d.format !== "vyx-vandril-pattern") { status("Import failed: not a VYX Vandril pattern file"); return; }
        if (Number(d.version) > 1) { status("Import failed: file is from a newer VYX Vandril"); return; }
        muster = d.pattern;
    }
    var gut = false;
    if (muster && muster.pts instanceof Array)
        for (var i = 0; i < muster.pts.length; i++)
            if (muster.pts[i] && isFinite(Number(muster.pts[i].th)) && isFinite(Number(muster.pts[i].r))) gut = true;
    if (!gut) { status("Import failed: no points in the file"); return; }
    auspacken(muster);
    abLaden(muster);
    eigenSetzen("o_raster", klemme(raster * 100, 0, 100));
    eigenSetzen("o_motion", klemme(motion * 100, 0, 200));
    eigenSetzen("o_char", klemme(chr * 100, -100, 100));
    FQ = [];
    zustandAnwenden();
    poleSenden();
    punkteSenden();
    kartenSenden();
    globSenden();
    speichernBald(true);
    status("Imported " + pts.length + " points from " + name);
}

// ---- entry points ----
function bang() {
    if (inited) return;
    inited = true;
    poleZuruecksetzen();
    neueMelodie();
    var t20 = new Task(sicher(planTakt));
    t20.interval = 20;
    t20.repeat();
    var t5 = new Task(sicher(faellig));
    t5.interval = 5;
    t5.repeat();
    new Task(sicher(function () {
        var geladen = false;
        if (warteZustand) {
            try { geladen = zustandLaden(warteZustand); } catch (e) { status("load error: " + e); }
            warteZustand = null;
        }
        if (!geladen) { pts = basisPunkte(); for (var i = 0; i < pts.length; i++) phasenSync(pts[i], b); }
        bereit = true;
        zustandAnwenden();
        status("Ready");
        statusZeigen();
        edAll();
        if (wartePreset >= 0) { var w = wartePreset; wartePreset = -1; presetLaden(w); eigenSetzen("o_preset", 0); }
        var kette = new Task(sicher(kettePruefen));
        kette.interval = 2000;
        kette.repeat();
        new Task(sicher(function () { if (par("o_folgen") >= 0.5) fragen(); })).schedule(400);
    })).schedule(400);
}

function p(id, v) {
    if (v instanceof Array) v = v[0];
    if (!zahl(v)) return;
    var alt = par(id);
    P[id] = v;
    if (id === "o_raster") { raster = klemme(v / 100, 0, 1); globSenden(); }
    else if (id === "o_motion") { motion = klemme(v / 100, 0, 2); globSenden(); }
    else if (id === "o_char") { chr = klemme(v / 100, -1, 1); globSenden(); }
    else if (id === "o_morph") { if (bereit && Math.abs(v - alt) > 1e-6) morphen(v); }
    else if (id === "m_modus") { for (var k = 0; k < 4; k++) pole[k].gesendet = null; mini("modus", rund("m_modus")); speichernBald(false); }
    else if (id === "n_motiv") { motivSp = []; zaehler = 0; melSenden(); }
    else if (id === "n_skala" || id === "n_root") { if (bereit) statusZeigen(); melSenden(); }
    else if (id === "n_range") { skalaZeigen(); melSenden(); }
    else if (id === "n_legato") {
        if (v < 0.5) for (var i = klingend.length - 1; i >= 0; i--) if (!klingend[i].task) notenAus(i);
        melSenden();
    } else if (MELODIE.indexOf(id) >= 0) melSenden();
    else if (id === "o_folgen") {
        if (Math.round(v) === 1) fragen();
        if (bereit && Math.round(alt) !== Math.round(v)) { allesAus(); skalaNehmen(); }
    } else if (id === "o_freeze") mini("frz", v >= 0.5 ? 1 : 0);
    else if (id === "o_stumm") { if (v >= 0.5) { FQ = []; allesAus(); } }
    else if (id === "o_preset") {
        if (v >= 1 && !bereit) wartePreset = Math.round(v) - 1;
        else if (v >= 1) { presetLaden(Math.round(v) - 1); eigenSetzen("o_preset", 0); }
    }
}

function run(v) {
    var l = v > 0;
    if (l === laeuft) return;
    laeuft = l;
    if (l) { posZeit = __now; neustart(letztePos); }
    else { FQ = []; allesAus(); }
    mini("lauf", l ? 1 : 0);
}
function tempo(v) { bpm = zahl(v) && v > 0 ? v : 120; }
function pos(beat) {
    if (!zahl(beat)) return;
    var vorher = geschaetzt();
    letztePos = beat;
    posZeit = __now;
    if (bereit && laeuft && (beat < vorher - 0.05 || beat - vorher > 1.0)) neustart(beat);
}
function fronwy(art) {
    var a = Array.prototype.slice.call(arguments, 1);
    if (art === "wendril") wendril(a);
    else if (art === "leiter") leiter(a);
    else if (art === "leiterweg") leiterWeg(a[0], false);
    else if (art === "weg") leiterWeg(a[0], true);
}
function e_preset(i) { if (bereit) presetLaden(i); else wartePreset = Math.round(i); }

// ---- page commands ----
function geaendertZeigen() { punkteSenden(); speichernBald(true); }
function u_add(th, r) {
    if (!zahl(th) || !zahl(r)) return;
    if (pts.length >= 16) { status("16 points at most"); return; }
    var q = saeubern({ id: naechsteId++, th: th, r: r, vel: 0.7 });
    phasenSync(q, b);
    pts.push(q);
    gewaehlt = q.id;
    geaendertZeigen();
}
function bewegen(id, th, r) {
    var q = punktVon(id);
    if (!q || !zahl(th) || !zahl(r)) return false;
    q.th = wrap(th);
    q.ac = q.th;
    q.r = klemme(r, 0, 1);
    q.rlo = Math.min(q.rlo, q.r);
    q.rhi = Math.max(q.rhi, q.r);
    if (gehalten[id] || eingefroren()) q.rc = q.r;
    return true;
}
function u_move(id, th, r) { if (bewegen(id, th, r)) geaendertZeigen(); }
function u_movem() {
    var a = arguments, bewegt = false;
    for (var i = 0; i + 2 < a.length; i += 3) bewegt = bewegen(a[i], a[i + 1], a[i + 2]) || bewegt;
    if (bewegt) geaendertZeigen();
}
function u_del(id) {
    for (var i = 0; i < pts.length; i++)
        if (pts[i].id === id) {
            pts.splice(i, 1);
            allesAus();
            gewaehlt = pts.length ? pts[0].id : -1;
            geaendertZeigen();
            return;
        }
}
function u_sel(id) { gewaehlt = zahl(id) ? id : -1; mini("sel", gewaehlt); }
function u_freeze(v) { eigenSetzen("o_freeze", v >= 0.5 ? 1 : 0); mini("frz", v >= 0.5 ? 1 : 0); }
function u_halt() {
    gehalten = {};
    for (var i = 0; i < arguments.length; i++) if (zahl(arguments[i])) gehalten[arguments[i]] = true;
}
function u_wheel(id, dv, dd) {
    var q = punktVon(id);
    if (!q) return;
    if (zahl(dv)) q.vel = klemme(q.vel * (1 + 0.06 * dv), 0.05, 1);
    if (zahl(dd)) q.dec = klemme(q.dec * (1 + 0.08 * dd), 0.25, 4);
    geaendertZeigen();
}
function feldSetzen(q, key, v) {
    if (key === "id" || key === "pph" || key === "vph") return false;
    if (key === "mk") { q.mk = v === "-" ? "" : String(v); saeubern(q, q); return true; }
    if (!zahl(v) || !isFinite(v) || !q.hasOwnProperty(key)) return false;
    q[key] = v;
    saeubern(q, q);
    return true;
}
function u_set(id, key, v) { var q = punktVon(id); if (q && feldSetzen(q, key, v)) geaendertZeigen(); }
function u_setm(key, v) {
    var geaendertJa = false;
    for (var i = 2; i < arguments.length; i++) { var q = punktVon(arguments[i]); if (q && feldSetzen(q, key, v)) geaendertJa = true; }
    if (geaendertJa) geaendertZeigen();
}
function u_paint(k, ux, uy, a, w) {
    k = Math.round(k);
    if (!(k >= 0 && k <= 2) || !zahl(ux) || !zahl(uy) || !zahl(a)) return;
    malen(k, ux, uy, a, w);
    mini("karte", k, uri(JSON.stringify(karteRle(karten[k]))));
    speichernBald(true);
}
function u_clear(k) {
    k = Math.round(k);
    if (!(k >= 0 && k <= 2)) return;
    karten[k] = neueKarte();
    mini("karte", k, uri(JSON.stringify(karteRle(karten[k]))));
    speichernBald(true);
}
function u_brush(v) { if (zahl(v)) { brush = klemme(v, 0.05, 0.6); globSenden(); } }
function u_glob(k, v) {
    if (!zahl(v)) return;
    var id = k === "raster" ? "o_raster" : k === "motion" ? "o_motion" : k === "char" ? "o_char" : "";
    if (id === "") return;
    eigenSetzen(id, v * 100);
    p(id, v * 100);
}
function u_preset(i) { presetLaden(i); }
function u_melodie(k, v) { if (MELODIE.indexOf(k) >= 0 && zahl(v)) { eigenSetzen(k, v); p(k, v); } }
function u_pole(k, key, v) {
    k = Math.round(k);
    if (!(k >= 0 && k <= 3)) return;
    var q = pole[k], alt = q.art + "|" + q.cc + "|" + q.on, altOn = q.on, altArt = q.art;
    if (key === "ziel") { q.art = 1; q.on = v === "-" || v === undefined ? "" : decodeURIComponent(String(v)); q.inst = instrument.kennung; }
    else if (key === "on" || key === "inst") q[key] = decodeURIComponent(String(v === undefined ? "" : v));
    else if (key === "basis") q.basis = zahl(v) && v < 0 ? -1 : klemme(Number(v), 0, 1);
    else if (key === "u" || key === "auto" || !q.hasOwnProperty(key) || !zahl(v)) return;
    else q[key] = v;
    // A pole switched to the parameter kind without a name takes this pole's default target;
    // "-" chosen as the target of a parameter pole means none and stays none.
    var vorgabe = instrument.zeile ? instrument.zeile.ziele[k] : undefined;
    if (key === "art" && altArt !== 1 && q.art === 1 && q.on === "" && vorgabe !== undefined && zielId(instrument, vorgabe)) {
        q.on = vorgabe; q.inst = instrument.kennung;
    }
    q.u = 1;
    q.auto = 0;
    if (q.art !== 1 || altArt !== 1 || q.on !== altOn) { if (key !== "basis") q.basis = -1; }
    var neu = polSaeubern(q, k);
    neu.ziel = q.ziel;
    pole[k] = neu;
    if (neu.art + "|" + neu.cc + "|" + neu.on !== alt) {
        if (q.ziel) outlet(2, "li" + (k + 1), "id", 0);
        neu.ziel = 0;
        neu.gesendet = null;
    }
    zieleAufloesen();
    // Stopped, a new base reaches the target at once.
    if (key === "basis" && !laeuft && neu.art === 1 && neu.ziel && neu.basis >= 0) {
        neu.gesendet = Math.round(neu.basis * 4095);
        outlet(2, "lv" + (k + 1), neu.gesendet / 4095);
    }
    zieleZeigen();
    poleSenden();
    speichernBald(true);
}
function u_export() { outlet(3, "save"); status("Export: choose a file name"); }
function u_import() { outlet(3, "open"); status("Import: choose a pattern file"); }
function u_rescan() { kettenZeichen = ""; status("Scanning for the instrument to the right\u2026"); sucheStarten(); }
function editoroffen() { editorOffen = true; letzteEditorZeit = __now; verpasst = false; mini("edstat", 1); edAll(); }
function editorlebt() {
    var zurueck = !editorOffen;
    editorOffen = true;
    letzteEditorZeit = __now;
    if (zurueck) mini("edstat", 1);
    if (zurueck && verpasst) { verpasst = false; edAll(); }
}

// The edit commands follow the A/B rules.
["u_add", "u_move", "u_movem", "u_del", "u_wheel", "u_set", "u_setm", "u_paint", "u_clear", "u_preset"].forEach(function (n) {
    globalThis[n] = alsEdit(globalThis[n]);
});
