#pragma once
// The step list of the drawn-wave synth: every pitch of the current scale within the
// audible range, ascending. Built on the caller's thread, handed to the audio thread
// through two buffers and a version counter, never a lock.
#include <atomic>
#include <cstdint>

namespace glimmet
{

class GlimmetSkala
{
public:
    static constexpr int maxEintraege = 1024;

    // Builds and publishes a list: steps in cents with the period last; null or anzahl < 1
    // gives twelve equal steps. Calls must not overlap each other.
    void setzeSkala(int grundton, const float* stufen, int anzahl, double a4Cent);
    // Audio thread: takes the newest published list; true when it took one.
    bool skalaUebernehmen();
    // Index of the active entry nearest to hz by ratio (the upper one on a tie).
    int naechsteStufe(double hz) const;
    // Ratio from entry index to the entry schritt steps away, limited to 1/8..8.
    double stufenVerhaeltnis(int index, int schritt) const;

    // Reference offset of the active list in cents.
    double a4Cent() const { return aktivA4; }
    // Number of active entries.
    int stufenAnzahl() const { return aktivAnzahl; }
    // Active entry i.
    float eintrag(int i) const { return aktivListe[i]; }

private:
    struct Puffer
    {
        float hz[maxEintraege];
        int anzahl = 0;
        double a4Cent = 0.0;
    };
    Puffer puffer[2] = {};
    std::atomic<int32_t> aktuell{0};
    std::atomic<uint32_t> skalaVersion{1};

    float aktivListe[maxEintraege] = {};
    int aktivAnzahl = 0;
    double aktivA4 = 0.0;
    uint32_t uebernommeneVersion = 0;
};

} // namespace glimmet
