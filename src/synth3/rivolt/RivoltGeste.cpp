#include "RivoltGeste.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vyxquib::rivolt
{
namespace
{
bool leer(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A decimal integer with leading blanks and a sign; false when no digit follows.
bool ganzLesen(const char*& p, const char* ende, long long& aus)
{
    while (p < ende && leer(*p)) ++p;
    bool minus = false;
    if (p < ende && (*p == '+' || *p == '-')) minus = *p++ == '-';
    if (p >= ende || *p < '0' || *p > '9') return false;
    long long v = 0;
    while (p < ende && *p >= '0' && *p <= '9')
    {
        if (v < 1000000000LL) v = v * 10 + (*p - '0');
        ++p;
    }
    aus = minus ? -v : v;
    return true;
}

// A finite float with leading blanks, as strtof reads it but without the locale.
bool zahlLesen(const char*& p, const char* ende, float& aus)
{
    while (p < ende && leer(*p)) ++p;
    if (p < ende && *p == '+') ++p;
    const auto r = std::from_chars(p, ende, aus, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(aus)) return false;
    p = r.ptr;
    return true;
}

// The range a channel of the table holds: an 0..1, ort 0..1, ziel -1.5..1.5.
float begrenzt(int index, float v)
{
    return index % 3 == 2 ? std::clamp(v, -1.5f, 1.5f) : std::clamp(v, 0.0f, 1.0f);
}
} // namespace

std::string gesteText(const float* geste)
{
    std::string s;
    char puffer[48];
    for (int i = 0; i < gesteWerte; ++i)
    {
        if (geste[i] == 0.0f) continue;
        auto r = std::to_chars(puffer, puffer + sizeof puffer, i);
        *r.ptr++ = ':';
        r = std::to_chars(r.ptr, puffer + sizeof puffer, geste[i]);
        *r.ptr++ = ';';
        s.append(puffer, r.ptr);
    }
    return s;
}

bool gesteLesen(const std::string& text, float* aus)
{
    float werte[gesteWerte] = {};
    const char* p = text.data();
    const char* ende = p + text.size();
    int gelesen = 0;
    while (p < ende)
    {
        long long index = 0;
        float v = 0;
        if (!ganzLesen(p, ende, index) || p >= ende || *p != ':') break;
        ++p;
        if (!zahlLesen(p, ende, v)) break;
        ++gelesen;
        if (index >= 0 && index < gesteWerte) werte[index] = begrenzt((int) index, v);
        if (p >= ende || *p != ';') break;
        ++p;
    }
    // An empty text is the empty gesture; a text with nothing readable is not a gesture.
    if (gelesen == 0 && !text.empty()) return false;
    std::memcpy(aus, werte, sizeof werte);
    return true;
}

bool GestenUebergabe::laden(const std::string& text)
{
    float werte[gesteWerte];
    if (!gesteLesen(text, werte)) return false;
    std::lock_guard<std::mutex> l(schreiber);
    eingangVersion.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < gesteWerte; ++i) eingang[i].store(werte[i], std::memory_order_relaxed);
    eingangVersion.fetch_add(1, std::memory_order_release);
    return true;
}

std::string GestenUebergabe::text()
{
    std::lock_guard<std::mutex> l(schreiber);
    float werte[gesteWerte] = {};
    const uint32_t geladen = eingangVersion.load(std::memory_order_acquire);
    if (genommen.load(std::memory_order_acquire) != geladen)
    {
        // A load the audio thread has not taken yet is the state (no other writer now).
        for (int i = 0; i < gesteWerte; ++i) werte[i] = eingang[i].load(std::memory_order_relaxed);
        return gesteText(werte);
    }
    // The audio thread publishes in well under a microsecond; the bound only guards a stall.
    for (int versuch = 0; versuch < 100000; ++versuch)
    {
        const uint32_t c = ausgangVersion.load(std::memory_order_acquire);
        if (c & 1u) continue;
        for (int i = 0; i < gesteWerte; ++i) werte[i] = ausgang[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (ausgangVersion.load(std::memory_order_relaxed) == c) break;
    }
    return gesteText(werte);
}

bool GestenUebergabe::abholen(float* geste)
{
    const uint32_t c = eingangVersion.load(std::memory_order_acquire);
    if ((c & 1u) || c == gesehen) return false;
    for (int i = 0; i < gesteWerte; ++i) kopie[i] = eingang[i].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (eingangVersion.load(std::memory_order_relaxed) != c) return false;   // torn: next block
    gesehen = c;
    offen = c;
    std::memcpy(geste, kopie, sizeof kopie);
    return true;
}

void GestenUebergabe::veroeffentlichen(const float* geste)
{
    ausgangVersion.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < gesteWerte; ++i) ausgang[i].store(geste[i], std::memory_order_relaxed);
    ausgangVersion.fetch_add(1, std::memory_order_release);
    genommen.store(offen, std::memory_order_release);
}

} // namespace vyxquib::rivolt
