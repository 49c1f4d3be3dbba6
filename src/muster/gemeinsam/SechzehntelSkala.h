#pragma once
// A scale in 1/16-cent units relative to its root, as the series and scaffold engines keep
// it: exact integer arithmetic from scale step to MIDI note and 14-bit bend. Written and
// read on the audio thread; only the step count is published for the page.
#include <atomic>
#include <cstdint>
#include "SkalaWechsel.h"

namespace vyxmuster
{

class SechzehntelSkala
{
public:
    SechzehntelSkala() { grundskala(60); }

    // The major scale on grundtonNote, no tuning offset.
    void grundskala(int grundtonNote);
    // The leader's scale; without usable steps the major scale on 60 + (grundton mod 12).
    void setzen(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz);
    // A change that waited for its sample: the leader's scale, or the major scale on its root.
    void anwenden(const SkalaWechsel::Eintrag& e)
    {
        if (e.eigene)
            grundskala(e.grundton);
        else
            setzen(e.grundton, e.ohneStufen ? nullptr : e.cent, e.zahl, e.periode, e.a4);
    }
    // Step s in register oktave as MIDI note and bend (±48 semitones). With stimmungImTon
    // the A4 offset moves the rounded note and the bend leaves it out; else the bend carries it.
    void ton(int oktave, int32_t s, bool stimmungImTon, int* note, int* bend) const;
    // Step count, for the page.
    int stufenAnzeige() const { return anzeigeStufen.load(std::memory_order_relaxed); }

private:
    int64_t tabelle[128] = {};
    int32_t stufen = 7;
    int64_t periode = 19200, stimmung = 0;
    int32_t grundton = 60;
    std::atomic<int32_t> anzeigeStufen{7};
};

} // namespace vyxmuster
