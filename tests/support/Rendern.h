#pragma once
// Renders engines and kernels headless at 48 kHz in blocks, the way the host drives them:
// each block is cut at every note event, so events always land at offset 0.
#include <vector>
#include "Noten.h"
#include "host/Instrument.h"
#include "host/Kern.h"

namespace vyxtest
{
constexpr double abtastRate = 48000.0;
constexpr int blockLaenge = 1024;

// Two channels of equal length.
struct Stereo
{
    std::vector<float> l, r;

    Stereo() = default;
    explicit Stereo(int n) : l((size_t) n, 0.0f), r((size_t) n, 0.0f) {}
    int laenge() const { return (int) l.size(); }
};

// What to play while rendering.
struct Spiel
{
    std::vector<Note> noten;          // times relative to the render's first sample
    const Stereo* eingang = nullptr;  // input audio (an effect's signal, an instrument's side input)
    int block = blockLaenge;
};

// n samples of an instrument engine; with an input the engine hears it through eingang().
Stereo rendern(vyxquib::Instrument& inst, int n, const Spiel& spiel = {});

// n samples of a kernel; an effect kernel processes the input in place, an instrument
// kernel hears it through eingang().
Stereo rendern(vyxvst::Kern& kern, int n, const Spiel& spiel = {});

// An effect engine over a whole signal, in place, in blocks.
void verarbeiten(vyxquib::Effekt& e, std::vector<float>& l, std::vector<float>& r, int block = blockLaenge);

// An effect engine over a copy of the signal.
Stereo verarbeitet(vyxquib::Effekt& e, Stereo signal, int block = blockLaenge);

// Chooses factory program index on a kernel as the host does: the program's stored values
// into the parameters, then the kernel's own reaction to the choice.
void programmWaehlen(vyxvst::Kern& kern, int index);

// A sine of the given level on both channels, starting at phase 0.
Stereo sinus(double hz, double pegel, int n);

// A unit impulse (height h at sample 0) on both channels.
Stereo impuls(int n, float h = 1.0f);
} // namespace vyxtest
