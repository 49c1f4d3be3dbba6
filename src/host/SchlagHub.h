#pragma once
// Hit messages of the drum circle, shared by the kernels of one host that listen to it.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vyxvst
{

class SchlagHub
{
public:
    using Hoerer = std::function<void(const std::vector<std::string>& worte)>;

    // Returns the subscriber's id (1, 2, ...).
    int anmelden(Hoerer fn);
    void abmelden(int id);
    // Calls every subscriber in registration order, with the hub's mutex held: a
    // subscriber must not call back into the hub.
    void melden(const std::vector<std::string>& worte);
    int hoererZahl();

private:
    struct Eintrag
    {
        int id;
        Hoerer fn;
    };
    std::mutex sperre;
    std::vector<Eintrag> hoerer;
    int letzteId = 0;
};

} // namespace vyxvst
