#pragma once
// A picture of the host's chain as JSON, one entry per module, that any thread reads
// without a lock or an allocation: the message thread publishes a new picture into the
// idle one of two buffers after every change of the chain, readers copy from the current
// one under its sequence counter and try again when a publication overtook them.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vyxvst
{

class KettenBild
{
public:
    static constexpr int modulMax = 8;
    static constexpr int textMax = 65536;

    struct Eintrag
    {
        int uid = 0;
        std::string json;    // {"uid":N,"name":...,"inst":0|1,"p":[...]}
        std::string kurz;    // the same without its parameters, for a picture that is full
    };

    // Publishes the chain in order (message thread; one publisher at a time).
    void veroeffentlichen(const std::vector<Eintrag>& kette);

    // Writes the JSON array of the modules after the one with that uid into ziel ("[]"
    // when the uid is not in the chain) and returns its length; -1 when it does not fit or
    // every attempt met a publication. Never waits, never allocates.
    int folgende(int uid, char* ziel, int kapazitaet) const;

private:
    struct Puffer
    {
        std::atomic<uint32_t> sequenz{0};   // odd while written
        int zahl = 0;
        int uid[modulMax] = {};
        int anfang[modulMax + 1] = {};       // entry i is text[anfang[i], anfang[i+1])
        char text[textMax] = {};
    };
    Puffer puffer[2];
    std::atomic<int> aktuell{0};
};

} // namespace vyxvst
