#pragma once
// Kernel of the "tavrik" catalogue row: forwards to the struck-plate engine.
#include <memory>
#include "TavrikInstrument.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class TavrikKern : public KernInstrumentT<vyxquib::TavrikInstrument, vyxquib::Instrument>
{
public:
    TavrikKern();
    // Only the eco switch is whole-numbered (a two-step switch on the host).
    bool istGanzzahlig(int index) override;
};

std::unique_ptr<Kern> tavrikKernErzeugen();

} // namespace vyxvst
