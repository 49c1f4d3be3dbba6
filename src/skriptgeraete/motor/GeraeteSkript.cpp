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
};

constexpr Zeile zeilen[] = {
    {"clambor", "VALUES", "FACTORY_RECIPES.map(function(r){return r.name;}).join('\\n')"},
    {"marvish", "settings", "Marvish.PATTERNS.map(function(x){return x[0];}).join('\\n')"},
    {"somnil", "settings", "Plenwick.PRESETS.map(function(x){return x.name;}).join('\\n')"},
    {"mervok", "settings", "Mervok.PRESETS.map(function(x){return x.name;}).join('\\n')"},
    {"kettrin", "@getParam", "Kettrin.PRESET_NAMES.join('\\n')"},
    {"vurmik", "settings",
     "PRESETS.map(function(x){return (CAT_OF[x.name]||'MODES')+' \\u00b7 '+x.name;}).join('\\n')"},
    {"dabbit", "settings", ""},
    {"morvane", "P", "PRESETS.map(function(x){return x.n;}).join('\\n')"},
    {"pellis", "P", ""},
    {"zintra", "P", ""},
};
} // namespace

GeraeteSkript geraeteSkript(Geraet geraet)
{
    const int i = static_cast<int>(geraet);
    const Zeile& z = zeilen[i >= 0 && i < static_cast<int>(std::size(zeilen)) ? i : 0];
    GeraeteSkript s;
    s.geraet = geraet;
    s.quellName = std::string(z.datei) + ".js";
    s.werteQuelle = z.werteQuelle;
    s.programmAusdruck = z.programme;
    if (const EingebetteteDatei* d = vyxgeraete::findeDatei("/" + s.quellName))
    {
        s.code = std::string_view(d->daten, static_cast<size_t>(d->groesse));
        s.laenge = static_cast<int64_t>(d->groesse);
    }
    return s;
}

} // namespace vyxvst
