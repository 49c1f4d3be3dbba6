#pragma once
// The rhythmic echo: a slice section that records the input and, on a tempo grid, repeats,
// reverses, transposes, gates or tape-stops the latest slice (with bouncing-ball, chord,
// three-band split and foreshadow events), and an eight-tap tempo-synced echo whose taps
// step through the leader's scale or chord. Twelve drawn curves steer both sections.
// 48 kHz, blocks of up to 1024 samples in place, no allocation after construction.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include "host/Instrument.h"

namespace bondray
{

constexpr int paramZahl = 25;
constexpr int kurvenZahl = 12;
constexpr int kurvenWerte = 600;
constexpr int presetZahl = 34;

// Parameter indexes in table order.
enum Param : int
{
    pRoute, pMix, pOutput, pSmooth, pSwing, pLength, pGrid, pChance, pSliceMix, pHold, pTime, pFeedback,
    pSpread, pDrive, pWow, pRev, pDuck, pFreeze, pTaps, pEchoMix, pStepMode, pSnap, pDecay, pFall, pReach
};

// Curve indexes: lanes over the pattern (64 points) and per-tap echo curves (8 points).
enum Kurve : int
{
    kRepeat, kReverse, kPitch, kGate, kSend, kStep, kLevel, kTone, kBounce, kChord, kSplit, kForeshadow
};

// Where curve k starts in the 600 stored values.
constexpr int kurvenStart(int k) { return k <= 4 ? 64 * k : (k <= 7 ? 8 * k + 280 : 64 * k - 168); }
// Points of curve k: 8 for the tap curves, 64 for the lanes.
constexpr int kurvenPunkte(int k) { return k >= 5 && k <= 7 ? 8 : 64; }

struct BondrayPreset
{
    const char* name;
    int32_t anzahl;
    const float* werte;    // 25 values in parameter order
    const float* kurven;   // 600 values in storage order
};

const vyxquib::ParamInfo& paramZeile(int i);
// Choice labels of a parameter, null-terminated; null for numeric rows.
const char* const* paramAuswahl(int i);
// Row zeile clamped to the table.
const BondrayPreset& presetZeile(int zeile);
// The default of every curve in storage order.
const float* kurvenVorgaben();

// Deterministic value in [0, 1) of grid index k.
float zufall(int64_t k);

// The preset table's own texts (a row's curve text and its 20 column values) and the curve
// text reader, which applies "Name: a-b = v" ranges and 8-value tap curves to 600 values.
const char* presetKurvenQuelle(int zeile);
const char* presetWerteQuelle(int zeile);
bool presetKurvenText(const char* text, float* kurven);

// The shifter of the slice and of each tap: two crossfading delays drifting by 1 - ratio.
struct Schieber
{
    float blende = 0.0f, d[2] = {}, xfade = 0.0f;
    bool richtung = false;
};
// The eight taps, each value of all eight side by side, so the plain taps' step runs
// them as vector lanes.
struct Abgriffe
{
    alignas(32) float verhaeltnis[8], verhZiel[8];
    alignas(32) float pegel[8] = {}, pegelZiel[8] = {}, ton[8], tonZiel[8], lp[2][8] = {};
    alignas(32) float panL[8] = {}, panR[8] = {}, rueck[8] = {}, rueckZiel[8] = {}, rueckVerh[8];
    alignas(32) float wow[8] = {}, wowSchritt[8] = {}, fenster[8], ueberblend[8];
    Schieber s[8];
    Abgriffe()
    {
        for (int k = 0; k < 8; ++k)
        {
            verhaeltnis[k] = verhZiel[k] = ton[k] = tonZiel[k] = rueckVerh[k] = 1.0f;
            fenster[k] = 960.0f;
            ueberblend[k] = 240.0f;
        }
    }
};

class BondrayEffekt : public vyxquib::Effekt
{
public:
    BondrayEffekt();
    ~BondrayEffekt() override;

    const char* name() override { return "Bondray"; }
    int paramAnzahl() override { return paramZahl; }
    const vyxquib::ParamInfo* paramInfo(int i) override;
    void vorbereiten(int) override { leeren(); }
    // Stores a clamped value; unknown indexes are ignored, non-finite values take the default.
    void setzeParam(int i, float v) override;
    void verarbeite(float* links, float* rechts, int n) override;
    void leeren() override;
    bool leseParam(int i, float* ziel) override;

    int presetAnzahl() { return presetZahl; }
    const BondrayPreset* presetInfo(int zeile) { return &presetZeile(zeile); }
    const char* const* paramWerte(int i) { return paramAuswahl(i); }

    // Curve operations; safe from another thread than the audio thread.
    void setzeKurve(int k, const float* werte);
    void leseKurve(int k, float* ziel) const;
    void kurvenVorgabe();
    uint32_t kurvenStand() const { return kurvenVersion.load(std::memory_order_acquire); }

    // Steps above the root in cents, the period last; (60, null, -1, 0) is the 12-tone scale on middle C.
    void setzeSkala(int grundtonNote, const float* cent, int anzahl, double versatzCent);
    // Chord notes as the leader sends them (at most 8); null sets none.
    void setzeAkkord(const uint8_t* noten, int anzahl, int oktave);
    // The chord bytes are scale steps; takes effect at the next chord or scale.
    void setzeStufenAkkord(bool stufen) { stufenAkkord = stufen; }
    using vyxquib::Effekt::setzeTransport;   // the interface's form does nothing here
    void setzeTransport(bool laeuft, double bpm, double ppq, double viertelProTakt);

    // The curve state text "bondray2;" and its reader; false, with nothing changed, when refused.
    std::string zustand() const;
    bool ladeZustand(const std::string& text);

    // Pattern position 0..1 and the latest tracked pitch (0 when none), for the page.
    float anzeigePosition() const { return anzeigePos.load(std::memory_order_relaxed); }
    float anzeigeTonhoehe() const { return anzeigeF0.load(std::memory_order_relaxed); }

    // Published scale and chord frequencies (tests and pages); returns the count.
    int skalaFrequenzen(float* ziel, int max) const;
    int akkordFrequenzen(float* ziel, int max, int* tonZahl = nullptr) const;

    // Step ratios over the audio thread's scale and chord copies (valid after a block ran).
    float skalaVerhaeltnis(int index, float schritte) const;
    float akkordVerhaeltnis(int index, float schritte, bool umgestimmt, float bezugHz) const;
    // Index of the entry of a rising list nearest x.
    static int naechsterIndex(const float* hz, int n, float x);
    // Tracked pitch of the hop that holds sample time m; 0 when none.
    float tonhoeheBei(int64_t m) const;
    // Current tap spacing in samples, a tap's smoothed pitch ratio and level (tests).
    float tapAbstand() const { return abstand; }
    float tapVerhaeltnis(int k) const { return taps.verhaeltnis[k & 7]; }
    float tapRueckZiel(int k) const { return taps.rueckZiel[k & 7]; }
    float sliceFaktor() const { return faktor; }
    int ereignisModus() const { return modus; }
    bool vorschauAktiv() const { return vorAktiv; }
    // Position of the next grid point in quarter notes (1e18 while stopped).
    double naechsterRasterPunkt() const { return naechsterSchritt; }
    // Bounce times after its start and the end (8 values), valid while a bounce runs.
    void bounceZeiten(int64_t* ziel) const;
    // The saturator of the echo sum.
    static float saettigen(float x);
    // The first-onset (letzte false) or last-onset transient in a stereo ring.
    static int64_t transienten(const float* puffer, int64_t maske, int64_t von, int64_t bis, bool letzte);

private:
    struct SkalaSatz
    {
        float hz[1024];
        int32_t zahl = 0;
        float grundHz = 261.63f;
        bool gesetzt = false;
        int32_t stufenZahl = 12;
    };
    struct AkkordSatz
    {
        float hz[1024];
        int32_t zahl = 0, tonZahl = 0;
        float tiefsterHz = 0.0f;
    };
    struct Leser
    {
        int64_t pos = 0;
        int32_t schritt = 1;
        bool live = true;
        float gewicht = 0.0f;
    };
    struct EreignisStimme
    {
        bool aktiv = false, mitAkkord = false, roll = false, rueckwaerts = false;
        int32_t band = -1, wiederholung = 0;
        int64_t start = 0, grundLaenge = 0, laenge = 0, minLaenge = 256, zaehler = 0;
        float rueckAnteil = 0.0f, verhaeltnis = 1.0f, arpeggio[16] = {};
        int32_t arpZahl = 1;
    };
    struct Bounce
    {
        bool aktiv = false, mitAkkord = false, gesucht = false;
        int32_t nr = 0;
        int64_t start = 0, spanne = 0, t[7] = {}, intervall[7] = {}, quelle = 0;
        float pegel[7] = {}, verhaeltnis[7] = {};
        int64_t ende() const { return start + spanne; }
    };
    struct Biquad
    {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
        double schritt(double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    // Shell.
    void akkordBauen();
    void signalLeeren();
    // Clock, lanes and slice section.
    void blockAnfang();
    void steuerTakt();
    void naechsterPunkt(double x);
    double musterPos() const;
    float spur(int k, double p) const;
    void rasterSchritt(int64_t k);
    void stoppeSlice();
    void leserWechsel(int64_t pos, int schritt, bool live);
    void rueckEinmal(int64_t g);
    int64_t snapVersatz(const float* puffer, int64_t maske, int64_t jetztPos, int64_t l, int64_t vorrat) const;
    void sliceSchritt(const float* x, float* aus);
    // Advances a shifter for ratio q with window and crossfade length; lo is its lower delay
    // bound, lo + fenster / 2 its start. True while it sounds.
    bool schieben(Schieber& s, float q, float fenster, float ueberblend, float lo);
    // Echo section and pitch tracker.
    void echoSchritt(float* nass, float* rueck);
    void echoSchreiben(const float* quelle, const float* b);
    void tapZiele(float f);
    void tonhoeheVerfolgen(bool gewollt);
    // Event lanes.
    void ereignisWahl(int64_t g, float vor, float bounce, float split, float akkord, float r, float v);
    void ereignisStart(int m);
    void ereignisseLeeren();
    bool bounceLaeuft() const;
    bool ereignisAktiv() const;
    void bounceSchema(bool mitAkkord);
    void stimmeStart(EreignisStimme& s, int band, int64_t start, int64_t laenge, bool mitAkkord, float rueck, bool roll);
    int arpeggioListe(float* ziel) const;
    void stimmeLesen(EreignisStimme& s, float* aus, float& gewicht);
    void ereignisMischer(const float* x, float* y);
    void baender(const float* x);

    // Parameters and curves.
    std::atomic<float> werte[paramZahl];
    std::atomic<float> kurven[kurvenWerte];
    std::atomic<uint32_t> kurvenVersion{1};
    float kurvenA[kurvenWerte];
    uint32_t kurvenKopie = 0;
    bool kurvenVeraltet = true;

    // Scale and chord input (the kernel's thread) and their published records.
    SkalaSatz skalen[2];
    AkkordSatz akkorde[2];
    std::atomic<int> skalaIndex{0}, akkordIndex{0};
    std::atomic<uint32_t> skalaVersion{1}, akkordVersion{1};
    float stufenCent[256] = {};
    int32_t stufenZahl = 12;
    float periodeCent = 1200.0f;
    int32_t grundtonNote = 60;
    double versatzCent = 0.0;
    int32_t akkordNoten[8] = {};
    int32_t akkordZahl = 0, akkordOktave = 0;
    bool stufenAkkord = false;

    // The audio thread's copies.
    SkalaSatz skalaA;
    int32_t skalaGrund = 0, skalaStufen = 1;
    uint32_t skalaKopie = 0;
    bool skalaVeraltet = true;
    AkkordSatz akkordA;
    int32_t akkordTief = 0;
    uint32_t akkordKopie = 0;
    int64_t akkordWechsel = -1;

    // Transport and clock.
    bool laeuft = false;
    double bpm = 120.0, ppq = 0.0, viertelProTakt = 4.0;
    bool laeuftIntern = false, resync = false, uebersprungen = false;
    // A transport arrived since the last block: only then is the host position compared. The
    // host hands one per host block, which the slot may run as many kernel blocks.
    bool transportNeu = false;
    double spielPpq = 0.0, ppqSchritt = 120.0 / 60.0 / 48000.0, naechsterSchritt = 1e18;
    int64_t schrittIndex = 0, jetzt = 0, seitStart = 0;
    uint32_t tickZaehler = 0;
    double tickBpm = 0.0, tickTakt = 0.0;

    // Control values of the last tick.
    int route = 0, takte = 1, gridIndex = 1, taps8 = 4, reach = 0;
    double gridQ = 0.25, swing = 0.0;
    float chance = 0.0f, feedback = 0.3f, wowTiefe = 0.0f, rev = 0.0f, snap = 0.0f, decay = 0.12f, fall = 0.0f;
    bool hold = false, holdVor = false, freeze = false, tonhoeheGewollt = false, akkordSchritte = false;
    bool spurAn[4] = {};   // bounce, chord, split, foreshadow
    float glaettung = 192.0f;
    float zielMix = 1.0f, zielOutput = 1.0f, zielEchoMix = 0.5f, zielSpread = 0.5f, zielDrive = 1.0f, zielDuck = 0.0f;
    float zielSliceMix = 1.0f, zielGate = 1.0f, zielSend = 1.0f;
    float fQuelle = 0.0f, fAkkord = 0.0f;

    // Smoothed gains.
    float gMix = 1.0f, gOutput = 1.0f, gEchoMix = 0.5f, gSpread = 0.5f, gDrive = 1.0f, gDuck = 0.0f;
    float gSliceMix = 1.0f, gGate = 1.0f, gSend = 1.0f, duckHuelle = 0.0f;

    // Buffers (stereo frames, interleaved), all in one zeroed allocation.
    std::unique_ptr<float, decltype(&std::free)> speicher{nullptr, &std::free};
    float *verlauf = nullptr, *fang = nullptr, *tonPuffer = nullptr, *echo = nullptr, *band[3] = {};
    static constexpr int64_t verlaufMaske = (1 << 21) - 1, fangMaske = (1 << 18) - 1, tonMaske = (1 << 14) - 1;
    static constexpr int64_t echoMaske = (1 << 21) - 1, bandMaske = (1 << 18) - 1;

    // Slice section.
    int64_t fangPos = 0, fangVorrat = 0;
    Leser leser[3];
    int aktLeser = 0;
    bool sliceAktiv = false, einmalRueck = false, sliceRoll = false, fangGestoppt = false;
    int64_t sliceStart = 0;
    int32_t grundLaenge = 0, laenge = 0, minLaenge = 256, zaehler = 0, wiederholung = 0;
    float rueckAnteil = 0.0f;
    float faktor = 1.0f, sliceFenster = 960.0f, sliceUeberblend = 128.0f;
    Schieber sliceSchieber;
    float spitzeF = 0.0f;

    // Echo section.
    float abstand = 24000.0f, abstandZiel = 24000.0f, rueckPhase = 0.0f;
    bool abstandSpringen = true;
    Abgriffe taps;
    int schlichtPause = 0;
    double wowPhase1 = 0.0, wowPhase2 = 0.0;
    float fbLp[2] = {}, fbLpVor[2] = {}, fbB[2] = {};
    float freezeMenge = 0.0f;
    int32_t schleifenLaenge = 0;

    // Pitch tracker.
    float ring24[2048] = {};
    int ringPos = 0, hopZaehler = 0;
    bool paar = false, hopBereit = false, analyseLaeuft = false;
    float paarWert = 0.0f;
    int64_t hopNr = 0, analyseHop = 0, letzterHop = -1;
    float analyse[784] = {}, diff[401] = {};
    int naechsterLag = 1;
    float tonhoehen[2048] = {};
    float letzteTonhoehe = 0.0f;

    // Event lanes.
    int modus = 0;
    float menge = 0.0f, mengeZiel = 0.0f;
    Bounce bounce;
    EreignisStimme akkordStimme, splitStimmen[3];
    int64_t splitLaenge = 0;
    bool vorAktiv = false;
    int64_t vorVerzug = 0;
    float vorPegel = 0.0f, vorZiel = 0.0f;
    Biquad tief200[2][2], tief2500[2][2];
    float baenderJetzt[3][2] = {};
    bool klickAnfrage = false;
    float ausVor[2] = {}, ausVorVor[2] = {}, klick[2] = {};

    bool schlecht = false;
    bool tapeStop = false;
    float sliceSchritte = 0.0f;
    int zeitIndex = 5;

    std::atomic<float> anzeigePos{0.0f}, anzeigeF0{0.0f};
};

} // namespace bondray
