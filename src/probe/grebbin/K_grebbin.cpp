/*
 * Connects the host to the sampler engine. Host rows are turned into engine indices through the
 * catalogue, and wertSpiegel keeps the last known value per engine index, so changes made inside
 * the engine can be found and echoed to the host. Preset values are worked out on a second engine,
 * which leaves the playing one untouched. The leader scale goes to the engine and is also
 * published in atomics for other threads. The constructor starts the loader thread last, and the
 * destructor ends the threads before it takes the samples from the engine.
 */
#include "K_grebbin.h"

#include <cmath>
#include <cstring>

#include "GrebbinKatalog.h"
#include "bibliothek/NolmAnalyse.h"

namespace vyxvst
{
using namespace grebbin;

K_grebbin::K_grebbin()
    : KernInstrumentT<GrebbinInstrument>(grebbinErzeugen()), presetPuffer(zahl, std::nanf("")),
      scanner(nolm::analyseFabrik())
{
    // The mirror is indexed by engine parameter, not by host row, hence the detour through
    // katalogMotor.
    for (int k = 0; k < zahl; ++k)
        wertSpiegel[katalogMotor(k)].store(katalogZeile(k).info.standard, std::memory_order_relaxed);
    for (int i = 0; i < 20; ++i)
    {
        slotZustand[i].store(0);
        slotDauer[i].store(0.0f);
    }
    for (auto& s : skalaStufen)
        s.store(0.0f, std::memory_order_relaxed);
    // Every host row must meet the same id in the engine. A mismatch does not stop construction;
    // it only sets the flag that abfrage(9) reports.
    if (dsp->paramAnzahl() != zahl || dsp->presetAnzahl() != 90)
        katalogFehler = true;
    else
        for (int k = 0; k < zahl; ++k)
            if (std::strcmp(dsp->paramInfo(katalogMotor(k))->id, katalogZeile(k).info.id) != 0)
                katalogFehler = true;
    gleitenIndex = dsp->paramIndex("g_gleiten");
    if (gleitenIndex < 0)
        katalogFehler = true;
    else
        dsp->setzeParam(gleitenIndex, 0.0f);
    dsp->setzeEinzelbereich(true);
    for (const char* id : { "g_tasten", "tuning" })
        if (const int e = dsp->paramIndex(id); e >= 0)
        {
            // Mirror and engine are set together, otherwise the next echo would report a change
            // nobody made.
            wertSpiegel[e].store(1.0f, std::memory_order_relaxed);
            dsp->setzeParam(e, 1.0f);
        }
    presetMotor = grebbinErzeugen();
    ordner = std::make_unique<vyxbib::SampleOrdner>(
        5, [this](int32_t fach, const std::string& pfad) { ordnerDatei(fach, pfad); },
        [](int32_t, const vyxbib::SampleOrdner::Stand&) {},
        [this] {
            { std::lock_guard<std::mutex> l(ladeMutex); }
            // Passing through ladeMutex first means the loader is either before its check for work
            // or already waiting, so this wake-up cannot fall between the two.
            ladeSignal.notify_all();
        },
        true);
    // The start set is built here, once per process, so a fresh insert's "@start" slots
    // are handed over as soon as the loader runs, not after seconds of synthesis that an
    // offline bounce would render as silence.
    startSatz = grebbin::startSatzHolen();
    // Last, because ladeLauf() reads ordner and startSatz.
    ladeFaden = std::thread([this] { ladeLauf(); });
}

K_grebbin::~K_grebbin()
{
    // The loader must be joined before ordner is reset, since it calls into ordner without holding
    // ladeMutex.
    beenden.store(true);
    if (suchFaden.joinable())
        suchFaden.join();
    scanner.anhalten();
    {
        std::lock_guard<std::mutex> l(ladeMutex);
        ladeStopp = true;
        ladeAuftraege.clear();
    }
    ladeSignal.notify_all();
    if (ladeFaden.joinable())
        ladeFaden.join();
    ordner.reset();
    // The engine must stop pointing at samples before they go.
    for (int i = 0; i < 20; ++i)
        dsp->setzeSample(i, nullptr);
}

int K_grebbin::motorIndex(int i) const { return (i >= 0 && i < zahl) ? katalogMotor(i) : -1; }

const ParamInfo* K_grebbin::paramInfo(int i) { return (i >= 0 && i < zahl) ? &katalogZeile(i).info : nullptr; }

const char* const* K_grebbin::paramAuswahl(int i) { return (i >= 0 && i < zahl) ? katalogZeile(i).auswahl : nullptr; }

void K_grebbin::setzeParam(int i, float wert)
{
    const int e = motorIndex(i);
    if (e < 0)
        return;
    wertSpiegel[e].store(wert, std::memory_order_relaxed);
    dsp->setzeParam(e, wert);
}

void K_grebbin::ereignis(const NotenEreignis& e)
{
    // The bend is set before the event is passed on, so the engine has it when the event arrives.
    // A value of 3.5 becomes 2.0, and a non-finite one becomes 0.
    if (e.typ != 0)
        dsp->setzeNotenBend(std::isfinite(e.wert) ? std::clamp(double(e.wert), -2.0, 2.0) : 0.0);
    dsp->ereignis(e, 0);
}

void K_grebbin::allesAus()
{
    dsp->allesAus();
    dsp->setzeNotenBend(0.0);
}

const char* K_grebbin::presetName(int i)
{
    // The cast turns negative numbers into huge ones, so one comparison covers both ends. The
    // engine holds 90 presets, of which the first 80 are offered.
    if (unsigned(i) >= 80u)
        return "";
    return dsp->presetTexte(i)->nameEn;
}

const float* K_grebbin::presetWerte(int i, int* anzahl)
{
    if (anzahl)
        *anzahl = 0;
    if (unsigned(i) >= 80u)
        return nullptr;
    // The second engine first takes over the live values, so a parameter the preset leaves alone
    // comes out as it is now. The mirror fills in where the engine gives no value.
    for (int e = 0; e < zahl; ++e)
    {
        float v;
        if (!dsp->leseParam(e, &v))
            v = wertSpiegel[e].load(std::memory_order_relaxed);
        presetMotor->setzeParam(e, v);
    }
    presetMotor->setzeParam(gleitenIndex, 0.0f);
    presetMotor->presetLaden(i);
    for (int k = 0; k < zahl; ++k)
    {
        const int e = katalogMotor(k);
        float v;
        if (!presetMotor->leseParam(e, &v) && !dsp->leseParam(e, &v))
            v = wertSpiegel[e].load(std::memory_order_relaxed);
        const char* id = katalogZeile(k).info.id;
        // Hidden rows and these five ids carry NaN instead of a preset value.
        if (katalogZeile(k).verborgen || !std::strcmp(id, "g_vol") || !std::strcmp(id, "g_tasten") || !std::strcmp(id, "tuning")
            || !std::strcmp(id, "g_gleiten") || !std::strcmp(id, "g_nolm"))
            v = std::nanf("");
        presetPuffer[size_t(k)] = v;
    }
    if (anzahl)
        *anzahl = zahl;
    // The caller gets the member buffer itself, which the next call overwrites.
    return presetPuffer.data();
}

void K_grebbin::presetGewaehlt(int i)
{
    if (unsigned(i) >= 80u)
        return;
    dsp->setzeParam(gleitenIndex, 0.0f);
    dsp->presetLaden(i);
    parameterEchoSenden();
}

void K_grebbin::parameterEchoSenden()
{
    if (!parameterEcho)
        return;
    for (int k = 0; k < sichtbareZeilen; ++k)
    {
        const int e = katalogMotor(k);
        float v;
        if (!dsp->leseParam(e, &v))
            continue;
        const float alt = wertSpiegel[e].load(std::memory_order_relaxed);
        // NaN compares unequal even to itself, so a row whose engine value is NaN is echoed on
        // every call.
        if (v != alt || std::isnan(v) || std::isnan(alt))
        {
            wertSpiegel[e].store(v, std::memory_order_relaxed);
            parameterEcho(k, v);
        }
    }
}

void K_grebbin::setzeTransport(double bpm, bool laeuft)
{
    tempo.store(bpm);
    dsp->setzeTransport(bpm, laeuft);
}

void K_grebbin::transport(bool laeuft, double bpm, double, double) { setzeTransport(bpm, laeuft); }

bool K_grebbin::istVerborgen(int i) { return i >= 0 && i < zahl && katalogZeile(i).verborgen; }

bool K_grebbin::istGanzzahlig(int i) { return i >= 0 && i < zahl && katalogZeile(i).art != 0; }

void K_grebbin::rechne(float* l, float* r, int n)
{
    // exchange() takes the request and resets it in one step, so each request clears the scale
    // once, ahead of the block it applies to.
    if (skalaLoeschen.exchange(false))
        dsp->setzeSkala(60, nullptr, 0);
    dsp->rechne(l, r, n);
}

void K_grebbin::setzeFolgeGrundton(bool folgen, int)
{
    folgt.store(folgen);
    if (folgen)
        return;
    // Follow off: the last leader scale stops applying (the engine's scale belongs to the audio thread).
    skalaLoeschen.store(true);
    // The count goes up before and after the stores: from 0 it is 1 while the scale is being
    // written and 2 when it is complete. An odd count therefore marks a half-written scale.
    skalaFolge.fetch_add(1, std::memory_order_acq_rel);
    skalaGesetzt.store(false);
    skalaStufenZahl.store(0);
    skalaFolge.fetch_add(1, std::memory_order_release);
}

void K_grebbin::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double)
{
    if (!folgt.load())
        return;
    // Withdraws a pending clear, which would otherwise wipe the new scale at the next block.
    skalaLoeschen.store(false);
    const float p = (std::isfinite(periodeCent) && periodeCent > 0.0f) ? periodeCent : 1200.0f;
    // At most 63 degrees, because the period is appended as the last entry of a 64-entry list.
    // Seven degrees with a period of 1200 give m = 8 and liste[7] = 1200. Without degrees m stays
    // 0 and the scale counts as not set.
    const int n = stufenCent ? std::clamp(stufenZahl, 0, 63) : 0;
    float liste[64] = {};
    int m = 0;
    for (int i = 0; i < n; ++i)
        liste[m++] = std::isfinite(stufenCent[i]) ? stufenCent[i] : 0.0f;
    if (n > 0)
        liste[m++] = p;
    dsp->setzeSkala(grundtonNote, liste, m);
    skalaFolge.fetch_add(1, std::memory_order_acq_rel);
    for (int i = 0; i < m; ++i)
        skalaStufen[i].store(liste[i], std::memory_order_relaxed);
    skalaGrundton.store(grundtonNote, std::memory_order_relaxed);
    skalaPeriode.store(p, std::memory_order_relaxed);
    skalaStufenZahl.store(m, std::memory_order_relaxed);
    skalaGesetzt.store(n > 0, std::memory_order_relaxed);
    skalaFolge.fetch_add(1, std::memory_order_release);
}

std::string K_grebbin::abfrage(int art)
{
    if (art != 9)
        return {};
    return katalogFehler ? "katalogfehler" : "ok";
}

std::string K_grebbin::slotWeg(int fach)
{
    std::lock_guard<std::mutex> l(ladeMutex);
    return (fach >= 0 && fach < 20) ? slotPfad[fach] : std::string();
}

std::vector<std::string> K_grebbin::scanListe()
{
    std::lock_guard<std::mutex> l(scanListeMutex);
    return scanOrdner;
}

} // namespace vyxvst
