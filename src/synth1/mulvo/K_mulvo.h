/*
 * Declares the host-side wrapper of the mulvo engine, which overrides parameter info, state,
 * display and named commands and leaves the rest to its base template.
 */
#pragma once
#include <memory>
#include "MulvoImpl.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_mulvo : public KernInstrumentT<vyxquib::MulvoInstrument, vyxquib::Instrument>
{
public:
    explicit K_mulvo(std::unique_ptr<vyxquib::MulvoInstrument> engine);

    const ParamInfo* paramInfo(int index) override;
    std::string zustand() override;
    void ladeZustand(const std::string& text) override;
    std::string anzeigeJson() override;
    void parameterGeladen(int index, float wert) override;
    void extra(const std::string& name, const std::string& wert) override;

    ParamInfo ersteZeile;

private:
    // Null when the engine is not a MulvoImpl, hence the check at each use.
    vyxquib::MulvoImpl* impl() { return dynamic_cast<vyxquib::MulvoImpl*>(dsp.get()); }
};

std::unique_ptr<Kern> mulvoKernErzeugen();

} // namespace vyxvst
