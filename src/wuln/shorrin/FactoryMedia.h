#pragma once
// The built-in factory media, written at build time by tools/shorrinmedien: three short mono
// WAV recordings ("wood", "water", "teeth") and a 96-frame luma clip ("film").
#include <cstdint>
#include <vector>
#include <juce_core/juce_core.h>

namespace wuln
{
/// The WAV bytes of factory sample 0 (wood), 1 (water) or 2 (teeth); empty when missing.
juce::MemoryBlock factoryWav(int index);
/// The film's 96 frames of 96 x 64 luma bytes; empty when missing.
std::vector<uint8_t> factoryFilm();
} // namespace wuln
