/*
 * Takes parameters, presets, scale and detune from outside, holds them in atomics and turns them
 * into a band layout. lageAuffrischen copies the scale snapshot, joins it with the layout
 * parameters and calls lageBerechnen only when that set of inputs has changed. The new layout then
 * goes out through baenderWerte, which baender and anzeigeWerte read. A scale spans many atomics,
 * so it travels behind a sequence counter, while single values need only relaxed stores.
 */
#include "Striva.h"
#include "modul/PresetZugang.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace vyxquib
{

Striva::Striva()
{
    for (int i = 0; i < strivaParamZahl; ++i) werte[i].store(strivaParameter[i].standard, std::memory_order_relaxed);
    // Looked up once so that a block needs no string search; a negative index keeps following off.
    folgenIndex = paramIndex("g_folgen");
    strivaPreset(0);   // builds the preset table here rather than on the audio thread
    leeren();
}

void Striva::setzeParam(int i, float wert)
{
    if (i < 0 || i >= strivaParamZahl) return;
    const StrivaParam& p = strivaParameter[i];
    if (!std::isfinite(wert)) return;   // a NaN would poison the smoothed inputs
    werte[i].store(std::clamp(wert, p.min, p.max), std::memory_order_relaxed);
}

const PresetInfo* Striva::presetInfo(int zeile)
{
    const StrivaPreset& p = strivaPreset(zeile);
    return presetKopie<Striva, strivaPresetWerte>(PresetInfo{p.name, p.kategorie, p.beschreibung, p.werte, strivaPresetWerte});
}

// Value i goes to parameter i through setzeParam, so presets get the same clamping as single
// changes; a row out of range changes nothing.
void Striva::presetLaden(int zeile)
{
    if (zeile < 0 || zeile >= strivaPresetZahl) return;
    const StrivaPreset& p = strivaPreset(zeile);
    for (int i = 0; i < strivaPresetWerte; ++i) setzeParam(i, p.werte[i]);
}

int Striva::paramIndex(const char* id) { return paramSuchen(id, strivaParameter, strivaParamZahl); }

int Striva::paramArt(int index) { return index < 0 || index >= strivaParamZahl ? 0 : strivaParameter[index].art; }

const char* const* Striva::paramWerte(int index)
{
    return index < 0 || index >= strivaParamZahl ? nullptr : strivaParameter[index].auswahl;
}

// Builds a list that starts at 0 and stays below the period: cents 0, 200, 700, 1200 with period
// 1200 are stored as 0, 200, 700. Negative and NaN steps fail the range test and drop out. Without
// a usable period no steps are stored, and the layout falls back to a built-in scale on the given
// root.
void Striva::setzeSkala(int grundtonNote, const float* cent, int anzahl, float periodeCent)
{
    double liste[maxStufen];
    int n = 0;
    if (cent)
        for (int i = 0; i < std::min(anzahl, maxStufen); ++i) liste[n++] = (double) cent[i];
    int anfang = 0;
    if (n > 0 && liste[n - 1] == (double) periodeCent) --n;
    if (n > 1 && liste[0] == 0.0) anfang = 1;

    double stufen[maxStufen] = {};
    int stufenZahl = 0;
    bool hatStufen = false;
    double periode = 1200;
    // A NaN period counts as none: the grid would otherwise be all NaN.
    if (periodeCent > 0 && std::isfinite(periodeCent))
    {
        stufen[stufenZahl++] = 0;
        for (int i = anfang; i < n && stufenZahl < maxStufen; ++i)
            if (liste[i] >= 0 && liste[i] < periodeCent) stufen[stufenZahl++] = liste[i];
        hatStufen = true;
        periode = periodeCent;
    }

    // The counter turns odd here and even again after the last store. The fence keeps new fields
    // from being seen without the odd count, and the closing release add makes them visible to a
    // reader that sees the even one.
    skala.sequenz.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    skala.grundton.store(grundtonNote, std::memory_order_relaxed);
    skala.periodeCent.store(periode, std::memory_order_relaxed);
    skala.anzahl.store(stufenZahl, std::memory_order_relaxed);
    skala.hatStufen.store(hatStufen, std::memory_order_relaxed);
    for (int i = 0; i < maxStufen; ++i) skala.cent[i].store(stufen[i], std::memory_order_relaxed);
    skala.sequenz.fetch_add(1, std::memory_order_release);
}

void Striva::setzeVersatz(double cent)
{
    // clamp would let a NaN through, since its comparisons are false; the limit is one semitone
    // either way.
    if (!std::isfinite(cent)) cent = 0;
    versatzCent.store(std::clamp(cent, -100.0, 100.0), std::memory_order_relaxed);
}

void Striva::huelle(float* ziel_, int max)
{
    for (int i = 0; i < std::min(max, 12); ++i) ziel_[i] = huelleWerte[i].load(std::memory_order_relaxed);
}

void Striva::baender(float* ziel_, int max)
{
    for (int i = 0; i < std::min(max, 21); ++i) ziel_[i] = baenderWerte[i].load(std::memory_order_relaxed);
}

// All or nothing: fewer than 33 slots returns 0 and leaves the buffer alone. Floats travel as bit
// patterns, so the reader must cast the bits back, not convert the integers.
int Striva::anzeigeWerte(int32_t* aus, int kapazitaet)
{
    if (!aus || kapazitaet < 33) return 0;
    for (int i = 0; i < 12; ++i) aus[i] = std::bit_cast<int32_t>(huelleWerte[i].load(std::memory_order_relaxed));
    for (int i = 0; i < 21; ++i) aus[12 + i] = std::bit_cast<int32_t>(baenderWerte[i].load(std::memory_order_relaxed));
    return 33;
}

void Striva::lageAuffrischen()
{
    // Read the snapshot; a writer caught in the middle leaves this block unfollowed.
    bool gelesen = false;
    int32_t grundton = -1, anzahl = 0;
    bool hatStufen = false;
    double periode = 1200, versatz = 0;
    for (int versuch = 0; versuch < 4 && !gelesen; ++versuch)
    {
        const uint32_t s = skala.sequenz.load(std::memory_order_acquire);
        if (s & 1u) continue;
        grundton = skala.grundton.load(std::memory_order_relaxed);
        periode = skala.periodeCent.load(std::memory_order_relaxed);
        anzahl = skala.anzahl.load(std::memory_order_relaxed);
        hatStufen = skala.hatStufen.load(std::memory_order_relaxed);
        for (int i = 0; i < maxStufen; ++i) schnappStufen[i] = skala.cent[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // A changed count means the copied fields may mix two scales, so another of the four tries
        // starts; the fence keeps this check behind the copies.
        if (skala.sequenz.load(std::memory_order_relaxed) != s) continue;
        gelesen = true;
        versatz = versatzCent.load(std::memory_order_relaxed);
    }
    // The root starts at -1, so nothing is followed before a scale arrives.
    const bool folgen = gelesen && folgenIndex >= 0 && wert(folgenIndex) >= 0.5 && grundton >= 0;
    anzahl = std::clamp(anzahl, 0, maxStufen);

    double eingang[12 + maxStufen];
    int n = 0;
    eingang[n++] = wert(sScal);
    eingang[n++] = wert(sCfreq);
    eingang[n++] = wert(sShft);
    eingang[n++] = wert(sRoot);
    eingang[n++] = wert(sSkind);
    eingang[n++] = wert(sSstep);
    eingang[n++] = folgen ? 1.0 : 0.0;
    if (folgen)
    {
        eingang[n++] = grundton;
        eingang[n++] = versatz;
        eingang[n++] = hatStufen ? periode : -1.0;
        eingang[n++] = hatStufen ? anzahl : 0;
        if (hatStufen)
            for (int i = 0; i < anzahl; ++i) eingang[n++] = schnappStufen[i];
    }

    // The count is compared first because the list varies in length. The bitwise comparison also
    // treats an identical NaN as unchanged, where == would force a new layout every block.
    if (!lageGueltig || n != lageCacheZahl || std::memcmp(eingang, lageCache, sizeof(double) * (size_t) n) != 0)
    {
        LageEingang e;
        e.scal = eingang[0];
        e.cfreq = eingang[1];
        e.shft = eingang[2];
        e.root = eingang[3];
        e.skind = eingang[4];
        e.sstep = eingang[5];
        e.folgen = folgen;
        e.grundton = grundton;
        e.versatzCent = versatz;
        e.hatStufen = hatStufen;
        e.periodeCent = periode;
        e.anzahl = anzahl;
        e.stufen = schnappStufen;
        lageBerechnen(e, lage);
        std::memcpy(lageCache, eingang, sizeof(double) * (size_t) n);
        lageCacheZahl = n;
        lageGueltig = true;
        for (int k = 0; k < 10; ++k)
        {
            baenderWerte[k].store((float) lage.analyse[k], std::memory_order_relaxed);
            baenderWerte[10 + k].store((float) lage.anzeige[k], std::memory_order_relaxed);
        }
        baenderWerte[20].store((float) lage.traegerHz, std::memory_order_relaxed);
    }
}

} // namespace vyxquib
