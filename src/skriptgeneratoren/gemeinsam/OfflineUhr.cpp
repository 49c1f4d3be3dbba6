#include "OfflineUhr.h"

#include <cmath>

namespace vyxvst
{

void OfflineUhr::offlineBlock(int anzahl, double rate)
{
    if (!(rate > 0.0) || anzahl <= 0 || ende.load())
        return;
    begonnen.store(true);
    const bool neu = !offline.exchange(true);
    if (neu || rate != ankerRate.load())
    {
        // A new span: from the time the scripts have reached, or where the last rate left off.
        ankerUs.store(neu ? letzteUs.load() : zielUs.load());
        ankerRate.store(rate);
        probenSeitAnker = 0;
    }
    // Each block's end from the samples since the span began, never the sum of rounded
    // block lengths: block sizes that part the same samples differently reach the same times.
    const auto zeitNach = [&](int64_t proben) { return ankerUs.load() + static_cast<int64_t>(std::floor(static_cast<double>(proben) * 1e6 / rate)); };
    blockAnfangProbe.store(probenSeitAnker);
    blockAnfangUs.store(zeitNach(probenSeitAnker));
    probenSeitAnker += anzahl;
    blockEndeProbe.store(probenSeitAnker);
    const int64_t ziel = zeitNach(probenSeitAnker);
    zielUs.store(ziel);
    std::unique_lock<std::mutex> l(sperre);
    frist.warten(l, weiter, [&] { return ende.load() || erreichtUs.load() >= ziel; });
}

double OfflineUhr::zeitVonVersatz(int64_t versatz) const
{
    if (!offline.load())
        return static_cast<double>(letzteUs.load());
    return static_cast<double>(ankerUs.load()) + static_cast<double>(blockAnfangProbe.load() + versatz) * 1e6 / ankerRate.load();
}

double OfflineUhr::probeVon(double ms) const
{
    return std::ceil((ms * 1000.0 - static_cast<double>(ankerUs.load())) * ankerRate.load() / 1e6);
}

int32_t OfflineUhr::versatzVon(double ms) const
{
    if (!offline.load())
        return 0;
    const double v = probeVon(ms) - static_cast<double>(blockAnfangProbe.load());
    return v > 0.0 ? static_cast<int32_t>(std::min(v, 2147483647.0)) : 0;
}

bool OfflineUhr::vorBlockEnde(double ms) const
{
    return !offline.load() || probeVon(ms) < static_cast<double>(blockEndeProbe.load());
}

double OfflineUhr::schlaege(const TransportBild& t, int64_t jetzt, int64_t us)
{
    if (!offline.load())
    {
        schlagAnkerGilt = false;
        return t.schlaege(jetzt);
    }
    const double ppq = t.position(), bpm = t.tempo();
    if (!t.spielt())
    {
        schlagAnkerGilt = false;
        return ppq;
    }
    // The block's own position is kept while it lies where the count from the anchor puts
    // it (rounding aside): hosts give each block's position rounded their own way.
    const int64_t anfang = blockAnfangUs.load();
    const auto nachAnker = [&](int64_t u) { return schlagAnkerPpq + static_cast<double>(u - schlagAnkerUs) / 1e6 * schlagAnkerBpm / 60.0; };
    if (!schlagAnkerGilt || bpm != schlagAnkerBpm || std::fabs(nachAnker(anfang) - ppq) > 1e-4)
    {
        schlagAnkerGilt = true;
        schlagAnkerUs = anfang;
        schlagAnkerPpq = ppq;
        schlagAnkerBpm = bpm;
    }
    return nachAnker(us);
}

int64_t OfflineUhr::zeit(int64_t seitStartUs)
{
    const bool off = offline.load();
    int64_t t;
    if (off)
        t = std::max(zielUs.load(), letzteUs.load());
    else if (!begonnen.load())
        t = letzteUs.load();   // no block yet: held, and live goes on from here
    else
    {
        if (warVorher.load())
            versatzUs = letzteUs.load() - seitStartUs;   // live again: go on from where offline ended
        t = std::max(seitStartUs + versatzUs, letzteUs.load());
    }
    warVorher.store(off || !begonnen.load());
    letzteUs.store(t);
    return t;
}

void OfflineUhr::erreicht(int64_t us)
{
    {
        std::lock_guard<std::mutex> l(sperre);
        erreichtUs.store(us);
    }
    weiter.notify_all();
}

void OfflineUhr::beenden()
{
    {
        std::lock_guard<std::mutex> l(sperre);
        ende.store(true);
    }
    weiter.notify_all();
}

} // namespace vyxvst
