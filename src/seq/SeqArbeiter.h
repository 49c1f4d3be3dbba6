#pragma once
// The worker of a SeqEinschub: owns the device's motor and is the only thread that calls
// it. Turns block records into transport messages and a clock of 192 ticks per quarter
// note, runs the script ahead of the audio, stamps its MIDI with host samples and keeps
// parameters, state text and the leader's harmony in step.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SeqLeiterFolge.h"
#include "SeqMotor.h"
#include "script/Taktfunk.h"

namespace vyxvst
{

class SeqEinschub;
struct ArbeiterZustand;
struct BlockMeldung;
struct SeqBefehl;

// Thread body of SeqEinschub::faden; returns when stopp is set or the motor did not
// come up ready. Sets beendet on every way out.
void arbeiterLauf(SeqEinschub& einschub);

class SeqArbeiter
{
public:
    explicit SeqArbeiter(SeqEinschub& einschub);
    ~SeqArbeiter();

    void lauf();

private:
    bool anfangen();
    void durchgang();
    // One command from the message side, in the order they were queued.
    void befehlAusfuehren(SeqBefehl& b);
    // Takes and runs the commands queued since the pass fetched its own.
    void befehleNachholen();
    void blockVerarbeiten(const BlockMeldung& r);
    void midiEmpfangen(const BlockMeldung& r);
    // Runs the script up to host sample s: every clock tick whose notes go out before s;
    // true when it got there within its budget.
    bool laufeBisPosition(int64_t s);
    void ereignisseAusgeben();
    // Hands the host's changed values to the script; nachLaden takes every one, a value of
    // the script's still on its way to the host included (the load has voided it).
    void parameterAbgleich(bool nachLaden = false);
    // Hands the script a value (from the host, or the page in the queue) that differs from its own.
    void wertUebernehmen(int index, float wert, bool nachLaden);
    void parameterRueckmeldung();
    // Takes the program the device says its state comes from.
    void programmAbgleich();
    void nachEditorEmpfangen(const WertListe& werte);
    void nachBusEmpfangen(const WertListe& werte);
    void pulsKorrigieren(std::vector<std::string>& nachricht);
    void fehlerAusMotor();

    SeqEinschub& e;
    ArbeiterZustand& z;
    SeqLeiterFolge leiter;
    int folgIndex = -1;
    std::mutex eingangMutex;
    std::vector<std::vector<std::string>> eingang;
    std::unique_ptr<taktfunk::Anschluss> anschluss;
    double letzteRueckmeldungMs = 0.0;
};

} // namespace vyxvst
