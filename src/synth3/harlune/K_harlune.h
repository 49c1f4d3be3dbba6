#pragma once
// Kernel of the "harlune" catalogue row: forwards to the additive engine, hides the 960
// table values from the host and keeps them in its state text, hands on the leader's
// reference pitch, and runs the sample analysis on a worker thread of its own.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "HarluneInstrument.h"
#include "host/KernInstrumentT.h"

namespace vyxvst
{

class K_harlune : public KernInstrumentT<vyxquib::HarluneInstrument, vyxquib::Instrument>
{
public:
    K_harlune();
    ~K_harlune() override;
    bool hatLeiterParameter() override { return true; }
    // The table values as eight lower-case hex digits each.
    std::string zustand() override;
    // Takes a text of exactly 960 finite hex values; anything else leaves the table as it is.
    void ladeZustand(const std::string& text) override;
    bool istVerborgen(int index) override { return index >= ersterIntern; }
    // Loads the row into the engine and keeps its table for the state text.
    void presetGewaehlt(int index) override;
    // Only the reference pitch is used; the scale steps are not.
    void setzeSkala(int, const float*, int, float, double a4Hz) override { dsp->setzeKammerton(a4Hz); }
    // The page's status: the sounding voice's partial amplitudes, its pitch, formant shift and
    // morph position, the voice counts, the reference pitch, the analysis, and the table's
    // soft and loud spectra and formant curve.
    std::string anzeigeJson() override;

    // Analyses a tone (48 kHz; an empty right channel means mono) on the worker, which then
    // keeps the measured table; false while an analysis is still running.
    bool analyseStarten(std::vector<float> links, std::vector<float> rechts = {});
    // Waits until the worker has finished.
    void analyseAbwarten();
    // Copy of the table values the state text saves.
    std::vector<float> tabelle();

private:
    void tabelleVonEngine();

    int ersterIntern;
    std::mutex werteSperre;
    std::vector<float> interneWerte;
    std::thread arbeiter;
    std::atomic<bool> analyseLaeuft{false};
};

std::unique_ptr<Kern> harluneKernErzeugen();

} // namespace vyxvst
