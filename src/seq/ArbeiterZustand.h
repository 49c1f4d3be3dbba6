#pragma once
// The worker's own record: created by SeqEinschub::starten, touched by the worker only.
#include <cstdint>
#include <memory>
#include <string>

#include "SeqEinschub.h"
#include "SeqMotor.h"
#include "host/LeiterBus.h"

namespace vyxvst
{

struct ArbeiterZustand
{
    std::unique_ptr<SeqMotor> motor;
    int32_t generation = 0;
    bool spielt = false;
    bool offline = false;
    double sampleRate = 48000.0;
    int64_t motorBezug = 0;
    int64_t standBezug = 0;
    double tempoStand = 0.0;
    double tempoPpq = 0.0;
    double samplesProBeat = 24000.0;
    double bpm = 120.0;
    double schleifenPpq = 0.0;
    bool schleife = false;
    double schleifeAnfang = 0.0;
    double schleifeEnde = 0.0;
    int32_t taktZaehler = 4;
    int32_t taktNenner = 4;
    int64_t tick = 0;                 // next clock tick, 1/192 quarter note, unfolded
    bool hatBlock = false;
    BlockMeldung letzterBlock;
    double letzterBlockMs = 0.0;
    int64_t ziel = -1;
    int64_t eingabeBis = -1;          // host sample before which this generation's input is in
    bool paramMelden = false;
    // The state load the script's values come from, and while nothing has changed since it,
    // the program the script said the loaded values came from (not reported: the load's
    // own number stays).
    uint32_t ladung = 0;
    bool programmGehalten = false;
    int32_t gehaltenNummer = -1;
    std::string gehaltenName;
    bool zustandHolen = false;
    double letzterZustandMs = 0.0;

    // Leader following.
    BusKopf* bus = nullptr;
    std::unique_ptr<BusPlatz> busKopie;
    int64_t letzteSequenz = -1;
    int32_t kanal = -1;
    bool leiterLebt = false;
    bool folgt = false;
    bool neuSenden = false;
    bool ersteAbfrage = true;
    int32_t abschnitt = -99;
    std::string fingerabdruck;
    std::string abschnittsText;
    double letzteAbfrageMs = 0.0;
    double letztesSendenMs = 0.0;
    std::string letzteSkala;
    std::string skalaLabel;

    // Folds an unfolded position into the loop taken at schleifenPpq.
    double schleifeFalten(double p) const;
    // Host sample of clock tick k; motor position of host sample s; and back.
    double hostVonTick(int64_t k) const;
    int64_t motorVonHost(double s) const;
    int64_t hostVonMotor(int64_t m) const;
    // How far the script's clock runs ahead of the sound now, in quarter notes (at least
    // 0), estimated from the last block and the time since it was handled.
    double uhrVoraus(double jetztMs) const;
};

// Milliseconds of the worker's steady clock.
double uhrMs();

} // namespace vyxvst
