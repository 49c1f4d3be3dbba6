#include "VyxSeqNatives.h"
#include "JsonSchreiber.h"
#include "NativArgumente.h"
#include <charconv>
#include <cmath>

namespace vyxvst
{
namespace seqzahl
{
void zahl(std::string& aus, double v)
{
    if (! std::isfinite(v))
    {
        aus += '0';
        return;
    }
    const double r = std::round(v);
    char p[400];
    if (std::abs(v - r) <= 1e-9 && std::abs(r) < 9.0e18)
    {
        auto [e, f] = std::to_chars(p, p + sizeof p, (long long) r);
        aus.append(p, e);
        return;
    }
    auto [e, f] = std::to_chars(p, p + sizeof p, v, std::chars_format::fixed, 6);
    aus.append(p, e);
}

void vierStellen(std::string& aus, double v)
{
    if (! std::isfinite(v)) v = 0.0;
    char p[400];
    auto [e, f] = std::to_chars(p, p + sizeof p, v, std::chars_format::fixed, 4);
    aus.append(p, e);
}
} // namespace seqzahl

namespace
{
juce::var alsText(const std::string& s) { return juce::var(juce::String(s)); }
}

VyxSeqNatives::VyxSeqNatives(SeqZugang& g) : geraet(g)
{
    for (int i = 0; i < geraet.parameterZahl(); ++i) letzteWerte.push_back(geraet.parameterWert(i));
}

int VyxSeqNatives::zoomInUse()
{
    const int g = geraet.groesse().load();
    return (g == 75 || g == 100 || g == 125 || g == 150) ? g : 100;
}

std::string VyxSeqNatives::laufJson()
{
    std::string s = "\"lauf\":";
    s += geraet.laeuft() ? '1' : '0';
    s += ",\"bpm\":";
    seqzahl::zahl(s, geraet.bpm());
    s += ",\"ppq\":";
    seqzahl::vierStellen(s, geraet.ppq());
    s += ",\"bus\":";
    json::zahl(s, geraet.busIndex());
    s += ",\"busLebt\":";
    s += geraet.busLebt() ? '1' : '0';
    s += ",\"fehler\":";
    json::text(s, geraet.fehlerText());
    s += ",\"spaet\":";
    json::zahl(s, geraet.spaet());
    return s;
}

std::string VyxSeqNatives::presetsJson()
{
    const int n = std::max(1, geraet.programmZahl());
    std::string s = "{\"L\":[";
    for (int i = 0; i < n; ++i)
    {
        if (i) s += ',';
        s += '[';
        json::text(s, geraet.programmName(i));
        s += ",1]";
    }
    s += "],\"g\":[],";
    programmFeld(s);
    s += ",\"u\":[0,0]}";
    return s;
}

void VyxSeqNatives::programmFeld(std::string& s)
{
    // A state from no program shows the device's own name for it, not the first program's.
    const int aktuell = geraet.aktuellesProgramm();
    juce::String name = aktuell >= 0 ? geraet.programmName(aktuell) : geraet.eigenerProgrammName();
    if (aktuell < 0 && name.isEmpty())
        name = "CUSTOM";
    s += "\"w\":";
    json::zahl(s, aktuell < 0 ? -1 : aktuell);
    s += ",\"n\":";
    json::text(s, name);
}

juce::var VyxSeqNatives::init(const Argumente&)
{
    letzteStufen = {};
    const int n = geraet.parameterZahl();
    letzteWerte.assign((size_t) std::max(0, n), 0.0f);
    std::string s = "{\"params\":[";
    s.reserve((size_t) n * 96 + 1024);
    for (int i = 0; i < n; ++i)
    {
        const auto p = geraet.parameterAnsicht(i);
        const float v = geraet.parameterWert(i);
        letzteWerte[(size_t) i] = v;
        if (i) s += ',';
        s += '{';
        if (geraet.hatProfil())
        {
            s += "\"name\":";
            json::text(s, p.name);
            s += ",\"grp\":";
            json::text(s, p.gruppe);
            s += ',';
        }
        s += "\"id\":";
        json::text(s, p.id);
        s += ",\"min\":";
        seqzahl::zahl(s, p.min);
        s += ",\"max\":";
        seqzahl::zahl(s, p.max);
        s += ",\"typ\":";
        s += p.intervall > 0.0 ? '1' : '0';
        s += ",\"v\":";
        seqzahl::zahl(s, v);
        s += '}';
    }
    s += "],\"presets\":" + presetsJson();
    s += ",\"groesse\":";
    json::zahl(s, zoomInUse());
    s += ",\"stufen\":";
    s += (stufenBericht ? stufenBericht(zoomInUse(), designHoehe()) : juce::String("null")).toStdString();
    s += ",\"modul\":";
    json::text(s, geraet.hatProfil() ? geraet.anzeigeName() : std::string("VYX"));
    s += ",\"version\":\"1.0.0\",";
    s += laufJson();
    s += '}';
    return alsText(s);
}

juce::var VyxSeqNatives::poll(const Argumente&)
{
    std::string s = "{\"v\":{";
    bool erstes = true;
    const int n = std::min(geraet.parameterZahl(), (int) letzteWerte.size());
    for (int i = 0; i < n; ++i)
    {
        const float v = geraet.parameterWert(i);
        if (! std::isnan(v) && v == letzteWerte[(size_t) i]) continue;
        letzteWerte[(size_t) i] = v;
        if (! erstes) s += ',';
        erstes = false;
        json::text(s, geraet.parameterAnsicht(i).id);
        s += ':';
        seqzahl::zahl(s, v);
    }
    juce::StringArray meldungen;
    geraet.holeUiMeldungen(meldungen, 3000, 40000, 1500);
    s += "},\"ui\":[";
    // The script's arrays pass through, made ASCII for the bridge.
    s += json::nurAscii(meldungen.joinIntoString(",")).toStdString();
    s += "],\"mik\":[";
    json::zahl(s, geraet.skalaStufen());
    s += ',';
    seqzahl::zahl(s, geraet.skalaPeriode());
    s += "],\"folg\":[";
    json::zahl(s, geraet.skalaGrundton());
    s += geraet.skalaHalbton() ? ",1," : ",0,";
    json::text(s, geraet.skalaName());
    s += "],\"prog\":{";
    programmFeld(s);
    s += "},";
    s += laufJson();
    s += '}';
    return alsText(s);
}

juce::var VyxSeqNatives::presets(const Argumente&) { return alsText(presetsJson()); }

juce::var VyxSeqNatives::set(const Argumente& a)
{
    if (a.size() < 2) return 1;
    const int i = geraet.parameterIndex(arg::text(a, 0));
    if (i < 0 || i >= (int) letzteWerte.size()) return 1;
    geraet.setzeParameterWert(i, arg::zahl(a, 1));
    letzteWerte[(size_t) i] = geraet.parameterWert(i);
    return 1;
}

juce::var VyxSeqNatives::cmd(const Argumente& a)
{
    if (a.size() < 1) return 1;
    juce::StringArray rest;
    for (int i = 1; i < a.size(); ++i) rest.add(arg::text(a, i));
    geraet.editorBefehl(arg::text(a, 0), rest);
    return 1;
}

juce::var VyxSeqNatives::bus(const Argumente& a)
{
    if (a.size() >= 1) geraet.setzeBus(juce::jlimit(0, 3, arg::ganz(a, 0)));
    return 1;
}

juce::var VyxSeqNatives::size(const Argumente& a)
{
    if (a.size() < 1) return 1;
    int p = arg::ganz(a, 0);
    if (p != 75 && p != 100 && p != 125 && p != 150) p = 100;
    geraet.groesse().store(p);
    geraet.meldeZustandsAenderung();
    if (neuLayouten) neuLayouten();
    return 1;
}

juce::var VyxSeqNatives::log(const Argumente&) { return 1; }

std::vector<std::pair<juce::String, VyxSeqNatives::Funktion>> VyxSeqNatives::alle()
{
    auto f = [this](juce::var (VyxSeqNatives::*m)(const Argumente&))
    { return Funktion([this, m](const Argumente& a) { return (this->*m)(a); }); };
    return {
        { "vyx_init", f(&VyxSeqNatives::init) }, { "vyx_poll", f(&VyxSeqNatives::poll) },
        { "vyx_presets", f(&VyxSeqNatives::presets) }, { "vyx_set", f(&VyxSeqNatives::set) },
        { "vyx_cmd", f(&VyxSeqNatives::cmd) }, { "vyx_bus", f(&VyxSeqNatives::bus) },
        { "vyx_size", f(&VyxSeqNatives::size) }, { "vyx_log", f(&VyxSeqNatives::log) },
    };
}

} // namespace vyxvst
