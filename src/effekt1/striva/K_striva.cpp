/*
 * Passes scale and follow changes to the vocoder engine and turns its live values into a JSON
 * status string. Both scale setters end in the engine's one setzeSkala, so the later call decides
 * the grid. The status comes from two engine reads, twelve envelope values and 21 band values.
 */
#include "K_striva.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include "effekt1/gemeinsam/FolgeSkala.h"
#include "Striva.h"
#include "modul/JsonText.h"

namespace vyxvst
{

K_striva::K_striva() : KernEffektT(std::make_unique<vyxquib::Striva>()) {}

void K_striva::setzeFolgeGrundton(bool folgen, int grundton)
{
    // Switching follow off sends nothing: the engine stops following through g_folgen.
    if (!folgen) return;
    // Root 0 goes in as note 60, so root 9 becomes 69, which the band layout tunes to 440 Hz.
    dsp->setzeSkala(grundton + 60, FolgeSkala::stufenCent, FolgeSkala::stufenZahl, FolgeSkala::periodeCent);
}

// The grid stays tuned to A4 = 440 Hz on the leader's root.
void K_striva::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double)
{
    dsp->setzeSkala(grundtonNote, stufenCent, stufenZahl, periodeCent);
}

namespace
{
void zahl(std::string& aus, int stellen, float v) { vyxquib::json::fest(aus, v, stellen); }

// Writes just the key and its array; the commas between fields are the caller's job.
void reihe(std::string& aus, const char* schluessel, const float* werte, int n, int stellen)
{
    aus += '"';
    aus += schluessel;
    aus += "\":[";
    for (int i = 0; i < n; ++i)
    {
        if (i) aus += ',';
        zahl(aus, stellen, werte[i]);
    }
    aus += ']';
}
} // namespace

std::string K_striva::anzeigeJson()
{
    float h[12] = {};
    float b[21] = {};
    dsp->huelle(h, 12);
    dsp->baender(b, 21);
    std::string aus;
    aus.reserve(512);
    aus += '{';
    reihe(aus, "env", h, 10, 5);
    aus += ",\"pk\":";
    zahl(aus, 4, h[10]);
    aus += ",\"eg\":";
    zahl(aus, 4, h[11]);
    aus += ',';
    reihe(aus, "af", b, 10, 1);
    aus += ',';
    reihe(aus, "sf", b + 10, 10, 1);
    aus += ",\"vf\":";
    zahl(aus, 2, b[20]);
    aus += '}';
    return aus;
}

} // namespace vyxvst
