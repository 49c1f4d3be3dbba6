// Vandril's script finding the instrument after it in chains the real modules report: each
// built instrument is recognised by its own row and takes that row's default pole targets;
// a search over a long parameter list runs in slices; an unknown instrument, an effect or
// an empty chain fall back to the controller poles; a changed chain is searched again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/ModulKatalog.h"
#include "host/VyxProcessor.h"
#include "vandril/VandrilSkript.h"

using vyxvst::JsWert;
using vyxvst::VandrilSkript;

namespace
{
// The script on virtual time, ready, with the chain the kernel would hand it.
struct Skript
{
    Skript()
    {
        s.auswerten("__now=0");
        s.rufe("bang", {});
        bis(600);
    }
    void bis(double ziel)
    {
        while (ms < ziel)
        {
            ms += 2;
            s.laufeBis(ms);
            VandrilSkript::Ernte e;
            if (s.ernten(e))
                fremd += e.fremd;
        }
    }
    // A new chain and the search it starts (the 2000 ms check finds it changed).
    void kette(const std::string& json)
    {
        s.rufe("__kette", {JsWert(json)});
        s.rufe("u_rescan", {});
    }
    std::string js(const std::string& code) { return s.auswerten(code); }
    std::string zielText() { return js("zielText()"); }

    VandrilSkript s{77.0};
    double ms = 0;
    std::string fremd;
};

// The chain entry a module reports to the module before it.
std::string modulJson(const std::string& kennung, int uid)
{
    const auto* def = vyxvst::findeModul(kennung);
    if (def == nullptr || !vyxvst::modulVerfuegbar(*def))
        return {};
    auto p = def->fabrik();
    auto* v = dynamic_cast<vyxvst::VyxProcessor*>(p.get());
    return v ? v->slotJson(uid, true) : std::string();
}

class VandrilErkennung : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { vyxvst::zandrupModuleRegistrieren(); }
};

TEST_F(VandrilErkennung, EachInstrumentIsKnownByItsRowAndGetsItsTargets)
{
    const char* instrumente[] = {"tavrik", "mulvo",   "bruntar", "sefiro",  "stoquin",  "quadrev", "vesk",    "parvex", "glimmet",
                                 "rivolt", "caddrow", "quessa",  "harlune", "grebbin",  "scrivane", "yorvald", "moffra", "cyrrel"};
    Skript l;
    EXPECT_EQ(l.js("Object.keys(INSTRUMENTE).length"), "18");
    for (const char* k : instrumente)
    {
        SCOPED_TRACE(k);
        const std::string json = modulJson(k, 9);
        ASSERT_FALSE(json.empty()) << "not built";
        // Behind an effect, which the search passes over.
        l.kette("[{\"uid\":8,\"name\":\"Lorrow\",\"inst\":0,\"p\":[[0,\"Gain\",0.5]]}," + json + "]");
        l.bis(l.ms + 1500);
        EXPECT_EQ(l.js("instrument.zustand + '|' + instrument.kennung"), std::string("known|") + k);
        EXPECT_EQ(l.js("JSON.stringify(pole.map(function (q) { return q.art === 1 && q.auto === 1 && q.ziel > 0 ? q.on : '-'; }))"),
                  l.js("JSON.stringify(INSTRUMENTE['" + std::string(k) + "'].ziele)"));
        EXPECT_EQ(l.zielText(), l.js("INSTRUMENTE['" + std::string(k) + "'].anzeige") + " \xC2\xB7 4 targets");
        EXPECT_GE(std::stoi(l.js("instrument.wichtig.length")), 4);
    }
}

TEST_F(VandrilErkennung, ALongParameterListIsReadInSlices)
{
    Skript l;
    l.kette("[" + modulJson("grebbin", 4) + "]");
    EXPECT_EQ(l.js("suche !== null"), "true");   // 400 labels do not fit one slice
    l.bis(l.ms + 20);
    EXPECT_EQ(l.js("suche !== null && instrument.zustand"), "none");   // the previous result holds meanwhile
    l.bis(l.ms + 1500);
    EXPECT_EQ(l.js("suche === null && instrument.kennung"), "grebbin");
}

TEST_F(VandrilErkennung, UnknownOrMissingInstrumentsFallBackToControllers)
{
    const struct
    {
        const char* kette;
        const char* zustand;
        const char* text;
    } faelle[] = {
        {"[{\"uid\":3,\"name\":\"Fremd\",\"inst\":1,\"p\":[[0,\"Alpha\",0.1],[1,\"Beta\",0.2]]}]", "unknown", "Unknown instrument"},
        {"[{\"uid\":3,\"name\":\"Lorrow\",\"inst\":0,\"p\":[[0,\"Gain\",0.5]]}]", "none", "No instrument \xC2\xB7 CC"},
        {"[]", "none", "No instrument \xC2\xB7 CC"},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.kette);
        Skript l;
        l.kette("[" + modulJson("tavrik", 2) + "]");
        l.bis(l.ms + 500);
        ASSERT_EQ(l.js("pole[0].art"), "1");
        l.kette(f.kette);
        l.bis(l.ms + 500);
        EXPECT_EQ(l.js("instrument.zustand"), f.zustand);
        EXPECT_EQ(l.zielText(), f.text);
        // The automatic targets go back to their controllers (74, 71, 73, 1) and release the old ones.
        EXPECT_EQ(l.js("pole.map(function (q) { return q.art + ':' + q.cc; }).join(' ')"), "2:74 2:71 2:73 2:1");
        EXPECT_NE(l.fremd.find("frei\t2\t"), std::string::npos) << l.fremd;
    }
}

TEST_F(VandrilErkennung, AChangedChainIsSearchedAgainAndUserPolesStay)
{
    Skript l;
    l.s.rufe("__kette", {JsWert("[" + modulJson("bruntar", 5) + "]")});
    l.bis(l.ms + 2500);   // the 2000 ms check finds the chain
    EXPECT_EQ(l.js("instrument.kennung"), "bruntar");
    l.s.rufe("u_pole", {JsWert(3), JsWert("cc"), JsWert(20)});   // the user's own pole 4
    l.s.rufe("u_pole", {JsWert(3), JsWert("art"), JsWert(2)});
    l.s.rufe("__kette", {JsWert("[" + modulJson("quessa", 6) + "]")});
    l.bis(l.ms + 2500);
    EXPECT_EQ(l.js("instrument.kennung"), "quessa");
    // Targets the machine chose follow the new instrument; the edited pole is the user's.
    EXPECT_EQ(l.js("pole.map(function (q) { return q.art === 1 ? q.on : q.art + ':' + q.cc; }).join('|')"), "Cutoff|Reso|Wave|2:20");
}
} // namespace
