#pragma once
// The module page natives over the real single-module processor.
#include <memory>
#include "ModulZugang.h"

namespace vyxvst
{
class VyxProcessor;

std::unique_ptr<ModulZugang> vyxModulZugang(VyxProcessor& prozessor);

} // namespace vyxvst
