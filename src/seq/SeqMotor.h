#pragma once
// The abstract motor of a sequencer device: the only interface through which the engine
// host drives a device's logic. Every operation runs on the engine host's worker thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "SeqEreignis.h"
#include "script/JsWert.h"

namespace vyxvst
{

using WertListe = std::vector<JsWert>;

class SeqMotor
{
public:
    // Assigned by the engine host after start; empty before.
    std::function<void(const WertListe&)> nachBus;
    std::function<void(const WertListe&)> nachEditor;
    std::function<bool()> editorOffen;

    virtual ~SeqMotor() = default;
    virtual bool bereit() = 0;
    virtual std::string meldungen() = 0;
    virtual int meldungsZahl() = 0;
    virtual void start() = 0;
    virtual void setzeParameter(const std::string& id, double wert) = 0;
    virtual void waehleProgramm(int nummer) = 0;
    virtual void nachricht(const std::string& name, const std::vector<std::string>& argumente) = 0;
    virtual void setzeTempo(double bpm) = 0;
    virtual void laufeBis(int64_t stand) = 0;
    virtual int64_t stand() = 0;
    virtual std::vector<SeqEreignis> nimmEreignisse() = 0;
    virtual std::string zustand() = 0;
    virtual void setzeZustand(const std::string& text) = 0;
    virtual std::string auswerten(const std::string& code) = 0;
    virtual double parameterWert(const std::string& id) = 0;
    virtual std::string parameterJson() = 0;
    /** A name of the motor's own for the leader's scale (its step cents joined by ","); empty
        when it has none, and the engine host names the scale from its catalogue. */
    virtual std::string skalaName(const std::string& /*leiterSkala*/) { return {}; }
    virtual bool liveAus() { return false; }
    /** The program the device's state comes from, as the device itself knows it: its number
        (-1 for a state from no program, an edited one included) and, for no program, the
        device's own name for its state (may be empty). False when the device does not say;
        the engine host then keeps the program it selected last. */
    virtual bool programmStand(int& /*nummer*/, std::string& /*eigenerName*/) { return false; }
    virtual void editorAbfrage() {}
    /** True when a page may send this command; the worker's own calls ("__run", "midi", bus
        words, ...) are never page commands. Refused names are logged by the motor. */
    virtual bool seitenBefehlErlaubt(const std::string& name) = 0;
};

} // namespace vyxvst
