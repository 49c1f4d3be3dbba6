#pragma once
// What a stone sees of one hop: the per-hop context shared by both channels and the
// frame of one channel.
#include <cstdint>

namespace lucenth
{

struct Umfeld
{
    const float* kurve[5] = {};       // morph curves resampled to bins, 0..1
    const float* skalaHz = nullptr;   // sorted scale frequencies, 20 Hz .. 20 kHz
    int32_t skalaHzZahl = 0;
    int32_t stufenZahl = 12;
    float periodeCent = 1200.0f;
    bool skalaGesetzt = false;
    float grundtonHz = 261.63f;
    float akkordHz[8] = {};
    int32_t akkordZahl = 0;
    bool akkordGesetzt = false;
    double bpm = 120.0;
    double position = 0.0;            // quarter notes, centre of the hop's frame
    bool laeuft = false;
    const float* traegerBetrag = nullptr;   // vocoder carrier, null without a vocoder slot
    const float* traegerPhase = nullptr;
    const float* traegerFrequenz = nullptr;
    uint32_t zufall = 1;              // odd, new every hop
    uint64_t rahmenNummer = 0;        // hops since the last reset
};

struct Spektrum
{
    int32_t fftGroesse = 0;
    int32_t binZahl = 0;
    int32_t kanal = 0;
    float hopSekunden = 0.0f;
    float binHz = 0.0f;
    float* betrag = nullptr;      // magnitudes (a full-scale centred sine reads about N/4)
    float* phase = nullptr;       // analysis phases, -pi..pi
    float* frequenz = nullptr;    // true frequency in bins
    bool frequenzGeaendert = false;
    const Umfeld* umfeld = nullptr;
};

} // namespace lucenth
