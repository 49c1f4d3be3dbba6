#pragma once
// The pending events of one render call: appended in any order, sorted once, handed to
// the host as KernEreignis with offsets inside the block. Fixed size, no allocation.
#include <cstdint>
#include "host/Kern.h"

namespace vyxmuster
{

// Sort kinds: at one sample the bend-range controllers come first, then note-offs,
// pitch bends and note-ons.
enum WarteArt : int32_t
{
    artRpnHoch = -3,
    artRpnTief = -2,
    artRpnWert = -1,
    artNoteAus = 0,
    artBend = 1,
    artNoteAn = 2,
};

struct WarteEreignis
{
    int64_t zeit;     // absolute sample position
    int32_t art;      // a WarteArt
    int32_t folge;    // order of appending within the call
    int32_t status, daten1, daten2;
};

class WarteListe
{
public:
    static constexpr int platz = 2048;

    // Empties the list and restarts the appending order.
    void leeren() { zahl = 0; folge = 0; }
    // Appends one event; false (and dropped) when the list is full.
    bool anhaengen(int64_t zeit, int32_t art, int32_t status, int32_t daten1, int32_t daten2);
    // Sorts by time, kind and appending order.
    void sortierenNachArt();
    // Sorts by time, kind, status, data bytes and appending order.
    void sortierenNachInhalt();
    // Copies the first min(max, count) events out with offsets clamped to 0..n-1.
    int ausgeben(vyxvst::KernEreignis* aus, int max, int64_t blockStart, int n) const;

    int anzahl() const { return zahl; }
    const WarteEreignis& operator[](int i) const { return ereignisse[i]; }

private:
    WarteEreignis ereignisse[platz];
    int zahl = 0;
    int32_t folge = 0;
};

} // namespace vyxmuster
