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
var eigenePresets = [];
var geloeschtePresets = [];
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
    p(id, v);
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
    var grad = Math.round(sp(s, "pitch")) + Math.round(mw(m, "pre")) + (proSpur ? s.spurAkku : s.akku[s.stage]);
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
    if (s.note && gleiten && Math.abs(hoehe - s.note.key) <= r) {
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
    var key = Math.round(hoehe);
    key = klemme(key, 0, 127);
    sende(k, bendBytes(ch, hoehe - key));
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

function spurTick(s, k) {
    var faellig = [], rest = [], i;
    for (i = 0; i < s.events.length; i++) (s.events[i].tick <= k ? faellig : rest).push(s.events[i]);
    s.events = rest;
    faellig.sort(function (a, b) { return a.tick - b.tick; });
    for (i = 0; i < faellig.length; i++) {
        try { faellig[i].fn(); } catch (e) { status("Event: " + e); }
    }
    if (k >= s.nextPulse) {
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
    folgeStand.takte += 1;
    if (folgeStand.takte >= klemme(Math.round(wert("f" + (folgeStand.schritt + 1) + "_takte")), 1, 16))
        folgeAnwenden((folgeStand.schritt + 1) % klemme(ganz("f_len"), 1, 8));
}

// ---- leader following ----------------------------------------------------------------------
var leiter = { id: 0, eintrag: null, abschnitt: 0, anzahl: 0, label: "" };
function folgeWurzel() { return leiter.eintrag && ganz("g_folgen") === 1 ? ((leiter.eintrag.root % 12) + 12) % 12 : -1; }
function folgtTakt() { return false; }
function zahl(x) { var v = Number(x); return typeof x !== "boolean" && x !== "" && v === v ? v : null; }
function folgeBild() {
    var an = folgeWurzel() >= 0;
    bild("follow", an ? 1 : 0);
    var t = "";
    if (an) {
        t = "Follows VYX Tessick \u00b7 " + NOTENNAMEN[folgeWurzel()] + " " + leiter.eintrag.name;
        if (leiter.abschnitt > 0) t += " \u00b7 " + (leiter.label ? leiter.label + " " : "") + leiter.abschnitt + "/" + leiter.anzahl;
    }
    bild.apply(null, ["followtext"].concat(t === "" ? [] : t.split(" ")));
}
function leiterAnwenden() {
    var e = leiter.eintrag;
    if (e && ganz("g_folgen") === 1) {
        var name = (e.name || "Scale") + " on " + NOTENNAMEN[folgeWurzel()];
        skala = { n: e.c.length, c: e.c.slice(0), name: name };
        status("Scale from the link: from VYX Tessick: " + name);
        bild.apply(null, ["scale"].concat(e.name ? String(e.name).split(" ") : ["Custom"]));
        geoBild();
        for (var i = 0; i < S.namen.length; i++) {
            var c = S[String(i)] && S[String(i)].c;
            if (!c || c.length !== e.c.length) continue;
            var ok = true;
            for (var k = 0; k < c.length && ok; k++) ok = Math.abs(c[k] - e.c[k]) <= 0.01;
            if (ok) { __W.g_skala = i; P.g_skala = i; break; }
        }
    } else {
        ladeSkala(ganz("g_skala"));
        status("Back to the chosen scale");
    }
    folgeBild();
}
function leiterLoslassen() {
    var hatte = leiter.eintrag !== null;
    leiter = { id: 0, eintrag: null, abschnitt: 0, anzahl: 0, label: "" };
    if (hatte) leiterAnwenden(); else folgeBild();
}
function fronwy(wort) {
    var a = Array.prototype.slice.call(arguments, 1), id = zahl(a[0]);
    if (wort === "wendril") {
        if (id === null || id <= 0 || id === instanzId) return;
        var ab = Math.max(0, Math.floor(zahl(a[1]) || 0)), an = Math.max(0, Math.floor(zahl(a[2]) || 0));
        var label = a[3] === undefined ? "" : String(a[3]).replace(/_/g, " ");
        if (id !== leiter.id) leiter.eintrag = null;
        var anders = id !== leiter.id || ab !== leiter.abschnitt || an !== leiter.anzahl || label !== leiter.label;
        leiter.id = id; leiter.abschnitt = ab; leiter.anzahl = an; leiter.label = label;
        if (anders) folgeBild();
    } else if (wort === "leiter") {
        if (id === null || id === instanzId) return;
        for (var i = 1; i <= 6; i++) if (zahl(a[i]) === null) return;
        var art = zahl(a[3]), n = zahl(a[7]);
        if (!(art === 0 || art === 1) || !(n >= 1 && n <= 128) || n !== Math.floor(n)) return;
        var c = [];
        for (i = 0; i < n; i++) { var x = zahl(a[8 + i]); if (x === null) return; c.push(x); }
        if (ganz("g_folgen") !== 1) return;
        if (c.length > 1 && c[0] === 0) c.shift();
        var name = a.slice(8 + n + 2).join(" ");
        var root = zahl(a[5]);
        var alt = leiter.eintrag;
        if (alt && alt.root === root && alt.c.join(",") === c.join(",")) return;
        leiter.id = id;
        leiter.eintrag = { root: root, periode: zahl(a[6]), c: c, name: name };
        leiterAnwenden();
    } else if (wort === "leiterweg") {
        if (id === leiter.id && leiter.eintrag) { leiter.eintrag = null; leiterAnwenden(); }
    } else if (wort === "weg") {
        if (id === leiter.id && leiter.id !== 0) leiterLoslassen();
    } else if (wort === "taktfrage" || wort === "frage") {
        if (id !== null && id !== instanzId) outlet(1, "takthoerer", instanzId, "VYXS", "Quib_1");
    }
}

// ---- the clock ---------------------------------------------------------------------------
function allesAus(k) {
    for (var i = 0; i < spuren.length; i++) { notenEnde(spuren[i], k); spuren[i].events = []; }
    for (var ch = 1; ch <= 16; ch++) kanalBelegt[ch] = null;
}
function panik() {
    __coll.C = {};
    for (var i = 0; i < spuren.length; i++) { spuren[i].note = null; spuren[i].events = []; }
    __alleNotenAus();
    for (var ch = 1; ch <= 16; ch++) kanalBelegt[ch] = null;
    bild("stand");
}
function neuStart(k) {
    panik();
    for (var i = 0; i < spuren.length; i++) spurReset(spuren[i], k);
    lane = neueLane(); lane.nextPulse = k; lane.origin = k; laneMuster(lane);
    gerechnet = k - 1;
    taktBezug = -1;
    if (folgeAn()) folgeAnwenden(0);
}
function einTick(k) {
    jetztTick = k;
    var phase = (((k - taktBezug) % BAR) + BAR) % BAR;
    if (taktBezug >= 0 && phase === 0 && k !== startTick) folgeTakt();
    if (k % GRID === 0) bild("beat", k / GRID);
    laneTick(k);
    for (var i = 0; i < spuren.length; i++) spurTick(spuren[i], k);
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

// ---- MIDI input: plain pass-through ------------------------------------------------------
function midi(b) {
    b = Number(b);
    if (b !== b) return;
    outlet(0, b & 0xff);
}

// ---- parameters --------------------------------------------------------------------------
function p(id, v) {
    v = Number(v);
    if (v !== v) return;
    P[id] = v;
    if (!bereit) return;
    if (id === "g_skala") { if (folgeWurzel() < 0) ladeSkala(v); }
    else if (id === "g_bend" || id === "g_kanal") { if (id === "g_kanal") allesAus(null); mpeKonfig(); }
    else if (id === "g_folgen") { if (Math.round(v) === 1) outlet(1, "frage", instanzId); else leiterLoslassen(); }
    else if (id === "g_sync" && Math.round(v) === 0) { outlet(1, "weg", instanzId); outlet(1, "tonweg", instanzId); }
    else if (id.charAt(0) === "t" || id.charAt(0) === "m") {
        for (var i = 0; i < spuren.length; i++) spuren[i].schluessel = "";
        if (lane && id.indexOf("m1_") === 0) laneMuster(lane);
    }
}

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

// ---- presets -----------------------------------------------------------------------------
var PD = __SD.presets || {};
function presetListe() { return (PD.werk || []).concat(eigenePresets); }
function presetsLesen() {
    eigenePresets = []; geloeschtePresets = [];
    try {
        var t = __DATEIEN[__PRESETDATEI];
        if (t) {
            var o = JSON.parse(t);
            if (Array.isArray(o.eigene)) eigenePresets = o.eigene;
            if (Array.isArray(o.geloescht)) geloeschtePresets = o.geloescht;
        }
    } catch (e) {}
}
function presetAnwenden(pr) {
    var ausser = {}, ton = {}, i, id;
    for (i = 0; i < (PD.ausser || []).length; i++) ausser[PD.ausser[i]] = 1;
    for (i = 0; i < (PD.ton || []).length; i++) ton[PD.ton[i]] = 1;
    var mitTon = ganz("g_mitton") === 1 && ganz("g_lock_ton") !== 1;
    var w = pr.w || {};
    for (id in PD.std) {
        if (!PD.std.hasOwnProperty(id) || ausser[id]) continue;
        if (ton[id] && !mitTon) continue;
        setzeWert(id, w.hasOwnProperty(id) ? Number(w[id]) : PD.std[id]);
    }
    bild.apply(null, ["preset"].concat(String(pr.n || "").split(" ")));
}
function preset(n) {
    var l = presetListe();
    n = Math.round(Number(n));
    if (!(n >= 0 && n < l.length)) return;
    presetAnwenden(l[n]);
    status("Preset: " + l[n].n);
}

// ---- page --------------------------------------------------------------------------------
function bildStand() { bildLetzt = {}; bild("run", laeuft); bild("bpm", bpm); bild.apply(null, ["scale"].concat(String(skala.name).split(" "))); geoBild(); }
function editoroffen() { sag("bild", "holen"); sag("bild", "qsrest", ganz("g_qsseen")); bildStand(); }

// ---- start -------------------------------------------------------------------------------
var ersterStart = new Task(function () {
    if (ganz("g_erststart") === 1) return;
    preset(0);
    setzeWert("g_erststart", 1);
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
        outlet(1, "takthoerer", instanzId, "VYXS", "Quib_1");
        outlet(1, "frage", instanzId);
        klangWert = klangBewertung().gesamt;
    } catch (e) {
        status("Error init: " + e);
    }
}
