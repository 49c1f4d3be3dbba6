#pragma once
// The pyrrel engine: ten voices that resynthesise a source's partials over an oscillator
// stack, a sub line and air layers, then a post chain (grit, drive, formants, filter, the
// focus and tame processors, pocket notch, stem capture, exciter, output stage) 63 samples
// late. Page commands reach the audio thread through a fixed ring; a new user source
// through one pending copy. Plain C++: renders headless at 48 kHz.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "PyrrelAnzeige.h"
#include "PyrrelFft.h"
#include "PyrrelFilter.h"
#include "PyrrelParameter.h"
#include "PyrrelQuelle.h"
#include "PyrrelRender.h"
#include "PyrrelSpektral.h"
#include "host/Instrument.h"

namespace vyxpyrrel
{

constexpr int stimmenZahl = 10;
constexpr int auslaufZahl = 6;
constexpr int befehlZahl = 64;
constexpr int stemRing = 96000;
constexpr int skalenZahl = 10;
constexpr int stufenMax = 72;
constexpr int ausgangVerzug = 63;

struct PyrrelSkala
{
    const char* name;
    float periode;
    const float* stufen;
    int zahl;
};
// Row i of the own scales, clamped to 0..9.
const PyrrelSkala& pyrrelSkala(int i);

struct PyrrelBefehl
{
    int art = 0;     // 1 note on, 2 note off, 3 bend, 4 all off, 5 clear stem, 6 apply own scale
    int taste = 0;
    float wert = 0;
};

struct PyrrelStimme
{
    bool aktiv = false, gedrueckt = false;
    int taste = 36;
    float note = 36, bendHalbtoene = 0, druck = 0, freqJetzt = 55, freqHz = 55, anschlag = 0.85f;
    float zeit = 0, loslassZeit = 0, pegel = 0, loslassPegel = 0, impuls = 0, einblenden = 0, spreizung = 0;
    double subPhase = 0, anschlagPos = 0;
    bool anschlagFertig = false;
    double unisonPhase[7] = {}, syncPhase[7] = {};
    PyrrelPartialZeiger partiale;   // its phases are current between blocks
    Svf anschlagHp, funkelHp4, funkelHp2;
    // Terms that follow from the pitch and the block's values alone, kept while freqJetzt
    // stays the same within a block (merkF below 0: none yet).
    float merkF = -1.0f;
    int partialAktiv = 0;
    float partialBlende[partialZahl] = {};   // the active partials' fade near the top, 1 below 19200 Hz
    float haloGewicht[5] = {};               // the halo rows' scale weights, for merkF once haloGueltig
    bool haloGueltig = false;
    float subCMerk = -1.0f;                  // the sub line's pinch that subNenner belongs to
    double subNenner = 1.0;
    float duckFMerk = -1.0f, duckTiefMerk = -1.0f, duckExp = 1.0f;   // the sub line's chord ducking
    double unisonSchritt[7] = {};            // the unison copies' phase steps
    float subWl = 0, subWsub = 0;            // the sub line's pinch and level weights
    float subSchritt = 0;                    // the sub line's phase step
    float funkelR4 = 0, funkelR2 = 0;        // the sparkle saws' levels and phase steps
    double funkelDt4 = 0, funkelDt2 = 0;
};

// What the voice bodies take from four voices side by side, lane by lane, kept within a
// block while a lane holds the same voice. A lane without a voice keeps what it last held,
// finite or not; nothing is read from it.
constexpr int bahnBreite = 4;
struct PyrrelStimmBahnen
{
    alignas(32) float f[bahnBreite] = {}, t[bahnBreite] = {}, av[bahnBreite] = {}, c[bahnBreite] = {};
    alignas(32) float subGain[bahnBreite] = {}, duck[bahnBreite] = {}, punch[bahnBreite] = {}, e[bahnBreite] = {};
    alignas(32) float dd[bahnBreite] = {}, r4[bahnBreite] = {}, r2[bahnBreite] = {};
    alignas(32) float hp4s1[bahnBreite] = {}, hp4s2[bahnBreite] = {}, hp2s1[bahnBreite] = {}, hp2s2[bahnBreite] = {};
    alignas(32) float ws[5][bahnBreite] = {}, rs[4][bahnBreite] = {};
    alignas(32) double sp[bahnBreite] = {}, nenner[bahnBreite] = {}, dt4[bahnBreite] = {}, dt2[bahnBreite] = {};
    alignas(32) double inc[7][bahnBreite] = {}, u[7][bahnBreite] = {}, sync[7][bahnBreite] = {};
    // The comparisons of the steps that the float lanes take (all bits set: true), written
    // with the steps: inc below 0.46 and 0.14, dt4 below 0.22 and dt2 below 0.12.
    alignas(16) int32_t laeuft[7][bahnBreite] = {}, fmLaeuft[7][bahnBreite] = {}, dt4Klein[bahnBreite] = {}, dt2Klein[bahnBreite] = {};
};

struct PyrrelAuslauf
{
    bool aktiv = false;
    float wert = 0, phase = 0, schritt = 0.005f;
};

// The drive stage's state of both channels, side by side: two 2x oversampling stages and
// the antiderivative memory. The rings hold each sample as a pair (left, right).
struct AntriebKanaele
{
    struct Stufe
    {
        float ring[32][2] = {};        // 16 samples, each twice (at i and i + 16)
        float dezimRing[64][2] = {};   // 32 samples, each twice
        int ringPos = 0, dezimPos = 0;
    } stufe[2];
    float xVorher[2] = {};
    double phiVorher[2] = {};
};

// One channel's frequency shifter: two all-pass chains in quadrature and the carrier phase.
struct Schieber
{
    struct Glied
    {
        float a = 0, x1 = 0, y1 = 0;
    } glied[8];
    float xVorher = 0;
    double phase = 0;
};

class PyrrelMotor
{
public:
    PyrrelMotor();

    // Engine-side parameter reports (bound by the kernel to its parameter echo).
    std::function<void(int index, float wert)> paramMelden;

    // ---- parameters and programs ----
    // Stores a clamped (and for whole rows rounded) value; indices outside 0..55 and
    // non-finite values are ignored.
    void setzeParam(int index, float wert);
    // The stored value; 0 outside 0..55.
    float leseParam(int index) const;
    // Stores program i's values (index clamped) and asks the tame processor to forget.
    void presetWaehlen(int i);
    // Host transport; the tempo only when 20 < bpm < 400.
    void transport(bool laeuft, double bpm);
    double tempo() const { return bpm; }

    // ---- scale ----
    // The leader's scale (audio thread).
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz);
    // Back to the own scale row on root grundton (audio thread).
    void setzeFolgeGrundton(bool folgen, int grundton);
    // Pitch in Hz of a note with a per-note bend, both in semitones, 18..12000.
    float notenFrequenz(float note, float bend) const;
    int skalaIndex() const { return skala.load(); }

    // ---- notes (audio thread) ----
    void ereignis(const vyxquib::NotenEreignis& e);
    void noteAn(int taste, float anschlag, float versatz);
    void noteAus(int taste);
    void notenBend(int taste, float halbtoene);
    void notenDruck(int taste, float wert);
    const PyrrelStimme& stimme(int i) const { return stimmen[i]; }
    float globalBend() const { return bendHalbtoene; }

    // ---- page commands (message thread) ----
    // "note_on", "note_off", "pitch_bend", "all_off", "clear_stem" and "scale"; others ignored.
    void befehl(const std::string& name, const std::string& wert);

    // ---- sources ----
    // A new user source from the loader thread; taken by the audio thread at its next block.
    void quelleInstallieren(const PyrrelQuelle& q);
    // Load state (0 none, 1 loading, 2 loaded, 3 error) and the text shown with it.
    void setzeLadeStatus(int status, const std::string& text);
    int ladeStatusJetzt() const { return ladeStatus.load(); }
    const PyrrelQuelle& eingebaut(int i) const { return quellen[i]; }
    // The user source as the render plays it (audio thread's copy).
    const PyrrelQuelle& gespielteNutzerQuelle() const { return nutzerQuelle; }

    // ---- status and state text (message thread) ----
    std::string anzeigeJson();
    std::string zustand();
    // Restores the engine part of a state text. Returns "" when taken, else why it was
    // refused (the engine then keeps its scale and source).
    std::string ladeZustand(const std::string& text);
    const PyrrelAnzeige& letzteAnzeige() const { return anzeige[anzeigeIndex.load(std::memory_order_acquire) & 1]; }

    // ---- life cycle (audio side) ----
    // Sizes the capture rings and shifters, then allesAus.
    void vorbereiten();
    // Voices, fades and every render state to their start.
    void allesAus();
    // Renders anzahl samples at 48 kHz.
    void rechne(float* links, float* rechts, int anzahl);
    // The block set-up (the values, the census of the voices, the post chain's preparation)
    // runs at every multiple of this many samples of the engine's own count since its reset,
    // and at the start of a call that follows an event or a changed input: the sound does
    // not depend on the lengths of the host's calls.
    static constexpr int blockRaster = 128;
    // Delay of the output against the notes, in 48 kHz samples (the output line plus the
    // spectral paths' windows); changes only at block starts.
    int latenz() const { return latenzJetzt.load(std::memory_order_relaxed); }
    // The latency the current parameters give (message thread: before the first block).
    int latenzAusWerten() const;

private:
    using Block = PyrrelMotorBlock;
    using Probe = PyrrelMotorProbe;
    void frequenzenNeu();
    void befehleAbarbeiten();
    bool befehlEinreihen(int art, int taste, float wert);
    void eigeneSkalaLaden();
    void renderZuruecksetzen();
    void blockVorbereiten(Block& b);
    // The set-up of the post chain and the voices into block, at a grid point or an input.
    void blockAufbauen();
    // Whether an input came that the running block has not taken: changed values, a new
    // source, a page command or a program's request to forget the tame profile.
    bool eingabeWartet() const;
    // anzahl samples of the running block; kaputt is set when one is not finite, letzte
    // takes the last sample's census. The lanes go back to their voices at its end.
    void stueckRechnen(float* links, float* rechts, int anzahl, int basis, bool& kaputt, Probe& letzte);
    void stimmenRechnen(Block& b, Probe& p);
    void bahnenZurueck(int ab);
    // The post chain up to the drive: the pair (left, right) into x; returns the drive's amount.
    float ketteEingang(Block& b, const Probe& p, float* x);
    // The post chain from the drive's output on, for proben (1 to 4) samples in order: x holds
    // each sample's pair, their outputs go to ausL and ausR; i0 is the first one's place in the call.
    void ketteRechnen(Block& b, const Probe* gruppe, int proben, int i0, float* x, float* ausL, float* ausR);
    // Focus, pocket notch, stem capture and tame path of one sample's pair x, in place.
    void ketteMitte(Block& b, const Probe& p, float* x);
    // The high-pass, the sub line, the output stage and the display of one sample from its pair x.
    void ketteAusgang(Block& b, const Probe& p, int i, float* x, float& ausL, float& ausR);
    void partialTabelle(Block& b);
    void tonhoehenTerme(PyrrelStimme& s, const Block& b, float f) const;
    void partialGewichte(PyrrelStimme& s, const Block& b) const;
    void haloGewichte(PyrrelStimme& s, const Block& b) const;
    void spektrumAnalysieren();
    void blockEnde(Block& b);
    void stemUebersichtNehmen(int start);
    // The drive stage of both channels for proben (1 to 4) samples in order: x holds each
    // sample's pair (left, right), changed in place, with its amount and lowest pitch.
    void antriebStufe(float* x, const float* menge, const float* tiefsteTonhoehe, int proben);
    // The filter of proben (1 to 4) samples in order, x their pairs in place, fc each sample's
    // two cutoffs, leitTonhoehe each sample's lead pitch.
    void filterStufe(float* x, int proben, int modus, const float* fc, float reso, const float* leitTonhoehe);
    // The same for one sample of the modes with cutoffs of their own (notches, vowels, comb).
    void filterProbe(float* x, int modus, const float* fc, float reso, float leitTonhoehe);
    float frequenzSchieben(Schieber& s, float x, float hz);
    float stemLesen(const std::vector<float>& ring, double pos, int laenge) const;
    float huellenGewicht(const PyrrelQuelle& q, float f, float halbtoene, float menge, float grundHz) const;
    // The same with 2^(-halbtoene / 12) given, for a menge above 0.001.
    float huellenGewichtMit(const PyrrelQuelle& q, float f, float verschiebeFaktor, float menge, float grundHz) const;
    float skalenGewicht(float f, float grundHz) const;
    // huellenGewicht of every partial at grund times its harmonic number (grund at least
    // 32 Hz), for a menge above 0.001, into ziel.
    void huellenGewichteReihe(const PyrrelQuelle& q, float grund, float verschiebeFaktor, float menge, float grundHz, float* ziel) const;
    // Takes the scale as the block's scale weights read it.
    void skalaFestlegen();
    const PyrrelQuelle& aktuelleQuelle() const;

    // Written by the host's parameter hand-over and by the loader when a sample becomes the
    // source, read by the audio thread: each value is an atomic of its own.
    std::atomic<float> werte[paramZahl];
    // The values as the audio thread took them at the start of its block.
    float blockWerte[paramZahl];
    std::atomic<bool> tameZuruecksetzen{false};

    // Render: counters, noise, modulation phases.
    uint32_t rauschZustand = 0x2468ace1u;
    double bewegungPhase = 0, sweepPhase = 0, filterModPhase = 0;
    int probenZaehler = 0;
    int blockRest = 1;   // the samples up to the end of the running piece (a grid point or the call's end), the current one on
    // The running block and where the engine's samples stand on the set-up grid; an event
    // or value that reached the engine since the block began sets eingabeNeu.
    Block block;
    int rasterPos = 0;
    bool eingabeNeu = true;

    double bpm = 172.0;
    bool laeuft = false;
    bool folgen = true;
    std::atomic<bool> leiterAktiv{false};
    std::atomic<int> grundton{0};
    std::atomic<int> skala{0};
    float a4Hz = 440.0f;
    std::atomic<float> periodeCent{1200.0f};
    std::atomic<int> stufenZahl{7};
    float stufenCent[stufenMax] = {};
    // The scale as skalenGewicht reads it within a block: whether it weighs, its period and
    // each step with its neighbours a period up and down, the last vector of eight filled
    // with steps too far away to be the nearest.
    struct SkalaAbstaende
    {
        bool an = false;
        float periode = 1200.0f;
        int zahl = 0;
        alignas(32) float nachbarn[3 * stufenMax + 8] = {};
    } skala8;

    // The block's envelope curve (display), formant frequencies and air weight, and the
    // tilt's gains, for the inputs they were worked out from: most blocks keep them.
    struct HuellenKurve
    {
        bool gueltig = false;
        const PyrrelQuelle* quelle = nullptr;
        uint64_t quellenStand = 0;
        uint32_t verschiebung = 0, menge = 0, grundHz = 0;
        SkalaAbstaende skala;
        float ceps[32] = {}, formant1 = 0, formant2 = 0, luft = 0;
    } huellenKurve;
    uint32_t neigungTilt = 0;
    bool neigungGueltig = false;
    float neigungMerk[partialZahl] = {};

    PyrrelQuelle quellen[eingebauteZahl];
    PyrrelQuelle nutzerQuelle;
    uint64_t quellenStand = 0;   // counts the user sources the audio thread took
    std::mutex quellenSperre;
    PyrrelQuelle neueQuelle;
    std::atomic<bool> neueQuelleDa{false};
    std::atomic<int> ladeStatus{0};
    std::string ladeText = "DROP WAV";

    PyrrelBefehl befehle[befehlZahl];
    std::atomic<int> schreibZaehler{0}, leseZaehler{0};

    PyrrelStimme stimmen[stimmenZahl];
    PyrrelStimmBahnen bahnen[(stimmenZahl + bahnBreite - 1) / bahnBreite];   // the voices as lanes, for one sample
    // The voice each lane holds (none: nullptr) and the lanes' shape. A lane's unison and
    // sync phases and sparkle filters are its voice's while it holds it; bahnenZurueck(ab)
    // gives lanes ab.. back to their voices, which rechne does at the end of every block.
    PyrrelStimme* bahnStimme[stimmenZahl] = {};
    int bahnUnison = 0;
    bool bahnSaege = false;
    PyrrelAuslauf auslaeufe[auslaufZahl];
    // The voices that sound, in their order, for the passes of every sample: taken at each
    // block's start (voices start only between blocks) and thinned when one ends.
    PyrrelStimme* laufend[stimmenZahl] = {};
    int laufendZahl = 0;
    float partialPan[partialZahl] = {};
    int notenZaehler = 0;
    float dichte = 0, stimmZahlGlatt = 1;
    float gvZahlMerk = -1.0f, gvPoly = 0;   // the poly voices' gain for the smoothed count gvZahlMerk
    float partialPegel[partialZahl] = {}, partialHuelle[partialZahl] = {};
    float partialAmp[partialZahl] = {};   // partialPegel x partialHuelle
    float bendHalbtoene = 0;
    float modulation = 0;
    float leitTonhoeheVorher = 110.0f;   // lead pitch published at the end of the last block
    float leitImpuls = 0, tiefsteTonhoehe = 110.0f;
    // What the voices' pitch terms (PyrrelStimme::merkF) follow from besides the pitch,
    // as the last block had it; compared bytewise, so it has no padding.
    struct TonhoehenBasis
    {
        float faktor[partialZahl] = {};
        float breite = -1.0f, grundHz = 0;
        int32_t resynth = 0, folgen = 0, stufenZahl = 0;
        float periode = 0;
        float stufen[stufenMax] = {};
        float verhaeltnis[7] = {};
        int32_t unison = 0;
    } tonhoehenBasis;
    float antriebDvMerk = -1.0f, antriebNorm = 0;   // the voice drive's normalisation for its amount

    PyrrelFft fft;

    // Post chain.
    Svf filterZustand[2][3], schieberHp[2];
    // The filters that every sample runs, both channels as a pair (formantBp: formant 1, 2).
    SvfPaar gritBp, hauptHp, koerperHp, formantBp[2], fokusRegal, fokusTief, tasche;
    SvfPaar erregerHp, erregerBp, erregerHp2, erregerHp3, endHp;
    float endFcMerk = -1.0f;   // the final high-pass's cutoff that endKoeff belongs to
    SvfKoeff endKoeff;
    SvfKoeffPaar endPaar;   // endKoeff for both channels
    AntriebKanaele antrieb;
    // The drive's shape for the amount and lowest pitch it was last worked out for.
    struct AntriebWerte
    {
        float c = -1.0f, tiefste = -1.0f, k1 = 1, F = 0, k2 = 1, beta = 0, tanhBeta = 0;
    } antriebWerte;
    int filterModus = 1;
    float filterLeitMerk = -1.0f, filterLeitOktaven = 0;   // the filter's octaves for the lead pitch filterLeitMerk
    float filterFcMerk = -1.0f, filterGMerk = 0;           // the filter's warped gain for the cutoff filterFcMerk
    std::vector<float> kammRing[2];
    int kammPos = 0;
    float kammTief[2] = {};
    double fokusPhase = 0, fokusPhase2 = 0;
    PyrrelFokus fokus;
    float fokusMisch = 0;
    PyrrelTame tame;
    float tameMisch = 0;
    std::vector<float> stemL, stemR;
    int stemLaenge = 40800, stemSchreibPos = 0, stemStart = 0;
    bool stemHalten = false;
    // The display's stem overview reads 1024 places spread over the ring, mostly beyond the
    // caches: it is taken at every stemUebersichtTakt samples, and at once when the capture
    // or the ring changes; stemUebersicht holds what it was taken of and the samples since
    // the last multiple of the interval.
    static constexpr int stemUebersichtTakt = 512;
    struct
    {
        bool halten = false, erneuern = true;
        int start = 0, laenge = 0, proben = 0;
    } stemUebersicht;
    double stemLesePos = 0;
    float stemTonhoehe = 110, stemMisch = 0, stemBlitz = 0;
    double glitchPhase = 0;
    Schieber schieber[2];
    std::vector<float> subRing;
    int subPos = 0;
    float subVerzug = 0;
    float dcEin[2] = {}, dcAus[2] = {};
    float ausgangRing[2][64] = {};
    int ausgangPos = 0;
    std::vector<float> spektrumRing;
    int spektrumZaehler = 0, spektrumSchreib = 0;
    float spektrumGlatt[64] = {};
    std::vector<float> spektrumRahmen, spektrumBetrag;
    int lissPos = 0;
    float korrelation = 0;
    PyrrelAnzeige anzeigeArbeit;
    PyrrelAnzeige anzeige[2];
    std::atomic<int> anzeigeIndex{0};
    std::atomic<int> latenzJetzt{ausgangVerzug};
};

} // namespace vyxpyrrel
