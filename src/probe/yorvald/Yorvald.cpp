// The engine's caller-side operations: parameters, scale, transport, the sample hand-over
// with the choice of the loudest 30 seconds, and the display values.
#include "Yorvald.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace yorvald
{
namespace
{

// Start frame of the 30-second window with the most energy in the left channel.
int64_t lautestesFenster(const float* links, int64_t n)
{
    // Rounded up, so a last partial second gets its own entry.
    const int64_t sekunden = (n + 47999) / 48000;
    std::vector<double> energie((std::size_t) sekunden, 0.0);
    for (int64_t i = 0; i < n; ++i) energie[(std::size_t) (i / 48000)] += (double) links[i] * links[i];
    double best = -1.0;
    int64_t sieger = 0;
    // Compares windows that start on whole seconds by summing 30 one-second energies; the earliest
    // wins a tie.
    for (int64_t j = 0; j + 30 <= sekunden; ++j)
    {
        double s = 0.0;
        for (int64_t k = j; k < j + 30; ++k) s += energie[(std::size_t) k];
        if (s > best) { best = s; sieger = j; }
    }
    int64_t start = sieger * 48000;
    // The last second may be incomplete, so the window is pulled back to end with the signal. This
    // needs n to be at least maxFrames, which the caller checks first.
    if (start + maxFrames > n) start = n - maxFrames;
    return start;
}
} // namespace

std::unique_ptr<YorvaldInstrument> yorvaldErzeugen() { return std::make_unique<Yorvald>(); }

Yorvald::Yorvald()
{
    for (int i = 0; i < parameterZahl; ++i) werte[i].store(parameterZeile(i).standard);
    for (auto& a : anzeige) a.store(0.0f);
    frist.store(uhrNs());
    // The thread starts last, when the values, the display and the deadline it may read are
    // already set.
    arbeiter = std::thread([this] { arbeiten(); });
}

Yorvald::~Yorvald()
{
    {
        // Setting the flags under the lock keeps a worker that tests them under the same lock from
        // falling asleep between the store and the notify.
        std::lock_guard<std::mutex> l(sperre);
        ende.store(true);
        geaendert.store(true);
    }
    wecker.notify_all();
    // The thread works on this object, so it must have ended before the members are destroyed.
    if (arbeiter.joinable()) arbeiter.join();
}

void Yorvald::anfordern(int64_t wartezeitMs)
{
    // No lock and no notify: the worker looks at these every 40 ms, so the audio thread never waits.
    frist.store(uhrNs() + wartezeitMs * 1000000);
    // Set after the deadline, so a thread that sees the flag also sees the new time.
    geaendert.store(true);
    wartet.store(true);
}

void Yorvald::setzeParam(int i, float wert)
{
    // Infinite values and NaN are turned away here; NaN would pass through clamp and be stored.
    if (i < 0 || i >= parameterZahl || !std::isfinite(wert)) return;
    const auto& z = parameterZeile(i);
    const float alt = werte[i].exchange(std::clamp(wert, z.min, z.max));
    // Compares with the stored, clamped value: a request above the maximum changes nothing if the
    // maximum is already set. Parameters that concern playback alone ask for no new calculation.
    if (alt == werte[i].load() || nurWiedergabe(i)) return;
    anfordern(350);
}

void Yorvald::setzeSkala(bool an, int grundtonNote, double periodeCent, int anzahl, const double* cent, int taktSchlaege)
{
    const int n = std::clamp(anzahl, 0, 32);
    bool geaendertJetzt = false;
    for (int k = 0; k < 32; ++k)
    {
        // Slots from n on are set to 0, so steps left from a longer scale don't remain. The 32
        // slots must follow c_c0 without a gap.
        double v = (k < n && cent) ? cent[k] : 0.0;
        if (!std::isfinite(v)) v = 0.0;
        // Narrowed before the exchange, so that float is compared with float; otherwise a value
        // such as 386.31 would count as changed on every call.
        const float f = (float) std::clamp(v, 0.0, 4800.0);
        if (werte[p::c_c0 + k].exchange(f) != f) geaendertJetzt = true;
    }
    if (geaendertJetzt) anfordern(350);
    setzeParam(p::c_n, (float) n);
    if (std::isfinite(periodeCent)) setzeParam(p::c_period, (float) periodeCent);
    setzeParam(p::c_root, (float) grundtonNote);
    setzeParam(p::c_bar, (float) taktSchlaege);
    setzeParam(p::c_on, an ? 1.0f : 0.0f);
}

void Yorvald::setzeTransport(double tempo, bool spielt)
{
    // A tempo outside this range, NaN included, leaves the last one in force.
    if (tempo > 20.0 && tempo < 400.0)
    {
        const double alt = bpm.exchange(tempo);
        // A new tempo matters to the result only while echo, grid or bars is above 0, and
        // differences up to 0.01 are ignored.
        if (std::fabs(tempo - alt) > 0.01 && (wert(p::echo) > 0 || wert(p::grid) > 0 || wert(p::bars) > 0))
        {
            tempoGeaendert.store(true);
            geaendert.store(true);
        }
    }
    // Marks only the change from stopped to running, not every call while running.
    if (!laeuft.exchange(spielt) && spielt) startMerker.store(true);
}

void Yorvald::setzeSample(int fach, const SampleDaten* daten)
{
    if (fach != 0) return;
    {
        std::lock_guard<std::mutex> l(sperre);
        probe.clear();
        kanalZahl = 0;
        schnitt = -1.0f;
        // No data, no left channel or 64 frames and fewer all count as removing the sample.
        if (daten && daten->frames > 64 && daten->links)
        {
            kanalZahl = (daten->kanaele < 2 || !daten->rechts) ? 1 : 2;
            int64_t n = daten->frames, start = 0;
            if (n > maxFrames)
            {
                start = lautestesFenster(daten->links, n);
                // The start of the cut in seconds, so frame 96000 gives 2.0; -1 stands for an
                // uncut sample.
                schnitt = (float) start / 48000.0f;
                n = maxFrames;
            }
            frames = (int) n;
            // The channels lie one after the other, all of the left and then all of the right, so
            // the right one begins at index n.
            probe.resize((std::size_t) (n * kanalZahl));
            std::memcpy(probe.data(), daten->links + start, (std::size_t) n * sizeof(float));
            if (kanalZahl == 2) std::memcpy(probe.data() + n, daten->rechts + start, (std::size_t) n * sizeof(float));
            ++probeRev;
            hatSample = true;
            ausstehend.store(true);
            // The deadline is now, without the 350 ms that parameter changes wait.
            frist.store(uhrNs());
            wartet.store(true);
            geaendert.store(true);
            letzteWerte.clear();
        }
        else
        {
            hatSample = false;
            ++probeRev;
            geaendert.store(true);
            // Withdraws a request that is still waiting, since there is nothing left to calculate.
            wartet.store(false);
            leerenMerker.store(true);
            ausstehend.store(false);
            status.store(0);
        }
    }
    // Called after the lock is released, so the woken thread doesn't run straight into it.
    wecker.notify_all();
}

int Yorvald::anzeigeWerte(int32_t* ziel, int kapazitaet)
{
    if (kapazitaet < anzeigeZahl || !ziel) return 0;
    float z[anzeigeZahl];
    // An odd counter means a write is under way, and a changed one means that values from two
    // writes may be mixed; in both cases the copy is repeated. After four tries the last copy is
    // used, so the caller's wait stays bounded.
    for (int versuch = 0; versuch < 4; ++versuch)
    {
        const int vor = anzeigeZaehler.load(std::memory_order_acquire);
        for (int i = 0; i < anzeigeZahl; ++i) z[i] = anzeige[i].load(std::memory_order_relaxed);
        // Keeps the reads of the values ahead of the second look at the counter, without which the
        // comparison would prove nothing.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!(vor & 1) && anzeigeZaehler.load(std::memory_order_relaxed) == vor) break;
    }
    // Read once, so that the state in z[1] and the elapsed milliseconds in z[10] belong together.
    // The slots from here on come from their own atomics and replace what was copied above.
    const int st = status.load();
    z[1] = (float) st;
    z[2] = (float) fehlerArt.load();
    z[8] = lauflage.load();
    z[9] = klingt.load() ? 1.0f : 0.0f;
    z[10] = st == 1 ? (float) std::max<int64_t>(0, (uhrNs() - startNs.load()) / 1000000) : 0.0f;
    z[11] = rechenzeit.load();
    z[12] = probeSek.load();
    z[13] = schnittSek.load();
    z[14] = (float) bpm.load();
    z[15] = laeuft.load() ? 1.0f : 0.0f;
    // Copies the bits of the floats without converting them, so the receiver must read each
    // int32_t as a float again.
    std::memcpy(ziel, z, sizeof z);
    return anzeigeZahl;
}

SpektralAuftrag Yorvald::letzterAuftrag()
{
    // The copy is made while the lock is held, so the caller gets a complete job of its own.
    std::lock_guard<std::mutex> l(sperre);
    return auftragZuletzt;
}

} // namespace yorvald
