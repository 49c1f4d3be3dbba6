#include "HitVals.h"

#include <algorithm>
#include <cstring>

namespace moffraseq
{

uint64_t mix64(uint64_t z)
{
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    z ^= z >> 31;
    return z;
}

double gleich(uint64_t z) { return (double) (mix64(z) >> 40) * (1.0 / 16777216.0); }

uint32_t saatAus(uint64_t z) { return (uint32_t) (mix64(z) >> 32) | 1u; }

bool HitVals::sound(uint64_t l, TrefferWerte& aus) const
{
    bool traegt = false;
    float* ziel = &aus.tn;
    for (int j = 0; j < 10; ++j)
    {
        float v = wert(j);
        if (wb[j] > 0)
            v += (float) ((2.0 * gleich(l + (uint64_t) (j + 3) * 0x632BE59BD9B4E019ull + phi) - 1.0) * wb[j]);
        const float grenze = j == 0 ? 24.0f : 1.0f;
        v = std::clamp(v, -grenze, grenze);
        ziel[j] = v;
        traegt = traegt || v != 0.0f;
    }
    aus.sk = sk;
    aus.sw = sw != 0;
    aus.ws = saatAus((l ^ 0x5BD1E995ull) + phi);
    return traegt || sk >= 0 || sw != 0;
}

bool HitVals::isPlain() const
{
    for (int j = 0; j < 10; ++j)
        if (wert(j) != 0.0f)
            return false;
    if (ch < 1 || ra > 1 || fl > 0 || jt > 0 || sk >= 0 || sw != 0)
        return false;
    for (float w : wb)
        if (w > 0)
            return false;
    return true;
}

bool HitVals::isDefault() const
{
    const HitVals d;
    return std::memcmp(this, &d, sizeof(HitVals)) == 0;
}

void hitValsSanitize(HitVals& x)
{
    x.tn = std::clamp(x.tn, -24.0f, 24.0f);
    for (int j = 1; j < 10; ++j)
        x.wert(j) = std::clamp(x.wert(j), -1.0f, 1.0f);
    x.ch = std::clamp(x.ch, 0.0f, 1.0f);
    x.ra = std::clamp(x.ra, 1, 8);
    x.rt = std::clamp(x.rt, 8.0f, 250.0f);
    x.rd = std::clamp(x.rd, 0.0f, 0.9f);
    x.fl = std::clamp(x.fl, 0.0f, 60.0f);
    x.jt = std::clamp(x.jt, 0.0f, 30.0f);
    x.sk = std::clamp(x.sk, -1, 63);
    x.sw = x.sw != 0 ? 1 : 0;
    x.lk = x.lk != 0 ? 1 : 0;
    x.wb[0] = std::clamp(x.wb[0], 0.0f, 12.0f);
    for (int j = 1; j < 12; ++j)
        x.wb[j] = std::clamp(x.wb[j], 0.0f, 1.0f);
}

} // namespace moffraseq
