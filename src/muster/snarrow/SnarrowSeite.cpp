// What snarrow's page shows beside the parameter rows: choice labels and the map's
// bifurcation table, both from this engine so the page never draws another map.
#include "SnarrowBifurkation.h"
#include "SnarrowMotor.h"

namespace vyxmuster
{

const char* const* SnarrowMotor::auswahl(int i)
{
    static const char* const rate[] = {"1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T", nullptr};
    static const char* const uhr[] = {"Sync", "Free", nullptr};
    static const char* const beat[] = {"Off", "1:2", "2:3", "3:4", "1:1", "5:4", "4:3", "3:2", "5:3", "2:1", "5:2", "3:1", "4:1", nullptr};
    static const char* const lock[] = {"Off", "Locked", nullptr};
    switch (i)
    {
        case pRate: return rate;
        case pSync: return uhr;
        case pBeat: return beat;
        case pLock: return lock;
        default: return nullptr;
    }
}

std::string SnarrowMotor::seitenZusatz() { return "\"bif\":" + snarrowBifurkationJson(); }

} // namespace vyxmuster
