#include "GeraeteSkript.h"

#include "vyx_geraeteskripte.h"

namespace vyxvst
{
namespace
{
struct Zeile
{
    const char* datei;
    const char* werteQuelle;
    const char* programme;
    const char* seitenBefehle;   // the page's commands: devices 0 to 6 take "edit" and "action"
    // The program the script's state comes from and the name its page heads a state from
    // none with, as each script keeps them: clambor and marvish always play one of theirs,
    // mervok's "preset" row counts from 1, kettrin and vurmik keep the name they show,
    // morvane its active preset; somnil keeps none.
    const char* programmStand;
};

constexpr Zeile zeilen[] = {
    {"clambor", "VALUES", "FACTORY_RECIPES.map(function(r){return r.name;}).join('\\n')", "edit action",
     "Math.round(VALUES.preset)+'\\t'"},
    {"marvish", "settings", "Marvish.PATTERNS.map(function(x){return x[0];}).join('\\n')", "edit action paint paintend",
     "Math.round(settings.pattern)+'\\t'"},
    {"somnil", "settings", "Plenwick.PRESETS.map(function(x){return x.name;}).join('\\n')",
     "edit action paint paintend gate gateend", ""},
    {"mervok", "settings", "Mervok.PRESETS.map(function(x){return x.name;}).join('\\n')", "edit action lens centre stopbar",
     "(Math.round(settings.preset)-1)+'\\t'"},
    {"kettrin", "@getParam", "Kettrin.PRESET_NAMES.join('\\n')", "edit action",
     "Kettrin.PRESET_NAMES.indexOf(name)+'\\t'+name"},
    {"vurmik", "settings",
     "PRESETS.map(function(x){return (CAT_OF[x.name]||'MODES')+' \\u00b7 '+x.name;}).join('\\n')", "edit action",
     "(presetName?presetNr:-1)+'\\tCUSTOM'"},
    {"dabbit", "settings", "", "edit action paint paintend", ""},
    {"morvane", "P", "PRESETS.map(function(x){return x.n;}).join('\\n')", "u_par u_step u_preset",
     "aktivPreset+'\\tOWN STEPS'"},
    {"pellis", "P", "", "rec loeschen neu", ""},
    {"zintra", "P", "", "mal malstart kurvenform rueck vergessen taste tastelos", ""},
};
} // namespace

GeraeteSkript geraeteSkript(Geraet geraet)
{
    const int i = static_cast<int>(geraet);
    GeraeteSkript s;
    s.geraet = geraet;
    // A number past the table has no row: its motor says so instead of running another device.
    if (i < 0 || i >= static_cast<int>(std::size(zeilen)))
    {
        s.quellName = "device" + std::to_string(i) + ".js";
        return s;
    }
    const Zeile& z = zeilen[i];
    s.quellName = std::string(z.datei) + ".js";
    s.werteQuelle = z.werteQuelle;
    s.programmAusdruck = z.programme;
    s.programmStandAusdruck = z.programmStand;
    s.seitenBefehle = {z.datei, z.seitenBefehle};
    if (const EingebetteteDatei* d = vyxgeraete::findeDatei("/" + s.quellName))
    {
        s.code = std::string_view(d->daten, static_cast<size_t>(d->groesse));
        s.laenge = static_cast<int64_t>(d->groesse);
    }
    return s;
}

namespace
{
std::string_view eingebettet(std::string_view pfad)
{
    const EingebetteteDatei* d = vyxgeraete::findeDatei(pfad);
    return d != nullptr ? std::string_view(d->daten, static_cast<size_t>(d->groesse)) : std::string_view();
}
} // namespace

std::string_view seitenWerteSkript() { return eingebettet("/seqwerte.js"); }

std::string_view seitenSkalenSkript() { return eingebettet("/seqskalen.js"); }

} // namespace vyxvst
