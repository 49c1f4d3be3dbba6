#pragma once
// Seeded random numbers of the spectral job: a 128-bit permuted congruential generator
// (XSL RR output) seeded through a four-word hash mixer, so a seed always gives the same
// shuffles and scatters.
#include <cstdint>
#include <vector>

namespace yorvald
{

class Zufall
{
public:
    // Seeds the generator from a 64-bit seed.
    explicit Zufall(uint64_t saat);
    // The next 64-bit value.
    uint64_t naechste();
    // A shuffled 0 .. anzahl-1 (Fisher-Yates with masked 32-bit draws).
    std::vector<int> permutation(int anzahl);
    // A uniform double in [0, 1).
    double gleich() { return (double) (naechste() >> 11) * 0x1.0p-53; }

private:
    using u128 = unsigned __int128;
    void weiter();
    uint32_t ziehe32();

    u128 zustand = 0;
    u128 schritt = 1;
    bool hatVorrat = false;
    uint32_t vorrat = 0;
};

} // namespace yorvald
