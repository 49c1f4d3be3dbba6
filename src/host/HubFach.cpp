/*
 * Thread-local shared pointers carry the hubs from a HubFach to the getters, whose returned copies
 * keep a hub alive after the slots empty.
 */
#include "HubFach.h"

namespace vyxvst
{
namespace
{
thread_local std::shared_ptr<SchlagHub> schlagFach;
thread_local std::shared_ptr<PlekkaHub> plekkaFach;
} // namespace

std::shared_ptr<SchlagHub> aktuellerSchlagHub() { return schlagFach; }
std::shared_ptr<PlekkaHub> aktuellerPlekkaHub() { return plekkaFach; }

HubFach::HubFach(std::shared_ptr<SchlagHub> schlag, std::shared_ptr<PlekkaHub> plekka)
{
    schlagFach = std::move(schlag);
    plekkaFach = std::move(plekka);
}

HubFach::~HubFach()
{
    // Earlier contents aren't restored, so a nested HubFach would leave the outer one's slots
    // empty.
    schlagFach.reset();
    plekkaFach.reset();
}

} // namespace vyxvst
