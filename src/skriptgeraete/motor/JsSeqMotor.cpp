#include "JsSeqMotor.h"

#include "MotorHilfen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vyxvst
{
namespace
{
constexpr double zeitGrenzeSekunden = 1.5;
constexpr int64_t startFenster = 28800;   // 600 ms
constexpr int64_t uiAbstandNs = 30000000;

// Page capture of devices 0 to 6: their page data goes to outlet 1; keep the latest of
// each kind and the notes since the last fetch, capped while the page is closed.
constexpr const char* seitenFang = R"JS(
var __uiB = {}, __uiL = {}, __uiN = [];
(function () {
    var vor = outlet;
    outlet = function (n) {
        if (n === 1 && arguments.length > 1) {
            var k = arguments[1];
            if (k === "state" || k === "frame" || k === "catalogue") {
                __uiB[k] = arguments[2];
                if (k !== "frame") __uiL[k] = arguments[2];
            } else if (k === "phase") {
                __uiB.phase = Array.prototype.slice.call(arguments, 2);
            } else if (k === "slip") {
                __uiB.slip = arguments[2];
                __uiL.slip = arguments[2];
            } else if (k === "note") {
                if (__uiN.length < 400) __uiN.push(Array.prototype.slice.call(arguments, 2));
            } else if (k === "hit") {
                if (__uiN.length < 400) __uiN.push(Array.prototype.slice.call(arguments, 1));
            }
        }
        return vor(...Array.prototype.slice.call(arguments));
    };
})();
function __uiHole(v) {
    var r = {}, k;
    for (k in __uiB) r[k] = __uiB[k];
    if (v) for (k in __uiL) if (!(k in r)) r[k] = __uiL[k];
    if (__uiN.length) r.notes = __uiN;
    __uiB = {};
    __uiN = [];
    var t = JSON.stringify(r);
    return t === "{}" ? "" : t;
}
)JS";

// Page objects of morvane: its script hands every page message to the patcher object
// "editor"; the latest of each kind waits here for the next fetch, the walkers' ticks
// ("wt") as a capped list so that a closed page cannot make it grow.
constexpr const char* morvaneVorspann = R"JS(
var __uiB = {}, __uiW = [];
function __edIn(k) {
    var rest = Array.prototype.slice.call(arguments, 1);
    if (k === "wt") { if (__uiW.length < 200) __uiW.push(rest); }
    else if (k === "stufen" || k === "info" || k === "pst" || k === "pcat" || k === "lauf" || k === "prea") __uiB[k] = rest[0];
    else __uiB[k] = rest;
}
function __uiHole() {
    var r = {}, k;
    for (k in __uiB) r[k] = __uiB[k];
    if (__uiW.length) r.wt = __uiW;
    __uiB = {};
    __uiW = [];
    var t = JSON.stringify(r);
    return t === "{}" ? "" : t;
}
this.patcher = {
    filepath: "",
    getnamed: function (vn) {
        if (vn === "editor") return { valid: true, message: function () { __edIn.apply(null, arguments); }, subpatcher: function () { return null; } };
        if (vn === "mini" || vn === "status") return { valid: true, message: function () {} };
        if (vn === "p_morvane") return { valid: true,
            getvalueof: function () { return __werte.p_morvane === undefined ? "" : __werte.p_morvane; },
            message: function (m) { if (m === "set") __werte.p_morvane = Array.prototype.slice.call(arguments, 1).join(""); } };
        return { valid: true, getvalueof: function () { return __werte[vn]; },
                 message: function (m, v) { if (m === "set") __werte[vn] = v; } };
    }
};
)JS";

// Page objects shared by pellis and zintra: "mini" takes the page messages, "status" and
// "rec" their own texts, "p_<device>" the stored user data in pieces.
constexpr const char* vorspann89 = R"JS(
var __uiB = {}, __uiW = [], __uiS = [], __uiAn = {}, __uiAnNeu = false;
function __edIn(k) {
    var rest = Array.prototype.slice.call(arguments, 1);
    if (k === "schritt") { if (__uiW.length < 200) __uiW.push(rest); }
    else if (k === "spiel") { if (__uiS.length < 200) __uiS.push([arguments[1], arguments[2], __uiW.length]); }
    else if (k === "an") { __uiAn[arguments[1]] = Number(arguments[2]) + 1; __uiAnNeu = true; }
    else if (k === "los") { delete __uiAn[arguments[1]]; __uiAnNeu = true; }
    else __uiB[k] = rest;
}
function __uiHole() {
    var r = {}, k;
    for (k in __uiB) r[k] = __uiB[k];
    if (__uiW.length) r.wt = __uiW;
    if (__uiS.length) r.sp = __uiS;
    if (__uiAnNeu) { r.an = []; for (k in __uiAn) r.an.push(Number(k), __uiAn[k]); }
    __uiB = {};
    __uiW = [];
    __uiS = [];
    __uiAnNeu = false;
    var t = JSON.stringify(r);
    return t === "{}" ? "" : t;
}
this.patcher = {
    filepath: "",
    getnamed: function (vn) {
        if (vn === "mini") return { valid: true, message: function () { __edIn.apply(null, arguments); } };
        if (vn === "editor") return { valid: true, message: function () {}, subpatcher: function () { return null; } };
        if (vn === "status") return { valid: true, message: function (m, t) { if (m === "set") __uiB.status = String(t); } };
        if (vn === "rec") return { valid: true, message: function (m, v) { if (m === "set") __uiB.rec = v; } };
        if (vn === "p_pellis" || vn === "p_zintra") return { valid: true,
            getvalueof: function () { return __werte[vn] === undefined ? "" : __werte[vn]; },
            message: function (m) { if (m === "set") __werte[vn] = Array.prototype.slice.call(arguments, 1).join(""); } };
        return { valid: true, getvalueof: function () { return __werte[vn]; },
                 message: function (m, v) { if (m === "set") __werte[vn] = v; } };
    }
};
)JS";

// The characters of an encodeURIComponent text with "'" escaped: a stored blob of devices
// 7 to 9 is spliced into code only when it holds nothing else.
constexpr const char* blobZeichen = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%-_.!~*()";

std::string zahl10g(double x)
{
    char puffer[40];
    std::snprintf(puffer, sizeof puffer, "%.10g", x);
    return puffer;
}

double atofOder0(const std::vector<std::string>& a, size_t i) { return i < a.size() ? std::atof(a[i].c_str()) : 0.0; }
} // namespace

int64_t JsSeqMotor::samplesAus(double ms) { return static_cast<int64_t>(std::llround(ms * 48000.0 / 1000.0)); }

bool zustandsMitglied(const std::string& text, const std::string& name, std::string& wert)
{
    const std::string muster = "\"" + name + "\":\"";
    const size_t a = text.find(muster);
    if (a == std::string::npos)
        return false;
    const size_t anfang = a + muster.size();
    const size_t ende = text.find('"', anfang);
    if (ende == std::string::npos)
        return false;
    wert = text.substr(anfang, ende - anfang);
    return true;
}

bool nurZeichen(const std::string& text, size_t mindestens, const char* erlaubt)
{
    if (text.size() < mindestens)
        return false;
    for (char c : text)
        if (c == '\0' || std::strchr(erlaubt, c) == nullptr)
            return false;
    return true;
}

JsSeqMotor::JsSeqMotor(Geraet geraet) : skript(geraeteSkript(geraet))
{
    gruppe = JSContextGroupCreate();
    JSContextGroupSetExecutionTimeLimit(gruppe, zeitGrenzeSekunden, nullptr, nullptr);
    const int n = nummer();
    kontext = std::make_unique<JsKontext>(gruppe, 500, n >= 7 ? 1 : 3, 0);
    kontext->nachMidi = [this](int s, int a, int b) {
        // The outlet hands over whole triples; program change and channel pressure keep
        // their one data byte, so they go out as two-byte messages.
        const bool zwei = (s & 0xF0) == 0xC0 || (s & 0xF0) == 0xD0;
        ereignisse.push_back({stand_, static_cast<uint8_t>(zwei ? 2 : 3), static_cast<uint8_t>(s), static_cast<uint8_t>(a),
                              static_cast<uint8_t>(zwei ? 0 : b)});
    };
    kontext->nachBus = [this](const std::vector<JsWert>& w) {
        if (nachBus)
            nachBus(w);
    };
    kontext->ladeShim();
    kontext->setzeZahl("__rs", (n + 2) * 7919.0 + 370371.0);
    kontext->setzeZahl("__spur", 0);
    kontext->setzeZahl("__tempo", 120);
    kontext->setzeZahl("__laeuft", 0);
    if (n == 7)
        kontext->laden(morvaneVorspann, std::strlen(morvaneVorspann), "morvane prelude");
    else if (n == 8 || n == 9)
        kontext->laden(vorspann89, std::strlen(vorspann89), "device prelude");
    if (skript.code.empty())
        kontext->melde("laden " + skript.quellName + ": no script in this build");
    else
        bereit_ = kontext->laden(skript.code.data(), skript.code.size(), skript.quellName.c_str());
    if (bereit_ && n <= 6)
        kontext->auswerten(seitenFang);
}

JsSeqMotor::~JsSeqMotor()
{
    kontext.reset();
    if (gruppe)
        JSContextGroupRelease(gruppe);
}

std::string JsSeqMotor::meldungen() { return kontext->meldungen; }
int JsSeqMotor::meldungsZahl() { return static_cast<int>(kontext->meldungsZahl); }

bool JsSeqMotor::rufe(const char* name, const std::vector<JsWert>& argumente)
{
    return kontext->rufe(name, argumente);
}

void JsSeqMotor::aufgabenBis(double zielMs)
{
    aufgabenLaufen(*kontext, zielMs, stand_);
}

void JsSeqMotor::start()
{
    if (!bereit_ || gestartet)
        return;
    gestartet = true;
    kontext->setzeZahl("__now", 0);
    const int n = nummer();
    if (n >= 2 && n <= 6)
        kontext->auswerten("for (var __q of PARAMS) __werte[__q.id] = __q.init;");
    else if (n >= 7)
        kontext->auswerten("for (var __q of PDEF) p(__q.k, __q.d);");
    rufe("bang", {});
    aufgabenBis(600.0);
    stand_ = std::max(stand_, startFenster);
    kontext->setzeZahl("__now", msAus(stand_));
}

void JsSeqMotor::laufeBis(int64_t ziel)
{
    if (!bereit_)
        return;
    aufgabenBis(static_cast<double>(ziel) * 1000.0 / 48000.0);
    stand_ = std::max(stand_, ziel);
    kontext->setzeZahl("__now", msAus(stand_));
}

void JsSeqMotor::setzeParameter(const std::string& id, double wert)
{
    if (!bereit_)
        return;
    const int n = nummer();
    if (n == 2)
    {
        kontext->auswerten(("__werte[\"" + id + "\"]=" + zahl10g(wert) + ";").c_str());
        rufe("p", {JsWert(id), JsWert(wert)});
        return;
    }
    if (n >= 7)
    {
        rufe("p", {JsWert(id), JsWert(wert)});
        return;
    }
    const int64_t jetztMs = motorUhrNs() / 1000000;
    if (n == 3 && (id == "left" || id == "right" || id == "preset") && jetztMs < mervokSperreBis.load())
    {
        const std::string w = zahl10g(wert);
        kontext->auswerten(("(function(){__werte[\"" + id + "\"]=" + w + ";if(setValue(\"" + id + "\"," + w
                            + ")){anzeige();sendState();}})()")
                               .c_str());
        return;
    }
    rufe("__setp", {JsWert(id), JsWert(wert)});
}

void JsSeqMotor::waehleProgramm(int nr)
{
    if (!bereit_)
        return;
    switch (nummer())
    {
    case 0: case 2: case 4: case 5: rufe("action", {JsWert("preset"), JsWert(nr)}); break;
    case 1: rufe("__setp", {JsWert("pattern"), JsWert(nr)}); break;
    case 3: rufe("edit", {JsWert("preset"), JsWert(nr + 1)}); break;
    case 7: rufe("u_preset", {JsWert(nr)}); break;
    default: break;
    }
}

bool JsSeqMotor::seitenBefehlErlaubt(const std::string& name)
{
    return vyxvst::seitenBefehlErlaubt(skript.seitenBefehle, name, [this](const std::string& t) {
        if (kontext)
            kontext->melde(t);
    });
}

void JsSeqMotor::nachricht(const std::string& name, const std::vector<std::string>& argumente)
{
    if (!bereit_)
        return;
    const int n = nummer();
    const double a1 = atofOder0(argumente, 0);
    if (name == "__pos")
    {
        rufe("pos", {JsWert(n == 7 ? a1 / 192.0 : a1)});
        return;
    }
    if (n == 7 && (name == "panik" || name == "midi" || name == "editoroffen"))
    {
        if (name == "panik")
            kontext->auswerten("flush();if(running)neustart(estBeat());");
        else if (name == "midi")
            rufe("msg_int", {JsWert(a1)});
        else
            rufe("editoroffen", {});
        return;
    }
    if ((n == 8 || n == 9) && (name == "midi" || name == "__zeit" || name == "editoroffen"))
    {
        const double a2 = atofOder0(argumente, 1);
        if (name == "midi" && argumente.size() > 1 && a2 >= 0.0)
            kontext->auswerten(("(function(){var s=nK;nK=" + zahl10g(a2) + ";try{raw(" + zahl10g(a1)
                                + ");}finally{nK=s;}})()")
                                   .c_str());
        else if (name == "midi")
            rufe("raw", {JsWert(a1)});
        else if (name == "__zeit")
            rufe("zeit", {JsWert(a1), JsWert(a2)});
        else if (n == 8)
            kontext->auswerten("LETZT_STATUS='';if(ready){solAnMini();rohAnMini();stilAnMini();folgSenden();statusNoten();}");
        else
        {
            kontext->auswerten("LETZT_STATUS='';");
            rufe("editoroffen", {});
        }
        return;
    }
    if (name == "__run")
    {
        kontext->setzeZahl("__laeuft", a1 != 0.0 ? 1 : 0);
        rufe("run", {JsWert(a1)});
        return;
    }
    if (name == "panik" && n <= 6)
    {
        rufe("panic", {});
        return;
    }
    if (name == "bildStand")
    {
        bildVoll = true;
        return;
    }
    if (name == "__zeit" || name == "midi" || name == "editoroffen" || name == "panik")
        return;
    // Bus words come from the worker; everything else is a page command, held to the device's list.
    if (name != "fronwy" && !vyxvst::seitenBefehlErlaubt(skript.seitenBefehle, name, [this](const std::string& t) { kontext->melde(t); }))
        return;
    if (!rufe(name.c_str(), nachrichtWerte(name, argumente)))
        kontext->melde("no script function: " + name);
}

void JsSeqMotor::setzeTempo(double bpm)
{
    if (!bereit_)
        return;
    kontext->setzeZahl("__tempo", bpm);
    rufe("tempo", {JsWert(bpm)});
}

std::vector<SeqEreignis> JsSeqMotor::nimmEreignisse()
{
    std::vector<SeqEreignis> v;
    v.swap(ereignisse);
    return v;
}

std::string JsSeqMotor::zustand()
{
    const std::string leer = "{\"v\":1,\"presets\":\"\"}";
    if (!bereit_)
        return leer;
    switch (nummer())
    {
    case 3: return "{\"v\":1,\"presets\":\"\",\"masks\":\"" + kontext->auswerten("Mervok.encode(masks)") + "\"}";
    case 6: return "{\"v\":1,\"presets\":\"\",\"row\":\"" + kontext->auswerten("Dabbit.encode(row)") + "\"}";
    case 7:
        return "{\"v\":1,\"presets\":\"\",\"blob\":\""
               + kontext->auswerten("encodeURIComponent(JSON.stringify(blobDaten())).replace(/'/g,'%27')") + "\"}";
    case 8:
    case 9:
    {
        kontext->auswerten(nummer() == 8 ? "if(ready){if(tk&&String(__werte.p_pellis)!==gespeichert)gespeichert='';sichern();}"
                                         : "if(ready){if(sichTask)taskWeg(sichTask);sichern();}");
        const std::string b = kontext->auswerten(nummer() == 8
                                                     ? "String(__werte.p_pellis===undefined?'':__werte.p_pellis)"
                                                     : "String(__werte.p_zintra===undefined?'':__werte.p_zintra)");
        // Only the blob's own alphabet goes into the state text, so it stays valid JSON.
        if (b.empty() || b == "-" || !nurZeichen(b, 1, blobZeichen))
            return leer;
        return "{\"v\":1,\"presets\":\"\",\"blob\":\"" + b + "\"}";
    }
    default: return leer;
    }
}

void JsSeqMotor::setzeZustand(const std::string& text)
{
    const int n = nummer();
    if (n == 3)
        mervokSperreBis.store(motorUhrNs() / 1000000 + 4000);
    if (!bereit_)
        return;
    std::string w;
    // Only texts of the encoders' own alphabets are spliced into code.
    if (n == 6 && zustandsMitglied(text, "row", w) && nurZeichen(w, 5, "DBB0123456789abcdefABCDEF"))
        kontext->auswerten(("(function(){var d=Dabbit.decode(\"" + w
                            + "\");if(d){row=d;nutzerSeitStart=true;gespeichert=Dabbit.encode(row);sendState();}})()")
                               .c_str());
    else if (n >= 7 && zustandsMitglied(text, "blob", w) && nurZeichen(w, 10, blobZeichen))
    {
        if (n == 7)
            kontext->auswerten(("(function(){if(zustandLaden([\"" + w
                                + "\"])){nutzerSeitStart=true;if(ready){status('Ready');skalaStatus();edAll();neuPlanen();}}})()")
                                   .c_str());
        else if (n == 8)
            kontext->auswerten(("__werte.p_pellis=\"" + w + "\";if(ready){var alt=gespeichert;zustandLaden([\"" + w
                                + "\"]);if(gespeichert!==alt){nutzerHat=true;loesen();solAnMini();rohAnMini();statusNoten();}}")
                                   .c_str());
        else
            kontext->auswerten(("__werte.p_zintra=\"" + w + "\";if(ready){if(zustandLaden([\"" + w
                                + "\"])){nutzerHat=true;edAll();statusNoten();}}")
                                   .c_str());
    }
    else if (n == 3 && zustandsMitglied(text, "masks", w) && nurZeichen(w, 4, "MRV0123456789abcdefABCDEF"))
        kontext->auswerten(("(function(){var d=Mervok.decodeAll(\"" + w
                            + "\");if(d){masks=d;nutzerSeitStart=true;gespeichert=Mervok.encode(masks);sendState(true);}})()")
                               .c_str());
}

std::string JsSeqMotor::auswerten(const std::string& code) { return kontext->auswerten(code.c_str()); }

std::string JsSeqMotor::leseAusdruck(const std::string& id) const
{
    const std::string& q = skript.werteQuelle;
    if (!q.empty() && q[0] == '@')
        return q.substr(1) + "(" + id + ")";
    return q + "[" + id + "]";
}

double JsSeqMotor::parameterWert(const std::string& id)
{
    if (id.find_first_of("\"\\\n") != std::string::npos)
        return 0.0;
    const std::string lesen = nummer() >= 7 ? "pv(\"" + id + "\",0)" : leseAusdruck("\"" + id + "\"");
    const std::string t = kontext->auswerten(("String(" + lesen + ")").c_str());
    return t.empty() ? 0.0 : std::atof(t.c_str());
}

std::string JsSeqMotor::parameterJson()
{
    if (nummer() >= 7)
        return kontext->auswerten("JSON.stringify(P)");
    const std::string code = "(function(){var o={};PARAMS.forEach(function(q){o[q.id]=" + leseAusdruck("q.id")
                             + ";});return JSON.stringify(o);})()";
    return kontext->auswerten(code.c_str());
}

bool JsSeqMotor::programmStand(int& nr, std::string& eigenerName)
{
    if (!bereit_ || skript.programmStandAusdruck.empty())
        return false;
    return programmStandLesen(kontext->auswerten(skript.programmStandAusdruck.c_str()), nr, eigenerName);
}

void JsSeqMotor::editorAbfrage()
{
    if (!bereit_ || !nachEditor || !editorOffen || !editorOffen())
    {
        uiZeitGueltig = false;
        return;
    }
    const int64_t jetzt = motorUhrNs();
    if (!bildVoll && uiZeitGueltig && jetzt - letzteUiZeit < uiAbstandNs)
        return;
    letzteUiZeit = jetzt;
    uiZeitGueltig = true;
    if (nummer() == 7)
        rufe("editorlebt", {});
    const std::string bild = kontext->auswerten(bildVoll ? "__uiHole(1)" : "__uiHole(0)");
    bildVoll = false;
    if (!bild.empty())
        nachEditor({JsWert("ui"), JsWert("bild"), JsWert(bild)});
}

} // namespace vyxvst
