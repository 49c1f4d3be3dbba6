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
};

constexpr Zeile zeilen[] = {
    {"clambor", "VALUES", "FACTORY_RECIPES.map(function(r){return r.name;}).join('\\n')", "edit action"},
    {"marvish", "settings", "Marvish.PATTERNS.map(function(x){return x[0];}).join('\\n')", "edit action paint paintend"},
    {"somnil", "settings", "Plenwick.PRESETS.map(function(x){return x.name;}).join('\\n')",
     "edit action paint paintend gate gateend"},
    {"mervok", "settings", "Mervok.PRESETS.map(function(x){return x.name;}).join('\\n')", "edit action lens centre stopbar"},
    {"kettrin", "@getParam", "Kettrin.PRESET_NAMES.join('\\n')", "edit action"},
    {"vurmik", "settings",
     "PRESETS.map(function(x){return (CAT_OF[x.name]||'MODES')+' \\u00b7 '+x.name;}).join('\\n')", "edit action"},
    {"dabbit", "settings", "", "edit action paint paintend"},
    {"morvane", "P", "PRESETS.map(function(x){return x.n;}).join('\\n')", "u_par u_step u_preset"},
    {"pellis", "P", "", "rec loeschen neu"},
    {"zintra", "P", "", "mal malstart kurvenform rueck vergessen taste tastelos"},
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
    s.seitenBefehle = {z.datei, z.seitenBefehle};
    if (const EingebetteteDatei* d = vyxgeraete::findeDatei("/" + s.quellName))
    {
        s.code = std::string_view(d->daten, static_cast<size_t>(d->groesse));
        s.laenge = static_cast<int64_t>(d->groesse);
    }
    return s;
}

std::string_view seitenWerteSkript()
{
    const EingebetteteDatei* d = vyxgeraete::findeDatei("/seqwerte.js");
    return d != nullptr ? std::string_view(d->daten, static_cast<size_t>(d->groesse)) : std::string_view();
}

} // namespace vyxvst
