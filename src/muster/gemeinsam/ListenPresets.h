#pragma once
// The finished factory presets of a table-built module: every row complete over the
// parameter defaults, with its phrase as 16 signed bytes and its display name
// "category · name". Built once per process, on the message thread.
#include <cstdint>
#include <string>
#include <vector>
#include "TabellenPreset.h"
#include "host/Instrument.h"

namespace vyxmuster
{

struct ListenPreset
{
    std::string name;
    std::string kategorie;
    std::string anzeige;          // category, " · ", name
    std::vector<float> werte;     // one per parameter
    int8_t muster[16] = {};       // the first 16 phrase values; missing ones 0
    int musterZahl = 0;           // how many the row gave (at most 16)
};

// Builds the rows from zeilen[0 .. zahl) over the defaults of params[0 .. paramZahl).
// An id the parameters lack is reported on stderr as "<wort>-Preset <name>: Parameter
// <id> fehlt" and skipped; values are taken as floats without clamping.
std::vector<ListenPreset> listenPresetsBauen(const char* wort, const TabellenPreset* zeilen, int zahl,
                                             const vyxquib::ParamInfo* params, int paramZahl);

// Row index clamped to the list; 0 for an empty list.
inline int presetIndex(const std::vector<ListenPreset>& l, int i)
{
    if (l.empty() || i < 0) return 0;
    return i >= (int) l.size() ? (int) l.size() - 1 : i;
}

} // namespace vyxmuster
