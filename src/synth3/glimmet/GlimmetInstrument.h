#pragma once
// The drawn-wave synth: twelve voices of one to four stacked oscillators that read two
// drawn outlines (blended by morph) and a regular polygon at intervals counted in scale
// steps, through a DC blocker, a resonant low-pass and a drive per channel. Voices run
// at 96 kHz and are decimated to 48 kHz by a 129-tap filter (32 samples of latency).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include "GlimmetLesungen.h"
#include "GlimmetSkala.h"
#include "GlimmetTabellen.h"
#include "synth3/gemeinsam/Dezimierer.h"
#include "modul/ParamZeile.h"

namespace glimmet
{

constexpr int paramZahl = 25;
constexpr int stimmenZahl = 12;
static_assert(lesungenMax >= stimmenZahl * 4 * 2 * 2, "a read for every voice, oscillator, channel and table");
constexpr int kurvenPunkte = 16;
constexpr int anzeigePunkte = 128;
constexpr int latenzProben = 32;

// The parameter table, in index order.
extern const vyxquib::ParamZeile parameter[paramZahl];

// A factory preset: the 25 values and both outlines (A then B, 16 points each).
struct PresetZeile
{
    const char* name;
    int32_t anzahl;
    const float* werte;
    const float* kurven;
};

enum StimmPhase : int32_t
{
    leer = 0,
    anschlagPhase = 1,
    haltenPhase = 2,
    ausklangPhase = 4,
    schnellausPhase = 5,
};

struct GlimmetOszillator
{
    double phase = 0.0;
    double inkrement = 0.0;
    float vieleckAnteil = 0.0f;
    float gainL = 0.0f, gainR = 0.0f;
    float schrittL = 0.0f, schrittR = 0.0f;
    float zielL = 0.0f, zielR = 0.0f;
};

struct GlimmetStimme
{
    bool aktiv = false;
    bool gehalten = false;
    int32_t taste = -1;
    int32_t phase = leer;
    int32_t stufenIndex = 0;
    uint64_t serie = 0;
    float pegel = 0.0f;
    float anschlag = 1.0f;
    float kantenHuelle = 1.0f;
    float druck = 0.0f;
    double frequenz = 261.63;
    double bend = 0.0;
    double bendZiel = 0.0;
    double drehPhase = 0.0;
    bool frisch = true;
    GlimmetOszillator osz[4];
    // Per channel (left, right): drive output, second DC blocker, oscillator sum,
    // first DC blocker, the two filter states.
    float vorTreiben[2] = {}, dc2[2] = {}, vorSumme[2] = {}, dc1[2] = {}, s1[2] = {}, s2[2] = {};
};

// The sounding voices of one run of samples between two control steps, side by side:
// lane n is the n-th sounding voice in voice order, four lanes a vector, the lanes after
// the last voice silent.
struct GlimmetBahnen
{
    static constexpr int breite = 4;
    static constexpr int platz = stimmenZahl;
    static_assert(platz % breite == 0, "whole vectors of lanes");
    int zahl = 0;
    GlimmetStimme* stimme[platz] = {};
    // -1 while the lane's voice sounds, 0 once it ended in this run (or for no voice).
    alignas(16) int32_t lebt[platz] = {};
    // The voice's envelope, as GlimmetStimme's, and per run its amplitude factor and the
    // velocity's and pressure's parts of the edge.
    alignas(16) int32_t huelle[platz] = {};
    alignas(16) float pegel[platz] = {}, kante[platz] = {};
    alignas(32) double drehPhase[platz] = {}, aFaktor[platz] = {}, kantenAnschlag[platz] = {}, kantenDruck[platz] = {};
    // Per oscillator and lane.
    alignas(32) double phase[4][platz] = {}, inkrement[4][platz] = {};
    // Per sub-sample, oscillator and lane the twist's phase offset.
    alignas(32) double dreh[2][4][platz] = {};
    // The first read's table (mix or blend) as the byte offset of its records from the
    // instrument, and its P2.
    alignas(16) uint32_t versatz[4][platz] = {};
    alignas(32) double p2[4][platz] = {};
    alignas(16) float anteil[4][platz] = {}, gainL[4][platz] = {}, gainR[4][platz] = {}, schrittL[4][platz] = {},
                      schrittR[4][platz] = {}, zielL[4][platz] = {}, zielR[4][platz] = {};
    // Lanes that read the polygon as a second table (-1) or not (0).
    alignas(16) int32_t zweite[4][platz] = {};
    // Per channel and lane, as GlimmetStimme's.
    alignas(16) float vorTreiben[2][platz] = {}, dc2[2][platz] = {}, vorSumme[2][platz] = {}, dc1[2][platz] = {},
                      s1[2][platz] = {}, s2[2][platz] = {};
    alignas(16) int32_t frisch[platz] = {};
    // Per sample: the voice's gain and the window's lower bound.
    alignas(32) double a[platz] = {}, cBoden[platz] = {};
    // Per oscillator and lane the window's half-width and 1 / c², kept while the edge
    // envelope leaves them.
    alignas(32) double c[4][platz] = {}, kehr[4][platz] = {};
    // Per oscillator and group of lanes over a run: silent, sounding, or to be looked at
    // sample by sample; and whether any lane reads the polygon as a second table.
    enum Modus : int8_t { stumm, laut, gemischt };
    int8_t modus[4][platz / breite] = {};
    bool mitZweiter[4][platz / breite] = {};
    // Per sub-sample and channel the outputs.
    alignas(16) float aus[2][2][platz] = {};
};

class GlimmetInstrument : public vyxquib::Instrument, public vyxquib::LaufendBend
{
public:
    GlimmetInstrument();

    const char* name() override { return "Glimmet"; }
    int paramAnzahl() override { return paramZahl; }
    const vyxquib::ParamInfo* paramInfo(int i) override;
    void vorbereiten(int maxBlock) override;
    void setzeParam(int i, float wert) override;
    void ereignis(const vyxquib::NotenEreignis& e, int versatz) override;
    void rechne(float* links, float* rechts, int n) override;
    void allesAus() override;
    int anzeigeWerte(int32_t* ziel, int kapazitaet) override;
    bool leseParam(int i, float* aus) override;

    void notenBend(int taste, double halbtoene) override;
    void notenDruck(int taste, double wert) override;

    // Number of factory presets.
    int presetAnzahl();
    // Preset row clamp(i, 0, count - 1).
    const PresetZeile* presetInfo(int i);

    // Replaces outline index (0 or 1) by 16 points (clamped to 0..1, non-finite as 0).
    void setzeKurve(int index, const float* werte);
    // Installs the default outlines.
    void kurvenVorgabe();
    // Copies the 16 points of outline index into ziel.
    void kurve(int index, float* ziel) const;
    // Counter of completed outline changes.
    uint32_t kurvenVersion() const { return kurvenZaehler.load(std::memory_order_acquire); }

    // The scale: steps in cents with the period last; null or anzahl < 1 gives twelve equal steps.
    void setzeSkala(int grundton, const float* stufen, int anzahl, double a4Cent) { skala.setzeSkala(grundton, stufen, anzahl, a4Cent); }
    // Number of sounding voices.
    int aktiveStimmen() const;

    // "glimmet1;" and the 32 outline points.
    std::string zustandText() const;
    // Restores both outlines from zustandText(); false (and no change) for anything else.
    bool zustandLaden(const std::string& text);

    // Read-only views for tests and the page.
    const double* tabelleMix() const { return mixTabelle; }
    const double* tabelleVieleck() const { return vieleckTabelle; }
    const double* tabelleA() const { return aTabelle; }
    const GlimmetSkala& stufen() const { return skala; }
    const GlimmetStimme& stimme(int i) const { return stimmen[i]; }

private:
    void steuerSchritt();
    void kurvenTabellen();
    void tabellenAktualisieren();
    void noteAn(int taste, int velocity, float bend0);
    int stimmeWaehlen();
    void oszillatorenStellen(GlimmetStimme& v, double w);
    // The stack's pan gains from the smoothed spread, the same for every voice.
    void panStellen();
    // Byte offset of t's records from this instrument, for the vector reads.
    uint32_t versatzVon(const IntegralTabelle& t) const
    {
        return (uint32_t) (reinterpret_cast<const char*>(t.paket) - reinterpret_cast<const char*>(this));
    }
    void bahnenLaden();
    void bahnenSpeichern();
    void stimmenLauf(int m, float* aL, float* bL, float* aR, float* bR);
    void lauf(int m, float* links, float* rechts);

    float werte[paramZahl];
    float kurven[2][kurvenPunkte] = {};
    std::atomic<uint32_t> kurvenZaehler{0};
    float anzeige[anzeigePunkte] = {};

    GlimmetSkala skala;

    float kurvenKopie[2 * kurvenPunkte] = {};
    uint32_t gebauteVersion = 0;
    double aTabelle[tabellenLaenge] = {}, bTabelle[tabellenLaenge] = {};
    double mixTabelle[tabellenLaenge] = {}, vieleckTabelle[tabellenLaenge] = {};
    double vieleckHilfe[tabellenLaenge] = {};
    IntegralTabelle integralMix, integralVieleck, integralHilfe;
    // Mix and polygon already blended by the share every oscillator below the polygon's
    // fade takes (zugAnteil, negative while none is built): those read one table, not two.
    IntegralTabelle integralZug;
    float zugAnteil = -1.0f;
    GlimmetBahnen bahnen;
    double letzterMorph = -1.0, letzterZug = -1.0, letzteSeitenzahl = -1.0, letzteRundung = -1.0;
    bool mixVeraltet = true, vieleckVeraltet = true;

    // Smoothed controls (fractions unless noted).
    double morph = 0, twist = 0, facets = 5, pull = 0, rund = 0.3, edge = 0.7, stereo = 0.3, spread = 0.5,
           drive = 0, cutoff = 12000, reso = 0.1, level = 0;
    bool sofort = true;

    int stapel = 1;
    int schritte[4] = {0, 2, 4, 7};
    float panL[4] = {}, panR[4] = {};
    double filterG = 0, filterA1 = 1, filterA2 = 0, filterA3 = 0;
    float verstaerkung = 1, verstaerkungZiel = 1, verstaerkungSchritt = 0;
    double kantenTiefe = 0, anschlagInkrement = 0, abklingKoeff = 0, halteWert = 1, ausklangKoeff = 0,
           kantenAbfall = 0, anschlagTiefe = 0, drehSchritt = 0, treiben = 0.01, ausgleich = 1, drehTiefe = 0;

    GlimmetStimme stimmen[stimmenZahl];
    uint64_t notenZaehler = 0;
    int steuerZaehler = 0;
    vyxquib::Dezimierer<129, 256> dezL, dezR;
};

// The 129 decimation taps: cut-off 22 kHz at 96 kHz, Kaiser beta 7.9, unit gain at 0 Hz.
void firBerechnen(float* ziel);

// A new instrument, fully constructed.
std::unique_ptr<GlimmetInstrument> glimmetErzeugen();

} // namespace glimmet
