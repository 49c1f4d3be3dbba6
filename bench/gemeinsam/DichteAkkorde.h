#pragma once
// The dense notes the whole-plug-in chain benchmark plays, for an engine's own benchmark: a
// three-note chord every eighth note at 120 bpm (keys 40-79, velocities 60-119, the same
// random sequence every run), each note held for a second.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>
#include "host/Instrument.h"

namespace vyxbench
{

class DichteAkkorde
{
public:
    explicit DichteAkkorde(long rate) : achtel(rate / 4), dauer(rate) { offen.reserve(64); }

    // Hands the note-ons and note-offs of the block from sample t on to
    // instrument.ereignis(event, offset in the block).
    template <class Instrument>
    void block(long t, int laenge, Instrument& instrument)
    {
        for (long p = ((t + achtel - 1) / achtel) * achtel; p < t + laenge; p += achtel)
            for (int i = 0; i < 3; ++i)
            {
                vyxquib::NotenEreignis e;
                e.typ = 1;
                e.a = (uint8_t) (40 + zufall() % 40);
                e.b = (uint8_t) (60 + zufall() % 60);
                instrument.ereignis(e, (int) (p - t));
                offen.push_back({p + dauer, e.a});
            }
        for (size_t i = 0; i < offen.size();)
            if (offen[i].zeit < t + laenge)
            {
                vyxquib::NotenEreignis e;
                e.typ = 0;
                e.a = offen[i].taste;
                instrument.ereignis(e, (int) std::max(0L, offen[i].zeit - t));
                offen[i] = offen.back();
                offen.pop_back();
            }
            else
                ++i;
    }

private:
    struct Aus
    {
        long zeit;
        uint8_t taste;
    };
    const long achtel, dauer;
    std::mt19937 zufall{11};
    std::vector<Aus> offen;
};

// Plays the dense notes into an instrument for the given seconds in blocks of `block` samples,
// rendering each block into l and r (block samples each).
template <class Instrument>
void dichtSpielen(Instrument& instrument, long rate, int sekunden, int block, float* l, float* r)
{
    DichteAkkorde noten(rate);
    for (long t = 0; t < rate * sekunden; t += block)
    {
        noten.block(t, block, instrument);
        instrument.rechne(l, r, block);
    }
}

// The same for a kernel, which takes its events without an offset: each goes in at the start
// of its block.
template <class Kern>
void dichtSpielenKern(Kern& k, long rate, int sekunden, int block, float* l, float* r)
{
    struct Spiel
    {
        Kern& k;
        void ereignis(const vyxquib::NotenEreignis& e, int) { k.ereignis(e); }
        void rechne(float* l, float* r, int n) { k.rechne(l, r, n); }
    } spiel {k};
    dichtSpielen(spiel, rate, sekunden, block, l, r);
}

} // namespace vyxbench
