// The engine's worker: waits for a due request, snapshots parameters and sample, runs the
// spectral job outside any lock and installs the result into a slot the audio thread
// neither plays, fades out nor may take next.
#include <algorithm>
#include <cmath>
#include "Yorvald.h"

namespace yorvald
{
// Gathers what decides a job's result: the parameters the job reads, the tempo and probeRev.
// arbeiten compares it with letzteWerte to skip a job that would repeat the last one. Call it with
// sperre held, because probeRev is not atomic.
std::vector<double> Yorvald::schnappschuss()
{
    std::vector<double> s;
    s.reserve(parameterZahl);
    for (int i = 0; i < parameterZahl; ++i)
        if (!nurWiedergabe(i)) s.push_back(wert(i));
    s.push_back(bpm.load());
    s.push_back((double) probeRev);
    return s;
}

void Yorvald::arbeiten()
{
    std::vector<float> kopie;
    for (;;)
    {
        SpektralAuftrag auftrag;
        int kc = 0, fr = 0;
        {
            std::unique_lock<std::mutex> l(sperre);
            for (;;)
            {
                if (ende.load()) return;
                if (tempoGeaendert.exchange(false))
                {
                    // Each tempo change moves the start to 500 ms from now, so a sweeping tempo
                    // leads to one job after it settles.
                    frist.store(uhrNs() + 500000000);
                    wartet.store(true);
                    geaendert.store(true);
                }
                if (!wartet.load())
                {
                    wecker.wait_for(l, std::chrono::milliseconds(40));
                    continue;
                }
                const int64_t rest = frist.load() - uhrNs();
                if (rest > 0)
                {
                    // Sleeps in slices of at most 40 ms, because requests arrive as plain atomics:
                    // a moved frist, a tempo change or ende is then noticed within one slice.
                    wecker.wait_for(l, std::chrono::nanoseconds(std::min<int64_t>(rest, 40000000)));
                    continue;
                }
                break;
            }
            // Both flags are cleared before any parameter is read. A later change sets geaendert
            // again and the result is discarded below; clearing afterwards would lose that change.
            wartet.store(false);
            geaendert.store(false);
            if (!hatSample) continue;
            auto snap = schnappschuss();
            if (snap == letzteWerte) continue;
            // Stored before the job has run, so the cancelled and failed paths must clear it, or a
            // retry with equal settings would be skipped.
            letzteWerte = std::move(snap);
            float w[parameterZahl];
            for (int i = 0; i < parameterZahl; ++i) w[i] = wert(i);
            auftrag = auftragBauen(w, bpm.load());
            auftragZuletzt = auftrag;
            kopie = probe;
            kc = kanalZahl;
            fr = frames;
            schnittSek.store(schnitt);
            probeSek.store((float) fr / 48000.0f);
        }
        status.store(1);
        startNs.store(uhrNs());
        jobZahl.fetch_add(1);
        const auto beginn = std::chrono::steady_clock::now();
        // The copy holds the channels one after the other, the right one starting at fr. Mono
        // points at the same data twice.
        const float* kanaele[2] = { kopie.data(), kc == 2 ? kopie.data() + fr : kopie.data() };
        SpektralErgebnis e;
        const bool gut = spektralLauf(kanaele, kc, fr, 48000, auftrag, e, &geaendert);
        const double dauer = std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn).count();
        if (geaendert.load() && !ende.load())
        {
            // Something changed while the job ran: the next job starts at once unless a later request waits.
            std::lock_guard<std::mutex> l(sperre);
            if (!wartet.exchange(true)) frist.store(uhrNs());
            letzteWerte.clear();
            continue;
        }
        if (!gut || e.kanaele.empty() || e.kanaele[0].size() < 2)
        {
            // The code depends on the wording of the message: changing "30 seconds" there turns 1
            // into 2.
            fehlerArt.store(e.meldung.find("30 seconds") != std::string::npos ? 1 : 2);
            status.store(3);
            ausstehend.store(false);
            rechenzeit.store((float) dauer);
            std::lock_guard<std::mutex> l(sperre);
            letzteWerte.clear();
            continue;
        }
        installieren(std::move(e), dauer);
    }
}

void Yorvald::installieren(SpektralErgebnis&& e, double dauer)
{
    uint32_t w = platzWort.load();
    // The word names at most three slots (playing, fading out, pending), so one of four is free.
    // With 0xFF0100, slots 0 and 1 are taken and 2 is chosen. The audio thread only moves or drops
    // slots already named, so the choice stays free until it is published.
    int ziel = 0;
    for (int i = 0; i < 4; ++i)
        if ((int) (w & 0xFF) != i && (int) ((w >> 8) & 0xFF) != i && (int) ((w >> 16) & 0xFF) != i)
        {
            ziel = i;
            break;
        }
    float z[anzeigeZahl] = {};
    z[3] = (float) e.quellSek;
    z[4] = z[6] = (float) e.ausgabeSek;
    z[5] = (float) e.rate;
    struct Gruppe { int id; double g = 0, lnHz = 0, zeit = 0; };
    std::vector<Gruppe> gruppen;
    for (const auto& k : e.komponenten)
    {
        const double g = std::pow(10.0, std::clamp(k.pegelDb, -120.0, 20.0) / 20.0);
        auto it = std::find_if(gruppen.begin(), gruppen.end(), [&](const Gruppe& x) { return x.id == k.gruppe; });
        if (it == gruppen.end())
        {
            gruppen.push_back({ k.gruppe });
            it = gruppen.end() - 1;
        }
        // Sums weighted by linear gain, divided by g further down. The pitch is averaged as a
        // logarithm: 100 Hz and 400 Hz at equal gain give ln 200.
        it->g += g;
        it->lnHz += g * std::log(std::max(k.hz, 20.0));
        it->zeit += g * k.neueZeit;
    }
    // The negated test also removes NaN sums, which would break the sort order and the divisions
    // by g.
    gruppen.erase(std::remove_if(gruppen.begin(), gruppen.end(), [](const Gruppe& x) { return !(x.g > 0); }), gruppen.end());
    std::stable_sort(gruppen.begin(), gruppen.end(), [](const Gruppe& a, const Gruppe& b) { return a.g > b.g; });
    if (gruppen.size() > 32) gruppen.resize(32);
    z[7] = (float) gruppen.size();
    for (std::size_t r = 0; r < gruppen.size(); ++r)
    {
        z[16 + 4 * r] = (float) gruppen[r].id;
        z[17 + 4 * r] = (float) (gruppen[r].lnHz / gruppen[r].g);
        z[18 + 4 * r] = (float) gruppen[r].g;
        z[19 + 4 * r] = (float) (gruppen[r].zeit / gruppen[r].g);
    }
    for (std::size_t i = 0; i < 64; ++i) z[144 + i] = i < e.huelle.size() ? e.huelle[i] : 0.0f;
    z[208] = (float) e.halbtoene;
    z[209] = (float) e.quellNoteErkannt;

    plaetze[ziel] = std::move(e);
    z[0] = (float) (ergebnisZahl.fetch_add(1) + 1);
    // The counter is odd while the values are being written and even afterwards, so a reader can
    // tell a torn copy and try again.
    anzeigeZaehler.fetch_add(1, std::memory_order_acq_rel);
    for (int i = 0; i < anzeigeZahl; ++i) anzeige[i].store(z[i], std::memory_order_relaxed);
    anzeigeZaehler.fetch_add(1, std::memory_order_release);
    rechenzeit.store((float) dauer);
    // Publishing comes after the slot is filled. A failed exchange reloads w, so a takeover by the
    // audio thread is kept; a pending result not yet taken is replaced.
    while (!platzWort.compare_exchange_weak(w, (w & 0x00FFFFu) | ((uint32_t) ziel << 16), std::memory_order_acq_rel))
    {
    }
    status.store(2);
    ausstehend.store(false);
}

} // namespace yorvald
