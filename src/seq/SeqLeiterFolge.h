#pragma once
// Leader following of a sequencer device, on its worker: polls the device's bus channel,
// decides which section applies at the script's position and sends it to the script as
// "wendril", "leiter" and "grund" words; announces section changes ahead of time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/LeiterBus.h"

namespace vyxvst
{

class SeqEinschub;
struct ArbeiterZustand;

class SeqLeiterFolge
{
public:
    // Leader id of channel 0 (A); channels B..D count on from it.
    static constexpr long long leiterIdBasis = 1990000001LL;

    SeqLeiterFolge(SeqEinschub& einschub, ArbeiterZustand& zustand);

    void setzeFolgIndex(int index) { folgIndex = index; }

    void busAbfrage();
    // Look ahead from clock tick t, which is about to be announced.
    void abschnittVorschau(int64_t t);
    void leiterSenden(int index, int64_t vorlauf, bool erzwingen);
    void leiterWeg();
    int abschnittBei(double ppq) const;
    std::string abschnittText(int index) const;
    double kettenVerzoegerung() const;
    double verzoegertePosition(double ppq) const;
    // The label of a step list: the motor's own name, else the catalogue's (katalogName),
    // else "Tessick scale".
    std::string skalaBeschriftung(const std::string& stufen, const std::string& katalogName);

private:
    const BusAbschnitt& abschnittVon(int index) const;
    int abschnittZahl() const;
    void senden(std::vector<std::string> worte);

    SeqEinschub& e;
    ArbeiterZustand& z;
    int folgIndex = -1;
    // Scratch for reading the slot: a failed read must not tear the copy in use.
    std::unique_ptr<BusPlatz> leseKopie;
};

} // namespace vyxvst
