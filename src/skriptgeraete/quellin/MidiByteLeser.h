#pragma once
// Turns the MIDI bytes a script sends one at a time into messages. Any byte stream is
// safe: data bytes without a status are dropped, real-time bytes pass without touching
// running status, a message cut short by a new status is dropped, and system bytes end
// running status so that their data never becomes a channel message.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "seq/SeqEreignis.h"

namespace vyxvst
{

class MidiByteLeser
{
public:
    /** Takes one byte; a completed message is appended to ziel, stamped with zeit. */
    void byte(uint8_t b, int64_t zeit, std::vector<SeqEreignis>& ziel);
    /** Takes n bytes in order. */
    void bytes(const uint8_t* daten, size_t n, int64_t zeit, std::vector<SeqEreignis>& ziel);
    /** Forgets running status and a pending first data byte. */
    void zuruecksetzen();

private:
    int laufStatus = 0;   // the last channel status byte, 0 for none
    int datenErst = -1;   // first data byte of a pending three-byte message, -1 for none
};

} // namespace vyxvst
