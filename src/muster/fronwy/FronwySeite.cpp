// fronwy's face towards the page and the host: preset choice, status, commands, state.
#include <algorithm>
#include <cmath>
#include <string_view>
#include "FronwyMotor.h"
#include "gemeinsam/GanzzahlText.h"
#include "modul/JsonText.h"

namespace vyxmuster
{
namespace
{

bool leer(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A hexadecimal number after optional blanks; saturates far above 16 bits.
bool hexLesen(std::string_view s, size_t& i, uint32_t& aus)
{
    while (i < s.size() && leer(s[i])) ++i;
    uint64_t v = 0;
    const size_t anfang = i;
    for (; i < s.size(); ++i)
    {
        const char c = s[i];
        int z;
        if (c >= '0' && c <= '9') z = c - '0';
        else if (c >= 'a' && c <= 'f') z = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') z = c - 'A' + 10;
        else break;
        // Stopping at 2^32 keeps v * 16 from overflowing and still leaves a value that
        // zustandLaden rejects as above 0xFFFF.
        v = std::min<uint64_t>(v * 16 + (uint64_t) z, 0x100000000ull);
    }
    aus = (uint32_t) std::min<uint64_t>(v, 0xFFFFFFFFull);
    // False when no digit followed the blanks.
    return i > anfang;
}
} // namespace

void FronwyMotor::presetAnwenden(int index)
{
    const auto& l = presets();
    if (index < 0 || index >= (int) l.size())
        return;
    const auto& p = l[(size_t) index];
    for (int i = 0; i < paramZahl && i < (int) p.werte.size(); ++i)
        setzeParam(i, p.werte[(size_t) i]);
    // The cut masks are not parameter rows, so the loop above leaves them untouched.
    for (auto& s : schnitte)
        s.store(0, std::memory_order_relaxed);
    neustartAnfordern();
}

std::string FronwyMotor::anzeigeJson() const
{
    using namespace vyxquib;
    const FronwyWerte w = schnappschuss(true);
    const double pos = aus.ppqAnzeige();
    const double bq = fronwySchritt[std::clamp(w.rate, 0, 5)];
    // The position can be negative; the weights are then shown for 0.
    const double jetzt = std::max(pos, 0.0);
    int gewicht[5];
    double fe = 0.0;
    ebenenGewichte(w, jetzt, gewicht, &fe);

    std::string s;
    s.reserve(4096);
    s += "{\"play\":"; json::ganz(s, aus.spieltAnzeige() ? 1 : 0);
    s += ",\"pos\":"; json::fest(s, pos, 4);
    s += ",\"bq\":"; json::fest(s, bq, 6);
    s += ",\"fe\":"; json::fest(s, fe, 3);
    s += ",\"R\":"; json::ganz(s, w.range);
    s += ",\"root\":"; json::ganz(s, w.root);
    s += ",\"m\":"; json::ganz(s, skalaStufen());
    const auto liste = [&s](const char* name, auto&& wert)
    {
        s += ",\"";
        s += name;
        s += "\":[";
        for (int e = 0; e < 5; ++e)
        {
            if (e) s += ',';
            json::ganz(s, wert(e));
        }
        s += ']';
    };
    liste("w", [&](int e) { return (long long) gewicht[e]; });
    // The gate does not depend on the step, so step 0 stands for the whole level.
    liste("g", [&](int e) { return (long long) entscheide(w, e, 0).gate; });
    liste("cut", [&](int e) { return (long long) w.cut[e]; });
    liste("hit", [&](int e) { return (long long) (treffer[e].load(std::memory_order_relaxed) & 0xFFFFu); });
    liste("lk", [&](int e) { return (long long) letzterSchritt[e].load(std::memory_order_relaxed); });
    int64_t ko[5];
    // Each row starts about 16 base steps before the position and covers 64 of them, whatever the
    // level. At pos 10 and bq 0.5, level 0 starts at step 4 with 64 entries, level 2 at step 1
    // with 16.
    for (int e = 0; e < 5; ++e)
        ko[e] = (int64_t) std::floor((pos - 16.0 * bq) / ((double) (1 << e) * bq));
    liste("ko", [&](int e) { return (long long) ko[e]; });
    // Writes "s" with pitch steps, silent ones included, then "v" with velocities, where 0 can
    // only mean silence because a played step has at least 1.
    for (const char* name : {"s", "v"})
    {
        const bool stufe = name[0] == 's';
        s += ",\"";
        s += name;
        s += "\":[";
        for (int e = 0; e < 5; ++e)
        {
            s += e ? ",[" : "[";
            for (int k = 0; k < (64 >> e); ++k)
            {
                if (k) s += ',';
                const int64_t j = ko[e] + k;
                // Steps before 0 still need an entry, or the later ones would slide against ko.
                if (j < 0)
                {
                    s += '0';
                    continue;
                }
                const Entscheidung x = entscheide(w, e, j);
                json::ganz(s, stufe ? x.stufe : (x.spielt ? x.staerke : 0));
            }
            s += ']';
        }
        s += ']';
    }
    s += '}';
    return s;
}

void FronwyMotor::seitenBefehl(const std::string& name, const std::string& wert)
{
    if (name == "cut_clear")
    {
        for (auto& m : schnitte)
            m.store(0, std::memory_order_relaxed);
        return;
    }
    if (name != "cut")
        return;
    // Text after the two numbers is ignored. Negative steps are refused, as they could make u
    // negative and the shift below undefined.
    int ek[2];
    if (!ganzzahlenLesen(wert, ek, 2, false) || ek[0] < 0 || ek[0] > 4 || ek[1] < 0)
        return;
    const int ebene = ek[0];
    // Repeats the start shift and cycle reduction of entscheide, since the masks count series
    // positions. Start 8, cycle length 32, level 1, step 20: u = 20 + 4 = 24, and 24 % 16 = 8
    // toggles bit 8.
    int64_t u = ek[1] + ((int64_t) std::lround(param(pStart)) >> ebene);
    const int64_t c = fronwyZyklus[std::clamp((int) std::lround(param(pCycle)), 0, 6)];
    if (c != 0)
        u %= std::max<int64_t>(1, c >> ebene);
    // One bit covers every 16th position, so in longer cycles a cut repeats.
    schnitte[ebene].fetch_xor(1u << (u % 16), std::memory_order_relaxed);
}

std::string FronwyMotor::zustandText() const
{
    static const char* ziffern = "0123456789abcdef";
    std::string s = "fronwy1;";
    for (int e = 0; e < 5; ++e)
    {
        if (e) s += ',';
        const uint32_t m = schnitt(e) & 0xFFFFu;
        // Four digits, highest first: cuts at positions 0 and 4 give 0011.
        for (int k = 12; k >= 0; k -= 4)
            s += ziffern[(m >> k) & 15];
    }
    return s;
}

bool FronwyMotor::zustandLaden(const std::string& text)
{
    constexpr std::string_view kopf = "fronwy1;";
    if (text.compare(0, kopf.size(), kopf) != 0)
        return false;
    const std::string_view s(text);
    size_t i = kopf.size();
    // Masks are collected here and stored only after the last check, so a refused text leaves the
    // old cuts in place.
    uint32_t m[5];
    for (auto& v : m)
    {
        if (!hexLesen(s, i, v) || v > 0xFFFFu)
            return false;
        // The comma is optional; blanks alone also separate two masks.
        if (i < s.size() && s[i] == ',')
            ++i;
    }
    for (; i < s.size(); ++i)
        if (!leer(s[i]))
            return false;
    for (int e = 0; e < 5; ++e)
        schnitte[e].store(m[e], std::memory_order_relaxed);
    return true;
}

} // namespace vyxmuster
