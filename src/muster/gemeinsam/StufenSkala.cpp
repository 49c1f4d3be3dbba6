/*
 * Keeps a scale in two records and maps steps through the one in use. setzen fills the idle record
 * completely and then switches the index, so a reader going through aktiv sees finished contents.
 * ton turns a step into a fractional semitone pitch, and falten brings that into range and splits
 * it into note and bend.
 */
#include "StufenSkala.h"

#include <algorithm>
#include <cmath>
#include "BendBereich.h"

namespace vyxmuster
{
namespace
{
constexpr float dur[7] = {0, 200, 400, 500, 700, 900, 1100};

void durSetzen(SkalaSatz& s)
{
    for (int i = 0; i < 7; ++i)
        s.cent[i] = dur[i];
    s.zahl = 7;
    s.periode = 1200.0;
}
} // namespace

StufenSkala::StufenSkala()
{
    for (auto& s : saetze)
    {
        s = SkalaSatz{};
        durSetzen(s);
        s.grundton = 60;
        s.versatz = 0.0;
    }
}

void StufenSkala::setzen(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
{
    auto& s = saetze[1 - aktivIndex.load(std::memory_order_relaxed)];
    s.grundton = std::clamp(grundtonNote, 0, 127);
    const double periode = periodeCent > 1.0f ? (double) periodeCent : 1200.0;
    if (stufenCent == nullptr || stufenZahl < 1)
        durSetzen(s);
    else
    {
        s.periode = periode;
        s.cent[0] = 0.0f;
        int n = 1;
        float letzte = 0.0f;
        // A leader's root may come a hair off 0; kept, it would double the root as a step.
        const int erste = ersteWeg && std::fabs(stufenCent[0]) < 1e-4f ? 1 : 0;
        for (int i = erste; i < stufenZahl && n < 128; ++i)
        {
            // Sorting is not attempted: an entry that does not rise above the last one kept is
            // left out, so 200, 150, 400 yields 0, 200, 400.
            const float c = stufenCent[i];
            // Comparisons are false for NaN, so a non-finite entry is skipped.
            if (c > letzte && c > 0.0f && c < periode - 0.5)
            {
                s.cent[n++] = c;
                letzte = c;
            }
        }
        s.zahl = n;
    }
    s.versatz = (a4Hz > 100.0 && std::fabs(a4Hz - 440.0) > 1e-6) ? 12.0 * std::log2(a4Hz / 440.0) : 0.0;
    // The release store comes last and pairs with the acquire in aktiv; switching earlier would
    // show readers a half-filled record.
    aktivIndex.store(1 - aktivIndex.load(std::memory_order_relaxed), std::memory_order_release);
}

void StufenSkala::grundskala(bool folgen, int grundton)
{
    const int pc = ((grundton % 12) + 12) % 12;
    setzen(folgen ? 60 + pc : 60, dur, 7, 1200.0f, 440.0);
}

Tonhoehe StufenSkala::ton(int s, int oktave) const
{
    const auto& k = aktiv();
    const int n = std::max(k.zahl, 1);
    // Floor and the positive remainder belong together for negative steps: -1 in a 7-step scale
    // gives q -1 and stufe 6, that is 1100 - 1200 = -100 cents from the root.
    const int q = (int) std::floor((double) s / n);
    const int stufe = ((s % n) + n) % n;
    return falten((k.cent[stufe] + (double) (q + oktave) * k.periode) / 100.0 + k.grundton + k.versatz);
}

Tonhoehe StufenSkala::falten(double x) const
{
    if (!std::isfinite(x))
        x = 60.0;
    const double periode = aktiv().periode / 100.0;
    // Moving by whole periods keeps the scale degree: with a period of 12 semitones, 120 becomes
    // 108. The 64 rounds bound the work for very small periods, and the clamp below then catches
    // what is still outside the MIDI range.
    for (int i = 0; i < 64 && x > 115.0; ++i)
        x -= periode;
    for (int i = 0; i < 64 && x < 8.0; ++i)
        x += periode;
    const int note = (int) std::clamp(std::floor(x + 0.5), 0.0, 127.0);
    return {note, bendWert(x - note)};
}

} // namespace vyxmuster
