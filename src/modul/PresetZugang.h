#pragma once
// The preset and parameter-metadata side every engine with factory presets offers its
// kernel and pages. Engines add it as a second base next to Instrument or Effekt.
#include "host/Instrument.h"

namespace vyxquib
{

class PresetZugang
{
public:
    virtual ~PresetZugang() = default;
    // Number of factory presets.
    virtual int presetAnzahl() = 0;
    // Name of a preset row.
    virtual const char* presetName(int row) = 0;
    // Copy in a buffer of the calling thread, valid until its next call there.
    virtual const PresetInfo* presetInfo(int row) = 0;
    // Sets the parameters of a preset row; rows out of range are ignored.
    virtual void presetLaden(int row) = 0;
    // Row of a parameter id, -1 when unknown.
    virtual int paramIndex(const char* id) = 0;
    // Kind of a parameter row (a ParamArt).
    virtual int paramArt(int i) = 0;
    // Choice labels of a parameter row, null-terminated; null for other kinds.
    virtual const char* const* paramWerte(int i) = 0;
};

// A copy of a preset row with its N values in buffers of the calling thread, valid until
// that thread's next call for the same Modul (a tag type, one per engine). Trivially
// destructible, so thread_local costs no destructor registration on any thread.
template <class Modul, int N>
const PresetInfo* presetKopie(const PresetInfo& q)
{
    thread_local float puffer[N];
    thread_local PresetInfo info;
    for (int i = 0; i < N; ++i) puffer[i] = q.werte[i];
    info = q;
    info.werte = puffer;
    info.anzahl = N;
    return &info;
}

} // namespace vyxquib
