#include "SkalenKatalog.h"

#include <cmath>

#include "skalen/SkalenTabelle.h"

namespace vyxvst
{
namespace
{
// Two rows of the catalogue separate their alternative names with " · " where the
// scale table may use ", ".
std::string katalogName(int zeile, const char* name)
{
    std::string n = name != nullptr ? name : "";
    if (zeile == 35 || zeile == 55)
        for (size_t p = n.find(", "); p != std::string::npos; p = n.find(", ", p + 3))
            n.replace(p, 2, " \xC2\xB7 ");
    return n;
}

float zehntel(float c) { return std::round(c * 10.0f) / 10.0f; }
} // namespace

const std::vector<SkalenZeile>& skalenKatalog()
{
    static const std::vector<SkalenZeile> katalog = [] {
        std::vector<SkalenZeile> k;
        k.reserve(skalenAnzahl);
        for (int i = 0; i < skalenAnzahl; ++i)
        {
            const SkalenEintrag& e = skalenTabelle[i];
            SkalenZeile z;
            z.name = katalogName(i, e.name);
            z.stufenZahl = e.stufenZahl;
            z.periodeCent = zehntel(e.periodeCent);
            for (int s = 0; s < e.stufenZahl; ++s)
                z.stufenCent.push_back(zehntel(e.stufenCent[s]));
            k.push_back(std::move(z));
        }
        return k;
    }();
    return katalog;
}

std::string skalenName(int n, float periodeCent, const float* stufen)
{
    if (stufen == nullptr)
        return {};
    for (const auto& z : skalenKatalog())
    {
        if (z.stufenZahl != n || !(std::fabs(z.periodeCent - periodeCent) <= 0.05f))
            continue;
        bool gleich = true;
        for (int i = 0; i < n && gleich; ++i)
            gleich = std::fabs(z.stufenCent[static_cast<size_t>(i)] - stufen[i]) < 0.05f;
        if (!gleich)
            continue;
        constexpr std::string_view archiv = "Archiv/";
        if (z.name.rfind(archiv, 0) == 0)
            return z.name.substr(archiv.size());
        return z.name;
    }
    return {};
}

} // namespace vyxvst
