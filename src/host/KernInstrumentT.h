/*
 * Adapts an engine type X to the Kern interface. Traits in detail find at compile time which
 * preset and label functions X has; KernPresetsT forwards to those and answers the rest with empty
 * values or the base class. The instrument and effect templates sit on top and add the audio
 * calls, which carry different names in the two kinds of engine. All calls end at the one engine
 * held in dsp, which the kernel owns.
 */
#pragma once
// Forwarding kernels: turn one engine into a Kern. A module kernel derives from one of
// these and overrides only what its module needs.
#include <memory>
#include <type_traits>
#include "Kern.h"
#include "KernBeschriftung.h"

namespace vyxvst
{
namespace detail
{
// The specialisation exists only when both expressions compile for X, so an engine with just one
// of the two functions counts as having no presets.
template <class X, class = void> struct hatPresets : std::false_type {};
template <class X>
struct hatPresets<X, std::void_t<decltype(std::declval<X&>().presetAnzahl()),
                                 decltype(std::declval<X&>().presetInfo(0))>> : std::true_type {};

// Only the type of the expression is examined and nothing is called, so index 0 need not be a real
// preset.
template <class X, class = void> struct presetMitWerten : std::false_type {};
template <class X>
struct presetMitWerten<X, std::void_t<decltype(std::declval<X&>().presetInfo(0)->werte)>> : std::true_type {};

// Being callable is not enough: a result that does not convert to const char* counts as no
// category.
template <class X, class = void> struct hatKategorie : std::false_type {};
template <class X>
struct hatKategorie<X, std::void_t<decltype(std::declval<X&>().presetKategorie(0))>>
    : std::is_convertible<decltype(std::declval<X&>().presetKategorie(0)), const char*> {};

template <class X, class = void> struct infoMitKategorie : std::false_type {};
template <class X>
struct infoMitKategorie<X, std::void_t<decltype(std::declval<X&>().presetInfo(0)->kategorie)>>
    : std::is_convertible<decltype(std::declval<X&>().presetInfo(0)->kategorie), const char*> {};

// The label table must convert to const char* const*, the type paramAuswahl hands on.
template <class X, class = void> struct hatAuswahl : std::false_type {};
template <class X>
struct hatAuswahl<X, std::void_t<decltype(std::declval<X&>().paramWerte(0))>>
    : std::is_convertible<decltype(std::declval<X&>().paramWerte(0)), const char* const*> {};
} // namespace detail

// Preset slots shared by both templates; only forwards what the engine's interface has.
template <class X, class Basis>
class KernPresetsT : public Basis, public KernBeschriftung
{
public:
    // Takes ownership. The forwarders dereference dsp without a test, so engine must not be null.
    explicit KernPresetsT(std::unique_ptr<X> engine) : dsp(std::move(engine)) {}

    int paramAnzahl() override { return dsp->paramAnzahl(); }
    const ParamInfo* paramInfo(int i) override { return dsp->paramInfo(i); }
    void vorbereiten(int n) override { dsp->vorbereiten(n); }
    void setzeParam(int i, float w) override { dsp->setzeParam(i, w); }
    bool brauchtEingang() override { return dsp->brauchtEingang(); }
    void setzeTransport(double bpm, bool laeuft) override { dsp->setzeTransport(bpm, laeuft); }

    int presetZahl() override
    {
        // A plain if would not compile for an engine without presetAnzahl; if constexpr discards
        // that branch.
        if constexpr (detail::hatPresets<X>::value) return dsp->presetAnzahl();
        else return 0;
    }
    const char* presetName(int i) override
    {
        if constexpr (detail::hatPresets<X>::value)
        {
            auto* p = dsp->presetInfo(i);
            // A missing row and a row without a name both give "", not null.
            return (p && p->name) ? p->name : "";
        }
        else return "";
    }
    const float* presetWerte(int i, int* anzahl) override
    {
        if constexpr (detail::hatPresets<X>::value && detail::presetMitWerten<X>::value)
        {
            auto* p = dsp->presetInfo(i);
            // The count is written even when the row is missing, as 0 to match the null pointer;
            // callers may pass null for anzahl.
            if (anzahl) *anzahl = p ? p->anzahl : 0;
            return p ? p->werte : nullptr;
        }
        else return Basis::presetWerte(i, anzahl);
    }
    // Engines do not range-check their rows, so the page data asks through these guards.
    const char* presetKategorie(int i) override
    {
        // With 3 presets, -1 and 3 stop here. An engine without presets has presetZahl 0, so every
        // index does.
        if (i < 0 || i >= presetZahl()) return "";
        const char* k = nullptr;
        // The engine's own function wins over the field in the row; a null from it becomes ""
        // without trying the row.
        if constexpr (detail::hatKategorie<X>::value) k = dsp->presetKategorie(i);
        else if constexpr (detail::hatPresets<X>::value && detail::infoMitKategorie<X>::value)
        {
            auto* p = dsp->presetInfo(i);
            k = p ? p->kategorie : nullptr;
        }
        return k ? k : "";
    }
    const char* const* paramAuswahl(int i) override
    {
        if constexpr (detail::hatAuswahl<X>::value)
            return (i >= 0 && i < paramAnzahl()) ? dsp->paramWerte(i) : nullptr;
        else return nullptr;
    }

    std::unique_ptr<X> dsp;
};

template <class X, class Y = vyxquib::Instrument>
class KernInstrumentT : public KernPresetsT<X, Kern>
{
public:
    using KernPresetsT<X, Kern>::KernPresetsT;
    using KernPresetsT<X, Kern>::dsp;

    bool istInstrument() override { return true; }
    void rechne(float* l, float* r, int n) override { dsp->rechne(l, r, n); }
    // The processor already cuts the block at each event, so the offset is always 0.
    void ereignis(const NotenEreignis& e) override { dsp->ereignis(e, 0); }
    void allesAus() override { dsp->allesAus(); }
    void eingang(const float* l, const float* r, int n) override { dsp->eingang(l, r, n); }
    void notenBend(int k, float h) override
    {
        // Asked at run time, so an engine that does not derive from LaufendBend ignores the bend.
        if (auto* b = dynamic_cast<vyxquib::LaufendBend*>(dsp.get())) b->notenBend(k, (double) h);
    }
    void notenDruck(int k, float w) override
    {
        if (auto* b = dynamic_cast<vyxquib::LaufendBend*>(dsp.get())) b->notenDruck(k, (double) w);
    }
};

// Note events, input and per-note bend are not overridden here and stay as Kern defines them.
template <class X>
class KernEffektT : public KernPresetsT<X, Kern>
{
public:
    using KernPresetsT<X, Kern>::KernPresetsT;
    using KernPresetsT<X, Kern>::dsp;

    bool istInstrument() override { return false; }
    void rechne(float* l, float* r, int n) override { dsp->verarbeite(l, r, n); }
    void allesAus() override { dsp->leeren(); }
};

} // namespace vyxvst
