#pragma once
// The records the drum voice engine is driven with: a track's sound, the global knobs,
// a hit's optional offsets and one queued event.
#include <cstdint>

namespace moffra
{

struct KlangSatz
{
    int32_t modell = 1;   // 0 kick, 1 membrane, 2 snare, 3 metal, 4 clap, 5 shaker
    float tune = 0.5f, body = 0.5f, hit = 0.5f, material = 0.5f, snap = 0.5f;
    float frequenz = 0;          // Hz; 0 or less: from tune
    float sampleGewicht = 1;     // carried, not used by the voices
    float anregungsAbzug = 0;    // share taken off the mallet strike
    float level = 1;
    float pan = 0;               // -1 left .. 1 right
    float couple = 1;            // how strongly the other tracks drive this one
    int32_t chokeGruppe = -1;
    float metallTrieb = 0.5f, metallStreuung = 0.5f, metallAbstand = 0.5f;
    float frei = 0.5f;
    float form = 0;
    uint32_t saat = 1;
};
static_assert(sizeof(KlangSatz) == 19 * 4);

struct GlobalSatz
{
    float space = 0, couple = 0, life = 0.5f, reserviert = 0;
};

// Per-hit offsets of the sound.
struct SchlagWerte
{
    float tn = 0, bd = 0, ht = 0, mt = 0, sn = 0, fm = 0, pn = 0;
};

struct StimmenEreignis
{
    int32_t spur = 0;
    int32_t versatz = 0;
    int32_t art = 0;   // 0 strike, 1 choke
    float staerke = 0, platz = 0.5f;
    uint32_t saat = 0;
    bool hatWerte = false;
    SchlagWerte werte;
};

} // namespace moffra
