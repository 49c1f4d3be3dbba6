#pragma once
// The drum circle's hit hub as a listening kernel sees it: subscribe a listener, leave by
// id. Empty when the host has no hub; the kernels do not depend on the host library.
#include <functional>
#include <string>
#include <vector>

namespace vyxvst
{

struct SchlagAnschluss
{
    std::function<int(std::function<void(const std::vector<std::string>&)>)> anmelden;
    std::function<void(int)> abmelden;
};

} // namespace vyxvst
