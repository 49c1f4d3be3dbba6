#pragma once
// The slot-list editor's view of the real host processor.
#include <memory>
#include "HostZugang.h"

namespace vyxvst
{
class OmnarelProcessor;

std::unique_ptr<HostZugang> omnarelHostZugang(OmnarelProcessor& prozessor);

} // namespace vyxvst
