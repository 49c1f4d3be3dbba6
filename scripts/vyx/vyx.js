// The main sequencer: two tracks of eight stages on a grid of 192 ticks per beat, one
// modulation lane, a scale sequence, microtonal pitch by per-note bend on MPE member
// channels. Works 48 ticks ahead of the host and leaves the bytes in the collection,
// which plays them when the host reaches their tick.

var GRID = 192, PULS16 = 48, VORLAUF = 48;
var BAR = 768;
var REST = 0, SINGLE = 1, MULTI = 2, HOLD = 3;
var BENDS = [12, 24, 48, 96];
var DIVS = [1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64];
var NOTENNAMEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
var ORDNUNGEN = ["Linear", "PingPong", "Pendulum", "Odd/Even", "Jump 2", "Jump 3", "Jump 4", "Jump 5", "Hopscotch",
                 "Arp3 -1", "Arp4 -2", "Arp4 -1", "Converge", "Diverge", "Growing", "Shrinking", "Pedal",
                 "Brownian", "Shuffle", "Random"];
// Lane targets: key, factor, kind (0 add, 1 trunc, 2 flag, 3 accumulator gate).
var ZIELE = [null, ["pre", 12, 0], ["post", 12, 0], ["okt", 4, 1], ["gate", 100, 0], ["prob", 100, 0],
             ["pulse", 7, 0], ["ratch", 7, 0], ["swing", 28, 0], ["slide", 100, 0], ["vel", 127, 0],
             ["druck", 127, 0], ["timbre", 127, 0], ["stagesLen", 7, 0], ["offset", 7, 0], ["root", 12, 0],
             ["mute", 1, 2], ["reset", 1, 2], ["richtung", 1, 2], ["akkum", 1, 3], ["akkstep", 12, 0],
             ["transp", 24, 0], ["cent", 100, 0], ["gatetyp", 3, 0], ["pause", 1, 2], ["skip", 1, 2],
             ["slideAn", 1, 2], ["pdiv", 7, 0], null];

var P = {};
var bereit = 0;
var laeuft = 0;
var bpm = 120;
var skala = { n: 12, c: [100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200], name: "12-EDO" };
var S = null;                  // scale table
var hostTick = -1;             // monotonic host tick
var letzterRoh = -1;
var gerechnet = -1;            // last computed tick
var startTick = -1;
var jetztTick = -1;            // tick being computed, -1 outside
var kanalBelegt = [];          // channel -> {spur, id} or null
var rrKanal = 2;
var notenId = 0;
var spuren = [];
var lane = null;
var taktBezug = -1;
var folgeStand = { schritt: 0, takte: 0, letzterTakt: -1 };
var bildLetzt = {};
var instanzId = Math.floor(Math.random() * 1e9) ^ (Math.floor(__now) & 0xFFFF);

function klemme(x, a, b) { x = Number(x); if (x !== x) x = a; return x < a ? a : (x > b ? b : x); }
function wert(id) { var v = P[id]; return typeof v === "number" && v === v ? v : 0; }
function ganz(id) { return Math.round(wert(id)); }

// ---- page and parameter path -----------------------------------------------------------
function sag() { __seite.apply(null, Array.prototype.slice.call(arguments)); }
function status(t) {
    t = String(t);
    var f = [0.85, 0.85, 0.85];
    if (t.indexOf("Error") === 0 || t.indexOf("Scale error") >= 0 || t.indexOf("Event") >= 0) f = [1.0, 0.45, 0.4];
    else if (t.indexOf("Running") === 0) f = [0.55, 0.85, 0.45];
    else if (t.indexOf("Transport gestoppt") === 0 || t.indexOf("Gestoppt") === 0) f = [0.6, 0.6, 0.62];
    sag("status", "set", t);
    sag("status", "textcolor", f[0], f[1], f[2], 1);
}
var NUR_AENDERUNG = { seq: 1, mod: 1, scale: 1, bpm: 1, preset: 1, run: 1, follow: 1, followtext: 1, harm: 1, geo: 1 };
function bild(schluessel) {
    var worte = Array.prototype.slice.call(arguments, 1);
    if (NUR_AENDERUNG[schluessel]) {
        var t = worte.join(" ");
        if (bildLetzt[schluessel] === t) return;
        bildLetzt[schluessel] = t;
    }
    sag.apply(null, ["bild", "rt", schluessel].concat(worte));
}
// A change of the script's own takes the host's path: store, then the handler.
function setzeWert(id, v) {
    if (!__W.hasOwnProperty(id)) return;
    if (__W[id] === v && P[id] === v) return;
    __W[id] = v;
    autoQuelle++;
    try { p(id, v); } finally { autoQuelle--; }
}

// ---- MIDI output -------------------------------------------------------------------------
// Bytes for tick k: at once when k is not ahead of the host, else into the collection.
function sende(k, bytes) {
    if (k === undefined || k === null || k <= hostTick) {
        outlet.apply(null, [0].concat(bytes));
        return;
    }
    var c = __coll.C[k];
    if (!c) c = __coll.C[k] = [];
    for (var i = 0; i < bytes.length; i++) c.push(bytes[i]);
}
function bendBytes(kanal, halbtoene) {
    var r = BENDS[klemme(ganz("g_bend"), 0, 3)];
    var w = Math.round(8192 + halbtoene / r * 8192);
    w = klemme(w, 0, 16383);
    return [0xE0 | (kanal - 1), w & 127, (w >> 7) & 127];
}
function mpeKonfig() {
    var r = BENDS[klemme(ganz("g_bend"), 0, 3)], ch;
    if (ganz("g_kanal") === 0) {
        outlet(0, 0xB0, 101, 0, 0xB0, 100, 6, 0xB0, 6, 15);
        for (ch = 2; ch <= 16; ch++) outlet(0, 0xB0 | (ch - 1), 101, 0, 0xB0 | (ch - 1), 100, 0, 0xB0 | (ch - 1), 6, r, 0xB0 | (ch - 1), 38, 0);
    } else {
        for (ch = 1; ch <= 2; ch++) outlet(0, 0xB0 | (ch - 1), 101, 0, 0xB0 | (ch - 1), 100, 0, 0xB0 | (ch - 1), 6, r, 0xB0 | (ch - 1), 38, 0);
    }
}

// ---- scales ------------------------------------------------------------------------------
function ladeSkala(i) {
    i = klemme(Math.round(Number(i)), 0, 408);
    try {
        var e = S[String(i)];
        var c = e.c;
        if (!Array.isArray(c)) c = [c];
        if (c.length < 1) throw "no steps";
        var z = [];
        for (var k = 0; k < c.length; k++) { var x = Number(c[k]); if (x !== x) throw "bad step"; z.push(x); }
        skala = { n: z.length, c: z, name: e.n };
        bild.apply(null, ["scale"].concat(String(e.n).split(" ")));
        geoBild();
    } catch (err) {
        status("Scale error " + i + ": " + err);
    }
}
function periode() { return skala.c[skala.n - 1]; }
function cent(grad) {
    var n = skala.n, o = Math.floor(grad / n), r = grad - o * n;
    return o * periode() + (r === 0 ? 0 : skala.c[r - 1]);
}
function geoBild() {
    var w = ["geo", skala.n, periode().toFixed(2), "0.00"];
    for (var i = 0; i < skala.n - 1 && w.length < 75; i++) w.push(skala.c[i].toFixed(2));
    bild.apply(null, w);
}

// ---- play orders -------------------------------------------------------------------------
function ordnung(o, pool) {
    var N = pool.length, r = [], i, j;
    switch (o) {
    case 1: for (i = 0; i < N; i++) r.push(i); for (i = N - 1; i >= 0; i--) r.push(i); break;
    case 2: for (i = 0; i < N; i++) r.push(i); for (i = N - 2; i >= 1; i--) r.push(i); break;
    case 3: for (i = 0; i < N; i += 2) r.push(i); for (i = 1; i < N; i += 2) r.push(i); break;
    case 4: case 5: case 6: case 7:
        i = 0; do { r.push(i); i = (i + (o - 2)) % N; } while (i !== 0 && r.length < 64); break;
    case 8: for (i = 0; i < N; i++) { r.push(i); r.push((i + 2) % N); } break;
    case 9: for (i = 0; i < N; i++) for (j = 0; j < 3; j++) r.push((i + j) % N); break;
    case 10: for (i = 0; i < N; i++) for (j = 0; j < 4; j++) r.push((i + j) % N); break;
    case 11: for (i = 0; i < N; i += 2) for (j = 0; j < 4; j++) r.push((i + j) % N); break;
    case 12: case 13:
        for (i = 0, j = N - 1; i <= j; i++, j--) { r.push(i); if (i !== j) r.push(j); }
        if (o === 13) r.reverse(); break;
    case 14: for (i = 1; i <= N; i++) for (j = 0; j < i; j++) r.push(j); break;
    case 15: for (i = N; i >= 1; i--) for (j = 0; j < i; j++) r.push(j); break;
    case 16: if (N === 1) r.push(0); else for (i = 1; i < N; i++) { r.push(0); r.push(i); } break;
    case 18:
        for (i = 0; i < N; i++) r.push(i);
        for (i = N - 1; i > 0; i--) { j = Math.floor(Math.random() * (i + 1)); var t = r[i]; r[i] = r[j]; r[j] = t; }
        break;
    default: for (i = 0; i < N; i++) r.push(i);
    }
    if (r.length === 0) r = [0];
    var aus = [];
    for (i = 0; i < r.length; i++) aus.push(pool[r[i] % N]);
    return aus;
}

// ---- lane --------------------------------------------------------------------------------
function neueLane() { return { pattern: [0], pos: -1, stage: 0, nextPulse: 0, origin: 0, walk: 0, wert: 0 }; }
function laneMuster(l) {
    var n = klemme(ganz("m1_len"), 1, 8), pool = [];
    for (var i = 0; i < n; i++) pool.push(i);
    l.pattern = ordnung(klemme(ganz("m1_order"), 0, 19), pool);
}
function schritt(obj, o) {
    var N = obj.pattern.length;
    if (o === 17) {
        var z = Math.random();
        obj.walk += z < 0.5 ? 1 : (z < 0.75 ? 0 : -1);
        obj.pos = ((obj.walk % N) + N) % N;
    } else if (o === 19) {
        obj.pos = Math.floor(Math.random() * N);
    } else {
        obj.pos += 1;
        if (obj.pos >= N) { obj.pos = 0; obj.pass = (obj.pass || 0) + 1; return true; }
    }
    return false;
}
function laneTick(k) {
    var l = lane;
    if (ganz("m1_dest") === 0) { l.wert = 0; return; }
    var L = klemme(ganz("m1_div"), 1, 64) * PULS16;
    if (k >= l.nextPulse) {
        var o = klemme(ganz("m1_order"), 0, 19);
        if (schritt(l, o) && o === 18) laneMuster(l);
        if (l.pos >= l.pattern.length) l.pos = 0;
        l.stage = l.pattern[l.pos];
        l.start = k;
        l.nextPulse = l.origin + L * (Math.floor((k - l.origin) / L) + 1);
        bild("mod", l.stage + 1);
    }
    var v = wert("m1s" + (l.stage + 1));
    if (ganz("m1_ramp") === 1) {
        var nach = wert("m1s" + (l.pattern[(l.pos + 1) % l.pattern.length] + 1));
        v = v + (nach - v) * klemme((k - l.start) / L, 0, 1);
    }
    l.wert = klemme(v, -100, 100);
}
function laneBeitrag(spur) {
    var m = { akkum: true };
    var d = ganz("m1_dest"), z = ZIELE[d], trk = ganz("m1_trk");
    if (!z || !(trk === 2 || trk === spur - 1)) return m;
    var v = lane.wert / 100;
    if (z[2] === 0) m[z[0]] = z[1] * v;
    else if (z[2] === 1) m[z[0]] = Math.round(z[1] * v);
    else if (z[2] === 2) m[z[0]] = v > 0.5;
    else m.akkum = v > 0.5;
    return m;
}
function mw(m, k) { var v = m[k]; return typeof v === "number" ? v : 0; }

// ---- tracks ------------------------------------------------------------------------------
function neueSpur(t) {
    return { t: t, pattern: [0], pos: -1, stage: 0, pulseInStage: 0, pulseCount: 1, pulseNr: 0, nextPulse: 0,
             origin: 0, events: [], pass: 0, walk: 0, akku: [0, 0, 0, 0, 0, 0, 0, 0], akkuDir: [1, 1, 1, 1, 1, 1, 1, 1],
             spurAkku: 0, spurDir: 1, stageOk: true, note: null, lastSemis: 60, schluessel: "", slideNext: false,
             loopyZaehler: 0 };
}
function sp(s, feld) { return wert("t" + s.t + "s" + (s.stage + 1) + "_" + feld); }
function tp(s, feld) { return wert("t" + s.t + "_" + feld); }
function spurMuster(s, m) {
    var pool = [], i;
    if (Math.round(tp(s, "loopy")) === 1) {
        var von = klemme(Math.round(tp(s, "lvon")), 1, 8) - 1, bis = klemme(Math.round(tp(s, "lbis")), 1, 8) - 1;
        if (von <= bis) for (i = von; i <= bis; i++) pool.push(i); else for (i = von; i >= bis; i--) pool.push(i);
    } else {
        var len = klemme(Math.round(tp(s, "len") + mw(m, "stagesLen")), 1, 8);
        var off = ((Math.round(tp(s, "off") - 1 + mw(m, "offset")) % 8) + 8) % 8;
        for (i = 0; i < len; i++) {
            var st = (off + i) % 8;
            if (Math.round(wert("t" + s.t + "s" + (st + 1) + "_skip")) !== 1) pool.push(st);
        }
        if (pool.length === 0) pool = [off];
    }
    var pat = ordnung(klemme(Math.round(tp(s, "order")), 0, 19), pool);
    if ((Math.round(tp(s, "dir")) === 1) !== (m.richtung === true)) pat.reverse();
    s.pattern = pat;
}
function spurReset(s, k) {
    s.pos = -1; s.pulseInStage = 0; s.pulseCount = 0; s.pulseNr = 0; s.nextPulse = k; s.origin = k; s.walk = 0;
    s.pass = 0; s.loopyZaehler = 0; s.slideNext = false; s.schluessel = "";
    if (Math.round(tp(s, "areset")) !== 1) { s.akku = [0, 0, 0, 0, 0, 0, 0, 0]; s.akkuDir = [1, 1, 1, 1, 1, 1, 1, 1]; s.spurAkku = 0; s.spurDir = 1; }
}
function akkuSchritt(s, m) {
    if (!m.akkum) return;
    var a = Math.round(sp(s, "acc"));
    if (a === 0) return;
    a = klemme(a + Math.round(mw(m, "akkstep")), -12, 12);
    if (a === 0) return;
    var lp = klemme(Math.round(tp(s, "alimp")), 1, 28), ln = klemme(Math.round(tp(s, "alimn")), 1, 28), lo, hi;
    if (Math.round(tp(s, "apol")) === 1) { lo = -ln; hi = lp; } else if (a > 0) { lo = 0; hi = lp; } else { lo = -ln; hi = 0; }
    var proSpur = Math.round(tp(s, "amode")) === 1;
    var v = proSpur ? s.spurAkku : s.akku[s.stage], dir = proSpur ? s.spurDir : s.akkuDir[s.stage];
    var o = klemme(Math.round(tp(s, "aord")), 0, 3);
    var wrap = function (x) { return x < lo || x > hi ? lo + ((((x - lo) % (hi - lo + 1)) + (hi - lo + 1)) % (hi - lo + 1)) : x; };
    if (o === 2) {
        var w = 1 + Math.floor(Math.random() * Math.abs(a)), z = Math.random(), sg = a > 0 ? 1 : -1;
        v = wrap(v + (z < 0.5 ? sg * w : (z < 0.8 ? -sg * w : 0)));
    } else {
        v += a * dir;
        if (o === 0) v = wrap(v);
        else if (o === 1) { if (v > hi || v < lo) { dir = -dir; v = klemme(v, lo, hi); } }
        else v = klemme(v, lo, hi);
    }
    if (proSpur) { s.spurAkku = v; s.spurDir = dir; } else { s.akku[s.stage] = v; s.akkuDir[s.stage] = dir; }
    bild("acc", s.t, v);
}
function tonhoehe(s, m) {
    var proSpur = Math.round(tp(s, "amode")) === 1;
    var grad = Math.round(sp(s, "pitch")) + Math.round(mw(m, "pre")) + (proSpur ? s.spurAkku : s.akku[s.stage]) + tastenTransp;
    var rootPc = folgeWurzel() >= 0 ? folgeWurzel() : klemme(ganz("g_root"), 0, 11);
    var root = 12 * (klemme(ganz("g_okt"), 0, 8) + 2) + rootPc + Math.round(mw(m, "root"));
    return root + cent(grad) / 100 + (Math.round(tp(s, "okt")) + Math.round(mw(m, "okt"))) * periode() / 100
           + Math.round(tp(s, "transp")) + Math.round(mw(m, "transp")) + mw(m, "post") + mw(m, "cent") / 100;
}
function wuerfle(s, m) { return Math.random() * 100 < klemme(sp(s, "prob") + mw(m, "prob"), 0, 100); }

function spurPuls(s, k, akzent) {
    var m = laneBeitrag(s.t);
    var L = klemme(Math.round(tp(s, "div")), 1, 64) * PULS16;
    var sig = [Math.round(tp(s, "loopy")), m.richtung === true, Math.round(mw(m, "stagesLen")), Math.round(mw(m, "offset"))].join(",");
    if (sig !== s.schluessel) {
        var loopyNeu = s.schluessel !== "" && s.schluessel.charAt(0) !== sig.charAt(0);
        s.schluessel = sig;
        spurMuster(s, m);
        if (loopyNeu) { s.pos = -1; s.pulseInStage = 0; s.pulseCount = 0; }
    }
    var loopy = Math.round(tp(s, "loopy")) === 1;
    var pz = Math.round(tp(s, loopy ? "lpulses" : "pulses"));
    var zaehler = loopy ? s.loopyZaehler : s.pulseNr;
    if (pz > 0 && zaehler > 0 && zaehler % pz === 0) {
        s.pos = -1; s.pulseInStage = 0; s.pulseCount = 0;
        if (!loopy && Math.round(tp(s, "areset")) !== 1) { s.akku = [0, 0, 0, 0, 0, 0, 0, 0]; s.spurAkku = 0; }
    }
    var neueStufe = false;
    if (s.pulseInStage >= s.pulseCount) {
        var o = klemme(Math.round(tp(s, "order")), 0, 19);
        if (schritt(s, o) && o === 18) spurMuster(s, m);
        if (m.skip === true && schritt(s, o) && o === 18) spurMuster(s, m);
        if (s.pos < 0 || s.pos >= s.pattern.length) s.pos = 0;
        s.stage = s.pattern[s.pos];
        s.pulseInStage = 0;
        var pc = Math.round(tp(s, "pcount"));
        s.pulseCount = pc > 0 ? pc : klemme(Math.round(sp(s, "pulse") + mw(m, "pulse")), 1, 8);
        if (Math.round(tp(s, "ptrig")) === 0) s.stageOk = wuerfle(s, m);
        neueStufe = true;
    }
    var index = s.pulseInStage;
    s.pulseInStage += 1;
    if (Math.round(tp(s, "ptrig")) === 1) s.stageOk = wuerfle(s, m);
    var start = k;
    if (s.pulseNr % 2 === 1 && !folgtTakt())
        start = k + Math.round((klemme(tp(s, "swing") + mw(m, "swing"), 50, 78) - 50) / 50 * L);
    s.nextPulse = s.origin + L * (Math.floor((k - s.origin) / L) + 1);
    s.pulseNr += 1;
    s.loopyZaehler += 1;

    var gt = klemme(Math.round(sp(s, "gate") + mw(m, "gatetyp")), 0, 3);
    var ov = Math.round(tp(s, "gtype"));
    if (ov >= 1 && ov <= 6) {
        var neu = [0, SINGLE, SINGLE, MULTI, MULTI, HOLD, HOLD][ov];
        if (!(ov % 2 === 0 && gt === REST)) gt = neu;
    }
    if (m.pause === true) gt = REST;
    var stumm = Math.round(tp(s, "mute")) === 1 || m.mute === true;
    if (neueStufe && (Math.round(tp(s, "atrig")) === 0)) akkuSchritt(s, m);
    if (!neueStufe && Math.round(tp(s, "atrig")) === 1) akkuSchritt(s, m);
    bild("pos", s.t, s.stage + 1, index + 1);
    var hoehe = tonhoehe(s, m);
    if (stumm || gt === REST || !s.stageOk) {
        if (neueStufe && Math.round(tp(s, "rest")) === 1) s.lastSemis = hoehe;
        if (neueStufe && s.note && !(s.note.gehalten && !stumm)) notenEnde(s, start);
        return;
    }
    var gruppe;
    if (gt === SINGLE) { if (index !== 0) return; gruppe = 1; }
    else if (gt === MULTI) {
        var pdiv = klemme(Math.round(tp(s, "pdiv") + mw(m, "pdiv")), 1, 8);
        if (index % pdiv !== 0) return;
        gruppe = Math.min(pdiv, s.pulseCount - index);
    } else { if (index !== 0) return; gruppe = s.pulseCount; }

    var vel = klemme(Math.round(tp(s, "vel") + mw(m, "vel")), 1, 127);
    if (Math.round(tp(s, "vzuf")) === 1) {
        var a = tp(s, "vmin"), b = tp(s, "vmax");
        if (a > b) { var x = a; a = b; b = x; }
        vel = klemme(Math.round(a + Math.random() * (b - a) + mw(m, "vel")), 1, 127);
    }
    if (akzent !== undefined) vel = klemme(Math.round(vel * akzent), 1, 127);

    var G = gruppe * L, r = klemme(Math.round(sp(s, "ratch") + mw(m, "ratch")), 1, 8);
    var g = klemme(tp(s, "gate") + mw(m, "gate"), 1, 100);
    var slideAn = Math.round(sp(s, "slide")) === 1 || m.slideAn === true;
    var acid = Math.round(tp(s, "stype")) === 2 && slideAn;
    var gates = [], i;
    if (gt === HOLD || acid || g >= 100) {
        if (r > 1 && !acid) for (i = 0; i < r; i++) gates.push([Math.round(i * G / r), Math.max(1, Math.round(G / r) - 1)]);
        else gates.push([0, G - 2]);
    } else if (Math.round(tp(s, "stretch")) === 0) {
        for (i = 0; i < r; i++)
            gates.push([Math.round(i * L / r), Math.max(1, Math.min(Math.max(1, Math.round(L / r * g / 100)), Math.round(L / r) - 1))]);
    } else {
        var h = Math.round(G * g / 100), rm = klemme(Math.round(tp(s, "rmode")), 0, 2);
        if (r === 1) gates.push([0, Math.min(h, G - 2)]);
        else if (rm === 0) for (i = 0; i < r; i++) gates.push([Math.round(i * G / r), Math.max(1, Math.round(G / r * g / 100))]);
        else if (rm === 1) for (i = 0; i < r * gruppe; i++) gates.push([Math.round(i * G / (r * gruppe)), Math.max(1, Math.round(G / (r * gruppe) * g / 100))]);
        else for (var st = 0; st < h; st += L / r) gates.push([Math.round(st), Math.max(1, Math.min(Math.round(L / r) - 1, h - Math.round(st)))]);
    }
    var gleiten = s.slideNext || slideAn;
    s.slideNext = acid;
    var halten = gt === HOLD && r === 1;
    for (i = 0; i < gates.length; i++) {
        (function (gi, hoeheJetzt) {
            var an = start + gates[gi][0], aus = an + Math.max(1, gates[gi][1]);
            var id = ++notenId;
            s.events.push({ tick: an, fn: function () {
                notenAn(s, id, gi === 0 ? hoeheJetzt : tonhoehe(s, laneBeitrag(s.t)), vel, an, gi === 0 && gleiten, halten);
            } });
            var letzteAcid = acid && gi === gates.length - 1;
            s.events.push({ tick: aus, fn: function () { if (!letzteAcid) notenAus(s, id, aus); } });
        })(i, hoehe);
    }
}

function fremdWert() { return folgeWurzel() >= 0 ? 100 : klemme(wert("g_fremd"), 0, 100); }
// Familiar-strange: 0 plays the nearest 12-tone keys, 100 the exact scale.
function gemischt(h) { var f = fremdWert(), r = Math.round(h); return f >= 100 ? h : r + f / 100 * (h - r); }

function kanalWahl(s) {
    if (ganz("g_kanal") === 1) return s.t;
    for (var n = 0; n < 15; n++) {
        var ch = 2 + ((rrKanal - 2 + n) % 15);
        if (!kanalBelegt[ch]) { rrKanal = ch === 16 ? 2 : ch + 1; return ch; }
    }
    var c = rrKanal;
    rrKanal = c === 16 ? 2 : c + 1;
    return c;
}
function notenAn(s, id, hoehe, vel, k, gleiten, halten) {
    var centWert = 0;
    hoehe = gemischt(hoehe);
    while (hoehe - centWert > 127.5) hoehe -= 12;
    while (hoehe - centWert < -0.5) hoehe += 12;
    var r = BENDS[klemme(ganz("g_bend"), 0, 3)];
    if (s.note && gleiten && !mtsAn() && Math.abs(hoehe - s.note.key) <= r) {
        s.note.id = id;
        s.note.hoehe = hoehe;
        sende(k, bendBytes(s.note.kanal, hoehe - s.note.key));
        s.lastSemis = hoehe;
        return;
    }
    if (s.note) notenEnde(s, k);
    var ch = kanalWahl(s);
    var belegt = kanalBelegt[ch];
    if (belegt && belegt.spur.note && belegt.spur.note.kanal === ch) notenEnde(belegt.spur, k);
    var key = mtsAn() ? mtsTaste(hoehe) : klemme(Math.round(hoehe), 0, 127);
    sende(k, bendBytes(ch, mtsAn() ? 0 : hoehe - key));
    sende(k, [0x90 | (ch - 1), key, vel]);
    s.note = { kanal: ch, key: key, id: id, hoehe: hoehe, gehalten: halten };
    kanalBelegt[ch] = { spur: s, id: id };
    s.lastSemis = hoehe;
    bild("note", s.t, key, vel, (hoehe - key).toFixed(3));
}
function notenEnde(s, k) {
    var n = s.note;
    if (!n) return;
    sende(k, [0x80 | (n.kanal - 1), n.key, 0]);
    if (kanalBelegt[n.kanal] && kanalBelegt[n.kanal].spur === s) kanalBelegt[n.kanal] = null;
    s.note = null;
}
function notenAus(s, id, k) {
    if (!s.note || s.note.id !== id) return;
    if (s.note.gehalten) { s.note.endet = true; return; }
    notenEnde(s, k);
}

function spurTick(s, k, pulse) {
    var faellig = [], rest = [], i;
    for (i = 0; i < s.events.length; i++) (s.events[i].tick <= k ? faellig : rest).push(s.events[i]);
    s.events = rest;
    faellig.sort(function (a, b) { return a.tick - b.tick; });
    for (i = 0; i < faellig.length; i++) {
        try { faellig[i].fn(); } catch (e) { status("Event: " + e); }
    }
    // Following a clock master: one pulse per master pulse instead of the own divider.
    if (pulse) {
        for (i = 0; i < pulse.length; i++) {
            if (s.note && s.note.endet) notenEnde(s, k);
            spurPuls(s, k, pulse[i].vel / 127);
        }
    } else if (k >= s.nextPulse) {
        if (s.note && s.note.endet) notenEnde(s, k);
        spurPuls(s, k);
    }
}

// ---- scale sequence ----------------------------------------------------------------------
function folgeAn() { return ganz("f_an") === 1 && folgeWurzel() < 0; }
function folgeAnwenden(n) {
    folgeStand.schritt = n;
    folgeStand.takte = 0;
    setzeWert("g_skala", klemme(Math.round(wert("f" + (n + 1) + "_skala")), 0, 408));
    setzeWert("g_root", klemme(Math.round(wert("f" + (n + 1) + "_root")), 0, 11));
    bild("seq", n + 1);
}
function folgeTakt() {
    if (!folgeAn()) return;
    // A pending step (after a removal) applies at the bar line.
    if (folgeStand.wartet !== undefined) {
        var n = folgeStand.wartet;
        folgeStand.wartet = undefined;
        folgeAnwenden(klemme(n, 0, klemme(ganz("f_len"), 1, 8) - 1));
        return;
    }
    folgeStand.takte += 1;
    if (folgeStand.takte >= klemme(Math.round(wert("f" + (folgeStand.schritt + 1) + "_takte")), 1, 16))
        folgeAnwenden((folgeStand.schritt + 1) % klemme(ganz("f_len"), 1, 8));
}

// ---- leader following ----------------------------------------------------------------------
var leiter = { id: 0, eintrag: null, abschnitt: 0, anzahl: 0, label: "" };
var leiterGeplant = [];        // scale changes for later ticks: {tick, id, eintrag}
var bestaetigt = {};           // ids that answered since the last question
function folgeWurzel() { return leiter.eintrag && ganz("g_folgen") === 1 ? ((leiter.eintrag.root % 12) + 12) % 12 : -1; }
function zahl(x) { var v = Number(x); return typeof x !== "boolean" && x !== "" && x !== null && x !== undefined && v === v ? v : null; }
function folgeBild() {
    var an = folgeWurzel() >= 0;
    bild("follow", an ? 1 : 0);
    var t = "";
    if (an) {
        t = "Follows VYX Tessick \u00b7 " + NOTENNAMEN[folgeWurzel()] + " " + leiter.eintrag.name;
        if (leiter.abschnitt > 0) t += " \u00b7 " + (leiter.label ? leiter.label + " " : "") + leiter.abschnitt + "/" + leiter.anzahl;
        if (taktAktiv()) t += " \u00b7 Clock: VYX Cyrrel";
    }
    bild.apply(null, ["followtext"].concat(t === "" ? [] : t.split(" ")));
}
// The scale's pitch classes as a 12-bit mask rotated to the root.
function harmBild() {
    var an = folgt(), root = an ? folgeWurzel() : klemme(ganz("g_root"), 0, 11), c = an ? leiter.eintrag.c : skala.c, m = 0, i;
    for (i = 0; i < c.length; i++) m |= 1 << ((((Math.round(c[i] / 100)) % 12) + 12) % 12);
    m = ((m << root) | (m >> (12 - root))) & 0xFFF;
    bild("harm", an ? 1 : 0, root, m, leiter.abschnitt > 0 ? leiter.abschnitt : 0);
}
var frageUhr = new Task(function () {
    if (ganz("g_folgen") !== 1) return;
    if (leiter.id === 0) folgeBild();
    else if (!bestaetigt[leiter.id]) leiterLoslassen();
});
// Asks the leader (and the worker) to speak; a leader silent for 3 s is dropped.
function leiterFragen() {
    bestaetigt = {};
    outlet(1, "frage", instanzId);
    frageUhr.schedule(3000);
}
// Values the leader's scale put into parameters: no edit of the user's (the first start ignores them).
var vomLeiter = {};
function leiterAnwenden() {
    var e = leiter.eintrag;
    if (e && ganz("g_folgen") === 1) {
        var name = (e.name || "Scale") + " on " + NOTENNAMEN[folgeWurzel()];
        skala = { n: e.c.length, c: e.c.slice(0), name: name };
        status("Scale from the link: from VYX Tessick: " + name);
        bild.apply(null, ["scale"].concat(e.name ? String(e.name).split(" ") : ["Custom"]));
        harmBild();
        geoBild();
        for (var i = 0; i < S.namen.length; i++) {
            var c = S[String(i)] && S[String(i)].c;
            if (!c || c.length !== e.c.length) continue;
            var ok = true;
            for (var k = 0; k < c.length && ok; k++) ok = Math.abs(c[k] - e.c[k]) <= 0.01;
            if (ok) { setzeWert("g_skala", i); vomLeiter.g_skala = i; break; }
        }
    } else {
        ladeSkala(ganz("g_skala"));
        harmBild();
        status("Back to the chosen scale");
        geparktAnwenden();
    }
    folgeBild();
}
function leiterLoslassen() {
    var hatte = leiter.eintrag !== null;
    leiter = { id: 0, eintrag: null, abschnitt: 0, anzahl: 0, label: "" };
    leiterGeplant = [];
    if (hatte) leiterAnwenden(); else folgeBild();
}
function leiterEintragen(e) {
    leiter.eintrag = e;
    leiterAnwenden();
}
// Scheduled scale changes of the leader: due ones at tick k, all of them with alle.
function leiterGeplantTick(k, alle) {
    if (!leiterGeplant.length) return;
    var rest = [], faellig = [];
    for (var i = 0; i < leiterGeplant.length; i++) (alle || leiterGeplant[i].tick <= k ? faellig : rest).push(leiterGeplant[i]);
    leiterGeplant = rest;
    for (i = 0; i < faellig.length; i++) if (faellig[i].id === leiter.id) leiterEintragen(faellig[i].eintrag);
}

// ---- clock following -------------------------------------------------------------------------
var takt = { master: 0, pulse: [], aktiv: false };
function taktAktiv() { return ganz("g_folgen") === 1 && takt.master !== 0; }
function folgtTakt() { return takt.aktiv; }
function taktPruefen() {
    var a = taktAktiv();
    if (a === takt.aktiv) return;
    takt.aktiv = a;
    takt.pulse = [];
    // Back on the own clock, the tracks restart their pulse grid at the next tick.
    if (!a && laeuft && hostTick >= 0)
        for (var i = 0; i < spuren.length; i++) { spuren[i].nextPulse = gerechnet + 1; spuren[i].origin = gerechnet + 1; }
    status(a ? "Clock: VYX Cyrrel" : "Own clock");
    folgeBild();
}
function taktPulsNehmen(k) {
    var r = [];
    while (takt.pulse.length && takt.pulse[0].tick <= k) r.push(takt.pulse.shift());
    return r;
}
function pulsEmpfangen(id, a) {
    if (id !== takt.master || !takt.aktiv || !laeuft || hostTick < 0) return;
    var d = zahl(a[1]), punkt = zahl(a[2]), vel = zahl(a[3]);
    if (d === null) return;
    var faellig = hostTick + Math.round(Math.max(0, Math.round(d)) * GRID / 480), q = takt.pulse, i;
    for (i = 0; i < q.length; i++) if (q[i].punkt === punkt && Math.abs(q[i].tick - faellig) <= 1) return;
    if (q.length >= 64) q.shift();
    var neu = { tick: faellig, punkt: punkt, vel: vel === null ? 127 : klemme(vel, 0, 127) };
    for (i = q.length; i > 0 && q[i - 1].tick > faellig; i--);
    q.splice(i, 0, neu);
}

// ---- the track name of the clock words --------------------------------------------------------
var spurName = "";
function spurNameLesen() {
    var n = "";
    try { var r = new LiveAPI("live_set tracks " + __spur).get("name"); n = r && r.length ? String(r[0]) : ""; } catch (e) {}
    if (!n) n = "Track " + (__spur + 1);
    n = n.replace(/[^\u0020-\u007E\u00C0-\u024F]/g, "").replace(/[,;"\\]/g, " ").replace(/ +/g, " ");
    if (n.length > 16) n = n.substring(0, 15) + "\u2026";
    return n;
}
function taktHoererMelden() { outlet(1, "takthoerer", instanzId, "VYXS", spurName.replace(/ /g, "_")); }
var spurNameUhr = new Task(function () {
    var n = spurNameLesen();
    if (n !== spurName) { spurName = n; taktHoererMelden(); }
});
spurNameUhr.interval = 2500;

function fronwy(wort) {
    var a = Array.prototype.slice.call(arguments, 1), id = zahl(a[0]);
    if (wort === "wendril") {
        if (id === null || id <= 0 || id === instanzId) return;
        var ab = Math.max(0, Math.floor(zahl(a[1]) || 0)), an = Math.max(0, Math.floor(zahl(a[2]) || 0));
        var label = a[3] === undefined ? "" : String(a[3]).replace(/_/g, " ");
        frageUhr.cancel();
        bestaetigt[id] = 1;
        if (id === leiter.id && ab === leiter.abschnitt && an === leiter.anzahl && label === leiter.label) return;
        if (id !== leiter.id) { leiter.eintrag = null; leiterGeplant = []; }
        leiter.id = id; leiter.abschnitt = ab; leiter.anzahl = an; leiter.label = label;
        leiterAnwenden();
    } else if (wort === "leiter") {
        if (id === null || id === instanzId) return;
        for (var i = 1; i <= 6; i++) if (zahl(a[i]) === null) return;
        var art = zahl(a[3]), n = zahl(a[7]);
        if (!(art === 0 || art === 1) || !(n >= 1 && n <= 128) || n !== Math.floor(n)) return;
        var c = [];
        for (i = 0; i < n; i++) { var x = zahl(a[8 + i]); if (x === null) return; c.push(x); }
        if (leiter.id !== 0 && id !== leiter.id) return;
        if (ganz("g_folgen") !== 1) return;
        if (c.length > 1 && c[0] === 0) c.shift();
        bestaetigt[id] = 1;
        leiter.id = id;
        var e = { root: zahl(a[5]), periode: zahl(a[6]), c: c, name: a.slice(8 + n + 2).join(" ") };
        var verz = Math.round(zahl(a[4])), alt = leiter.eintrag;
        if (verz <= 0 && alt && alt.root === e.root && alt.periode === e.periode && alt.c.join(",") === c.join(",")) return;
        if (verz > 0 && laeuft && hostTick >= 0) {
            var rest = [];
            for (i = 0; i < leiterGeplant.length; i++) if (leiterGeplant[i].id !== id) rest.push(leiterGeplant[i]);
            rest.push({ tick: hostTick + verz, id: id, eintrag: e });
            leiterGeplant = rest;
            return;
        }
        leiterEintragen(e);
    } else if (wort === "leiterweg") {
        if (id !== leiter.id || id === null) return;
        leiterGeplant = [];
        if (leiter.eintrag) { leiter.eintrag = null; leiterAnwenden(); }
    } else if (wort === "weg") {
        if (id !== null && id === takt.master) { takt.master = 0; taktPruefen(); }
        if (id !== null && id === leiter.id && leiter.id !== 0) leiterLoslassen();
    } else if (wort === "taktgeber") {
        try {
            if (id === null || id === 0 || id === instanzId) return;
            if (a.length > 2 && zahl(a[2]) !== instanzId) return;
            if (zahl(a[1]) === 1) takt.master = id;
            else if (takt.master === id) takt.master = 0;
            taktPruefen();
        } catch (err) {}
    } else if (wort === "puls") {
        try { pulsEmpfangen(id, a); } catch (err) {}
    } else if (wort === "taktfrage" || wort === "frage") {
        if (id !== null && id !== instanzId) taktHoererMelden();
    }
}

// ---- the clock ---------------------------------------------------------------------------
function allesAus(k) {
    for (var i = 0; i < spuren.length; i++) { notenEnde(spuren[i], k); spuren[i].events = []; }
    for (var ch = 1; ch <= 16; ch++) kanalBelegt[ch] = null;
}
function panik() {
    hoerStopp();
    __coll.C = {};
    for (var i = 0; i < spuren.length; i++) { spuren[i].note = null; spuren[i].events = []; }
    __alleNotenAus();
    for (var ch = 1; ch <= 16; ch++) kanalBelegt[ch] = null;
    bild("stand");
}
function neuStart(k) {
    planFertig();
    leiterGeplantTick(k, true);
    takt.pulse = [];
    panik();
    for (var i = 0; i < spuren.length; i++) spurReset(spuren[i], k);
    lane = neueLane(); lane.nextPulse = k; lane.origin = k; laneMuster(lane);
    gerechnet = k - 1;
    taktBezug = -1;
    if (folgeAn()) folgeAnwenden(0);
}
function einTick(k) {
    jetztTick = k;
    planTick(k);
    leiterGeplantTick(k, false);
    var phase = (((k - taktBezug) % BAR) + BAR) % BAR;
    if (folgeStand.neu) { folgeStand.neu = false; if (folgeAn()) folgeAnwenden(0); }
    if (taktBezug >= 0 && phase === 0 && k !== startTick) folgeTakt();
    if (k % GRID === 0) bild("beat", k / GRID);
    laneTick(k);
    var pulse = takt.aktiv ? taktPulsNehmen(k) : null;
    for (var i = 0; i < spuren.length; i++) spurTick(spuren[i], k, pulse);
    jetztTick = -1;
}
function pos(n) {
    n = Number(n);
    if (!laeuft || !bereit) { letzterRoh = n; return; }
    var k = __coll.kalt;
    var erster = hostTick < 0;
    if (erster || k - hostTick > 192) {
        hostTick = k;
        neuStart(k);
        if (erster) startTick = k;
    }
    hostTick = k;
    var phase = ((n % BAR) + BAR) % BAR;
    var kandidat = k - phase;
    if (taktBezug < 0 || Math.abs(((kandidat - taktBezug) % BAR + BAR + 12) % BAR - 12) > 24) taktBezug = kandidat;
    var von = Math.max(gerechnet + 1, k - 192);
    for (var t = von; t <= k + VORLAUF; t++) {
        try { einTick(t); } catch (e) { jetztTick = -1; status("Error tick: " + e); }
    }
    gerechnet = Math.max(gerechnet, k + VORLAUF);
    letzterRoh = n;
}
function run(v) {
    if (Number(v) === 1) {
        laeuft = 1;
        hostTick = -1;
        gerechnet = -1;
        mpeKonfig();
        status("Running");
        bild("run", 1);
    } else {
        laeuft = 0;
        planFertig();
        leiterGeplantTick(0, true);
        takt.pulse = [];
        panik();
        hostTick = -1;
        status("Transport stopped \u2013 press Play in the host");
        bild("run", 0);
        bild("seq", -1);
    }
}
function tempo(v) {
    v = Number(v);
    bpm = v > 0 && v === v ? v : 120;
    bild("bpm", bpm);
}
function zeit(a, b) {
    a = Number(a); b = Number(b);
    if (!(a >= 1 && a <= 32 && b >= 1 && b <= 64)) return;
    BAR = Math.round(a * 4 / b * GRID);
    taktBezug = -1;
}

// ---- MIDI input: pass-through, step input and key transposition --------------------------
// Notes are collected whole (their status held back); in step input or key transposition a
// note-on is taken by the device and its note-off swallowed with it.
var einMidi = { status: 0, daten: [], sammeln: false, geschluckt: {} };
var tastenTransp = 0;                  // key transposition in degrees
var gewaehlt = { t: 1, s: 1 };         // stage step input writes (1-based)
function midiModus() { return wert("g_einsp") >= 0.5 ? 1 : (wert("g_keytr") >= 0.5 ? 2 : 0); }
function midi(b) {
    b = Number(b);
    if (b !== b) return;
    b = b & 0xff;
    var sammeln = midiModus() !== 0;
    if (sammeln !== einMidi.sammeln) { einMidi.sammeln = sammeln; einMidi.daten = []; einMidi.geschluckt = {}; }
    if (b >= 0xF8) { outlet(0, b); return; }
    if (b >= 0xF0) { einMidi.status = 0; einMidi.daten = []; outlet(0, b); return; }
    var typ;
    if (b >= 0x80) {
        einMidi.status = b;
        einMidi.daten = [];
        typ = b & 0xF0;
        if (typ !== 0x80 && typ !== 0x90) outlet(0, b);
        return;
    }
    if (einMidi.status === 0) { outlet(0, b); return; }
    typ = einMidi.status & 0xF0;
    einMidi.daten.push(b);
    if (typ !== 0x80 && typ !== 0x90) {
        // Own notes may have gone out since this message's status: say it again.
        if (__mb.status !== einMidi.status) outlet.apply(null, [0, einMidi.status].concat(einMidi.daten));
        else outlet(0, b);
        if (einMidi.daten.length >= ((typ === 0xC0 || typ === 0xD0) ? 1 : 2)) einMidi.daten = [];
        return;
    }
    if (einMidi.daten.length < 2) return;
    var taste = einMidi.daten[0], vel = einMidi.daten[1], st = einMidi.status;
    einMidi.daten = [];
    if (!sammeln) { outlet(0, st, taste, vel); return; }
    var k = (st & 15) + ":" + taste;
    if (typ === 0x90 && vel > 0) {
        einMidi.geschluckt[k] = 1;
        if (midiModus() === 1) stufeEinspielen(taste);
        else tasteTransponieren(taste);
        return;
    }
    if (einMidi.geschluckt[k]) { delete einMidi.geschluckt[k]; return; }
    outlet(0, st, taste, vel);
}
// Blended pitch of degree grad on track t, as the stage would play it.
function gradHoehe(t, grad) {
    var rootPc = folgeWurzel() >= 0 ? folgeWurzel() : klemme(ganz("g_root"), 0, 11);
    return gemischt(12 * (klemme(ganz("g_okt"), 0, 8) + 2) + rootPc + cent(grad) / 100
                    + ganz("t" + t + "_okt") * periode() / 100 + ganz("t" + t + "_transp"));
}
// The degree nearest key on track t within -weite..weite; ties go to the lower degree.
function naechsterGrad(t, taste, weite) {
    var best = 0, abstand = Infinity;
    for (var g = -weite; g <= weite; g++) {
        var d = Math.abs(gradHoehe(t, g) - taste);
        if (d < abstand) { abstand = d; best = g; }
    }
    return best;
}
function mitVorzeichen(v) { return (v > 0 ? "+" : "") + v; }
function stufeEinspielen(taste) {
    var t = gewaehlt.t, st = gewaehlt.s, id = "t" + t + "s" + st + "_pitch";
    if (gesperrt(id)) {
        status("Step Input: track " + t + " stage " + st + " pitch locked \u00b7 nothing set" + schlossText({ behalten: 1 }));
        return;
    }
    var grad = naechsterGrad(t, taste, 36);
    undoPunkt("Step input track " + t + " stage " + st);
    setzeWert(id, grad);
    // The next stage inside the track's window; from outside it, the offset stage.
    var len = klemme(ganz("t" + t + "_len"), 1, 8), off = (((ganz("t" + t + "_off") - 1) % 8) + 8) % 8, naechste = off;
    for (var j = 0; j < len; j++) if ((off + j) % 8 === st - 1) { naechste = (off + (j + 1) % len) % 8; break; }
    gewaehlt.s = naechste + 1;
    bild("sel", t - 1, naechste);
    status("Step Input: track " + t + " stage " + st + " = " + mitVorzeichen(grad));
}
function tasteTransponieren(taste) {
    tastenTransp = naechsterGrad(1, taste, 60) - naechsterGrad(1, 60, 60);
    status("Key Transpose: " + mitVorzeichen(tastenTransp) + " degrees");
}
function waehle(k, st) {
    gewaehlt.t = klemme(Math.round(Number(k)), 0, 1) + 1;
    gewaehlt.s = klemme(Math.round(Number(st)), 0, 7) + 1;
    bild("sel", gewaehlt.t - 1, gewaehlt.s - 1);
}

// ---- audition ----------------------------------------------------------------------------
// One voice at velocity 90, sounding at once outside the tick clock; a sequencer note that
// needs its channel ends it.
var hoerStimme = { t: 1, note: null, folge: [], rest: 0 };
var hoerUhr = new Task(function () { hoerWeiter(); });
function hoerKanal(t) {
    if (ganz("g_kanal") === 1) {
        if (!kanalBelegt[t]) return t;
        var anderer = t === 1 ? 2 : 1;
        return kanalBelegt[anderer] ? 0 : anderer;
    }
    for (var ch = 2; ch <= 16; ch++) if (!kanalBelegt[ch]) return ch;
    return 0;
}
function hoerStopp() {
    hoerUhr.cancel();
    hoerStimme.folge = [];
    hoerStimme.rest = 0;
    if (hoerStimme.note) notenEnde(hoerStimme, null);
}
function hoerNote(t, hoehe, ms) {
    if (hoerStimme.note) notenEnde(hoerStimme, null);
    var ch = hoerKanal(t);
    if (!ch) return;
    while (hoehe > 127.5) hoehe -= 12;
    while (hoehe < -0.5) hoehe += 12;
    var key = mtsAn() ? mtsTaste(hoehe) : klemme(Math.round(hoehe), 0, 127);
    sende(null, bendBytes(ch, mtsAn() ? 0 : hoehe - key));
    sende(null, [0x90 | (ch - 1), key, 90]);
    hoerStimme.t = t;
    hoerStimme.note = { kanal: ch, key: key, id: -1, hoehe: hoehe };
    kanalBelegt[ch] = { spur: hoerStimme, id: -1 };
    hoerUhr.schedule(ms);
}
// Plays the queued notes one after another: [pitch, sounding ms, ms to the next].
function hoerWeiter() {
    if (hoerStimme.note) notenEnde(hoerStimme, null);
    if (hoerStimme.rest > 0) { var r = hoerStimme.rest; hoerStimme.rest = 0; hoerUhr.schedule(r); return; }
    var n = hoerStimme.folge.shift();
    if (!n) return;
    hoerNote(hoerStimme.t, n[0], n[1]);
    hoerStimme.rest = n[2] - n[1];
}
function hoer(t, i, v) {
    if (ganz("g_hoeren") !== 1) return;
    t = klemme(Math.round(Number(t)), 1, 2);
    var grad = Math.round(Number(v));
    if (grad !== grad) return;
    hoerStopp();
    hoerStimme.t = t;
    hoerNote(t, gradHoehe(t, grad), 1000);
}
// A chosen scale: its degrees 0..n from the root, the last held longer.
function skalaHoeren() {
    if (ganz("g_hoeren") !== 1) return;
    hoerStopp();
    var n = skala.n, abstand = klemme(Math.floor(2400 / (n + 1)), 70, 260), folge = [];
    var rootPc = folgeWurzel() >= 0 ? folgeWurzel() : klemme(ganz("g_root"), 0, 11);
    var root = 12 * (klemme(ganz("g_okt"), 0, 8) + 2) + rootPc;
    for (var g = 0; g <= n; g++)
        folge.push([gemischt(root + cent(g) / 100), g === n ? 700 : Math.round(0.85 * abstand), g === n ? 700 : abstand]);
    hoerStimme.folge = folge;
    hoerStimme.t = 1;
    hoerWeiter();
}

// ---- MTS mode ----------------------------------------------------------------------------
// With a tuning handed over, a note takes the playable key the synth tunes closest, no bend.
var mtsLage = { stimmung: null, spielbar: null };
function mtsAn() { return ganz("g_tuning") === 1; }
function mtsTaste(hoehe) {
    if (!mtsLage.stimmung) return klemme(Math.round(hoehe), 0, 127);
    var best = -1, abstand = Infinity;
    for (var k = 0; k < 128; k++) {
        if (mtsLage.spielbar && !mtsLage.spielbar[k]) continue;
        var d = Math.abs(mtsLage.stimmung[k] - hoehe);
        if (d <= abstand) { abstand = d; best = k; }
    }
    return best < 0 ? klemme(Math.round(hoehe), 0, 127) : best;
}
function mtsListe(args, fn) {
    if (args.length < 128) return null;
    var a = [];
    for (var k = 0; k < 128; k++) { var v = Number(args[k]); a.push(fn(v === v && isFinite(v) ? v : 0, k)); }
    return a;
}
function mtsStatus() {
    status(!mtsAn() ? "Tuning Bend: scale notes via pitch bend."
           : mtsLage.stimmung ? "MTS synth: plays the key the MTS-ESP master tunes closest, no scale bends. Use only with an MTS-ESP synth behind."
           : "MTS synth: no answer from MTS-ESP. Install the \u00abMTS-ESP\u00bb library. Plays 12-TET keys meanwhile.");
}
var mtsUhr = new Task(function () { if (mtsAn() && !mtsLage.stimmung) mtsStatus(); });
// "mts": 128 deviations in semitones from the keys' own pitches.
function mts() {
    var a = mtsListe(arguments, function (v, k) { return k + v; });
    if (!a) return;
    mtsLage.stimmung = a;
    if (mtsAn()) mtsStatus();
}
// "mtsplay": 128 flags, non-zero where the synth plays the key.
function mtsplay() {
    var a = mtsListe(arguments, function (v) { return v !== 0; });
    if (a) mtsLage.spielbar = a;
}
function mtsUmschalten() {
    mtsLage.stimmung = null;
    if (mtsAn()) mtsUhr.schedule(3000); else mtsUhr.cancel();
    mtsStatus();
}

// ---- parameters --------------------------------------------------------------------------
// The handler every parameter change passes, from the host or the script itself.
function schlossName(id) { for (var i = 0; i < SCHLOESSER.length; i++) if (SCHLOESSER[i][2] === id) return SCHLOESSER[i][1]; return null; }
var gespiegelt = {};
function p(id, v) {
    v = Number(v);
    if (v !== v) return;
    if (folgt() && (id === "g_root" || id === "g_okt" || id === "g_skala" || id === "g_fremd") && P[id] === v && gespiegelt[id] === v) return;
    var vorher = P[id];
    P[id] = v;
    gespiegelt[id] = v;
    if (id === "g_qsseen") { sag("bild", "qsrest", Math.round(v)); return; }
    if (id === "g_einsp" || id === "g_keytr") {
        if (id === "g_keytr" && v < 0.5) tastenTransp = 0;
        return;
    }
    if (bereit && vorher !== v && schlossName(id)) status("Lock " + schlossName(id) + (v !== 0 ? " closed" : " open"));
    if (id === "g_mitton" && Math.round(v) === 0) {
        setzeWert("g_lock_ton", 1); setzeWert("g_lock_folge", 1); setzeWert("g_mitton", 1);
    }
    if (!bereit) return;
    var m = /^t([12])_v(min|max)$/.exec(id);
    if (m) {
        if (m[2] === "min" && v > wert("t" + m[1] + "_vmax")) setzeWert("t" + m[1] + "_vmax", v);
        if (m[2] === "max" && v < wert("t" + m[1] + "_vmin")) setzeWert("t" + m[1] + "_vmin", v);
    }
    var hand = handAenderung(), geaendert = vorher !== v;
    if (id === "g_skala") {
        if (folgeWurzel() < 0) ladeSkala(v);
        if (hand && geaendert) { zuletztDazu(Math.round(v)); skalaHoeren(); }
        harmBild();
    }
    else if (id === "g_root") harmBild();
    else if (id === "g_akkordfolgen" && geaendert)
        status(Math.round(v) !== 1 ? "Follow chord off: normal scale"
               : ganz("g_sync") === 0 ? "Follow chord on \u00b7 only works with link follow or both"
               : "Follow chord on \u00b7 no Amdrel in the set: no effect");
    else if (id === "f_an" && Math.round(v) === 1 && geaendert && laeuft && hostTick >= 0) folgeStand.neu = true;
    else if (id === "f_len" && folgeStand.schritt >= klemme(Math.round(v), 1, 8)) folgeStand.wartet = 0;
    else if (/^f[1-8]_(skala|root)$/.test(id) && Number(id.charAt(1)) === folgeStand.schritt + 1 && folgeAn() && laeuft) {
        if (id.indexOf("_skala") > 0) setzeWert("g_skala", klemme(Math.round(v), 0, 408));
        else setzeWert("g_root", klemme(Math.round(v), 0, 11));
    }
    else if (id === "g_tuning" && geaendert) mtsUmschalten();
    else if (id === "g_hoeren" && Math.round(v) === 0) hoerStopp();
    else if (id === "g_bend" || id === "g_kanal") { if (id === "g_kanal") allesAus(null); mpeKonfig(); }
    else if (id === "g_folgen") { if (Math.round(v) === 1) leiterFragen(); else leiterLoslassen(); }
    else if (id === "g_sync" && Math.round(v) === 0) { outlet(1, "weg", instanzId); outlet(1, "tonweg", instanzId); }
    else if (id === "g_uebergang" && Math.round(v) === 0) planFertig();
    else if (id.charAt(0) === "t" || id.charAt(0) === "m") {
        var stumm = /^t([12])_mute$/.exec(id);
        if (stumm && Math.round(v) === 1) { var sp = spuren[Number(stumm[1]) - 1]; if (sp) { notenEnde(sp, jetztTick >= 0 ? jetztTick : null); sp.events = []; } }
        for (var i = 0; i < spuren.length; i++) spuren[i].schluessel = "";
        if (lane && id.indexOf("m1_") === 0) laneMuster(lane);
    }
    if (hand && geaendert) { var grund = wirkungslos(id); if (grund) status("no effect: " + grund); }
    if (/^(g_skala|g_root|g_okt|g_fremd|f_an|f_len|f[1-8]_(skala|root)|t[12]_(len|transp|okt|mute)|t[12]s[1-8]_(pitch|skip))$/.test(id))
        klangUhr.schedule(80);
}
// The pitch picture: per track the eight stages' pitches in semitones.
var klangUhr = new Task(function () {
    var rootPc = folgeWurzel() >= 0 ? folgeWurzel() : klemme(ganz("g_root"), 0, 11);
    var root = 12 * (klemme(ganz("g_okt"), 0, 8) + 2) + rootPc;
    for (var t = 1; t <= 2; t++) {
        var w = ["klang", t];
        for (var st = 1; st <= 8; st++)
            w.push(gemischt(root + cent(ganz("t" + t + "s" + st + "_pitch")) / 100 + ganz("t" + t + "_okt") * periode() / 100
                            + ganz("t" + t + "_transp")).toFixed(2));
        bild.apply(null, w);
    }
});

// ---- consonance rating -------------------------------------------------------------------
// How calm the two tracks sound together, 0 wild .. 1 calm: simple ratios, little
// roughness, near the 12-tone grid, small leaps. The dice pick their calmest candidate.
var KL = { wHarm: 0.65, wRauh: 0.45, wFremd: 0.03, pmax: 32, sigma: 18, kappe: 7, pLo: 2.6, pHi: 8, hLo: 2.3, hHi: 6,
           rLo: 0.25, rHi: 0.9, teil: 6, amp: 0.88, fremdVoll: 30, unten: 0.2, oben: 0.8,
           linieFrei: 500, linieVoll: 2400, linieGewicht: 0.45 };
var klangTabelle = null, klangBezug = 0, klangWert = 1;
function ggT(a, b) { while (b) { var t = a % b; a = b; b = t; } return a; }
function abweichStrafe(d) { var x = d / KL.sigma; return Math.min(x * x, KL.kappe); }
function klangTabelleBauen() {
    var iv = [], p, q, d, i;
    for (q = 1; q <= KL.pmax; q++)
        for (p = q; p <= 4 * q && p <= KL.pmax; p++) {
            if (ggT(p, q) !== 1) continue;
            var c = 1200 * Math.log2(p / q), k = Math.log2(p * q);
            iv.push([c, k]);
            if (c < 1200.5 && c + 1200 <= 2401) iv.push([c + 1200, k + 1]);
        }
    var t = [];
    for (d = 0; d <= 2400; d++) {
        var best = 99;
        for (i = 0; i < iv.length; i++)
            if (Math.abs(d - iv[i][0]) <= 120) best = Math.min(best, iv[i][1] + abweichStrafe(d - iv[i][0]));
        t.push(best);
    }
    klangTabelle = t;
    klangBezug = rauheit(hzVon(60), hzVon(61));
}
function intervallKosten(d) {
    if (!klangTabelle) klangTabelleBauen();
    d = Math.abs(d);
    if (d > 2400) d = 1200 + ((d - 1200) % 1200);
    if (d >= 2400) return klangTabelle[2400];
    var i = Math.floor(d), f = d - i;
    return klangTabelle[i] + (klangTabelle[i + 1] - klangTabelle[i]) * f;
}
function hzVon(m) { return 440 * Math.pow(2, (m - 69) / 12); }
// Sensory roughness of two tones of six partials each (Sethares' Plomp-Levelt curve).
function rauheit(f1, f2) {
    var r = 0;
    for (var i = 1; i <= KL.teil; i++)
        for (var j = 1; j <= KL.teil; j++) {
            var x = i * f1, y = j * f2, s = 0.24 / (0.0207 * Math.min(x, y) + 18.96), d = Math.abs(x - y);
            r += Math.min(Math.pow(KL.amp, i - 1), Math.pow(KL.amp, j - 1)) * (Math.exp(-3.51 * s * d) - Math.exp(-5.75 * s * d));
        }
    return r;
}
// The cheapest common fundamental of the chord's pitch classes (c sorted).
function grundKosten(c) {
    var kl = [], i, j;
    for (i = 0; i < c.length; i++) {
        var x = (((c[i] - c[0]) % 1200) + 1200) % 1200, neu = true;
        for (j = 0; j < kl.length && neu; j++) { var d = Math.abs(x - kl[j]); if (Math.min(d, 1200 - d) <= 3) neu = false; }
        if (neu) kl.push(x);
    }
    if (kl.length < 2) return 0;
    var best = Infinity;
    for (var k = 1; k <= 48; k++) {
        if (Math.log2(k) > best) break;
        var hoch = k, strafe = 0;
        for (i = 0; i < kl.length; i++) {
            var h = k * Math.pow(2, kl[i] / 1200), r = Math.max(1, Math.round(h));
            strafe += abweichStrafe(1200 * Math.log2(r / h));
            hoch = Math.max(hoch, r);
        }
        best = Math.min(best, Math.log2(hoch) + strafe / (kl.length - 1));
    }
    return best;
}
// One chord: cents above the base MIDI note b.
function akkordWert(akkord, b) {
    var c = akkord.slice(0).sort(function (x, y) { return x - y; });
    if (c.length < 2) return 1;
    if (!klangTabelle) klangTabelleBauen();
    var sk = 0, sw = 0, sr = 0, sf = 0, n = 0;
    for (var i = 0; i < c.length; i++)
        for (var j = i + 1; j < c.length; j++) {
            var d = c[j] - c[i], w = i === 0 ? 1.5 : 1;
            sk += w * intervallKosten(d); sw += w;
            sr += rauheit(hzVon(b + c[i] / 100), hzVon(b + c[j] / 100));
            sf += Math.abs(d - 100 * Math.round(d / 100));
            n++;
        }
    var paar = sk / sw, hoehe = grundKosten(c), rauh = sr / n / klangBezug, fremd = klemme(sf / n / KL.fremdVoll, 0, 1);
    var harm = klemme(0.5 * (paar - KL.pLo) / (KL.pHi - KL.pLo) + 0.5 * (hoehe - KL.hLo) / (KL.hHi - KL.hLo), 0, 1);
    var r = klemme((rauh - KL.rLo) / (KL.rHi - KL.rLo), 0, 1);
    var kosten = KL.wHarm * harm + KL.wRauh * r + KL.wFremd * fremd;
    return klemme((1 - kosten - KL.unten) / (KL.oben - KL.unten), 0, 1);
}
function stimmAbstand(a, b) {
    var x = a.slice(0).sort(function (u, v) { return u - v; }), y = b.slice(0).sort(function (u, v) { return u - v; }), s = 0, i, j;
    if (!x.length || !y.length) return 0;
    if (x.length === y.length) { for (i = 0; i < x.length; i++) s += Math.abs(x[i] - y[i]); return s / x.length; }
    var gross = x.length > y.length ? x : y, klein = gross === x ? y : x;
    for (i = 0; i < gross.length; i++) {
        var m = Infinity;
        for (j = 0; j < klein.length; j++) m = Math.min(m, Math.abs(gross[i] - klein[j]));
        s += m;
    }
    return s / gross.length;
}
// A looping chord sequence.
function folgeWert(akkorde, b) {
    var n = akkorde.length, summe = 0, min = 1, sprung = 0, i;
    if (n === 0) return 1;
    for (i = 0; i < n; i++) { var w = akkordWert(akkorde[i], b); summe += w; min = Math.min(min, w); }
    if (n > 1) { for (i = 0; i < n; i++) sprung += stimmAbstand(akkorde[i], akkorde[(i + 1) % n]); sprung /= n; }
    return klemme(0.75 * summe / n + 0.25 * min - 0.22 * klemme((sprung - 150) / 900, 0, 1), 0, 1);
}
// Mean leap cost of a looping melody (cents).
function linienSprung(m) {
    var n = m.length, s = 0;
    if (n < 2) return 0;
    for (var i = 0; i < n; i++) {
        var d = Math.abs(m[i] - m[(i + n - 1) % n]);
        s += d <= KL.linieFrei ? 0 : Math.min(1, (d - KL.linieFrei) / (KL.linieVoll - KL.linieFrei));
    }
    return s / n;
}
function skalaSchritte(i) {
    var e = S && S[String(klemme(Math.round(i), 0, 408))], c = e ? e.c : null;
    if (!Array.isArray(c)) c = c === null || c === undefined ? [] : [c];
    var z = [];
    for (var k = 0; k < c.length; k++) { var x = Number(c[k]); if (x === x) z.push(x); }
    return z.length ? z : [100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200];
}
// The rating of the device state: {gesamt, spur: [track 1, track 2]} (-1 for a muted or
// empty track). w(id) reads a value of the snapshot; the live values without one.
function klangBewertung(w) {
    if (!w) w = wert;
    var schritte = [], i, t, s;
    if (folgeWurzel() >= 0) schritte.push({ c: leiter.eintrag.c, root: folgeWurzel() });
    else if (Math.round(w("f_an")) === 1)
        for (i = 1; i <= klemme(Math.round(w("f_len")), 1, 8); i++)
            schritte.push({ c: skalaSchritte(w("f" + i + "_skala")), root: klemme(Math.round(w("f" + i + "_root")), 0, 11) });
    else schritte.push({ c: skalaSchritte(w("g_skala")), root: klemme(Math.round(w("g_root")), 0, 11) });
    var b = 12 * (Math.round(w("g_okt")) + 3) + schritte[0].root, f = fremdWert();
    var melodie = [[], []], noten = [[], []], akkorde = [];
    for (var st = 0; st < schritte.length; st++) {
        var sch = schritte[st], n = sch.c.length, per = sch.c[n - 1], g = 100 * (sch.root - schritte[0].root);
        var jeSpur = [[], []];
        for (t = 1; t <= 2; t++) {
            if (Math.round(w("t" + t + "_mute")) === 1) continue;
            for (s = 1; s <= klemme(Math.round(w("t" + t + "_len")), 1, 8); s++) {
                if (Math.round(w("t" + t + "s" + s + "_skip")) === 1) continue;
                var grad = Math.round(w("t" + t + "s" + s + "_pitch")), o = Math.floor(grad / n), r = grad - o * n;
                var x = g + 100 * Math.round(w("t" + t + "_transp")) + per * Math.round(w("t" + t + "_okt"))
                        + o * per + (r === 0 ? 0 : sch.c[r - 1]);
                var rund = 100 * Math.round(x / 100);
                x = rund + f / 100 * (x - rund);
                jeSpur[t - 1].push(x);
                melodie[t - 1].push([g, x]);
                noten[t - 1].push(x);
            }
        }
        var anzahl = Math.max(jeSpur[0].length, jeSpur[1].length);
        for (i = 0; i < anzahl; i++) {
            var a = [g];
            for (t = 0; t < 2; t++) if (jeSpur[t].length) a.push(jeSpur[t][i % jeSpur[t].length]);
            akkorde.push(a);
        }
    }
    var spur = [-1, -1], spruenge = [];
    for (t = 0; t < 2; t++) {
        var m = melodie[t];
        if (!m.length) continue;
        var ak = [];
        if (m.length === 1) ak.push([m[0][0], m[0][1]]);
        else for (i = 0; i < m.length; i++) ak.push([m[i][0], m[(i + m.length - 1) % m.length][1], m[i][1]]);
        var sp = linienSprung(noten[t]);
        spruenge.push(sp);
        spur[t] = Math.max(0, folgeWert(ak, b) - KL.linieGewicht * sp);
    }
    var gesamt = 1;
    if (akkorde.length) {
        var mittel = 0;
        for (i = 0; i < spruenge.length; i++) mittel += spruenge[i] / spruenge.length;
        gesamt = Math.max(0, folgeWert(akkorde, b) - KL.linieGewicht * mittel);
    }
    return { gesamt: gesamt, spur: spur };
}

// ---- locks -------------------------------------------------------------------------------
// A closed lock keeps its group's values through presets, undo, dice, copies and reset.
var SCHLOESSER = [["ton", "Key", "g_lock_ton"], ["folge", "Scale sequence", "g_lock_folge"],
                  ["verbund", "Link", "schloss_verbund"], ["t1n", "Track 1 Notes", "g_lock_t1n"],
                  ["t2n", "Track 2 Notes", "g_lock_t2n"], ["t1r", "Track 1 Rhythm", "g_lock_t1r"],
                  ["t2r", "Track 2 Rhythm", "g_lock_t2r"], ["t1s", "Track 1 Setup", "g_lock_t1s"],
                  ["t2s", "Track 2 Setup", "g_lock_t2s"], ["mod", "Modulation", "g_lock_mod"]];
function menge(liste) { var m = {}; for (var i = 0; i < liste.length; i++) m[liste[i]] = 1; return m; }
var RHYTHMUS_STUFE = menge(["pulse", "gate", "ratch", "prob", "acc", "slide"]);
var RHYTHMUS_SPUR = menge(["pulses", "pcount", "gate", "gtype", "swing", "rest", "pdiv", "rmode", "stretch", "vel", "ptrig",
                           "slide", "stype", "atrig", "amode", "apol", "alimp", "alimn", "aord", "areset", "vmin", "vmax", "vzuf"]);
var AUFBAU_SPUR = menge(["mute", "order", "dir", "div", "len", "off", "loopy", "lvon", "lbis", "lpulses", "wd", "ww"]);
var STUFEN_FELDER = ["pitch", "pulse", "gate", "ratch", "prob", "acc", "slide", "skip"];
function gruppeVon(id) {
    if (id === "g_skala" || id === "g_root" || id === "g_okt" || id === "g_fremd") return "ton";
    if (id === "f_an" || id === "f_len" || /^f[1-8]_(skala|root|takte)$/.test(id)) return "folge";
    if (id === "g_sync" || id === "g_akkordfolgen") return "verbund";
    var m = /^t([12])s[1-8]_(\w+)$/.exec(id);
    if (m) return m[2] === "pitch" || m[2] === "skip" ? "t" + m[1] + "n" : (RHYTHMUS_STUFE[m[2]] ? "t" + m[1] + "r" : null);
    m = /^t([12])_(\w+)$/.exec(id);
    if (m) {
        if (m[2] === "okt" || m[2] === "transp") return "t" + m[1] + "n";
        if (RHYTHMUS_SPUR[m[2]]) return "t" + m[1] + "r";
        if (AUFBAU_SPUR[m[2]]) return "t" + m[1] + "s";
        return null;
    }
    if (/^m1(_(dest|trk|len|div|order|ramp)|s[1-8])$/.test(id)) return "mod";
    return null;
}
function schlossParameter(g) { for (var i = 0; i < SCHLOESSER.length; i++) if (SCHLOESSER[i][0] === g) return SCHLOESSER[i][2]; return null; }
function gesperrt(id) { var g = gruppeVon(id); return g !== null && ganz(schlossParameter(g)) === 1; }
// " · Key and Track 1 Notes locked (n values unchanged)"; the link only when it kept one.
function schlossText(r) {
    var namen = [];
    for (var i = 0; i < SCHLOESSER.length; i++) {
        if (ganz(SCHLOESSER[i][2]) !== 1) continue;
        if (SCHLOESSER[i][0] === "verbund" && !(r && r.verbund)) continue;
        namen.push(SCHLOESSER[i][1]);
    }
    if (!namen.length) return "";
    var t = namen.length === 1 ? namen[0] : namen.slice(0, -1).join(", ") + " and " + namen[namen.length - 1];
    return " \u00b7 " + t + " locked" + (r && r.behalten > 0 ? " (" + r.behalten + " values unchanged)" : "");
}
function schloss(g) {
    var id = schlossParameter(String(g));
    if (id) setzeWert(id, ganz(id) === 1 ? 0 : 1);
}

// ---- undo and value changes ----------------------------------------------------------------
var PD = __SD.presets || {};
var AUSSER = menge(PD.ausser || []), TON = menge(PD.ton || []);
var undoStapel = [], redoStapel = [];
var geparkt = {};              // key-group values held back while following the leader
var mausSchnapp = null, mausZuletzt = -1e9, mausUnten = false, mausLos = -1e9;
function folgt() { return folgeWurzel() >= 0; }
function schnappschuss(name) {
    var w = {};
    for (var id in PD.std) if (PD.std.hasOwnProperty(id) && !AUSSER[id]) w[id] = wert(id);
    return { name: name, w: w, sel: auswahl, selName: auswahlName };
}
function stapeln(stapel, s) { stapel.push(s); while (stapel.length > 20) stapel.shift(); }
function undoBild() { bild("undo", undoStapel.length, redoStapel.length); }
function undoPunkt(name) { stapeln(undoStapel, schnappschuss(name)); redoStapel = []; undoBild(); }
// Sets the values that differ: locked ones are counted and kept, key-group values parked
// while following; returns {n, behalten, verbund, geparkt}.
function werteSetzen(w, sammler) {
    var r = { n: 0, behalten: 0, verbund: false, geparkt: 0 };
    for (var id in w) {
        if (!w.hasOwnProperty(id) || AUSSER[id] || !PD.std.hasOwnProperty(id)) continue;
        var v = Number(w[id]);
        if (v !== v || Math.abs(v - wert(id)) <= 1e-9) continue;
        if (gesperrt(id)) { r.behalten++; if (gruppeVon(id) === "verbund") r.verbund = true; continue; }
        if (folgt() && TON[id]) { geparkt[id] = v; r.geparkt++; continue; }
        r.n++;
        if (sammler) sammler(id, v); else setzeWert(id, v);
    }
    return r;
}
function stapelAnwenden(von, nach, wort, leer) {
    if (!von.length) { status(leer); return; }
    var s = von.pop();
    stapeln(nach, schnappschuss(s.name));
    var r = werteSetzen(s.w);
    auswahl = s.sel; auswahlName = s.selName;
    presetBild();
    status(wort + s.name + " \u00b7 " + r.n + " values" + schlossText(r));
    undoBild();
}
function rueckgaengig() { stapelAnwenden(undoStapel, redoStapel, "Undo: ", "Nothing to undo"); }
function wieder() { stapelAnwenden(redoStapel, undoStapel, "Redo: ", "Nothing to redo"); }
// Mouse edits: one undo step per drag; drags within 400 ms of the last merge into it.
function maus(an) {
    if (Number(an) === 1) {
        mausUnten = true;
        if (__now - mausZuletzt > 400) mausSchnapp = schnappschuss("Edit");
        return;
    }
    mausUnten = false;
    mausLos = __now;
    if (!mausSchnapp) return;
    var jetzt = schnappschuss("Edit"), anders = false;
    for (var id in jetzt.w) if (Math.abs(jetzt.w[id] - mausSchnapp.w[id]) > 1e-9) { anders = true; break; }
    if (anders) { stapeln(undoStapel, mausSchnapp); redoStapel = []; undoBild(); mausSchnapp = null; mausZuletzt = __now; }
}
// A package of values (copy, shift, reverse, dice): one undo step, only what differs and
// is not locked.
function wertePaket(kurz, w, zusatz) {
    var aendern = {}, r = werteSetzen(w, function (id, v) { aendern[id] = v; });
    if (r.n === 0) { status(kurz + " \u00b7 nothing changed"); return r; }
    undoPunkt(kurz);
    for (var id in aendern) setzeWert(id, aendern[id]);
    status(kurz + " \u00b7 " + r.n + " values" + (zusatz || "") + schlossText(r));
    return r;
}

// ---- presets -----------------------------------------------------------------------------
var eigenePresets = [], geloeschtePresets = [];
var auswahl = -1, auswahlName = "", gruppeGezeigt = 0, getippterName = "";
var dateiZuletzt = "", dateiKaputt = null, loeschFrage = { i: -1, t: -1e9 };
var browserSchnapp = null, browserUndo = false;
function presetListe() { return (PD.werk || []).concat(eigenePresets); }
function werkZahl() { return (PD.werk || []).length; }
function presetBild() { bild.apply(null, ["preset"].concat(auswahl >= 0 ? String(auswahlName).split(" ") : [])); }
function gruppenMitglieder(g) {
    var r = [], i;
    if (!g) return r;
    if (g.alle) { for (i = 0; i < presetListe().length; i++) r.push(i); return r; }
    if (g.eigene) { for (i = 0; i < eigenePresets.length; i++) r.push(werkZahl() + i); return r; }
    for (i = 0; i < (g.i || []).length; i++) if (g.i[i] >= 0 && g.i[i] < presetListe().length) r.push(g.i[i]);
    return r;
}
function istGleitend(id) {
    return /^t[12]s[1-8]_prob$/.test(id) || /^t[12]_(gate|swing|vel|slide|wd)$/.test(id) || /^m1s[1-8]$/.test(id) || id === "g_fremd";
}

// Transitions glide the glide values from the next bar line and switch the rest at the end.
var plan = null;
function naechsterTakt(k) { var bez = taktBezug >= 0 ? taktBezug : 0, ph = (((k - bez) % BAR) + BAR) % BAR; return ph === 0 ? k : k + BAR - ph; }
function planTick(k) {
    if (!plan || k < plan.start) return;
    if (k >= plan.ende) { planFertig(); return; }
    var takt = Math.floor((k - plan.start) / BAR) + 1;
    if (takt !== plan.takt) { plan.takt = takt; status("Transition " + takt + "/" + plan.N + (plan.N === 1 ? " bar" : " bars")); }
    if ((k - plan.start) % 24 !== 0) return;
    for (var i = 0; i < plan.gleit.length; i++) {
        var g = plan.gleit[i], v = g.von + (g.nach - g.von) * (k - plan.start) / (plan.ende - plan.start);
        setzeWert(g.id, g.ganz ? Math.round(v) : v);
    }
}
function planFertig() {
    var p = plan, i;
    if (!p) return;
    plan = null;
    for (i = 0; i < p.gleit.length; i++) setzeWert(p.gleit[i].id, p.gleit[i].nach);
    for (i = 0; i < p.schalt.length; i++) setzeWert(p.schalt[i].id, p.schalt[i].nach);
    status("Transition done: \u201c" + p.name + "\u201d");
}

function preset(i) {
    var l = presetListe();
    i = Math.round(Number(i));
    if (!(i >= 0 && i < l.length)) return;
    if (gruppenMitglieder(PD.gruppen && PD.gruppen[gruppeGezeigt]).indexOf(i) < 0) gruppeGezeigt = 0;
    undoPunkt("Preset change");
    presetLaden(i);
}
function presetLaden(i) {
    var pr = presetListe()[i], name = String(pr.n || ""), w = {}, id;
    auswahl = i; auswahlName = name;
    for (id in PD.std) if (PD.std.hasOwnProperty(id)) w[id] = pr.w && pr.w.hasOwnProperty(id) ? Number(pr.w[id]) : PD.std[id];
    var u = klemme(ganz("g_uebergang"), 0, 5), neu = null;
    if (u >= 1 && laeuft && hostTick >= 0) {
        planFertig();
        var N = [0, 1, 2, 4, 8, 0][u], start = naechsterTakt(gerechnet + 1);
        neu = { name: name, N: N, start: start, ende: start + N * BAR, takt: -1, gleit: [], schalt: [] };
    }
    var r = werteSetzen(w, neu ? function (id, v) {
        var von = wert(id);
        if (u !== 5 && istGleitend(id)) neu.gleit.push({ id: id, von: von, nach: v, ganz: von === Math.round(von) && v === Math.round(v) });
        else neu.schalt.push({ id: id, nach: v });
    } : null);
    if (neu) plan = neu;
    if (wert("g_level") >= 0.5) {
        if (w.m1_dest > 0.5) setzeWert("g_open_mod", 1);
        if (Math.round(w.f_an) === 1) setzeWert("g_open_seq", 1);
        var t2 = false;
        for (id in w) if (/^t2/.test(id) && Math.abs(w[id] - PD.std[id]) > 1e-9) t2 = true;
        if (t2 && Math.round(w.t2_mute) !== 1) setzeWert("g_open_t2", 1);
    }
    presetBild();
    var uebergang = "";
    if (neu) uebergang = neu.N === 0 ? " \u00b7 transition on the next bar"
        : " \u00b7 transition over " + neu.N + (neu.N === 1 ? " bar" : " bars") + (neu.start > gerechnet + 1 ? " from the next bar line" : "");
    status("Preset \u201c" + name + "\u201d loaded" + (name.length <= 34 ? " \u00b7 " + r.n + " values" : "") + uebergang + schlossText(r)
           + (r.geparkt ? " \u00b7 Preset scale idle: following VYX Tessick" : ""));
}
// Parked key-group values apply once the leader lets go.
function geparktAnwenden() {
    var da = false;
    for (var id in geparkt) if (geparkt.hasOwnProperty(id)) { da = true; setzeWert(id, geparkt[id]); }
    geparkt = {};
    if (da) status("The preset scale applies now: the link no longer holds it");
}

// Preset menu: "— defaults", then group headers and presets (factory ones with a star).
function menueZeilen() {
    var z = [{ t: "\u2014 defaults", i: -1 }], gr = PD.gruppen || [], g = gr[gruppeGezeigt], l = presetListe(), k, j;
    var zeile = function (i) { z.push({ t: (i < werkZahl() ? "\u2605 " : "") + l[i].n, i: i }); };
    if (g && g.alle) {
        var erste = true;
        for (k = 0; k < gr.length; k++) {
            if (gr[k].alle) continue;
            var m = gruppenMitglieder(gr[k]);
            if (!m.length) continue;
            z.push({ t: "\u2500\u2500\u2500 " + (erste ? "\u2605 " : "") + gr[k].n + " \u2500\u2500\u2500", i: -1 });
            erste = false;
            for (j = 0; j < m.length; j++) zeile(m[j]);
        }
    } else {
        var mg = gruppenMitglieder(g);
        for (j = 0; j < mg.length; j++) zeile(mg[j]);
    }
    return z;
}
function pwahl(n) { var z = menueZeilen()[Math.round(Number(n))]; if (z && z.i >= 0) preset(z.i); }
function pschritt(d) {
    var z = menueZeilen(), p = [], i;
    for (i = 0; i < z.length; i++) if (z[i].i >= 0) p.push(z[i].i);
    if (!p.length) return;
    var jetzt = p.indexOf(auswahl);
    preset(p[jetzt < 0 ? (d > 0 ? 0 : p.length - 1) : (jetzt + d + p.length) % p.length]);
}
function pvor() { pschritt(1); }
function pzurueck() { pschritt(-1); }
function pgruppe(i) {
    var gr = PD.gruppen || [];
    i = Math.round(Number(i));
    if (!(i >= 0 && i < gr.length)) return;
    gruppeGezeigt = i;
    status("Group \u201c" + gr[i].n + "\u00bb \u00b7 " + gruppenMitglieder(gr[i]).length + " presets");
}
function browseroeffnen() { browserSchnapp = schnappschuss("Browser"); browserUndo = false; }
function browser(befehl, i) {
    if (befehl === "laden") {
        i = Math.round(Number(i));
        if (!(i >= 0 && i < presetListe().length)) return;
        if (!browserUndo) { undoPunkt("Preset change"); browserUndo = true; }
        presetLaden(i);
    } else if (befehl === "vorher" && browserSchnapp) {
        werteSetzen(browserSchnapp.w);
        auswahl = browserSchnapp.sel; auswahlName = browserSchnapp.selName;
        presetBild();
        browserUndo = false;
        status("Preset restored to the state before the browser was opened");
    }
}

// ---- the user preset file ----------------------------------------------------------------
function dateiLesen(pfad) {
    var f = new File(pfad, "read");
    if (!f.isopen) return "";
    var roh = "", stueck;
    // Whole UTF-8 sequences only: the bytes are joined first and decoded once.
    do { stueck = f.readbytes(4096); for (var i = 0; i < stueck.length; i++) roh += String.fromCharCode(stueck[i]); } while (stueck.length === 4096);
    f.close();
    return __vonUtf8(roh);
}
function dateiSchreiben(pfad, text) {
    var f = new File(pfad, "write");
    if (!f.isopen) return "Error: preset file cannot be written";
    f.position = 0;
    f.eof = 0;
    for (var a = 0; a < text.length;) {
        var e = Math.min(text.length, a + 4000), c = text.charCodeAt(e - 1);
        if (e < text.length && c >= 0xD800 && c <= 0xDBFF) e -= 1;   // never split a surrogate pair
        f.writestring(text.substring(a, e));
        a = e;
    }
    f.close();
    return dateiLesen(pfad) === text ? "" : "Error: preset file could not be read back completely \u00b7 save not confirmed";
}
function leer(t) { return !t || !/\S/.test(t); }
function zeitstempel() { return new Date().toISOString().replace(/[-:T]/g, "").substring(0, 14); }
function sicherung(text, art) {
    var stamm = __PRESETDATEI.replace(/\.json$/, "") + art + zeitstempel();
    for (var n = 0; n < 200; n++) {
        var pfad = stamm + (n ? "-" + n : "") + ".json";
        if (__DATEIEN.hasOwnProperty(pfad)) continue;
        return dateiSchreiben(pfad, text) === "";
    }
    return false;
}
function presetsLesen() {
    eigenePresets = []; geloeschtePresets = []; dateiKaputt = null;
    var t = dateiLesen(__PRESETDATEI);
    dateiZuletzt = t;
    if (leer(t)) return;
    var o;
    try { o = JSON.parse(t); } catch (e) { dateiKaputt = t; status("Error reading presets: " + e); return; }
    try {
        if (o === null || typeof o !== "object" || Array.isArray(o)) { dateiKaputt = t; status("Error reading presets: not an object"); return; }
        var repariert = false, lese = function (liste, ziel) {
            if (liste === undefined) return;
            if (!Array.isArray(liste)) { repariert = true; return; }
            for (var i = 0; i < liste.length; i++) {
                var x = liste[i];
                if (x === null || typeof x !== "object" || Array.isArray(x)) { repariert = true; continue; }
                if (typeof x.n !== "string" || x.n === "") { x.n = "Preset " + (i + 1); repariert = true; }
                if (x.w === null || typeof x.w !== "object" || Array.isArray(x.w)) { x.w = {}; repariert = true; }
                if (typeof x.b !== "string") { x.b = ""; repariert = true; }
                ziel.push(x);
            }
        };
        lese(o.eigene, eigenePresets);
        lese(o.geloescht, geloeschtePresets);
        if (repariert) { dateiKaputt = t; status("Preset file partly unreadable \u00b7 a backup copy is written before the next save"); }
    } catch (e) { status("Error presets (dict): " + e); }
}
// Writes the list: 0 written, 1 failed (the caller restores its list), 2 the file had
// changed and the list was read from it again (each with its status).
function presetsSchreiben() {
    var jetzt = dateiLesen(__PRESETDATEI);
    if ((leer(jetzt) ? "" : jetzt) !== (leer(dateiZuletzt) ? "" : dateiZuletzt)) {
        presetsLesen();
        status("Preset file was changed by another device \u00b7 nothing written, list reloaded \u00b7 please select or save again");
        return 2;
    }
    if (dateiKaputt !== null) {
        if (!sicherung(dateiKaputt, "-defekt-") || (!leer(jetzt) && jetzt !== dateiKaputt && !sicherung(jetzt, "-defekt-"))) {
            status("Error: backup copy of the unreadable preset file cannot be written \u00b7 nothing saved");
            return 1;
        }
    } else if (!leer(jetzt) && !sicherung(jetzt, "-save-")) {
        status("Error: backup before saving failed \u00b7 nothing saved");
        return 1;
    }
    var text = JSON.stringify({ eigene: eigenePresets, geloescht: geloeschtePresets }, null, 1);
    var fehler = dateiSchreiben(__PRESETDATEI, text);
    if (fehler) { status(fehler); return 1; }
    dateiZuletzt = text;
    dateiKaputt = null;
    return 0;
}
function pname() {
    getippterName = Array.prototype.slice.call(arguments).join(" ").replace(/,/g, "\u00b7").replace(/^\u2605 /, "");
}
function istWerkName(n) {
    for (var i = 0; i < werkZahl(); i++) if (String(PD.werk[i].n).toLowerCase() === n.toLowerCase()) return true;
    return false;
}
function aktuelleWerte() { var w = {}; for (var id in PD.std) if (PD.std.hasOwnProperty(id) && !AUSSER[id]) w[id] = wert(id); return w; }
function gespeichertText() { return "saved " + new Date().toISOString().substring(0, 16).replace("T", " "); }
function uebergangLaeuft() {
    if (!plan) return false;
    status("Preset transition in progress \u00b7 nothing saved, please save after the transition");
    return true;
}
function pneu() {
    if (uebergangLaeuft()) return;
    var name = getippterName || "Preset " + (eigenePresets.length + 1), kopie = false, i;
    if (istWerkName(name)) { name = "Copy of " + name; kopie = true; }
    var alt = eigenePresets.slice(0), stelle = -1;
    for (i = 0; i < eigenePresets.length; i++) if (eigenePresets[i].n === name) stelle = i;
    var neu = { n: name, b: gespeichertText(), w: aktuelleWerte() };
    if (stelle >= 0) eigenePresets[stelle] = neu; else eigenePresets.push(neu);
    var r = presetsSchreiben();
    if (r) { if (r === 1) eigenePresets = alt; return; }
    auswahl = werkZahl() + (stelle >= 0 ? stelle : eigenePresets.length - 1); auswahlName = name;
    var gr = PD.gruppen || [];
    if (!(gr[gruppeGezeigt] && (gr[gruppeGezeigt].alle || gr[gruppeGezeigt].eigene)))
        for (i = 0; i < gr.length; i++) if (gr[i].eigene) gruppeGezeigt = i;
    presetBild();
    status("Preset \u201c" + name + "\u201d " + (stelle >= 0 ? "overwritten" : "newly saved") + " (" + eigenePresets.length + " own)"
           + (kopie ? " \u00b7 factory name, so \u201cCopy of\u201d" : ""));
}
function pspeichern() {
    if (uebergangLaeuft()) return;
    var k = auswahl - werkZahl();
    if (!(k >= 0 && k < eigenePresets.length)) { pneu(); return; }
    var basis = getippterName || eigenePresets[k].n, i;
    if (istWerkName(basis)) basis = "Copy of " + basis;
    var name = basis;
    for (var n = 2; ; n++) {
        var belegt = false;
        for (i = 0; i < eigenePresets.length; i++) if (i !== k && eigenePresets[i].n === name) belegt = true;
        if (!belegt) break;
        name = basis + " " + n;
    }
    var alt = eigenePresets.slice(0);
    eigenePresets[k] = { n: name, b: gespeichertText(), w: aktuelleWerte() };
    var r = presetsSchreiben();
    if (r) { if (r === 1) eigenePresets = alt; return; }
    auswahlName = name;
    presetBild();
    status("Preset \u201c" + name + "\u201d overwritten");
}
function ploeschen() {
    if (auswahl < 0) { status("No preset selected"); return; }
    if (auswahl < werkZahl()) { status("Factory preset \u201c" + auswahlName + "\u201d stays \u2013 only your own can be deleted"); return; }
    var k = auswahl - werkZahl();
    if (loeschFrage.i !== auswahl || __now - loeschFrage.t > 6000) {
        loeschFrage = { i: auswahl, t: __now };
        status("\u00ab" + auswahlName + "\u00bb really delete? Press \u00abDelete\u00bb again (within 6 s)");
        return;
    }
    loeschFrage = { i: -1, t: -1e9 };
    var alt = eigenePresets.slice(0), altG = geloeschtePresets.slice(0), weg = eigenePresets[k];
    eigenePresets.splice(k, 1);
    geloeschtePresets.push({ n: weg.n, b: weg.b, w: weg.w, geloescht: new Date().toISOString() });
    var r = presetsSchreiben();
    if (r) { if (r === 1) { eigenePresets = alt; geloeschtePresets = altG; } return; }
    auswahl = -1; auswahlName = "";
    presetBild();
    status("Preset \u201c" + weg.n + "\u201d deleted \u2013 kept in the file under \u201cgeloescht\u201d");
}

// ---- dice and value packages -----------------------------------------------------------
function spurNr(t) { t = Math.round(Number(t)); return t === 2 ? 2 : 1; }
function stufenId(t, s, f) { return "t" + t + "s" + s + "_" + f; }
// Twelve pattern candidates; the calmest (plus a little chance) wins.
function musterKandidat(t) {
    var wd = wert("t" + t + "_wd"), w = klemme(ganz("t" + t + "_ww"), 1, 24), len = klemme(ganz("t" + t + "_len"), 1, 8);
    var stumm = ganz("t" + t + "_mute") === 1, best = null;
    for (var c = 0; c < 12; c++) {
        var werte = {}, lauf = 0;
        for (var s = 1; s <= 8; s++) {
            var klingt = s === 1 || Math.random() * 100 < wd;
            werte[stufenId(t, s, "skip")] = s <= len && !klingt ? 1 : 0;
            lauf = klemme(lauf + Math.round((2 * Math.random() - 1) * Math.min(4, w)), -w, w);
            werte[stufenId(t, s, "pitch")] = s === 1 ? 0 : lauf;
        }
        var b = klangBewertung(function (id) { return werte.hasOwnProperty(id) ? werte[id] : wert(id); });
        var punkte = (stumm ? b.gesamt : b.spur[t - 1]) + Math.random() * 0.02;
        if (!best || punkte > best.punkte) best = { werte: werte, punkte: punkte };
    }
    return best;
}
function ruhigText(p) { return " \u00b7 calm " + klemme(Math.round(p * 100), 0, 100) + " %"; }
function mwuerfeln(t) {
    t = spurNr(t);
    if (ganz("g_lock_t" + t + "n") === 1) { status("Roll pattern: track " + t + " Notes locked \u00b7 nothing changed"); return; }
    var k = musterKandidat(t);
    wertePaket("Pattern rolled \u00b7 track " + t, k.werte, ruhigText(k.punkte));
}
function nwuerfeln(t) {
    t = spurNr(t);
    if (ganz("g_lock_t" + t + "n") === 1) { status("Roll pitches: track " + t + " Notes locked \u00b7 nothing changed"); return; }
    var k = musterKandidat(t), w = {};
    for (var s = 1; s <= 8; s++) w[stufenId(t, s, "pitch")] = k.werte[stufenId(t, s, "pitch")];
    wertePaket("Pitches rolled \u00b7 track " + t, w, ruhigText(k.punkte));
}
function rwuerfeln(t) {
    t = spurNr(t);
    if (ganz("g_lock_t" + t + "r") === 1) { status("Roll rhythm: track " + t + " rhythm locked \u00b7 nothing changed"); return; }
    var w = {};
    for (var s = 1; s <= 8; s++) {
        var a = Math.random(), b = Math.random(), c = Math.random(), d = Math.random();
        w[stufenId(t, s, "pulse")] = a < 0.6 ? 1 : (a < 0.8 ? 2 : (a < 0.92 ? 3 : 4));
        w[stufenId(t, s, "gate")] = b < 0.88 ? HOLD : (b < 0.95 ? REST : MULTI);
        w[stufenId(t, s, "ratch")] = c < 0.75 ? 1 : (c < 0.9 ? 2 : (c < 0.97 ? 3 : 4));
        w[stufenId(t, s, "prob")] = d < 0.7 ? 100 : 40 + 5 * Math.floor(Math.random() * 12);
    }
    wertePaket("Rhythm rolled \u00b7 track " + t, w);
}
// A calm scale: 5 to 9 steps, an octave period, every step 70 to 350 cents.
function ruhigeSkala(i) {
    var c = skalaSchritte(i);
    if (c.length < 5 || c.length > 9 || Math.abs(c[c.length - 1] - 1200) > 5) return false;
    for (var k = 0, vor = 0; k < c.length; vor = c[k], k++) if (c[k] - vor < 70 || c[k] - vor > 350) return false;
    return true;
}
function swuerfeln() {
    if (ganz("g_lock_ton") === 1) { status("Roll: key locked \u00b7 scale stays"); return; }
    var jetzt = ganz("g_skala");
    for (var n = 0; n < 400; n++) {
        var i = Math.floor(Math.random() * S.namen.length);
        if (i === jetzt || !ruhigeSkala(i)) continue;
        undoPunkt("Rolled");
        setzeWert("g_skala", i);
        status("Rolled: " + S.namen[i]);
        return;
    }
    status("Roll: no calm scale found");
}
function folge_schieben(t, d) {
    t = spurNr(t);
    var w = {}, rechts = Number(d) > 0;
    for (var s = 1; s <= 8; s++) {
        var von = rechts ? (s + 6) % 8 + 1 : s % 8 + 1;
        for (var f = 0; f < STUFEN_FELDER.length; f++) w[stufenId(t, s, STUFEN_FELDER[f])] = wert(stufenId(t, von, STUFEN_FELDER[f]));
    }
    wertePaket((rechts ? "Sequence shifted right" : "Sequence shifted left") + " \u00b7 track " + t, w);
}
function folge_umkehren(t) {
    t = spurNr(t);
    var w = {};
    for (var s = 1; s <= 8; s++)
        for (var f = 0; f < STUFEN_FELDER.length; f++) w[stufenId(t, s, STUFEN_FELDER[f])] = wert(stufenId(t, 9 - s, STUFEN_FELDER[f]));
    wertePaket("Sequence reversed \u00b7 track " + t, w);
}
function spur_kopieren(a, b) {
    a = spurNr(a); b = spurNr(b);
    if (a === b) return;
    var w = {};
    for (var id in PD.std) {
        if (!PD.std.hasOwnProperty(id) || id.indexOf("t" + a) !== 0 || !/^t[12](s[1-8])?_/.test(id) || id === "t" + a + "_mute") continue;
        w["t" + b + id.substring(2)] = wert(id);
    }
    wertePaket("Track " + a + " to track " + b + " copied", w);
}
function stage_kopieren(t, a, b) {
    t = spurNr(t); a = klemme(Math.round(Number(a)), 0, 7); b = klemme(Math.round(Number(b)), 0, 7);
    var w = {};
    for (var f = 0; f < STUFEN_FELDER.length; f++) w[stufenId(t, b + 1, STUFEN_FELDER[f])] = wert(stufenId(t, a + 1, STUFEN_FELDER[f]));
    wertePaket("Stage " + (a + 1) + " to " + (b + 1) + " copied \u00b7 track " + t, w);
}
function resetall() {
    undoPunkt("Reset all");
    plan = null;
    panik();
    for (var i = 0; i < spuren.length; i++) spurReset(spuren[i], gerechnet + 1);
    var w = {};
    for (var id in PD.std) if (PD.std.hasOwnProperty(id)) w[id] = PD.std[id];
    w.g_skala = 0; w.g_root = 0; w.g_okt = 2;
    var r = werteSetzen(w);
    auswahl = -1; auswahlName = "";
    presetBild();
    status("Everything reset \u00b7 " + r.n + " values" + schlossText(r));
}
function qsgesehen() { setzeWert("g_qsseen", 1); }
function qsfrage() { sag("bild", "qsrest", ganz("g_qsseen")); }

// ---- scale choice and search ---------------------------------------------------------------
var treffer = [], zuletzt = [], kategorieGewaehlt = 0, autoQuelle = 0;
// Values the script sets for the leader, the scale sequence, presets and undo are no hand changes.
function automatisch(fn) { autoQuelle++; try { fn(); } finally { autoQuelle--; } }
function handAenderung() { return autoQuelle === 0 && (mausUnten || __now - mausLos < 6000); }
function zuletztDazu(i) {
    var k = zuletzt.indexOf(i);
    if (k >= 0) zuletzt.splice(k, 1);
    zuletzt.unshift(i);
    if (zuletzt.length > 10) zuletzt.length = 10;
}
function skalaName(i) { return S && S.namen ? String(S.namen[i]) : ""; }
function inKategorie(i) { return kategorieGewaehlt === 0 || (S.katVon && S.katVon[i] === kategorieGewaehlt - 1); }
function suche(frage) {
    var q = frage === undefined || frage === null ? "" : String(frage), worte = q.toLowerCase().split(/\s+/), zahm = false, w = [], i, k;
    for (i = 0; i < worte.length; i++) {
        if (worte[i] === "zahm" || worte[i] === "tame") zahm = true;
        else if (worte[i] !== "") w.push(worte[i]);
    }
    var alle = [];
    for (i = 0; i < S.namen.length; i++) {
        if (!inKategorie(i)) continue;
        var n = String(S.namen[i]).toLowerCase(), ok = true;
        for (k = 0; k < w.length && ok; k++) ok = n.indexOf(w[k]) >= 0;
        if (ok && zahm) ok = S.wVon && S.wVon[i] < 40;
        if (ok) alle.push(i);
    }
    if (zahm) alle.sort(function (a, b) { return (S.wVon[a] - S.wVon[b]) || (a - b); });
    if (!w.length && !zahm) {
        var jetzt = ganz("g_skala"), p = alle.indexOf(jetzt);
        if (p > 0) { alle.splice(p, 1); alle.unshift(jetzt); }
    }
    treffer = alle.slice(0, 400);
    var kat = kategorieGewaehlt > 0 && S.kat ? String(S.kat[kategorieGewaehlt - 1]) : "";
    if (!w.length && !zahm && kat)
        status(kat.replace(/\s*\(.*\)\s*$/, "") + " \u00b7 " + alle.length + " scales"
               + (alle.length > treffer.length ? " (list shows the first " + treffer.length + ", search word narrows it)" : ""));
    else status(treffer.length + (alle.length > 400 ? "+" : "") + " matches for \u201c" + q + "\u201d" + (kat ? " in " + kat : ""));
}
function text() { suche(Array.prototype.slice.call(arguments).join(" ")); }
function kategorie(i) {
    i = klemme(Math.round(Number(i)), 0, S.kat ? S.kat.length : 0);
    kategorieGewaehlt = i;
    if (!inKategorie(ganz("g_skala")))
        for (var k = 0; k < S.namen.length; k++) if (inKategorie(k)) { setzeWert("g_skala", k); break; }
    suche("");
}
function skalaWaehlen(i, wort) {
    zuletztDazu(i);
    setzeWert("g_skala", i);
    skalaHoeren();
    if (wort) status(wort + ": " + skalaName(i));
}
function wahl(i) { var k = treffer[Math.round(Number(i))]; if (k !== undefined) skalaWaehlen(k, ""); }
function svor() { skalaWaehlen((ganz("g_skala") + 1) % S.namen.length, "Next scale"); }
function szurueck() { skalaWaehlen((ganz("g_skala") + S.namen.length - 1) % S.namen.length, "Previous scale"); }
function szuletzt(i) { var k = zuletzt[Math.round(Number(i))]; if (k !== undefined) skalaWaehlen(k, "Recent"); }
function divwahl(t, i) { var d = DIVS[Math.round(Number(i))]; if (d !== undefined) setzeWert("t" + spurNr(t) + "_div", d); }
function vwahl(i) {
    i = klemme(Math.round(Number(i)), 0, 3);
    if (i === 2) setzeWert("g_akkordfolgen", 1); else if (i < 2) setzeWert("g_akkordfolgen", 0);
    setzeWert("g_sync", [0, 2, 1, 3][i]);
}
function bset(name, v) {
    v = Number(v);
    if (v !== v) return;
    if (name === "g_root" || name === "g_okt" || name === "g_fremd") setzeWert(name, Math.round(v));
    else if (name === "f_an" || name === "g_akkordfolgen") setzeWert(name, v !== 0 ? 1 : 0);
}

// ---- scale-sequence editing ----------------------------------------------------------------
var folgeVerlauf = [];
function folgeSchritt(n) { return { skala: ganz("f" + n + "_skala"), root: ganz("f" + n + "_root"), takte: ganz("f" + n + "_takte") }; }
function folgeSchrittSetzen(n, s) {
    setzeWert("f" + n + "_skala", s.skala); setzeWert("f" + n + "_root", s.root); setzeWert("f" + n + "_takte", s.takte);
}
function folgeLaenge() { return klemme(ganz("f_len"), 1, 8); }
function folgeMerken() {
    var z = { len: ganz("f_len"), s: [] };
    for (var n = 1; n <= 8; n++) z.s.push(folgeSchritt(n));
    folgeVerlauf.push(z);
    if (folgeVerlauf.length > 20) folgeVerlauf.shift();
}
function folgeSchreiben(liste) {
    for (var n = 1; n <= liste.length; n++) folgeSchrittSetzen(n, liste[n - 1]);
    setzeWert("f_len", klemme(liste.length, 1, 8));
}
function folgeListe() { var l = []; for (var n = 1; n <= folgeLaenge(); n++) l.push(folgeSchritt(n)); return l; }
function schrittText(s) { return NOTENNAMEN[klemme(s.root, 0, 11)] + " " + skalaName(s.skala); }
function trefferSkala(hit) { hit = Math.round(Number(hit)); return hit === -1 ? ganz("g_skala") : treffer[hit]; }
function fdrop(modus, stelle, hit) {
    var sk = trefferSkala(hit);
    if (sk === undefined) return;
    folgeMerken();
    var l = folgeListe(), n = klemme(Math.round(Number(stelle)), 1, l.length + 1);
    if (modus === "ersetzen") {
        n = Math.min(n, l.length);
        l[n - 1].skala = sk;
        folgeSchreiben(l);
        status("Step " + n + ": " + schrittText(l[n - 1]));
        return;
    }
    if (l.length >= 8) { folgeVerlauf.pop(); status("Scale sequence full \u2013 8 steps at most"); return; }
    if (modus === "einfuegen") {
        var vor = l[Math.max(0, n - 2)];
        l.splice(n - 1, 0, { skala: sk, root: klemme(ganz("g_root"), 0, 11), takte: vor.takte });
        if (folgeStand.schritt >= n - 1) folgeStand.schritt++;
        folgeSchreiben(l);
        status("Step " + n + " inserted: " + schrittText(l[n - 1]));
    } else {
        l.push({ skala: sk, root: klemme(ganz("g_root"), 0, 11), takte: l[l.length - 1].takte });
        folgeSchreiben(l);
        status("Step " + l.length + " appended: " + schrittText(l[l.length - 1]));
    }
}
function fplus() { fdrop("anhaengen", 9, -1); }
function wahlfolge(hit) { fdrop("anhaengen", 9, hit); }
function froot(n, r) { n = klemme(Math.round(Number(n)), 1, 8); setzeWert("f" + n + "_root", klemme(Math.round(Number(r)), 0, 11)); }
function ftakte(n, t) { n = klemme(Math.round(Number(n)), 1, 8); setzeWert("f" + n + "_takte", klemme(Math.round(Number(t)), 1, 16)); }
function entf(n) {
    var l = folgeListe();
    n = Math.round(Number(n));
    if (l.length <= 1 || !(n >= 1 && n <= l.length)) return;
    folgeMerken();
    l.splice(n - 1, 1);
    if (folgeStand.schritt === n - 1) folgeStand.wartet = folgeStand.schritt % l.length;
    else if (folgeStand.schritt > n - 1) folgeStand.schritt--;
    folgeSchreiben(l);
    status("Step " + n + " removed");
}
function fverschieb(a, b) {
    var l = folgeListe();
    a = Math.round(Number(a)); b = Math.round(Number(b));
    if (!(a >= 1 && a <= l.length && b >= 1 && b <= l.length) || a === b) return;
    folgeMerken();
    var s = l.splice(a - 1, 1)[0];
    l.splice(b - 1, 0, s);
    var lauf = folgeStand.schritt;
    if (lauf === a - 1) folgeStand.schritt = b - 1;
    else if (a - 1 < lauf && lauf <= b - 1) folgeStand.schritt--;
    else if (b - 1 <= lauf && lauf < a - 1) folgeStand.schritt++;
    folgeSchreiben(l);
}
function zurueck() {
    if (!folgeVerlauf.length) { status("Scale sequence: nothing to undo"); return; }
    var z = folgeVerlauf.pop();
    for (var n = 1; n <= 8; n++) folgeSchrittSetzen(n, z.s[n - 1]);
    setzeWert("f_len", z.len);
    status("Scale sequence: one step undone");
}

// ---- dependencies ----------------------------------------------------------------------------
// Why a parameter changed by hand does nothing right now; "" when it has an effect.
function laneZiel(name, spur) {
    var z = ZIELE[ganz("m1_dest")], trk = ganz("m1_trk");
    return !!z && z[0] === name && (trk === 2 || trk === spur - 1);
}
function stufeGespielt(t, s) {
    if (ganz("t" + t + "_loopy") === 1) {
        var lo = klemme(ganz("t" + t + "_lvon"), 1, 8), hi = klemme(ganz("t" + t + "_lbis"), 1, 8), a = Math.min(lo, hi), b = Math.max(lo, hi);
        return s >= a && s <= b ? "" : "Stage " + s + " is outside the Loopy range " + lo + "\u2013" + hi;
    }
    var len = klemme(ganz("t" + t + "_len"), 1, 8), off = ((ganz("t" + t + "_off") - 1) % 8 + 8) % 8;
    if (((s - 1 - off) % 8 + 8) % 8 >= len) return "Stage " + s + " is beyond the length " + len + (off ? " (offset " + (off + 1) + ")" : "");
    if (ganz("t" + t + "s" + s + "_skip") === 1) return "Stage " + s + " is skipped (Skip)";
    return "";
}
function jedeStufe(t, bed) {
    for (var s = 1; s <= 8; s++) if (!stufeGespielt(t, s) && bed(s)) return true;
    return false;
}
function wirkungslos(id) {
    var m;
    if (folgt() && (id === "g_skala" || id === "g_root" || id === "f_an" || id === "f_len" || /^f[1-8]_/.test(id)))
        return "follows the scale of VYX Tessick";
    if ((m = /^f([1-8])_/.exec(id))) {
        if (ganz("f_an") !== 1) return "Scale sequence is off";
        if (Number(m[1]) > folgeLaenge()) return "Step " + m[1] + " is beyond the sequence length " + folgeLaenge();
        return "";
    }
    if ((m = /^t([12])s([1-8])_(\w+)$/.exec(id))) {
        var t = Number(m[1]), s = Number(m[2]), f = m[3], loopy = ganz("t" + t + "_loopy") === 1, st = "t" + t + "s" + s + "_";
        if (f === "skip" && loopy) return "Loopy is on: Skip does not apply";
        var aus = stufeGespielt(t, s);
        if (aus && f !== "skip") return aus;
        if (f === "pulse" && ganz("t" + t + "_pcount") > 0) return "Track pulses (pulse counter " + ganz("t" + t + "_pcount") + ") override the stage";
        if (f === "gate" && ganz("t" + t + "_gtype") >= 1 && !laneZiel("gatetyp", t)) return "Track gate type overrides the stage";
        if (ganz(st + "gate") === REST && !laneZiel("gatetyp", t)) {
            if (f === "ratch") return "Stage is a rest: no note, no ratchets";
            if (f === "slide") return "Stage is a rest: no note, no slide";
            if (f === "prob") return "Stage is a rest: no note, probability has no effect";
        }
        return "";
    }
    if ((m = /^t([12])_(\w+)$/.exec(id))) {
        var tr = Number(m[1]), g = m[2], lp = ganz("t" + tr + "_loopy") === 1, feld = function (s, x) { return ganz("t" + tr + "s" + s + "_" + x); };
        var multi = jedeStufe(tr, function (s) { return feld(s, "gate") === MULTI; }) || laneZiel("gatetyp", tr);
        if ((g === "len" || g === "off") && lp) return "Loopy is on: the Loopy range sets the stages";
        if (g === "order" && lp) return "Loopy is on: always runs linear";
        if (g === "pulses" && lp) return "Loopy is on: Loopy pulses count";
        if ((g === "lvon" || g === "lbis" || g === "lpulses") && !lp) return "Loopy is off";
        if (g === "pdiv" && !multi) return "no stage with gate type Multi";
        if (g === "stretch" && !multi) return "no stage with gate type Multi";
        if (g === "stretch" && ganz("t" + tr + "_pdiv") <= 1) return "Ratchet divider is 1: no group to stretch";
        if (g === "rmode") {
            if (ganz("t" + tr + "_stretch") === 0) return "Stretch is off";
            if (!multi) return "no stage with gate type Multi";
            if (ganz("t" + tr + "_pdiv") <= 1) return "Ratchet divider is 1";
        }
        if (g === "vel" && ganz("t" + tr + "_vzuf") === 1) return "Velocity random is on: Min and Max set the velocity";
        if ((g === "vmin" || g === "vmax") && ganz("t" + tr + "_vzuf") !== 1) return "Velocity random is off";
        if (g === "gate" && !jedeStufe(tr, function (s) { var x = feld(s, "gate"); return x === SINGLE || x === MULTI; }) && !laneZiel("gatetyp", tr))
            return jedeStufe(tr, function (s) { return feld(s, "gate") === HOLD; }) ? "Hold \u2013 length n/a" : "Rest \u2013 length n/a";
        if (g === "rest" && ganz("t" + tr + "_mute") !== 1 && !jedeStufe(tr, function (s) { return feld(s, "gate") === REST || feld(s, "prob") < 100; }))
            return "never a silent stage (no rest, no probability, no mute)";
        if (/^(atrig|amode|apol|alimp|alimn|aord|areset)$/.test(g) && !jedeStufe(tr, function (s) { return feld(s, "acc") !== 0; }) && !laneZiel("akkum", tr))
            return "no stage with accumulator \u00b1";
        if ((g === "slide" || g === "stype") && !jedeStufe(tr, function (s) { return feld(s, "slide") === 1; }) && !laneZiel("slideAn", tr))
            return "no stage with slide";
        if (g === "ptrig" && !jedeStufe(tr, function (s) { return feld(s, "prob") < 100; }) && !laneZiel("prob", tr))
            return "no stage with probability below 100%";
        return "";
    }
    if (/^m1(_|s)/.test(id)) {
        if (ganz("m1_dest") === 0 && id !== "m1_dest") return "Lane has no target";
        if (id === "m1_trk" && ZIELE[ganz("m1_dest")] === null) return "Target Extern (Map) applies to both tracks";
        if ((id === "m1_div" || id === "m1_order" || id === "m1_ramp") && ganz("m1_len") <= 1) return "Lane has only one step";
        if ((m = /^m1s([1-8])$/.exec(id)) && Number(m[1]) > klemme(ganz("m1_len"), 1, 8))
            return "Step " + m[1] + " is beyond the lane length " + klemme(ganz("m1_len"), 1, 8);
    }
    return "";
}

// ---- page --------------------------------------------------------------------------------
function bildStand() { bildLetzt = {}; bild("run", laeuft); bild("bpm", bpm); bild.apply(null, ["scale"].concat(String(skala.name).split(" "))); geoBild(); }
function editoroffen() { sag("bild", "holen"); sag("bild", "qsrest", ganz("g_qsseen")); bildStand(); }

// ---- start -------------------------------------------------------------------------------
// A fresh insert (nothing changed yet) starts with "First Sound"; a restored project has
// its first start done or its own values and keeps them.
var erstUndo = null;
var erstPruefung = new Task(function () {
    try {
        var l = presetListe(), w = auswahl >= 0 && l[auswahl] ? l[auswahl].w || {} : null;
        if (!w || auswahlName !== "First Sound") return;
        // A step the user took since (an edit, a command, an undo) makes the difference theirs.
        if (!undoStapel.length || undoStapel[undoStapel.length - 1] !== erstUndo) return;
        for (var id in PD.std) {
            if (!PD.std.hasOwnProperty(id) || AUSSER[id] || gesperrt(id) || (folgt() && TON[id])) continue;
            var soll = w.hasOwnProperty(id) ? Number(w[id]) : PD.std[id];
            if (Math.abs(wert(id) - soll) > 1e-6) {
                auswahl = -1; auswahlName = "";
                presetBild();
                // The host's values arrived after the first sound: its undo step is none of the user's.
                if (undoStapel.length && undoStapel[undoStapel.length - 1] === erstUndo) { undoStapel.pop(); undoBild(); }
                status("Saved set state applies (preset was overwritten) \u00b7 pick a preset from the menu");
                return;
            }
        }
    } catch (e) { status("First-start check error: " + e); }
});
var ersterStart = new Task(function () {
    try {
        if (wert("g_erststart") >= 0.5) return;
        setzeWert("g_erststart", 1);
        if (auswahl !== -1) return;
        for (var id in PD.std)
            if (PD.std.hasOwnProperty(id) && !AUSSER[id] && gruppeVon(id) !== "verbund" && Math.abs(wert(id) - PD.std[id]) > 1e-9
                && !(vomLeiter.hasOwnProperty(id) && Math.abs(wert(id) - vomLeiter[id]) <= 1e-9)) return;
        for (var i = 0; i < werkZahl(); i++) {
            if (PD.werk[i].n !== "First Sound") continue;
            preset(i);
            erstUndo = undoStapel[undoStapel.length - 1];
            status("\u201cFirst Sound\u201d loaded \u00b7 start the transport with an MPE sound behind it; pick another preset in the menu");
            erstPruefung.schedule(2500);
            return;
        }
    } catch (e) { status("First-start error: " + e); }
});

function bang() {
    try {
        S = __SD.skalen;
        for (var k in __W) if (__W.hasOwnProperty(k) && k !== "vyx_device_octave") P[k] = Number(__W[k]);
        spuren = [neueSpur(1), neueSpur(2)];
        lane = neueLane();
        bereit = 1;
        if (ganz("g_mitton") === 0) { setzeWert("g_lock_ton", 1); setzeWert("g_lock_folge", 1); setzeWert("g_mitton", 1); }
        ladeSkala(ganz("g_skala"));
        mpeKonfig();
        presetsLesen();
        status("Ready \u00b7 start the transport, put an MPE sound behind it, pick a preset");
        ersterStart.schedule(1500);
        spurName = spurNameLesen();
        spurNameUhr.repeat();
        taktHoererMelden();
        leiterFragen();
        klangWert = klangBewertung().gesamt;
    } catch (e) {
        status("Error init: " + e);
    }
}
