#pragma once
// The script host of Cyrrel Notes: one script context on top of "shim.js" and the zusatz
// shim, driven on a virtual 48 kHz sample clock. No thread of its own: every call first
// runs the script's due tasks up to the given time. Plain C++ over the script runtime.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/JsWert.h"
#include "script/jsersatz.h"

namespace vyxvst
{
class JsKontext;
}

namespace vyxquib
{

// One MIDI message the script sent, at the sample time it was sent.
struct CyrrelNotesNote
{
    int64_t zeit = 0;
    int32_t status = 0, daten1 = 0, daten2 = 0;
};

class CyrrelNotes
{
public:
    // Loads the scripts on track spur; geraetId > 0 is the id the script announces itself
    // under (else it draws one). Without a group it makes (and releases) its own.
    CyrrelNotes(int spur, double rate, double geraetId = 0.0, JSContextGroupRef gruppe = nullptr);
    ~CyrrelNotes();
    CyrrelNotes(const CyrrelNotes&) = delete;
    CyrrelNotes& operator=(const CyrrelNotes&) = delete;

    std::function<void(const CyrrelNotesNote&)> notiz;
    std::function<void(const std::vector<vyxvst::JsWert>&)> worte;
    std::function<void(int64_t, const std::vector<vyxvst::JsWert>&)> worteZeit;
    std::function<void(const std::string&)> anzeige;

    // True when all three scripts loaded; otherwise every call does nothing.
    bool bereit() const { return istBereit; }
    // Runs the due tasks up to sample time jetzt.
    void laufeBis(int64_t jetzt);
    // Hands one bus message (word 0 its kind) to the script.
    void busWorte(int64_t jetzt, const std::vector<vyxvst::JsWert>& w);
    // Hands one parameter value to the script.
    void setzeParam(int64_t jetzt, const std::string& id, double wert);
    // Play state, tempo and position (192 ticks a quarter; negative: none).
    void transport(int64_t jetzt, bool laeuft, double bpm, int64_t tick);
    // Ends playback (all notes off).
    void stopp(int64_t jetzt);
    // The context's message log.
    std::string meldungen() const;
    // Evaluates code in the context (tests).
    std::string auswerten(const std::string& code);

private:
    void anzeigeHolen();

    JSContextGroupRef gruppe = nullptr;
    bool eigeneGruppe = false;
    std::unique_ptr<vyxvst::JsKontext> kontext;
    double rate = 48000.0;
    int64_t jetzt = 0;
    bool istBereit = false;
    bool laeuftSkript = false;
};

} // namespace vyxquib
