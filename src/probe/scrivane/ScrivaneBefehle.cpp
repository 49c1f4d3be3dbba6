// The edit side of the engine: factory sounds, the table commands of the command channel,
// the undo history, the publication of the table and the display feed.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include "ScrivaneImpl.h"
#include "ScrivaneParameter.h"
#include "SpektrumGeneratoren.h"

namespace vyxquib
{
namespace
{
// floor(x + 0.5) as an int; a value that is not finite counts as 0.
int runde(double x)
{
    if (!std::isfinite(x)) return 0;
    // The clamp comes before the cast because converting a double outside the int range is
    // undefined. Halves go up: 2.5 gives 3 and -2.5 gives -2.
    return (int) std::clamp(std::floor(x + 0.5), (double) INT_MIN, (double) INT_MAX);
}

// Limits x to lo..hi; a value that is not finite becomes sonst, which is not limited itself.
float sicher(double x, double lo, double hi, double sonst)
{
    return (float) (std::isfinite(x) ? std::clamp(x, lo, hi) : sonst);
}

// These are the numbers the command parameter carries. 12 and 13 are unassigned and fall to the
// default branch, which changes nothing.
enum Befehl : int
{
    bZeichnen = 1, bMaske, bKopieren, bLeeren, bSchnappen, bZurueck, bGlaetten, bSpiegeln, bZelleLeeren,
    bZelleKopieren, bBeispiel, bPanik = 14,
};
} // namespace

// Replaces the working table but does not publish it: the caller holds sperre and calls
// veroeffentlichen afterwards.
void ScrivaneImpl::werkLaden(int w)
{
    w = std::clamp(w, 0, scrivaneWerke - 1);
    const WerkMass m = werkAufbauen(*tabelle, w);
    rahmen = m.rahmen;
    rahmenMs = std::isfinite(m.rahmenMs) && m.rahmenMs > 0 ? m.rahmenMs : 10.0;
    alleMarkieren();
    bearbeitet = false;
    grundHz = 261.63;
    // Undo must not reach back into the table of the previous sound.
    verlauf.clear();
    werkGeladen = w;
}

void ScrivaneImpl::veroeffentlichen()
{
    // The new copy goes neither into the newest one nor into the one the audio side holds. With
    // three copies one is always left: newest 1 and held 0 give 2. The caller holds sperre, so
    // there is one writer at a time.
    const int latest = neuester.load(), held = gehalten.load();
    int c = 0;
    while (c == latest || c == held) ++c;
    float* z = abzuege[c].data();
    for (int t = 0; t < 2; ++t)
        for (int f = 0; f < rahmenMax; ++f)
        {
            std::memcpy(z + abzugPegel(t, f, 0), tabelle->pegel[t][f], sizeof(float) * zellZahl);
            std::memcpy(z + abzugVerhaeltnis(t, f, 0), tabelle->verhaeltnis[t][f], sizeof(float) * zellZahl);
        }
    std::memcpy(z + abzugMaske, tabelle->maske, sizeof(float) * zellZahl);
    abzugRahmen[c].store(rahmen);
    abzugMs[c].store((float) rahmenMs);
    veroeffentlichungen.fetch_add(1);
    // Stored last: the audio side finds a copy through this index, so cells, mask, frame count and
    // length must be complete before it changes.
    neuester.store(c);
}

void ScrivaneImpl::sicherungAnlegen()
{
    // Must be called before the table is changed. Twelve steps are kept; a thirteenth drops the
    // oldest.
    verlauf.push_back(std::make_unique<ZellTabelle>(*tabelle));
    while (verlauf.size() > 12) verlauf.pop_front();
}

void ScrivaneImpl::alleMarkieren()
{
    // Queues each column for spaltenSenden and restarts its idle round at the first one.
    markiert.set();
    rundeSpalte = 0;
}

void ScrivaneImpl::geaendert()
{
    // The last step of an edit: without it the change stays in the working table and is not heard.
    bearbeitet = true;
    veroeffentlichen();
}

void ScrivaneImpl::rahmenSetzen(int n, double ms)
{
    rahmen = std::clamp(n, 1, rahmenMax);
    // A frame length that is not a positive finite number would stop or run away the playhead.
    if (std::isfinite(ms) && ms > 0) rahmenMs = ms;
    alleMarkieren();
}

// Runs with sperre held by setzeParam. The meaning of the arguments in a depends on the command.
void ScrivaneImpl::befehlAusfuehren(int c, const double* a)
{
    switch (c)
    {
        case bZeichnen: linieZeichnen(a); break;
        case bMaske: maskeSetzen(a); break;
        case bKopieren:
        {
            sicherungAnlegen();
            // The source is table 1 from 0.5 upwards, otherwise table 0; the target is the other
            // one. Levels and ratios are copied, the mask is not touched.
            const int von = a[0] >= 0.5 ? 1 : 0, nach = 1 - von;
            std::memcpy(tabelle->pegel[nach], tabelle->pegel[von], sizeof tabelle->pegel[0]);
            std::memcpy(tabelle->verhaeltnis[nach], tabelle->verhaeltnis[von], sizeof tabelle->verhaeltnis[0]);
            alleMarkieren();
            geaendert();
            break;
        }
        case bLeeren:
            sicherungAnlegen();
            tabelle->leeren(runde(a[0]) != 0 ? 1 : 0);
            alleMarkieren();
            geaendert();
            break;
        // Drawing and mask commands take no snapshot of their own. One sent before a stroke lets
        // its many line commands be undone in a single step.
        case bSchnappen: sicherungAnlegen(); break;
        case bZurueck:
            // With no history nothing happens. The state being left is not saved, so an undo
            // cannot itself be undone.
            if (verlauf.empty()) break;
            *tabelle = *verlauf.back();
            verlauf.pop_back();
            alleMarkieren();
            geaendert();
            break;
        case bGlaetten: sicherungAnlegen(); spalteBearbeiten(a, 0); break;
        case bSpiegeln: sicherungAnlegen(); spalteBearbeiten(a, 1); break;
        case bZelleLeeren:
        {
            sicherungAnlegen();
            // Builds the argument list that spalteBearbeiten expects, spanning the first to the
            // last frame in use.
            const double b[5] = {a[0], a[1], a[2], 0, (double) (rahmen - 1)};
            spalteBearbeiten(b, 2);
            break;
        }
        case bZelleKopieren: sicherungAnlegen(); zelleKopieren(a); break;
        case bBeispiel: sicherungAnlegen(); beispielSchritt(a); break;
        case bPanik: panik(); break;
        default: break;
    }
}

void ScrivaneImpl::linieZeichnen(const double* a)
{
    const int t = runde(a[0]) != 0 ? 1 : 0, art = runde(a[1]) != 0 ? 1 : 0, p = runde(a[2]);
    if (p < 0 || p >= zellZahl || !std::isfinite(a[3]) || !std::isfinite(a[4]) || !std::isfinite(a[5]) || !std::isfinite(a[6]))
        return;
    int f0 = runde(a[3]), f1 = runde(a[4]);
    double y0 = a[5], y1 = a[6];
    // The values are swapped along with the frames, so each end of the line keeps its own value
    // when drawn from right to left.
    if (f0 > f1)
    {
        std::swap(f0, f1);
        std::swap(y0, y1);
    }
    f0 = std::clamp(f0, 0, rahmen - 1);
    f1 = std::clamp(f1, 0, rahmen - 1);
    // Ratios go up to 64, levels up to 1. From frame 10 at 0 to frame 14 at 1, frame 12 gets 0.5.
    // If both ends land on the same frame there is no slope to divide by, and that frame takes y1.
    const double hoch = art ? 64.0 : 1.0;
    float* s = tabelle->spalte(t, art, p);
    if (f0 < f1)
        for (int i = f0; i <= f1; ++i) s[i * zellZahl] = sicher(y0 + (double) (i - f0) / (f1 - f0) * (y1 - y0), 0, hoch, 0);
    else
        s[f0 * zellZahl] = sicher(y1, 0, hoch, 0);
    markiert.set((size_t) spaltenId(t, art, p));
    geaendert();
}

void ScrivaneImpl::maskeSetzen(const double* a)
{
    const int p = runde(a[0]);
    if (p >= 0)
    {
        if (p >= zellZahl || !std::isfinite(a[1])) return;
        tabelle->maske[p] = (float) std::clamp(a[1], 0.0, 1.0);
    }
    else
    {
        // A negative cell number writes a pattern over the whole mask: 0 turns all cells on, 2
        // those with even index, 3 those with odd index, and other values turn all off. No column
        // is marked, because anzeigeWerte sends the mask whole.
        const int muster = runde(a[2]);
        for (int k = 0; k < zellZahl; ++k)
            tabelle->maske[k] = muster == 0 ? 1.0f : muster == 2 ? (k % 2 == 0 ? 1.0f : 0.0f) : muster == 3 ? (k % 2 ? 1.0f : 0.0f) : 0.0f;
    }
    geaendert();
}

// Operation 0 smooths a range of one column, 1 reverses it, and others reset it: levels to 0,
// ratios to the cell's number counted from 1, so cell 0 gets ratio 1.
void ScrivaneImpl::spalteBearbeiten(const double* a, int operation)
{
    const int t = runde(a[0]) != 0 ? 1 : 0, art = runde(a[1]) != 0 ? 1 : 0, p = runde(a[2]);
    if (p < 0 || p >= zellZahl) return;
    // The ends may come in either order. Limited to the frames in use, they give at least one
    // frame and never more than the local arrays hold.
    const int f0 = std::clamp(runde(a[3]), 0, rahmen - 1), f1 = std::clamp(runde(a[4]), 0, rahmen - 1);
    const int lo = std::min(f0, f1), hi = std::max(f0, f1), n = hi - lo + 1;
    float* s = tabelle->spalte(t, art, p);
    double w[rahmenMax];
    for (int i = 0; i < n; ++i) w[i] = s[(lo + i) * zellZahl];
    if (operation == 0)
        for (int pass = 0; pass < 2; ++pass)
        {
            // Each pass reads from an untouched copy, or a smoothed value would leak into its
            // right neighbour. The end frames stay fixed: 0, 1, 0 becomes 0, 0.5, 0 and after the
            // second pass 0, 0.25, 0.
            double vorher[rahmenMax];
            std::copy(w, w + n, vorher);
            for (int i = 1; i + 1 < n; ++i) w[i] = (vorher[i - 1] + 2 * vorher[i] + vorher[i + 1]) / 4;
        }
    else if (operation == 1)
        std::reverse(w, w + n);
    else
        for (int i = 0; i < n; ++i) w[i] = art ? p + 1 : 0;
    const double hoch = art ? 64.0 : 1.0;
    for (int i = 0; i < n; ++i) s[(lo + i) * zellZahl] = sicher(w[i], 0, hoch, 0);
    markiert.set((size_t) spaltenId(t, art, p));
    geaendert();
}

void ScrivaneImpl::zelleKopieren(const double* a)
{
    const int t1 = runde(a[0]) != 0 ? 1 : 0, p1 = runde(a[1]), t2 = runde(a[2]) != 0 ? 1 : 0, p2 = runde(a[3]);
    // Copying a cell onto itself is turned away, so it neither publishes nor marks the table as
    // edited.
    if (p1 < 0 || p1 >= zellZahl || p2 < 0 || p2 >= zellZahl || (t1 == t2 && p1 == p2)) return;
    for (int f = 0; f < rahmen; ++f)
    {
        tabelle->pegel[t2][f][p2] = tabelle->pegel[t1][f][p1];
        tabelle->verhaeltnis[t2][f][p2] = tabelle->verhaeltnis[t1][f][p1];
    }
    // Level and ratio are separate columns for the display, so both are marked.
    markiert.set((size_t) spaltenId(t2, 0, p2));
    markiert.set((size_t) spaltenId(t2, 1, p2));
    geaendert();
}

void ScrivaneImpl::beispielSchritt(const double* a)
{
    const int t = runde(a[0]) != 0 ? 1 : 0;
    const int schritt = a[1] < 0 ? -1 : 1;
    // Ten examples in a ring. Before the first choice the index is -1, and a step forward gives 0,
    // a step back 9. Adding 10 covers the negative remainder: from 0 back is -1, which becomes 9.
    beispiel = beispiel < 0 ? (schritt > 0 ? 0 : 9) : ((beispiel + schritt) % 10 + 10) % 10;
    const GeneratorEintrag* g = generatorSuchen(beispielName(beispiel));
    // A table of 16 or more frames keeps its size and timing; a shorter one becomes 128 frames of
    // 20 ms, or 2.56 s.
    if (rahmen > 15)
    {
        tabelleFuellen(*tabelle, t, g, rahmen, rahmenMs);
        alleMarkieren();
    }
    else
    {
        tabelleFuellen(*tabelle, t, g, 128, 20);
        // The frame count must be updated before the clearing and the publication below, which
        // both use it.
        rahmenSetzen(128, 20);
    }
    tabelle->leeren(t, rahmen);
    geaendert();
}

void ScrivaneImpl::tabelleKopieren(float* ziel, int* rahmenAus, float* msAus)
{
    // Under the edit mutex no publication can rewrite the copy while it is read.
    std::lock_guard<std::mutex> l(sperre);
    // Copies the newest publication, not the working table. Null targets are skipped; ziel needs
    // room for abzugGroesse floats.
    const int i = neuester.load();
    if (ziel) std::memcpy(ziel, abzuege[i].data(), sizeof(float) * abzugGroesse);
    if (rahmenAus) *rahmenAus = abzugRahmen[i].load();
    if (msAus) *msAus = abzugMs[i].load();
}

void ScrivaneImpl::setzeAnalyse(const float* pegel, const float* verhaeltnis, int n, double ms)
{
    if (!pegel || !verhaeltnis || n < 1 || !std::isfinite(ms) || ms <= 0) return;
    std::lock_guard<std::mutex> l(sperre);
    // A waiting factory sound is built now, or the builder would later replace the analysis with
    // it. The snapshot that follows then holds that sound for undo.
    ausstehendesWerk();
    sicherungAnlegen();
    rahmen = std::min(n, rahmenMax);
    rahmenMs = ms;
    for (int t = 0; t < 2; ++t)
    {
        for (int f = 0; f < rahmen; ++f)
            for (int k = 0; k < zellZahl; ++k)
            {
                tabelle->pegel[t][f][k] = sicher(pegel[f * zellZahl + k], 0, 1, 0);
                // A ratio that is not finite falls back to the cell's number counted from 1; a bad
                // level falls back to 0.
                tabelle->verhaeltnis[t][f][k] = sicher(verhaeltnis[f * zellZahl + k], 0, 64, k + 1);
            }
        tabelle->leeren(t, rahmen);
    }
    alleMarkieren();
    geaendert();
}

// Floats are copied bit by bit into the int32 words. The return value is the number of words
// filled, 0 if the target is null or too small for the fixed part.
int ScrivaneImpl::anzeigeWerte(int32_t* ziel, int kapazitaet)
{
    if (!ziel || kapazitaet < anzeigeMin) return 0;
    const auto setze = [ziel](int i, double v) {
        const float f = std::isfinite(v) ? (float) v : 0.0f;
        std::memcpy(&ziel[i], &f, 4);
    };
    for (int i = 0; i < anzeigeMin; ++i) ziel[i] = 0;
    setze(0, zeigeKopf.load(std::memory_order_relaxed));
    setze(1, zeigeZahl.load(std::memory_order_relaxed));
    setze(2, zeigePegel.load(std::memory_order_relaxed));
    setze(3, quittungNr.load());
    setze(8, kammerton.load(std::memory_order_relaxed));
    setze(12, zeigeHz.load(std::memory_order_relaxed));
    setze(13, zeigeBlend.load(std::memory_order_relaxed));
    for (int k = 0; k < zellZahl; ++k) setze(16 + k, zeigeZellen[(size_t) k].load(std::memory_order_relaxed));
    // Does not wait for a running build or edit: if the lock is taken, only the fixed part goes
    // out, with the table fields and the packet count left at 0.
    std::unique_lock<std::mutex> l(sperre, std::try_to_lock);
    if (!l.owns_lock()) return anzeigeMin;
    setze(4, rahmen);
    setze(5, rahmenMs);
    setze(6, grundHz);
    setze(7, beispiel);
    setze(9, bearbeitet ? 1 : 0);
    setze(14, veroeffentlichungen.load());
    for (int k = 0; k < zellZahl; ++k) setze(48 + k, tabelle->maske[k]);
    const int pakete = spaltenSenden(ziel + anzeigeMin, kapazitaet - anzeigeMin);
    setze(15, pakete);
    // A packet is 65 words, one for the column and 64 for its data, so two packets add 130.
    return anzeigeMin + 65 * pakete;
}

int ScrivaneImpl::spaltenSenden(int32_t* ziel, int frei)
{
    int pakete = 0;
    const auto senden = [&](int id) {
        if (frei - 65 * pakete < 65) return;
        int32_t* z = ziel + 65 * pakete;
        const float idf = (float) id;
        std::memcpy(&z[0], &idf, 4);
        // Splits the id into table, kind and cell: 70 is table 1, kind 0 (level), cell 6.
        const int t = id / 64, art = (id / 32) % 2, p = id % 32;
        const float* s = tabelle->spalte(t, art, p);
        const int n = rahmen;
        int bins[128];
        for (int b = 0; b < 128; ++b)
        {
            double x = 0;
            if (art == 0)
            {
                // A level bin takes the maximum of its frames, so a short peak stays visible: with
                // 512 frames each bin covers 4. With 64 frames, two neighbouring bins show the
                // same frame. Ratios are read from the middle frame instead and divided by 64.
                const int lo = (int) std::floor((double) b * n / 128);
                const int hi = std::min(std::max((int) std::ceil((double) (b + 1) * n / 128), lo + 1), n);
                for (int f = lo; f < hi; ++f) x = std::max(x, (double) s[f * zellZahl]);
            }
            else
                x = s[std::min((int) std::floor((b + 0.5) * n / 128), n - 1) * zellZahl] / 64.0;
            bins[b] = (int) std::lround((std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.0) * 4095);
        }
        for (int i = 0; i < 64; ++i)
        {
            // Two 12-bit bins share one float. The largest result, 4095 * 4096 + 4095 = 16777215,
            // is below 2^24, so a float holds it exactly.
            const float f = (float) (bins[2 * i] * 4096 + bins[2 * i + 1]);
            std::memcpy(&z[1 + i], &f, 4);
        }
        ++pakete;
    };
    // At most six packets go out per call; columns still marked after that wait for the next one.
    for (int id = 0; id < spaltenZahl && pakete < 6; ++id)
        if (markiert.test((size_t) id))
        {
            markiert.reset((size_t) id);
            senden(id);
        }
    // With no change to send, one column goes out per call in turn, so the whole table is repeated
    // over time.
    if (pakete == 0)
    {
        senden(rundeSpalte);
        rundeSpalte = (rundeSpalte + 1) % spaltenZahl;
    }
    return pakete;
}

} // namespace vyxquib
