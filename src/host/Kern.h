#pragma once
// The module kernel: the one interface through which the single-module processor, the
// host block and the page natives drive a module's native side. Seven operations are
// pure; all others have defaults so a kernel overrides only what its module uses.
//
// Sound kernels render at 48 kHz in pieces of at most 1024 samples. Note generators
// (istNotengeber) run in host samples and learn the host rate through setzeRate.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "Instrument.h"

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
    std::function<void(const std::vector<std::string>& worte)> busSenke;
    std::function<void(int uid, int index, double wert)> setzeFremdParameter;
    std::function<std::string()> folgeModule;
    std::function<void(int index, float wert)> parameterEcho;

    virtual ~Kern() = default;
    virtual bool istInstrument() = 0;
    virtual int paramAnzahl() = 0;
    virtual const ParamInfo* paramInfo(int index) = 0;
    virtual void vorbereiten(int maxBlock) = 0;
    virtual void setzeRate(double /*abtastRate*/) {}
    virtual void setzeParam(int index, float wert) = 0;
    virtual void rechne(float* links, float* rechts, int anzahl) = 0;
    virtual void ereignis(const NotenEreignis& /*e*/) {}
    virtual void allesAus() = 0;
    virtual int presetZahl() { return 0; }
    virtual const char* presetName(int /*index*/) { return ""; }
    virtual const float* presetWerte(int /*index*/, int* anzahl) { if (anzahl) *anzahl = 0; return nullptr; }
    virtual bool hatLeiterParameter() { return false; }
    virtual bool reserviert() { return false; }
    virtual void setzeFolgeGrundton(bool /*folgen*/, int /*grundton*/) {}
    virtual std::string zustand() { return {}; }
    virtual void ladeZustand(const std::string& /*text*/) {}
    virtual void parameterGeladen(int /*index*/, float /*wert*/) {}
    virtual bool brauchtEingang() { return false; }
    virtual void eingang(const float* /*links*/, const float* /*rechts*/, int /*anzahl*/) {}
    virtual void setzeTransport(double /*bpm*/, bool /*laeuft*/) {}
    virtual void transport(bool laeuft, double bpm, double /*ppq*/, double /*viertelProTakt*/) { setzeTransport(bpm, laeuft); }
    virtual void setzeSchleife(bool /*aktiv*/, double /*anfangPpq*/, double /*endePpq*/) {}
    virtual bool istVerborgen(int /*index*/) { return false; }
    virtual bool istGanzzahlig(int /*index*/) { return false; }
    virtual void presetGewaehlt(int /*index*/) {}
    virtual void setzeSkala(int /*grundtonNote*/, const float* /*stufenCent*/, int /*stufenZahl*/, float /*periodeCent*/, double /*a4Hz*/) {}
    virtual void setzeAkkord(const uint8_t* /*noten*/, int /*anzahl*/, int /*oktave*/) {}
    virtual void setzeStufenAkkord(bool /*stufen*/) {}
    virtual int latenz() { return 0; }
    virtual std::string anzeigeJson() { return {}; }
    virtual void setzeKettenPlatz(int /*position*/, int /*anzahl*/, int /*ebene*/) {}
    virtual void extra(const std::string& /*name*/, const std::string& /*wert*/) {}
    virtual std::string abfrage(int /*art*/) { return {}; }
    virtual void liste(const std::vector<std::string>& /*worte*/) {}
    virtual bool istNotengeber() { return false; }
    virtual int notenAbholen(KernEreignis* /*ziel*/, int /*max*/) { return 0; }
    virtual int noten(KernEreignis* ziel, int max, int64 /*position*/, int /*anzahl*/, bool /*offline*/) { return notenAbholen(ziel, max); }
    virtual bool gibtMidiAus() { return false; }
    virtual int midiAbholen(KernEreignis* /*ziel*/, int /*max*/, int /*anzahl*/) { return 0; }
    virtual bool nimmtMidi() { return false; }
    virtual void midiEin(int64 /*position*/, int /*status*/, int /*daten1*/, int /*daten2*/) {}
    virtual void setzeOffline(bool /*offline*/) {}
    virtual bool sendetMpe() { return false; }
    virtual bool willController() { return false; }
    virtual void notenBend(int /*taste*/, float /*halbtoene*/) {}
    virtual void notenDruck(int /*taste*/, float /*wert*/) {}
};

} // namespace vyxvst
