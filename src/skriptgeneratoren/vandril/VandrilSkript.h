#pragma once
// The script host of Vandril: one script context on "shim.js", the vandril zusatz shim, its
// instrument table and "vandril.js", on a virtual millisecond clock the caller advances. It
// collects everything the script produced since the last harvest in one evaluation. No
// thread of its own.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/JsWert.h"
#include "script/jsersatz.h"

namespace vyxvst
{
class JsKontext;

class VandrilSkript
{
public:
    // What the script produced since the last harvest.
    struct Ernte
    {
        std::string seiten;    // page messages: one JSON array text ("" when none)
        std::string dialoge;   // file-dialog requests: one JSON array text
        std::string fremd;     // remote-parameter lines (kind, uid, index[, value])
        std::string eigen;     // own-parameter lines (id, value)
        std::string zustand;   // new state pieces as a JSON array ("" when unchanged)
    };

    // Loads the scripts; geraetId > 0 is the id the script announces itself under.
    explicit VandrilSkript(double geraetId = 0.0);
    ~VandrilSkript();
    VandrilSkript(const VandrilSkript&) = delete;
    VandrilSkript& operator=(const VandrilSkript&) = delete;

    // MIDI the script sent (status, data 1, data 2).
    std::function<void(int, int, int)> midi;
    // Bus words the script sent.
    std::function<void(const std::vector<JsWert>&)> worte;

    // True when all three scripts loaded; otherwise every call does nothing.
    bool bereit() const { return istBereit; }
    // Runs the due tasks up to ms (and, given faellig, only while it holds for the next
    // one's time) and sets the script's clock to ms.
    void laufeBis(double ms, const std::function<bool(double)>& faellig = {});
    // Sets the script's clock to ms without running tasks.
    void setzeJetzt(double ms);
    // The script's clock (ms) as last set: the time of the task running now, inside a task.
    double jetzt() const { return jetztMs; }
    // Calls a script function.
    void rufe(const std::string& name, const std::vector<JsWert>& argumente);
    // Evaluates code (its value as text).
    std::string auswerten(const std::string& code);
    // Takes the script's output; false when nothing waited (or it was malformed).
    bool ernten(Ernte& aus);
    // The context's message log.
    std::string meldungen() const;

private:
    JSContextGroupRef gruppe = nullptr;
    std::unique_ptr<JsKontext> kontext;
    bool istBereit = false;
    double jetztMs = 0.0;
};

} // namespace vyxvst
