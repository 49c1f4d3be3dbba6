// What hunvey's page shows beside the parameter rows: choice labels and the ratio sets,
// taken from this engine so the page's curves are the ones it plays.
#include "HunveyMotor.h"
#include "modul/JsonText.h"

namespace vyxmuster
{
namespace
{
const char* const satzNamen[] = {"1:2:4:8", "2:3:4:6", "3:4:6:8", "4:5:6:8", "5:6:7:8", "12:15:20:30", "6:7:8:9", "8:9:10:12",
                                 "3:5:8:13", "1:rt2", "1:phi", "2:pi", "2:e", "1:rt3", "16:17:18:19", "24:25:26:27", nullptr};
}

const char* const* HunveyMotor::auswahl(int i)
{
    static const char* const stimmen[] = {"1", "2", "3", "4", nullptr};
    static const char* const rate[] = {"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32", nullptr};
    static const char* const seite[] = {"Both", "Before", "After", nullptr};
    static const char* const richtung[] = {"Fwd", "Inv", "Rev", "R+I", nullptr};
    switch (i)
    {
        case pVoices: return stimmen;
        case pSet: return satzNamen;
        case pRate: return rate;
        case pSide: return seite;
        case pMode1: case pMode2: case pMode3: case pMode4: return richtung;
        default: return nullptr;
    }
}

std::string HunveyMotor::seitenZusatz()
{
    std::string s = "\"sets\":[";
    for (int k = 0; k < 16; ++k)
    {
        s += k ? ",\n{\"n\":" : "\n{\"n\":";
        vyxquib::json::text(s, satzNamen[k]);
        s += ",\"r\":[";
        for (int i = 0; i < 4; ++i)
        {
            if (i) s += ',';
            vyxquib::json::zahl(s, verhaeltnis(k, i), 9);
        }
        s += "]}";
    }
    s += ']';
    return s;
}

} // namespace vyxmuster
