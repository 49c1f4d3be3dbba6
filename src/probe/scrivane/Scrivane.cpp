/*
 * Plays a table of cell levels and ratios as an instrument and takes in parameters, presets and
 * notes. Notes wait in a queue sorted by block offset until rechne gives them to voices and
 * renders sample by sample. The table being edited is guarded by sperre; the audio side takes no
 * lock and reads one of three published copies, chosen in blockBeginn. A wish for a factory sound
 * is left in an atomic and built by the builder thread, or earlier by an edit that needs the table
 * settled first.
 */
#include "ScrivaneImpl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include "ScrivaneParameter.h"
#include "ScrivaneWerke.h"
#include "modul/DenormalSperre.h"

namespace vyxquib
{
namespace
{
// Serves only as a type argument for presetKopie in presetInfo.
struct ScrivaneTag {};
} // namespace

ScrivaneImpl::ScrivaneImpl()
{
    for (int i = 0; i < scrivaneParamZahl; ++i) werte[(size_t) i].store(scrivaneZeile(i)->standard);
    for (auto& z : zeigeZellen) z.store(0);
    tabelle = std::make_unique<ZellTabelle>();
    tabelle->grundstellung();
    for (int i = 0; i < 3; ++i)
    {
        abzuege[i].assign(abzugGroesse, 0.0f);
        // Each of the three copies starts with a valid frame count and length, whichever is read
        // first.
        abzugRahmen[i].store(1);
        abzugMs[i].store(10.0f);
    }
    {
        std::lock_guard<std::mutex> l(sperre);
        werkLaden(0);
        grundHz = 261.63;
        beispiel = -1;
        veroeffentlichen();
    }
    // Started only after the first table is built and published, so the builder never meets an
    // unfinished one.
    bauer = std::thread([this] { bauerLauf(); });
    vorbereiten(1024);
}

ScrivaneImpl::~ScrivaneImpl()
{
    // Set before the wake-up, so the builder sees it on waking and returns without starting
    // another build.
    bauerEnde.store(true);
    // A second release while one is pending would overflow the semaphore; the builder also
    // looks at the flag at least every 100 ms.
    if (!bauerGeweckt.exchange(true)) bauerSignal.release();
    if (bauer.joinable()) bauer.join();
}

const ParamInfo* ScrivaneImpl::paramInfo(int i) { return scrivaneZeile(i); }

// Resets the audio side only; table, parameters and history stay. It writes plain fields that
// rechne uses, so the two must not run at the same time.
void ScrivaneImpl::vorbereiten(int)
{
    double p[25];
    for (int i = 0; i < 25; ++i) p[i] = scrivaneZeile(i)->standard;
    klang.zuruecksetzen(p);
    klang.rahmen = 1;
    klang.rahmenMs = 10;
    klang.abzug = nullptr;
    schlangenZahl = 0;
    for (auto& s : stimmsaetze) s = Stimmsatz{};
    uhr = 0;
    spitzeGehalten = 0;
    ersterBlock = true;
    resetWunsch = false;
    // Takes over the current count, so resets asked for earlier do not fire in the first block.
    resetGesehen = resetZaehler.load();
    zeigeKopf.store(0);
    zeigeZahl.store(0);
    zeigePegel.store(0);
}

// Writing spCseq is what runs a table command, so the command number and its seven arguments must
// be written before it.
void ScrivaneImpl::setzeParam(int i, float v)
{
    if (i < 0 || i >= scrivaneParamZahl || !std::isfinite(v)) return;
    v = scrivaneBegrenzt(i, v);
    werte[(size_t) i].store(v, std::memory_order_relaxed);
    if (i == spKammerton) kammerton.store(v);
    else if (i == spWerk) werkAnfordern((int) std::lround(v));
    else if (i == spCseq)
    {
        const int s = (int) std::lround(v);
        const int c = (int) std::lround(werte[spCmd].load(std::memory_order_relaxed));
        // A sequence number equal to the last acknowledged one does nothing: after 7 has run, a
        // repeated 7 is ignored and 8 runs.
        if (s == 0 || c == 0 || s == quittungNr.load()) return;
        double arg[7];
        for (int k = 0; k < 7; ++k) arg[k] = werte[(size_t) (spCa0 + k)].load(std::memory_order_relaxed);
        std::lock_guard<std::mutex> l(sperre);
        // A factory sound still waiting is built first; built later, it would overwrite the edit.
        ausstehendesWerk();
        befehlAusfuehren(c, arg);
        quittungNr.store(s);
    }
}

void ScrivaneImpl::werkAnfordern(int w)
{
    // Only the latest wish is kept. The exchange below lets one release through until the builder
    // clears the flag.
    werkWunsch.store(std::clamp(w, 0, scrivaneWerke - 1));
    if (!bauerGeweckt.exchange(true)) bauerSignal.release();
}

void ScrivaneImpl::bauerLauf()
{
    for (;;)
    {
        const bool geweckt = bauerSignal.try_acquire_for(std::chrono::milliseconds(100));
        if (bauerEnde.load()) return;
        if (!geweckt) continue;
        // Cleared before the wish is taken. The other way round, a wish stored between the two
        // steps would find the flag set, send no wake-up and stay unbuilt.
        bauerGeweckt.store(false);
        std::lock_guard<std::mutex> l(sperre);
        ausstehendesWerk();
    }
}

void ScrivaneImpl::werkAbwarten()
{
    // Wishes are built with this lock held, so getting it means no build is under way; one still
    // waiting is then built on the calling thread.
    std::lock_guard<std::mutex> l(sperre);
    ausstehendesWerk();
}

void ScrivaneImpl::ausstehendesWerk()
{
    // The caller holds sperre. The exchange takes the wish away, so it is built once whoever comes
    // first.
    const int w = werkWunsch.exchange(-1);
    if (w < 0) return;
    werkLaden(w);
    veroeffentlichen();
}

void ScrivaneImpl::ereignis(const NotenEreignis& e, int versatz)
{
    // A full queue drops further events. Otherwise later offsets move up to make room: 32 arriving
    // after 0 and 64 goes between them, and equal offsets keep their order of arrival.
    if (schlangenZahl >= 512) return;
    int i = schlangenZahl++;
    while (i > 0 && schlange[i - 1].versatz > versatz)
    {
        schlange[i] = schlange[i - 1];
        --i;
    }
    schlange[i] = {versatz, e};
}

double ScrivaneImpl::tonhoehe(int taste, double bend) const
{
    // Key 69 is the reference pitch and 12 steps double it: at 440 Hz, key 60 gives about 261.63
    // Hz.
    return a4Angewandt * std::exp2((taste + bend + 12 * oktaveAngewandt - 69) / 12);
}

int ScrivaneImpl::stimmeWaehlen(int taste)
{
    // The release time as samples, at 48 per millisecond: 100 ms are 4800. A released voice counts
    // as sounding that long. The choice goes from the same key still sounding to a free voice,
    // then the one released longest ago, and last the one started earliest.
    const double fenster = releaseMs * 48;
    const auto klingt = [&](const Stimmsatz& s) { return s.gehalten || uhr - s.loslassZeit < fenster; };
    for (int v = 0; v < scrivaneStimmen; ++v)
        if (taste >= 0 && stimmsaetze[v].taste == taste && klingt(stimmsaetze[v])) return v;
    for (int v = 0; v < scrivaneStimmen; ++v)
    {
        const Stimmsatz& s = stimmsaetze[v];
        if (s.taste == -1 || (!s.gehalten && uhr - s.loslassZeit >= fenster)) return v;
    }
    int beste = -1;
    for (int v = 0; v < scrivaneStimmen; ++v)
        if (!stimmsaetze[v].gehalten && (beste < 0 || stimmsaetze[v].loslassZeit < stimmsaetze[beste].loslassZeit)) beste = v;
    if (beste >= 0) return beste;
    beste = 0;
    for (int v = 1; v < scrivaneStimmen; ++v)
        if (stimmsaetze[v].startZeit < stimmsaetze[beste].startZeit) beste = v;
    return beste;
}

void ScrivaneImpl::ereignisAnwenden(const NotenEreignis& e)
{
    const int taste = e.a;
    if (e.typ == 0)
    {
        // A note-off releases each held voice on this key and leaves its pitch alone, so the tail
        // does not jump.
        for (int v = 0; v < scrivaneStimmen; ++v)
            if (stimmsaetze[v].gehalten && stimmsaetze[v].taste == taste)
            {
                stimmsaetze[v].gehalten = false;
                stimmsaetze[v].loslassZeit = uhr;
                klang.slots[v].vel = 0;
            }
        return;
    }
    // Slot velocity 0 means released, so a note-on with velocity 0 is raised to 1.
    const int vel = e.b == 0 ? 1 : e.b;
    const double bend = std::isfinite(e.wert) ? std::clamp((double) e.wert, -96.0, 96.0) : 0.0;
    const int v = stimmeWaehlen(taste);
    Stimmsatz& s = stimmsaetze[v];
    s.taste = taste;
    s.gehalten = true;
    s.startZeit = uhr;
    // Counts up with each note, so even the same key at the same velocity changes the slot.
    s.ausloeser += 1;
    s.bend = bend;
    klang.slots[v].hz = tonhoehe(taste, bend);
    klang.slots[v].vel = std::clamp(vel, 1, 127) / 127.0;
    klang.slots[v].ausloeser = s.ausloeser;
}

void ScrivaneImpl::stimmenFreigeben()
{
    for (auto& s : stimmsaetze)
    {
        // Key -1 makes the voice free at once, without waiting for the release window. The callers
        // also ask for a reset pulse.
        s.taste = -1;
        s.gehalten = false;
    }
}

void ScrivaneImpl::blockBeginn()
{
    int i;
    do
    {
        // Marks the copy as held, then checks that it is still the newest. If a publication came
        // in between, the writer may not have seen the mark and could reuse this copy, so the loop
        // tries again.
        i = neuester.load();
        gehalten.store(i);
    } while (neuester.load() != i);
    klang.abzug = abzuege[i].data();
    klang.rahmen = std::clamp(abzugRahmen[i].load(), 1, rahmenMax);
    const float ms = abzugMs[i].load();
    klang.rahmenMs = std::isfinite(ms) && ms > 0 ? ms : 10.0;

    for (int k = 0; k < 25; ++k) klang.p[k] = werte[(size_t) k].load(std::memory_order_relaxed);
    const double mod = modulation.load(std::memory_order_relaxed);
    klang.p[spBlend] = std::clamp(klang.p[spBlend] + mod, 0.0, 1.0);
    releaseMs = klang.p[spArel];

    const double kt = kammerton.load(std::memory_order_relaxed);
    const double a4 = kt >= 300 && kt <= 600 ? kt : 440.0;
    const double okt = std::nearbyint(werte[spOctave].load(std::memory_order_relaxed));
    if (ersterBlock)
    {
        a4Angewandt = a4;
        oktaveAngewandt = okt;
        ersterBlock = false;
    }
    else if (a4 != a4Angewandt || okt != oktaveAngewandt)
    {
        a4Angewandt = a4;
        oktaveAngewandt = okt;
        // Only sounding voices are retuned; a silent one gets its pitch with its next note.
        const double fenster = releaseMs * 48;
        for (int v = 0; v < scrivaneStimmen; ++v)
        {
            const Stimmsatz& s = stimmsaetze[v];
            if (s.taste >= 0 && (s.gehalten || uhr - s.loslassZeit < fenster)) klang.slots[v].hz = tonhoehe(s.taste, s.bend);
        }
    }

    // Compares counts, so several requests between two blocks lead to one reset.
    const int r = resetZaehler.load();
    if (r != resetGesehen)
    {
        resetGesehen = r;
        stimmenFreigeben();
        resetWunsch = true;
    }
}

void ScrivaneImpl::rechne(float* links, float* rechts, int n)
{
    DenormalSperre denormale;
    blockBeginn();
    double spitze = 0;
    int naechstes = 0;
    for (int j = 0; j < n; ++j)
    {
        while (naechstes < schlangenZahl && schlange[naechstes].versatz <= j) ereignisAnwenden(schlange[naechstes++].e);
        // The pulse lasts for one sample, since the wish is cleared straight away.
        klang.resetPuls = resetWunsch;
        resetWunsch = false;
        double l, r;
        klang.abtastwert(l, r);
        links[j] = (float) l;
        rechts[j] = (float) r;
        spitze = std::max({spitze, std::fabs(l), std::fabs(r)});
        uhr += 1;
    }
    klang.resetPuls = false;
    while (naechstes < schlangenZahl) ereignisAnwenden(schlange[naechstes++].e);
    // Events at or beyond the block's end were applied just above, so a late note-off is not lost
    // with the queue.
    schlangenZahl = 0;
    // The held peak falls by a tenth per block: 1.0 followed by silence shows 0.9, then 0.81.
    spitzeGehalten = std::max(0.9 * spitzeGehalten, spitze);
    zeigePegel.store((float) std::min(spitzeGehalten, 1.0), std::memory_order_relaxed);
    zeigeKopf.store((float) klang.anzeigeKopf(), std::memory_order_relaxed);
    zeigeZahl.store((float) klang.aktiveZahl, std::memory_order_relaxed);
    for (int k = 0; k < zellZahl; ++k) zeigeZellen[(size_t) k].store(klang.anzeige[k], std::memory_order_relaxed);
    zeigeHz.store(klang.anzeige[34], std::memory_order_relaxed);
    zeigeBlend.store(klang.anzeige[35], std::memory_order_relaxed);
}

void ScrivaneImpl::allesAus()
{
    // Notes still queued are dropped, or they would start again in the next block.
    schlangenZahl = 0;
    stimmenFreigeben();
    resetWunsch = true;
}

const char* ScrivaneImpl::presetName(int row)
{
    const PresetInfo* p = werkPreset(row);
    return p ? p->name : "";
}

const PresetInfo* ScrivaneImpl::presetInfo(int row)
{
    const PresetInfo* p = werkPreset(row);
    return p ? presetKopie<ScrivaneTag, scrivanePresetWerte>(*p) : nullptr;
}

void ScrivaneImpl::presetLaden(int row)
{
    const PresetInfo* p = werkPreset(row);
    if (!p) return;
    for (int i = 0; i < scrivanePresetWerte; ++i)
    {
        const float v = scrivaneBegrenzt(i, p->werte[i]);
        werte[(size_t) i].store(v, std::memory_order_relaxed);
        if (i == spWerk)
        {
            std::lock_guard<std::mutex> l(sperre);
            // An older wish is withdrawn, or the builder would later replace the preset's table.
            // This table is built on the calling thread.
            werkWunsch.store(-1);
            werkLaden((int) std::lround(v));
            veroeffentlichen();
        }
    }
}

int ScrivaneImpl::paramIndex(const char* id)
{
    return paramSuchen(id, scrivaneParamZahl, [](int i) -> const ParamZeile& { return *scrivaneZeile(i); });
}

int ScrivaneImpl::paramArt(int i) { return i >= 0 && i < scrivaneParamZahl ? scrivaneZeile(i)->art : 0; }

const char* const* ScrivaneImpl::paramWerte(int i)
{
    return i >= 0 && i < scrivaneParamZahl ? scrivaneZeile(i)->auswahl : nullptr;
}

void ScrivaneImpl::setzeKammerton(double hz)
{
    const double k = std::isfinite(hz) && hz >= 300 && hz <= 600 ? hz : 440.0;
    // Stored twice: blockBeginn tunes from this value, while the entry in werte keeps the
    // parameter in step.
    kammerton.store(k);
    werte[spKammerton].store((float) k, std::memory_order_relaxed);
}

void ScrivaneImpl::setzeModulation(double x)
{
    modulation.store(std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.0, std::memory_order_relaxed);
}

std::unique_ptr<ScrivaneInstrument> scrivaneErzeugen() { return std::make_unique<ScrivaneImpl>(); }

} // namespace vyxquib
