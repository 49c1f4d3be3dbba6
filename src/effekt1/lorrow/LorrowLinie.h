#pragma once
// The delay lines of the reverb's feedback network and their fixed constants.

namespace vyxquib
{

// The state of all 16 lines, each field one array indexed by line, so a pass over the
// lines runs as vector steps.
struct alignas(64) LorrowLinien
{
    double daempfer[16] = {};      // damping low-pass
    double dcEin[16] = {};         // DC blocker: previous input
    double dcAus[16] = {};         // DC blocker: previous output (before the soft clip)
    double rect1[16] = {};         // first-stage rectifier memory
    double ring1Phase[16] = {};
    double schieb1Phase[16] = {};
    double lfoPhase[16] = {};      // the line's own modulation oscillator
    double rect2[16] = {};         // second-stage rectifier memory (high-passed input)
    double hp2[16] = {};           // second-stage high-pass state
    double ring2Phase[16] = {};
    double schieb2Phase[16] = {};
};

namespace lorrowNetz
{
constexpr int linienZahl = 16;
constexpr int linienLaenge = 131072;   // ring size of every delay line
constexpr int schiebLaenge = 4096;     // ring size of every pitch shifter

// Base lengths in samples: with 8 or 16 lines active, and lines 0..3 alone.
constexpr double basis[linienZahl] = {3408, 5328, 11280, 14256, 14736, 16656, 18288, 19200,
                                  3984, 6576, 8016, 12048, 13296, 15888, 17232, 18672};
constexpr double basis4[4] = {5328, 11280, 16656, 19200};

constexpr double modRate(int k) { return 0.11 + 0.043 * k; }
constexpr double ringFaktor(int k) { return 1.0 + 0.0371 * k; }
// Staggered start phases so the lines' modulations never move together.
constexpr double startPhase(int k) { return k < 8 ? k / 8.0 : (2.0 * (k - 8) + 1.0) / 16.0; }
} // namespace lorrowNetz
static_assert(sizeof(LorrowLinien::daempfer) == lorrowNetz::linienZahl * sizeof(double));

} // namespace vyxquib
