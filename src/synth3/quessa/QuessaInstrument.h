#pragma once
// The keys synth: up to eight voices (sixteen records, so stolen notes can fade) of a
// detuned pair of halves, each two morphing band-limited oscillators, a sub, noise, a
// four-pole ladder and an FM tine, at 96 kHz. The master chain decimates (16 samples of
// latency), then drive, compressor, tilt, a tempo-synced swell, a tempo-synced tape scrub
// (repeats, reversals, stutters, freeze), a room reverb, level, a runaway guard and a
// soft clip.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "QuessaBahnen.h"
#include "modul/ParamZeile.h"
#include "synth3/gemeinsam/Dezimierer.h"

namespace quessa
{

constexpr int paramZahl = 45;
constexpr int stimmenPlaetze = 16;
constexpr int latenzProben = 16;
constexpr int steuerTakt = 16;
constexpr int skalaMax = 72;
static_assert(QuessaBahnen::plaetze == stimmenPlaetze);

// The parameter table, in index order.
extern const vyxquib::ParamZeile parameter[paramZahl];

// Parameter indices the engine reads by name.
enum P : int
{
    pWave, pPw, pOsc2, pOsc2Wave, pOsc2Tune, pDetune, pSub, pNoise, pCutoff, pReso, pKeytrack, pEnvAmt,
    pFAttack, pFDecay, pFSustain, pFRelease, pVelFilter, pPmod, pAAttack, pADecay, pASustain, pARelease, pVelAmp,
    pVoices, pAge, pWidth, pGlide, pTine, pTineDecay, pSwell, pSwellRate, pSwellShape, pDirt, pComp, pTone,
    pScrub, pScrubSize, pScrubChance, pScrubReverse, pScrubStutter, pScrubFreeze, pScrubSeed, pSpace, pSpaceSize,
    pLevel,
};

// A factory preset: all 45 values.
struct QuessaPreset
{
    const char* name;
    int32_t anzahl;
    const float* werte;
};

// 64-bit MurmurHash3 finaliser.
uint64_t mischen(uint64_t x);
// A value in [0, 1) from a key: 24 bits of its finaliser.
double zufall(uint64_t x);
// Soft saturation: x clamped to -3..3, then x (27 + x^2) / (27 + 9 x^2).
inline float sat(float x)
{
    x = x < -3.0f ? -3.0f : x > 3.0f ? 3.0f : x;
    return x * (27.0f + x * x) / (27.0f + 9.0f * x * x);
}

struct QuessaHaelfte
{
    double phase1 = 0, phase2 = 0, phaseSub = 0, phaseTraeger = 0, phaseMod = 0;
    double dt1 = 0, dt2 = 0, dtSub = 0, dtTraeger = 0, dtMod = 0;
    float leiter[4] = {};
    float amp = 0, ampGlatt = 0, filter = 0;
    int32_t ampStufe = 0, filterStufe = 0;
    float g = 0, gSchritt = 0, reso = 0, ausgleich = 1;
    float ampAnstieg = 1, ampAbfall = 0, ampFreigabe = 0;
    float filterAnstieg = 1, filterAbfall = 0, filterFreigabe = 0;
    uint32_t rauschen = 1;
    float zufallTon = 0, zufallFilter = 0, zufallZeit = 0;
    double driftPhase = 0, driftSchritt = 0;
};

struct QuessaStimme
{
    bool aktiv = false, gedrueckt = false, pedalGehalten = false, ausblenden = false, neu = false;
    int32_t taste = 60, charakter = 0, haelftenZahl = 2, tineVerhaeltnis = 1;
    int64_t stempel = 0;
    double tonhoehe = 60, ziel = 60;
    float anschlag = 1, anschlagPegel = 1, filterVersatz = 0, ausblendPegel = 1;
    float tinePegel = 0, tineIndexHuelle = 0, tineStaerke = 0, tineIndex = 0;
    QuessaHaelfte haelften[2];
};

// One repeat slot of the scrub.
struct QuessaWiederholung
{
    bool aktiv = false, rueckwaerts = false, schleife = false;
    int64_t start = 0;
    int32_t laenge = 1, gespielt = 0, pos = 0, rand = 1;
    float blende = 0, blendSchritt = 0;
};

class QuessaInstrument : public vyxquib::Instrument
{
public:
    QuessaInstrument();

    const char* name() override { return "Quessa"; }
    int paramAnzahl() override { return paramZahl; }
    const vyxquib::ParamInfo* paramInfo(int i) override;
    void vorbereiten(int maxBlock) override;
    void setzeParam(int i, float wert) override;
    void ereignis(const vyxquib::NotenEreignis& e, int versatz) override;
    void rechne(float* links, float* rechts, int n) override;
    void allesAus() override;
    bool leseParam(int i, float* aus) override;

    // Number of factory presets.
    int presetAnzahl();
    // Preset row clamp(i, 0, count - 1).
    const QuessaPreset* presetInfo(int i);

    // The leader's scale: steps from 0 with the period apart; no steps switch it off.
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent);
    // Reference-pitch offset in cents (1200 log2(A4 / 440)); non-finite counts as 0.
    void setzeKammertonCent(double cent);
    // Transport of the block: play state, tempo, song position (quarters), bar length.
    void setzeTransportGenau(bool laeuft, double bpm, double ppq, double viertelProTakt);

    // "quessa1;" alone: every sound setting is a parameter.
    std::string zustandText() const { return "quessa1;"; }
    // True for a text with the tag; nothing changes either way.
    bool zustandLaden(const std::string& text) const { return text.rfind("quessa1;", 0) == 0; }

    // Voices sounding and not fading, after the last block.
    int gehalteneStimmen() const { return stimmenZahl.load(std::memory_order_relaxed); }
    // Swell gain at the end of the last block (1 without swell).
    float schwellPegelAnzeige() const { return schwellAnzeige.load(std::memory_order_relaxed); }
    // Last scrub decision: 0 none, 1 repeat, 2 reversed, 3 stutter; +4 while frozen.
    int scrubZustand() const { return kratzZustand.load(std::memory_order_relaxed); }

    // For tests: a voice, the scale state, the beat of the next output sample.
    const QuessaStimme& stimme(int i) const { return stimmen[i]; }
    bool nichtZwoelfTon() const { return nichtZwoelf; }
    int skalaStufen() const { return stufenZahl; }
    double schlag() const { return (double) (ankerSamples - latenzProben) * viertelProSample + ankerPpq; }
    // Scale correction in semitones of a key (0 without a non-twelve-tone scale).
    double skalaKorrektur(int taste) const;

private:
    void steuerTick();
    void notenAn(int taste, int anschlag, float bend);
    void notenAus(int taste);
    void stimmeSteuern(QuessaStimme& v);
    void stimmenRechnen(int n);
    void summeRechnen(float* links, float* rechts, int n);
    void dezimieren(int von, int bis);
    void rasterSchritt(int64_t g, float k);
    void summeLeeren();
    void hallLeeren();
    float wert(int p) const { return werte[p].load(std::memory_order_relaxed); }

    std::atomic<float> werte[paramZahl];
    double kammertonCent = 0;
    float stufenCent[skalaMax] = {};
    float periodeCent = 1200;
    int32_t grundton = 60, stufenZahl = 0;
    bool nichtZwoelf = false;
    std::atomic<int32_t> stimmenZahl{0}, kratzZustand{0};
    std::atomic<float> schwellAnzeige{1.0f};

    // Beat clock
    bool laeuft = false, warLaeuft = false;
    double hostPpq = 0, bpm = 120, seitTransport = 0, viertelProTakt = 4;
    double ankerPpq = 0, viertelProSample = 1.0 / 24000.0;
    int64_t ankerSamples = 0;
    bool ersterTakt = true;
    int32_t taktRest = 0;

    // Smoothed controls (0..1 unless said)
    float cutoffG = 55, resoG = 0.12f, waveG = 0.5f, pwG = 0.5f, osc2G = 0.5f, osc2WaveG = 0.5f, subG = 0,
          noiseG = 0, detuneG = 0.4f, widthG = 1, pmodG = 0, dirtG = 0, compG = 0, toneG = 0, swellG = 0,
          scrubG = 0, spaceG = 0, spaceSizeG = 0.5f, levelG = 0.5f, bendG = 0;
    // Derived controls
    float LL = 1, LR = 0, RR = 1, RL = 0;
    float keytrackA = 0.6f, envAmtA = 0.18f, ageA = 0.3f, aSusA = 0.7f, fSusA = 0.2f;
    float aAtt = 0, aDec = 2100, aRel = 350, fAtt = 2, fDec = 450, fRel = 400;
    float tineFaktor = 1, tineIndexFaktor = 1, glideKoeff = 1;
    double kammerKopie = 0;
    int osc2Halbtoene = 0;

    float bend = 0;
    bool pedal = false;
    int64_t notenZaehler = 0, zufallZaehler = 0;
    int32_t rundlauf = 0;
    double letzteTonhoehe = -1;
    QuessaStimme stimmen[stimmenPlaetze];
    QuessaBahnen bahnen;

    // Master chain
    std::vector<float> doppelL, doppelR;
    // Decimates one control step (steuerTakt outputs) at a time.
    vyxquib::Dezimierer<65, 128> dezL, dezR;
    float dezAusL[steuerTakt] = {}, dezAusR[steuerTakt] = {};
    float dcL = 0, dcR = 0, kompHuelle = 0, klangL = 0, klangR = 0, schwellPegel = 1;
    double schwellRampe = 1;
    std::vector<float> kratzL, kratzR;
    int64_t schreibPos = 0, fuellung = 0, rasterIndex = INT64_MIN, frierStart = 0;
    int32_t maske = 0, maxLaenge = 0, frierLaenge = 0, nachschreiben = 0;
    bool eingefroren = false;
    QuessaWiederholung wiederholung[2];
    double rasterViertel = 0.5, schwellPeriode = 4;
    int32_t schwellForm = 0, kratzSaat = 1;
    float kratzChance = 0.5f, kratzRueckwaerts = 0.3f, kratzStotter = 0.3f;
    bool kratzFrieren = false;
    struct Kamm { std::vector<float> linie; int32_t pos = 0; float daempfung = 0; };
    struct Allpass { std::vector<float> linie; int32_t pos = 0; };
    Kamm hallKamm[16];
    Allpass hallAllpass[8];
    bool hallLeer = true;
};

// A new instrument, fully constructed (silent until vorbereiten).
std::unique_ptr<QuessaInstrument> quessaErzeugen();

// Preset table facts for tests: designed rows and the pairs that could not be read.
bool quessaPresetEntworfen(int i);
const std::vector<std::string>& quessaPresetFehler();

} // namespace quessa
