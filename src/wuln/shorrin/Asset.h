#pragma once
// One decoded piece of media a slot hands to the engine: an audio sample at its file's own
// rate (one or two channels with a 128-point overview) or a video clip reduced to 96 x 64
// luma frames. Filled completely by one thread, then shared and never changed again.
#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>
#include <juce_core/juce_core.h>

namespace wuln
{

constexpr int frameWidth = 96, frameHeight = 64, frameBytes = frameWidth * frameHeight;
/// The media limits: file size, audio length and rate, video length and frames.
constexpr juce::int64 largestFile = 536870912;
constexpr juce::int64 longestSample = 0x400000;
constexpr double lowestRate = 1000, highestRate = 384000;
constexpr double longestClip = 120;
constexpr int slotFrameCap = 2880;

struct Asset
{
    juce::String path;
    juce::String hash;
    std::vector<float> channels[2];
    std::vector<uint8_t> pixels;
    std::vector<double> frameTimes;
    bool portable = false;
    double sampleRate = 48000;
    double duration = 0;
    std::array<float, 128> peaks{};

    /// The work of a media load job: from the cache block when it is not empty, else from
    /// the file at `path`. Gives the asset or null, and the status text for a failure.
    /// `abbruch` (may be null) stops a long load early; its result is then null.
    static std::pair<std::shared_ptr<Asset>, juce::String> load(const juce::String& path, const juce::String& hash,
                                                                const juce::MemoryBlock& cache, bool video,
                                                                const std::atomic<bool>* abbruch = nullptr);
    /// Decodes audio with the framework's readers; null when no reader takes the stream or a
    /// limit is exceeded.
    static std::shared_ptr<Asset> fromAudioStream(std::unique_ptr<juce::InputStream> stream,
                                                  const std::atomic<bool>* abbruch = nullptr);
    /// Reads a cache blob; null for any blob that does not fit the format exactly.
    static std::shared_ptr<Asset> fromCache(const juce::MemoryBlock& blob, bool video);
    /// Writes the cache blob (audio, frame times, pixels; no path, hash or peaks).
    juce::MemoryBlock toCache() const;

    /// Replaces non-finite samples by 0 and recomputes `peaks`.
    void finishChannels();
    /// True when `path` may be read from disk: an absolute POSIX path that is no factory name.
    static bool isFilePath(const juce::String& path);
};

/// SHA-256 of the bytes as 64 lowercase hex digits.
juce::String fingerprint(const void* data, size_t size);

/// The four factory assets ("factory:wood", "factory:water", "factory:teeth", "factory:film"),
/// built once on first use; an entry whose built-in data fails to decode is null.
const std::array<std::shared_ptr<Asset>, 4>& factoryAssets();

} // namespace wuln
