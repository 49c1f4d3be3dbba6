// kraddle's face towards the page and the host: status, sculpt commands, state text.
#include <algorithm>
#include <cmath>
#include <string_view>
#include "KraddleMotor.h"
#include "gemeinsam/GanzzahlText.h"
#include "modul/JsonText.h"

namespace vyxmuster
{

// Recomputes the pulse picture from the parameters with the renderer's own pulsOrdnung and
// stimmPegel; from the audio side it takes just a few atomics. When stopped it shows cycle 0 at
// tick 0 with cur = -1. During a rise the masks are a snapshot, since the level is taken at the
// current tick for the whole cycle.
std::string KraddleMotor::anzeigeJson() const
{
    using namespace vyxquib;
    const KraddleWerte w = werteLesen();
    const int N = kraddleMetrum(w.meter).pulse;
    const int nb = kraddleMetrum(w.meterB).pulse;
    constexpr int ticks[6] = {960, 480, 240, 120, 320, 160};
    const int64_t h = ticks[std::clamp(w.rate, 0, 5)];
    const int64_t tpt = std::llround(viertelProTakt.load(std::memory_order_relaxed) * 960.0);
    const int64_t tick = aktuellerTick.load(std::memory_order_relaxed);
    const bool lauf = laeuft.load(std::memory_order_relaxed) != 0 && tick >= 0;
    int64_t cur = -1, cyc = 0;
    if (lauf)
    {
        const int64_t e = tick / h - w.shift;
        // Rounds down for negative e as well: e = -3 with N = 8 gives cyc = -1 and cur = 5.
        cyc = e >= 0 ? e / N : -((-e + N - 1) / N);
        cur = e - cyc * N;
    }
    PulsOrdnung o[3];
    int lv[3], k[3];
    uint32_t maske[3];
    for (int j = 0; j < 3; ++j)
    {
        o[j] = pulsOrdnung(w, cyc, j);
        const double L = stimmPegel(w, j, lauf ? tick : 0, tpt);
        lv[j] = (int) std::lround(L);
        k[j] = (int) std::floor(L / 100.0 * (N - 1) + 0.5) + 1;
        maske[j] = 0;
        if (w.rolle[j] != 0)
            for (int i = 0; i < N; ++i)
                if (o[j].rang[i] < k[j])
                    maske[j] |= 1u << i;
    }

    std::string s = "{\"n\":";
    json::ganz(s, N);
    s += ",\"nb\":"; json::ganz(s, nb);
    s += ",\"cur\":"; json::ganz(s, cur);
    s += ",\"run\":"; json::ganz(s, lauf ? 1 : 0);
    s += ",\"cyc\":"; json::ganz(s, cyc);
    // Opens no bracket of its own: the name passed in closes the previous list and opens the next,
    // so the order of the calls below is part of the syntax.
    const auto liste = [&s](const char* name, int zahl, auto&& wert)
    {
        s += name;
        for (int i = 0; i < zahl; ++i)
        {
            if (i) s += ',';
            json::ganz(s, wert(i));
        }
    };
    // Voice 0 stands for the three, because the voice number enters the noise but not gewicht. The
    // scale is thousandths.
    liste(",\"t\":[", N, [&](int i) { return (long long) o[0].gewicht[i] * 1000 / 65536; });
    liste("],\"m\":[", 3, [&](int j) { return (long long) maske[j]; });
    liste("],\"lv\":[", 3, [&](int j) { return (long long) lv[j]; });
    liste("],\"k\":[", 3, [&](int j) { return (long long) k[j]; });
    liste("],\"hit\":[", 3, [&](int j) { return (long long) treffer[j].load(std::memory_order_relaxed); });
    liste("],\"hi\":[", 3, [&](int j) { return (long long) letzterPuls[j].load(std::memory_order_relaxed); });
    liste("],\"sc\":[", N, [&](int i) { return (long long) w.skulptur[i]; });
    s += "]}";
    return s;
}

// The numbers are read into w first, so text that does not parse leaves the sculpt as it was.
// Unknown names do nothing.
void KraddleMotor::seitenBefehl(const std::string& name, const std::string& wert)
{
    if (name == "sculpt_reset")
        skulpturLeeren();
    else if (name == "sculpt")
    {
        int w[32];
        if (!ganzzahlenLesen(wert, w, 32, false))
            return;
        for (int i = 0; i < 32; ++i)
            skulpturWerte[i].store(std::clamp(w[i], -100, 100), std::memory_order_relaxed);
    }
}

std::string KraddleMotor::zustandText() const
{
    std::string s = "kraddle1;";
    for (int i = 0; i < 32; ++i)
    {
        if (i) s += ',';
        vyxquib::json::ganz(s, skulptur(i));
    }
    return s;
}

// A text shorter than the header fails the comparison too. Storing starts after the whole list has
// been read, and values are held to -100 to 100 as in seitenBefehl.
bool KraddleMotor::zustandLaden(const std::string& text)
{
    constexpr std::string_view kopf = "kraddle1;";
    if (text.compare(0, kopf.size(), kopf) != 0)
        return false;
    int w[32];
    if (!ganzzahlenLesen(std::string_view(text).substr(kopf.size()), w, 32, true))
        return false;
    for (int i = 0; i < 32; ++i)
        skulpturWerte[i].store(std::clamp(w[i], -100, 100), std::memory_order_relaxed);
    return true;
}

} // namespace vyxmuster
