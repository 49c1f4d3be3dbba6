#pragma once
// colvane's sound engine: eight voices of a self-modulating sine body plus an additive bank
// of partials 3..24 whose deviations a magnet pulls toward scale tones and the other voices,
// a latch with hysteresis, a comb/ring/fold/formant chain, chorus, reverb and output stage.
// Plain C++ at 48 kHz; control data every 32 samples. The kernel holds one with an MTS-ESP
// client, the fit search builds private ones without.
//
// Threads: rendering, notes, the leader's scale and the control tick run on the audio thread,
// which never waits: the message thread hands the lattice over through a sequence counter,
// page notes through a ring, and reads the display through a try-locked snapshot.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>

#include "ColvaneParameter.h"
#include "host/Instrument.h"

namespace vyxvst
{
class MtsBibliothek;
}

namespace colvane
{

constexpr int stimmenZahl = 8;
constexpr int teiltonZahl = 24;
constexpr int steuerPeriode = 32;
constexpr float abtastRate = 48000.0f;

// One built-in scale.
struct Skala
{
    const char* name;
    float periode;
    int zahl;
    float cent[13];
};
constexpr int skalenZahl = 10;
extern const Skala skalen[skalenZahl];
extern const char* const wurzelNamen[12];

// 2x polyphase allpass half-band filter (one chain pair).
struct Halbband
{
    float a[6] {}, b[6] {};
};

// The two channels' half-band filters of one direction as four allpass chains side by side
// (left a, left b, right a, right b): each lane computes what one Halbband chain does.
struct HalbbandPaar
{
    float z[6][4] {};
};

// Trapezoidal state-variable filter state.
struct Svf
{
    float ic1 = 0, ic2 = 0;
};

// Coefficients of a band-pass at one frequency and Q.
struct SvfKoeff
{
    float a1 = 0, a2 = 0, a3 = 0;
    // merkHz and merkTan keep the frequency's tangent while the frequency stays the same to the bit.
    void setzen(float hz, float q, float& merkHz, float& merkTan);
};

// A comb line of 2048 samples.
struct KammLinie
{
    float puffer[2048] {};
    int schreib = 0;
    float daempf = 0;
};

// Latch state of one voice or of the whole engine.
struct Schleife
{
    float pegel = 0, zustand = 0, wut = 0;
    bool gerastet = false;
};

// What a voice renders with between two control ticks, fixed at the tick (or at its note-on),
// so a block boundary inside a tick changes nothing.
struct StimmTakt
{
    bool neu = true;
    int gerechnet = 0;   // samples rendered with these values
    double verh0 = 1;    // pitch ratio of the first unison copy they used
    float U[24] {}, fk[24] {}, fp[24] {};
    float sn[24] {}, cs[24] {}, dr[24] {}, di[24] {};
    float psn[24] {}, pcs[24] {}, pdr[24] {}, pdi[24] {};
    float aL[24] {}, aR[24] {};
    int aktiv[24] {};
    int zahl = 0;
    bool partnerMisch = false, ringFalt = false, parallel = false;
    float uFaktor = 1;
    double ink[4] {};
    float c = 0, N = 0, T = 0, V = 0, D = 0;
    float K = 0, Q = 0, S = 0, kammVerz = 8, kammRueck = 0, faltTrieb = 0, J = 0, Kp = 1, H = 1, wH = 1;
    float subMisch = 0, grundMisch = 0, zweitMisch = 0, attackS = 0, decayS = 0, sus = 0, loslassTau = 0.025f;
    float faltMenge = 0, vokalTrieb = 0, pegelBasis = 0;
    float comb = 0, ring = 0, chord = 0, bronze = 0;
    float f3[3][3] {};   // formant band-pass coefficients a1, a2, a3
    float regal[3] {};
};

struct ColvaneStimme
{
    bool aktiv = false, gehalten = false;
    int taste = 36, kanal = 0;
    float note = 36.0f, bend = 0.0f;
    float freq = 65.40625f, ziel = 65.40625f;
    float anschlag = 0.8f, druck = 0.0f;
    float zeit = 0.0f, loslassZeit = 0.0f;
    float huelle = 0.0f, loslassPegel = 0.0f, stoss = 0.0f;
    Schleife schleife;
    double koerper[4] {};     // sub-octave, fundamental, second harmonic, ring carrier
    float rueckF[2] {}, rueck2[2] {};
    double phase[teiltonZahl] {}, partner[teiltonZahl] {};
    double unisonPhase[3][teiltonZahl] {};
    bool unisonGesetzt = false;
    float abw[teiltonZahl] {}, verstimm[teiltonZahl] {};
    float kaskStart[22] {};
    float gruppeVerz[6] {};
    bool gruppeWartet[6] {};
    float ping[6] {};
    Halbband koerperRunter;
    HalbbandPaar hoch, runter;
    KammLinie kammL, kammR;
    Svf formL[3], formR[3];
    float formant[3] {300.0f, 780.0f, 1750.0f};
    float merkFormantHz[3] {-1.0f, -1.0f, -1.0f}, merkFormantTan[3] {};
    Svf regal;
    // amplitudes of the last tick, for the display
    float amp[teiltonZahl] {};
    StimmTakt t;
    // the magnet's per-partial values of the last tick, kept while pitch and stretch (and for
    // the scale offsets the root and scale) stay the same to the bit
    float merkF = -1, merkB = -1, merkR0 = -1;
    uint32_t merkStand = 0;
    uint32_t merkX = 0;   // bit k (3..24): merkAbw[k - 1] holds the scale offset of merkP[k - 1]
    uint32_t merkQX = 0;  // bit k (3..24): merkQ[k - 1] holds the critical band of merkP[k - 1]
    float merkP[teiltonZahl] {}, merkQ[teiltonZahl] {}, merkAbw[teiltonZahl] {};
    // the formant targets' scale offsets (merkX bits 0..2)
    float merkZiel[3] {}, merkZielAbw[3] {};
    // 2^(abw[i] / 1200) for the deviation merkAbwCent[i] (NaN: none yet)
    float merkAbwCent[teiltonZahl], merkAbwFaktor[teiltonZahl] {};
    // the comb weights' |cos| per partial for the colour merkKammFarbe
    float merkKammFarbe = -1, merkKamm[teiltonZahl] {};
    // each partial's (and partner's) step per sample and its cosine and sine, kept while the step
    // stays the same to the bit
    double merkW[teiltonZahl], merkWp[teiltonZahl];
    float merkDr[teiltonZahl] {}, merkDi[teiltonZahl] {}, merkPdr[teiltonZahl] {}, merkPdi[teiltonZahl] {};
    ColvaneStimme()
    {
        for (int k = 0; k < teiltonZahl; ++k)
        {
            merkW[k] = merkWp[k] = -1.0;
            merkAbwCent[k] = std::numeric_limits<float>::quiet_NaN();
        }
    }
    // the voice's own noise stream (seeded at reset from the engine's): voices render piece
    // by piece, so a shared stream would hand out its values by block size
    uint32_t rausch = 1;
};

// The page's display snapshot.
struct ColvaneAnzeige
{
    float loopX = 0, loopY = 0, trip = 0.56f, ret = 0.18f, hit = 0, sc = 0;
    int latched = 0, note = -1;
    float f0 = 65.40625f;
    float dc[teiltonZahl] {}, amp[teiltonZahl] {}, ping[6] {};
    // the scale as the audio thread holds it
    int grundton = 0, stufenZahl = 7;
    float periode = 1200;
    float stufen[36] {};
    bool leiter = false;
};

// A note command from the page.
struct ColvaneBefehl
{
    uint8_t art = 0;
    int32_t taste = 36;
    float anschlag = 0.8f;
};

class ColvaneMotor
{
public:
    // With mts the engine registers as a client of that tuning library (null: none).
    explicit ColvaneMotor(vyxvst::MtsBibliothek* mts = nullptr);
    // Deregisters the tuning client.
    ~ColvaneMotor();
    ColvaneMotor(const ColvaneMotor&) = delete;
    ColvaneMotor& operator=(const ColvaneMotor&) = delete;

    // Row of parameter index (clamped), for the search's coding.
    static const vyxquib::ParamInfo* paramInfo(int index);
    // Clamps and stores a parameter; indices outside 0..44 are ignored (any thread).
    void setzeParam(int index, float wert);
    // Current value of a parameter.
    float param(int index) const { return werte[index].load(std::memory_order_relaxed); }
    // Sets the values, trim and lattice of program index and clears the fit (message thread).
    void presetWaehlen(int index);
    // Ends every voice and clears all states and tails (audio thread or before rendering).
    void zuruecksetzen();
    // Note off, pitch wheel, controller or note on.
    void ereignis(const vyxquib::NotenEreignis& e);
    // Renders n (1..1024) samples into both channels.
    void rechne(float* links, float* rechts, int n);
    // The sidechain input of the next block; rechts may be null.
    void eingang(const float* links, const float* rechts, int n);
    // Host transport: tempo (kept only between 20 and 400), play state and position.
    void transport(bool laeuft, double bpm, double ppq);
    // Per-note bend of every active voice holding taste.
    void notenBend(int taste, float halbtoene);
    // Per-note pressure; may latch the voices holding taste.
    void notenDruck(int taste, float wert);

    // The leader's scale (audio thread).
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz);
    // Follow switch and root; without following the own scale is used again (audio thread).
    void setzeFolgeGrundton(bool folgen, int grundton);
    // Pitch of a key in Hz with the scale snap or the tuning master's retuning.
    float tonhoehe(int taste, int kanal, float versatz) const;
    // Cents to add to hz to reach the nearest scale tone above the root grundHz.
    float skalenAbweichung(float hz, float grundHz) const;
    // The same for n frequencies at once.
    void skalenAbweichungen(const float* hz, int n, float grundHz, float* cent) const;

    // A page command (settle, all_off, note_on, note_off, scale_fb, lat_gain, lat_pin, lat_preset).
    void befehl(const std::string& name, const std::string& wert);
    // Lattice preset 0..4.
    void gitterVorgabe(int art);
    // All 24 lattice gains in dB (clamped to -18..12).
    void setzeGitter(const float* db);
    // The linear output factor (clamped to 0.25..4).
    void setzeFaktor(float f);
    // Fit state 0 none, 1 running, 2 applied, 3 failed; 0 also clears the label and fine tune.
    void setzeFitStatus(int status, const std::string& meldung = {});
    // Applies a fit's lattice, fine tune and label.
    void fitAnwenden(const float* gainsDb, const uint8_t* pins, float fein, const std::string& label);
    int fitStatus();
    std::string fitLabel();

    // The state text "COLVANELAT1 ..." (message thread).
    std::string zustand();
    // Restores a state text; a text with another first word changes nothing.
    void ladeZustand(const std::string& text);
    // The page's status JSON.
    std::string anzeigeJson();

    // Whether a tuning master is present (false without a registered client).
    bool hatMeister() const;
    // The own built-in scale index.
    int skalaIndex() const { return skalaNr.load(std::memory_order_relaxed); }
    // Current fundamental of voice i (tests and display).
    float stimmenFrequenz(int i) const { return stimmen[(size_t) i].freq; }
    // Voice i (tests).
    const ColvaneStimme& stimme(int i) const { return stimmen[(size_t) i]; }
    // The lattice gain of partial k (0..23) as the audio thread uses it.
    float gitterGewicht(int k) const { return gitterLin[k]; }
    float feinTon() const { return feinHalbtoene.load(); }
    float faktor() const { return ausgabeFaktor.load(); }
    // The shared latch (tests).
    const Schleife& gemeinsameSchleife() const { return gemeinsam; }
    // LFO phase and value (tests).
    double lfoPhase() const { return lfoPh; }
    float lfoWert() const { return lfoW; }

private:
    void steuerTakt(float dt);
    void befehleAusfuehren();
    void skalaPflegen();
    void ladeEigeneSkala();
    void lfoTakt(float dt);
    void schleifeFolgen(Schleife& s, float staerke, bool gehalten, float dt);
    void treffer(Schleife& s, float h, bool neuStarten);
    float farbe(const ColvaneStimme& v, float c) const;
    void stimmeZurueck(ColvaneStimme& v);
    void teiltoeneMerken(const ColvaneStimme& v);
    void loslassen(ColvaneStimme& v);
    void notiereAn(int taste, int kanal, int vel, float versatz);
    void rastenLoesen();
    // Time between cascade groups in s; freiFaktor scales Cascade when it runs unsynced.
    float kaskadenZeit(float freiFaktor) const;
    void taktWerte();
    void stimmeVorbereiten(ColvaneStimme& v);
    // Every active voice's next n samples (at most one control period), added to l and r.
    void stimmenRechnen(float* l, float* r, int n);
    // The next n samples (at most one control period) of v sounding alone, added to l and r;
    // gives the samples it sounded (fewer when it ended).
    int alleinRechnen(ColvaneStimme& v, float* l, float* r, int n);
    // One sample of v's unison copies beyond the first, added to l and r.
    void unisonKopien(ColvaneStimme& v, float& l, float& r);
    void effekte(float* l, float* r, int n);
    // Output gain, DC blocker and soft clip of a block, in place.
    void ausgangsStufe(float* l, float* r, int n);
    void hallLeeren();
    void gitterVeroeffentlichen();
    void gitterUebernehmen();
    void anzeigeSchreiben();
    float rauschen();
    int lauteste() const;

    vyxvst::MtsBibliothek* mts = nullptr;
    bool mtsAngemeldet = false;
    std::atomic<float> werte[paramZahl];
    std::atomic<float> ausgabeFaktor {1.0f};
    std::atomic<float> feinHalbtoene {0.0f};
    std::atomic<bool> neuStart {false};

    // message side, under sperre: the lattice as set, fit status and label
    std::mutex sperre;
    float gitterDb[teiltonZahl] {};
    uint8_t gitterPin[teiltonZahl] {};
    int fitZustand = 0;
    std::string fitText;
    std::string fitMeldung;   // why the last fit failed, for the page

    // lattice handover to the audio thread: sequence counter (even when stable) and values
    std::atomic<uint32_t> gitterFolge {0};
    std::atomic<float> gitterDbA[teiltonZahl];
    std::atomic<uint8_t> gitterPinA[teiltonZahl];
    float gitterLin[teiltonZahl] {};   // audio thread: linear gains
    uint8_t pinAudio[teiltonZahl] {};  // audio thread: pins
    float gitterDbAudio[teiltonZahl] {};

    // tuning (audio thread) and the own scale choice (any thread)
    std::atomic<int> skalaNr {0};
    std::atomic<bool> skalaGewaehlt {false};
    bool folgen = false, leiterAktiv = false;
    int grundton = 0;
    float a4Hz = 440.0f, periodeCent = 1200.0f;
    int stufenZahl = 7;
    float stufenCent[72] {};
    bool neuStimmen = false;
    uint32_t skalaStand = 1;   // counts every change of the scale's steps or period
    // powers of the partial numbers the tick uses: k^-0.9, k^-0.7, (k-2)^0.78
    float potenzGrund[teiltonZahl + 1] {}, potenzBronze[teiltonZahl + 1] {}, potenzAbkling[teiltonZahl + 1] {};

    double bpm = 120.0;
    bool laeuft = false;

    // sidechain follower
    float scHuelle = 0, scLangsam = 0, scAenderung = 0, scVorher = 0, scPegel = 0, scTransient = 0;

    Schleife gemeinsam;
    float letzterTreffer = 0, radBend = 0, ausdruck = 0;

    bool vorherGespielt = false;
    float vorherGrund = 65.40625f;
    float vorherTeil[teiltonZahl] {};

    std::array<ColvaneStimme, stimmenZahl> stimmen;
    float kammFrei[2048] {};   // the comb line that voices whose comb rests write into
    float panL[teiltonZahl] {}, panR[teiltonZahl] {};
    float panBreite = -1;   // the width panL and panR hold

    int steuerZaehler = 0;
    // block values: colour and the unison copies (count, pitch ratios, pan gains)
    float blockFarbe = 0, taktVokal = 0, taktDaempf = 0;
    int unisonZahl = 1;
    float unisonVerh[4] {1, 1, 1, 1}, unisonGL[4] {1, 1, 1, 1}, unisonGR[4] {1, 1, 1, 1};
    uint32_t rauschZustand = 0x13579bdf;
    float dcX[2] {}, dcY[2] {};

    double lfoPh = 0;
    float lfoW = 0, lfoGehalten = 0;
    uint32_t lfoZufall = 0x2545f491;
    double taktPos = 0;
    float lfoFarbe = 0, lfoVokal = 0, lfoDaempf = 0;

    float choL[4096] {}, choR[4096] {};
    int choIndex = 0;
    double choPh = 0;
    float hall[4][8192] {};
    int hallIndex[4] {};
    float hallTief[4] {};
    float allpass[2][512] {};
    int allpassIndex[2] {};
    double hallPh = 0;

    std::mutex anzeigeSperre;
    ColvaneAnzeige anzeige;

    ColvaneBefehl befehle[32];
    std::atomic<int> befehlSchreib {0}, befehlLese {0};
};

// The pitch factor 2^(abw[i] / 1200) of a voice's partial i, turned again only when the
// deviation changes.
inline float abweichFaktor(ColvaneStimme& v, int i)
{
    if (!(v.abw[i] == v.merkAbwCent[i]))
    {
        v.merkAbwCent[i] = v.abw[i];
        v.merkAbwFaktor[i] = std::exp2(v.abw[i] / 1200.0f);
    }
    return v.merkAbwFaktor[i];
}

// cos and sin of n steps w (radians, 0..pi) rounded to float: the values std::cos and
// std::sin give, rounded to float.
void kosinusSinus(const double* w, int n, float* kosinus, float* sinus);

// x(27 + x^2) / (27 + 9x^2) inside -4.5..4.5, -1 and 1 outside.
inline float weichBegrenzen(float x)
{
    if (x < -4.5f) return -1.0f;
    if (x > 4.5f) return 1.0f;
    const float x2 = x * x;
    // the rational curve overshoots 1 slightly just inside 4.5; held to the bound it approaches
    const float y = x * (27.0f + x2) / (27.0f + 9.0f * x2);
    return y > 1.0f ? 1.0f : (y < -1.0f ? -1.0f : y);
}

} // namespace colvane
