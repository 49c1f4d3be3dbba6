// mervok: a two-handed piano of blues and gospel forms in a 12/8 feel. A bar of the
// 4/4 transport is twelve steps of 64 ticks; the left hand plays its pattern's tokens on
// the steps of its mask, the right hand calls on its steps and the choir answers on
// others. MIDI on channel 1 from the host position (192 ticks a beat).

var TON = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
var SCHRITT = 64, SCHRITTE = 12, SPAET = 24;
var STIL_STAB = 0, STIL_CRUSH = 1, STIL_TREMOLO = 2, STIL_BLOCK = 3, STIL_AMEN = 4, STIL_COMP = 5;
var STIL_ROLL = 6, STIL_RUN = 7, STIL_SIXTHS = 8, STIL_RIFF = 9;
var LINKS_SLOW_DRAG = 9;
// The device has no seed of its own: its chance is a fixed function of the step.
var MERVOK_SAAT = 3;
// Kinds of a page hit, per hand.
var HIT_LINKS = 0, HIT_RUF = 1, HIT_CHOR = 2, HIT_STOPP = 3;

var PARAMS = [
    { id: "form", name: "Form", min: 0, max: 11, init: 0 },
    { id: "left", name: "Left Pattern", min: 0, max: 9, init: 0 },
    { id: "right", name: "Right Style", min: 0, max: 9, init: 0 },
    { id: "feel", name: "Feel", min: 0, max: 1, init: 0 },
    { id: "heat", name: "Heat", min: 0, max: 100, init: 35 },
    { id: "crush", name: "Crush", min: 0, max: 100, init: 40 },
    { id: "choir", name: "Choir", min: 0, max: 100, init: 50 },
    { id: "layback", name: "Lay Back", min: 0, max: 100, init: 20 },
    { id: "dyn", name: "Dynamics", min: 0, max: 100, init: 60 },
    { id: "length", name: "Length", min: 10, max: 100, init: 70 },
    { id: "balance", name: "Balance", min: 0, max: 100, init: 50 },
    { id: "octave", name: "Octave", min: 0, max: 4, init: 2 },
    { id: "key", name: "Key", min: 0, max: 11, init: 0 },
    { id: "lsemi", name: "Left Semi", min: -24, max: 24, init: 0 },
    { id: "rsemi", name: "Right Semi", min: -24, max: 24, init: 0 },
    { id: "preset", name: "Preset", min: 0, max: 72, init: 0 },
    { id: "mute", name: "Mute", min: 0, max: 1, init: 0 },
    { id: "g_folgen", name: "Follow Tessick", min: 0, max: 1, init: 1 }
];

var settings = {};
var BEREICH = {};
PARAMS.forEach(function (q) { settings[q.id] = q.init; BEREICH[q.id] = q; });

var ready = false, aktiv = 1, laeuft = false, bpm = 120, phase = -1;
var nutzerSeitStart = false, gespeichert = "", letzterStatus = "";
var masks = { L: Mervok.leftMask(0), R: Mervok.rightMask(0), S: [] };
for (var si = 0; si < 16; si++) masks.S.push(0);
gespeichert = Mervok.encode(masks);

function mod(a, b) { return ((a % b) + b) % b; }
function zufall(g, k1, k2) { return vyxHash(MERVOK_SAAT, g, k1, k2 || 0); }
function ganz(id) { return Math.round(settings[id]) | 0; }

var link = new VyxVerbindung({
    sender: "VYX_Mervok", ausgang: 3, nurWendril: false,
    folgt: function () { return settings.g_folgen >= 0.5; },
    stumm: function (v) { edit("mute", v); },
    geaendert: function () { if (ready) sendState(); }
});

// --- harmony ----------------------------------------------------------------------------
var QUAL_BUCHSTABE = { d: 0, m: 1, M: 2, o: 3 };

function formZeile() { return Mervok.FORMS[ganz("form")] || Mervok.FORMS[0]; }

// The bars of the form: {iv (semitones above the key), q (quality index)}.
function formTakte() {
    var t = formZeile()[1].split(" "), l = [];
    for (var i = 0; i < t.length; i++) l.push({ iv: parseInt(t[i], 10), q: QUAL_BUCHSTABE[t[i].charAt(t[i].length - 1)] });
    return l;
}

// Key and mode in use: the leader's root while following, minor when its scale holds a
// minor and no major third.
function tonart() {
    var f = link.skala();
    if (f) {
        var pcs = {};
        for (var i = 0; i < f.stufen.length - 1; i++) pcs[mod(Math.round(f.stufen[i] * 1200 / f.per / 100), 12)] = 1;
        return { grund: mod(Math.round(f.grund), 12), moll: !!pcs[3] && !pcs[4], name: f.name || "Tessick scale", pcs: pcs };
    }
    return { grund: ganz("key"), moll: false, name: formZeile()[0], pcs: null };
}

// The chord of bar b (counted from the start): root pitch class and quality.
function akkordVon(b) {
    var takte = formTakte(), t = takte[mod(b, takte.length)], ta = tonart(), q = t.q;
    if (ta.moll && (q === 0 || q === 2) && (t.iv === 0 || t.iv === 5)) q = 1;
    return { pc: mod(ta.grund + t.iv, 12), q: q, Q: Mervok.QUALITAETEN[q].t };
}

function akkordName(a) { return TON[a.pc] + Mervok.QUALITAETEN[a.q].name; }

function stoppTakt(b) { return !!masks.S[mod(b, formTakte().length)]; }

function falten(p) { return vyxFalten(Math.round(p), 12); }

// The first pitch of class pc at or above a pitch.
function ueber(unten, pc) { return unten + mod(pc - unten, 12); }

function geschwindigkeit(hand, s, stopp) {
    var d = settings.dyn / 100, basis = hand === 0 ? (ganz("left") === LINKS_SLOW_DRAG ? 92 : 80) : 76, akz;
    if (stopp || s === 0 || s === 6) akz = 18 * d;
    else if (s === 3 || s === 9) akz = hand === 0 ? 6 * d : 15 * d;
    else akz = -10 * d;
    return basis + akz + 6 * settings.heat / 100;
}

function balance(hand) {
    var c = settings.balance - 50;
    if (hand === 0) return c <= 0 ? 1 - c / 200 : 1 - c / 100;
    return c >= 0 ? 1 + c / 200 : 1 + c / 100;
}

function uebersprungen(s) { return ganz("feel") === 1 && s % 3 === 1; }

// --- left hand --------------------------------------------------------------------------
function linksGrund(pc) { return 31 + mod(pc - 31, 12) + 12 * (ganz("octave") - 2); }

// Pitches of the left-hand token at step g (before the hand's shift), or null when the
// hand does not play there.
function linksHoehen(g) {
    var b = Math.floor(g / SCHRITTE), s = mod(g, SCHRITTE);
    if (stoppTakt(b)) return s === 0 ? [linksGrund(akkordVon(b).pc), linksGrund(akkordVon(b).pc) + 12] : null;
    if (!masks.L[s] || uebersprungen(s)) return null;
    var a = akkordVon(b), r = linksGrund(a.pc), tok = (Mervok.LEFT[ganz("left")] || Mervok.LEFT[0])[1].split(" ")[s];
    var naechster = linksGrund(akkordVon(b + 1).pc);
    var iv = { "1": 0, "3": a.Q[0], "5": a.Q[2], "6": a.Q[3], "7": a.Q[1], "8": 12 };
    if (tok === "A") return [naechster + (zufall(g, 31) < 0.5 ? -1 : 1)];
    if (tok === "U1" || tok === "U2" || tok === "U3") return [naechster - 4 + Number(tok.charAt(1))];
    if (tok === "C") return [r, r + a.Q[1], r + 12 + a.Q[0]];
    if (tok === "P") return [r, r + 12];
    var teile = tok.split("+"), l = [];
    for (var i = 0; i < teile.length; i++) l.push(r + (iv.hasOwnProperty(teile[i]) ? iv[teile[i]] : 0));
    return l;
}

// The next step after g where the left hand plays, at most 12 steps on, or -1.
function naechsterLinks(g) {
    for (var k = 1; k <= SCHRITTE; k++) if (linksHoehen(g + k)) return g + k;
    return -1;
}

function linkeHand(g, note) {
    var hoehen = linksHoehen(g);
    if (!hoehen) return;
    var s = mod(g, SCHRITTE), stopp = stoppTakt(Math.floor(g / SCHRITTE));
    var v = geschwindigkeit(0, s, stopp) + (zufall(g, 1) * 2 - 1) * 3;
    var nx = naechsterLinks(g), luecke = nx < 0 ? SCHRITTE : nx - g;
    var grenze = stopp ? 8 : ganz("left") === LINKS_SLOW_DRAG ? 6 : 4;
    var l = Math.max(18, Math.round(SCHRITT * Math.min(luecke, grenze) * settings.length / 100));
    var t = g * SCHRITT;
    for (var i = 0; i < hoehen.length; i++) note(t, hoehen[i], v, l, 0, stopp ? HIT_STOPP : HIT_LINKS);
    // A passing tone a semitone below the next played step, when there is room for it.
    if (!stopp && nx > 0 && luecke >= 2 && zufall(g, 2) < settings.heat / 100 * 0.35) {
        var ziel = linksHoehen(nx);
        note(nx * SCHRITT - SCHRITT / 2, ziel[0] - 1, v - 10, SCHRITT / 2 - 4, 0, HIT_LINKS);
    }
}

// --- right hand -------------------------------------------------------------------------
function rechtsBasis() { return 60 + 12 * (ganz("octave") - 2); }

// Pitches of the chord intervals, each the first of its class above the one before.
function stapeln(unten, pc, ivs) {
    var l = [], p = unten - 1;
    for (var i = 0; i < ivs.length; i++) { p = ueber(p + 1, pc + ivs[i]); l.push(p); }
    return l;
}

// Third and seventh stacked above the base, with ninth and thirteenth by chance.
function ruf(a, g, mitFarben) {
    var h = settings.heat / 100, ivs = [a.Q[0], a.Q[1]];
    if (mitFarben && zufall(g, 11) < 0.35 + 0.55 * h) ivs.push(a.Q[4]);
    if (mitFarben && zufall(g, 12) < 0.5 * h) ivs.push(a.Q[5]);
    return stapeln(rechtsBasis(), a.pc, ivs);
}

function rechteHand(g, note) {
    var b = Math.floor(g / SCHRITTE), s = mod(g, SCHRITTE), a = akkordVon(b), stil = ganz("right");
    var lang = Math.max(18, Math.round(SCHRITT * 2 * settings.length / 100));
    var t0 = g * SCHRITT;
    if (stoppTakt(b)) {
        if (s !== 0) return;
        var vs = geschwindigkeit(1, s, true) + (zufall(g, 3) * 2 - 1) * 3;
        var ls = Math.max(18, Math.round(SCHRITT * 8 * settings.length / 100));
        var st = stapeln(rechtsBasis(), a.pc, [a.Q[0], a.Q[1], a.Q[4]]);
        for (var i = 0; i < st.length; i++) note(t0, st[i], vs, ls, 1, HIT_STOPP);
        return;
    }
    if (uebersprungen(s)) return;
    var w = masks.R[s] | 0, v = geschwindigkeit(1, s, false) + (zufall(g, 3) * 2 - 1) * 3;
    if (stil === STIL_AMEN && w === 0 && s + 1 < SCHRITTE && masks.R[s + 1] === 1 && !uebersprungen(s + 1)) {
        // The IV chord passing into the call.
        var vier = mod(a.pc + 5, 12), r4 = ueber(rechtsBasis(), vier);
        var dreiklang = [r4, r4 + 4, r4 + 7];
        for (var k = 0; k < 3; k++) note(t0, dreiklang[k], v - 8, SCHRITT - 8, 1, HIT_RUF);
        return;
    }
    if (w === 2) {
        if (settings.choir <= 0) return;
        var chor = stapeln(72 + 12 * (ganz("octave") - 2), a.pc, [0, a.Q[0], a.Q[2]]);
        var lc = Math.max(18, Math.round(SCHRITT * 3 * settings.length / 100));
        for (var c = 0; c < 3; c++) note(t0, chor[c], 14 + 0.62 * settings.choir, lc, 1, HIT_CHOR);
        return;
    }
    if (w !== 1) return;
    var t = t0 + Math.round(24 * settings.layback / 100 * zufall(g, 4));
    var l = ruf(a, g, true), t3 = l[0], j;
    if (stil === STIL_RUN && s === 9) {
        // A descending lick over the last beat.
        var lick = [12, 10, 7, 6, 5, 3], top = ueber(rechtsBasis() + 12, a.pc);
        for (j = 0; j < lick.length; j++) note(t0 + 32 * j, top + lick[j] - 12, v - 2 * j, 28, 1, HIT_RUF);
        return;
    }
    if (stil === STIL_ROLL) {
        var okt = ueber(t3 + 1, a.pc);
        for (j = 0; j < 4; j++) note(t + 16 * j, j % 2 ? okt : t3, v - (j ? 6 : 0), 14, 1, HIT_RUF);
        return;
    }
    if (stil === STIL_RIFF) {
        var linie = [12, 10, 7, 10, 12, 15, 16, 15, 12, 10, 7, 3];
        note(t, ueber(rechtsBasis(), a.pc) + linie[s], v, Math.round(lang / 2), 1, HIT_RUF);
        return;
    }
    if (stil === STIL_SIXTHS) {
        var q5 = ueber(rechtsBasis(), a.pc + a.Q[2]);
        l = s % 2 ? [q5, q5 + (mod(a.Q[0] - a.Q[2], 12) || 12)] : [t3, ueber(t3 + 1, a.pc)];
    }
    if (stil === STIL_BLOCK) l.push(ueber(l[l.length - 1] + 1, a.pc));
    var dauer = stil === STIL_STAB || stil === STIL_COMP ? Math.round(lang * 0.5) : lang;
    if (stil === STIL_TREMOLO) dauer = SCHRITT / 2 - 4;
    for (j = 0; j < l.length; j++) note(t, l[j], v, dauer, 1, HIT_RUF);
    if (stil === STIL_TREMOLO)
        for (j = 0; j < l.length; j++) note(t + SCHRITT / 2, l[j], v - 10, dauer, 1, HIT_RUF);
    var gnade = (stil === STIL_CRUSH ? 0.6 : 0) + 0.4 * settings.crush / 100 + 0.15 * settings.heat / 100;
    if (zufall(g, 5) < gnade) note(t, t3 - 1, v - 16, 10, 1, HIT_RUF);
}

// --- one step ---------------------------------------------------------------------------
// The notes of step g: {t, p, v, l, hand, art}; each hand's shift applies last.
function schrittNoten(g) {
    var noten = [];
    function note(t, p, v, l, hand, art) {
        var semi = hand === 0 ? settings.lsemi : settings.rsemi;
        noten.push({
            t: Math.max(g * SCHRITT, Math.round(t)), p: falten(p + Math.round(semi)),
            v: Math.max(1, Math.min(127, Math.round(v * balance(hand)))), l: Math.max(1, Math.round(l)),
            hand: hand, art: art, s: mod(g, SCHRITTE)
        });
    }
    linkeHand(g, note);
    rechteHand(g, note);
    return noten;
}

var raster = new VyxRaster({
    schrittLaenge: function () { return SCHRITT; },
    spaet: function () { return SPAET; },
    schritt: function (g) {
        if (!spielbar()) return;
        var l = schrittNoten(g);
        for (var i = 0; i < l.length; i++) raster.einreihen(l[i]);
    },
    phase: function (g) {
        if (mod(g, SCHRITTE) !== phase) {
            phase = mod(g, SCHRITTE);
            if (ready) outlet(1, "phase", phase, mod(Math.floor(g / SCHRITTE), formTakte().length));
        }
    }
});

function allesAus() { raster.allesAus(); }
function spielbar() { return laeuft && aktiv && !(settings.mute >= 0.5); }
// Notes queued from the old masks do not sound after an edit; held ones ring out.
function wartendeVerwerfen() { raster.warte = []; }

// --- inlets -----------------------------------------------------------------------------
function pos(n) {
    var l = vyxPosition(n, link, raster, ready, laeuft), gesehen = {};
    for (var i = 0; i < l.length; i++) {
        var k = l[i].hand + "|" + l[i].s + "|" + l[i].art;
        if (gesehen[k]) continue;
        gesehen[k] = 1;
        outlet(1, "hit", l[i].hand, l[i].s, l[i].art);
    }
    if (l.length && ready) sendState();
}

function run(v) {
    laeuft = Number(v) !== 0;
    link.run(laeuft);
    if (!laeuft) raster.stop();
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

// Stores a value without its side effects (the masks stay); true when it changed.
function setValue(id, v) {
    v = vyxWert(BEREICH, id, v);
    if (v === null || settings[id] === v) return false;
    settings[id] = v;
    return true;
}

function p(id, v) {
    v = vyxWert(BEREICH, id, v);
    if (v === null) return;
    var alt = settings[id];
    settings[id] = v;
    var neu = Math.round(v) !== Math.round(alt);
    if (id === "g_folgen" && (alt >= 0.5) !== (v >= 0.5)) link.folgen(v >= 0.5);
    else if (id === "mute" && v >= 0.5) allesAus();
    else if ((id === "form" || id === "feel") && neu) allesAus();
    else if (id === "left" && neu) { masks.L = Mervok.leftMask(Math.round(v)); wartendeVerwerfen(); }
    else if (id === "right" && neu) { masks.R = Mervok.rightMask(Math.round(v)); wartendeVerwerfen(); }
    else if (id === "preset" && Math.round(v) >= 1) presetAnwenden(Math.round(v) - 1);
    if (ready) sendState();
}

function edit(id, v) { vyxEdit(BEREICH, id, v, p); }

function presetAnwenden(n) {
    var pr = Mervok.PRESETS[n];
    if (!pr) return;
    var form = ganz("form"), feel = ganz("feel");
    ["form", "left", "right", "feel", "heat", "crush", "choir", "layback"].forEach(function (k) { edit(k, pr[k]); });
    var L = Mervok.leftMask(pr.left), R = [], S = [], i;
    for (i = 0; i < pr.leftToggles.length; i++) if (pr.leftToggles[i] >= 0 && pr.leftToggles[i] < 12) L[pr.leftToggles[i]] ^= 1;
    for (i = 0; i < 12; i++) R.push(0);
    for (i = 0; i < 16; i++) S.push(0);
    for (i = 0; i < pr.rightCalls.length; i++) R[pr.rightCalls[i]] = 1;
    for (i = 0; i < pr.choirSteps.length; i++) R[pr.choirSteps[i]] = 2;
    for (i = 0; i < pr.stopBars.length; i++) S[pr.stopBars[i]] = 1;
    masks = { L: L, R: R, S: S };
    if (form !== ganz("form") || feel !== ganz("feel")) allesAus();
    else wartendeVerwerfen();
}

function anzeige() { letzterStatus = ""; }

function maskeGeaendert() {
    nutzerSeitStart = true;
    wartendeVerwerfen();
    sendState(true);
}

// Page: one step of a hand (left 0/1, right 0/1/2).
function lens(hand, step, wert) {
    var s = Math.round(Number(step)), w = Math.round(Number(wert));
    if (!(s >= 0 && s < SCHRITTE)) return;
    if (Number(hand) === 0 && (w === 0 || w === 1)) masks.L[s] = w;
    else if (Number(hand) === 1 && w >= 0 && w <= 2) masks.R[s] = w;
    else return;
    maskeGeaendert();
}

// Page: the next left pattern or right style.
function centre(hand) {
    if (Number(hand) === 0) edit("left", (ganz("left") + 1) % Mervok.LEFT.length);
    else if (Number(hand) === 1) edit("right", (ganz("right") + 1) % Mervok.RIGHT.length);
    else return;
    nutzerSeitStart = true;
    sendState(true);
}

// Page: a bar's stop flag.
function stopbar(bar) {
    var b = Math.round(Number(bar));
    if (!(b >= 0 && b < 16)) return;
    masks.S[b] = masks.S[b] ? 0 : 1;
    maskeGeaendert();
}

function action(name) {
    var i;
    if (name === "panic") allesAus();
    else if (name === "open") { outlet(1, "zeigen"); sendState(true); }
    else if (name === "sync") sendState(true);
    else if (name === "clear") {
        for (i = 0; i < 12; i++) { masks.L[i] = 0; masks.R[i] = 0; }
        for (i = 0; i < 16; i++) masks.S[i] = 0;
        maskeGeaendert();
    } else if (name === "reset") {
        masks = { L: Mervok.leftMask(ganz("left")), R: Mervok.rightMask(ganz("right")), S: [] };
        for (i = 0; i < 16; i++) masks.S.push(0);
        maskeGeaendert();
    }
}

function bang() {
    var t = new Task(init);
    t.schedule(150);
}

function init() {
    for (var i = 0; i < PARAMS.length; i++) {
        var q = PARAMS[i], w = patcher.getnamed(q.id).getvalueof();
        if (typeof w === "number" && w === w) settings[q.id] = w;
    }
    // Without loaded masks the hands start from the patterns the host holds.
    if (!nutzerSeitStart) {
        masks.L = Mervok.leftMask(ganz("left"));
        masks.R = Mervok.rightMask(ganz("right"));
    }
    ready = true;
    sendState(true);
    link.start();
}

// --- page -------------------------------------------------------------------------------
function sendState(erzwingen) {
    var ta = tonart(), f = link.skala(), takte = formTakte(), kacheln = [];
    for (var b = 0; b < takte.length; b++) kacheln.push(akkordName(akkordVon(b)));
    var takt = phase >= 0 && raster.zuletzt !== null ? mod(Math.floor(raster.zuletzt / (SCHRITT * SCHRITTE)), takte.length) : 0;
    var eigen = TON[ganz("key")] + " " + formZeile()[0];
    var pcs = [];
    if (ta.pcs) for (var k in ta.pcs) pcs.push(mod(Number(k) + ta.grund, 12));
    var text = JSON.stringify({
        settings: settings, masks: masks, running: laeuft, form: formZeile()[0],
        left: (Mervok.LEFT[ganz("left")] || Mervok.LEFT[0])[0], right: (Mervok.RIGHT[ganz("right")] || Mervok.RIGHT[0])[0],
        feel: Mervok.FEELS[ganz("feel")] || Mervok.FEELS[0], tiles: kacheln, bar: takt, chord: kacheln[takt],
        scaleName: ta.name, rootPc: ta.grund, minor: ta.moll, pcs: pcs,
        follow: { text: link.text(eigen), active: !!f, root: f ? f.grund : -1, scale: f ? f.stufen : [] }
    });
    if (text === letzterStatus && !erzwingen) return;
    letzterStatus = text;
    outlet(1, "state", text);
}
