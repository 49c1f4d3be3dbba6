#pragma once
// Per-hit values of a drum event (flam, ratchets, jitter, chance, sound offsets and their
// random spreads) and the sound values one hit resolves to.
#include <cstdint>

namespace moffraseq
{

// Sound values a single hit hands to the kernel's hit routine.
struct TrefferWerte
{
    float tn = 0, bd = 0, ht = 0, mt = 0, sn = 0, fm = 0, dc = 0, pn = 0, bl = 0, sp = 0;
    int32_t sk = -1;
    uint32_t ws = 0;
    bool sw = false;
};

struct HitVals
{
    float tn = 0, bd = 0, ht = 0, mt = 0, sn = 0, fm = 0, dc = 0, pn = 0, bl = 0, sp = 0;
    float ch = 1;
    int32_t ra = 1;
    float rt = 70, rd = 0.25f, fl = 0, jt = 0;
    int32_t sk = -1, sw = 0, lk = 0;
    uint32_t ws = 0;
    float wb[12] = {};

    // The ten sound offsets tn..sp by index.
    float& wert(int j) { return (&tn)[j]; }
    float wert(int j) const { return (&tn)[j]; }

    // Resolves the sound of one hit from hash l; true when the values carry something.
    bool sound(uint64_t l, TrefferWerte& aus) const;
    // True when the event plays as one plain hit (no expansion, no offsets).
    bool isPlain() const;
    // True when every field holds its default, floats compared bit for bit.
    bool isDefault() const;
};

// Clamps every field into its range.
static_assert(sizeof(HitVals) == 32 * 4, "isDefault compares the bytes: no padding");

void hitValsSanitize(HitVals& x);

// SplitMix64 output function.
uint64_t mix64(uint64_t z);
constexpr uint64_t phi = 0x9E3779B97F4A7C15ull;
// Uniform 0..1 from the top 24 bits of mix64(z).
double gleich(uint64_t z);
// A derived 32-bit seed (never even).
uint32_t saatAus(uint64_t z);

} // namespace moffraseq
