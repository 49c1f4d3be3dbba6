#pragma once
// The hit scheduler: keeps a timeline from samples to host beats (with a linear tempo ramp
// across a block), follows transport and host loop, asks the pattern for the hits of each
// block, orders and de-duplicates them and hands each to its target. Audio thread only;
// allocates only in its constructor.
#include <cstdint>
#include <vector>
#include "HitVals.h"
#include "PatternHolder.h"

namespace moffra
{

struct GeplanterSchlag
{
    int64_t sample = 0;      // counted from the anchor
    double position = 0;     // place in the global cycle, beats
    int spur = 0;
    float staerke = 0, platz = 0.5f;
    uint32_t saat = 0, id = 0;
    int64_t zyklus = 0, wiederholung = 0;
    int teil = 1;            // 0 flam, 1 main hit, 2.. ratchets
    bool hatWerte = false;
    moffraseq::TrefferWerte werte;
};

// Where scheduled hits go (the kernel).
class PlanerZiel
{
public:
    virtual ~PlanerZiel() = default;
    // One hit at offset samples into the render block.
    virtual void planerSchlag(int spur, int versatz, float staerke, float platz, uint32_t saat,
                              const moffraseq::TrefferWerte* werte) = 0;
};

class Planer
{
public:
    static constexpr int pufferGroesse = 16384;
    // How far the host's position may stray from the planner's own timeline and still
    // count as the same run. The slot's rate conversion renders ahead of the host block by
    // up to one of its steps, a different amount each block; following those steps would
    // move the timeline back and forth and drop or repeat hits. A larger step is a jump.
    static constexpr double spielraumSekunden = 0.002;

    explicit Planer(moffraseq::PatternHolder* holder);

    // One render block of n samples from host position (beats); loop bounds 0, 0 when no loop.
    void planeBlock(double position, double bpmStart, double bpmEnd, int n, double rate, bool spielt, double schleifeAnfang,
                    double schleifeEnde, PlanerZiel& ziel);
    // One piece of a block, starting at offset `versatz` in it.
    void planeAbschnitt(double p, double b0, double b1, int n, double rate, bool spielt, int versatz, PlanerZiel& ziel);
    // Where a block at host position p starts: on the planner's own timeline while p stays
    // within spielraumSekunden of it (around the host loop anfang..ende when p lies in it),
    // else at p.
    double blockPosition(double p, double bpm, double rate, double anfang, double ende) const;
    // Sets the anchor at position p.
    void neuVerankern(double p, double b0, double b1, int n, double rate);
    // Forgets the running timeline; the next playing block anchors anew.
    void anhalten() { laeuft = false; }
    // Beat position of sample k counted from the anchor.
    double ppq(int64_t k) const;
    // Samples from the anchor to beat ankerPpq + x.
    double samplesBis(double x) const;
    // Appends a hit when the buffer has room; counts it as dropped otherwise.
    void anhaengen(const GeplanterSchlag& s);

    moffraseq::PatternHolder* holder;
    bool laeuft = false;
    int64_t gesamt = 0, ankerSample = 0;
    double ankerPpq = 0, ankerBpm = 120, rate = 48000, samplesProBeat = 1, steigung = 0, endBpm = 120;
    int anzahl = 0, verworfen = 0;
    std::vector<GeplanterSchlag> puffer;
};

// Appends every hit of pattern p whose sample lies in [s0, s1) to the planner's buffer,
// for the beat window a..b (widened by the caller for shifted hits).
void schlaegeImFenster(Planer& planer, const moffraseq::Pattern& p, double a, double b, int64_t s0, int64_t s1);

} // namespace moffra
