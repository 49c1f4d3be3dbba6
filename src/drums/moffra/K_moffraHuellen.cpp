// moffra's envelope preview for the page: each track's synthesised sound struck once on a
// second voice engine, its peak per 10 ms normalised to the loudest, cached per track by
// the sound and its knobs so that an unchanged track is not rendered again.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include "K_moffra.h"
#include "modul/JsonText.h"

using namespace moffra;

namespace vyxvst
{

std::string K_moffra::huellenSchluesselFuer(int t, const KlangSatz& r) const
{
    std::string s;
    vyxquib::json::ganz(s, spur[t].klang.load());
    for (float v : { r.tune, r.body, r.hit, r.material, r.snap, r.form })
    {
        s += '|';
        vyxquib::json::fest(s, (double) v, 4);
    }
    return s;
}

std::string K_moffra::klangHuellenJson()
{
    constexpr int block = 1024, bloecke = 47, punktLaenge = 480;
    if (!vorschauStimmen)
    {
        vorschauStimmen = MoffraStimmen::erzeugen();
        vorschauStimmen->vorbereiten(48000, block);
    }
    std::string aus = "[";
    for (int t = 0; t < spuren; ++t)
    {
        KlangSatz r = klangSatzFuer(t);
        const std::string schluessel = huellenSchluesselFuer(t, r);
        if (schluessel != huellenSchluessel[(size_t) t])
        {
            // Level, pan and choke leave the shape alone: the sound alone, at unity, no room.
            r.level = 1;
            r.chokeGruppe = -1;
            vorschauStimmen->zuruecksetzen();
            vorschauStimmen->setzeKlang(0, r);
            vorschauStimmen->setzeGlobal({ 0, 0, 0, 0 });
            vorschauStimmen->schlag(0, 0, 1.0f, 0.5f, 1, nullptr);
            std::vector<float> l(block), rr(block), puffer, punkte;
            float M = 0;
            for (int b = 0; b < bloecke; ++b)
            {
                vorschauStimmen->rendern(l.data(), rr.data(), block);
                for (int i = 0; i < block; ++i)
                    puffer.push_back(std::max(std::fabs(l[(size_t) i]), std::fabs(rr[(size_t) i])));
                size_t von = 0;
                while (puffer.size() - von >= (size_t) punktLaenge)
                {
                    float p = 0;
                    for (size_t i = von; i < von + punktLaenge; ++i)
                        p = std::isfinite(puffer[i]) ? std::max(p, puffer[i]) : p;
                    punkte.push_back(p);
                    M = std::max(M, p);
                    von += punktLaenge;
                }
                puffer.erase(puffer.begin(), puffer.begin() + (std::ptrdiff_t) von);
            }
            int a = 0;
            for (int k = 0; k < (int) punkte.size(); ++k)
                if (punkte[(size_t) k] > 0.03f * M)
                    a = k;
            punkte.resize((size_t) std::min(std::max(a + 2, 4), (int) punkte.size()));
            std::string s = "{\"a\":[";
            for (size_t k = 0; k < punkte.size(); ++k)
            {
                if (k)
                    s += ',';
                vyxquib::json::fest(s, M > 0 ? (double) (punkte[k] / M) : 0.0, 3);
            }
            s += "],\"dt\":0.01,\"dur\":";
            vyxquib::json::fest(s, std::max(0.04, (a + 1) * 0.01), 3);
            huellenCache[(size_t) t] = s + "}";
            huellenSchluessel[(size_t) t] = schluessel;
            ++huellenGerendert;
        }
        aus += t ? "," : "";
        vyxquib::json::text(aus, huellenCache[(size_t) t]);
    }
    return aus + "]";
}

} // namespace vyxvst
