// Build-time writer of the module pages' "daten.js": parameter rows, choice labels and
// factory programs taken from each module's own kernel, so a page never lists a program
// or a value the engine does not have.
//
//   vyx-seitendaten <out folder> <id> [<id> ...]
//
// Writes <out folder>/<id>/daten.js for every id whose registered module has a kernel;
// other ids (processor rows) are passed over. Every other registered kernel module gets
// its data too: the generic page of a module without a page of its own reads it. A file
// is only rewritten when its text changes, so unchanged data does not rebuild the asset
// table.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>
#include "host/KernBeschriftung.h"
#include "host/ModulBeschreibung.h"
#include "host/ModulKatalog.h"
#include "modul/JsonText.h"
#include "modul/JsonTiefe.h"
#include "script/EingebetteteSkripte.h"
#include "seq/vyx/VyxDaten.h"
#include "seq/vyx/VyxParameter.h"
#include "skalen/SkalenTabelle.h"

#include <juce_core/juce_core.h>

namespace fs = std::filesystem;
using namespace vyxvst;
namespace json = vyxquib::json;

namespace
{
std::string text(const char* s) { return s ? s : ""; }

// A stored program value as the processor applies it: the program trim added, clamped to
// the range and rounded for stepped rows; a non-finite value is skipped there (null here).
void programmWert(std::string& s, Kern& k, const ModulBeschreibung& b, int programm, int i, float roh)
{
    const ParamInfo* p = k.paramInfo(i);
    if (p == nullptr || ! std::isfinite(roh))
    {
        s += "null";
        return;
    }
    float v = roh;
    if (b.programmTrimm)
        if (const float t = b.programmTrimm(programm, p->id); t != 0.0f && std::isfinite(t)) v += t;
    v = std::clamp(v, p->min, std::max(p->min, p->max));
    if (k.istGanzzahlig(i)) v = std::round(v);
    json::zahl(s, v, 6);
}

std::string datenText(const std::string& id, Kern& k, const ModulBeschreibung& b)
{
    auto* beschriftung = dynamic_cast<KernBeschriftung*>(&k);
    std::string s = "// Generated at build time from the module's kernel: do not edit.\nwindow.VYX_DATEN = {\"id\":";
    json::text(s, id);
    s += ",\"instrument\":";
    s += k.istInstrument() ? "true" : "false";
    s += ",\n\"params\":[";
    const int n = std::max(0, k.paramAnzahl());
    for (int i = 0; i < n; ++i)
    {
        const ParamInfo* p = k.paramInfo(i);
        s += i ? ",\n" : "\n";
        s += "{\"id\":";
        json::text(s, text(p ? p->id : nullptr));
        s += ",\"label\":";
        json::text(s, text(p ? p->label : nullptr));
        s += ",\"min\":";
        json::zahl(s, p ? p->min : 0.0);
        s += ",\"max\":";
        json::zahl(s, p ? p->max : 0.0);
        s += ",\"start\":";
        json::zahl(s, p ? p->standard : 0.0);
        s += ",\"exp\":";
        json::zahl(s, p && p->skew > 0.0f ? p->skew : 1.0);
        s += ",\"einheit\":";
        json::text(s, text(p ? p->unit : nullptr));
        s += ",\"ganz\":";
        s += k.istGanzzahlig(i) ? "true" : "false";
        s += ",\"auswahl\":";
        const char* const* labels = beschriftung ? beschriftung->paramAuswahl(i) : nullptr;
        if (labels == nullptr)
            s += "null";
        else
        {
            s += '[';
            for (int j = 0; labels[j] != nullptr; ++j)
            {
                if (j) s += ',';
                json::text(s, labels[j]);
            }
            s += ']';
        }
        s += '}';
    }
    s += "],\n\"programme\":[";
    const int pz = std::max(0, k.presetZahl());
    for (int pr = 0; pr < pz; ++pr)
    {
        s += pr ? ",\n" : "\n";
        s += "{\"name\":";
        json::text(s, text(k.presetName(pr)));
        s += ",\"kategorie\":";
        json::text(s, beschriftung ? text(beschriftung->presetKategorie(pr)) : std::string());
        s += ",\"werte\":[";
        int anzahl = 0;
        const float* werte = k.presetWerte(pr, &anzahl);
        const int bis = werte ? std::min(anzahl, n) : 0;
        for (int i = 0; i < bis; ++i)
        {
            if (i) s += ',';
            programmWert(s, k, b, pr, i, werte[i]);
        }
        s += "]}";
    }
    s += ']';
    if (beschriftung)
        if (const std::string zusatz = beschriftung->seitenZusatz(); ! zusatz.empty()) s += ",\n" + zusatz;
    s += "};\n";
    return s;
}

// The main sequencer page's data: its parameter rows and programs for the plain-browser
// stand-in, and the scale categories its search filters by, as the script has them.
std::string vyxSeitenDaten()
{
    std::string s = "// Generated at build time from the main sequencer's tables: do not edit.\nwindow.VYX_SEQ_DATEN = {\"params\":[";
    bool erstes = true;
    for (const auto& z : vyxParameterTabelle())
    {
        s += erstes ? "\n" : ",\n";
        erstes = false;
        s += "{\"id\":";
        json::text(s, z.id);
        s += ",\"name\":";
        json::text(s, z.name);
        s += ",\"min\":";
        json::zahl(s, z.min);
        s += ",\"max\":";
        json::zahl(s, z.max);
        s += ",\"v\":";
        json::zahl(s, z.init);
        s += ",\"typ\":";
        json::ganz(s, z.ganzzahlig);
        s += '}';
    }
    s += "],\n\"programme\":[";
    erstes = true;
    for (const auto& n : vyxProgrammNamen())
    {
        if (! erstes) s += ',';
        erstes = false;
        json::text(s, n);
    }
    s += "],\n\"kat\":[";
    const std::string_view daten = eingebettetesSkript("/vyx/vyx_daten.json");
    const juce::var d = json::tiefeErlaubt(daten) ? juce::JSON::parse(juce::String::fromUTF8(daten.data(), static_cast<int>(daten.size())))
                                                  : juce::var();
    if (const auto* kat = d["skalen"]["kat"].getArray())
        for (int i = 0; i < kat->size(); ++i)
        {
            if (i) s += ',';
            json::text(s, (*kat)[i].toString().toStdString());
        }
    s += "],\n\"katVon\":[";
    for (int i = 0; i < skalenAnzahl; ++i)
    {
        if (i) s += ',';
        json::ganz(s, vyxSkalenKategorie(i));
    }
    s += "]};\n";
    return s;
}

bool schreibeWennAnders(const fs::path& datei, const std::string& inhalt)
{
    {
        std::ifstream alt(datei, std::ios::binary);
        if (alt && std::string(std::istreambuf_iterator<char>(alt), {}) == inhalt) return true;
    }
    fs::create_directories(datei.parent_path());
    std::ofstream aus(datei, std::ios::binary | std::ios::trunc);
    aus << inhalt;
    return static_cast<bool>(aus);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vyx-seitendaten <out folder> <id> [<id> ...]\n";
        return 2;
    }
    zandrupModuleRegistrieren();
    const fs::path ziel(argv[1]);
    std::vector<std::string> ids(argv + 2, argv + argc);
    for (const auto& def : modulListe())
        if (std::find(ids.begin(), ids.end(), def.kennung) == ids.end())
            ids.push_back(def.kennung);
    for (const auto& id : ids)
    {
        if (id == "vyx")
        {
            if (! schreibeWennAnders(ziel / id / "nachbau_daten.js", vyxSeitenDaten()))
            {
                std::cerr << "vyx-seitendaten: cannot write " << (ziel / id / "nachbau_daten.js").string() << "\n";
                return 1;
            }
            continue;
        }
        const auto b = modulBeschreibung(id);
        if (b == nullptr || ! b->kernFabrik) continue;
        const auto kern = b->kernFabrik();
        if (kern == nullptr) continue;
        if (! schreibeWennAnders(ziel / id / "daten.js", datenText(id, *kern, *b)))
        {
            std::cerr << "vyx-seitendaten: cannot write " << (ziel / id / "daten.js").string() << "\n";
            return 1;
        }
    }
    return 0;
}
