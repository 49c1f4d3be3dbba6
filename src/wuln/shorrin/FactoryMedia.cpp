#include "FactoryMedia.h"

#include "vyx_shorrin_medien.h"

namespace wuln
{

juce::MemoryBlock factoryWav(int index)
{
    static const char* namen[3] = {"/wood.wav", "/water.wav", "/teeth.wav"};
    if (index < 0 || index > 2)
        return {};
    const EingebetteteDatei* d = shorrinmedien::findeDatei(namen[index]);
    return d != nullptr ? juce::MemoryBlock(d->daten, d->groesse) : juce::MemoryBlock();
}

std::vector<uint8_t> factoryFilm()
{
    const EingebetteteDatei* d = shorrinmedien::findeDatei("/film.luma");
    if (d == nullptr || d->groesse != 96 * 6144)
        return {};
    const auto* p = reinterpret_cast<const uint8_t*>(d->daten);
    return {p, p + d->groesse};
}

} // namespace wuln
