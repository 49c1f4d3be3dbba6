#pragma once
// The sample browser's preview as the page plays it: the file decoded off the audio thread,
// at most its first 30 s at 24 kHz, as 16-bit PCM in Base64 inside a JSON answer.
#include <string>

namespace vyxvst::cyrrelvorhoer
{

constexpr int rate = 24000;
constexpr int hoechstSekunden = 30;

// {"ok":1,"rate":..,"kanaele":1|2,"quelle":<file's channels>,"frames":n,"pcm":"<Base64>"},
// mono mixing both channels into one; {"ok":0,"fehler":"Preview failed: ..."} for an empty
// path, a missing file or one that does not decode.
std::string antwort(const std::string& pfad, bool mono);

// Standard Base64 of n bytes.
std::string base64(const unsigned char* daten, size_t n);

} // namespace vyxvst::cyrrelvorhoer
