/*
 * Turns audio files, video files, portable cache blobs and built-in media into Asset objects with
 * checked contents. Asset::load chooses the source: a non-empty blob goes through fromCache,
 * otherwise an absolute path is opened, hashed and handed to the audio or video decoder. Audio
 * from either route ends in finishChannels, which cleans the samples and derives the peaks.
 * toCache and fromCache share one byte layout and must change together. A source that fails a
 * check yields a null pointer, not a partly filled asset.
 */
#include "Asset.h"

#include <cmath>
#include <cstring>
#include <unistd.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>
#include "FactoryMedia.h"
#include "VideoDecoder.h"
#include "bibliothek/AudioDatei.h"
#include "bibliothek/DateiStrom.h"

namespace wuln
{

// Lower-case hex, the same form Asset::load produces from a stream, so the two can be compared as
// text.
juce::String fingerprint(const void* data, size_t size)
{
    return juce::SHA256(data, size).toHexString().toLowerCase();
}

bool Asset::isFilePath(const juce::String& path)
{
    return path.startsWithChar('/') && !path.startsWith("factory:");
}

// Replaces non-finite samples with 0 in place and fills 128 peaks with the largest magnitude over
// both channels. A second channel must not be longer than the first, whose length sets the scale.
void Asset::finishChannels()
{
    peaks.fill(0.0f);
    const size_t laenge = channels[0].size();
    for (auto& kanal : channels)
        for (size_t i = 0; i < kanal.size(); ++i)
        {
            float& x = kanal[i];
            if (!std::isfinite(x))
                x = 0;
            // Maps the sample to its peak: with 48000 samples, sample 375 starts peak 1 and sample
            // 47999 falls in peak 127. Below 128 samples some peaks stay 0.
            float& p = peaks[(size_t) ((uint64_t) 128 * i / laenge)];
            p = std::max(p, std::fabs(x));
        }
}

// Takes over the stream and decodes it completely before returning, so data behind it need not
// outlive the call. A set abort flag gives null, like a failure.
std::shared_ptr<Asset> Asset::fromAudioStream(std::unique_ptr<juce::InputStream> stream, const std::atomic<bool>* abbruch)
{
    if (stream == nullptr)
        return nullptr;
    // Must be read before the stream is moved into the reader.
    const juce::int64 bytes = stream->getTotalLength();
    juce::AudioFormatManager formate;
    formate.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> leser(formate.createReaderFor(std::move(stream)));
    if (leser == nullptr)
        return nullptr;
    const juce::int64 laenge = leser->lengthInSamples;
    const double rate = leser->sampleRate;
    // The negated range test also rejects a rate that is not a number.
    if (laenge < 1 || laenge > longestSample || !(rate >= lowestRate && rate <= highestRate) || leser->numChannels < 1)
        return nullptr;
    // A header that claims more than the bytes can hold would only be padded with zeros.
    if (bytes > 0 && !vyxbib::laengePlausibel(*leser, laenge, bytes))
        return nullptr;
    auto a = std::make_shared<Asset>();
    a->sampleRate = rate;
    // Of more than two channels the first two are kept.
    const int kanaele = leser->numChannels >= 2 ? 2 : 1;
    for (int k = 0; k < kanaele; ++k)
        a->channels[k].assign((size_t) laenge, 0.0f);
    // Read in pieces, so a load its owner gives up on stops soon.
    constexpr int stueck = 1 << 16;
    // 150000 samples are read as 65536, 65536 and 18928.
    for (juce::int64 start = 0; start < laenge; start += stueck)
    {
        if (abbruch != nullptr && abbruch->load(std::memory_order_relaxed))
            return nullptr;
        const int n = (int) std::min<juce::int64>(stueck, laenge - start);
        float* ziele[2] = {a->channels[0].data() + start, kanaele > 1 ? a->channels[1].data() + start : nullptr};
        if (!leser->read(ziele, kanaele, start, n))
            return nullptr;
    }
    a->finishChannels();
    return a;
}

// Writes a 32-byte header (layout number, rate, duration, channel count, length, frame count),
// then the samples channel by channel, then the frame times and pixels. Peaks, hash and path are
// not stored: fromCache recomputes the peaks and load sets the rest.
juce::MemoryBlock Asset::toCache() const
{
    juce::MemoryOutputStream aus(256);
    const int kanaele = !channels[1].empty() ? 2 : !channels[0].empty() ? 1 : 0;
    aus.writeInt(1);
    aus.writeDouble(sampleRate);
    aus.writeDouble(duration);
    aus.writeInt(kanaele);
    aus.writeInt((int) channels[0].size());
    aus.writeInt((int) frameTimes.size());
    // A second channel shorter than the first is padded with zeros, since the header carries one
    // length for both.
    for (int k = 0; k < kanaele; ++k)
        for (size_t i = 0; i < channels[0].size(); ++i)
            aus.writeFloat(i < channels[k].size() ? channels[k][i] : 0.0f);
    if (!frameTimes.empty())
    {
        for (double t : frameTimes)
            aus.writeDouble(t);
        aus.write(pixels.data(), frameTimes.size() * frameBytes);
    }
    return aus.getMemoryBlock();
}

std::shared_ptr<Asset> Asset::fromCache(const juce::MemoryBlock& blob, bool video)
{
    const size_t groesse = blob.getSize();
    if (groesse < 32)
        return nullptr;
    juce::MemoryInputStream ein(blob, false);
    if (ein.readInt() != 1)
        return nullptr;
    const double rate = ein.readDouble(), dauer = ein.readDouble();
    // Read as unsigned, a negative count becomes huge and fails the limits below.
    const uint32_t kanaele = (uint32_t) ein.readInt(), laenge = (uint32_t) ein.readInt(), bilder = (uint32_t) ein.readInt();
    if (!(std::isfinite(rate) && rate >= lowestRate && rate <= highestRate) || !(std::isfinite(dauer) && dauer >= 0 && dauer <= longestClip) ||
        kanaele > 2 || laenge > (uint32_t) longestSample || bilder > (uint32_t) slotFrameCap || (bilder > 0) != video)
        return nullptr;
    // The size must match the header exactly, and is checked before anything is allocated from it.
    // Two channels of 1000 samples without frames need 32 + 8000 bytes. Each frame counts 1538 * 4
    // = 6152 bytes: 8 for its time and 6144 for its pixels, which frameBytes has to equal.
    if ((uint64_t) groesse - 32 != 4 * ((uint64_t) kanaele * laenge + 1538 * (uint64_t) bilder))
        return nullptr;
    auto a = std::make_shared<Asset>();
    a->sampleRate = rate;
    a->duration = dauer;
    for (uint32_t k = 0; k < kanaele; ++k)
    {
        a->channels[k].resize(laenge);
        for (uint32_t i = 0; i < laenge; ++i)
            a->channels[k][i] = ein.readFloat();
    }
    a->finishChannels();
    if (bilder > 0)
    {
        if (!(dauer > 0))
            return nullptr;
        a->frameTimes.resize(bilder);
        for (uint32_t j = 0; j < bilder; ++j)
        {
            const double t = ein.readDouble();
            // Frame times may repeat but not run backwards.
            if (!std::isfinite(t) || (j > 0 && t < a->frameTimes[j - 1]))
                return nullptr;
            a->frameTimes[j] = t;
        }
        a->pixels.resize((size_t) bilder * frameBytes);
        if (ein.read(a->pixels.data(), (int) a->pixels.size()) != (int) a->pixels.size())
            return nullptr;
    }
    return a;
}

// A non-empty cache decides alone: if it is invalid, the path is not tried. The status keeps its
// last text even on success, so the pointer tells whether the load worked.
std::pair<std::shared_ptr<Asset>, juce::String> Asset::load(const juce::String& path, const juce::String& hash,
                                                            const juce::MemoryBlock& cache, bool video,
                                                            const std::atomic<bool>* abbruch)
{
    std::shared_ptr<Asset> a;
    juce::String status = "Missing";
    if (cache.getSize() > 0)
    {
        a = fromCache(cache, video);
        status = "Invalid portable media";
        if (a != nullptr)
        {
            a->hash = hash;
            a->portable = true;
        }
    }
    else if (isFilePath(path))
    {
        // One descriptor for the whole load: the fingerprint and the decoder read the same
        // regular file, and never past the size checked here.
        int64_t bytes = 0;
        const int fd = vyxbib::regulaereDateiOeffnen(path.toStdString(), bytes);
        if (fd >= 0 && bytes > largestFile)
            ::close(fd);
        else if (fd >= 0)
        {
            auto strom = std::make_unique<vyxbib::DateiStrom>(fd, (juce::int64) bytes, abbruch);
            const juce::String abdruck = juce::SHA256(*strom, bytes).toHexString().toLowerCase();
            status = "Unsupported or over budget";
            // Tested before the comparison, so a cancelled load is not reported as a changed
            // fingerprint.
            if (abbruch != nullptr && abbruch->load())
                return {nullptr, status};
            // An empty hash accepts any content. Hashing has consumed the stream, so it is rewound
            // before decoding.
            if (hash.isNotEmpty() && hash != abdruck)
                status = "Fingerprint changed";
            else if (strom->setPosition(0))
            {
                if (video)
                    a = decodeVideo(*strom, slotFrameCap, abbruch);
                else if (vyxbib::istAudioDatei(path.toStdString()))
                    a = fromAudioStream(std::move(strom), abbruch);
                if (a != nullptr)
                    a->hash = abdruck;
            }
        }
    }
    if (a != nullptr)
        a->path = path;
    return {a, status};
}

// Built on the first call and then shared by the callers. An entry is null if its media could not
// be made, so each needs a test before use.
const std::array<std::shared_ptr<Asset>, 4>& factoryAssets()
{
    static const std::array<std::shared_ptr<Asset>, 4> tafel = []
    {
        std::array<std::shared_ptr<Asset>, 4> t;
        const char* namen[4] = {"wood", "water", "teeth", "film"};
        for (int i = 0; i < 3; ++i)
        {
            const juce::MemoryBlock wav = factoryWav(i);
            // The stream refers to wav without copying it, which works because wav outlives the
            // decoding.
            t[(size_t) i] = Asset::fromAudioStream(std::make_unique<juce::MemoryInputStream>(wav, false));
            if (t[(size_t) i] != nullptr)
                t[(size_t) i]->hash = fingerprint(wav.getData(), wav.getSize());
        }
        auto film = std::make_shared<Asset>();
        film->pixels = factoryFilm();
        if (film->pixels.empty())
            film.reset();
        else
        {
        film->duration = 4.0;
        // 96 frames at 24 per second: the last starts at 3.958 s and the clip ends at 4.
        for (int j = 0; j < 96; ++j)
            film->frameTimes.push_back(j / 24.0);
        film->hash = fingerprint(film->pixels.data(), film->pixels.size());
        }
        t[3] = std::move(film);
        // The prefix makes isFilePath false, so load does not look for these on disk.
        for (int i = 0; i < 4; ++i)
            if (t[(size_t) i] != nullptr)
                t[(size_t) i]->path = juce::String("factory:") + namen[i];
        return t;
    }();
    return tafel;
}

} // namespace wuln
