#include "MoffraBeispiel.h"

namespace moffra
{

const std::string& beispielMuster()
{
    static const std::string text =
        R"({"format":"vyx-moffra-seq","version":1,"globalLen":0,"nextId":15,"tracks":[)"
        R"({"loopLen":4,"events":[{"id":1,"t":0,"vel":1,"place":0.5,"seed":1390851129},{"id":2,"t":1.5,"vel":0.55,"place":0.5,"seed":4071050725},{"id":3,"t":2,"vel":0.9,"place":0.5,"seed":647892280},{"id":4,"t":3.5,"vel":0.7,"place":0.5,"seed":1695753999}]},)"
        R"({"loopLen":4,"events":[{"id":5,"t":1,"vel":0.9,"place":0.45,"seed":2795742289},{"id":6,"t":2.994,"vel":0.4,"place":0.5,"seed":207388625},{"id":7,"t":3,"vel":0.95,"place":0.5,"seed":311111476}]},)"
        R"({"loopLen":1.75,"events":[{"id":8,"t":0,"vel":0.6,"place":0.2,"seed":3527346213},{"id":9,"t":0.875,"vel":0.4,"place":0.8,"seed":2301595692}]},)"
        R"({"loopLen":3.3333333333333335,"events":[{"id":10,"t":1,"vel":0.8,"place":0.5,"seed":404285458},{"id":11,"t":1.004,"vel":0.5,"place":0.5,"seed":1570621945},{"id":12,"t":2.2,"vel":0.7,"place":0.3,"seed":2503055454}]},)"
        R"({"loopLen":5,"events":[{"id":13,"t":2.5,"vel":0.8,"place":0.5,"seed":249103478},{"id":14,"t":4.25,"vel":0.5,"place":0.5,"seed":3907149205}]}],)"
        R"("ui":{"bpm":120,"tracks":[)"
        R"({"sound":"fremd_gummi_kick","tune":0.38,"body":0.6,"hit":0.7,"material":0.75,"snap":0.5,"form":0.7,"blend":0,"level":0.5,"pan":0.5},)"
        R"({"sound":"fremd_glas_snare","tune":0.45,"body":0.4,"hit":0.7,"material":0.85,"snap":0.8,"form":0.35,"blend":0,"level":0.5,"pan":0.5},)"
        R"({"sound":"fremd_tonaler_hat","tune":0.8,"body":0.2,"hit":0.65,"material":0.55,"snap":0.5,"form":1,"blend":0,"level":0.5,"pan":0.5},)"
        R"({"sound":"fremd_fallende_membran","tune":0.4,"body":0.45,"hit":0.6,"material":0.3,"snap":0.3,"form":1,"blend":0,"level":0.5,"pan":0.5},)"
        R"({"sound":"clap","tune":0.45,"body":0.45,"hit":0.65,"material":0.5,"snap":0.5,"form":0,"blend":0,"level":0.5,"pan":0.5}],"folders":[]}})";
    return text;
}

const std::string& startZustand()
{
    // Written from the example: same loops, sounds and knobs, no hits, no folders.
    static const std::string text = [] {
        std::string s = beispielMuster();
        std::string::size_type a;
        while ((a = s.find("\"events\":[{")) != std::string::npos)
            s.erase(a + 10, s.find("}]", a) + 1 - (a + 10));
        const std::string ordner = ",\"folders\":[]";
        if ((a = s.find(ordner)) != std::string::npos)
            s.erase(a, ordner.size());
        return s;
    }();
    return text;
}

} // namespace moffra
