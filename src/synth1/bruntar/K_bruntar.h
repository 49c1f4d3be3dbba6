/*
 * Wraps the bruntar engine as a host kernel and passes the hub's state to it before each block and
 * each note event.
 */
#pragma once
#include <cstdint>
#include <memory>
#include "Bruntar.h"
#include "PlekkaHubZugang.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_bruntar : public KernInstrumentT<vyxquib::BruntarInstrument, vyxquib::Instrument>
{
public:
    K_bruntar(std::unique_ptr<vyxquib::BruntarInstrument> engine, std::shared_ptr<PlekkaHubZugang> hubZugang);

    void rechne(float* links, float* rechts, int anzahl) override;
    void ereignis(const NotenEreignis& e) override;
    bool istGanzzahlig(int index) override;
    const float* presetWerte(int index, int* anzahl) override;
    void presetGewaehlt(int index) override;

    std::shared_ptr<PlekkaHubZugang> hub;
    // Kept while the hub is disconnected, so reconnecting to the same source does not count as
    // new.
    uint64_t letzteQuelle = 0;

private:
    void linkAktualisieren();
    // Static because the engine takes a plain function pointer, with this as kontext; returns
    // false when no hub is connected.
    static bool anschlagHolen(void* kontext, int taste, vyxquib::AnschlagDaten* aus);
};

// Takes the hub from plekkaHubSlot() (empty: plays unlinked).
std::unique_ptr<Kern> bruntarKernErzeugen();
// The same with the hub given directly, e.g. plekkaHubAnpassen(aktuellerPlekkaHub()).
std::unique_ptr<Kern> bruntarKernErzeugen(std::shared_ptr<PlekkaHubZugang> hub);

} // namespace vyxvst
