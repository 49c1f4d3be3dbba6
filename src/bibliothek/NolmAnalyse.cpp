/*
 * Runs the audio analysis as embedded scripts in a JavaScriptCore context and returns one 404-byte
 * record per file. The constructor installs the host functions under __nat, evaluates the prelude
 * and keeps the function __analysiere, which datei then calls for each path. While it runs, the
 * script calls back for module sources, model data, file sizes and decoded audio. Those callbacks
 * and the time-limit check find their object through a thread-local pointer, so each entry point
 * sets it, together with the start time, before any script runs.
 */
#include "NolmAnalyse.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "AudioDatei.h"
#include "script/EingebetteteSkripte.h"
#include "script/JsKontext.h"
#include "vyx_tonart_daten.h"

namespace nolm
{

namespace
{

// The C callbacks get no pointer to their object, so it is kept here per thread. With several on
// one thread, the one constructed or called last counts.
thread_local Analyse* aktuelleAnalyse = nullptr;

// Measured from beginn, which is set anew for each call, so it limits one file and not the whole
// run.
constexpr double zeitGrenzeSek = 240.0;
constexpr int blockFrames = 65536;

// The key model's data files and the sizes they have when embedded.
struct DatenDatei
{
    const char* name;
    double groesse;
};
constexpr DatenDatei datenDateien[] = {{"tonart_cqt.bin", 1039599}, {"tonart_modell.bin", 3477394}};

std::string text(JSContextRef ctx, JSValueRef wert)
{
    JSStringRef s = JSValueToStringCopy(ctx, wert, nullptr);
    std::string t = vyxvst::jsStringText(s);
    // The conversion can throw and then gives null, hence the check before the release.
    if (s)
        JSStringRelease(s);
    return t;
}

// A thrown value as text: an error's message, anything else as the script would print it.
std::string ausnahmeText(JSContextRef ctx, JSValueRef wert)
{
    if (JSValueIsObject(ctx, wert))
    {
        JSObjectRef o = JSValueToObject(ctx, wert, nullptr);
        JSStringRef name = JSStringCreateWithUTF8CString("message");
        JSValueRef m = JSObjectGetProperty(ctx, o, name, nullptr);
        JSStringRelease(name);
        if (m != 0 && !JSValueIsObject(ctx, m) && !JSValueIsNumber(ctx, m))
        {
            const std::string t = text(ctx, m);
            // A missing message reads as the undefined value, which prints as this word; the whole
            // value is then printed instead.
            if (!t.empty() && t != "undefined")
                return t;
        }
    }
    return text(ctx, wert);
}

// Raises a script error from a host function. Callers return its result at once, since the engine
// goes by the exception and not the value.
JSValueRef werfe(JSContextRef ctx, JSValueRef* ausnahme, const std::string& meldung)
{
    JSStringRef s = JSStringCreateWithUTF8CString(meldung.c_str());
    JSValueRef arg = JSValueMakeString(ctx, s);
    JSStringRelease(s);
    if (ausnahme != nullptr)
        *ausnahme = JSObjectMakeError(ctx, 1, &arg, nullptr);
    return JSValueMakeUndefined(ctx);
}

// Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
// returned.
std::string letzterTeil(const std::string& pfad) { return pfad.substr(pfad.find_last_of('/') + 1); }

// Compares only the last path part, so the scripts may ask for the data files under any folder.
const DatenDatei* datenDatei(const std::string& pfad)
{
    const std::string name = letzterTeil(pfad);
    for (const auto& d : datenDateien)
        if (name == d.name)
            return &d;
    return nullptr;
}

void eintragen(JSContextRef ctx, JSObjectRef ziel, const char* name, JSObjectCallAsFunctionCallback f)
{
    JSStringRef n = JSStringCreateWithUTF8CString(name);
    JSObjectSetProperty(ctx, ziel, n, JSObjectMakeFunctionWithCallback(ctx, n, f), kJSPropertyAttributeNone, nullptr);
    JSStringRelease(n);
}

JSValueRef natQuelle(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t n, const JSValueRef a[], JSValueRef* aus)
{
    if (n < 1)
        return werfe(ctx, aus, "quelle: Name fehlt");
    const std::string name = text(ctx, a[0]);
    const std::string_view q = analyseModul(name);
    if (q.empty())
        return werfe(ctx, aus, "unbekanntes Modul: " + name);
    JSStringRef s = JSStringCreateWithUTF8CString(std::string(q).c_str());
    JSValueRef r = JSValueMakeString(ctx, s);
    JSStringRelease(s);
    return r;
}

// Serves only the names listed in datenDateien, from embedded bytes; any other path raises an
// error and nothing is read from disk.
JSValueRef natLese(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t n, const JSValueRef a[], JSValueRef* aus)
{
    if (n < 1)
        return werfe(ctx, aus, "lese: Pfad fehlt");
    const std::string pfad = text(ctx, a[0]);
    const DatenDatei* d = datenDatei(pfad);
    const EingebetteteDatei* e = d != nullptr ? tonartdaten::findeDatei(std::string("/") + d->name) : nullptr;
    const std::string_view daten = e != nullptr ? std::string_view(e->daten, static_cast<size_t>(e->groesse))
                                                : std::string_view();
    if (daten.empty())
        return werfe(ctx, aus, "Datei nicht eingebettet: " + letzterTeil(pfad));
    // The constant bytes themselves; the scripts only read them, and nothing is freed.
    return JSObjectMakeArrayBufferWithBytesNoCopy(ctx, const_cast<char*>(daten.data()), daten.size(), nullptr,
                                                  nullptr, aus);
}

JSValueRef natGroesse(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t n, const JSValueRef a[], JSValueRef* aus)
{
    if (n < 1)
        return werfe(ctx, aus, "groesse: Pfad fehlt");
    const std::string pfad = text(ctx, a[0]);
    // Model data has no file on disk, so its size comes from the table.
    if (const DatenDatei* d = datenDatei(pfad))
        return JSValueMakeNumber(ctx, d->groesse);
    const Analyse* engine = Analyse::aktuelle();
    const auto st = dateiStatus(engine != nullptr ? engine->dateiPfad(pfad) : pfad);
    if (!st)
        return werfe(ctx, aus, "ENOENT: " + pfad);
    return JSValueMakeNumber(ctx, static_cast<double>(st->groesse));
}

JSValueRef eigenschaft(JSContextRef ctx, JSObjectRef o, const char* name, JSValueRef wert)
{
    JSStringRef n = JSStringCreateWithUTF8CString(name);
    JSObjectSetProperty(ctx, o, n, wert, kJSPropertyAttributeNone, nullptr);
    JSStringRelease(n);
    return wert;
}

void freigeben(void* bytes, void*) { std::free(bytes); }

// Decodes a file to mono doubles. A second argument of 1 or more takes that many seconds from the
// start; otherwise a file longer than 60 seconds gives its middle minute and a shorter one all of
// it.
JSValueRef natReadAudio(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t n, const JSValueRef a[], JSValueRef* aus)
{
    Analyse* engine = Analyse::aktuelle();
    if (n < 2 || engine == nullptr)
        return werfe(ctx, aus, "readAudio: falscher Aufruf");
    const std::string pfad = text(ctx, a[0]);
    const double mz = JSValueToNumber(ctx, a[1], nullptr);
    // Casting a double that the integer cannot hold is undefined, so odd values become 0, which
    // selects the middle window.
    const int64_t m = std::isfinite(mz) && std::abs(mz) < 2147483648.0 ? static_cast<int64_t>(std::trunc(mz)) : 0;

    const std::unique_ptr<juce::AudioFormatReader> leser = vyxbib::leserOeffnen(*engine->formate, engine->dateiPfad(pfad));
    if (!leser)
        return werfe(ctx, aus, "unsupported or unreadable format");
    const double sr = leser->sampleRate;
    const int ch = static_cast<int>(leser->numChannels);
    const int64_t len = leser->lengthInSamples;
    // Written as a negation so that a NaN rate is refused as well.
    if (len <= 0 || !(sr > 0.0) || ch < 1)
        return werfe(ctx, aus, "no audio frames");

    const int64_t w = static_cast<int64_t>(std::floor(sr * 60.0));
    int64_t start = 0, fenster = len, frames = len;
    if (m >= 1)
        fenster = frames = std::min(static_cast<int64_t>(std::floor(static_cast<double>(m) * sr)), len);
    else if (len > w)
    {
        // At 44100 Hz, 100 seconds are 4410000 frames and the window 2646000, so it starts at
        // 882000. frames stays at the full length here, unlike in the branch above.
        start = (len - w) / 2;
        fenster = w;
    }
    // Owned by this function until the typed array takes it over, so each error return on the way
    // must free it.
    auto* proben = static_cast<double*>(std::calloc(static_cast<size_t>(std::max<int64_t>(fenster, 1)), sizeof(double)));
    if (proben == nullptr)
        return werfe(ctx, aus, "out of memory");
    juce::AudioBuffer<float> block;
    try
    {
        // A C++ exception must not travel through the engine's C frames, so it is caught here and
        // becomes a script error.
        block.setSize(ch, static_cast<int>(std::min<int64_t>(blockFrames, std::max<int64_t>(fenster, 1))));
    }
    catch (const std::bad_alloc&)
    {
        std::free(proben);
        return werfe(ctx, aus, "out of memory");
    }
    for (int64_t pos = 0; pos < fenster;)
    {
        const int anzahl = static_cast<int>(std::min<int64_t>(blockFrames, fenster - pos));
        if (!leser->read(&block, 0, anzahl, start + pos, true, true))
        {
            std::free(proben);
            return werfe(ctx, aus, "read failed");
        }
        for (int i = 0; i < anzahl; ++i)
        {
            double s = 0.0;
            for (int c = 0; c < ch; ++c)
                s += block.getSample(c, i);
            // The mean of the channels, not the sum: 1.0 and 0.5 give 0.75.
            proben[pos + i] = ch != 1 ? s / ch : s;
        }
        pos += anzahl;
        // The engine cannot interrupt a host function, so a stop during a long decode has to be
        // noticed here, once per block.
        if (engine->abbruch != nullptr && engine->abbruch->load())
        {
            std::free(proben);
            return werfe(ctx, aus, "abgebrochen");
        }
    }
    // The array uses the buffer without a copy, and the engine calls freigeben once it is done
    // with it.
    JSObjectRef feld = JSObjectMakeTypedArrayWithBytesNoCopy(ctx, kJSTypedArrayTypeFloat64Array, proben,
                                                             static_cast<size_t>(fenster) * sizeof(double),
                                                             &freigeben, nullptr, nullptr);
    if (feld == 0)
    {
        std::free(proben);
        return JSValueMakeUndefined(ctx);
    }
    JSObjectRef o = JSObjectMake(ctx, nullptr, nullptr);
    eigenschaft(ctx, o, "sr", JSValueMakeNumber(ctx, sr));
    eigenschaft(ctx, o, "ch", JSValueMakeNumber(ctx, ch));
    eigenschaft(ctx, o, "frames", JSValueMakeNumber(ctx, static_cast<double>(frames)));
    eigenschaft(ctx, o, "total", JSValueMakeNumber(ctx, static_cast<double>(len)));
    eigenschaft(ctx, o, "mono", feld);
    return o;
}

} // namespace

// Only these four names lead to a script; any other gives an empty view, which natQuelle reports
// as an unknown module.
std::string_view analyseModul(std::string_view name)
{
    for (const char* m : {"analyse_kern.js", "ml_kern.js", "vyx_audio.js", "vyx_fft.js"})
        if (name == m)
            return vyxvst::eingebettetesSkript(std::string("/nolm/") + m);
    return {};
}

Analyse* Analyse::aktuelle() { return aktuelleAnalyse; }

// The engine asks this after each 0.25 seconds of script time. True ends the script, false grants
// another slice.
bool Analyse::unterbrechen(JSContextRef, void*)
{
    const Analyse* a = aktuelleAnalyse;
    if (a == nullptr || (a->abbruch != nullptr && a->abbruch->load()))
        return true;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a->beginn).count() > zeitGrenzeSek;
}

// Does not throw when the script setup fails: funktion stays unset and fehler says why, which
// bereit and datei pass on.
Analyse::Analyse(const std::atomic<bool>* stopp) : abbruch(stopp), formate(std::make_unique<juce::AudioFormatManager>())
{
    formate->registerBasicFormats();
    aktuelleAnalyse = this;
    gruppe = JSContextGroupCreate();
    JSContextGroupSetExecutionTimeLimit(gruppe, 0.25, &Analyse::unterbrechen, nullptr);
    kontext = JSGlobalContextCreateInGroup(gruppe, nullptr);
    if (kontext == nullptr)
    {
        fehler = "Skriptkontext fehlt";
        return;
    }
    JSObjectRef global = JSContextGetGlobalObject(kontext);
    JSObjectRef nat = JSObjectMake(kontext, nullptr, nullptr);
    eintragen(kontext, nat, "quelle", &natQuelle);
    eintragen(kontext, nat, "lese", &natLese);
    eintragen(kontext, nat, "groesse", &natGroesse);
    eintragen(kontext, nat, "readAudio", &natReadAudio);
    eigenschaft(kontext, global, "__nat", nat);

    // Must be set before the prelude runs, because unterbrechen measures from it.
    beginn = std::chrono::steady_clock::now();
    const std::string_view vorspann = vyxvst::eingebettetesSkript("/nolm/vorspann.js");
    JSStringRef code = JSStringCreateWithUTF8CString(std::string(vorspann).c_str());
    JSStringRef quelle = JSStringCreateWithUTF8CString("nolm-vorspann");
    JSValueRef ausnahme = 0;
    JSEvaluateScript(kontext, code, 0, quelle, 1, &ausnahme);
    JSStringRelease(code);
    JSStringRelease(quelle);
    if (ausnahme != 0)
    {
        fehler = ausnahmeText(kontext, ausnahme);
        return;
    }
    JSStringRef name = JSStringCreateWithUTF8CString("__analysiere");
    JSValueRef f = JSObjectGetProperty(kontext, global, name, nullptr);
    JSStringRelease(name);
    if (f == 0 || !JSValueIsObject(kontext, f))
    {
        fehler = "Analysefunktion fehlt";
        return;
    }
    funktion = JSValueToObject(kontext, f, nullptr);
    // The collector does not look into C++ members, so without this the function could be freed
    // between calls.
    JSValueProtect(kontext, funktion);
}

// Goes in reverse order of creation: unprotecting needs the context, and the context belongs to
// the group.
Analyse::~Analyse()
{
    if (funktion != 0)
        JSValueUnprotect(kontext, funktion);
    if (kontext != nullptr)
        JSGlobalContextRelease(kontext);
    if (gruppe != nullptr)
        JSContextGroupRelease(gruppe);
    if (aktuelleAnalyse == this)
        aktuelleAnalyse = nullptr;
}

bool Analyse::bereit(std::string& grund) const
{
    if (funktion != 0)
        return true;
    grund = fehler;
    return false;
}

// Analyses one file. On false, grund holds the reason and satz is left as it was.
bool Analyse::datei(const std::string& pfad, std::vector<uint8_t>& satz, std::string& grund)
{
    if (funktion == 0)
    {
        grund = fehler;
        return false;
    }
    aktuelleAnalyse = this;
    beginn = std::chrono::steady_clock::now();
    JSStringRef s = JSStringCreateWithUTF8CString(pfad.c_str());
    JSValueRef arg = JSValueMakeString(kontext, s);
    JSStringRelease(s);
    pfadRoh = pfad;
    // Keeps the path as the script will see it, since a name that is no UTF-8 may not survive the
    // conversion. dateiPfad uses the pair to get back to the raw bytes.
    pfadImSkript = text(kontext, arg);
    JSValueRef ausnahme = 0;
    JSValueRef r = JSObjectCallAsFunction(kontext, funktion, 0, 1, &arg, &ausnahme);
    if (ausnahme != 0)
    {
        grund = ausnahmeText(kontext, ausnahme);
        return false;
    }
    // The type is checked first, because the length and pointer calls below expect a typed array.
    if (r == 0 || JSValueGetTypedArrayType(kontext, r, nullptr) != kJSTypedArrayTypeUint8Array)
    {
        grund = "keine Antwort";
        return false;
    }
    JSObjectRef feld = JSValueToObject(kontext, r, nullptr);
    const size_t laenge = JSObjectGetTypedArrayLength(kontext, feld, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(JSObjectGetTypedArrayBytesPtr(kontext, feld, nullptr));
    if (laenge != 404 || bytes == nullptr)
    {
        grund = "falsche Satzlaenge";
        return false;
    }
    // The bytes belong to the engine and may go with the next collection, so they are copied out.
    satz.assign(bytes, bytes + laenge);
    return true;
}

std::string Analyse::auswerten(const std::string& code)
{
    aktuelleAnalyse = this;
    beginn = std::chrono::steady_clock::now();
    JSStringRef s = JSStringCreateWithUTF8CString(code.c_str());
    JSValueRef ausnahme = 0;
    JSValueRef r = JSEvaluateScript(kontext, s, 0, nullptr, 1, &ausnahme);
    JSStringRelease(s);
    return ausnahme != 0 ? "throw: " + ausnahmeText(kontext, ausnahme) : text(kontext, r);
}

// Returns a reference either to the member or to the argument itself, so the argument must outlive
// its use.
const std::string& Analyse::dateiPfad(const std::string& ausSkript) const
{
    return !pfadRoh.empty() && ausSkript == pfadImSkript ? pfadRoh : ausSkript;
}

bool Analyse::oggLesbar() const { return formate->findFormatForFileExtension(".ogg") != nullptr; }

// The analyser keeps the address of the flag, so the flag must outlive it. Creating one also makes
// it the current analysis of the calling thread.
AnalysatorFabrik analyseFabrik()
{
    return [](const std::atomic<bool>& abbruch) -> std::unique_ptr<Analysator> {
        return std::make_unique<Analyse>(&abbruch);
    };
}

} // namespace nolm
