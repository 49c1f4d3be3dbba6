/*
 * Turns audio files into 48 kHz float channels inside a GeladeneDatei and synthesises a fallback
 * sample in the same form. A load opens a reader by extension, checks the header's length and rate
 * against limits and file size, reads the first two channels in blocks, mixes to mono if asked,
 * converts the rate and finally swaps the buffers into the record. The record's view points into
 * its own vectors and name, so it is set again after each swap. The conversion is either
 * SincResampler or the shorter table-driven kurzWandeln.
 */
#include "AudioDatei.h"

#include "DateiStrom.h"
#include "SincResampler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyxbib
{

// Starts with an empty view at 48 kHz whose name already points to the record's own string.
GeladeneDatei::GeladeneDatei()
{
    daten.links = nullptr;
    daten.rechts = nullptr;
    daten.frames = 0;
    daten.kanaele = 0;
    daten.rate = 48000.0;
    daten.name = name.c_str();
}

namespace
{

// Lowers only A to Z, independent of the locale: "Kick.WAV" gives ".wav". A name such as ".wav"
// has no extension, and neither does one without a dot.
std::string kleinEndung(const std::string& pfad)
{
    const auto schnitt = pfad.find_last_of("/\\");
    const std::string name = schnitt == std::string::npos ? pfad : pfad.substr(schnitt + 1);
    if (name == "." || name == "..")
        return {};
    const auto punkt = name.rfind('.');
    if (punkt == std::string::npos || punkt == 0)
        return {};
    std::string e = name.substr(punkt);
    for (char& c : e)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return e;
}

} // namespace

// Uncompressed formats hold at least one byte per sample and channel; the compressed ones
// are allowed a generous ratio (digital silence in FLAC packs very tightly).
bool laengePlausibel(const juce::AudioFormatReader& r, int64_t frames, int64_t dateiBytes)
{
    const auto format = r.getFormatName();
    const bool roh = format.containsIgnoreCase("wav") || format.containsIgnoreCase("aiff");
    if (roh)
    {
        // A 16-bit stereo frame takes 4 bytes, so a 4000-byte file may claim up to 1001 frames.
        // The inner max keeps depths below 8 bits from giving 0 bytes.
        const int64_t proFrame = int64_t(std::max(1u, r.bitsPerSample / 8)) * int64_t(r.numChannels);
        return frames <= dateiBytes / std::max<int64_t>(1, proFrame) + 1;
    }
    return frames <= std::max<int64_t>(dateiBytes, 1) * 4096;
}

std::unique_ptr<juce::AudioFormatReader> leserOeffnen(juce::AudioFormatManager& formate, const std::string& pfad,
                                                      int64_t* dateiBytes)
{
    // Formats are matched by extension as JUCE matches a file's: a stand-in file of that name.
    const std::string name = pfad.substr(pfad.find_last_of('/') + 1);
    const auto punkt = name.rfind('.');
    // Only the extension reaches JUCE, on a harmless made-up name; the real path is opened
    // separately as raw bytes.
    const juce::File probe("/x" + (punkt == std::string::npos ? juce::String() : juce::String::fromUTF8(name.c_str() + punkt)));
    for (auto* format : formate)
    {
        if (!format->canHandleFile(probe))
            continue;
        int64_t bytes = 0;
        // Opened anew for each format that claims the extension, because a failed attempt uses up
        // its stream. If the file itself cannot be opened, other formats would not help and the
        // search ends.
        const int fd = regulaereDateiOeffnen(pfad, bytes);
        if (fd < 0)
            return nullptr;
        if (dateiBytes != nullptr)
            *dateiBytes = bytes;
        auto* strom = new DateiStrom(fd, juce::int64(bytes));
        // With true, JUCE deletes the stream when no reader can be made; otherwise the reader owns
        // it. It must not be deleted here.
        if (auto* leser = format->createReaderFor(strom, true))
            return std::unique_ptr<juce::AudioFormatReader>(leser);
    }
    return nullptr;
}

bool istAudioDatei(const std::string& pfad)
{
    const std::string e = kleinEndung(pfad);
    return e == ".wav" || e == ".aif" || e == ".aiff" || e == ".flac" || e == ".mp3" || e == ".ogg"
        || e == ".m4a" || e == ".caf";
}

bool audioDateiLaden(GeladeneDatei& ziel, const std::string& pfad, bool mono)
{
    return audioDateiLaden(ziel, pfad, mono, -1, nullptr);
}

void kurzWandeln(double schritt, const float* ein, int64_t einAnzahl, float* aus, int64_t anzahl)
{
    // The table has phasen + 1 rows because rounding a fraction just below 1 gives p = 512, which
    // needs a row of its own.
    constexpr int taps = 32, halb = taps / 2, phasen = 512;
    // Row p holds the taps for a fraction p / phasen, each row summing to 1.
    static const std::vector<float> tabelle = [] {
        std::vector<float> t(size_t((phasen + 1) * taps));
        const double pi = 3.14159265358979323846, beta = 8.0;
        // Power series of the modified Bessel function I0, from which the Kaiser window is formed.
        auto i0 = [](double x) {
            double s = 1, term = 1;
            for (int k = 1; k < 30; ++k) { term *= (x / (2 * k)) * (x / (2 * k)); s += term; }
            return s;
        };
        for (int p = 0; p <= phasen; ++p)
        {
            double summe = 0;
            for (int k = 0; k < taps; ++k)
            {
                // Distance in source samples between tap k and the output position; for p = 0 it
                // is 0 at k = 15.
                const double d = double(k - halb + 1) - double(p) / phasen;
                const double r = d / halb;
                // The test keeps the root's argument positive; a tap exactly 16 samples away gets
                // weight 0.
                const double w = std::fabs(r) < 1 ? i0(beta * std::sqrt(1 - r * r)) / i0(beta) : 0.0;
                const double h = (d == 0 ? 1.0 : std::sin(pi * d) / (pi * d)) * w;
                t[size_t(p * taps + k)] = float(h);
                summe += h;
            }
            // Dividing by the row's sum gives each phase the same gain for a constant input, so
            // the level does not ripple as the phase changes.
            for (int k = 0; k < taps; ++k)
                t[size_t(p * taps + k)] = float(t[size_t(p * taps + k)] / summe);
        }
        return t;
    }();
    for (int64_t j = 0; j < anzahl; ++j)
    {
        // Computed from j rather than added up, so rounding errors do not accumulate. With schritt
        // = 0.91875, j = 1 gives i = 0 and p = 470.
        const double t = double(j) * schritt;
        const int64_t i = int64_t(std::floor(t));
        const int p = int(std::lround((t - double(i)) * phasen));
        const float* h = tabelle.data() + size_t(p * taps);
        const int64_t von = i - halb + 1;
        float summe = 0;
        // The fast loop needs all 32 taps inside the input; near the ends the other one tests each
        // tap and leaves out those outside.
        if (von >= 0 && von + taps <= einAnzahl)
            for (int k = 0; k < taps; ++k)
                summe += h[k] * ein[von + k];
        else
            for (int k = 0; k < taps; ++k)
                if (von + k >= 0 && von + k < einAnzahl)
                    summe += h[k] * ein[von + k];
        aus[j] = summe;
    }
}

// A negative hoechstens keeps the whole file; 0 still gives one sample. quellSekunden is written
// only on success and gives the full length even when just the start was decoded.
bool audioDateiLaden(GeladeneDatei& ziel, const std::string& pfad, bool mono, int64_t hoechstens, double* quellSekunden,
                     Wandlung wandlung)
{
    // Only regular files: a FIFO or device named in a project would block or never end.
    std::error_code fehler;
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(pfad), fehler))
        return false;

    juce::AudioFormatManager formate;
    formate.registerBasicFormats();
    int64_t dateiBytes = 0;
    std::unique_ptr<juce::AudioFormatReader> leser = leserOeffnen(formate, pfad, &dateiBytes);
    if (!leser)
        return false;

    const int64_t F = leser->lengthInSamples;
    const int C = int(leser->numChannels);
    const double rate = leser->sampleRate;
    if (F < 1 || F > maxFrames || C < 1)
        return false;
    // isfinite catches NaN, which would slip through both comparisons.
    if (!std::isfinite(rate) || rate < minRate || rate > maxRate)
        return false;
    if (!laengePlausibel(*leser, F, dateiBytes))
        return false;

    // Source samples per output sample: 2 for a 96 kHz file, below 1 for rates under 48 kHz.
    const double x = rate / 48000.0;
    const bool wandeln = std::fabs(x - 1.0) > 1e-6;
    int64_t M = wandeln ? int64_t(std::ceil(double(int32_t(F)) / x)) : F;
    // Checked again because low rates grow: at 1000 Hz each sample becomes 48, so 6,000,000 frames
    // would turn into 288,000,000 and are refused.
    if (M < 1 || M > maxFrames)
        return false;
    const double quelle = double(F) / rate;
    int64_t gelesen = F;
    if (hoechstens >= 0 && hoechstens < M)
    {
        // The converter looks 100 source samples ahead; the margin keeps the kept start
        // identical to a whole-file decode.
        M = std::max<int64_t>(hoechstens, 1);
        // For 48000 samples wanted from a 96 kHz file this reads 96000 + 256 source samples.
        gelesen = std::min<int64_t>(F, int64_t(std::ceil(double(M) * x)) + 256);
    }

    try
    {
        // Only the first two channels are ever read.
        std::vector<float> L(size_t(gelesen), 0.0f), R(size_t(gelesen), 0.0f);
        // The reader writes straight into the vectors, in blocks of 65536 frames because it takes
        // an int count.
        float* kanaele[2] = { L.data(), R.data() };
        const int lesen = std::min(C, 2);
        constexpr int block = 1 << 16;
        for (int64_t start = 0; start < gelesen; start += block)
        {
            const int n = int(std::min<int64_t>(block, gelesen - start));
            float* ziele[2] = { kanaele[0] + start, kanaele[1] + start };
            if (!leser->read(ziele, lesen, start, n))
                return false;
        }
        // A one-channel file fills both sides, so the mono mix below returns it unchanged instead
        // of halving it.
        if (C == 1)
            R = L;
        if (mono)
        {
            for (size_t j = 0; j < L.size(); ++j)
                L[j] = (L[j] + R[j]) * 0.5f;
            // Swapping with an empty vector frees the memory at once; the later steps must
            // therefore not touch R in the mono case.
            std::vector<float>().swap(R);
        }
        // Without a conversion the 256 extra samples were read as well and are cut off here.
        if (!wandeln && gelesen > M)
        {
            L.resize(size_t(M));
            if (!R.empty())
                R.resize(size_t(M));
        }
        if (wandeln)
        {
            // Each channel gets its own output and a new SincResampler, so no state passes from
            // left to right. The 8 spare samples are cut off before the swap.
            auto wandle = [&](std::vector<float>& v) {
                std::vector<float> aus(size_t(M) + 8, 0.0f);
                if (wandlung == Wandlung::kurz)
                    kurzWandeln(x, v.data(), int64_t(v.size()), aus.data(), M);
                else
                {
                    SincResampler r;
                    r.verarbeite(x, v.data(), int(v.size()), aus.data(), int(M));
                }
                aus.resize(size_t(M));
                v.swap(aus);
            };
            wandle(L);
            if (!mono)
                wandle(R);
        }

        // The buffers are handed over only after decoding and conversion have succeeded.
        ziel.links.swap(L);
        ziel.rechts.swap(R);
        ziel.name = pfad;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    catch (const std::length_error&)
    {
        return false;
    }

    ziel.daten.links = ziel.links.data();
    ziel.daten.frames = int64_t(ziel.links.size());
    ziel.daten.kanaele = (mono || C == 1) ? 1 : 2;
    // With one channel, both pointers name the left buffer, so a player can read two sides without
    // a special case.
    ziel.daten.rechts = ziel.daten.kanaele == 1 ? ziel.links.data() : ziel.rechts.data();
    // Keeps the source's own rate, while frames counts the converted samples at 48 kHz.
    ziel.daten.rate = rate;
    ziel.daten.name = ziel.name.c_str();
    if (quellSekunden != nullptr)
        *quellSekunden = quelle;
    return true;
}

void eingebautesSample(GeladeneDatei& ziel)
{
    constexpr int n = 288000;
    const double pi = 3.14159265358979323846;
    std::vector<float> s(n, 0.0f);
    for (int i = 1; i <= 12; ++i)
    {
        // The wobble runs from 0.2 Hz for the first partial to 0.75 Hz for the twelfth and moves
        // the gain between 0.2 and 1.
        const double wRate = (0.05 * i + 0.15) * 2.0 * pi;
        // The small factor stretches the partials: the first lies at about 110.08 Hz, the twelfth
        // at 1331 Hz instead of 1320.
        const double tRate = (0.0007 * i + 1.0) * (110.0 * i) * 2.0 * pi;
        const double gain = 0.5 / (0.9 * i + 0.1);
        for (int j = 0; j < n; ++j)
        {
            const double t = j / 48000.0;
            const double wobble = 0.4 * std::sin(wRate * t + i) + 0.6;
            const double ton = gain * std::sin(tRate * t);
            s[size_t(j)] += float(wobble * ton);
        }
    }
    // A fixed seed and unsigned wrap-around give the same noise on each call.
    uint32_t z = 12345u;
    for (int j = 0; j < n; ++j)
    {
        z = z * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^23 give 0 to just under 2; less 1 and times 0.05 that is
        // noise within ±0.05.
        s[size_t(j)] += (float(z >> 8) * (1.0f / 8388608.0f) - 1.0f) * 0.05f;
    }
    float p = 0.0f;
    for (float v : s)
        p = std::max(p, std::fabs(v));
    const float g = 0.7f / p;
    for (float& v : s)
        v *= g;

    // Only the left buffer is filled; both view pointers refer to it below.
    ziel.links.swap(s);
    ziel.name = "(eingebaut)";
    ziel.daten.links = ziel.links.data();
    ziel.daten.rechts = ziel.links.data();
    ziel.daten.frames = n;
    ziel.daten.kanaele = 1;
    ziel.daten.rate = 48000.0;
    ziel.daten.name = ziel.name.c_str();
}

std::string benutzerOrdner()
{
    const auto basis = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    return basis.getFullPathName().toStdString() + "/VYX";
}

std::string sampleIndexOrdner()
{
    return benutzerOrdner() + "/Grebbin/Index";
}

std::string nolmIndexOrdner()
{
    // Without HOME the path starts at "/Library", because a null pointer must not reach
    // std::string.
    const char* h = std::getenv("HOME");
    return std::string(h ? h : "") + "/Library/Application Support/VYXS/Nolm";
}

} // namespace vyxbib
