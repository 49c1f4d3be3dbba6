/*
 * Converts between quarter notes, clock ticks, host samples and motor positions, using the anchor
 * pairs that block handling keeps in the worker's record.
 */
#include "ArbeiterZustand.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ZahlAlsText.h"

namespace vyxvst
{

double ArbeiterZustand::schleifeFalten(double p) const
{
    const double laenge = schleifeEnde - schleifeAnfang;
    // A start at or past the loop's end is never folded. With a loop from 4 to 8, position 9
    // becomes 4 + 1 = 5.
    if (schleife && laenge > 1e-6 && schleifenPpq < schleifeEnde - 1e-9 && p >= schleifeEnde)
        return schleifeAnfang + std::fmod(p - schleifeEnde, laenge);
    return p;
}

double ArbeiterZustand::hostVonTick(int64_t k) const
{
    return (static_cast<double>(k) / 192.0 - tempoPpq) * samplesProBeat + tempoStand;
}

int64_t ArbeiterZustand::motorVonHost(double s) const
{
    return motorBezug + naechste((s - static_cast<double>(standBezug)) * 48000.0 / sampleRate);
}

int64_t ArbeiterZustand::hostVonMotor(int64_t m) const
{
    return standBezug + naechste(static_cast<double>(m - motorBezug) * sampleRate / 48000.0);
}

double ArbeiterZustand::uhrVoraus(double jetztMs) const
{
    // The cap keeps the estimate from running on for more than half a second when blocks stop
    // coming.
    const double seit = std::min(jetztMs - letzterBlockMs, 500.0);
    const double klingt = seit * sampleRate / 1000.0 + static_cast<double>(letzterBlock.stand);
    const double jetzt = (klingt - tempoStand) / samplesProBeat + tempoPpq;
    return std::max(static_cast<double>(tick) / 192.0 - jetzt, 0.0);
}

double uhrMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

} // namespace vyxvst
