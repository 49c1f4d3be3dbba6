#pragma once
// The synchronous natives of a module page (every vyx_* native except the file
// dialog): plain functions from the call's arguments to its reply, over a ModulZugang.
#include <juce_core/juce_core.h>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "ModulZugang.h"

namespace vyxvst
{

class VyxNatives
{
public:
    using Argumente = juce::Array<juce::var>;
    using Funktion = std::function<juce::var(const Argumente&)>;

    explicit VyxNatives(ModulZugang& modul);
    // Ends every gesture the page left open, in ascending index order.
    ~VyxNatives();

    juce::var init(const Argumente&);
    juce::var poll(const Argumente&);
    juce::var set(const Argumente&);
    juce::var griff(const Argumente&);
    juce::var preset(const Argumente&);
    juce::var log(const Argumente&);
    juce::var snap(const Argumente&);
    juce::var extra(const Argumente&);
    juce::var start(const Argumente&);
    juce::var hole(const Argumente&);
    juce::var bseqHole(const Argumente&);
    juce::var bseq(const Argumente&);
    juce::var zustand(const Argumente&);
    juce::var size(const Argumente&);
    juce::var scope(const Argumente&);

    std::string anfangsJson();
    std::string standJson();
    std::string scopeJson(int anzahl);

    // Name and function of every native above, in registration order ("vyx_datei" and
    // "vyx_drop" belong to the file side and are not listed).
    std::vector<std::pair<juce::String, Funktion>> alle();

    void alleLoslassen();

    ModulZugang& modul;
    std::set<int> gegriffen;
    juce::String letzteStufen;
    // The module pages' design size, so the first layout before the page reports its own
    // already has the size the page will ask for (a later change moves the embedded page).
    int basisBreite = 1280;
    int basisHoehe = 800;
    // Relayout after vyx_size; the editor sets it.
    std::function<void()> neuLayouten;
};

} // namespace vyxvst
