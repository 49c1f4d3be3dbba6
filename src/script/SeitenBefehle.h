#pragma once
// The functions of a module's script that its page may call by name. Each module keeps its
// list as data beside its script; every page command is held to it before it reaches the
// script, so the runtime's internals ("__..."), the evaluators and every helper the page has
// no business with stay closed to the page.
#include <functional>
#include <string>
#include <string_view>

namespace vyxvst
{

struct SeitenBefehle
{
    std::string_view modul;   // names the module in the log line
    std::string_view namen;   // the callable names, separated by blanks or line ends
};

// Logs a refused page command: "refused command: " + name to melden, or, without it, to the
// standard error stream with the module's name.
void seitenBefehlAblehnen(std::string_view modul, std::string_view name,
                          const std::function<void(const std::string&)>& melden = {});

// True when name is on the list. Any other name is refused and logged as above.
bool seitenBefehlErlaubt(const SeitenBefehle& liste, std::string_view name,
                         const std::function<void(const std::string&)>& melden = {});

} // namespace vyxvst
