#include "GeraetId.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vyxvst
{

double neueGeraetId()
{
    static std::atomic<uint32_t> zaehler{0};
    static const uint32_t basis = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() * 2654435761ull);
    const uint32_t n = zaehler.fetch_add(1) + 1;
    // The counter in the low bits keeps ids of one process apart; the clock varies the rest.
    const uint32_t id = ((basis & 0x3FFFu) << 16 | (n & 0xFFFFu)) & 0x3FFFFFFFu;
    return static_cast<double>(id == 0 ? 1 : id);
}

} // namespace vyxvst
