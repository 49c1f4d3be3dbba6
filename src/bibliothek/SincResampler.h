#pragma once
// Windowed-sinc rate conversion of one channel, 201 taps over a 200-sample ring. The table
// and the tap walk are kept exactly as the loaded samples have always sounded: zero
// crossings every 99 table entries while the lookup steps 100 per sample, no gain
// normalisation, no widening when decimating, and a delay of 100 source samples.
#include <cstdint>

namespace vyxbib
{

class SincResampler
{
public:
    static constexpr int ringGroesse = 200;
    static constexpr int tabellenGroesse = 10001;

    // Writes anzahl outputs to aus reading from ein[0..einAnzahl); inputs past einAnzahl count
    // as 0. schritt = input samples per output sample. Returns the inputs consumed; the
    // state carries over, so the next call starts again at its own ein[0].
    int verarbeite(double schritt, const float* ein, int einAnzahl, float* aus, int anzahl);

    // The interpolation table T[0..10000], one entry per hundredth of a sample.
    static const float* tabelle();

private:
    float ring[ringGroesse] = {};
    double phase = 1.0;
    int pos = 0;
};

} // namespace vyxbib
