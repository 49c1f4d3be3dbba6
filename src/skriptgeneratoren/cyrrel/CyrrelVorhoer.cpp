/*
 * Turns a sample file into a JSON answer in one pass: decode to float channels, halve the rate,
 * mix down if asked, pack as little-endian 16-bit PCM, encode as Base64. Each check that fails
 * returns early with an error object, so the answer holds either audio or a message. The functions
 * share no state, and the work is done in the calling thread.
 */
#include "cyrrel/CyrrelVorhoer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "bibliothek/AudioDatei.h"
#include "modul/JsonText.h"

namespace vyxvst::cyrrelvorhoer
{
namespace
{
std::string fehler(const std::string& text)
{
    std::string t = "{\"ok\":0,\"fehler\":";
    vyxquib::json::text(t, "Preview failed: " + text);
    return t + "}";
}

// 48 kHz to 24 kHz: a [1 2 1]/4 smoothing before taking every second sample keeps the
// fold-back of the top octave low enough for listening.
std::vector<float> halbieren(const float* x, size_t n)
{
    // An odd last sample is dropped, which keeps x[j + 1] in range: n = 5 gives two outputs and
    // reads up to x[3].
    std::vector<float> y(n / 2);
    for (size_t i = 0; i < y.size(); ++i)
    {
        const size_t j = 2 * i;
        // The first sample has no predecessor and stands in for it, so the weights still sum to
        // one.
        const float vor = j > 0 ? x[j - 1] : x[j];
        y[i] = 0.25f * vor + 0.5f * x[j] + 0.25f * x[j + 1];
    }
    return y;
}

int16_t alsPcm(float v)
{
    // Clamp passes NaN through and lround has no defined result for it, so non-finite samples
    // become silence.
    if (!std::isfinite(v))
        return 0;
    return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}
} // namespace

std::string base64(const unsigned char* d, size_t n)
{
    static constexpr char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string t;
    t.reserve((n + 2) / 3 * 4);
    for (size_t i = 0; i < n; i += 3)
    {
        // Missing bytes of the last group count as zero and show as padding: the single byte 0x4D
        // gives TQ==.
        const uint32_t w = (uint32_t(d[i]) << 16) | (i + 1 < n ? uint32_t(d[i + 1]) << 8 : 0u) | (i + 2 < n ? uint32_t(d[i + 2]) : 0u);
        t += abc[(w >> 18) & 63];
        t += abc[(w >> 12) & 63];
        t += i + 1 < n ? abc[(w >> 6) & 63] : '=';
        t += i + 2 < n ? abc[w & 63] : '=';
    }
    return t;
}

std::string antwort(const std::string& pfad, bool mono)
{
    namespace fs = std::filesystem;
    if (pfad.empty())
        return fehler("no file was opened");
    const std::string name = fs::path(pfad).filename().string();
    std::error_code e;
    if (!fs::is_regular_file(pfad, e))
        return fehler("file missing - " + name);
    vyxbib::GeladeneDatei datei;
    double sekunden = 0.0;
    if (!vyxbib::audioDateiLaden(datei, pfad, false, int64_t(hoechstSekunden) * 48000, &sekunden, vyxbib::Wandlung::kurz) ||
        datei.links.size() < 2)
        return fehler("cannot read - " + name);
    // Stereo needs a right channel as long as the left; the loops below index both by the left's
    // length.
    const int quelle = datei.daten.kanaele == 2 && datei.rechts.size() == datei.links.size() ? 2 : 1;
    std::vector<float> l = halbieren(datei.links.data(), datei.links.size());
    std::vector<float> r;
    if (quelle == 2)
    {
        r = halbieren(datei.rechts.data(), datei.rechts.size());
        if (mono)
        {
            for (size_t i = 0; i < l.size(); ++i)
                l[i] = 0.5f * (l[i] + r[i]);
            // An empty right channel makes the output mono, while quelle still reports 2.
            r.clear();
        }
    }
    const int kanaele = r.empty() ? 1 : 2;
    std::vector<unsigned char> bytes;
    bytes.reserve(l.size() * 2 * static_cast<size_t>(kanaele));
    auto schreib = [&](float v) {
        const auto s = static_cast<uint16_t>(alsPcm(v));
        bytes.push_back(static_cast<unsigned char>(s & 0xff));
        bytes.push_back(static_cast<unsigned char>(s >> 8));
    };
    for (size_t i = 0; i < l.size(); ++i)
    {
        schreib(l[i]);
        if (kanaele == 2)
            schreib(r[i]);
    }
    std::string t = "{\"ok\":1,\"rate\":";
    vyxquib::json::ganz(t, rate);
    t += ",\"kanaele\":";
    vyxquib::json::ganz(t, kanaele);
    t += ",\"quelle\":";
    vyxquib::json::ganz(t, quelle);
    t += ",\"frames\":";
    vyxquib::json::ganz(t, static_cast<long long>(l.size()));
    // The Base64 alphabet has no quotes or backslashes, so this text needs no JSON escaping.
    t += ",\"pcm\":\"" + base64(bytes.data(), bytes.size()) + "\"}";
    return t;
}

} // namespace vyxvst::cyrrelvorhoer
