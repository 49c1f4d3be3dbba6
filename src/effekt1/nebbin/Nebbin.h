/*
 * Declares the engine, its parameter and preset tables, and the two forms in which it holds a
 * scale. A scale from outside lands in a record guarded by a sequence number. At the start of a
 * block it is copied into a plain record, which goes to the processor if it differs from the one
 * sent last.
 */
#pragma once
// The spectral freeze engine: owns the per-sample processor, hands it parameters and the
// scale once per block, runs the loudness step, the mute ramp and the output limiter.
#include <atomic>
#include <cstdint>
#include <memory>
#include "NebbinBlock.h"
#include "NebbinEffekt.h"

namespace vyxquib
{

struct NebbinParamInfo
{
    ParamInfo info;
    int32_t art;   // 0 continuous, 1 stepped, 2 switch
};

struct NebbinPreset
{
    const char* name;
    const char* kategorie;
    const char* beschreibung;
    float werte[11];   // parameters 0..10
};

namespace NebbinParameter
{
constexpr int anzahl = 14;
// This order is the index order of werte and of the parameter table. Preset rows hold the first
// 11, frost to skala, so moving a name would shift their values to other parameters.
enum : int { frost, raster, glide, nebel, dichte, pegel, mix, lock, hold, grundton, skala, folgen, stumm, octave };
const NebbinParamInfo& zeile(int i);        // callers keep i within 0..13
} // namespace NebbinParameter

namespace NebbinPresets
{
constexpr int anzahl = 72;
const NebbinPreset& zeile(int i);           // callers keep i within 0..71
} // namespace NebbinPresets

class Nebbin final : public NebbinEffekt
{
public:
    // Must not exceed the length of the processor's status array, as verarbeite copies this many
    // floats out of it.
    static constexpr int statusZahl = 358;

    Nebbin();
    ~Nebbin() override = default;

    const char* name() override { return "Vyx Nebbin"; }
    int paramAnzahl() override { return NebbinParameter::anzahl; }
    const ParamInfo* paramInfo(int i) override { return &NebbinParameter::zeile(i).info; }
    void vorbereiten(int) override { zuruecksetzen(); }
    void setzeParam(int i, float v) override;
    void verarbeite(float* links, float* rechts, int n) override;
    void leeren() override { zuruecksetzen(); }
    int anzeigeWerte(int32_t* ziel, int max) override;

    int presetAnzahl() override { return NebbinPresets::anzahl; }
    const char* presetName(int i) override { return NebbinPresets::zeile(i).name; }
    const PresetInfo* presetInfo(int i) override;
    void presetLaden(int i) override;
    int paramIndex(const char* id) override;
    int paramArt(int i) override;
    const char* const* paramWerte(int i) override;

    int skalaZahl() const override;
    const char* skalaName(int index) const override;
    int skalaFamilie(int index) const override;
    const float* skalaCent(int index, int* anzahl) const override;
    int familienZahl() const override;
    const char* familienName(int index) const override;

    void setzeSkala(int grundtonNote, const float* cent, int anzahl, double versatzCent) override;

    float param(int i) const { return (i >= 0 && i < NebbinParameter::anzahl) ? werte[i] : 0.0f; }

private:
    struct FremdSkala
    {
        // Even at rest, odd during a write. The plain fields below are not atomic, so a reader
        // uses its copy just when this number was even and is unchanged afterwards.
        std::atomic<uint32_t> sequenz{0};
        std::atomic<bool> aktiv{false};
        int32_t anzahl = 0;
        int32_t grundton = 60;
        double versatzCent = 0;
        float cent[128] = {};
    };
    struct AktiveSkala
    {
        int32_t anzahl = 0;
        int32_t grundton = 60;
        double versatzCent = 0;
        float cent[128] = {};
    };

    void zuruecksetzen();
    void blockAnfang();
    void lautheitsSchritt();

    float werte[NebbinParameter::anzahl] = {};
    FremdSkala fremd;
    // The scale last handed over: the base for spotting a change, and the fallback when reading
    // fremd fails.
    AktiveSkala gesendet;
    double skalaVersion = 1;
    double stummAktuell = 0, stummZiel = 0, stummSchritt = 0, stummRest = 0;
    // 0 or 1 once a block has run; -1 after a reset.
    int32_t stummZustand = -1;
    double frameEnergie = 0, huelle = 0, summeQuadrat = 0;
    int32_t seitFrameProben = 0, stilleProben = 0;
    bool frisch = true;
    float anzeige[statusZahl] = {};
    std::unique_ptr<NebbinBlock> block;
};

} // namespace vyxquib
