#pragma once
// The calling thread's two hub slots. The host fills them only for the length of a
// catalogue factory call, so kernel constructors can take the host's hubs without any
// parameter passing; outside that call both are empty.
#include <memory>
#include "PlekkaHub.h"
#include "SchlagHub.h"

namespace vyxvst
{

std::shared_ptr<SchlagHub> aktuellerSchlagHub();
std::shared_ptr<PlekkaHub> aktuellerPlekkaHub();

// Fills both slots of this thread for its lifetime and empties them afterwards.
class HubFach
{
public:
    HubFach(std::shared_ptr<SchlagHub> schlag, std::shared_ptr<PlekkaHub> plekka);
    ~HubFach();
    HubFach(const HubFach&) = delete;
    HubFach& operator=(const HubFach&) = delete;
};

} // namespace vyxvst
