/*
 * Connects one script context to native code in both directions. Inward, code is evaluated and
 * global functions are called by name, with laufeBis alternating between naechste and lauf to work
 * through the script's due tasks. Outward, the script's calls to the two natives arrive in static
 * callbacks, which recover the object from the function's private pointer and pass the arguments
 * to a sink or to the log. Thrown values from evaluations and calls end in melde rather than
 * reaching the caller. When the context could not be created, the entry points return early with
 * an empty or failing result.
 */
#include "JsKontext.h"

#include "EingebetteteSkripte.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vyxvst
{
namespace
{
constexpr std::size_t logGrenze = 600;

// Owns a JSStringRef for one call.
struct JsText
{
    explicit JsText(const char* t) : s(JSStringCreateWithUTF8CString(t)) {}
    ~JsText() { JSStringRelease(s); }
    JsText(const JsText&) = delete;
    JsText& operator=(const JsText&) = delete;
    JSStringRef s;
};

// Truncates toward zero; false when the value fits no int (NaN included).
bool alsInt(double d, int& n)
{
    if (std::isnan(d))
        return false;
    // Truncation comes before the range test, so 2147483647.9 still passes as 2147483647; the test
    // must precede the cast, which is undefined for values outside int.
    d = std::trunc(d);
    if (d < static_cast<double>(std::numeric_limits<int>::min()) ||
        d > static_cast<double>(std::numeric_limits<int>::max()))
        return false;
    n = static_cast<int>(d);
    return true;
}
} // namespace

std::string jsStringText(JSStringRef s)
{
    if (!s)
        return {};
    std::vector<char> puffer(JSStringGetMaximumUTF8CStringSize(s));
    const std::size_t n = JSStringGetUTF8CString(s, puffer.data(), puffer.size());
    // The count includes the closing NUL: "ab" reports 3 and yields 2 bytes.
    return n > 0 ? std::string(puffer.data(), n - 1) : std::string();
}

JsKontext::JsKontext(JSContextGroupRef gruppe, int kennung_, int busAusgang_, int midiAusgang_)
    : kennung(kennung_), busAusgang(busAusgang_), midiAusgang(midiAusgang_)
{
    globalKontext = JSGlobalContextCreateInGroup(gruppe, nullptr);
    if (!globalKontext)
        return;

    JSClassDefinition outletDef = kJSClassDefinitionEmpty;
    outletDef.className = "VyxQuibNativ";
    outletDef.callAsFunction = &JsKontext::outletRueckruf;
    outletKlasse = JSClassCreate(&outletDef);

    JSClassDefinition postDef = kJSClassDefinitionEmpty;
    postDef.className = "VyxQuibPost";
    postDef.callAsFunction = &JsKontext::postRueckruf;
    JSClassRef postKlasse = JSClassCreate(&postDef);

    const JSObjectRef global = JSContextGetGlobalObject(globalKontext);
    // Both natives carry this as private data, which is how the static callbacks find their way
    // back to the object.
    const JSObjectRef outlet = JSObjectMake(globalKontext, outletKlasse, this);
    const JSObjectRef post = JSObjectMake(globalKontext, postKlasse, this);
    {
        JsText n("outlet");
        JSObjectSetProperty(globalKontext, global, n.s, outlet, kJSPropertyAttributeNone, nullptr);
    }
    {
        JsText n("__post");
        JSObjectSetProperty(globalKontext, global, n.s, post, kJSPropertyAttributeNone, nullptr);
    }
    // The object keeps its class alive.
    JSClassRelease(postKlasse);
}

JsKontext::~JsKontext()
{
    if (globalKontext)
    {
        // The protections made by globaleFunktion are given back while the context still exists,
        // since unprotecting needs it.
        if (naechsteFunktion)
            JSValueUnprotect(globalKontext, naechsteFunktion);
        if (laufFunktion)
            JSValueUnprotect(globalKontext, laufFunktion);
        JSGlobalContextRelease(globalKontext);
    }
    JSClassRelease(outletKlasse);
}

bool JsKontext::laden(const char* code, std::size_t laenge, const char* name)
{
    if (!globalKontext)
        return false;
    // The bytes need not end in a NUL, so they are measured within laenge and copied into a
    // terminated string. A null code evaluates as an empty script.
    const char* c = code ? code : "";
    const std::size_t n = code ? strnlen(c, laenge) : 0;
    const std::string text(c, n);
    JsText skript(text.c_str());
    JsText quelle(name ? name : "skript");
    JSValueRef ausnahme = 0;
    JSEvaluateScript(globalKontext, skript.s, 0, quelle.s, 1, &ausnahme);
    if (ausnahme)
    {
        melde(std::string("laden ") + (name ? name : "") + ": " + wertText(ausnahme));
        return false;
    }
    return true;
}

bool JsKontext::ladeShim()
{
    const std::string_view shim = eingebettetesSkript("/shim.js");
    // An asset of length zero also gives an empty view and is reported as missing.
    if (shim.empty())
    {
        melde("laden shim.js: fehlt");
        return false;
    }
    return laden(shim.data(), shim.size(), "shim.js");
}

std::string JsKontext::auswerten(const char* code)
{
    if (!globalKontext)
        return {};
    JsText skript(code ? code : "");
    JSValueRef ausnahme = 0;
    const JSValueRef r = JSEvaluateScript(globalKontext, skript.s, 0, nullptr, 1, &ausnahme);
    if (ausnahme)
    {
        melde("auswerten: " + wertText(ausnahme));
        return {};
    }
    return wertText(r);
}

// Returns a protected object, or 0 when the global is no object. Protection is needed because lauf
// and naechste cache the result across calls, longer than an ordinary handle lives; the destructor
// releases it.
JSObjectRef JsKontext::globaleFunktion(const char* name)
{
    JsText n(name);
    const JSValueRef v = JSObjectGetProperty(globalKontext, JSContextGetGlobalObject(globalKontext), n.s, nullptr);
    if (!JSValueIsObject(globalKontext, v))
        return 0;
    const JSObjectRef o = JSValueToObject(globalKontext, v, nullptr);
    if (o)
        JSValueProtect(globalKontext, o);
    return o;
}

void JsKontext::lauf(double ms)
{
    if (!globalKontext)
        return;
    // Only a successful lookup is cached: a script may define the function later, but a
    // replacement made after the first hit is not picked up.
    if (!laufFunktion)
        laufFunktion = globaleFunktion("__lauf");
    if (!laufFunktion)
        return;
    // Passes slightly more than ms, 20 becoming 20.000001, so that a due time equal to ms apart
    // from rounding lies below the value.
    const JSValueRef arg = JSValueMakeNumber(globalKontext, ms + 0.000001);
    JSValueRef ausnahme = 0;
    JSObjectCallAsFunction(globalKontext, laufFunktion, JSContextGetGlobalObject(globalKontext), 1, &arg, &ausnahme);
    if (ausnahme)
        melde("__lauf: " + wertText(ausnahme));
}

double JsKontext::naechste()
{
    if (!globalKontext)
        return -1.0;
    if (!naechsteFunktion)
        naechsteFunktion = globaleFunktion("__naechste");
    if (!naechsteFunktion)
        return -1.0;
    JSValueRef ausnahme = 0;
    const JSValueRef r = JSObjectCallAsFunction(globalKontext, naechsteFunktion,
                                                JSContextGetGlobalObject(globalKontext), 0, nullptr, &ausnahme);
    if (ausnahme)
    {
        melde("__naechste: " + wertText(ausnahme));
        return -1.0;
    }
    // A result that is no number comes back as NaN, which ends the loop in laufeBis because both
    // of its comparisons fail.
    return JSValueToNumber(globalKontext, r, nullptr);
}

int JsKontext::laufeBis(double zielMs, int maxRunden)
{
    int runden = 0;
    double t = naechste();
    // With tasks due at 4, 9 and 15 and a target of 10, the loop runs 4 and 9 and returns 2. It
    // sets __now to 9 last, not to the target.
    while (t >= 0.0 && t <= zielMs && runden < maxRunden)
    {
        setzeZahl("__now", t);
        lauf(t);
        ++runden;
        t = naechste();
    }
    return runden;
}

bool JsKontext::rufe(const char* name, const std::vector<JsWert>& argumente)
{
    if (!globalKontext || !name)
        return false;
    JsText n(name);
    const JSObjectRef global = JSContextGetGlobalObject(globalKontext);
    const JSValueRef v = JSObjectGetProperty(globalKontext, global, n.s, nullptr);
    // A missing or uncallable name returns false without a log entry; only a thrown value is
    // logged.
    if (!JSValueIsObject(globalKontext, v))
        return false;
    const JSObjectRef f = JSValueToObject(globalKontext, v, nullptr);
    if (!f || !JSObjectIsFunction(globalKontext, f))
        return false;

    // Arguments beyond the cap are dropped silently and the call still goes ahead.
    const std::size_t anzahl = std::min(argumente.size(), maxArgumente);
    std::vector<JSValueRef> werte(anzahl);
    for (std::size_t i = 0; i < anzahl; ++i)
    {
        const JsWert& a = argumente[i];
        if (a.istZahl)
            werte[i] = JSValueMakeNumber(globalKontext, a.zahl);
        else
        {
            JsText t(a.text.c_str());
            werte[i] = JSValueMakeString(globalKontext, t.s);
        }
    }
    JSValueRef ausnahme = 0;
    JSObjectCallAsFunction(globalKontext, f, global, anzahl, werte.data(), &ausnahme);
    if (ausnahme)
    {
        melde(std::string(name) + ": " + wertText(ausnahme));
        return false;
    }
    return true;
}

void JsKontext::setzeZahl(const char* name, double wert)
{
    if (!globalKontext || !name)
        return;
    JsText n(name);
    JSObjectSetProperty(globalKontext, JSContextGetGlobalObject(globalKontext), n.s,
                        JSValueMakeNumber(globalKontext, wert), kJSPropertyAttributeNone, nullptr);
}

void JsKontext::melde(const std::string& text)
{
    meldungsZahl += 1;
    // The length is tested before appending, so one message can overshoot: 599 characters plus a
    // text of 200 and its newline make 800. The counter and the sink still see messages that the
    // log no longer takes.
    if (meldungen.size() < logGrenze)
    {
        meldungen += text;
        meldungen += '\n';
    }
    if (nachMeldung)
        nachMeldung(text);
}

std::string JsKontext::wertText(JSValueRef wert)
{
    JSStringRef s = JSValueToStringCopy(globalKontext, wert, nullptr);
    // A failed conversion yields an empty text, so a log line may consist of its prefix alone.
    if (!s)
        return {};
    std::string t = jsStringText(s);
    JSStringRelease(s);
    return t;
}

std::vector<JsWert> JsKontext::wertListe(std::size_t ab, std::size_t anzahl, const JSValueRef argumente[])
{
    std::vector<JsWert> liste;
    // The sizes are unsigned; without the test, anzahl 0 with ab 1 would wrap to a huge
    // reservation.
    liste.reserve(anzahl > ab ? anzahl - ab : 0);
    for (std::size_t i = ab; i < anzahl; ++i)
    {
        if (JSValueIsNumber(globalKontext, argumente[i]))
            liste.emplace_back(JSValueToNumber(globalKontext, argumente[i], nullptr));
        else
            liste.emplace_back(wertText(argumente[i]));
    }
    return liste;
}

// Needs at least one argument, which outletRueckruf checks. The order decides the sink: the MIDI
// outlet first, then outlet 0 to the editor if there is no MIDI outlet and an editor sink is set,
// and otherwise the bus outlet.
void JsKontext::outletVerteilen(std::size_t anzahl, const JSValueRef argumente[])
{
    int n = 0;
    if (!alsInt(JSValueToNumber(globalKontext, argumente[0], nullptr), n))
        return;
    if (midiAusgang >= 0 && n == midiAusgang)
    {
        if (anzahl < 2)
            return;
        int b = 0;
        const double d = JSValueToNumber(globalKontext, argumente[1], nullptr);
        // A value that fits no int still fills its slot, so the grouping in threes is kept: NaN
        // becomes 0 and 1e12 becomes 2147483647.
        if (!alsInt(d, b))
            b = std::isnan(d) ? 0 : (d < 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max());
        // Each call delivers one value, and the count persists between calls. With midiAusgang 1,
        // outlet(1, 144), outlet(1, 60) and outlet(1, 100) together produce a single nachMidi(144,
        // 60, 100).
        midiBytes[midiZahl] = b;
        midiZahl += 1;
        if (midiZahl == 3)
        {
            // Reset before the sink runs, so a sink that leads back into the script starts a new
            // triple instead of writing past the third slot.
            midiZahl = 0;
            if (nachMidi)
                nachMidi(midiBytes[0], midiBytes[1], midiBytes[2]);
        }
        return;
    }
    if (n == 0 && midiAusgang < 0 && nachEditor)
    {
        nachEditor(wertListe(1, anzahl, argumente));
        return;
    }
    if (n == busAusgang && nachBus)
        nachBus(wertListe(1, anzahl, argumente));
}

JSValueRef JsKontext::outletRueckruf(JSContextRef ctx, JSObjectRef funktion, JSObjectRef, std::size_t anzahl,
                                     const JSValueRef argumente[], JSValueRef*)
{
    auto* k = static_cast<JsKontext*>(JSObjectGetPrivate(funktion));
    if (k && anzahl >= 1)
        k->outletVerteilen(anzahl, argumente);
    return JSValueMakeUndefined(ctx);
}

JSValueRef JsKontext::postRueckruf(JSContextRef ctx, JSObjectRef funktion, JSObjectRef, std::size_t anzahl,
                                   const JSValueRef argumente[], JSValueRef*)
{
    auto* k = static_cast<JsKontext*>(JSObjectGetPrivate(funktion));
    // Only the first argument is logged; further ones are ignored.
    if (k && anzahl >= 1)
        k->melde(k->wertText(argumente[0]));
    return JSValueMakeUndefined(ctx);
}
} // namespace vyxvst
