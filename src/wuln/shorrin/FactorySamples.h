#pragma once
// The three factory samples the presets name ("factory:wood", "factory:water",
// "factory:teeth"), synthesised once in memory: short mono sounds at 48 kHz.
#include <string>
#include "engine/Voice.h"

namespace wuln
{
/// The factory sample a media path names, or null for any other path.
const SampleData* factorySample(const std::string& path);
} // namespace wuln
