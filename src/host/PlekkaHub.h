#pragma once
// Link from the strummed-chord sequencer (one writer) to the strummed instrument's
// kernel (one reader) of the same host. No lock: the ring hands strokes over with
// release/acquire ordering, and each entry carries a sequence counter so a reader that
// is lapped by the writer never takes a half-written stroke.
#include <atomic>
#include <cstdint>
#include "Instrument.h"

namespace vyxvst
{

struct SaitenAnschlag
{
    uint8_t gueltig = 0;          // 1 while the stroke waits to be taken
    uint8_t taste = 0;            // MIDI note of the stroke
    uint8_t frei = 0;
    uint8_t feld8[4] = {};
    uint8_t pad = 0;
    float feld[12] = {1.0f, 0.0f, 0.0f, -1.0f, 1.0f, -1.0f, -1.0f, 0.0f, 0.0f, 0.2f, -1.0f, 0.0f};
};
static_assert(sizeof(SaitenAnschlag) == 56);

class PlekkaHub
{
public:
    static constexpr int ringGroesse = 128;

    PlekkaHub();

    // Link state, written by the sequencer and read by the instrument's kernel.
    std::atomic<uint8_t> verbunden{0};
    std::atomic<int32_t> gitarrenTon{0};
    std::atomic<float> drive{0.0f};
    std::atomic<float> straffheit{0.0f};
    std::atomic<uint64_t> quelle{0};

    // Writer: copies the stroke into the next slot (gueltig is set by the hub).
    void anschlagSchreiben(const SaitenAnschlag& a);
    // Reader: takes the oldest waiting stroke for the key. False when unlinked or none.
    bool anschlagHolen(int taste, vyxquib::AnschlagDaten* ziel);
    // Writer: drops every stroke not yet taken (the reader skips them from now on).
    void leeren();

    uint32_t geschrieben() const { return schreibIndex.load(std::memory_order_acquire); }
    uint32_t gelesen() const { return leseIndex.load(std::memory_order_acquire); }

    // Reading the link for the instrument: quelleNeu is true when quelle changed since
    // the value in gesehen, which is updated.
    struct Link
    {
        bool verbunden = false;
        int gitarrenTon = 0;
        float drive = 0.0f;
        float straffheit = 0.0f;
        bool quelleNeu = false;
    };
    Link linkLesen(uint64_t& gesehen) const;

    // Callback shape of BruntarPlekkaLink::setzeAnschlagQuelle; kontext is the hub.
    static bool anschlagAbfrage(void* kontext, int taste, vyxquib::AnschlagDaten* aus);

private:
    struct Platz
    {
        std::atomic<uint32_t> sequenz{0};   // odd while the writer fills the entry
        SaitenAnschlag daten;
    };
    Platz ring[ringGroesse];
    std::atomic<uint32_t> schreibIndex{0};
    std::atomic<uint32_t> leseIndex{0};

    bool lesePlatz(uint32_t index, SaitenAnschlag& kopie, uint32_t& sequenz) const;
};

} // namespace vyxvst
