#pragma once
// The natives of the sequencer device pages as plain functions over a SeqZugang.
#include <juce_core/juce_core.h>
#include <functional>
#include <utility>
#include <vector>
#include "SeqZugang.h"

namespace vyxvst
{

class VyxSeqNatives
{
public:
    using Argumente = juce::Array<juce::var>;
    using Funktion = std::function<juce::var(const Argumente&)>;

    explicit VyxSeqNatives(SeqZugang& geraet);

    juce::var init(const Argumente&);
    juce::var poll(const Argumente&);
    juce::var presets(const Argumente&);
    juce::var set(const Argumente&);
    juce::var cmd(const Argumente&);
    juce::var bus(const Argumente&);
    juce::var size(const Argumente&);
    juce::var log(const Argumente&);

    std::vector<std::pair<juce::String, Funktion>> alle();

    // The zoom percent in use: the stored one when it is a step, else 100.
    int zoomInUse();
    int designHoehe() { return geraet.hatProfil() ? 800 : 840; }

    std::string presetsJson();
    // "w" (the program the state comes from, -1 for none) and "n" (its name, or the device's
    // own name for a state from none, "CUSTOM" when it gives none).
    void programmFeld(std::string& aus);
    std::string laufJson();

    SeqZugang& geraet;
    std::vector<float> letzteWerte;
    juce::String letzteStufen;
    // The editor supplies the zoom report and the relayout.
    std::function<juce::String(int gewuenscht, int hoehe)> stufenBericht;
    std::function<void()> neuLayouten;
};

namespace seqzahl
{
// Within 1e-9 of an integer: the integer; else fixed with six decimals. Non-finite: 0.
void zahl(std::string& aus, double v);
void vierStellen(std::string& aus, double v);
} // namespace seqzahl

} // namespace vyxvst
