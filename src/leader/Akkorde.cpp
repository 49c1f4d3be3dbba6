/*
 * Derives a section's chord by stacking every other scale step on its degree and rounding each
 * tone to the nearest MIDI note, and decides from step count, period and cents whether a scale
 * falls off the semitone grid.
 */
#include "Akkorde.h"

#include <cmath>
#include "skalen/SkalenTabelle.h"

namespace vyxvst
{

int akkordNotenBerechnen(const Abschnitt& a, uint8_t noten[8], uint8_t* stufen)
{
    if (a.akkordArt <= 0)
        return 0;
    const SkalenEintrag& z = skalenEintrag(a.skala);
    // At least 1, since k divides below.
    const int k = z.stufenZahl < 2 ? 1 : z.stufenZahl;
    static constexpr int dreiklangVersatz[] = {0, 2, 4};
    static constexpr int septVersatz[] = {0, 2, 4, 6};
    const int* versatz = a.akkordArt == dreiklang ? dreiklangVersatz : septVersatz;
    const int versatzZahl = a.akkordArt == dreiklang ? 3 : 4;
    const int stufe = ((a.stufe % k) + k) % k;
    int zahl = 0;
    for (int i = 0; i < versatzZahl && zahl < 8; ++i)
    {
        const int g = versatz[i] + stufe;
        // Steps past the scale's end move up a period: degree 5 of 7 gives g = 5, 7, 9, and 7
        // becomes step 0 one period higher.
        const double cent = z.stufenCent[g % k] + static_cast<double>(z.periodeCent) * (g / k);
        const long note = a.grundton + 60 + std::lround(cent / 100.0);
        // Tones outside MIDI are dropped, not clamped, so the result stays gapless but may be
        // shorter.
        if (note < 0 || note > 127)
            continue;
        noten[zahl] = static_cast<uint8_t>(note);
        if (stufen != nullptr)
            stufen[zahl] = static_cast<uint8_t>(g);
        ++zahl;
    }
    return zahl;
}

bool istMikrotonal(int stufenZahl, double periodeCent, const float* stufenCent)
{
    // Twelve steps return first, however they are tuned.
    if (stufenZahl == 12)
        return false;
    if (std::fabs(periodeCent - 1200.0) > 0.5)
        return true;
    for (int i = 0; i < stufenZahl; ++i)
    {
        const double c = stufenCent[i];
        if (std::fabs(c - 100.0 * std::round(c / 100.0)) > 0.5)
            return true;
    }
    return false;
}

} // namespace vyxvst
