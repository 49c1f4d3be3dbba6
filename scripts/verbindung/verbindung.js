// Leader link of the device scripts: learns the leaders on the bus from their words,
// chooses the one to follow and hands its scale to the device at the tick where it
// applies. One instance per device script; the device passes its bus words in through
// fronwy, its positions through pos, and reads the scale it should use from fremd.

// The engine host announces lead times ("in") in ticks of 1/192 quarter note, the same
// ticks as the positions: this is the one place where they are read.
var VYX_VORLAUF_PRO_BEAT = 192;
var VYX_TICKS_PRO_BEAT = 192;

function vyxStufen(c, per) {
    var s = [0], letzt = 0;
    for (var i = 0; i < c.length; i++) {
        var x = c[i];
        if (x > letzt + 1e-9 && x < per - 1e-9) {
            s.push(x);
            letzt = x;
        }
    }
    s.push(per);
    return s;
}

function vyxZahl(x) {
    return typeof x === "number" ? x : (typeof x === "string" && x !== "" && isFinite(Number(x)) ? Number(x) : NaN);
}

function vyxText(x) {
    return String(x === undefined ? "" : x).replace(/_/g, " ");
}

// o: sender (name on the bus), ausgang (outlet of the bus words), nurWendril (follow the
// engine host's leader only), ersetzen (see ankuendigen), stumm(v) (the device's mute),
// geaendert() (scale or state changed), folgt() (Follow is on), spur (a fixed track name
// to report instead of the host's).
function VyxVerbindung(o) {
    this.o = o;
    this.id = (Math.floor(Math.random() * 1e9) ^ (Date.now() & 0xFFFF)) >>> 0;
    this.leiter = {};
    this.wendril = null;
    this.abschnitt = 1;
    this.abschnitte = 1;
    this.label = "";
    this.geantwortet = false;
    this.gewaehlt = null;
    this.fremd = null;
    this.fremdSchluessel = "";
    this.warte = [];
    this.nK = -1;
    this.laeuft = false;
    this.bpm = 120;
    this.spur = "";
    this.gemeldet = "";
    this.frageZeit = -1;
    var self = this;
    this.frageTask = new Task(function () { self.frage(); });
    this.pruefTask = new Task(function () { self.aufraeumen(); });
    this.wendrilTask = new Task(function () {
        if (!self.geantwortet && self.wendril !== null) {
            self.wendril = null;
            self.wahl();
        }
    });
    this.spurTask = new Task(function () { self.spurLesen(false); });
    this.spurTask.interval = 2500;
    this.fallTask = new Task(function () { self.faellige(Infinity); });
}

VyxVerbindung.prototype.senden = function () {
    var a = [this.o.ausgang];
    for (var i = 0; i < arguments.length; i++) a.push(arguments[i]);
    outlet(...a);
};

VyxVerbindung.prototype.start = function () {
    this.spurLesen(true);
    this.frageTask.schedule(400);
    this.spurTask.repeat();
};

VyxVerbindung.prototype.spurLesen = function (erzwingen) {
    var n = "";
    try {
        var a = new LiveAPI("this_device");
        var t = new LiveAPI(String(a.path).replace(/ devices \d+$/, ""));
        var v = t.get("name");
        n = v ? String(v[0]) : "";
    } catch (e) {
        n = "";
    }
    if (this.o.spur !== undefined) n = String(this.o.spur);
    n = n.replace(/[ ,;]/g, "_");
    if (n !== this.spur || erzwingen) {
        this.spur = n;
        if (!erzwingen) this.melden(true);
    }
};

VyxVerbindung.prototype.frage = function () {
    if (!this.o.folgt()) return;
    this.frageZeit = __now;
    this.geantwortet = false;
    this.senden("frage", this.id);
    this.pruefTask.schedule(1500);
    this.wendrilTask.schedule(3000);
};

VyxVerbindung.prototype.aufraeumen = function () {
    var geaendert = false;
    for (var k in this.leiter) {
        var e = this.leiter[k];
        if (e.zeit < this.frageZeit && !(k === String(this.wendril) && this.geantwortet)) {
            delete this.leiter[k];
            geaendert = true;
        }
    }
    if (geaendert) this.wahl();
};

// Follow switched on or off.
VyxVerbindung.prototype.folgen = function (an) {
    if (an) {
        this.frageTask.schedule(0);
    } else {
        this.verwerfen();
    }
    this.wahl();
};

VyxVerbindung.prototype.verwerfen = function () {
    this.warte = [];
    this.fallTask.cancel();
};

VyxVerbindung.prototype.run = function (an) {
    this.laeuft = !!an;
    if (!this.laeuft) this.verwerfen();
};

VyxVerbindung.prototype.tempo = function (bpm) {
    if (bpm > 0) this.bpm = bpm;
};

// Every change due up to tick n applies before the device plays tick n.
VyxVerbindung.prototype.pos = function (n) {
    this.nK = n;
    this.faellige(n);
};

VyxVerbindung.prototype.faellige = function (n) {
    while (this.warte.length > 0 && this.warte[0].tick <= n) {
        var w = this.warte.shift();
        w.fn();
    }
    if (this.warte.length === 0) this.fallTask.cancel();
};

// Runs fn now, or at the tick `vorlauf` ticks (of VYX_VORLAUF_PRO_BEAT) after the current
// position while the transport runs. A change with the key of a pending one waits behind
// it, so a repeated announcement cannot pull a section change forward. The key is the
// kind and its content; with o.ersetzen the kind alone, and a new announcement with its
// own lead time replaces the pending one unless both are the same.
VyxVerbindung.prototype.ankuendigen = function (art, inhalt, vorlauf, fn) {
    var schluessel = this.o.ersetzen ? art : art + "|" + inhalt;
    var mitVorlauf = vorlauf > 0 && this.laeuft && this.nK >= 0;
    var ticks = mitVorlauf ? Math.max(1, Math.round(vorlauf * VYX_TICKS_PRO_BEAT / VYX_VORLAUF_PRO_BEAT)) : 0;
    for (var i = 0; i < this.warte.length; i++) {
        var alt = this.warte[i];
        if (alt.schluessel !== schluessel) continue;
        if (!this.o.ersetzen || !mitVorlauf || (alt.tick === this.nK + ticks && alt.inhalt === inhalt)) return;
        this.warte.splice(i, 1);
        break;
    }
    if (!mitVorlauf) {
        fn();
        return;
    }
    var w = { tick: this.nK + ticks, schluessel: schluessel, inhalt: inhalt, fn: fn };
    var j = 0;
    while (j < this.warte.length && this.warte[j].tick <= w.tick) j++;
    this.warte.splice(j, 0, w);
    var ms = Math.round(vorlauf / VYX_VORLAUF_PRO_BEAT * 60000 / this.bpm) + 30;
    if (!this.fallTask.running || j === 0) this.fallTask.schedule(ms);
};

VyxVerbindung.prototype.istWendril = function (id) {
    return this.wendril !== null && Number(id) === Number(this.wendril);
};

VyxVerbindung.prototype.fronwy = function (a) {
    var wort = String(a[0]);
    var id = vyxZahl(a[1]);
    if (id !== id || id === this.id) return;
    var self = this;
    if (wort === "leiter") this.leiterWort(a);
    else if (wort === "leiterweg") {
        delete this.leiter[String(id)];
        this.wahl();
    } else if (wort === "wendril") {
        var ab = vyxZahl(a[2]), an = vyxZahl(a[3]);
        if (!(ab >= 1 && an >= 1)) return;
        if (!this.istWendril(id) && this.wendril !== null) this.verwerfen();
        this.wendril = id;
        this.abschnitt = ab;
        this.abschnitte = an;
        this.label = vyxText(a[4]);
        this.geantwortet = true;
        this.wahl();
    } else if (wort === "wechsel") {
        if (!this.istWendril(id) || !this.o.folgt()) return;
        var pc = vyxZahl(a[4]), okt = vyxZahl(a[5]), n = vyxZahl(a[8]);
        if (!(pc >= 0 && pc <= 11 && pc % 1 === 0 && okt % 1 === 0 && n >= 1 && n <= 128)) return;
        var c = [];
        for (var i = 0; i < n; i++) {
            var x = vyxZahl(a[9 + i]);
            if (x !== x) return;
            c.push(x);
        }
        if (c.length && c[0] === 0) c.shift();
        var grund = Math.max(0, Math.min(127, 12 * (okt + 2) + pc));
        this.ankuendigen("s", grund + "|" + c.join(","), vyxZahl(a[2]), function () {
            var e = self.leiter[String(id)] || (self.leiter[String(id)] = { id: id, t0: 0, rolle: 3, zeit: __now });
            e.grund = grund;
            e.per = c[c.length - 1];
            e.c = c;
            e.name = n + "-note scale";
            self.wahl();
        });
    } else if (wort === "grund") {
        if (!this.o.folgt()) return;
        var e0 = this.leiter[String(id)];
        if (!e0 || !(this.istWendril(id) || (this.gewaehlt && this.gewaehlt.id === id))) return;
        var pc2 = vyxZahl(a[3]), okt2 = vyxZahl(a[4]);
        if (!(pc2 >= 0 && pc2 <= 11 && pc2 % 1 === 0 && okt2 === Math.floor(okt2))) return;
        var g = Math.max(0, Math.min(127, 12 * (okt2 + 2) + pc2));
        this.ankuendigen("g", String(g), this.istWendril(id) ? vyxZahl(a[2]) : 0, function () {
            var e = self.leiter[String(id)];
            if (e) {
                e.grund = g;
                self.wahl();
            }
        });
    } else if (wort === "stumm") {
        if (!this.o.folgt()) return;
        var ziel = String(a[3]), v = vyxZahl(a[4]);
        if (ziel !== "*" && ziel !== this.o.sender) return;
        if (v !== 0 && v !== 1) return;
        this.ankuendigen("m", String(v), this.istWendril(id) ? vyxZahl(a[2]) : 0, function () { self.o.stumm(v); });
    } else if (wort === "weg") {
        delete this.leiter[String(id)];
        if (this.istWendril(id)) {
            this.wendril = null;
            this.verwerfen();
        }
        this.wahl();
    } else if (wort === "frage") {
        this.spurLesen(false);
        this.melden(true);
    }
};

VyxVerbindung.prototype.leiterWort = function (a) {
    var id = vyxZahl(a[1]), t0 = vyxZahl(a[2]), rolle = vyxZahl(a[3]), art = vyxZahl(a[4]);
    var vorlauf = vyxZahl(a[5]), grund = vyxZahl(a[6]), per = vyxZahl(a[7]), n = vyxZahl(a[8]);
    if (!(n >= 1 && n <= 128 && n % 1 === 0) || (art !== 0 && art !== 1)) return;
    if (t0 !== t0 || rolle !== rolle || grund !== grund || per !== per || vorlauf !== vorlauf) return;
    if (this.o.nurWendril && !this.istWendril(id)) return;
    var c = [];
    for (var i = 0; i < n; i++) {
        var x = vyxZahl(a[9 + i]);
        if (x !== x) return;
        c.push(x);
    }
    if (this.istWendril(id) && c.length > 1 && c[0] === 0) c.shift();
    var worte = { quelle: vyxText(a[9 + n]), spur: vyxText(a[10 + n]), name: vyxText(a[11 + n]) };
    var k = String(id), self = this, alt = this.leiter[k];
    var setzen = function () {
        var e = self.leiter[k] || (self.leiter[k] = { id: id });
        e.t0 = t0;
        e.rolle = rolle;
        e.art = art;
        e.grund = Math.max(0, Math.min(127, Math.round(grund)));
        e.per = per;
        e.c = c;
        e.quelle = worte.quelle;
        e.spur = worte.spur;
        e.name = worte.name;
        e.zeit = __now;
        self.wahl();
    };
    if (alt) alt.zeit = __now;
    var v = this.istWendril(id) && alt ? vorlauf : 0;
    this.ankuendigen("l|" + k, grund + "|" + per + "|" + c.join(","), v, setzen);
};

VyxVerbindung.prototype.wahl = function () {
    var bester = null;
    if (this.o.folgt()) {
        if (this.wendril !== null && this.leiter[String(this.wendril)]) bester = this.leiter[String(this.wendril)];
        else if (!this.o.nurWendril) {
            for (var k in this.leiter) {
                var e = this.leiter[k];
                if (!e.c) continue;
                if (bester === null) { bester = e; continue; }
                var a = e.rolle === 3 ? 0 : 1, b = bester.rolle === 3 ? 0 : 1;
                if (a < b || (a === b && (e.t0 < bester.t0 || (e.t0 === bester.t0 && e.id < bester.id)))) bester = e;
            }
        }
    }
    this.gewaehlt = bester;
    if (bester && bester.c) {
        var schluessel = bester.id + "|" + bester.grund + "|" + bester.per + "|" + bester.c.join(",");
        if (schluessel !== this.fremdSchluessel && bester.per > 0 && bester.c[bester.c.length - 1] > 0) {
            this.fremdSchluessel = schluessel;
            this.fremd = {
                grund: bester.grund, per: bester.per, stufen: vyxStufen(bester.c, bester.per),
                name: bester.name || "", quelle: this.istWendril(bester.id) ? "VYX Tessick" : vyxText(bester.quelle)
            };
        }
    } else {
        this.fremd = null;
        this.fremdSchluessel = "";
    }
    this.melden(false);
    if (this.o.geaendert) this.o.geaendert();
};

VyxVerbindung.prototype.melden = function (erzwingen) {
    var jetzt = this.gewaehlt ? this.gewaehlt.id + "|" + this.spur : "";
    if (jetzt === this.gemeldet && !erzwingen) return;
    if (this.gewaehlt) this.senden("folger", this.gewaehlt.id, this.id, this.o.sender, this.spur);
    else if (this.gemeldet !== "") this.senden("folgeweg", this.id);
    this.gemeldet = jetzt;
};

// The scale in use while following, or null: {grund, per, stufen (0 .. per), name, quelle}.
VyxVerbindung.prototype.skala = function () {
    return this.o.folgt() ? this.fremd : null;
};

var VYX_TONNAMEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];

// The link state as the page shows it.
VyxVerbindung.prototype.text = function (eigene) {
    if (!this.o.folgt()) return "Own scale \u00b7 " + eigene;
    var f = this.fremd;
    if (!f) return "No Tessick \u00b7 " + eigene;
    return "Follows " + f.quelle + " \u00b7 " + VYX_TONNAMEN[f.grund % 12] + " " + f.name;
};
