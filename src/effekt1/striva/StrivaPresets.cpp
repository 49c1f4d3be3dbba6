#include "StrivaTabellen.h"
#include "modul/TextZahl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace vyxquib
{
namespace
{
struct StrivaPresetZeile
{
    const char* name;
    const char* kategorie;
    const char* beschreibung;
    const char* abweichungen;   // "id=value ..." over the first row
};

#include "StrivaPresets.inc"

static_assert(sizeof(strivaPresetZeilen) / sizeof(strivaPresetZeilen[0]) == strivaPresetZahl);

// The first row, which every other row modifies.
constexpr float grundZeile[strivaPresetWerte] = {
    1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // vmode hiss pgain hld lv1..lv10
    0, 1, 0, 0.25f, 0, 0.5f, 110, 0, 0, 0, 400, // shft lforate lfoamt reso cwave cpw cfreq cmix csrc vcam vdec
    0, -6.6f, 25, 0, 0, 0, 0, 0.5f, 0.5f,       // ptrig vol resp scal skind sstep chord unv spread
};

int indexVon(std::string_view id)
{
    for (int i = 0; i < strivaPresetWerte; ++i)
        if (id == strivaParameter[i].id) return i;
    return -1;
}

// A malformed pair is skipped: a typo must not take the other values with it.
void abweichungenAnwenden(std::string_view text, float* werte)
{
    size_t a = 0;
    while (a < text.size())
    {
        size_t b = text.find(' ', a);
        if (b == std::string_view::npos) b = text.size();
        const std::string_view paar = text.substr(a, b - a);
        a = b + 1;
        const size_t gleich = paar.find('=');
        if (gleich == std::string_view::npos) continue;
        const int i = indexVon(paar.substr(0, gleich));
        const std::string_view zahl = paar.substr(gleich + 1);
        float v = 0;
        if (i < 0 || !zahlLesen(zahl, v)) continue;
        werte[i] = std::clamp(v, strivaParameter[i].min, strivaParameter[i].max);
    }
}

struct PresetTabelle
{
    StrivaPreset zeilen[strivaPresetZahl];

    PresetTabelle()
    {
        for (int z = 0; z < strivaPresetZahl; ++z)
        {
            const StrivaPresetZeile& q = strivaPresetZeilen[z];
            StrivaPreset& p = zeilen[z];
            p.name = q.name;
            p.kategorie = q.kategorie;
            p.beschreibung = q.beschreibung;
            std::copy(grundZeile, grundZeile + strivaPresetWerte, p.werte);
            abweichungenAnwenden(q.abweichungen, p.werte);
        }
    }
};
} // namespace

const StrivaPreset& strivaPreset(int zeile)
{
    static const PresetTabelle tabelle;
    // Callers pass host program numbers; an out-of-range one gets the nearest row.
    return tabelle.zeilen[zeile < 0 ? 0 : (zeile >= strivaPresetZahl ? strivaPresetZahl - 1 : zeile)];
}

} // namespace vyxquib
