#pragma once
// The module kernel: the one interface through which the single-module processor, the
// host block and the page natives drive a module's native side. Seven operations are
// pure; all others have defaults so a kernel overrides only what its module uses.
//
// Sound kernels render at 48 kHz in pieces of at most 1024 samples. Note generators
// (istNotengeber) run in host samples and learn the host rate through setzeRate.
#include <cstdint>
#include <string>
#include <vector>
#include "Instrument.h"
#include "Rueckruf.h"

namespace vyxvst
{
using vyxquib::NotenEreignis;
using vyxquib::ParamInfo;
using int64 = int64_t;

// Event a note-generating kernel hands to the host.
struct KernEreignis
{
    int32_t status = 0;
    int32_t daten1 = 0;
    int32_t daten2 = 0;
    int32_t versatz = 0;   // sample offset in the block
};
static_assert(sizeof(KernEreignis) == 16);

class Kern
{
public:
    // The host's callbacks. The host sets them after the kernel is made, while a worker the
    // kernel started may already call them: each is published whole (Rueckruf.h).
    // Words the kernel sends to the leader bus (set by the host).
    Rueckruf<void(const std::vector<std::string>& worte)> busSenke;
    // Overrides parameter index of the module with that uid (set by the host when allowed):
    // wert normalised, NaN ends the override. versatz is the sample of the block the kernel
    // is producing that the write belongs to (a later module hears it there), -1 for none.
    Rueckruf<void(int uid, int index, double wert, int versatz)> setzeFremdParameter;
    // JSON list of the modules after this one in the chain (set by the host when allowed).
    Rueckruf<std::string()> folgeModule;
    // The same, with parameter names, written into ziel without waiting or allocating (any
    // thread, the audio thread included): its length, -1 while none can be given.
    Rueckruf<int(char* ziel, int kapazitaet)> folgeModuleLesen;
    // Tells the host that the kernel changed one of its own parameters.
    Rueckruf<void(int index, float wert)> parameterEcho;

    virtual ~Kern() = default;
    // True for a sound source, false for an effect.
    virtual bool istInstrument() = 0;
    // Number of parameters; fixed for the kernel's life.
    virtual int paramAnzahl() = 0;
    // Row of parameter index; null outside the range.
    virtual const ParamInfo* paramInfo(int index) = 0;
    // Allocates for pieces of up to maxBlock samples at 48 kHz (1024; for a note generator the
    // host's longest block, at least 1024); not on the audio thread.
    virtual void vorbereiten(int maxBlock) = 0;
    // The host's sample rate (note generators count in host samples).
    virtual void setzeRate(double /*abtastRate*/) {}
    // Sets parameter index to a value in its own range (audio thread).
    virtual void setzeParam(int index, float wert) = 0;
    // Renders or processes anzahl samples in place.
    virtual void rechne(float* links, float* rechts, int anzahl) = 0;
    // Note, wheel or controller event at its 48 kHz time.
    virtual void ereignis(const NotenEreignis& /*e*/) {}
    // Silences every voice and pending note at once.
    virtual void allesAus() = 0;
    // Number of factory programs.
    virtual int presetZahl() { return 0; }
    // Name of program index.
    virtual const char* presetName(int /*index*/) { return ""; }
    // Stored values of program index, parameter order; count in anzahl.
    virtual const float* presetWerte(int /*index*/, int* anzahl) { if (anzahl) *anzahl = 0; return nullptr; }
    // True when the module follows the leader (host adds Follow/Root/Channel).
    virtual bool hatLeiterParameter() { return false; }
    // True for a kernel that is a placeholder.
    virtual bool reserviert() { return false; }
    // Follow switch and root the module uses without a leader.
    virtual void setzeFolgeGrundton(bool /*folgen*/, int /*grundton*/) {}
    // The kernel's own state beyond its parameters, as text.
    virtual std::string zustand() { return {}; }
    // Restores what zustand() wrote; tolerates any text.
    virtual void ladeZustand(const std::string& /*text*/) {}
    // Parameter index was restored from a saved state.
    virtual void parameterGeladen(int /*index*/, float /*wert*/) {}
    // True when the kernel wants the audio before it through eingang().
    virtual bool brauchtEingang() { return false; }
    // Hands the block's input audio before the next render call.
    virtual void eingang(const float* /*links*/, const float* /*rechts*/, int /*anzahl*/) {}
    // Host tempo and play state (older form of transport()).
    virtual void setzeTransport(double /*bpm*/, bool /*laeuft*/) {}
    // Host tempo and play state (older form of transport()).
    virtual void transport(bool laeuft, double bpm, double /*ppq*/, double /*viertelProTakt*/) { setzeTransport(bpm, laeuft); }
    // Where on the kernel's time line the position of the last transport() lies: that many
    // 48 kHz samples after the next sample the kernel renders. 0 unless the slot converts
    // the rate; then an instrument's kernel has rendered a part of the host block ahead, and
    // an effect's lies behind it by the input converter's delay and what waits in its FIFO.
    virtual void transportAbstand(double /*proben48*/) {}
    // The song's sample at the coming block's start as the host's transport counts it (host
    // samples), -1 while the host gives none or its transport stands, and the slot's own count
    // of host samples there (the position a note generator's noten() is handed): the two part
    // when the slot misses blocks of the song (bypassed, or not called for a while).
    virtual void transportProbe(int64 /*liedProbe*/, int64 /*slotProbe*/) {}
    // Host loop range in quarter notes, when looping.
    virtual void setzeSchleife(bool /*aktiv*/, double /*anfangPpq*/, double /*endePpq*/) {}
    // True for a parameter the host must not show.
    virtual bool istVerborgen(int /*index*/) { return false; }
    // True for a stepped parameter.
    virtual bool istGanzzahlig(int /*index*/) { return false; }
    // Program index was chosen and its values are set.
    virtual void presetGewaehlt(int /*index*/) {}
    // The leader's scale: root note, step cents, period and tuning of A4.
    virtual void setzeSkala(int /*grundtonNote*/, const float* /*stufenCent*/, int /*stufenZahl*/, float /*periodeCent*/, double /*a4Hz*/) {}
    // Note generator: the leader's scale, chord and root handed over next (a section change)
    // belong at sample versatz of the coming block, not at its start; 0 again after them.
    virtual void leiterVersatz(int /*versatz*/) {}
    // The leader's current chord (notes, count) and octave shift.
    virtual void setzeAkkord(const uint8_t* /*noten*/, int /*anzahl*/, int /*oktave*/) {}
    // True when the chord is given as scale steps.
    virtual void setzeStufenAkkord(bool /*stufen*/) {}
    // Latency in 48 kHz samples; may change between blocks.
    virtual int latenz() { return 0; }
    // Display data for the module page, as JSON.
    virtual std::string anzeigeJson() { return {}; }
    // The module's place in the host chain and its layer (-1: from the catalogue).
    virtual void setzeKettenPlatz(int /*position*/, int /*anzahl*/, int /*ebene*/) {}
    // Named value from the host or page that has no parameter.
    virtual void extra(const std::string& /*name*/, const std::string& /*wert*/) {}
    // A path the host's own file dialog returned for the page; never reached by the page.
    virtual void dialogGewaehlt(const std::string& /*pfad*/) {}
    // A file or folder the host itself hands over under name (an audio dialog's answer, a drop
    // on the window, a page drop's private copy); never reached by the page. extra() unless the
    // kernel holds page-sent paths to the ones handed over here.
    virtual void hostDatei(const std::string& name, const std::string& pfad) { extra(name, pfad); }
    // Answers a page query of kind art as text.
    virtual std::string abfrage(int /*art*/) { return {}; }
    // A list of words from the page or the bus.
    virtual void liste(const std::vector<std::string>& /*worte*/) {}
    // True for a note generator: it runs in host samples and renders no audio.
    virtual bool istNotengeber() { return false; }
    // Note generator: takes up to max pending events (older form of noten()).
    virtual int notenAbholen(KernEreignis* /*ziel*/, int /*max*/) { return 0; }
    // Note generator: takes up to max pending events (older form of noten()).
    virtual int noten(KernEreignis* ziel, int max, int64 /*position*/, int /*anzahl*/, bool /*offline*/) { return notenAbholen(ziel, max); }
    // True when a sound kernel also sends MIDI.
    virtual bool gibtMidiAus() { return false; }
    // Takes up to max MIDI events the kernel sent during the block.
    virtual int midiAbholen(KernEreignis* /*ziel*/, int /*max*/, int /*anzahl*/) { return 0; }
    // True when a note generator consumes its MIDI input.
    virtual bool nimmtMidi() { return false; }
    // Raw MIDI for a note generator, at host sample position.
    virtual void midiEin(int64 /*position*/, int /*status*/, int /*daten1*/, int /*daten2*/) {}
    // True while the host renders offline.
    virtual void setzeOffline(bool /*offline*/) {}
    // True when a note generator sends MPE (per-channel notes).
    virtual bool sendetMpe() { return false; }
    // True when the kernel wants wheel and controller events.
    virtual bool willController() { return false; }
    // Bends the sounding note of taste by halbtoene.
    virtual void notenBend(int /*taste*/, float /*halbtoene*/) {}
    // Pressure on the sounding note of taste, 0..1.
    virtual void notenDruck(int /*taste*/, float /*wert*/) {}
};

} // namespace vyxvst
