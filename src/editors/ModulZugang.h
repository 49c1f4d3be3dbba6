#pragma once
// What the module page natives need of a single-module processor. The editor talks to
// the processor only through this, so every native can be driven by a test module.
#include <atomic>
#include <cstdint>
#include <string>
#include "host/Kern.h"

namespace vyxvst
{

class ModulZugang
{
public:
    virtual ~ModulZugang() = default;

    virtual std::string kennung() = 0;
    virtual std::string anzeigeName() = 0;
    virtual Kern& kern() = 0;

    virtual float parameterWert(int index) = 0;
    virtual void setzeParameterWert(int index, float wert, bool geste) = 0;
    virtual void parameterGeste(int index, bool anfang) = 0;

    // Leader parameters; a module without them answers -1 for the indices.
    virtual int folgenIndex() = 0;     // -1, 0 or 1
    virtual int grundtonIndex() = 0;   // -1 or 0..11
    virtual int busIndex() = 0;        // -1 or 0..3
    virtual void setzeFolgen(bool folgen) = 0;
    virtual void setzeGrundton(int grundton) = 0;
    virtual void setzeBus(int index) = 0;   // index already clamped to 0..3

    virtual int aktuellesProgramm() = 0;
    virtual void waehleProgramm(int index) = 0;
    virtual void meldeAnzeigeAenderung() = 0;   // latency, parameter info and program changed

    virtual std::atomic<int>& groesse() = 0;
    virtual std::atomic<bool>& startMenu() = 0;

    virtual float pegel() = 0;
    virtual bool laeuft() = 0;
    virtual double bpm() = 0;
    virtual double ppq() = 0;
    virtual bool busFolgt() = 0;
    virtual double abtastRate() = 0;
    virtual void kopiereScope(float* aus, float* ein, int anzahl) = 0;
    virtual void kopiereTasten(uint8_t ziel[128]) = 0;
};

} // namespace vyxvst
