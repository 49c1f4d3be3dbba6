#pragma once
// The scale a pattern engine maps its steps through: two records, one in use and one
// filled by the next change, so the page always reads a complete record.
#include <atomic>
#include <cstdint>

namespace vyxmuster
{

struct SkalaSatz
{
    float cent[128];      // step offsets; entry 0 is always 0
    int32_t zahl;         // step count
    double periode;       // period in cents
    int32_t grundton;     // root as a MIDI note
    double versatz;       // tuning offset in semitones (from A4)
};

// MIDI note and 14-bit bend (48-semitone range) of one scale step.
struct Tonhoehe
{
    int note;
    int bend;
};

class StufenSkala
{
public:
    StufenSkala();

    // When set, a first given step within 1e-4 cent of 0 is taken as the root and left out.
    void ersteAmGrundWeglassen(bool ja) { ersteWeg = ja; }

    // Root note, step cents (ascending, below the period), period, A4; null or an empty
    // list gives the major scale with period 1200.
    void setzen(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz);
    // The major scale on root 60 + (grundton mod 12) when folgen, else on 60.
    void grundskala(bool folgen, int grundton);
    // Step s with register shift oktave, folded into notes 8..115.
    Tonhoehe ton(int s, int oktave) const;
    // A pitch in semitones (MIDI note scale) folded by periods into 8..115.
    Tonhoehe falten(double halbtoene) const;
    // The record in use.
    const SkalaSatz& aktiv() const { return saetze[aktivIndex.load(std::memory_order_acquire)]; }

private:
    SkalaSatz saetze[2];
    std::atomic<int> aktivIndex{0};
    bool ersteWeg = false;
};

} // namespace vyxmuster
