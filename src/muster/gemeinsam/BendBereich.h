#pragma once
// Per-note tuning on MIDI: a 14-bit bend over a range of 48 semitones, announced with
// registered parameter 0 on every channel a module uses.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include "WarteListe.h"

namespace vyxmuster
{

constexpr int bendHalbtoene = 48;

// The bend value for an offset in semitones from the note, clamped to 0..16383.
inline int bendWert(double halbtoene)
{
    if (!std::isfinite(halbtoene))
        return 8192;
    return (int) std::clamp<long long>(std::llround(halbtoene / bendHalbtoene * 8192.0) + 8192, 0, 16383);
}

// Appends pitch-wheel bytes for a bend value on channel index kanal.
inline void bendAnhaengen(WarteListe& l, int64_t zeit, int kanal, int bend)
{
    l.anhaengen(zeit, artBend, 0xE0 | (kanal & 15), bend & 0x7F, (bend >> 7) & 0x7F);
}

// Appends CC 101 = 0, CC 100 = 0, CC 6 = 48 on channel indices von..bis at zeit.
inline void bendBereichAnhaengen(WarteListe& l, int64_t zeit, int von, int bis)
{
    for (int k = von; k <= bis; ++k)
    {
        const int status = 0xB0 | (k & 15);
        l.anhaengen(zeit, artRpnHoch, status, 101, 0);
        l.anhaengen(zeit, artRpnTief, status, 100, 0);
        l.anhaengen(zeit, artRpnWert, status, 6, bendHalbtoene);
    }
}

// The same controllers channel by channel (101, 100, 6 on one channel before the next).
inline void bendBereichJeKanal(WarteListe& l, int64_t zeit, int von, int bis)
{
    for (int k = von; k <= bis; ++k)
    {
        const int status = 0xB0 | (k & 15);
        l.anhaengen(zeit, artRpnWert, status, 101, 0);
        l.anhaengen(zeit, artRpnWert, status, 100, 0);
        l.anhaengen(zeit, artRpnWert, status, 6, bendHalbtoene);
    }
}

} // namespace vyxmuster
