#pragma once
// Engine of the ossiv effect: turns parameters, scale, transport and advance requests
// into the inputs of OssivBlock once per processing call, then runs it per sample.
#include <atomic>
#include <cstdint>
#include "OssivBlock.h"
#include "OssivEffekt.h"

namespace vyxquib
{

struct OssivSkala
{
    int32_t sequenz = 0;
    int32_t grundton = 48;
    int32_t anzahl = 1;
    double periodeCent = 1200;
    double kammerton = 440;
    double cent[128] = {};
};

class Ossiv final : public OssivEffekt
{
public:
    static constexpr int paramZahl = 43;
    static constexpr int presetWerteZahl = 41;

    Ossiv();

    const char* name() override { return "Vyx Ossiv"; }
    int paramAnzahl() override { return paramZahl; }
    const ParamInfo* paramInfo(int i) override;
    void vorbereiten(int maxBlock) override;
    void setzeParam(int i, float wert) override;
    void verarbeite(float* links, float* rechts, int n) override;
    void leeren() override;
    int anzeigeWerte(int32_t* ziel, int kapazitaet) override;

    void setzeTransportGenau(bool laeuft, double bpm, double ppq, double viertelProTakt) override;
    int presetAnzahl() override;
    const char* presetName(int i) override;
    const char* presetKategorie(int i) override;
    const OssivPresetInfo* presetInfo(int i) override;
    void presetLaden(int i) override;
    int paramIndex(const char* id) override;
    const char* const* paramWerte(int i) override;
    int setzeSkalaHalbtoene(int grundtonNote, const int* halbtoene, int anzahl) override;
    void setzeSkala(int grundtonNote, const float* cent, int anzahl, float periodeCent) override;
    void setzeKammerton(double hz) override;
    void weiterschalten() override;
    double stimmWert(int stimme) override;

    // Pulls each ratio above 1 toward the nearest scale interval by the amount z.
    static void zugZurSkala(const double* verhaeltnis, const OssivSkala& skala, double z, double* aus);

    // Current value of parameter i (for tests and the page); NaN outside 0..42.
    float wert(int i) const;

private:
    void schreibeSkala(int grundtonNote, const double* werte, int anzahl, double periode);
    void blockAnfang();
    void eingaengeSetzen(bool neueSkala);   // the block's inputs from the rows and the scale
    void rechneStueck(float* links, float* rechts, int n);

    std::atomic<float> werte[paramZahl];
    std::atomic<bool> werteNeu{true};   // a row changed since the block's inputs were set

    // Input scale (sequence counter odd while written) and the copy in use.
    std::atomic<int32_t> einSequenz{0};
    std::atomic<int32_t> einGrundton{48};
    std::atomic<int32_t> einAnzahl{1};
    std::atomic<double> einPeriode{1200};
    std::atomic<double> einKammerton{440};
    std::atomic<double> einCent[128];
    OssivSkala aktiv;
    bool skalaUebernommen = false;

    // Transport hand-over.
    std::atomic<bool> tLaeuft{false};
    std::atomic<double> tBpm{120}, tPpq{0}, tTakt{4};
    std::atomic<uint32_t> tZaehler{0};
    uint32_t tGesehen = 0;
    double tempo = 120, taktLaenge = 4, schlag = 0;
    bool laeuftJetzt = false;

    // Advance requests.
    std::atomic<uint32_t> schaltAnfrage{0};
    uint32_t schaltGesehen = 0;
    double schaltUebernommen = 0;

    bool zurueckgesetzt = true;
    int letzterTyp[4] = {-1, -1, -1, -1};
    double letzterZug[4] = {-1, -1, -1, -1};
    std::atomic<double> grundHz[4];
    std::atomic<float> status[8];

    // Parameter indices looked up by id.
    int iTyp[4], iStep[4], iOkt[4], iPegel[4], iAn[4], iAcc[4];
    int iDecay, iDamp, iTone, iPoint, iPull, iBody, iSpread, iBeef, iXmod;
    int iRange, iMode, iTrig, iRate, iSens, iGlide, iBend, iShim, iMix, iGain;

    OssivBlock block;
};

} // namespace vyxquib
