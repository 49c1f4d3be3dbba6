// tesselk's face towards its page: the choice labels of its rows and the tiling table
// the page's pickers and coverage numbers move through.
#include <array>
#include "TesselkMotor.h"
#include "TesselkParkett.h"
#include "modul/JsonText.h"

namespace vyxmuster
{

// A label's place is the parameter value minus the row's minimum, so fillreg's -2 finds the first
// entry. The lists need one label per value of their rows in zeilenTabelle, or the page would show
// the wrong name.
const char* const* TesselkMotor::auswahl(int i)
{
    static const char* const rate[] = {"1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4T", "1/4", nullptr};
    static const char* const mirror[] = {"Off", "On", nullptr};
    static const char* const build[] = {"Off", "1", "2", "3", "4", "5", "6", "7", "8", nullptr};
    static const char* const fillreg[] = {"-2 oct", "-1 oct", "0 oct", "+1 oct", "+2 oct", nullptr};
    static const char* const roles[] = {"Spread", "Reverse", "Root", "Shuffle", "Pairs", nullptr};
    static const char* const out[] = {"MPE", "Channels", "Single", nullptr};
    switch (i)
    {
        case pTiling:
        {
            static const auto namen = []
            {
                // One place more than there are tilings, and all start as null, so the last one
                // ends the list. The array is static because callers keep only a pointer into it.
                std::array<const char*, parkettZahl + 1> n{};
                for (int k = 0; k < parkettZahl; ++k)
                    n[(size_t) k] = parkett(k).name;
                return n;
            }();
            return namen.data();
        }
        case pRate: return rate;
        case pMirror: return mirror;
        case pBuild: return build;
        case pFillreg: return fillreg;
        case pRoles: return roles;
        case pOut: return out;
        default: return nullptr;
    }
}

// Gives a bare member without outer braces, for the caller to place inside an object.
std::string TesselkMotor::seitenZusatz()
{
    using namespace vyxquib;
    auto liste = [](std::string& s, const int32_t* w, int n)
    {
        s += '[';
        for (int i = 0; i < n; ++i)
        {
            if (i) s += ',';
            json::ganz(s, w[i]);
        }
        s += ']';
    };
    std::string s = "\"tilings\":[";
    for (int i = 0; i < parkettZahl; ++i)
    {
        const Parkett& p = parkett(i);
        s += i ? ",\n{\"name\":" : "\n{\"name\":";
        json::text(s, p.name);
        s += ",\"art\":";
        json::ganz(s, p.art);
        s += ",\"n\":";
        json::ganz(s, p.n);
        s += ",\"nv\":";
        json::ganz(s, p.nv);
        s += ",\"A\":";
        // The arrays have fixed sizes, so aZahl and nv say how many entries count; the places
        // behind them must not reach the page as pulses or voices.
        liste(s, p.a, p.aZahl);
        s += ",\"k\":";
        liste(s, p.k, p.nv);
        s += ",\"b\":";
        liste(s, p.b, p.nv);
        s += '}';
    }
    s += ']';
    return s;
}

} // namespace vyxmuster
