#pragma once
// The 106 factory presets, computed on demand from the layout defaults, six hand-set change
// lists and a generator driven by one seed row per preset and one row per category.
#include <array>
#include <string>
#include "EngineLayout.h"

namespace wuln
{

using PresetValues = std::array<float, slotCount>;

constexpr int presetCount = 106;

/// Name of a preset; empty outside 0..105.
std::string presetName(int index);
/// "Originals" for 0..5, the category name for 6..105, empty otherwise.
std::string presetCategory(int index);
/// Factory sample of a layer's sampler slot ("factory:wood", "factory:water", "factory:teeth").
std::string presetMedia(int index, bool layerB);
/// The full value array; an index outside 0..105 gives preset 0.
PresetValues presetValues(int index);

} // namespace wuln
