/*
 * Connects the host's kernel interface to the resonator engine. Tuning arrives either as a follow
 * root or as a full scale, the reference pitch being set before the steps both times. The playing
 * state kept by transport decides whether a later scale change also restarts the pattern.
 */
#include "K_ossiv.h"
#include "modul/JsonText.h"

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
    // The root counts from 60, so root 9 becomes note 69.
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
    // Set last, so the first scale only tunes the engine and never triggers a restart.
    skalaGesehen = true;
}

std::string K_ossiv::anzeigeJson()
{
    // The engine hands floats over as bit patterns in integers: four "cur" values, then four "acc"
    // values.
    int32_t worte[8] = {};
    dsp->anzeigeWerte(worte, 8);
    float w[8];
    for (int i = 0; i < 8; ++i) std::memcpy(&w[i], &worte[i], sizeof(float));
    std::string text = "{\"cur\":[";
    for (int i = 0; i < 8; ++i)
    {
        if (i == 4) text += "],\"acc\":[";
        else if (i > 0) text += ',';
        vyxquib::json::fest(text, w[i], 0);
    }
    text += "]}";
    return text;
}

} // namespace vyxvst
