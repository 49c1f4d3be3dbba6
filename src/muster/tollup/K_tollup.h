#pragma once
// Kernel of the "tollup" catalogue row: the listed form around TollupMotor, with the seed
// dice and its undo list, and drum notes moved against the leader's octave so that they
// reach a drum machine after it on 36..40 whatever the octave.
#include <memory>
#include <vector>
#include "TollupMotor.h"
#include "gemeinsam/ListenKernT.h"

namespace vyxvst
{

class K_tollup final : public vyxmuster::ListenKernT<vyxmuster::TollupMotor>
{
public:
    K_tollup() { seedStapel.reserve(17); }

    // Keeps only the leader's octave, for the drum notes.
    void setzeAkkord(const uint8_t*, int, int oktave) override { leiterOktave = std::clamp(oktave, -3, 3); }
    int noten(KernEreignis* ziel, int max, int64_t position, int anzahl, bool offline) override;
    // "dice" and "undo" change the seed; every other name goes to the engine.
    void extra(const std::string& name, const std::string& wert) override;
    void presetGewaehlt(int i) override;
    std::string anzeigeJson() override { return motor.anzeigeJson((int) seedStapel.size()); }

    // Number of seeds undo can go back to.
    int undoZahl() const { return (int) seedStapel.size(); }

private:
    void wuerfeln();
    void rueckgaengig();
    void seedSetzen(int seed);

    int leiterOktave = 0;
    int8_t verschub[128] = {};       // octave each sounding drum note was moved by
    std::vector<int> seedStapel;     // earlier seeds, newest last (message thread only)
    uint32_t wuerfel = 12345;
};

// A new tollup kernel with its engine at the defaults.
std::unique_ptr<Kern> tollupKernErzeugen();

} // namespace vyxvst
