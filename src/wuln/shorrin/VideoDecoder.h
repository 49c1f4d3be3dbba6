#pragma once
// Video clips through FFmpeg's libraries: the demuxer reads only the stream it is handed
// (never a URL or another file), frames closer than 1/24 s are dropped before conversion,
// the kept ones become 96 x 64 luma frames.
#include <atomic>
#include <cstdint>
#include <memory>
#include "Asset.h"

namespace wuln
{

/// Reduces one BGRA picture (4 bytes a pixel, the fourth ignored; rows |stride| bytes apart,
/// bottom-up when stride is negative, `image` pointing at the first row in memory) to the
/// 96 x 64 luma grid: each output byte the integer mean of (77 R + 150 G + 29 B) >> 8 over the
/// pixels its cell covers.
void lumaGrid(const uint8_t* image, int width, int height, int stride, uint8_t* out);

/// Which frames a clip keeps: a frame at t (seconds from the stream start) is taken when t is
/// finite, not earlier than 1/24 s - 0.0001 s after the previous taken one (0.00001 s
/// tolerance), and fewer than `cap` frames are held.
struct FrameThinning
{
    int cap = slotFrameCap;
    int taken = 0;
    double next = 0;
    bool take(double t);
};

/// Decodes a clip of at most 120 s from `source` into an asset of at most `maxFrames`
/// frames; null when the stream is no clip, its duration is unknown, zero or too long, a
/// packet or frame fails to decode, the picture's size changes, nothing was kept,
/// `abbruch` (may be null) was set, or FFmpeg's libraries are not installed.
std::shared_ptr<Asset> decodeVideo(juce::InputStream& source, int maxFrames, const std::atomic<bool>* abbruch = nullptr);

} // namespace wuln
