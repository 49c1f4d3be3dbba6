#pragma once
// One analysis engine: a script context of its own in which the embedded analysis scripts
// turn an audio file into its 404-byte index record, with the natives those scripts need
// and a time rule that stops a runaway or cancelled analysis. Belongs to the thread that
// built it.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "NolmScanner.h"
#include "script/jsersatz.h"

namespace juce
{
class AudioFormatManager;
}

namespace nolm
{

class Analyse final : public Analysator
{
public:
    // Builds the engine and runs the preamble; a failure leaves the reason in the engine.
    explicit Analyse(const std::atomic<bool>* abbruch);
    ~Analyse() override;
    Analyse(const Analyse&) = delete;
    Analyse& operator=(const Analyse&) = delete;

    bool bereit(std::string& grund) const override;
    bool datei(const std::string& pfad, std::vector<uint8_t>& satz, std::string& grund) override;

    // Evaluates code in the engine's context (tests); the value as text, or the thrown one.
    std::string auswerten(const std::string& code);
    // Whether this engine's decoders open Ogg Vorbis files.
    bool oggLesbar() const;

    // The engine working on the calling thread, or none.
    static Analyse* aktuelle();
    // Answers the script engine's periodic question whether to stop the running script.
    static bool unterbrechen(JSContextRef, void*);

    // The path a native opens for a path the script gives: the analysed file's own bytes when
    // the script names that file (its name reached the script as UTF-8, changed where it was
    // none), any other path as given.
    const std::string& dateiPfad(const std::string& ausSkript) const;

    const std::atomic<bool>* abbruch = nullptr;
    std::chrono::steady_clock::time_point beginn;
    std::unique_ptr<juce::AudioFormatManager> formate;

private:
    JSContextGroupRef gruppe = nullptr;
    JSGlobalContextRef kontext = nullptr;
    JSObjectRef funktion = 0;
    std::string fehler;
    std::string pfadRoh, pfadImSkript;
};

// The factory the index builder's workers use.
AnalysatorFabrik analyseFabrik();

// The source of one analysis module by name; empty when it is none of them.
std::string_view analyseModul(std::string_view name);

} // namespace nolm
