#include "K_ossiv.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include "effekt1/gemeinsam/FolgeSkala.h"

namespace vyxvst
{

K_ossiv::K_ossiv() : KernEffektT(std::make_unique<vyxquib::Ossiv>()) {}

void K_ossiv::setzeFolgeGrundton(bool folgen, int grundton)
{
    // Not following: the engine keeps whatever scale it has.
    if (!folgen) return;
    dsp->setzeKammerton(FolgeSkala::a4Hz);
    dsp->setzeSkala(grundton + 60, FolgeSkala::stufenCent, FolgeSkala::stufenZahl, FolgeSkala::periodeCent);
}

void K_ossiv::transport(bool spielt, double bpm, double ppq, double viertelProTakt)
{
    laeuft = spielt;
    dsp->setzeTransportGenau(spielt, bpm, ppq, viertelProTakt);
}

void K_ossiv::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
{
    dsp->setzeKammerton(a4Hz);
    dsp->setzeSkala(grundtonNote, stufenCent, stufenZahl, periodeCent);
    // A harmony change in a playing song moves the pattern back to its start.
    if (skalaGesehen && laeuft) dsp->weiterschalten();
    skalaGesehen = true;
}

std::string K_ossiv::anzeigeJson()
{
    int32_t worte[8] = {};
    dsp->anzeigeWerte(worte, 8);
    float w[8];
    for (int i = 0; i < 8; ++i) std::memcpy(&w[i], &worte[i], sizeof(float));
    char text[160];
    std::snprintf(text, sizeof text, "{\"cur\":[%.0f,%.0f,%.0f,%.0f],\"acc\":[%.0f,%.0f,%.0f,%.0f]}",
                  (double) w[0], (double) w[1], (double) w[2], (double) w[3],
                  (double) w[4], (double) w[5], (double) w[6], (double) w[7]);
    return text;
}

} // namespace vyxvst
