/*
 * Keeps a list of callbacks and passes each message to them in turn; one mutex guards both the
 * list and the id counter.
 */
#include "SchlagHub.h"

#include <algorithm>

namespace vyxvst
{

int SchlagHub::anmelden(Hoerer fn)
{
    std::lock_guard<std::mutex> l(sperre);
    ++letzteId;
    hoerer.push_back({letzteId, std::move(fn)});
    return letzteId;
}

void SchlagHub::abmelden(int id)
{
    // Waits for a running melden, so the hub no longer calls the subscriber once this returns.
    std::lock_guard<std::mutex> l(sperre);
    hoerer.erase(std::remove_if(hoerer.begin(), hoerer.end(), [id](const Eintrag& e) { return e.id == id; }),
                 hoerer.end());
}

void SchlagHub::melden(const std::vector<std::string>& worte)
{
    std::lock_guard<std::mutex> l(sperre);
    for (auto& e : hoerer)
        if (e.fn)
            e.fn(worte);
}

int SchlagHub::hoererZahl()
{
    std::lock_guard<std::mutex> l(sperre);
    return (int) hoerer.size();
}

} // namespace vyxvst
