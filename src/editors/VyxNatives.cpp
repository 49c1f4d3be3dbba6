#include "VyxNatives.h"
#include "JsonSchreiber.h"
#include "NativArgumente.h"
#include "script/SeitenBefehle.h"
#include "modul/JsonTiefe.h"
#include <algorithm>

namespace vyxvst
{
namespace
{
juce::var alsText(const std::string& s) { return juce::var(juce::String(s)); }

void leiterFelder(std::string& s, ModulZugang& m)
{
    const int folgen = m.folgenIndex();
    const int grundton = m.grundtonIndex();
    s += ",\"follow\":";
    s += folgen > 0 ? "1" : "0";
    s += ",\"root\":";
    json::zahl(s, grundton < 0 ? 0 : grundton);
}
} // namespace

VyxNatives::VyxNatives(ModulZugang& m) : modul(m) {}

VyxNatives::~VyxNatives() { alleLoslassen(); }

void VyxNatives::alleLoslassen()
{
    for (int index : gegriffen)
        modul.parameterGeste(index, false);
    gegriffen.clear();
}

std::string VyxNatives::anfangsJson()
{
    auto& k = modul.kern();
    std::string s;
    s.reserve(4096);
    s += "{\"dev_taste\":\"\",\"id\":";
    json::text(s, modul.kennung());
    s += ",\"name\":";
    json::text(s, modul.anzeigeName());
    s += ",\"effekt\":";
    s += json::wahr(! k.istInstrument());
    s += ",\"params\":[";
    const int n = std::max(0, k.paramAnzahl());
    for (int i = 0; i < n; ++i)
    {
        const auto* p = k.paramInfo(i);
        if (i > 0) s += ',';
        s += "{\"id\":";
        json::text(s, std::string(p && p->id ? p->id : ""));
        s += ",\"min\":";
        json::zahl(s, p ? (double) p->min : 0.0);
        s += ",\"max\":";
        json::zahl(s, p ? (double) p->max : 0.0);
        s += ",\"start\":";
        json::zahl(s, p ? (double) p->standard : 0.0);
        s += ",\"exp\":";
        json::zahl(s, p ? (double) p->skew : 1.0);
        s += ",\"wert\":";
        json::zahl(s, (double) modul.parameterWert(i));
        s += '}';
    }
    s += "],\"presets\":[";
    const int pz = std::max(0, k.presetZahl());
    for (int i = 0; i < pz; ++i)
    {
        if (i > 0) s += ',';
        const char* name = k.presetName(i);
        json::text(s, std::string(name ? name : ""));
    }
    s += "],\"preset\":";
    json::zahl(s, modul.aktuellesProgramm());
    leiterFelder(s, modul);
    s += ",\"groesse\":";
    json::zahl(s, modul.groesse().load());
    s += ",\"bus\":";
    json::zahl(s, modul.busIndex());
    s += ",\"instrument\":";
    s += json::wahr(k.istInstrument());
    s += '}';
    return s;
}

std::string VyxNatives::standJson()
{
    auto& k = modul.kern();
    std::string s;
    s.reserve(2048);
    s += "{\"w\":[";
    const int n = std::max(0, k.paramAnzahl());
    for (int i = 0; i < n; ++i)
    {
        if (i > 0) s += ',';
        json::zahl(s, (double) modul.parameterWert(i));
    }
    s += "],\"pegel\":";
    json::zahl(s, (double) modul.pegel());
    s += ",\"laeuft\":";
    s += json::wahr(modul.laeuft());
    s += ",\"bpm\":";
    json::zahl(s, modul.bpm());
    s += ",\"ppq\":";
    json::zahl(s, modul.ppq());
    s += ",\"preset\":";
    json::zahl(s, modul.aktuellesProgramm());
    leiterFelder(s, modul);
    s += ",\"bus\":";
    json::zahl(s, modul.busIndex());
    s += ",\"busFolgt\":";
    s += json::wahr(modul.busFolgt());
    const std::string anz = k.anzeigeJson();
    if (! anz.empty())
    {
        s += ",\"anz\":";
        juce::var geparst;
        if (vyxquib::json::tiefeErlaubt(anz) && juce::JSON::parse(juce::String::fromUTF8(anz.data(), (int) anz.size()), geparst).wasOk())
            json::wert(s, geparst);
        else
            s += "null";
    }
    s += '}';
    return s;
}

std::string VyxNatives::scopeJson(int n)
{
    n = std::clamp(n, 16, 2048);
    float aus[2048] = {};
    float ein[2048] = {};
    uint8_t tasten[128] = {};
    modul.kopiereScope(aus, ein, n);
    modul.kopiereTasten(tasten);
    std::string s;
    s.reserve((size_t) n * 16 + 600);
    s += "{\"aus\":[";
    for (int i = 0; i < n; ++i)
    {
        if (i > 0) s += ',';
        json::probe(s, aus[i]);
    }
    s += "],\"ein\":[";
    for (int i = 0; i < n; ++i)
    {
        if (i > 0) s += ',';
        json::probe(s, ein[i]);
    }
    s += "],\"noten\":[";
    bool erste = true;
    for (int t = 0; t < 128; ++t)
        if (tasten[t] != 0)
        {
            if (! erste) s += ',';
            erste = false;
            s += '[';
            json::zahl(s, t);
            s += ',';
            json::zahl(s, tasten[t]);
            s += ']';
        }
    s += "],\"rate\":";
    const double rate = modul.abtastRate();
    json::zahl(s, rate > 0.0 ? rate : 48000.0);
    s += '}';
    return s;
}

juce::var VyxNatives::init(const Argumente&)
{
    letzteStufen = {};
    return alsText(anfangsJson());
}

juce::var VyxNatives::poll(const Argumente&) { return alsText(standJson()); }

juce::var VyxNatives::set(const Argumente& a)
{
    if (a.size() >= 2)
    {
        const int index = arg::ganz(a, 0);
        modul.setzeParameterWert(index, arg::kommazahl(a, 1), gegriffen.count(index) == 0);
    }
    return 1;
}

juce::var VyxNatives::griff(const Argumente& a)
{
    if (a.size() >= 2)
    {
        const int index = arg::ganz(a, 0);
        if (arg::ganz(a, 1) != 0)
        {
            if (gegriffen.insert(index).second) modul.parameterGeste(index, true);
        }
        else if (gegriffen.erase(index) > 0)
            modul.parameterGeste(index, false);
    }
    return 1;
}

juce::var VyxNatives::preset(const Argumente& a)
{
    if (a.size() >= 1)
    {
        modul.waehleProgramm(arg::ganz(a, 0));
        modul.meldeAnzeigeAenderung();
    }
    return 1;
}

juce::var VyxNatives::log(const Argumente&) { return 1; }
juce::var VyxNatives::snap(const Argumente&) { return 1; }

juce::var VyxNatives::extra(const Argumente& a)
{
    if (a.size() < 2) return 1;
    const auto schluessel = arg::text(a, 0);
    if (schluessel == "follow")
        modul.setzeFolgen(arg::ganz(a, 1) != 0);
    else if (schluessel == "root")
        modul.setzeGrundton(arg::ganz(a, 1));
    else if (schluessel == "bus")
    {
        if (modul.busIndex() >= 0)
        {
            const int index = std::clamp(arg::ganz(a, 1), 0, 3);
            if (index != modul.busIndex()) modul.setzeBus(index);
        }
    }
    else if (schluessel == "dialogPfad")
        // Only the host's own file dialog approves a path for the kernel (DateiDienst), never the page.
        seitenBefehlAblehnen(modul.kennung(), schluessel.toStdString());
    else
        modul.kern().extra(schluessel.toStdString(), arg::text(a, 1).toStdString());
    return 1;
}

juce::var VyxNatives::start(const Argumente& a)
{
    if (a.size() >= 1 && arg::text(a, 0) == "zu") modul.startMenu().store(false);
    return modul.startMenu().load() ? 1 : 0;
}

juce::var VyxNatives::hole(const Argumente& a)
{
    return alsText(modul.kern().abfrage(arg::ganz(a, 0, 0)));
}

juce::var VyxNatives::bseqHole(const Argumente&) { return juce::var("{}"); }
juce::var VyxNatives::bseq(const Argumente&) { return 0; }

juce::var VyxNatives::zustand(const Argumente&) { return alsText(modul.kern().zustand()); }

juce::var VyxNatives::size(const Argumente& a)
{
    if (a.size() >= 1) modul.groesse().store(std::clamp(arg::ganz(a, 0), 50, 200));
    if (a.size() >= 3)
    {
        basisBreite = std::max(320, arg::ganz(a, 1));
        basisHoehe = std::max(200, arg::ganz(a, 2));
    }
    if (neuLayouten) neuLayouten();
    return modul.groesse().load();
}

juce::var VyxNatives::scope(const Argumente& a) { return alsText(scopeJson(arg::ganz(a, 0, 512))); }

std::vector<std::pair<juce::String, VyxNatives::Funktion>> VyxNatives::alle()
{
    auto f = [this](juce::var (VyxNatives::*m)(const Argumente&))
    { return Funktion([this, m](const Argumente& a) { return (this->*m)(a); }); };
    return {
        { "vyx_init", f(&VyxNatives::init) },
        { "vyx_poll", f(&VyxNatives::poll) },
        { "vyx_set", f(&VyxNatives::set) },
        { "vyx_griff", f(&VyxNatives::griff) },
        { "vyx_preset", f(&VyxNatives::preset) },
        { "vyx_log", f(&VyxNatives::log) },
        { "vyx_snap", f(&VyxNatives::snap) },
        { "vyx_extra", f(&VyxNatives::extra) },
        { "vyx_start", f(&VyxNatives::start) },
        { "vyx_hole", f(&VyxNatives::hole) },
        { "vyx_bseq_hole", f(&VyxNatives::bseqHole) },
        { "vyx_bseq", f(&VyxNatives::bseq) },
        { "vyx_zustand", f(&VyxNatives::zustand) },
        { "vyx_size", f(&VyxNatives::size) },
        { "vyx_scope", f(&VyxNatives::scope) },
    };
}

} // namespace vyxvst
