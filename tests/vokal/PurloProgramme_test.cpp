// Every factory program sings the generated factory sets: finite, audible, within the
// limiter; and the status line names what plays.
#include <gtest/gtest.h>

#include <memory>
#include "PurloFixturen.h"
#include "bibliothek/AudioDatei.h"
#include "support/Messen.h"
#include "support/Rendern.h"
#include "vokal/purlo/Purlo.h"

using namespace vyxquib;
using namespace vyxtest;

namespace
{
// The position is the set's slot. Slot 0 lies directly in the factory folder, so its name is
// empty; the others are subfolders of Presets.
const char* const ordner[9] = { "", "Female", "Male", "Breathy", "Belt", "Vibrato", "Textures", "World", "Speech" };

// The nine factory files, loaded once for the whole program.
struct Werk
{
    std::unique_ptr<vyxbib::GeladeneDatei> dateien[9];
    Werk()
    {
        for (int i = 0; i < 9; ++i)
        {
            dateien[i] = std::make_unique<vyxbib::GeladeneDatei>();
            const std::string p = werkOrdner() + (i == 0 ? std::string() : std::string("/Presets/") + ordner[i]) + "/VYX Purlo Set.wav";
            // ADD_FAILURE works inside a constructor, where ASSERT can't be used. It names the
            // missing file and loading goes on.
            if (!vyxbib::audioDateiLaden(*dateien[i], p, true)) ADD_FAILURE() << p;
        }
    }
    // Passes pointers into dateien, so this object must outlive every engine it fills. The static
    // in werk() sees to that.
    void einsetzen(Purlo& e) const
    {
        for (int i = 0; i < 9; ++i) e.setzeSample(i, &dateien[i]->daten);
    }
};

const Werk& werk()
{
    static const Werk w;
    return w;
}
} // namespace

TEST(PurloProgramme, EveryProgramSingsTheFactorySets)
{
    const std::vector<Note> noten = { { 0, 48, 110, 60000 }, { 0, 64, 100, 60000 }, { 0, 67, 120, 60000 }, { 24000, 72, 127, 24000 } };
    for (int r = 0; r < 70; ++r)
    {
        // A new engine for each program keeps ringing notes and settings of the previous one out
        // of the measurement.
        Purlo e;
        werk().einsetzen(e);
        e.presetLaden(r);
        Spiel s;
        s.noten = noten;
        const auto out = rendern(e, 96000, s);
        SCOPED_TRACE(e.presetName(r));
        EXPECT_TRUE(endlich(out));
        EXPECT_GT(rms(out.l), 1e-3);
        EXPECT_GT(rms(out.r), 1e-3);
        // The ceiling 0.9441 is about -0.5 dBFS; the small addition allows for rounding.
        EXPECT_LE(spitze(out), 0.9441 + 1e-6);
    }
}

TEST(PurloProgramme, StatusNamesTheSetAndHeldKeys)
{
    Purlo e;
    werk().einsetzen(e);
    Spiel s;
    // Length -1 sends no note end. Both keys therefore still count as held in the second status,
    // after a render with no notes of its own.
    s.noten = { { 0, 60, 100, -1 }, { 0, 64, 100, -1 } };
    rendern(e, 2048, s);
    EXPECT_EQ(e.statusText(), "Voices | 349 tones | 48 keys | held 2");
    e.setzeParam(e.paramIndex("satz"), 1);
    e.setzeParam(e.paramIndex("setb"), 2);
    e.setzeParam(e.paramIndex("blend"), 50);
    rendern(e, 48000, {});
    EXPECT_EQ(e.statusText(), "Voices (factory) | 349 tones | 48 keys | B Female | held 2 | no user set yet - click IMPORT");
}
