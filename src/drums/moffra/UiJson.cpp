#include "UiJson.h"

#include <cmath>
#include "PatternJson.h"
#include "modul/JsonText.h"

namespace moffra
{

void uiSchreiben(std::string& aus, const juce::var& v)
{
    if (v.isBool())
        aus += (bool) v ? "true" : "false";
    else if (v.isInt() || v.isInt64())
        vyxquib::json::ganz(aus, (long long) (juce::int64) v);
    else if (v.isDouble())
    {
        const double d = v;
        aus += std::isfinite(d) ? moffraseq::kurzZahl(d) : "0";
    }
    else if (v.isString())
        vyxquib::json::text(aus, v.toString().toStdString());
    else if (const auto* feld = v.getArray())
    {
        aus += '[';
        for (int i = 0; i < feld->size(); ++i)
        {
            if (i)
                aus += ',';
            uiSchreiben(aus, feld->getReference(i));
        }
        aus += ']';
    }
    else if (const auto* o = v.getDynamicObject())
    {
        aus += '{';
        bool erstes = true;
        for (const auto& e : o->getProperties())
        {
            if (!erstes)
                aus += ',';
            erstes = false;
            vyxquib::json::text(aus, e.name.toString().toStdString());
            aus += ':';
            uiSchreiben(aus, e.value);
        }
        aus += '}';
    }
    else
        aus += "null";
}

} // namespace moffra
