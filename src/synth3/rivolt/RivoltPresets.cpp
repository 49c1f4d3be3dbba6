// Factory presets, kept as a readable table (RivoltPresets.inc), built once per process.
#include "RivoltInstrument.h"
#include "modul/PresetText.h"

namespace vyxquib::rivolt
{
namespace
{
#include "RivoltPresets.inc"

PresetText lesen()
{
    // The reader walks plain ParamInfo rows; the table's rows are longer.
    ParamInfo zeilen[paramZahl];
    for (int i = 0; i < paramZahl; ++i) zeilen[i] = parameter[i];
    return PresetText(rivoltPresetText, zeilen, paramZahl, presetWerte, presetWerte);
}

const PresetText& tabelle()
{
    static const PresetText t = lesen();
    return t;
}

// A row that keeps every default, for an index the table does not hold.
const PresetInfo& leereZeile()
{
    static const float werte[presetWerte] = {};
    static const PresetInfo z{"", "", "", werte, 0};
    return z;
}
} // namespace

const PresetInfo& preset(int zeile)
{
    const auto& t = tabelle();
    return zeile >= 0 && zeile < t.zeilen() ? *t.info(zeile) : leereZeile();
}

int presetFehler() { return (int) tabelle().fehler().size(); }

} // namespace vyxquib::rivolt
