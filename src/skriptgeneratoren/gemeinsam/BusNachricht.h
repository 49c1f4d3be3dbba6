#pragma once
// Messages into a device script: word lists under one lock, bounded, moved out whole by
// the worker, and the rule by which their words become script values.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "script/JsWert.h"

namespace vyxvst
{

// One message; word 0 is its kind ("leiter", "schlag", ...).
using BusNachricht = std::vector<std::string>;

// A word read completely as a number (no blanks, no locale) becomes one; others stay text.
JsWert wortAlsJsWert(const std::string& wort);
// The words of n from index ab on as script values.
std::vector<JsWert> worteAlsJsWerte(const BusNachricht& n, std::size_t ab = 0);
// The text split at every separator byte; empty pieces kept (no separator: one piece).
std::vector<std::string> teileText(const std::string& text, char trenner);

// The worker's input queue: any thread appends, the worker takes everything at once.
class BusSchlange
{
public:
    static constexpr std::size_t grenze = 4096;

    // Appends n unless grenze messages wait (then n is lost); false when lost.
    bool anhaengen(BusNachricht n);
    // Appends n whatever waits (the leader's withdrawal must never be lost).
    void anhaengenOhneGrenze(BusNachricht n);
    // Every waiting message, oldest first; the queue is left empty.
    std::vector<BusNachricht> nehmen();
    // Number of waiting messages.
    std::size_t wartend();

private:
    std::mutex sperre;
    std::vector<BusNachricht> liste;
};

} // namespace vyxvst
