#include "TransportUhr.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string_view>

#include "modul/TextZahl.h"

namespace vyxvst
{

namespace
{
// The number a word begins with ("120ms" is 120), or 0 when it begins with none; without
// the process locale.
double zahlAmAnfang(std::string_view s)
{
    s = vyxquib::trimmen(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double x = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), x);
    return r.ec == std::errc() && std::isfinite(x) ? x : 0.0;
}
} // namespace

int64_t TransportUhr::jetztNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TransportUhr::setzen(bool l, double b, double start, double ende) { setzen(l, b, start, ende, jetztNs()); }

void TransportUhr::setzen(bool l, double b, double start, double ende, int64_t ns)
{
    const uint32_t f = folge.load(std::memory_order_relaxed);
    folge.store(f + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    laeuft.store(l, std::memory_order_relaxed);
    bpm.store(b > 0.0 && std::isfinite(b) ? b : 120.0, std::memory_order_relaxed);
    ppqStart.store(std::isfinite(start) ? start : 0.0, std::memory_order_relaxed);
    ppqEnde.store(std::isfinite(ende) ? ende : 0.0, std::memory_order_relaxed);
    zeitNs.store(ns, std::memory_order_relaxed);
    gueltig.store(true, std::memory_order_relaxed);
    folge.store(f + 2, std::memory_order_release);
}

TransportUhr::Stand TransportUhr::lesen() const
{
    Stand s;
    for (;;)
    {
        const uint32_t vor = folge.load(std::memory_order_acquire);
        if (vor & 1u)
            continue;
        s.gueltig = gueltig.load(std::memory_order_relaxed);
        s.laeuft = laeuft.load(std::memory_order_relaxed);
        s.ppqStart = ppqStart.load(std::memory_order_relaxed);
        s.ppqEnde = ppqEnde.load(std::memory_order_relaxed);
        s.bpm = bpm.load(std::memory_order_relaxed);
        s.zeitNs = zeitNs.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (folge.load(std::memory_order_relaxed) == vor)
            return s;
    }
}

void TransportUhr::pulsAnpassen(std::vector<std::string>& n, double blockFrames, double rate) const
{
    pulsAnpassen(n, blockFrames, rate, jetztNs());
}

void TransportUhr::pulsAnpassen(std::vector<std::string>& n, double blockFrames, double rate, int64_t jetzt) const
{
    if (n.size() < 3 || n[0] != "puls" || !(rate > 0.0))
        return;
    const Stand s = lesen();
    if (!s.gueltig || !s.laeuft)
        return;
    // The engine has reached the block start plus the wall time since (at most half a
    // second); the audio it feeds plays from the block end on, one more block later. A
    // block older than its own length leaves no backlog: the wall clock has passed its end,
    // and the delay only loses the output lead.
    const double vergangen = std::clamp(static_cast<double>(jetzt - s.zeitNs) / 1e9, 0.0, 0.5);
    const double erreicht = s.ppqStart + vergangen * s.bpm / 60.0;
    const double rueckstand = std::max(0.0, s.ppqEnde - erreicht);
    const double voraus = rueckstand + blockFrames / rate * s.bpm / 60.0;
    // The word is a whole number of ticks, as the sender wrote it.
    n[2] = vyxquib::zahlAlsText(std::round(std::max(0.0, zahlAmAnfang(n[2]) - voraus * 480.0)));
}

} // namespace vyxvst
