#pragma once
// The motor of the quellin gesture looper: runs quellin.js on shim.js, the device data and
// the device prelude in a context of its own, keeps the script's virtual clock in step with
// the host position and turns the MIDI bytes the script sends one at a time into messages.
// Every operation runs on the engine host's worker thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MidiByteLeser.h"
#include "script/JsKontext.h"
#include "seq/SeqMotor.h"

namespace vyxvst
{

class QuellinMotor : public SeqMotor
{
public:
    QuellinMotor();
    ~QuellinMotor() override;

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

    // The 65 characters a state text's tracks value may hold: the track alphabet and ",".
    static const char* spurZeichen();

private:
    void aufgabenBis(double zielMs);
    bool rufe(const char* name, const std::vector<JsWert>& argumente) { return kontext->rufe(name, argumente); }

    JSContextGroupRef gruppe = nullptr;
    std::unique_ptr<JsKontext> kontext;
    MidiByteLeser leser;
    bool bereit_ = false;
    bool gestartet = false;
    bool bildVoll = true;
    bool uiZeitGueltig = false;
    int64_t stand_ = 0;
    int64_t letzteUiZeit = 0;
    std::vector<SeqEreignis> ereignisse;
};

} // namespace vyxvst
