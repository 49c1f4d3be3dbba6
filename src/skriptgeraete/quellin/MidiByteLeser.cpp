/*
 * A small state machine over two fields, the running status and a pending data byte, which carry a
 * message across calls until its last byte completes it.
 */
#include "MidiByteLeser.h"

namespace vyxvst
{

void MidiByteLeser::byte(uint8_t b, int64_t zeit, std::vector<SeqEreignis>& ziel)
{
    if (b >= 0xF8)
        return;
    if (b >= 0xF0)
    {
        // System common and exclusive: their data bytes belong to no channel message.
        zuruecksetzen();
        return;
    }
    if (b >= 0x80)
    {
        laufStatus = b;
        datenErst = -1;
        return;
    }
    if (laufStatus == 0)
        return;
    const int art = laufStatus & 0xF0;
    // Program change and channel pressure have a single data byte, so they are complete here.
    if (art == 0xC0 || art == 0xD0)
    {
        ziel.push_back({zeit, 2, static_cast<uint8_t>(laufStatus), b, 0});
        return;
    }
    if (datenErst < 0)
    {
        datenErst = b;
        return;
    }
    // laufStatus stays set, so 90 3C 64 3E 64 (hex) yields two note-ons from one status byte.
    ziel.push_back({zeit, 3, static_cast<uint8_t>(laufStatus), static_cast<uint8_t>(datenErst), b});
    datenErst = -1;
}

void MidiByteLeser::bytes(const uint8_t* daten, size_t n, int64_t zeit, std::vector<SeqEreignis>& ziel)
{
    for (size_t i = 0; i < n; ++i)
        byte(daten[i], zeit, ziel);
}

void MidiByteLeser::zuruecksetzen()
{
    laufStatus = 0;
    datenErst = -1;
}

} // namespace vyxvst
