#pragma once
// The motor of the script devices: runs a device's embedded script unchanged on top of
// shim.js in a context of its own, keeps the script's virtual clock (ms) in step with
// the host position (samples at 48 kHz), speaks the script's inlet dialect and collects
// the MIDI it sends. Every operation runs on the engine host's worker thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GeraeteSkript.h"
#include "script/JsKontext.h"
#include "seq/SeqMotor.h"

namespace vyxvst
{

class JsSeqMotor : public SeqMotor
{
public:
    explicit JsSeqMotor(Geraet geraet);
    ~JsSeqMotor() override;

    bool bereit() override { return bereit_; }
    std::string meldungen() override;
    int meldungsZahl() override;
    void start() override;
    void setzeParameter(const std::string& id, double wert) override;
    void waehleProgramm(int nummer) override;
    void nachricht(const std::string& name, const std::vector<std::string>& argumente) override;
    bool seitenBefehlErlaubt(const std::string& name) override;
    void setzeTempo(double bpm) override;
    void laufeBis(int64_t ziel) override;
    int64_t stand() override { return stand_; }
    std::vector<SeqEreignis> nimmEreignisse() override;
    std::string zustand() override;
    void setzeZustand(const std::string& text) override;
    std::string auswerten(const std::string& code) override;
    double parameterWert(const std::string& id) override;
    std::string parameterJson() override;
    void editorAbfrage() override;
    bool programmStand(int& nummer, std::string& eigenerName) override;

    // Samples at 48 kHz of a script time in ms, halves away from zero.
    static int64_t samplesAus(double ms);
    // Script time in ms of a position in samples at 48 kHz.
    static double msAus(int64_t samples) { return static_cast<double>(samples) * 1000.0 / 48000.0; }

private:
    int nummer() const { return static_cast<int>(skript.geraet); }
    // Runs the due tasks up to zielMs in the runtime's bounded rounds.
    void aufgabenBis(double zielMs);
    std::string leseAusdruck(const std::string& id) const;
    bool rufe(const char* name, const std::vector<JsWert>& argumente);

    GeraeteSkript skript;
    JSContextGroupRef gruppe = nullptr;
    std::unique_ptr<JsKontext> kontext;
    bool bereit_ = false;
    bool gestartet = false;
    int64_t stand_ = 0;
    bool bildVoll = true;
    bool uiZeitGueltig = false;
    int64_t letzteUiZeit = 0;
    std::atomic<int64_t> mervokSperreBis{0};
    std::vector<SeqEreignis> ereignisse;
};

// The value of a member "name":"..." of a state text; false without the member or its
// closing quote.
bool zustandsMitglied(const std::string& text, const std::string& name, std::string& wert);
// True when the text has at least mindestens characters, all from erlaubt.
bool nurZeichen(const std::string& text, size_t mindestens, const char* erlaubt);

} // namespace vyxvst
