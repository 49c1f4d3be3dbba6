#pragma once
// Engine of the strummed modal instrument. Up to six string voices, each a bank of up to
// 128 damped resonators computed at note-on from a body and an exciter, plus eight
// fade-out voices that carry a restarted string's sound for 4 ms.
//
// Kept in a header (not only behind bruntarErzeugen) so tests can look at the mode
// lists, coefficient blocks and voices directly.
#include <atomic>
#include <cstdint>
#include "BruntarInstrument.h"

namespace vyxquib
{

struct BruntarMode
{
    double frequenz;
    double anregung;
    double abnahme;
    double abklingFaktor;
    uint32_t folge;
    double teilton = 0;   // plucked string: the partial's own frequency, which ends the list
};

struct ModenZeile
{
    float a, b, links, rechts, anregung;
};

struct Modenkoeffizienten
{
    ModenZeile zeilen[128];
    float anregungsArt, anregungsKoeff, bogenKoeff, bettPegel, bettAbkling, besenAbkling, bettKoeff, modenZahl;
};

struct Kabinettfilter
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double lz1 = 0, lz2 = 0, rz1 = 0, rz2 = 0;
};

struct Stimme
{
    double pegel = 0;
    // copied from the coefficient tail at note-on
    double erregerArt = 0, erregerH = 0, bogenKoeff = 0, bettPegel = 0, bettAbkling = 0, besenAbkling = 0,
           bettKoeff = 0, modenZahl = 0;
    double mindestLeben = 0;
    double bogenHuelle = 0;
    double bettHuelle = 0;
    double f1 = 0, f2 = 0;
    double bettL = 0, bettR = 0;
    double spitze = 0;
    double impuls = 0;
    double bogenZiel = 0;
    double x[128] = {}, y[128] = {};
    Modenkoeffizienten koeff{};
    // The rows again as doubles, column-wise: the resonator loop runs on these.
    double ka[128] = {}, kb[128] = {}, kl[128] = {}, kr[128] = {}, kg[128] = {};
    // The rows the resonator loop runs (a multiple of four): the rows above are empty and at rest.
    int32_t aktivZeilen = 128;
    int32_t taste = -1;
    int32_t saite = -1;
    uint8_t gehalten = 0;
    int32_t nummer = 0;
    uint8_t gehaltenLang = 0;   // bowed or brushed: sustained while the key is held
    int32_t einPos = 48, einLaenge = 48;
    int32_t ausPos = -1;
    uint8_t schnappAktiv = 0;
    double daempfung = 0;
    double schnappVersatz = 0;
    double anrissAmp = 0, anrissAbkling = 0, anrissHp = 0, anrissPegel = 0;
    int32_t schnappZaehler = 0;

    void zeilenUebernehmen();   // refresh the double rows from koeff.zeilen
};

class Bruntar final : public BruntarInstrument, public LaufendBend, public BruntarPlekkaLink
{
public:
    static constexpr int saitenStimmen = 6;
    static constexpr int stimmenZahl = 14;
    static constexpr int maxModen = 1024;
    static constexpr int queueGroesse = 128;

    Bruntar();

    // Instrument
    const char* name() override { return "Vyx Bruntar"; }
    int paramAnzahl() override { return bruntarParamZahl; }
    const ParamInfo* paramInfo(int index) override;
    void vorbereiten(int maxBlock) override;
    void setzeParam(int index, float wert) override;
    void ereignis(const NotenEreignis& e, int versatz) override;
    void rechne(float* links, float* rechts, int anzahl) override;
    void allesAus() override;

    // BruntarInstrument
    int presetAnzahl() override { return bruntarPresetZahl; }
    const char* presetName(int zeile) override;
    const PresetInfo* presetInfo(int zeile) override;
    void presetLaden(int zeile) override;
    int paramIndex(const char* id) override;
    int paramArt(int i) override;
    const char* const* paramWerte(int i) override;

    // LaufendBend
    void notenBend(int taste, double halbtoene) override;
    void notenDruck(int, double) override {}

    // BruntarPlekkaLink
    void linkZustand(bool verbunden, int gitarrenTon, float drive, float straffheit, bool abdaempfen) override;
    void setzeAnschlagQuelle(AnschlagAbfrage fn, void* kontext) override;

    // --- mode sets and coefficients (string model) ---
    int modenListe(const double* n, double f0, double fmax);
    int gitarrenModen(const double* n, double f0, double fmax, bool abgestoppt, int hoechstens = 1022);
    void besselWerte(double r, double (&tabelle)[21][12], uint8_t& gueltig, double& schluessel);
    // nurZeilen: only the resonator rows are wanted (a retune), so modes above the bank are skipped.
    void koeffizienten(const double* n, double taste, double anschlag, bool eco, Modenkoeffizienten& aus, bool nurZeilen = false);
    // What a retune of a plucked string can reuse: with the pitch only the frequencies
    // move (all by one factor), so decays, gains and stereo places of the modes stay.
    struct SaitenCache
    {
        uint8_t gueltig = 0;
        int zahl = 0;          // modes in the bank
        int grenze = 0;        // bank size (64 or 128)
        double f0 = 0;
        double H = 0;
        uint8_t zweifach = 0;  // pluck: filter power squared
        double skala = 0;      // t x 0.1 x normalisation
        double fRel[128], fTeil[128], M[128], L[128], R[128], P[128], mOhneY[128];
    };
    void gitarrenKoeffizienten(const double* n, double taste, double anschlag, bool eco, Modenkoeffizienten& aus,
                               double lage, bool abgestoppt, bool gedaempft, SaitenCache* cache = nullptr);
    // Rows of a plucked string at a new pitch from its cache; false when a full computation is needed.
    bool gitarrenNachstimmen(const SaitenCache& c, double f0, Modenkoeffizienten& aus);
    SaitenCache saitenCache[saitenStimmen];
    void nachstimmen(int s);

    // --- voices and output ---
    void stimmeRechnen(Stimme& v, int s, bool abschalten, double& links, double& rechts);
    void ausgabeRechnen(double& links, double& rechts);
    void kabinettEinrichten(int art);
    static void stimmeLeeren(Stimme& v);
    static double weichBegrenzen(double x);
    int stimmeWaehlen(int taste, int anzahl) const;

    // state, public for tests
    float p[bruntarParamZahl];
    Stimme stimmen[stimmenZahl];
    BruntarMode moden[maxModen];
    int modenAnzahl = 0;
    double besselA[21][12] = {}, besselP[21][12] = {};
    uint8_t besselAGueltig = 0, besselPGueltig = 0;
    double besselASchluessel = -1, besselPSchluessel = -1;
    double bendIst[saitenStimmen] = {}, bendZiel[saitenStimmen] = {};
    uint8_t bendAktiv = 0;
    int32_t bendZaehler = 0;
    int queueZahl = 0;
    int32_t notenZaehler = 0;
    double schutzAbschalten = 0;
    int kabinettAktiv = 0;
    int kabinettEntworfen = -1;

private:
    struct BruntarEreignis
    {
        int32_t versatz;
        NotenEreignis e;
    };

    void behandeln(const NotenEreignis& e);
    void noteAn(const NotenEreignis& e);
    void noteAus(int taste);
    void uebergeben(int s);
    void stimmeStarten(Stimme& v, const double* n, int taste, int einLaenge, int saite);
    void bendGlaetten();
    void blockWerte();
    void anstehendesPresetAnwenden();
    double zufall();
    void stimmeRuhe(Stimme& v);
    static int wahlKabinett(double x);

    // limiter
    double halteLaenge = 2880.0;
    double freigabe;

    BruntarEreignis queue[queueGroesse];

    // output state
    double z = 12345.0;
    double G = 1.0;
    double distL = 0, distR = 0;
    double P = 0.75;
    double haltZaehler = 0;
    double distKoeff = 1.0;
    double ausGain = 1.0;

    // scratch for one computation
    double wSinHalb[maxModen], wK[maxModen], wN[maxModen], wL[maxModen], wR[maxModen], wSinVoll[maxModen], wM[maxModen];
    Modenkoeffizienten kratzer{};

    // what retuning needs, per string voice
    double notensatz[saitenStimmen][16] = {};
    double anschlagGesp[saitenStimmen] = {};
    uint8_t ecoGesp[saitenStimmen] = {};
    double lageGesp[saitenStimmen] = {};
    uint8_t abgestopptGesp[saitenStimmen] = {}, gedaempftGesp[saitenStimmen] = {};

    // link
    uint8_t verbunden = 0;
    int32_t gitarrenTon = 0;
    float linkDrive = 0, straffheit = 0;

    // drive and cabinet
    double driveWirk = 0;
    double ampDC = 0;
    double lowL = 0, lowR = 0;
    Kabinettfilter filter[13];

    AnschlagAbfrage abfrage = nullptr;
    void* abfrageKontext = nullptr;

    // A program chosen on the message thread waits here for the audio thread.
    std::atomic<int> presetAnstehend{-1};
};

} // namespace vyxquib
