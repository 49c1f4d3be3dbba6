#pragma once
// The drum voice engine: eight tracks of three voices each, run at twice the output rate
// and decimated, mixed with equal-power pan, sympathetic coupling between tracks, a small
// feedback-delay room and a soft output stage. Plain C++; no allocation after vorbereiten.
#include <cstdint>
#include <memory>
#include <vector>
#include "KlangSatz.h"
#include "Stimme.h"

namespace moffra
{

class MoffraStimmen
{
public:
    static constexpr int spuren = 8;
    static constexpr int stimmenJeSpur = 3;
    static constexpr int maxEreignisse = 128;

    // A new engine at 48 kHz with default sounds; buffers come with vorbereiten.
    static std::unique_ptr<MoffraStimmen> erzeugen();

    // Output rate and block length: designs the decimator, sizes the room, then resets.
    void vorbereiten(double rate, int block);
    // Silences every voice, empties the queue, the room and the coupling memory.
    void zuruecksetzen();
    // The global knobs, from the next sample.
    void setzeGlobal(const GlobalSatz& g);
    // Track t's sound; level, pan and coupling act at once, the rest at the next strike.
    void setzeKlang(int t, const KlangSatz& k);
    // Queues a strike at offset inside the coming blocks.
    void schlag(int t, int versatz, float staerke, float platz, uint32_t saat, const SchlagWerte* werte);
    // Queues a choke of track t (an 8 ms fade of its voices).
    void abwuergen(int t, int versatz);
    // Renders n samples into both buffers (overwrites them).
    void rendern(float* links, float* rechts, int n);

    // Sounding voices (for tests and the status).
    int aktiveStimmen() const;
    const KlangSatz& klang(int t) const { return klaenge[t]; }
    const Stimme& stimme(int t, int k) const { return stimmen[t][k]; }

private:
    MoffraStimmen();
    void einreihen(const StimmenEreignis& e);
    void anschlagen(const StimmenEreignis& e);
    void ausblenden(Stimme& v, int laenge);
    float stimmeAusgabe(Stimme& v, const float* neu, int endeNach);
    void raumBerechnen();

    double rate = 48000;
    int block = 512;
    KlangSatz klaenge[spuren];
    GlobalSatz global;
    Stimme stimmen[spuren][stimmenJeSpur];
    StimmenEreignis ereignisse[maxEreignisse];
    int ereignisZahl = 0;
    uint64_t schlagZaehler = 0;
    alignas(32) float letzteSpur[spuren] = {};
    float panCache[spuren], panL[spuren] = {}, panR[spuren] = {};
    float letzteSumme = 0;
    // The 47 taps oldest first, padded with a zero to 48 for the eight-wide sum.
    alignas(32) float dezimator[48] = {};

    // The room's eight delay lines side by side: sample j of line k at raumRing[8 j + k],
    // one write position for all, each line read its own length behind it.
    std::vector<float> raumRing;
    int raumMaske = 0, raumSchreib = 0;
    int raumLaenge[8] = {};
    alignas(32) float raumLp[8] = {}, raumRueck[8] = {};
    float raumSpace = -1;
};

} // namespace moffra
