#pragma once
// The harmonic resonator: up to eight voices tuned to the leader's chord and scale (or the
// tracked input pitch, or the root) play the middle band of the input through resonators,
// combs, a vocoder or spectral snapping; an arpeggiator and two drawn 16-step lanes move them.
// 48 kHz, blocks of up to 1024 samples in place, no allocation after construction.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include "TeintelFilter.h"
#include "TeintelSkala.h"
#include "TeintelSpektral.h"
#include "host/Instrument.h"

namespace teintel
{

constexpr int paramZahl = 38;
constexpr int presetParamZahl = 33;
constexpr int presetZahl = 20;
constexpr int statusZahl = 31;
constexpr int leer = -99;   // an empty lane step

// Parameter indexes in table order.
enum Param : int
{
    pSource, pNotes, pColor, pOctave, pSpread, pGlide, pEngine, pDecay, pTone, pOdd, pPartials,
    pDrive, pSplit, pAir, pPunch, pRate, pWobble, pArp, pDrift, pWidth, pShift, pOtt, pSub, pMix,
    pOutput, pFollow, pTrackbands, pExcite, pDetune, pArpoffset, pVowel, pCrush, pSnap, pVoxLane,
    pBassLane, pLaneRate, pLaneLength, pBassOct
};

struct TeintelPreset
{
    const char* name;
    int32_t anzahl;
    const float* werte;
};

const vyxquib::ParamInfo& paramZeile(int i);
// Choice labels of a parameter, null-terminated; null for numeric rows.
const char* const* paramAuswahl(int i);
const TeintelPreset& presetZeile(int i);

// The arpeggiator's voice for step s among v voices (patterns 1..4 and 6..8).
int arpStimme(int arp, int64_t s, int v);

// What the chord tone set is built from.
struct PlanEingabe
{
    int quelle = 0, farbe = 1;
    int voxStufe = leer;
    bool spurGueltig = false;
    int spurStufe = 0;
    const int32_t* akkord = nullptr;
    int akkordZahl = 0, oktave = 0;
    bool stufenAkkord = false;
};

// The absolute step the chord set is built on: the lowest chord tone's, the tracked one or 0.
int64_t grundStufe(const TeintelSkala& s, const PlanEingabe& e);

// The chord tone set in cents above the root (at most 8, the first the root tone); writes
// the pitch the register is taken from. Returns the tone count.
int akkordToene(const TeintelSkala& s, const PlanEingabe& e, double* toene, double& grundCent);

// The vocoder's 24 bands as lanes: two band-pass sections in series per band (on the
// modulator, or on one channel's carrier), the sections' states side by side.
struct VocoderBank
{
    alignas(32) float s1[2][24] = {}, s2[2][24] = {};
    void leeren() { *this = VocoderBank(); }
};

struct TeintelStimme
{
    double aktuell = 7.0, ziel = 7.0;
    bool springen = true, aktiv = false, laufend = false;
    float gain = 0.0f, gate = 0.0f, driftPhase = 0.0f;
    float frequenzL = 130.0f, frequenzR = 130.0f, panL = 1.0f, panR = 1.0f, bandGain = 1.0f;
    int status = -1;

    int resoZahl = 0;   // resonators run per channel (the bank's rows past a channel's own are zero)

    struct Kamm
    {
        float tief[3] = {}, jetzt[3] = {}, ziel[3] = {}, schritt[3] = {};
        float daempfung = 0.5f, fb = 0.0f, fb2 = 0.0f;
    };
    Kamm kamm[2];
    bool detuneGeleert = false;

};

class TeintelEffekt : public vyxquib::Effekt
{
public:
    TeintelEffekt();
    ~TeintelEffekt() override;

    const char* name() override { return "Teintel"; }
    int paramAnzahl() override { return paramZahl; }
    const vyxquib::ParamInfo* paramInfo(int i) override;
    void vorbereiten(int) override { leeren(); }
    // Stores a clamped value; unknown indexes and non-finite values are ignored.
    void setzeParam(int i, float v) override;
    void verarbeite(float* links, float* rechts, int n) override;
    void leeren() override;
    // Copies up to 31 status values (floats in the int32 slots).
    int anzeigeWerte(int32_t* ziel, int max) override;
    // The status values as floats.
    int status(float* ziel, int max) const;

    int presetAnzahl() { return presetZahl; }
    const TeintelPreset* presetInfo(int zeile);
    const char* const* paramWerte(int i) { return paramAuswahl(i); }
    float param(int i) const { return werte[i].load(std::memory_order_relaxed); }

    // Chord notes as the leader sends them; null sets none.
    void setzeAkkord(const uint8_t* noten, int anzahl, int oktave);
    void setzeStufenAkkord(bool stufen) { stufenAkkord.store(stufen, std::memory_order_relaxed); }
    // Stores 16 steps of lane 0 (vox) or 1 (bass): -99 kept, others clamped to -7..14.
    void setzeSpur(int spur, const int* stufen);
    void spurLesen(int spur, int* ziel) const;
    int spurVersion() const { return spurStand.load(std::memory_order_acquire); }
    // Steps above the root, the period last; a null list restores the major scale on middle C.
    void setzeSkala(int grundtonNote, const float* cent, int anzahl, double versatzCent);
    // Copies the active scale's steps; writes its root frequency and period.
    int skalaKopie(float* ziel, int max, float* f0Hz, float* periodeCent) const;
    using vyxquib::Effekt::setzeTransport;
    void setzeTransportGenau(bool laeuft, double bpm, double ppq, double viertelProTakt);
    // Where the last transport's position lies: that many samples after the next sample
    // processed (a converting slot hands the engine its input later than the host block's).
    void setzeTransportAbstand(double proben);
    int latenz() const { return (int) param(pEngine) == 3 ? snapLatenz : 0; }
    // The lane state text "teintel1;" and its reader; false, with nothing changed, when refused.
    std::string zustand() const;
    bool ladeZustand(const std::string& text);

private:
    const TeintelSkala& skala() const { return skalen[skalaIndex.load(std::memory_order_acquire)]; }
    void modusBetreten(int m);
    void stimmenPlanen();
    void teilblockSpur(int versatz, bool neuPlanen);
    // Opens the sub-block that starts at sample versatz of the call.
    void teilblockBeginnen(int versatz);
    void teilblockAnfang(int versatz, int laenge);
    void teilblockEnde(int laenge);
    void stimmSteuerung(int i);
    void resoKoeffizienten(TeintelStimme& s);
    void kammKoeffizienten(TeintelStimme& s);
    void kammLeeren(TeintelStimme& s, bool nurDetune);
    void sample(float& l, float& r);
    void glaetten();
    bool glaetterStehen() const;
    float resoSumme(int kanal, float x);
    void resoStimmenMerken();
    float kammSumme(int kanal, float x);
    float vocoderSumme(int kanal);
    void vocoderModulator(float m);
    void trackerAnalyse();
    void bassSteuerung();
    void statusSchreiben();
    double position(int versatz) const;
    void blockKoeffizienten();

    std::atomic<float> werte[paramZahl];
    float p[paramZahl];

    TeintelSkala skalen[2];
    std::atomic<int> skalaIndex{0};
    double versatzCent = 0.0;

    // Chord and lanes are written from other threads and read per block: relaxed atomics.
    std::atomic<int32_t> akkordNoten[8];
    std::atomic<int32_t> akkordZahl{0}, akkordOktave{0};
    std::atomic<bool> stufenAkkord{false};
    std::atomic<int32_t> spuren[2][16];
    std::atomic<int> spurStand{0};

    bool laeuft = false;
    double bpm = 120.0, ppq = 0.0, viertelProTakt = 4.0;
    // The free-running position: where it stood at the last tempo change and the samples
    // counted since, so its value at a sample does not hang on how many calls led there.
    double freiBasis = 0.0;
    int64_t freiProben = 0;

    TeintelStimme stimmen[8];
    int stimmZahl = 4;
    int modus = 0, vorModus = 0;
    float blende = 1.0f;
    // Samples of the running 32-sample sub-block already processed (0: the next call opens one).
    int teilblockPos = 0;
    // A call began since the last sub-block opened (its inputs may have changed); the voice
    // plan's inputs changed.
    bool aufrufNeu = true, planNoetig = true;

    int spurSchritt = -1, voxSchritt = leer;
    int64_t arpSchritt = 0;
    double arpPhase = 0.0;

    // Chain state.
    SvfKoeffizienten kSplit, kAir, kOtt88, kOtt2500, kOktave[8], kVocoder[24], kWobble, kVokal[2], kCrush, kTracker;
    Weiche air[2], airAllpass[2];
    WeicheLanes split, ott88, ott2500, ottAllpass, ausHoch;   // ausHoch: only its high lanes sound
    Svf oktavBand[8], wobbleLp[2], vokal[2][2], crushLp[2], trackerLp[2];
    VocoderBank vocMod, vocTraeger[2];
    // The vocoder carriers' saw phases per channel, the eight voices side by side.
    alignas(32) double vocPhase[2][8] = {}, vocPhaseDetune[2][8] = {};
    alignas(32) float vocA1[24] = {}, vocA2[24] = {}, vocA3[24] = {};
    alignas(32) float oktavHuelle[8] = {}, vocHuelle[24] = {}, vocTilt[24] = {};
    float vocAngriff = 0.0f, vocFreigabe = 0.0f;
    bool airAn = false;
    float driveVor[2] = {}, driveF[2] = {};
    float tFast = 0.0f, tSlow = 0.0f, transient = 0.0f;
    float hbFast = 0.0f, hbSlow = 0.0f;
    float exHuelle = 0.0f, burst = 0.0f;
    bool scharf = true;
    uint32_t rauschen = 22222u;
    float ottHuelle[3] = {};
    float shiftA[2][4][4] = {}, shiftB[2][4][4] = {}, shiftBVor[2] = {};
    double shiftPhase = 0.0;
    float crushWert[2] = {};
    float crushZaehler = 0.0f;
    float leistungEin = 0.0f, leistungAus = 0.0f, summeEin = 0.0f, summeAus = 0.0f, autoGain = 1.0f;

    // Smoothed amounts.
    float gDrive = 1.0f, gMix = 1.0f, gSub = 1.0f, gOtt = 0.3f, gFollow = 0.0f, gTrack = 0.0f, gExcite = 0.0f;
    float gOutput = 1.0f, gShift = 0.0f, gVowel = 0.0f, gCrush = 0.0f, gDetune = 0.0f, gWobble = 0.0f;
    bool wobbleAktiv = false, vokalAktiv = false, crushAktiv = false;
    float wobbleNass = 0.0f, vokalNass = 0.0f, wobStatus = 0.0f;
    float abfallSteigen = 0.0f, abfallFallen = 0.0f;
    float zielDrive = 1.0f, zielOutput = 1.0f, zielShift = 0.0f;
    // The rows (split, air, tone, decay, drive, output) the block's coefficients were
    // worked out from; NaN before the first block, so it works them all out.
    float gerechnet[6] = {NAN, NAN, NAN, NAN, NAN, NAN};

    // Bass lane voice.
    double bassPitch = 5.0, bassZiel = 5.0, bassPhase = 0.0;
    float bassHuelle = 0.0f, bassGate = 0.0f, bassGateZiel = 0.0f;

    // Pitch tracker.
    float trackerRing[1024] = {};
    int trackerPos = 0, trackerNeu = 0, trackerTakt = 0;
    int kandidat = -1, bestaetigt = 0, spurStufe = 0;
    bool trackerGueltig = false;
    float trackerD[481], trackerN[481];

    // The resonators of all eight voices side by side, row j of channel c holding resonator j
    // of voice 0..7, so one step runs the voices as vector lanes.
    struct ResoBank
    {
        float re[2][16][8], im[2][16][8], c[2][16][8], s[2][16][8], g[2][16][8];
        void stimmeLeeren(int v);
    };
    ResoBank reso = {};
    bool glaetterRuhig = false;
    // Which voices sound and how many resonator rows they use, fixed over a sub-block.
    alignas(32) float resoAn[8] = {};
    int resoZeilen = 0, resoListe[8] = {}, resoListeZahl = 0;
    // The per-partial decay radius and gain of the last decay, odd, tone, detune and partial
    // values: they change only with those, not with a voice's pitch.
    struct ResoTeile
    {
        float decay = -1.0f, odd = -1.0f, tone = -1.0f, detune = -1.0f;
        double radius[9] = {};
        float gain[2][9] = {};
    };
    ResoTeile resoTeile;

    int kammPos = 0;
    float (*kammLinien)[2][3][4096] = nullptr;   // per voice, channel and line
    std::unique_ptr<float[]> kammSpeicher;
    std::unique_ptr<TeintelSpektral> spektral;
    SnapUmfeld snapUmfeld;

    std::atomic<float> statusWerte[statusZahl];
};

} // namespace teintel
