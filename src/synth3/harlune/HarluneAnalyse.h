#pragma once
// Turns a recorded tone into Harlune's table: sounding region, pitch (YIN, refined on the
// harmonics), the amplitude course of up to 64 harmonics and an envelope fitted to each.
// Heavy: never on the audio thread.
#include <string>
#include <vector>

namespace vyxquib
{

struct ResynErgebnis
{
    bool ok = false;
    std::string text;                 // the failure text when not ok
    std::vector<double> werte;        // 960 table values in table order
    double grundton = 261.6255653005986;
    bool tonKlar = false;
    int anzahl = 0;                   // harmonics measured above the floor
    int oktave = 0;                   // -2 .. 2
    double pegelDb = 0;
};

// Analyses x[0 .. n) at rate (48000 in the engine).
ResynErgebnis resynAnalyse(const double* x, int n, double rate);

// The status line of a successful analysis ("A3 440 Hz · 12 harmonics").
std::string resynStatusText(const ResynErgebnis& e);

// Note name and octave of a frequency, 440 Hz being "A3".
std::string harluneNotenName(double hz);

} // namespace vyxquib
