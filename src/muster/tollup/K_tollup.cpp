/*
 * Moves drum notes against the leader's octave and keeps the history of seeds. The base class
 * writes the events and noten shifts them in place, while dice and undo both end in seedSetzen.
 * The engine holds the current seed, seedStapel the earlier ones.
 */
#include "K_tollup.h"

#include <chrono>
#include <cmath>

namespace vyxvst
{

using vyxmuster::TollupMotor;

int K_tollup::noten(KernEreignis* ziel, int max, int64_t position, int anzahl, bool offline)
{
    const int k = ListenKernT::noten(ziel, max, position, anzahl, offline);
    for (int i = 0; i < k; ++i)
    {
        auto& e = ziel[i];
        if ((e.status & 0x0F) != 0 || e.daten1 < 36 || e.daten1 > 40)
            continue;
        const int art = e.status & 0xF0;
        // A note-on with velocity 0 counts as a note-off in MIDI and goes to the branch below.
        if (art == 0x90 && e.daten2 > 0)
        {
            const int o = leiterOktave, neu = e.daten1 - 12 * o;
            const bool schieben = o != 0 && neu >= 0 && neu <= 127;
            // Indexed by the unshifted note, which the note-off also carries. With octave 1, note
            // 36 leaves as 24.
            verschub[e.daten1] = (int8_t) (schieben ? o : 0);
            if (schieben)
                e.daten1 = neu;
        }
        else if (art == 0x80 || art == 0x90)
        {
            // The note-off takes the shift its note-on had, even if the octave moved since.
            const int s = verschub[e.daten1];
            verschub[e.daten1] = 0;
            e.daten1 -= 12 * s;
        }
    }
    return k;
}

void K_tollup::extra(const std::string& name, const std::string& wert)
{
    if (name == "dice")
        wuerfeln();
    else if (name == "undo")
        rueckgaengig();
    else
        motor.seitenBefehl(name, wert);
}

void K_tollup::presetGewaehlt(int i)
{
    motor.presetAnwenden(i);
    seedStapel.clear();
}

void K_tollup::seedSetzen(int seed)
{
    if (parameterEcho)
        parameterEcho(TollupMotor::pSeed, (float) seed);
    else
        motor.setzeParam(TollupMotor::pSeed, (float) seed);
}

void K_tollup::wuerfeln()
{
    const int alt = (int) std::lround(motor.param(TollupMotor::pSeed));
    const auto ns = std::chrono::steady_clock::now().time_since_epoch();
    wuerfel = wuerfel * 1664525u + 1013904223u
            + (uint32_t) std::chrono::duration_cast<std::chrono::nanoseconds>(ns).count();
    int neu = (int) ((((wuerfel >> 8) * 0x9E3779B1u) >> 4) % 999u) + 1;
    // A roll must change the seed, so an equal one moves up by one and 999 wraps to 1.
    if (neu == alt)
        neu = neu % 999 + 1;
    seedStapel.push_back(alt);
    if (seedStapel.size() > 16)
        seedStapel.erase(seedStapel.begin());
    seedSetzen(neu);
}

void K_tollup::rueckgaengig()
{
    if (seedStapel.empty())
        return;
    const int seed = seedStapel.back();
    // seedSetzen pushes nothing, so an undo does not add to the list.
    seedStapel.pop_back();
    seedSetzen(seed);
}

std::unique_ptr<Kern> tollupKernErzeugen() { return std::make_unique<K_tollup>(); }

} // namespace vyxvst
