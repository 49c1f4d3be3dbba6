#pragma once
// Factory presets kept as readable text tables, one preset a line:
//   name | category | description | values
// The values are either all of them in parameter order, separated by blanks, or
// "id=value" pairs over the parameter defaults. Lines starting with '#' are comments.
// Parsed once (on the thread that builds the engine), never on the audio thread.
#include <deque>
#include <string>
#include <string_view>
#include <vector>
#include "host/Instrument.h"
#include "TextZahl.h"

namespace vyxquib
{

class PresetText
{
public:
    // werteZahl: values stored per row (at most paramZahl); anzahl: the count reported.
    PresetText(std::string_view text, const ParamInfo* params, int paramZahl, int werteZahl, int anzahl);

    int zeilen() const { return (int) infos.size(); }
    const PresetInfo* info(int zeile) const { return &infos[(size_t) zeile]; }
    // Lines that could not be read (wrong field count, unknown id, bad number).
    const std::vector<std::string>& fehler() const { return fehlerListe; }

private:
    std::deque<std::string> texte;
    std::deque<std::vector<float>> werte;
    std::vector<PresetInfo> infos;
    std::vector<std::string> fehlerListe;
};

} // namespace vyxquib
