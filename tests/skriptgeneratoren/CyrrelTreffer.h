#pragma once
// Hit records for the drum circle's sound engine, written into a hit ring the way the device
// script writes them: terminator ahead, fields, time last.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "cyrrel/CyrrelKlang.h"

namespace cyrreltest
{
using Treffer = std::array<float, vyxquib::CyrrelKlang::slotWerte>;

// The four anchor sounds Kick, Clap, Snare, HiHat at full velocity, centre pan, unvaried.
inline Treffer anker(int zone, double zeit)
{
    // fe sw tp ta bl ix ti rt fb sf fB bB tB nl nf nq nh nd cb cs cn sn mt md kl kd kf dr og
    static const double tab[4][29] = {
        {48, 4.5, 0.03, 0.45, 1, 4, 0.012, 1, 0.2, 0.08, 96, 0, 0.1, 0.05, 1500, 0.7, 200, 0.04, 0, 0.011, 1, 0, 0, 0.06, 0.126, 0.006, 1500, 9, 1},
        {220, 1.2, 0.01, 0.06, 0, 1, 0.01, 1, 0.3, 0, 330, 0, 0.05, 1, 1500, 1.5, 600, 0.26, 1, 0.011, 4, 0, 0, 0.06, 0.25, 0.002, 2000, 3, 1.6},
        {190, 1.25, 0.012, 0.2, 0.6, 0.9, 0.02, 1.48, 0.4, 0.04, 285, 0.4, 0.14, 1, 900, 1, 230, 0.3, 0.85, 0.009, 3, 0.25, 0, 0.06, 0.16, 0.003, 1800, 5, 1.1},
        {400, 1, 0.005, 0.03, 0, 2, 0.01, 1.4, 0.5, 0, 600, 0, 0.03, 0.3, 9000, 0.9, 8000, 0.1, 0, 0.011, 1, 0, 1, 0.13, 0.1, 0.002, 6000, 0, 2.5}};
    const double* k = tab[zone & 3];
    Treffer r{};
    r[0] = static_cast<float>(zeit);
    for (int i = 0; i < 29; ++i)
        r[1 + i] = static_cast<float>(k[i]);
    r[15] = static_cast<float>(k[14] * 1.45);
    r[25] = static_cast<float>(k[24] * 1.3 * 1.45);
    r[28] = static_cast<float>(std::pow(10.0, k[27] / 20.0));
    r[29] = static_cast<float>(0.6 * k[28]);
    r[30] = 0.0f;
    r[31] = 0.2f;
    r[32] = 1.0f;
    r[33] = 1.0f;
    r[34] = 0.6f;
    return r;
}

// A ring of 128 empty slots and its writer.
struct Ring
{
    std::vector<float> werte = std::vector<float>(vyxquib::CyrrelKlang::ringWerte, 0.0f);
    int geschrieben = 0;

    Ring() { leeren(); }
    void leeren()
    {
        std::fill(werte.begin(), werte.end(), 0.0f);
        for (int s = 0; s < vyxquib::CyrrelKlang::ringSlots; ++s)
            werte[static_cast<size_t>(s * vyxquib::CyrrelKlang::slotWerte)] = -1.0f;
        geschrieben = 0;
    }
    void schreibe(const Treffer& t)
    {
        constexpr int n = vyxquib::CyrrelKlang::ringSlots, w = vyxquib::CyrrelKlang::slotWerte;
        werte[static_cast<size_t>(((geschrieben + 1) % n) * w)] = -1.0f;
        const size_t b = static_cast<size_t>((geschrieben % n) * w);
        for (int f = 1; f < w; ++f)
            werte[b + static_cast<size_t>(f)] = t[static_cast<size_t>(f)];
        werte[b] = t[0];
        ++geschrieben;
    }
    vyxquib::KlangPuffer sicht() const { return {werte.data(), static_cast<int32_t>(werte.size())}; }
};
}
