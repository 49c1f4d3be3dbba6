#pragma once
// Ten-band vocoder and tuned filter bank. The mono program drives ten envelope
// followers whose levels open ten synthesis filters on the carrier; a look-ahead
// true-peak limiter and a soft clipper keep the output below full scale.
#include <atomic>
#include <cstdint>
#include "StrivaEffekt.h"
#include "StrivaLage.h"
#include "StrivaTabellen.h"

namespace vyxquib
{

class Striva final : public StrivaEffekt
{
public:
    Striva();

    const char* name() override { return "Vyx Striva"; }
    int paramAnzahl() override { return strivaParamZahl; }
    const ParamInfo* paramInfo(int i) override { return &strivaParameter[i]; }
    void vorbereiten(int) override { leeren(); }
    void setzeParam(int i, float wert) override;
    void verarbeite(float* links, float* rechts, int n) override;
    void leeren() override;
    void ausloesen() override { ausloeseZaehler.fetch_add(1, std::memory_order_relaxed); }
    int anzeigeWerte(int32_t* aus, int kapazitaet) override;

    int presetAnzahl() override { return strivaPresetZahl; }
    const char* presetName(int zeile) override { return strivaPreset(zeile).name; }
    const char* presetKategorie(int zeile) override { return strivaPreset(zeile).kategorie; }
    const PresetInfo* presetInfo(int zeile) override;
    void presetLaden(int zeile) override;
    int paramIndex(const char* id) override;
    int paramArt(int index) override;
    const char* const* paramWerte(int index) override;
    void setzeSkala(int grundtonNote, const float* cent, int anzahl, float periodeCent) override;
    void setzeVersatz(double cent) override;
    void huelle(float* ziel, int max) override;
    void baender(float* ziel, int max) override;

    double wert(int i) const { return werte[i].load(std::memory_order_relaxed); }

private:
    static constexpr int maxStufen = 64;

    // Scale snapshot behind a sequence counter: odd while a write is in progress.
    struct StrivaSkala
    {
        std::atomic<uint32_t> sequenz{0};
        std::atomic<int32_t> grundton{-1};
        std::atomic<int32_t> anzahl{0};
        std::atomic<bool> hatStufen{false};
        std::atomic<double> periodeCent{1200.0};
        std::atomic<double> cent[maxStufen] = {};
    };

    // Smoothed inputs of the signal path, one slot each.
    enum Glatt
    {
        gModus, gHiss, gProgramm, gShift, gLfoTiefe, gReso, gWelle, gPulsbreite, gTraeger,
        gRauschen, gSelbst, gVca, gAusgang, gTerz, gSept, gStimmlos, gBreite,
        gBandPegel, gAnalyse = gBandPegel + 10, gZiel = gAnalyse + 10, glattZahl = gZiel + 10
    };

    void blockAnfang();
    void lageAuffrischen();
    void probeRechnen(double x, double& links, double& rechts);
    void spitzenBegrenzer(double& links, double& rechts);

    std::atomic<float> werte[strivaParamZahl];
    int folgenIndex = -1;
    StrivaSkala skala;
    std::atomic<double> versatzCent{0.0};
    std::atomic<int32_t> ausloeseZaehler{0};
    std::atomic<float> huelleWerte[12] = {};
    std::atomic<float> baenderWerte[21] = {};

    // Band layout and the inputs it was computed from.
    Bandlage lage{};
    bool lageGueltig = false;
    double lageCache[12 + maxStufen] = {};
    int lageCacheZahl = 0;
    double schnappStufen[maxStufen] = {};

    // Block inputs.
    double ziel[glattZahl] = {};
    double glatt[glattZahl] = {};
    bool glattLaeuft = false;
    // A pass of the smoothers that moved nothing is not repeated until the targets are set again.
    bool glattRuht = false;
    // the resonance damping kS, kept while its smoothed resonance stands
    bool kSGueltig = false;
    uint64_t kSReso = 0;
    double kSMerk = 0;
    bool halten = false;
    double lfoRate = 1, abklingMs = 400, resp = 25;
    double folgerKoeff = 0, egFall = 0;
    bool progTrig = false;
    double akkord[3] = {1, 1, 1};
    int32_t zaehlerGesehen = 0;
    double ausloeseSerie = 0;

    // Per-sample state.
    uint32_t saat = 1;
    double lfoPhase = 0, traegerPhase = 0, stimmPhase[3] = {};
    double anaS1[10] = {}, anaS2[10] = {}, synS1[10] = {}, synS2[10] = {};
    // Each band's frequency and the filter gain tan(pi f / rate) taken from it: the
    // tangent is taken again only when the smoothed frequency has moved.
    double anaF[10] = {}, anaG[10] = {}, synF[10] = {}, synG[10] = {};
    // The filters' input weights 1 / (1 + g (g + k)) and g times them, renewed with their
    // gain (and, in the synthesis bands, with the resonance damping synK they were made for).
    double anaA[10] = {}, anaGA[10] = {}, synA[10] = {}, synGA[10] = {};
    double synK = -1;
    double teilerS1 = 0, teilerS2 = 0;
    double env[10] = {};
    double torFlag[2] = {}, tor[2] = {};
    double hochHuelle = 0, tiefHuelle = 0, detektor = 0;
    double spitze = 0;
    double egPegel = 0, egAus = 0, egSerie = 0;
    bool egScharf = false;

    // Dry/wet crossfade and output stage.
    double trocken = 1, nass = 0, trockenZiel = 1, nassZiel = 0, trockenSchritt = 0, nassSchritt = 0;
    int32_t rampeRest = 0;
    bool ersterBlock = true;
    double ausgangsGain = 1;

    // Look-ahead limiter.
    static constexpr int ringLaenge = 128;
    static constexpr int schlangeLaenge = 2048;
    static constexpr int mittelLaenge = 48;
    double ringL[ringLaenge] = {}, ringR[ringLaenge] = {};
    static_assert(ringLaenge % 16 == 0);
    // The 16 newest samples of both channels as pairs, kept twice over (at i and i + 16) so
    // the true-peak estimate reads them in one run without wrapping.
    double spitzenPaare[2 * 16][2] = {};
    int ringPos = 0;
    double schlangeGain[schlangeLaenge] = {};
    int64_t schlangeZeit[schlangeLaenge] = {};
    int schlangeKopf = 0, schlangeZahl = 0;
    int64_t zaehler = 0;
    double begrenzerGain = 1;
    double mittel1[mittelLaenge] = {}, mittel2[mittelLaenge] = {};
    int mittelPos = 0;
    // How many of the newest entries of each average are exactly 1 (up to its length): a
    // full run of ones averages to exactly 1, so the sum is left out while the limiter rests.
    int einsFolge1 = 0, einsFolge2 = 0;
};

} // namespace vyxquib
