/*
 * Runs the main sequencer's script and turns what it sends into MIDI events stamped with a
 * position in 48 kHz samples. The constructor loads the scripts in a fixed order and calls bang;
 * afterwards laufeBis moves the clock and runs due tasks, while the other methods call script
 * functions at the current position. Lists from the script come back through seiteLesen, which
 * passes "ui" lists to the page and queues "m" lists until nimmEreignisse takes them. A time limit
 * on the context group cuts long calls and sets abgebrochen, so code entering the script clears
 * that flag before and reads it after.
 */
#include "VyxMotor.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include <juce_core/juce_core.h>

#include "VyxDaten.h"
#include "script/EingebetteteSkripte.h"
#include "script/JsKontext.h"
#include "script/jsersatz.h"
#include "modul/JsonTiefe.h"

namespace vyxvst
{
namespace
{
// Rounds in which a task stays due at one position before the clock moves one sample;
// each round already runs up to shim.js's cap of task runs, so a few hundred rounds are
// far past anything a working script does at one sample.
constexpr int haengerRunden = 200;

// Only a text that is a number to its last character becomes one: "0.5" and "+3" do, while "12a",
// an empty text and a value too large for a double stay text.
JsWert argumentWert(const std::string& a)
{
    if (!a.empty())
    {
        // Without the process locale; a leading '+' as strtod takes it.
        const char* anfang = a.data() + (a[0] == '+' ? 1 : 0);
        double d = 0.0;
        const auto [ende, fehler] = std::from_chars(anfang, a.data() + a.size(), d);
        if (fehler == std::errc() && ende == a.data() + a.size())
            return JsWert(d);
    }
    return JsWert(a);
}

// The device state as the script writes it: an object with "v" 1 and a text "presets",
// whose text is empty or itself a JSON object.
bool zustandGueltig(const std::string& text, std::string& grund)
{
    juce::var v;
    // The depth is checked before parsing because juce's JSON parser recurses with each nested
    // level.
    if (!vyxquib::json::tiefeErlaubt(text))
    {
        grund = "nested too deep";
        return false;
    }
    const auto r = juce::JSON::parse(juce::String::fromUTF8(text.c_str(), static_cast<int>(text.size())), v);
    if (r.failed() || !v.isObject())
    {
        grund = "not a JSON object";
        return false;
    }
    // The cast alone would also turn the text "1" or the value true into 1, so the type is tested
    // too.
    if (!v.hasProperty("v") || static_cast<int>(v["v"]) != 1 || !(v["v"].isInt() || v["v"].isDouble() || v["v"].isInt64()))
    {
        grund = "version is not 1";
        return false;
    }
    if (!v["presets"].isString())
    {
        grund = "\"presets\" is not a text";
        return false;
    }
    const juce::String presets = v["presets"].toString();
    // An empty text is valid and means there is no preset file to check.
    if (presets.isNotEmpty())
    {
        juce::var datei;
        if (!vyxquib::json::tiefeErlaubt(presets))
        {
            grund = "the preset file is nested too deep";
            return false;
        }
        if (juce::JSON::parse(presets, datei).failed() || !datei.isObject())
        {
            grund = "the preset file is not a JSON object";
            return false;
        }
    }
    return true;
}
} // namespace

struct VyxMotor::Innen
{
    JSContextGroupRef gruppe = nullptr;
    std::unique_ptr<JsKontext> kontext;
    bool bereit = false;
    std::string letzteMeldung;
    int meldungsZahl = 0;
    // Clock in samples at 48 kHz; it only grows, so queued events are in order of position.
    int64_t stand = 0;
    double tempo = 120.0;
    std::vector<SeqEreignis> ereignisse;
    // Set by the time limit callback while a script call is being cut; whoever made the call
    // reports it and clears it.
    bool abgebrochen = false;
};

VyxMotor::VyxMotor(unsigned zufallsSamen, bool oberflaeche) : innen(std::make_unique<Innen>())
{
    Innen& i = *innen;
    i.gruppe = JSContextGroupCreate();
    // The callback keeps a raw pointer to Innen, which therefore has to stay at one address for as
    // long as the group exists. Returning true ends the running script.
    JSContextGroupSetExecutionTimeLimit(
        i.gruppe, aufrufGrenzeSekunden,
        [](JSContextRef, void* k) {
            static_cast<Innen*>(k)->abgebrochen = true;
            return true;
        },
        &i);
    i.kontext = std::make_unique<JsKontext>(i.gruppe, 1, 1, -1);
    JsKontext& k = *i.kontext;
    k.nachMeldung = [this](const std::string& m) {
        innen->letzteMeldung = m;
        innen->meldungsZahl += 1;
    };
    k.nachBus = [this](const std::vector<JsWert>& w) {
        if (nachBus)
            nachBus(w);
    };
    // The motor's own nachEditor and nachBus are still empty during construction, so "ui" and bus
    // lists sent while loading or from bang are dropped; "m" lists are queued at position 0.
    k.nachEditor = [this](const std::vector<JsWert>& w) { seiteLesen(w); };

    // The context's own counter already counts what nachMeldung saw.
    const bool shim = k.ladeShim();
    k.setzeZahl("__rs", static_cast<double>(zufallsSamen));
    k.setzeZahl("__spur", 0.0);
    bool daten = false;
    if (shim)
    {
        const std::string& d = vyxDatenSkript();
        daten = k.laden(d.data(), d.size(), "vyx_daten.json");
    }
    k.setzeZahl("__now", 0.0);
    bool zwischen = false;
    if (daten)
    {
        const std::string_view s = eingebettetesSkript("/vyx/vyx_shim.js");
        zwischen = !s.empty() && k.laden(s.data(), s.size(), "vyx_shim.js");
    }
    // Set before vyx.js loads, so that its top-level code can already see it.
    if (oberflaeche)
        k.setzeZahl("__ui", 1.0);
    // Each script is loaded only if the ones before it succeeded; after a failure bereit stays
    // false.
    if (shim && daten && zwischen)
    {
        const std::string_view s = eingebettetesSkript("/vyx/vyx.js");
        if (!s.empty() && k.laden(s.data(), s.size(), "vyx.js"))
        {
            jetztSetzen();
            rufe("bang", {});
            i.bereit = true;
        }
    }
    // Loads do not go through rufe, so a cut during one is reported here. A cut in bang has
    // already been reported and cleared by rufe.
    if (i.abgebrochen)
        abbruchMelden("load");
}

VyxMotor::~VyxMotor()
{
    // The context goes before the group it lives in, and Innen goes last because the callbacks of
    // both refer to it.
    innen->kontext.reset();
    JSContextGroupRelease(innen->gruppe);
    innen.reset();
}

bool VyxMotor::bereit() const { return innen->bereit; }

std::string VyxMotor::meldungen() const
{
    return innen->letzteMeldung.empty() ? innen->kontext->meldungen : innen->letzteMeldung;
}

int VyxMotor::meldungsZahl() const
{
    // The context counts every message it reported; the motor's own count adds those
    // reported past the context.
    return static_cast<int>(innen->kontext->meldungsZahl) + innen->meldungsZahl;
}

int64_t VyxMotor::stand() const { return innen->stand; }

std::vector<SeqEreignis> VyxMotor::nimmEreignisse()
{
    std::vector<SeqEreignis> v;
    v.swap(innen->ereignisse);
    return v;
}

// 48 samples make one millisecond, so position 96000 gives the script a __now of 2000.
void VyxMotor::jetztSetzen() { innen->kontext->setzeZahl("__now", static_cast<double>(innen->stand) / 48.0); }

// Clearing the flag first keeps an earlier cut from being reported under this call's name.
bool VyxMotor::rufe(const char* name, const std::vector<JsWert>& argumente)
{
    innen->abgebrochen = false;
    const bool ok = innen->kontext->rufe(name, argumente);
    if (innen->abgebrochen)
        abbruchMelden(name);
    return ok;
}

void VyxMotor::abbruchMelden(const std::string& wo)
{
    innen->abgebrochen = false;
    // The page hears of it as any other status text of the script.
    const std::string text = "Error: script call \"" + wo + "\" ran longer than "
                             + std::to_string(static_cast<int>(aufrufGrenzeSekunden)) + " s and was cut";
    innen->letzteMeldung = text;
    innen->meldungsZahl += 1;
    if (nachEditor)
    {
        nachEditor({JsWert("ui"), JsWert("status"), JsWert("set"), JsWert(text)});
        nachEditor({JsWert("ui"), JsWert("status"), JsWert("textcolor"), JsWert(1.0), JsWert(0.45), JsWert(0.4),
                    JsWert(1)});
    }
}

std::string VyxMotor::auswerten(const std::string& code)
{
    innen->abgebrochen = false;
    std::string r = innen->kontext->auswerten(code.c_str());
    if (innen->abgebrochen)
        abbruchMelden("<eval>");
    return r;
}

void VyxMotor::seiteLesen(const std::vector<JsWert>& worte)
{
    if (worte.empty() || worte.front().istZahl)
        return;
    const std::string& erstes = worte.front().text;
    if (erstes == "ui")
    {
        if (nachEditor)
            nachEditor(worte);
        return;
    }
    // After "m" come one to three MIDI bytes: m 144 60 100 becomes an event of length 3, and m 248
    // one of length 1 with the other bytes zero.
    if (erstes != "m" || worte.size() < 2 || worte.size() > 4)
        return;
    uint8_t b[3] = {0, 0, 0};
    for (size_t n = 1; n < worte.size(); ++n)
    {
        const double d = worte[n].istZahl ? worte[n].zahl : 0.0;
        // Fractions are cut and only the low eight bits kept, so 300 gives 44. Non-finite values
        // are sorted out first because converting them to an integer is undefined.
        b[n - 1] = std::isfinite(d) ? static_cast<uint8_t>(static_cast<long long>(std::trunc(d)) & 0xff) : 0;
    }
    innen->ereignisse.push_back({innen->stand, static_cast<uint8_t>(worte.size() - 1), b[0], b[1], b[2]});
}

// Runs every task due up to and including ziel, in rounds, because a task may schedule others that
// are due before ziel too.
void VyxMotor::laufeBis(int64_t ziel)
{
    Innen& i = *innen;
    int still = 0;
    int64_t vorher = i.stand;
    while (true)
    {
        const double ms = i.kontext->naechste();
        // Rounds up to the first sample not before the due time: 1.01 ms is 48.48 and gives 49.
        // The small subtraction keeps a product such as 480.0000001 at 480.
        const int64_t t = ms < 0.0 ? 0 : static_cast<int64_t>(std::ceil(ms * 48000.0 / 1000.0 - 1e-6));
        if (ms < 0.0 || t > ziel)
        {
            if (ziel > i.stand)
                i.stand = ziel;
            return;
        }
        // A task that is already late runs at the current position; the clock is not set back for
        // it.
        if (t > i.stand)
            i.stand = t;
        if (i.stand == vorher)
        {
            // The 201st round in a row at one position moves the clock by one sample. A task that
            // keeps rescheduling itself for the present thus gets past ziel in the end and the
            // loop returns, possibly with stand one sample beyond ziel.
            if (++still > haengerRunden)
            {
                i.stand += 1;
                still = 0;
            }
        }
        else
            still = 0;
        vorher = i.stand;
        jetztSetzen();
        i.abgebrochen = false;
        i.kontext->lauf(static_cast<double>(i.stand) / 48.0);
        if (i.abgebrochen)
            abbruchMelden("task");
    }
}

void VyxMotor::nachricht(const std::string& name, const std::vector<std::string>& argumente)
{
    std::vector<JsWert> w;
    w.reserve(argumente.size());
    for (const auto& a : argumente)
        w.push_back(argumentWert(a));
    jetztSetzen();
    rufe(name.c_str(), w);
}

void VyxMotor::setzeParameter(const std::string& id, double wert)
{
    jetztSetzen();
    rufe("__setp", {JsWert(id), JsWert(wert)});
}

void VyxMotor::waehleProgramm(int nummer)
{
    jetztSetzen();
    rufe("preset", {JsWert(nummer)});
}

void VyxMotor::setzeTempo(double bpm)
{
    innen->tempo = bpm;
    jetztSetzen();
    rufe("__tempo", {JsWert(bpm)});
}

std::string VyxMotor::zustand() { return auswerten("__zustandText()"); }

bool VyxMotor::setzeZustand(const std::string& text)
{
    std::string grund;
    // Checked before the script is called, so a refused text leaves its state untouched.
    if (!zustandGueltig(text, grund))
    {
        const std::string zeile = "VYX state refused (" + grund + "); the current presets are kept";
        juce::Logger::writeToLog(juce::String::fromUTF8(zeile.c_str()));
        innen->letzteMeldung = zeile;
        innen->meldungsZahl += 1;
        return false;
    }
    jetztSetzen();
    return rufe("__setzeZustand", {JsWert(text)});
}

std::string VyxMotor::skalaName(const std::string& leiterSkala)
{
    // Only numbers and commas reach the script text.
    for (char c : leiterSkala)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == '.' || c == '-' || c == 'e' || c == '+'
              || c == ' '))
            return {};
    // Compares the list with each table scale's steps above the root and allows 0.01 cents per
    // step. The period has to come last, as in "200,400,500,700,900,1100,1200"; without it the
    // lengths differ and the scale is passed over.
    return auswerten(
        "(function(c){var S=__SD.skalen;for(var i=0;i<S.namen.length;i++){var e=S[String(i)];var x=e&&e.c;"
        "if(x===undefined||x===null)continue;if(!Array.isArray(x))x=[x];if(x.length!==c.length)continue;var ok=true;"
        "for(var k=0;k<c.length;k++)if(Math.abs(Number(x[k])-c[k])>0.01){ok=false;break;}if(ok)return S.namen[i];}"
        "return '';})(["
        + leiterSkala + "])");
}

} // namespace vyxvst
