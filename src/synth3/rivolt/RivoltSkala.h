#pragma once
// The leader's scale as rivolt uses it: steps above the root with the period last, the
// pitch a key snaps to, and which harmonics of a pitch fall off the scale.
#include <atomic>
#include <cstdint>

namespace vyxquib::rivolt
{

constexpr int skalaMax = 32;

struct RivoltSkala
{
    uint8_t gueltig = 0;
    int32_t stufenZahl = 0;
    double stufenCent[skalaMax] = {};   // cents above the root; the last entry is the period
    double grundton = 60;               // MIDI note of the root
};

// The form setzeSkala takes: the first min(n, 64) values, a leading 0 dropped when more
// than one came; valid when 1..32 remain and the last is positive.
RivoltSkala skalaAus(int grundton, const float* stufenCent, int stufenZahl);

struct Tonhoehe
{
    double ton = 0;       // MIDI pitch, possibly fractional
    double versatz = 0;   // pitch offset in semitones
    bool eingerastet = false;
};

// The pitch of a key; skala is null while no scale is active, fein the fine tune in cents.
Tonhoehe tonhoeheFuer(const RivoltSkala* skala, double fein, bool einrasten, int taste);

// Bits 0..15 mark harmonics 1..16 of pitch x lying more than 35 cents off every degree.
double harmonieMaske(const RivoltSkala* skala, double fein, double x);

// A sequence lock: the writer makes the counter odd, writes, makes it even (release);
// the reader copies at an even count and keeps the copy only if the count stayed.
class SkalaEingang
{
public:
    // Any thread, one writer at a time.
    void schreiben(const RivoltSkala& s);
    // Audio thread: true with a consistent copy in aus when the scale came through whole.
    bool lesen(RivoltSkala& aus) const;

private:
    std::atomic<uint32_t> zaehler{0};
    std::atomic<uint32_t> gueltigUndZahl{0};   // valid flag in bit 31, the count below
    std::atomic<double> grundton{60.0};
    std::atomic<double> stufen[skalaMax] = {};
};

} // namespace vyxquib::rivolt
