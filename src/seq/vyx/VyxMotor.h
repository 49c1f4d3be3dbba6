#pragma once
// The main sequencer's engine: its script (vyx.js over shim.js and vyx_shim.js) in a
// context of its own, a clock in samples at 48 kHz that runs the script's due tasks, and
// the reader that turns the script's "m" lists into MIDI events. Used on one thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/JsWert.h"
#include "seq/SeqEreignis.h"

namespace vyxvst
{

class VyxMotor
{
public:
    // CPU seconds one script call may take before it is cut: generous for the heaviest
    // preset work, short enough that a runaway script cannot hold the worker.
    static constexpr double aufrufGrenzeSekunden = 4.0;

    std::function<void(const std::vector<JsWert>&)> nachBus;
    std::function<void(const std::vector<JsWert>&)> nachEditor;

    VyxMotor(unsigned zufallsSamen, bool oberflaeche);
    ~VyxMotor();
    VyxMotor(const VyxMotor&) = delete;
    VyxMotor& operator=(const VyxMotor&) = delete;

    // True once all four scripts loaded and the script was initialised.
    bool bereit() const;
    // The last reported message, else the context's message log.
    std::string meldungen() const;
    // Messages reported so far; above zero after the first.
    int meldungsZahl() const;
    // Position in samples at 48 kHz; never moves backwards.
    int64_t stand() const;
    // Hands over the events produced since the last call.
    std::vector<SeqEreignis> nimmEreignisse();
    // The script's value of code as text; empty on an exception.
    std::string auswerten(const std::string& code);
    // Runs the script's due tasks up to ziel.
    void laufeBis(int64_t ziel);
    // Calls script function name; texts that are whole numbers arrive as numbers.
    void nachricht(const std::string& name, const std::vector<std::string>& argumente);
    // Sets one parameter through the script's parameter path.
    void setzeParameter(const std::string& id, double wert);
    // Applies factory or own preset nummer.
    void waehleProgramm(int nummer);
    // Hands the host tempo to the script.
    void setzeTempo(double bpm);
    // The device state text ({"v":1,"presets":...}).
    std::string zustand();
    // Restores a device state text; a malformed one is refused and the old state kept.
    bool setzeZustand(const std::string& text);
    // The name of the first table scale whose steps match the comma-separated cents.
    std::string skalaName(const std::string& leiterSkala);

private:
    struct Innen;
    void jetztSetzen();
    bool rufe(const char* name, const std::vector<JsWert>& argumente);
    void seiteLesen(const std::vector<JsWert>& worte);
    void abbruchMelden(const std::string& wo);

    std::unique_ptr<Innen> innen;
};

} // namespace vyxvst
