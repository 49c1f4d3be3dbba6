#pragma once
// For registration units: the host hub published for the running factory call, as a
// SchlagAnschluss (empty outside it).
#include "SchlagAnschluss.h"
#include "host/HubFach.h"

namespace vyxvst
{

inline SchlagAnschluss hubSchlagAnschluss()
{
    SchlagAnschluss a;
    if (auto hub = aktuellerSchlagHub())
    {
        a.anmelden = [hub](std::function<void(const std::vector<std::string>&)> f) { return hub->anmelden(std::move(f)); };
        a.abmelden = [hub](int id) { hub->abmelden(id); };
    }
    return a;
}

} // namespace vyxvst
