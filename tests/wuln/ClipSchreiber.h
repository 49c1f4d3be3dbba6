#pragma once
// Writes small video clips with FFmpeg's encoder (lossless FFV1 in Matroska), so the media
// tests decode clips whose every picture and time is known.
#include <cstdint>
#include <functional>
#include <string>

namespace wulntest
{
/// Paints picture j: width x height BGRA pixels, rows `stride` bytes apart.
using Maler = std::function<void(int j, uint8_t* bgra, int stride, int width, int height)>;

/// Writes `frames` pictures at `fps` frames per second; false when FFmpeg refuses.
bool clipSchreiben(const std::string& pfad, int frames, int fps, int width, int height, const Maler& maler);

/// A picture of one grey level g everywhere (its luma is g).
Maler grau(std::function<int(int j)> stufe);
} // namespace wulntest
