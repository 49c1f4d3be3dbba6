#pragma once
// The sequencer page natives over the real sequencer device processor.
#include <memory>
#include "SeqZugang.h"

namespace vyxvst
{
class VyxSeqProcessor;

std::unique_ptr<SeqZugang> vyxSeqZugang(VyxSeqProcessor& prozessor);

} // namespace vyxvst
