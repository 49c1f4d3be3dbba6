#include "Zwischenpuffer.h"

namespace vyxmuster
{

vyxvst::KernEreignis* zwischenpuffer()
{
    // Trivially destructible, so no destructor is registered on any thread.
    thread_local vyxvst::KernEreignis puffer[zwischenPlatz];
    return puffer;
}

} // namespace vyxmuster
