#pragma once
// The guard around every script operation: takes the group's recursive lock and, for the
// outermost operation, sets the stack limit, starts the CPU clock of the time limit and
// (for evaluations and calls) releases the handles that have expired.

#include "JsErsatzIntern.h"

#include <mutex>

namespace jsersatz::intern
{
class AufrufRahmen
{
public:
    AufrufRahmen(Kontext* k, bool aeusserst);
    ~AufrufRahmen();
    AufrufRahmen(const AufrufRahmen&) = delete;
    AufrufRahmen& operator=(const AufrufRahmen&) = delete;

private:
    Gruppe* gruppe;
    std::lock_guard<std::recursive_mutex> sperre;
    JSGlobalContextRef vorher = nullptr;
};
} // namespace jsersatz::intern
