#pragma once
// The pattern-playing saw synth: 32 voices of up to seven unison saws with a second
// oscillator, sub and noise, a drive and a ladder or state-variable filter at 96 kHz,
// decimated by a 65-tap filter (16 samples of latency), then chorus, ping-pong delay and
// reverb. A 16-step pattern locked to the song position plays the note set (held keys,
// the leader's chord or a chord of its scale) as a chord or an arpeggio while the
// transport runs.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "modul/ParamZeile.h"

namespace caddrow
{

constexpr int paramZahl = 52;
constexpr int stimmenZahl = 32;
constexpr int maxUnison = 7;
constexpr int latenzProben = 16;

// The parameter table, in index order.
extern const vyxquib::ParamZeile parameter[paramZahl];

// Parameter indices the engine reads by name.
enum P : int
{
    pRate, pMode, pGate, pSwing, pOctaves, pLength, pSource, pColor, pLChord, pLBass, pLTop, pLOct, pLAccent, pLFx,
    pO2Shape, pO2Semi, pO2Mix, pUnison, pDetune, pWidth, pSub, pNoise, pFType, pCutoff, pReso, pDrive, pKeytrack,
    pFAmt, pFAtk, pFDec, pLfoRate, pLfoAmt, pAtk, pDec, pSus, pRel, pAccent, pLevel, pDlyTime, pDlyFb, pDlyMix,
    pRevSize, pRevMix, pChorus, pShift, pSeed, pChance, pRatchet, pFill, pPump, pGlide, pRise,
};

// A factory preset: 52 values and the 16-step mask.
struct PresetZeile
{
    const char* name;
    int32_t anzahl;
    const float* werte;
    const float* maske;
};

struct CaddrowStimme
{
    bool aktiv = false, gate = false, schnellesEnde = false;
    int32_t stufe = 0, unison = 1, steuerZaehler = 0, filterStufe = 0;
    double frequenz = 261.63, ende = -1.0, glideZiel = 0.0;
    float anschlag = 1, ebenenPegel = 1, ampHuelle = 0, ampGeglaettet = 0, filterHuelle = 0, huellenFaktor = 1,
          cutoffFaktor = 1, glideKoeffizient = 0;
    double phase1[maxUnison] = {}, phase2[maxUnison] = {}, inkrement1[maxUnison] = {}, inkrement2[maxUnison] = {};
    double subPhase = 0, subInkrement = 0;
    uint32_t rauschen = 0;   // the voice's noise generator
    float panLinks[maxUnison] = {}, panRechts[maxUnison] = {};
    float ladder[2][4] = {}, svf[2][2] = {};
    // The last 64 sub-samples per channel, oldest first: the decimator's history.
    float verlauf[2][64] = {};
    float lA = 0, lK = 0, lV = 1, sA1 = 0, sA2 = 0, sA3 = 0, sK = 2, ausFaktor = 1, treibFaktor = 1;
    // Control values kept while their inputs hold: the detune factors for a detune and
    // unison count, the key tracking for a pitch and amount.
    double verstimmung[maxUnison] = {}, detuneFuer = -1.0, keyFrequenz = -1.0, keyFaktor = 1.0;
    int32_t unisonFuer = 0;
    float keyTrack = -1.0f;
    // The pitch and interval the increments were taken for, and whether the lanes have
    // yet to load them.
    double inkrementFrequenz = -1.0, inkrementVerhaeltnis = 0.0;
    bool inkrementNeu = true;
    // What the cut-off of the last control update is made of: its exponent of 2, the key
    // tracking and the note's factor.
    struct Eck
    {
        double hoch = 0.0, key = 1.0;
        float faktor = 1.0f;
    } eck;
};

struct CaddrowSkala
{
    float cent[128] = {0, 200, 400, 500, 700, 900, 1100};
    int32_t anzahl = 7;
    float periode = 1200;
    int32_t grundton = 60;
    double grundFrequenz = 261.6255653005986;
};

struct GeplanteNote
{
    double start, frequenz, ende, bendCent;
    float anschlag, ebenenPegel, huellenFaktor, cutoffFaktor;
};

// 64-bit MurmurHash3 finaliser.
uint64_t mix(uint64_t x);

// A random 16-step mask from a seed: 4 to 6 rests (never on the first step), a few accents.
void wuerfelMaske(uint32_t saat, float* ziel16);

class CaddrowInstrument : public vyxquib::Instrument
{
public:
    CaddrowInstrument();

    const char* name() override { return "Caddrow"; }
    int paramAnzahl() override { return paramZahl; }
    const vyxquib::ParamInfo* paramInfo(int i) override;
    void vorbereiten(int maxBlock) override;
    void setzeParam(int i, float wert) override;
    void ereignis(const vyxquib::NotenEreignis& e, int versatz) override;
    void rechne(float* links, float* rechts, int n) override;
    void allesAus() override;
    bool leseParam(int i, float* aus) override;
    // Choice labels of a parameter row (null-terminated); null for the other rows.
    const char* const* paramWerte(int i) const;

    // Number of factory presets.
    int presetAnzahl();
    // Preset row clamp(i, 0, count - 1).
    const PresetZeile* presetInfo(int i);

    // Transport of the block: play state, tempo, song position (quarters), bar length.
    void setzeTransportGenau(bool laeuft, double bpm, double ppq, double viertelProTakt);
    // Where the last transport's position lies: that many samples after the next sample
    // rendered (a converting slot renders ahead of the host block, whose start it names).
    void setzeTransportAbstand(double proben);
    // Host loop; on when aktiv and anfang < ende.
    void setzeSchleife(bool aktiv, double anfang, double ende);
    // Scale: steps above the root with the period last; none gives the major scale.
    double setzeSkala(int grundtonNote, const float* stufen, int anzahl, double centVersatz);
    // Copies up to max cents of the scale in use; writes its root frequency and period.
    int skala(float* ziel, int max, float* grundFrequenz, float* periode) const;
    // The leader's chord (at most 8 notes) and its octave shift.
    void setzeAkkord(const uint8_t* noten, int anzahl, int oktave);
    // True: chord values are root + step index.
    void setzeStufenAkkord(bool stufen) { stufenAkkord = stufen; }
    // Copies up to max cents of the last step's note set.
    int akkordCent(float* ziel, int max) const;

    // Replaces the mask (clamped to 0..1, non-finite as 0).
    void setzeMaske(const float* werte16);
    // The default mask.
    void maskeVorgabe();
    // Copies the mask.
    void maske(float* ziel16) const;
    // Counter of mask changes.
    int32_t maskenVersion() const { return maskenZaehler.load(std::memory_order_acquire); }
    // Pattern step last played, -1 while stopped.
    int32_t schritt() const { return schrittJetzt.load(std::memory_order_acquire); }
    // Voices sounding at the end of the last render.
    int aktiveStimmen() const { return aktivGezaehlt.load(std::memory_order_relaxed); }

    // "caddrow1;" and the 16 mask values.
    std::string zustandText() const;
    // Restores the mask from zustandText(); false (and no change) for anything else.
    bool zustandLaden(const std::string& text);

    // For tests: voice i, the number of voice starts so far, the time of step k.
    const CaddrowStimme& stimme(int i) const { return stimmen[i]; }
    uint64_t starts() const { return startZaehler; }
    double letzteStartFrequenz() const { return letzteFrequenz; }
    double schrittZeit(int64_t k) const;

private:
    int stimmeStarten(double freq, float anschlag, double endePpq, float ebenenPegel, float huellenFaktor, double bendCent, float cutoffFaktor);
    // A voice's control update at output sample versatz of the piece being rendered, all but
    // the filter values that hang on the cut-off's tangent (see eckWerte).
    void stimmeSteuern(CaddrowStimme& v, int versatz);
    // The LFO's phase (0..1) at sample t of the engine's own clock.
    double lfoPhaseBei(int64_t t) const;
    // The library's tangent of a cut-off.
    double eckTangensGenau(const CaddrowStimme::Eck& e) const;
    // The filter values of a cut-off whose tangent the kit gave as t: the ladder's lA and lV
    // (with its lK) or the state-variable filter's sA1 .. sA3.
    void eckWerte(const CaddrowStimme::Eck& e, double t, float lK, float& lA, float& lV, float& sA1, float& sA2, float& sA3) const;
    // Adds the decimated output of every sounding voice.
    void stimmenRechnen(float* links, float* rechts, int n);
    // Adds up to 2 B voices (indices wahl) rendered side by side, each lane's noise
    // starting at rausch.
    template <int B>
    void gruppeKern(const int* wahl, int G, float* links, float* rechts, int n, const uint32_t* rausch);
    friend struct CaddrowLanen;
    void blockGlaettung(int n);
    void effekte(float* links, float* rechts, int n);
    void effekteLeeren();
    void sequenzer(float* links, float* rechts, int n, double& e0);
    void allesSchneiden();
    void schrittSuchen(double x);
    void schrittAusloesen(int64_t k, double t, double a);
    uint32_t schrittHash(int64_t k, uint64_t salz) const;
    int notenMenge(double* frequenz, float* cent, int max) const;
    double stufenCent(const CaddrowSkala& s, int i) const;
    int naechsteStufe(const CaddrowSkala& s, double c) const;
    double akkordTonCent(const CaddrowSkala& s, int note, int oktave) const;
    int ganz(int p) const;
    bool an(int p) const { return werte[p] > 0.5f; }
    int64_t probeVon(double x, double e, double q) const;

    float werte[paramZahl];
    CaddrowStimme stimmen[stimmenZahl];
    // The decimator's input for the lanes side by side (room for sixteen): per 96 kHz
    // sub-sample a row of the left channel of a half's lanes, then the right, half after
    // half; 64 sub-samples of history, then two per output. And each lane's gain per output.
    static constexpr int laufMax = 256, lanenMax = 16;
    alignas(64) float laufX[(64 + 2 * laufMax) * 2 * lanenMax] = {};
    float laufGain[lanenMax][laufMax] = {};
    double cutoffG = 3000, resoG = 0.2, driveG = 0.15, detuneG = 0.25, widthG = 0.7, subG = 0, noiseG = 0, fxG = 1,
           levelG = 0.5;
    bool ersterBlock = true;
    uint32_t zufall = 12345;
    // The LFO runs on the engine's own clock, the samples rendered so far (uhr, counted to the
    // start of the piece being rendered): its phase at a sample is the phase it had when its
    // rate was last taken plus the samples since, so it does not hang on how pieces fell.
    int64_t uhr = 0, lfoAb = 0;
    double lfoBasis = 0.0;
    float lfoRate = 5.0f;
    const float* dezimierKern = nullptr;
    // The control update's values shared by all voices, kept while their inputs hold.
    struct SteuerCache
    {
        double lfoPhase = -1.0, lfoSinus = 0.0, ratio2 = 1.0;
        float fDec = -1.0f, fAbkling = 1.0f, semiWert = 0.0f, typWert = -1.0f;
        int typ = 0;
    } steuerCache;
    uint64_t startZaehler = 0;
    double letzteFrequenz = 0;
    std::atomic<int> aktivGezaehlt{0};

    // Step engine
    float maskenWerte[16];
    std::atomic<int32_t> maskenZaehler{2};
    std::atomic<int32_t> schrittJetzt{-1};
    bool laeuft = false, warLaeuft = false, synchron = false;
    double bpm = 120, ppq = 0, samplesSeitTransport = 0, viertelProTakt = 4;
    bool schleifeAktiv = false;
    double schleifeAnfang = 0, schleifeEnde = 0, erwarteterAnfang = 0;
    double schrittLaenge = 0.25, swingVersatz = 0;
    int64_t naechsterSchritt = 0;
    int gehaltenZahl = 0;
    int gehaltenTaste[16] = {};
    float gehaltenBend[16] = {}, gehaltenAnschlag[16] = {};
    float radCent = 0;
    CaddrowSkala skalen[2];
    std::atomic<int32_t> skalaAktiv{0};
    bool stufenAkkord = false;
    std::atomic<int32_t> akkordZahl{0};
    int akkordOktave = 0;
    int akkordNoten[8] = {60, 60, 60, 60, 60, 60, 60, 60};
    std::atomic<int32_t> akZahl{0};
    float akCent[8] = {};
    double glideSpeicher = -1;
    GeplanteNote geplant[24];
    int geplantZahl = 0;

    // Effects
    std::vector<float> chorusL, chorusR, delayL, delayR;
    int chorusPos = 0, delayPos = 0;
    double chorusPhase = 0, delayGlatt = 24000;
    float delayDaempfL = 0, delayDaempfR = 0;
    struct Kamm { std::vector<float> linie; int pos = 0; float zustand = 0; };
    struct Allpass { std::vector<float> linie; int pos = 0; };
    Kamm kaemme[16];
    Allpass allpaesse[8];
};

// A new instrument, fully constructed.
std::unique_ptr<CaddrowInstrument> caddrowErzeugen();

} // namespace caddrow

namespace caddrow
{
// Preset table facts for tests: rows, designed rows, unreadable lines.
int caddrowPresetZahl();
bool caddrowPresetEntworfen(int i);
const std::vector<std::string>& caddrowPresetFehler();
} // namespace caddrow
