#pragma once
// The listed-form kernels render into an event array of the calling thread, so no two
// instances share scratch memory and nothing lives on the audio thread's stack.
#include "host/Kern.h"

namespace vyxmuster
{

constexpr int zwischenPlatz = 2048;

// 2048 events owned by the calling thread.
vyxvst::KernEreignis* zwischenpuffer();

} // namespace vyxmuster
