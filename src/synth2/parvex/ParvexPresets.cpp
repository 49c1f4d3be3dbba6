/*
 * Parses the built-in preset text once, on first use, against the first 18 parameter rows, and
 * serves single presets and an error count from the result.
 */
#include <vector>
#include "ParvexInstrument.h"
#include "modul/PresetText.h"

namespace vyxquib
{
namespace
{
const char* const presetText =
#include "ParvexPresets.inc"
    ;

const PresetText& tabelle()
{
    static const PresetText t = [] {
        // PresetText reads plain 40-byte rows; the table's rows are longer.
        std::vector<ParamInfo> rows;
        for (int i = 0; i < parvexPresetWerte; ++i) rows.push_back(parvexParam(i));
        return PresetText(presetText, rows.data(), parvexPresetWerte, parvexPresetWerte, parvexPresetWerte);
    }();
    return t;
}
} // namespace

const PresetInfo* parvexPreset(int row)
{
    const auto& t = tabelle();
    return (row >= 0 && row < t.zeilen() && row < parvexPresetZahl) ? t.info(row) : nullptr;
}

// A wrong row count adds one to the reader's own errors, so 75 rows without a bad line still give
// 1.
int parvexPresetFehler() { return (int) tabelle().fehler().size() + (tabelle().zeilen() == parvexPresetZahl ? 0 : 1); }

} // namespace vyxquib
