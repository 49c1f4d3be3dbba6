#include "Schriften.h"
#include "SeitenDienst.h"
#include <atomic>
#include <thread>

namespace vyxvst::zq7
{

Schriften::Schriften()
{
    static const char* const pfade[4] = {
        "/gemeinsam/schriften/Anton-Regular.ttf", "/gemeinsam/schriften/SpaceGrotesk-Medium.ttf",
        "/gemeinsam/schriften/SpaceGrotesk-Bold.ttf", "/gemeinsam/schriften/SpecialElite-Regular.ttf",
    };
    const auto tabelle = eingebauteTabelle();
    for (int i = 0; i < 4; ++i)
        if (const auto* d = findeAsset(tabelle, pfade[i]); d != nullptr && d->groesse > 0)
            typen[i] = juce::Typeface::createSystemTypefaceFor(d->daten, (size_t) d->groesse);
}

juce::Typeface::Ptr Schriften::typ(int index) const
{
    return index >= 0 && index < 4 ? typen[index] : nullptr;
}

std::shared_ptr<Schriften> Schriften::geteilt()
{
    static std::atomic_flag sperre = ATOMIC_FLAG_INIT;
    static std::weak_ptr<Schriften> lebend;
    while (sperre.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    auto s = lebend.lock();
    if (s == nullptr)
    {
        s = std::make_shared<Schriften>();
        lebend = s;
    }
    sperre.clear(std::memory_order_release);
    return s;
}

} // namespace vyxvst::zq7
