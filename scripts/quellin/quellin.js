// quellin: a gesture looper with MPE output. The harp on the page is played by position
// (scale degree) and height (pressure); gestures are recorded as degree curves on four
// tracks, looped in step with the host position (192 ticks a beat), edited while they
// play and sent as MPE notes: one member channel (2..16) per sounding note, with pitch
// bend for the exact pitch of the scale in use (its own, or the leader's when following).

var KONFIG = { params: __QUELLIN.params };
var SKALEN = __QUELLIN.skalen.skalen;
var PRESETS = __QUELLIN.presets;
var ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_.";
var TPB = 192, MAX_STIMMEN = 15, MAX_PUNKTE = 420, MAX_NACHHOLEN = 16;
var BEND_BEREICHE = [12, 24, 48, 96], DEHNUNG = [0.5, 1, 2], RASTER = [0, 1, 0.5, 0.25, 1 / 3];
var TAKTE = [1, 2, 4, 8], TONNAMEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
var PRESET_PARAMETER = ["v_laenge", "v_grundton", "v_okt", "v_skala", "v_versatz", "v_weite", "v_dehnen",
                        "v_richtung", "v_raster", "v_spiegel", "v_glaetten", "v_streuen", "v_fa", "v_fb"];

var W = {}, BEREICH = {};
KONFIG.params.forEach(function (q) { W[q.id] = q.init; BEREICH[q.id] = q; });
W.v_spur = 1;   // tracks count 1..4 here, 0..3 at the host

var bereitS = false, laeuft = false, stopGemeldet = false, bpm = 120, zaehler = 4, nenner = 4;
var letzterTick = null, laufVersatz = 0, posZeit = 0;
var spuren = [null, null, null, null], spurVomNutzer = [false, false, false, false];
var rueck = [null, null, null, null], ursprung = [0, 0, 0, 0], plaene = [null, null, null, null];
var stimmen = [], naechsterKanal = 0, tastenVersatz = 0, gehalteneTasten = [], stimmungCent = 0;
var aufnahme = null, harfeStimme = null, presetNr = -1, presetName = "", katWahl = 0;
var mtsTabelle = null, mtsSpielbar = null, qsGesehen = 0;
var midiStatus = 0, midiErst = -1;

function pv(id, d) { return W.hasOwnProperty(id) ? W[id] : d; }
function klemme(x, a, b) { return Math.max(a, Math.min(b, x)); }
function mod(a, b) { return ((a % b) + b) % b; }
function bild() { var o = patcher.getnamed("bild"); o.message.apply(o, arguments); }
function status(t) { patcher.getnamed("status").message("set", t); }
function fehler(e) { status("Error: " + (e && e.message ? e.message : String(e))); }
// Errors of a handler are shown as the status text, never thrown to the host.
function sicher(fn) {
    return function () {
        try { return fn.apply(null, arguments); } catch (e) { fehler(e); }
    };
}
// Writes a parameter as the page or a knob would; the value comes back through p.
function schreibe(id, v) { patcher.getnamed(id).message("float", v); }

// --- track texts ----------------------------------------------------------------------------
function ziffern(v, n) {
    var w = Math.round(v);
    if (!(w > 0)) w = 0;
    w = Math.min(w, Math.pow(64, n) - 1);
    var s = "";
    for (var i = 0; i < n; i++) { s = ALPHABET.charAt(w % 64) + s; w = Math.floor(w / 64); }
    return s;
}
function zahlAus(t, a, n) {
    var w = 0;
    for (var i = a; i < a + n; i++) {
        var z = ALPHABET.indexOf(t.charAt(i));
        if (z < 0) return -1;
        w = w * 64 + z;
    }
    return w;
}
// {len: beats, pts: [[beats, x, y, flags]]} as a track text; null or no points: "M10000".
function spurEncode(s) {
    if (!s || !s.pts || s.pts.length === 0) return "M10000";
    var pts = s.pts.slice(0, 4095);
    var t = "M1" + ziffern(s.len * 4, 2) + ziffern(pts.length, 2);
    for (var i = 0; i < pts.length; i++) {
        var q = pts[i];
        t += ziffern(q[0] * TPB, 3) + ziffern(klemme((q[1] + 16) * 16, 0, 4095), 2) + ziffern(q[2] * 63, 1) + ziffern(q[3], 1);
    }
    return t;
}
// A track text as a track; an empty track (no points) as {len, pts: []}; null when malformed.
function spurDecode(t) {
    if (typeof t !== "string" || t.length < 6 || t.substring(0, 2) !== "M1") return null;
    var len = zahlAus(t, 2, 2), n = zahlAus(t, 4, 2);
    if (len < 0 || n < 0 || t.length !== 6 + 7 * n) return null;
    var pts = [];
    for (var i = 0; i < n; i++) {
        var a = 6 + 7 * i;
        var tk = zahlAus(t, a, 3), x = zahlAus(t, a + 3, 2), y = zahlAus(t, a + 5, 1), f = zahlAus(t, a + 6, 1);
        if (tk < 0 || x < 0 || y < 0 || f < 0) return null;
        pts.push([tk / TPB, x / 16 - 16, y / 63, f & 3]);
    }
    if (n > 0 && len === 0) return null;
    return { len: len / 4, pts: pts };
}
function spurLeer(s) { return !s || !s.pts || s.pts.length === 0; }

function spurenLaden() {
    for (var i = 0; i < 4; i++) {
        var d = spurDecode(patcher.getnamed("sdat" + (i + 1)).getvalueof());
        spuren[i] = d && !spurLeer(d) ? d : null;
    }
}
function spurSpeichern(i, s) {
    spuren[i] = spurLeer(s) ? null : s;
    var t = spurEncode(spuren[i]);
    patcher.getnamed("sdat" + (i + 1)).message("set", t === "M10000" ? "" : t);
    plaene[i] = null;
    if (bereitS) spurBild(i);
}
function plaeneVerwerfen() { plaene = [null, null, null, null]; }

// --- scale and pitch ------------------------------------------------------------------------
function eigeneSkala() {
    var e = SKALEN[klemme(Math.round(pv("v_skala", 0)), 0, SKALEN.length - 1)];
    return { grund: 60 + pv("v_grundton", 0), c: e.c, name: e.n };
}
// The scale in use: {grund (MIDI note of degree 0 before the octave), c (cents of the degrees
// above the root, the period last), name}.
function skala() {
    var f = link.skala();
    if (f && f.stufen.length >= 2) return { grund: f.grund, c: f.stufen.slice(1), name: f.name || "Tessick scale" };
    return eigeneSkala();
}
function centVon(sk, d) {
    var n = sk.c.length, per = sk.c[n - 1], k = Math.floor(d / n), j = mod(d, n);
    return k * per + (j === 0 ? 0 : sk.c[j - 1]);
}
// Semitones above MIDI 0 of a degree (fractions interpolate between whole degrees).
function tonhoehe(d, sk) {
    sk = sk || skala();
    var d0 = Math.floor(d), f = d - d0;
    var c = centVon(sk, d0) * (1 - f) + (f > 0 ? centVon(sk, d0 + 1) * f : 0);
    return sk.grund + 12 * pv("v_okt", 0) + c / 100 + stimmungCent / 100;
}
function falten(p) {
    while (p < 0) p += 12;
    while (p > 127) p -= 12;
    return p;
}
function bendBereich() { return BEND_BEREICHE[klemme(Math.round(pv("v_bend", 2)), 0, 3)]; }
// Key and bend of a pitch: the nearest key with bend, or with Tuning 1 the key whose
// MTS-ESP tuning is nearest (ties to the higher key) without bend.
function tasteUndBend(p) {
    p = falten(p);
    if (pv("v_tuning", 0) >= 0.5 && mtsTabelle) {
        var best = -1, abst = 1e9;
        for (var k = 0; k < 128; k++) {
            if (mtsSpielbar && !mtsSpielbar[k]) continue;
            var a = Math.abs(k + mtsTabelle[k] / 100 - p);
            if (a <= abst) { abst = a; best = k; }
        }
        if (best >= 0) return { taste: best, bend: 8192 };
    }
    var t = klemme(Math.round(p), 0, 127);
    return { taste: t, bend: bendWert(p - t) };
}
function bendWert(abw) { return klemme(Math.round(8192 + abw / bendBereich() * 8192), 0, 16383); }

// --- MIDI out -------------------------------------------------------------------------------
function sende(a, b, c) {
    outlet(0, a);
    outlet(0, b);
    if (c !== undefined) outlet(0, c);
}
function sendeBend(ch, w) { sende(0xE0 | (ch - 1), w & 127, (w >> 7) & 127); }
function rpn(ch, nr, wert) {
    var s = 0xB0 | (ch - 1);
    sende(s, 101, 0); sende(s, 100, nr); sende(s, 6, wert); sende(s, 101, 127); sende(s, 100, 127);
}
function mpeEinrichten() {
    rpn(1, 6, 15);
    for (var ch = 2; ch <= 16; ch++) rpn(ch, 0, bendBereich());
}
function freierKanal() {
    for (var i = 0; i < 15; i++) {
        var ch = 2 + mod(naechsterKanal + i, 15);
        if (!stimmen.some(function (s) { return s.ch === ch; })) { naechsterKanal = mod(ch - 2 + 1, 15); return ch; }
    }
    return -1;
}
// Starts a voice at degree d with pressure y; quelle "p" (playback), "h" (harp), "m" (input).
function stimmeAn(d, y, quelle, spur, ende, pfad, akzent) {
    if (stimmen.length >= MAX_STIMMEN) stimmeAus(stimmen[0]);
    var ch = freierKanal();
    if (ch < 0) { stimmeAus(stimmen[0]); ch = freierKanal(); }
    var tb = tasteUndBend(tonhoehe(d));
    var vel = klemme(Math.round((20 + 107 * klemme(y, 0, 1)) * (akzent === undefined ? 1 : akzent)), 1, 127);
    sendeBend(ch, tb.bend);
    sende(0x90 | (ch - 1), tb.taste, vel);
    sende(0xD0 | (ch - 1), klemme(Math.round(y * 127), 0, 127));
    var s = { ch: ch, taste: tb.taste, bend: tb.bend, d: d, y: y, quelle: quelle, spur: spur, ende: ende, pfad: pfad || null, t0: letzterTick };
    stimmen.push(s);
    return s;
}
function stimmeAus(s) {
    var i = stimmen.indexOf(s);
    if (i < 0) return;
    stimmen.splice(i, 1);
    sende(0x80 | (s.ch - 1), s.taste, 0);
    if (harfeStimme === s) harfeStimme = null;
}
// Moves a voice to degree d by bend; beyond the bend range it strikes the note again.
function stimmeZu(s, d) {
    var p = falten(tonhoehe(d)), abw = p - s.taste;
    s.d = d;
    if (Math.abs(abw) > 0.98 * bendBereich() || pv("v_tuning", 0) >= 0.5) {
        var tb = tasteUndBend(p);
        if (tb.taste === s.taste && tb.bend === s.bend) return;
        sende(0x80 | (s.ch - 1), s.taste, 0);
        sendeBend(s.ch, tb.bend);
        sende(0x90 | (s.ch - 1), tb.taste, klemme(Math.round(20 + 107 * s.y), 1, 127));
        s.taste = tb.taste;
        s.bend = tb.bend;
        return;
    }
    var w = bendWert(abw);
    if (w !== s.bend) { s.bend = w; sendeBend(s.ch, w); }
}
// Releases the voices of a source ("p", "h", "m"; all when none), of one track when given.
function stimmenAus(quelle, spur) {
    var alle = stimmen.slice();
    for (var i = 0; i < alle.length; i++) {
        var s = alle[i];
        if ((quelle === undefined || quelle === "*" || s.quelle === quelle) && (spur === undefined || s.spur === spur)) stimmeAus(s);
    }
}
function panik() {
    stimmenAus();
    for (var ch = 1; ch <= 16; ch++) sende(0xB0 | (ch - 1), 123, 0);
}

// A scale change glides the sounding notes to their new pitch in four steps of 15 ms.
var gleitSchritt = 0, gleitZiel = [];
var gleitTask = new Task(function () {
    gleitSchritt++;
    for (var i = 0; i < gleitZiel.length; i++) {
        var g = gleitZiel[i];
        if (stimmen.indexOf(g.s) < 0) continue;
        var p = falten(tonhoehe(g.s.d)), ziel = p - g.s.taste;
        if (Math.abs(ziel) > 0.98 * bendBereich()) { stimmeZu(g.s, g.s.d); continue; }
        var w = bendWert(g.von + (ziel - g.von) * gleitSchritt / 4);
        if (w !== g.s.bend) { g.s.bend = w; sendeBend(g.s.ch, w); }
    }
    if (gleitSchritt < 4) gleitTask.schedule(15);
});
function skalaGeaendert() {
    plaeneVerwerfen();
    gleitZiel = stimmen.map(function (s) { return { s: s, von: (s.bend - 8192) / 8192 * bendBereich() }; });
    gleitSchritt = 0;
    if (gleitZiel.length) gleitTask.schedule(15);
    if (bereitS) kopfBild();
}

// --- play plan ------------------------------------------------------------------------------
function zufallsQuelle(seed) {
    var a = seed >>> 0;
    return function () {
        a = (a + 0x6D2B79F5) >>> 0;
        var t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}
// The window of track i in beats: [a, b); under 5 % of the track it is the whole track.
function fensterVon(s) {
    var a = s.len * klemme(pv("v_fa", 0), 0, 100) / 100, b = s.len * klemme(pv("v_fb", 100), 0, 100) / 100;
    if (b - a < 0.05 * s.len) { a = 0; b = s.len; }
    return { a: a, b: b };
}
function passLaenge(s) {
    var f = fensterVon(s);
    return Math.max(2, Math.round((f.b - f.a) * DEHNUNG[klemme(Math.round(pv("v_dehnen", 1)), 0, 2)] * TPB));
}
function glaetten(pts, menge) {
    var k = 1 - 0.92 * menge, i = 0;
    while (i < pts.length) {
        if (!(pts[i][3] & 1)) { i++; continue; }
        var j = i;
        while (j + 1 < pts.length && (pts[j + 1][3] & 1)) j++;
        for (var r = 0; r < 2; r++) {
            var x = pts[r === 0 ? i : j][1], y = pts[r === 0 ? i : j][2];
            for (var m = 0; m <= j - i; m++) {
                var q = pts[r === 0 ? i + m : j - m];
                x += k * (q[1] - x); y += k * (q[2] - y);
                q[1] = x; q[2] = y;
            }
        }
        i = j + 1;
    }
}
// Notes {s, e (beats), d, y, pfad [[beats, degree]]} read from the points.
function notenLesen(pts, len) {
    var noten = [], akt = null;
    function schliessen(t) {
        if (!akt) return;
        akt.e = Math.max(t, akt.s + 1 / 60);
        noten.push(akt);
        akt = null;
    }
    for (var i = 0; i < pts.length; i++) {
        var q = pts[i], gedrueckt = (q[3] & 1) !== 0, legato = (q[3] & 2) !== 0, d = Math.round(q[1]);
        if (!gedrueckt) { schliessen(q[0]); continue; }
        if (akt && legato) { akt.pfad.push([q[0], q[1]]); continue; }
        if (akt && d === akt.d) continue;
        schliessen(q[0]);
        akt = { s: q[0], d: d, y: q[2], pfad: [] };
    }
    schliessen(len);
    return noten;
}
function planBerechnen(i, pass) {
    var s = spuren[i], pts = s.pts.map(function (q) { return q.slice(); });
    pts.sort(function (a, b) { return a[0] - b[0]; });
    if (!pts.length || pts[0][0] > 0) pts.unshift([0, pts.length ? pts[0][1] : 0, 0.5, 0]);
    if (pv("v_spiegel", 0) >= 0.5) {
        var lo = Infinity, hi = -Infinity;
        pts.forEach(function (q) { if (q[3] & 1) { lo = Math.min(lo, Math.round(q[1])); hi = Math.max(hi, Math.round(q[1])); } });
        if (lo <= hi) pts.forEach(function (q) { q[1] = lo + hi - q[1]; });
    }
    var weite = klemme(Math.round(pv("v_weite", 1)), 1, 3), versatz = pv("v_versatz", 0) + tastenVersatz;
    pts.forEach(function (q) { q[1] = q[1] * weite + versatz; });
    var gl = pv("v_glaetten", 0) / 100;
    if (gl > 0) {
        glaetten(pts, gl);
        pts.forEach(function (q) { if (!(q[3] & 2)) q[1] = Math.round(q[1]); });
    }
    var noten = notenLesen(pts, s.len), f = fensterVon(s), breite = f.b - f.a;
    var richtung = klemme(Math.round(pv("v_richtung", 0)), 0, 2);
    var rueckwaerts = richtung === 1 || (richtung === 2 && pass % 2 === 1);
    var faktor = DEHNUNG[klemme(Math.round(pv("v_dehnen", 1)), 0, 2)];
    var plan = [];
    noten.forEach(function (n) {
        if (n.s < f.a - 1e-9 || n.s >= f.b - 1e-9) return;
        var a = n.s - f.a, e = Math.min(n.e, f.b) - f.a;
        var pfad = n.pfad.filter(function (q) { return q[0] <= f.b; }).map(function (q) { return [q[0] - f.a, q[1]]; });
        if (rueckwaerts) {
            var a2 = breite - e;
            e = breite - a;
            a = a2;
            pfad = pfad.map(function (q) { return [breite - q[0], q[1]]; }).reverse();
        }
        plan.push({ s: a * faktor, e: e * faktor, d: n.d, y: n.y, pfad: pfad.map(function (q) { return [q[0] * faktor, q[1]]; }) });
    });
    plan.sort(function (x, y) { return x.s - y.s; });
    var g = RASTER[klemme(Math.round(pv("v_raster", 0)), 0, 4)];
    if (g > 0) {
        plan.forEach(function (n) { var l = n.e - n.s; n.s = Math.round(n.s / g) * g; n.e = n.s + l; });
        var bleibt = [];
        for (var k = 0; k < plan.length; k++) {
            if (k + 1 < plan.length && Math.abs(plan[k + 1].s - plan[k].s) < 1e-9) continue;
            bleibt.push(plan[k]);
        }
        for (var m = 0; m + 1 < bleibt.length; m++) bleibt[m].e = Math.min(bleibt[m].e, bleibt[m + 1].s);
        plan = bleibt;
    }
    var lw = breite * faktor;
    plan = plan.filter(function (n) { return n.s >= 0 && n.s < lw - 1e-9; });
    var st = pv("v_streuen", 0) / 100;
    if (st > 0) {
        var r = zufallsQuelle((i + 1) * 7919 + pass * 104729 + 12345);
        plan.forEach(function (n) {
            var v = (r() * 2 - 1) * 0.020 * bpm / 60 * st;
            n.s = klemme(n.s + v, 0, lw - 1 / TPB);
            n.e += v;
            n.y = klemme(n.y + (r() * 2 - 1) * 0.15 * st, 0, 1);
        });
    }
    return plan.map(function (n) {
        var s0 = Math.round(n.s * TPB);
        return { s: s0, l: Math.max(2, Math.round(n.e * TPB) - s0), d: n.d, y: n.y,
                 pfad: n.pfad.length ? n.pfad.map(function (q) { return [Math.round(q[0] * TPB) - s0, q[1]]; }) : null };
    });
}

// --- position -------------------------------------------------------------------------------
function taktTicks() { return Math.max(1, Math.round(zaehler * 4 / nenner * TPB)); }
function tickMs() { return 60000 / (bpm * TPB); }
function jetztTick() {
    if (letzterTick === null) return null;
    return letzterTick + Math.max(0, Math.min(MAX_NACHHOLEN, (__now - posZeit) / tickMs()));
}
function stumm(i) { return pv("v_stumm" + (i + 1), 0) >= 0.5; }

function tickSchritt(k, jetzt) {
    link.pos(k);
    if (aufnahme) {
        if (aufnahme.wartet && k >= aufnahme.start) { aufnahme.wartet = false; recBild(); }
        if (!aufnahme.wartet && k >= aufnahme.ende) aufnahmeEnde();
    }
    var spaet = (jetzt - k) * tickMs() > 30;
    if (takt.geber !== null) taktSchritt(k);
    else if (pv("v_lauf", 1) >= 0.5) {
        for (var i = 0; i < 4; i++) {
            var s = spuren[i];
            if (!s || stumm(i) || (aufnahme && !aufnahme.wartet && aufnahme.spur === i && !aufnahme.ueber)) continue;
            var lt = passLaenge(s), rel = k - ursprung[i];
            if (rel < 0) continue;
            var pass = mod(Math.floor(rel / lt), 64), l = mod(rel, lt);
            if (!plaene[i] || plaene[i].pass !== pass || plaene[i].lt !== lt) plaene[i] = { pass: pass, lt: lt, noten: planBerechnen(i, pass) };
            var noten = plaene[i].noten;
            for (var j = 0; j < noten.length; j++) {
                var n = noten[j];
                if (n.s !== l || spaet) continue;
                stimmeAn(n.d, n.y, "p", i, k + n.l, n.pfad ? { t0: k, pfad: n.pfad } : null);
            }
        }
    }
    var alle = stimmen.slice();
    for (var v = 0; v < alle.length; v++) {
        var st = alle[v];
        if (st.quelle !== "p") continue;
        if (st.ende <= k) { stimmeAus(st); continue; }
        if (st.pfad && k % 3 === 0) {
            var rel2 = k - st.pfad.t0, d = st.d;
            for (var q = 0; q < st.pfad.pfad.length && st.pfad.pfad[q][0] <= rel2; q++) d = st.pfad.pfad[q][1];
            if (d !== st.d) stimmeZu(st, d);
        }
    }
    if (k % 12 === 0) kopfBild();
}

// --- drum-circle clock -------------------------------------------------------------------------
// While a drum circle clocks the device ("taktgeber <id> 1"), each of its pulses plays every
// unmuted track's next group of notes (those with one start), at the pulse's tick.
var takt = { geber: null, pulse: [], zeiger: [null, null, null, null] };
function taktHoererMelden() { link.senden("takthoerer", link.id, "VYX_Quellin", link.spur || "Quellin"); }
function taktGeber(a) {
    var id = Number(a[1]), an = Number(a[2]);
    if (id !== id || id === link.id) return;
    if (a.length > 3 && Number(a[3]) !== link.id) return;
    if (an === 1) { if (takt.geber !== id) { takt.geber = id; takt.pulse = []; takt.zeiger = [null, null, null, null]; } return; }
    if (takt.geber !== id) return;
    takt.geber = null;
    takt.pulse = [];
    stimmenAus("p");
    // Back on the transport: the tracks start over with the next tick.
    for (var i = 0; i < 4; i++) ursprung[i] = letzterTick === null ? 0 : letzterTick + 1;
    plaeneVerwerfen();
}
function taktPuls(a) {
    var id = Number(a[1]), vorlauf = Number(a[2]), punkt = Number(a[3]), vel = Number(a[4]);
    if (id !== takt.geber || letzterTick === null || vorlauf !== vorlauf || vel !== vel) return;
    var tick = letzterTick + Math.max(1, Math.round(vorlauf * TPB / 480));
    if (takt.pulse.some(function (q) { return q.punkt === punkt && Math.abs(q.tick - tick) <= 1; })) return;
    if (takt.pulse.length >= 64) return;
    takt.pulse.push({ tick: tick, punkt: punkt, akzent: klemme(vel, 0, 127) / 127 });
    takt.pulse.sort(function (x, y) { return x.tick - y.tick; });
}
function taktSchritt(k) {
    while (takt.pulse.length && takt.pulse[0].tick <= k) {
        var q = takt.pulse.shift();
        for (var i = 0; i < 4; i++) {
            if (!spuren[i] || stumm(i)) continue;
            var z = takt.zeiger[i] || (takt.zeiger[i] = { pass: 0, nr: 0, noten: planBerechnen(i, 0) });
            if (z.nr >= z.noten.length) {
                z.pass = (z.pass + 1) % 64;
                z.nr = 0;
                z.noten = planBerechnen(i, z.pass);
            }
            if (!z.noten.length) continue;
            var s0 = z.noten[z.nr].s;
            while (z.nr < z.noten.length && z.noten[z.nr].s === s0) {
                var n = z.noten[z.nr++];
                stimmeAn(n.d, n.y, "p", i, k + n.l, n.pfad ? { t0: k, pfad: n.pfad } : null, q.akzent);
            }
        }
    }
}

// --- recording ------------------------------------------------------------------------------
function aufnahmeStarten(i, ueber) {
    if (!laeuft || letzterTick === null) {
        status("Start the transport first (Play in the host), then Record.");
        return;
    }
    var takt = taktTicks(), jetzt = letzterTick;
    var start = (Math.floor(jetzt / takt) + 1) * takt + (pv("v_vorz", 1) >= 0.5 ? takt : 0);
    var laenge = TAKTE[klemme(Math.round(pv("v_laenge", 1)), 0, 3)] * takt;
    if (ueber && spuren[i]) laenge = Math.round(spuren[i].len * TPB);
    aufnahme = { spur: i, start: start, ende: start + laenge, laenge: laenge, wartet: true, pts: [], ueber: !!ueber };
    status((ueber ? "Overdub" : "Record") + " track " + (i + 1) + " from the next bar.");
    recBild();
}
function aufnahmeAbbrechen() {
    if (!aufnahme) return;
    aufnahme = null;
    recBild();
}
function punktAufnehmen(x, y, gedrueckt, legato) {
    var a = aufnahme, jetzt = jetztTick();
    if (!a || jetzt === null) return;
    if (a.wartet) {
        if (!gedrueckt) return;
        // The first touch while waiting starts the recording at the start of this bar.
        var takt = taktTicks();
        a.start = Math.floor(jetzt / takt) * takt;
        a.ende = a.start + a.laenge;
        a.wartet = false;
        recBild();
    }
    if (jetzt >= a.ende) return;
    var t = (jetzt - a.start) / TPB, lang = a.laenge / TPB;
    var q = [t, x, klemme(y, 0, 1), (gedrueckt ? 1 : 0) | (gedrueckt && legato ? 2 : 0)];
    var letzt = a.pts.length ? a.pts[a.pts.length - 1] : null;
    if (gedrueckt && letzt && (letzt[3] & 1) && t - letzt[0] < lang / 380 && a.pts.length > 1 && (a.pts[a.pts.length - 2][3] & 1)) {
        a.pts[a.pts.length - 1] = q;
    } else a.pts.push(q);
    if (a.pts.length > MAX_PUNKTE) {
        var neu = [], zaehl = 0;
        for (var i = 0; i < a.pts.length; i++) {
            var p0 = a.pts[i], rand = i === 0 || i === a.pts.length - 1 || !(p0[3] & 1) ||
                !(a.pts[i - 1][3] & 1) || !(a.pts[i + 1][3] & 1);
            if (rand || zaehl++ % 2 === 0) neu.push(p0);
        }
        a.pts = neu;
    }
}
function aufnahmeEnde() {
    var a = aufnahme;
    aufnahme = null;
    if (!a.pts.some(function (q) { return q[3] & 1; })) {
        status("Nothing recorded: the track stays as it was.");
        recBild();
        return;
    }
    var i = a.spur, lang = a.laenge / TPB;
    rueck[i] = spurEncode(spuren[i]);
    var pts = a.pts.filter(function (q) { return q[0] < lang; });
    if (pts.length && (pts[pts.length - 1][3] & 1)) pts.push([lang - 1 / TPB, pts[pts.length - 1][1], 0, 0]);
    if (a.ueber && spuren[i]) pts = spuren[i].pts.concat(pts).sort(function (x, y) { return x[0] - y[0]; });
    stimmenAus("p", i);
    spurSpeichern(i, { len: lang, pts: pts.slice(0, 4095) });
    spurVomNutzer[i] = true;
    ursprung[i] = a.ende;
    status("Track " + (i + 1) + " recorded.");
    recBild();
}

// --- harp -----------------------------------------------------------------------------------
function harfeBreite() { return Math.min(48, 2 * skala().c.length); }
function harfeHandler(art, fx, fy, shift) {
    fx = klemme(Number(fx) || 0, 0, 1);
    fy = klemme(Number(fy) || 0, 0, 1);
    var legato = Number(shift) >= 0.5 || shift === true || shift === "true";
    var x = Math.min(harfeBreite() - 0.5, fx * harfeBreite()), d = Math.floor(x), y = fy;
    var ort = legato ? x - 0.5 : d;
    if (art === "down" || art === "drag") {
        if (!harfeStimme) harfeStimme = stimmeAn(ort, y, "h", -1, Infinity, null);
        else if (legato) stimmeZu(harfeStimme, ort);
        else if (d !== harfeStimme.d) {
            stimmeAus(harfeStimme);
            harfeStimme = stimmeAn(d, y, "h", -1, Infinity, null);
        } else {
            harfeStimme.y = y;
            sende(0xD0 | (harfeStimme.ch - 1), klemme(Math.round(y * 127), 0, 127));
        }
        if (aufnahme) punktAufnehmen(ort, y, true, legato);
    } else {
        if (harfeStimme) stimmeAus(harfeStimme);
        if (aufnahme) punktAufnehmen(ort, 0, false, false);
    }
}

// --- page pictures ---------------------------------------------------------------------------
function stummText() { return [0, 1, 2, 3].map(function (i) { return stumm(i) ? 1 : 0; }).join(" "); }
function skalaText() {
    var sk = skala();
    return TONNAMEN[mod(Math.round(sk.grund), 12)] + " " + String(sk.name).replace(/^Archiv\//, "");
}
function spurBild(i) {
    var s = spuren[i], a = [s ? s.len : 0];
    if (s) s.pts.forEach(function (q) { a.push(Math.round(q[0] * 1000) / 1000, Math.round(q[1] * 16) / 16, Math.round(q[2] * 63) / 63, q[3]); });
    bild.apply(null, ["rt", "spur", i].concat(a));
}
function kopfBild() {
    var k = [];
    for (var i = 0; i < 4; i++) {
        var s = spuren[i];
        if (!s || letzterTick === null || !laeuft || pv("v_lauf", 1) < 0.5) { k.push(-1); continue; }
        var f = fensterVon(s), lt = passLaenge(s), rel = letzterTick - ursprung[i];
        k.push(rel < 0 ? -1 : Math.round(((f.a + mod(rel, lt) / lt * (f.b - f.a)) / s.len) * 1000) / 1000);
    }
    bild.apply(null, ["rt", "kopf"].concat(k));
}
function recBild() {
    var t = !aufnahme ? "" : (aufnahme.wartet ? "wait" : "rec");
    bild("p", "rec", t);
    bild("p", "recspur", aufnahme ? aufnahme.spur : -1);
}
function katBild() {
    var liste = [];
    SKALEN.forEach(function (s, i) { if (s.k === katWahl) liste.push(i); });
    bild("p", "kat", katWahl);
    bild("p", "katinfo", __QUELLIN.skalen.katinfo[katWahl] || "");
    bild.apply(null, ["rt", "katliste"].concat(liste));
}
function bildfrischHandler() {
    bild("p", "skala", skalaText());
    bild("p", "folge", link.text(skalaText()));
    bild("p", "spur", pv("v_spur", 1) - 1);
    bild("p", "preset", presetName);
    bild("p", "fenster", pv("v_fa", 0) + " " + pv("v_fb", 100));
    bild("p", "harfe", harfeBreite());
    bild("p", "stumm", stummText());
    bild("qsrest", qsGesehen ? 0 : 1);
    for (var i = 0; i < 4; i++) spurBild(i);
    recBild();
    katBild();
    kopfBild();
}

// --- parameters ------------------------------------------------------------------------------
var PLAN_PARAMETER = { v_versatz: 1, v_weite: 1, v_dehnen: 1, v_richtung: 1, v_raster: 1, v_spiegel: 1,
                       v_glaetten: 1, v_streuen: 1, v_fa: 1, v_fb: 1 };
function pHandler(id, v) {
    id = String(id);
    var q = BEREICH[id];
    v = Number(v);
    if (!q || v !== v) return;
    v = klemme(Math.round(v), q.min, q.max);
    if (id === "v_spur") { W.v_spur = v + 1; if (bereitS) bild("p", "spur", v); return; }
    var alt = W[id];
    W[id] = v;
    if (alt === v) return;
    if (PLAN_PARAMETER[id]) plaeneVerwerfen();
    if (id === "v_skala" || id === "v_grundton" || id === "v_okt") skalaGeaendert();
    if (id === "v_bend") { mpeEinrichten(); skalaGeaendert(); }
    if (id === "v_folgen") link.folgen(v >= 0.5);
    if (id === "v_lauf" && v < 0.5) stimmenAus("p");
    if (id.indexOf("v_stumm") === 0 && v >= 0.5) stimmenAus("p", Number(id.charAt(7)) - 1);
    if (bereitS) {
        if (id === "v_fa" || id === "v_fb") bild("p", "fenster", pv("v_fa", 0) + " " + pv("v_fb", 100));
        if (id.indexOf("v_stumm") === 0) bild("p", "stumm", stummText());
        bild("p", "skala", skalaText());
        bild("p", "folge", link.text(skalaText()));
        bild("p", "harfe", harfeBreite());
    }
}
function p(id, v) { return sicher(pHandler)(id, v); }

// --- presets --------------------------------------------------------------------------------
function pwahl(i) {
    return sicher(function (i) {
        i = Math.round(Number(i));
        var e = PRESETS.werk[i];
        if (!e) return;
        presetNr = i;
        presetName = (e.ge || e.g) + " \u00b7 " + (e.ne || e.n);
        PRESET_PARAMETER.forEach(function (id) {
            var v = e.w.hasOwnProperty(id) ? e.w[id] : PRESETS.std[id];
            schreibe(id, v);
            pHandler(id, v);
        });
        aufnahmeAbbrechen();
        stimmenAus("p");
        for (var k = 0; k < 4; k++) {
            var d = spurDecode(e.sp[k] || "M10000");
            spurSpeichern(k, d);
            rueck[k] = null;
            ursprung[k] = letzterTick === null ? 0 : letzterTick;
        }
        plaeneVerwerfen();
        if (bereitS) bildfrischHandler();
    })(i);
}

// --- link -----------------------------------------------------------------------------------
var link = new VyxVerbindung({
    sender: "VYX_Quellin", ausgang: 1, nurWendril: false,
    folgt: function () { return pv("v_folgen", 1) >= 0.5; },
    stumm: function (v) { for (var i = 1; i <= 4; i++) { schreibe("v_stumm" + i, v); pHandler("v_stumm" + i, v); } },
    geaendert: function () {
        skalaGeaendert();
        if (bereitS) { bild("p", "skala", skalaText()); bild("p", "folge", link.text(skalaText())); bild("p", "harfe", harfeBreite()); }
    }
});

// --- inlets ---------------------------------------------------------------------------------
var bang = sicher(function () {
    if (bereitS) return;
    KONFIG.params.forEach(function (q) {
        var v = patcher.getnamed(q.id).getvalueof();
        if (typeof v === "number" && v === v) pHandler(q.id, v);
    });
    spurenLaden();
    bereitS = true;
    mpeEinrichten();
    link.start();
    taktHoererMelden();
    bildfrischHandler();
});
var pos = sicher(function (n) {
    if (!bereitS) return;
    n = Math.round(Number(n));
    if (n !== n) return;
    if (!laeuft && !stopGemeldet) laeuft = true;
    var k = n + laufVersatz;
    // A position behind the last one (a host loop's return) goes on at the next tick: the
    // tick it stands for has not been played yet.
    if (letzterTick !== null && k < letzterTick) { laufVersatz += letzterTick + 1 - k; k = letzterTick + 1; }
    var von;
    if (letzterTick === null || k - letzterTick > TPB) {
        for (var i = 0; i < 4; i++) ursprung[i] = k;
        plaeneVerwerfen();
        stimmenAus("p");
        von = k;
    } else von = Math.max(letzterTick + 1, k - MAX_NACHHOLEN);
    posZeit = __now;
    for (var t = von; t <= k; t++) {
        letzterTick = t;
        tickSchritt(t, k);
    }
    letzterTick = k;
});
var run = sicher(function (v) {
    var an = Number(v) !== 0;
    link.run(an);
    if (an) { laeuft = true; stopGemeldet = false; return; }
    laeuft = false;
    stopGemeldet = true;
    letzterTick = null;
    if (aufnahme) { aufnahmeAbbrechen(); status("Recording stopped with the transport."); }
    stimmenAus("p");
    if (bereitS) kopfBild();
});
var tempo = sicher(function (b) { b = Number(b); if (b > 0 && b < 2000) { bpm = b; link.tempo(b); } });
var zeit = sicher(function (z, n) {
    z = Math.round(Number(z)); n = Math.round(Number(n));
    if (z >= 1 && z <= 32 && (n === 1 || n === 2 || n === 4 || n === 8 || n === 16 || n === 32)) { zaehler = z; nenner = n; }
});
var msg_int = sicher(function (b) {
    b = Number(b) & 255;
    if (b >= 0xF8) return;
    if (b >= 0xF0) { midiStatus = 0; midiErst = -1; return; }
    if (b >= 0x80) { midiStatus = b; midiErst = -1; return; }
    if (midiStatus === 0) return;
    var art = midiStatus & 0xF0;
    if (art === 0xC0 || art === 0xD0) return;
    if (midiErst < 0) { midiErst = b; return; }
    var taste = midiErst, vel = b;
    midiErst = -1;
    if (art === 0x90 && vel > 0) tasteAn(taste);
    else if (art === 0x80 || art === 0x90) tasteAus(taste);
});
function tasteAn(k) {
    if (gehalteneTasten.indexOf(k) < 0) gehalteneTasten.push(k);
    if (pv("v_eingang", 0) < 0.5) return;
    if (pv("v_taste", 0) >= 0.5) {
        var v = klemme(k - 60, -24, 24);
        if (v !== tastenVersatz) { tastenVersatz = v; plaeneVerwerfen(); }
    }
    if (pv("v_lauf", 1) < 0.5) { schreibe("v_lauf", 1); pHandler("v_lauf", 1); }
}
function tasteAus(k) {
    var i = gehalteneTasten.indexOf(k);
    if (i >= 0) gehalteneTasten.splice(i, 1);
    if (pv("v_eingang", 0) < 0.5 || gehalteneTasten.length || pv("v_haelt", 0) >= 0.5) return;
    schreibe("v_lauf", 0);
    pHandler("v_lauf", 0);
}
var fronwy = sicher(function () {
    var a = Array.prototype.slice.call(arguments);
    if (String(a[0]) === "stimmung") {
        var c = Number(a[a.length - 1]);
        if (c === c && c >= -1200 && c <= 1200 && c !== stimmungCent) { stimmungCent = c; skalaGeaendert(); }
        return;
    }
    if (String(a[0]) === "muster_frage") { musterFrage(a); return; }
    if (String(a[0]) === "preset") { presetWort(a); return; }
    if (String(a[0]) === "taktgeber") { taktGeber(a); return; }
    if (String(a[0]) === "puls") { taktPuls(a); return; }
    if (String(a[0]) === "frage" || String(a[0]) === "taktfrage") taktHoererMelden();
    if (String(a[0]) === "taktfrage") return;
    if (String(a[0]) === "muster_hol") { musterHol(a); return; }
    link.fronwy(a);
});

// A leader's preset word ("preset <id> <in> <target> <number>"), while following: the
// factory preset applies at the announced tick.
function presetWort(a) {
    if (!link.o.folgt()) return;
    var id = vyxZahl(a[1]), vorlauf = vyxZahl(a[2]), ziel = String(a[3]), n = vyxZahl(a[4]);
    if (ziel !== "*" && ziel !== "VYX_Quellin") return;
    if (!(n >= 0 && n < PRESETS.werk.length && n % 1 === 0)) return;
    link.ankuendigen("preset", String(n), link.istWendril(id) ? vorlauf : 0, function () { pwahl(n); });
}

// --- note export ------------------------------------------------------------------------------
// Other devices ask for the tracks' notes ("muster_frage"), then fetch one track or all
// ("muster_hol"): pass 0 of each, repeated to the longest track, as key, velocity and cents.
function taktBeats() { return zaehler * 4 / nenner; }
function musterFrage(a) {
    var frager = Number(a[1]);
    if (frager !== frager || frager === link.id) return;
    var voll = [];
    for (var i = 0; i < 4; i++) if (spuren[i]) voll.push(i);
    voll.forEach(function (i) {
        link.senden("muster_da", link.id, frager, i, "VYX_Quellin", "Quellin_track_" + (i + 1),
                    Math.max(1, Math.ceil(spuren[i].len / taktBeats())));
    });
    if (voll.length > 1) {
        var lang = Math.max.apply(null, voll.map(function (i) { return spuren[i].len; }));
        link.senden("muster_da", link.id, frager, -1, "VYX_Quellin", "Quellin_all_tracks", Math.max(1, Math.ceil(lang / taktBeats())));
    }
}
function musterHol(a) {
    var frager = Number(a[1]), ziel = Number(a[2]), spur = Number(a[3]);
    if (frager !== frager || ziel !== link.id) return;
    var gewaehlt = [];
    for (var i = 0; i < 4; i++) if (spuren[i] && (spur === -1 || spur === i)) gewaehlt.push(i);
    if (!gewaehlt.length) return;
    var lang = 0;
    gewaehlt.forEach(function (k) { lang = Math.max(lang, passLaenge(spuren[k])); });
    lang = klemme(Math.ceil(lang / TPB) * TPB, 192, 6144);
    var noten = [], sk = skala();
    gewaehlt.forEach(function (k) {
        var lt = passLaenge(spuren[k]), plan = planBerechnen(k, 0);
        for (var w = 0; w < lang; w += lt)
            plan.forEach(function (n) {
                if (w + n.s >= lang) return;
                var h = falten(tonhoehe(n.d, sk)), taste = klemme(Math.round(h), 0, 127);
                noten.push([w + n.s, Math.max(12, n.l), taste, klemme(Math.round(20 + 107 * n.y), 1, 127),
                            klemme(Math.round((h - taste) * 100), -50, 50)]);
            });
    });
    noten.sort(function (x, y) { return x[0] - y[0] || x[2] - y[2]; });
    noten = noten.slice(0, 512);
    var worte = ["muster", link.id, frager, "VYX_Quellin", lang, noten.length];
    noten.forEach(function (n) { worte.push(n[0], n[1], n[2], n[3], n[4]); });
    worte.push(mod(Math.round(sk.grund), 12));
    link.senden.apply(link, worte);
}
var bildfrisch = sicher(bildfrischHandler);
// The sequencer page asks every view's script for its pictures with "action sync".
var action = sicher(function (was) { if (String(was) === "sync" && bereitS) bildfrischHandler(); });
var editoroffen = sicher(bildfrischHandler);
var harfe = sicher(harfeHandler);
var aufnehmen = sicher(function (i) {
    var k = klemme(Math.round(Number(i)), 0, 3);
    if (k !== k) k = pv("v_spur", 1) - 1;
    if (aufnahme) { aufnahmeAbbrechen(); status("Recording cancelled."); return; }
    aufnahmeStarten(k, false);
});
var ueberspielen = sicher(function () {
    if (aufnahme) { aufnahmeAbbrechen(); return; }
    aufnahmeStarten(pv("v_spur", 1) - 1, true);
});
var waehleSpur = sicher(function (i) { spurwahl(Number(i) + 1); });
var spurwahl = sicher(function (i) {
    i = klemme(Math.round(Number(i)), 1, 4);
    if (i !== i) return;
    W.v_spur = i;
    patcher.getnamed("v_spur").message("float", i - 1);
    if (bereitS) bild("p", "spur", i - 1);
});
var loeschen = sicher(function () {
    var i = pv("v_spur", 1) - 1;
    rueck[i] = spurEncode(spuren[i]);
    stimmenAus("p", i);
    spurSpeichern(i, null);
    spurVomNutzer[i] = true;
});
var rueckgaengig = sicher(function () {
    var i = pv("v_spur", 1) - 1;
    if (rueck[i] === null) { status("Nothing to undo on track " + (i + 1) + "."); return; }
    var jetzt = spurEncode(spuren[i]);
    stimmenAus("p", i);
    spurSpeichern(i, spurDecode(rueck[i]));
    rueck[i] = jetzt;
});
var fenster = sicher(function (a, b) {
    a = klemme(Math.round(Number(a)), 0, 100); b = klemme(Math.round(Number(b)), 0, 100);
    if (a !== a || b !== b) return;
    if (b < a) { var t = a; a = b; b = t; }
    schreibe("v_fa", a); pHandler("v_fa", a);
    schreibe("v_fb", b); pHandler("v_fb", b);
});
var kat = sicher(function (k) {
    k = Math.round(Number(k));
    if (k >= 0 && k < __QUELLIN.skalen.kategorien.length) { katWahl = k; katBild(); }
});
var pschritt = sicher(function (s) {
    var n = PRESETS.werk.length, i = presetNr < 0 ? (Number(s) > 0 ? 0 : n - 1) : mod(presetNr + Math.round(Number(s)), n);
    pwahl(i);
});
var pname = sicher(function () { bild("p", "pname", Array.prototype.slice.call(arguments).join(" ")); });
var pspeichern = sicher(function () { status("Presets not saved: device path unknown."); });
var ploeschen = sicher(function () { status("Presets not saved: device path unknown."); });
var qsvalue = sicher(function () { bild("qsrest", qsGesehen ? 0 : 1); });
var qsgesehen = sicher(function () { qsGesehen = 1; bild("qsrest", 0); });
// 128 tuning offsets in cents of the keys (MTS-ESP), for Tuning 1.
var mts = sicher(function () {
    if (arguments.length !== 128) { status("Error: a tuning table needs 128 values, not " + arguments.length + "."); return; }
    var t = [];
    for (var i = 0; i < 128; i++) {
        var v = Number(arguments[i]);
        if (v !== v || Math.abs(v) > 12800) { status("Error: tuning value " + i + " is not a number of cents."); return; }
        t.push(v);
    }
    mtsTabelle = t;
});
var mtsplay = sicher(function () {
    if (arguments.length !== 128) { status("Error: a playable-key table needs 128 flags, not " + arguments.length + "."); return; }
    var f = [];
    for (var i = 0; i < 128; i++) f.push(Number(arguments[i]) ? 1 : 0);
    mtsSpielbar = f;
});
var notifydeleted = sicher(function () {
    panik();
    link.senden("folgeweg", link.id);
    link.senden("weg", link.id);
});
