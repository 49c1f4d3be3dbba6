/*
 * Drives VyxProcessor and VyxFloat the way a host does and compares what the host sees with what
 * the kernel was given. A test builds a processor around a recording kernel, calls prepareToPlay,
 * sets values, programs or MIDI, runs blocks, and then reads the kernel's logs or the returned
 * audio. The kernel belongs to the processor, so raw kernel pointers are good only while that
 * processor lives. State tests work on the raw chunk bytes, either saved by one processor or put
 * together by ChunkBauer, and check that a refused chunk leaves no trace.
 */
#include <gtest/gtest.h>
#include <bit>
#include <limits>
#include <cmath>
#include <cstring>
#include "ChunkBauer.h"
#include "TestKerne.h"
#include "host/KernSeitenwert.h"
#include "host/VyxProcessor.h"

using namespace vyxvst;
using vyxtest::ChunkBauer;
using vyxtest::ParameterKern;

namespace
{
// Builds a processor from a module id and a kernel factory. The display name contains quotes
// except for "lorrow", so the name and JSON tests also cover escaping.
std::unique_ptr<VyxProcessor> machen(const std::string& kennung, std::function<std::unique_ptr<Kern>()> f,
                                     bool instrument = true, ProgrammTrimm trimm = {})
{
    GeraetInfo info;
    info.kernFabrik = std::move(f);
    // A description is attached only when there is a trim; otherwise info.beschreibung keeps its
    // default.
    if (trimm)
    {
        auto merkmale = std::make_shared<ModulBeschreibung>();
        merkmale->programmTrimm = std::move(trimm);
        info.beschreibung = merkmale;
    }
    info.kennung = kennung;
    info.anzeigeName = kennung == "lorrow" ? "Lorrow" : "Test \"Name\"";
    info.istInstrument = instrument;
    return std::make_unique<VyxProcessor>(info);
}

// Copies the saved state into a vector, so two states can be compared byte for byte after the
// processor has moved on.
std::vector<uint8_t> zustand(VyxProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation(m);
    const auto* d = static_cast<const uint8_t*>(m.getData());
    return {d, d + m.getSize()};
}
} // namespace

TEST(VyxFloat, Umrechnungen)
{
    struct Fall { vyxquib::ParamInfo info; bool ganz; float setze; float erwartet; };
    // The numbers in each info are minimum, maximum, default and skew. A whole-number parameter
    // clamps and rounds: 7.6 ends at 7 and 2.5 at 3. NaN and infinity leave a fresh parameter at
    // its default, and a skew of -3 must not stop -5 from clamping to -1.
    const Fall faelle[] = {
        {{"a", "A", 0.0f, 7.0f, 2.0f, 1.0f, ""}, true, 7.6f, 7.0f},
        {{"a", "A", 0.0f, 7.0f, 2.0f, 1.0f, ""}, true, NAN, 2.0f},
        {{"a", "A", 0.0f, 7.0f, 2.0f, 1.0f, ""}, true, 2.5f, 3.0f},
        {{"b", "B", -1.0f, 1.0f, 0.0f, 0.0f, ""}, false, INFINITY, 0.0f},
        {{"b", "B", -1.0f, 1.0f, 0.0f, -3.0f, ""}, false, -5.0f, -1.0f},
        {{"c", "C", 2.0f, 2.0f, 2.0f, 1.0f, ""}, false, 9.0f, 2.0f},    // degenerate range
    };
    for (const auto& f : faelle)
    {
        VyxFloat p(f.info, f.ganz);
        p.setzeWert(f.setze);
        EXPECT_FLOAT_EQ(p.wertLesen(), f.erwartet) << f.info.id << " " << f.setze;
        // The degenerate range 2 to 2 has zero width, so a plain (value - min) / (max - min) would
        // divide by zero; the normalised value must still be finite.
        EXPECT_TRUE(std::isfinite(p.getValue()));
        EXPECT_TRUE(std::isfinite(p.getDefaultValue()));
    }
    // The skew acts as a root towards the normalised value: 25 of 100 is 0.25, its square root is
    // 0.5, and 0.5 squared times 100 gives 25 back.
    VyxFloat schief({"s", "S", 0.0f, 100.0f, 25.0f, 2.0f, "Hz"}, false);
    EXPECT_FLOAT_EQ(schief.getValue(), 0.5f);
    EXPECT_FLOAT_EQ(schief.zuBereich(0.5f), 25.0f);
    VyxFloat gross({"g", "G", 0.0f, 1000.0f, 123.456f, 1.0f, ""}, false);
    // Typed text is a value in the parameter's range, not a normalised one: 500 of 1000 gives 0.5,
    // and 5000 is clamped to 1.
    EXPECT_FLOAT_EQ(gross.getValueForText("500"), 0.5f);
    EXPECT_FLOAT_EQ(gross.getValueForText("5000"), 1.0f);
    // A whole-number parameter from 0 to 1 counts as a switch: boolean, two steps, and words
    // instead of digits.
    VyxFloat schalter({"t", "T", 0.0f, 1.0f, 0.0f, 1.0f, ""}, true);
    EXPECT_TRUE(schalter.isBoolean());
    EXPECT_EQ(schalter.getNumSteps(), 2);
    EXPECT_EQ(schalter.getText(1.0f, 4), "On");
}

// The host's text of a value reads as the page shows it, unit included, and reads back.
TEST(VyxFloat, TextWieAufDerSeite)
{
    // The nullptr ends the label list, so a value of 3 has no label and falls back to its digits.
    static const char* const formen[] = {"Sine", "Saw", "Square", nullptr};
    struct Fall { vyxquib::ParamInfo info; bool ganz; bool mitAuswahl; float wert; const char* text; };
    // Continuous values show three significant digits, such as 12.3, -4.00 and 50.0. With a "%"
    // unit, ranges reaching 1 are shown times 100, so -0.255 reads "-25.5 %", while the range up
    // to 200 is printed as it stands.
    const Fall faelle[] = {
        {{"f", "F", 20.0f, 20000.0f, 440.0f, 1.0f, "Hz"}, false, false, 440.0f, "440 Hz"},
        {{"f", "F", 0.0f, 100.0f, 12.345f, 1.0f, "Hz"}, false, false, 12.345f, "12.3 Hz"},
        {{"g", "G", -24.0f, 24.0f, -4.0f, 1.0f, "dB"}, false, false, -4.0f, "-4.00 dB"},
        {{"m", "M", 0.0f, 1.0f, 1.0f, 1.0f, "%"}, false, false, 1.0f, "100 %"},
        {{"m", "M", -1.0f, 1.0f, -0.255f, 1.0f, "%"}, false, false, -0.255f, "-25.5 %"},
        {{"p", "P", 0.0f, 200.0f, 50.0f, 1.0f, "%"}, false, false, 50.0f, "50.0 %"},    // already percent
        {{"o", "O", -2.0f, 2.0f, 1.0f, 1.0f, "oct"}, true, false, 1.0f, "1 oct"},
        {{"w", "W", 0.0f, 2.0f, 1.0f, 1.0f, ""}, true, true, 1.0f, "Saw"},
        {{"w", "W", 0.0f, 3.0f, 3.0f, 1.0f, ""}, true, true, 3.0f, "3"},                // past the labels
        {{"e", "E", 0.0f, 1.0f, 1.0f, 1.0f, ""}, true, false, 1.0f, "On"},              // a switch
    };
    for (const auto& f : faelle)
    {
        VyxFloat p(f.info, f.ganz);
        if (f.mitAuswahl)
            p.auswahlSetzen(formen);
        const float n = p.zuNormal(f.wert);
        EXPECT_EQ(p.getText(n, 16), f.text) << f.info.id;
        // The text is rounded, so reading it back may miss slightly: 12.345 returns as 12.3, off
        // by 0.045 where 0.006 of the range 100 allows 0.6.
        EXPECT_NEAR(p.zuBereich(p.getValueForText(f.text)), p.zuBereich(n), 0.006f * (f.info.max - f.info.min)) << f.text;
        EXPECT_EQ(p.getLabel(), "") << "the unit is in the text";
    }
    VyxFloat w({"w", "W", 0.0f, 2.0f, 0.0f, 1.0f, ""}, true);
    w.auswahlSetzen(formen);
    // Labels are matched without regard to case: "square" finds "Square" at index 2.
    EXPECT_FLOAT_EQ(w.zuBereich(w.getValueForText("square")), 2.0f);
}

// A kernel that is no leader exposes just its own parameters. For a leader, three host parameters
// are slotted in before kernel parameter 27, so 30 become 33 and every kernel parameter from 27 on
// sits three places later in the host's list.
TEST(VyxProcessor, ProgrammeUndLeiterParameter)
{
    auto p = machen("mulvo", [] { return std::make_unique<ParameterKern>(4); });
    EXPECT_EQ(p->getNumPrograms(), 1);
    EXPECT_EQ(p->getProgramName(0), "Default");
    EXPECT_EQ(p->getName(), "VYX Test \"Name\"");
    EXPECT_DOUBLE_EQ(p->getTailLengthSeconds(), 10.0);
    EXPECT_EQ(p->getParameters().size(), 4);

    GeraetInfo info;
    info.kernFabrik = [] {
        auto k = std::make_unique<ParameterKern>(30);
        k->leiter = true;
        return std::unique_ptr<Kern>(std::move(k));
    };
    info.kennung = "colvane";
    info.anzeigeName = "Colvane";
    auto merkmale = std::make_shared<ModulBeschreibung>();
    merkmale->seitenketteEingang = true;
    merkmale->leiterParameterVor = 27;
    info.beschreibung = merkmale;
    auto c = std::make_unique<VyxProcessor>(info);
    const auto& ps = c->getParameters();
    ASSERT_EQ(ps.size(), 33);
    EXPECT_EQ(ps[26]->getName(100), "Param 26");
    EXPECT_EQ(ps[27]->getName(100), "Follow");
    EXPECT_EQ(ps[28]->getName(100), "Root");
    EXPECT_EQ(ps[29]->getName(100), "Tessick Channel");
    EXPECT_EQ(ps[30]->getName(100), "Param 27");
    EXPECT_EQ(c->getBusCount(true), 1);
    // The side-chain input exists as a bus but stays off until the host enables it.
    EXPECT_FALSE(c->getBus(true, 0)->isEnabledByDefault());
    // The root is clamped to the twelve choices 0 to 11, not wrapped: 15 becomes 11 and not 3, and
    // -2 becomes 0.
    c->setzeGrundton(15);
    EXPECT_EQ(c->grundtonParam->getIndex(), 11);
    c->setzeGrundton(-2);
    EXPECT_EQ(c->grundtonParam->getIndex(), 0);
}

TEST(VyxProcessor, ProgrammwahlUndTrimm)
{
    // The test keeps this pointer to look inside the kernel, while the factory below wraps the
    // same object in a unique_ptr. The factory may therefore run only once, and roh must not be
    // used after p is gone.
    auto* roh = new ParameterKern(3, true);
    roh->ids[1] = "gain";
    // The info takes its id from the string in ids, so it has to be set again after that string
    // changes.
    roh->infos[1].id = roh->ids[1].c_str();
    roh->infos[1].min = -10.0f;
    roh->presets.assign(40, {1.0f, 2.0f});
    roh->presets[33] = {1.0f, -8.0f, NAN};
    roh->presets[34] = {1.0f, 3.0f};
    roh->presetNamen.assign(40, "P");
    // A trim like lorrow's: program 33 cut by 4.8 on "gain" only.
    const ProgrammTrimm trimm = [](int programm, const char* id)
    { return programm == 33 && std::string(id) == "gain" ? -4.8f : 0.0f; };
    auto p = machen("lorrow", [roh] { return std::unique_ptr<Kern>(roh); }, false, trimm);
    p->setzeParameterWert(2, 7.0f, false);
    p->setCurrentProgram(33);
    EXPECT_FLOAT_EQ(p->parameterWert(1), -10.0f);   // -8 - 4.8, clamped
    EXPECT_FLOAT_EQ(p->parameterWert(2), 7.0f);     // NaN leaves it alone
    // The kernel gets the trimmed and clamped value at the selection itself, without a block in
    // between. This being the last entry also shows that the NaN for parameter 2 was not passed
    // on.
    EXPECT_EQ(roh->gesetzt.back(), (std::pair<int, float>{1, -10.0f}));
    p->setCurrentProgram(34);
    EXPECT_FLOAT_EQ(p->parameterWert(1), 3.0f);
    // There are 40 programs, 0 to 39, so 40 is the first index past the end. Neither it nor -1 may
    // reach the kernel or move the current program from 34.
    const auto vorher = roh->gewaehlt.size();
    p->setCurrentProgram(40);
    p->setCurrentProgram(-1);
    EXPECT_EQ(roh->gewaehlt.size(), vorher);
    EXPECT_EQ(p->getCurrentProgram(), 34);
    EXPECT_EQ(p->getProgramName(99), "");
}

// A host that re-selects the loaded program right after restoring a state must not
// overwrite what the state restored; a different program, or the same one after the
// next block, is applied as usual.
TEST(VyxProcessor, ProgrammwahlNachZustandBehaeltGeladenes)
{
    auto* roh = new ParameterKern(2);
    roh->presets.assign(3, {4.0f, 5.0f});
    roh->presetNamen.assign(3, "P");
    auto p = machen("glebra", [roh] { return std::unique_ptr<Kern>(roh); });
    p->prepareToPlay(48000.0, 64);
    p->setCurrentProgram(2);
    // Moves the value away from the 4 of program 2, so that applying the program again would show
    // up as 4 in place of 9.
    p->setzeParameterWert(0, 9.0f, false);
    roh->zustandText = "eigene Linie";
    const auto gespeichert = zustand(*p);
    // Cleared so that the text found later can only have come from the saved state.
    roh->zustandText.clear();

    p->setStateInformation(gespeichert.data(), (int) gespeichert.size());
    // Counted after the load, so the checks below measure only the program calls that follow it.
    const auto gewaehlt = roh->gewaehlt.size();
    p->setCurrentProgram(2);
    EXPECT_EQ(roh->gewaehlt.size(), gewaehlt) << "the re-selection reached the kernel";
    EXPECT_FLOAT_EQ(p->parameterWert(0), 9.0f);
    EXPECT_EQ(roh->zustandText, "eigene Linie");

    p->setCurrentProgram(1);   // another program is a real choice
    EXPECT_EQ(roh->gewaehlt.size(), gewaehlt + 1);
    EXPECT_FLOAT_EQ(p->parameterWert(0), 4.0f);

    p->setStateInformation(gespeichert.data(), (int) gespeichert.size());
    juce::AudioBuffer<float> b(2, 64);
    juce::MidiBuffer m;
    p->processBlock(b, m);
    p->setCurrentProgram(2);   // after a block it is the user's choice again
    // The count rises by exactly one over the previous check, so neither the second load nor the
    // block selects a program on the kernel; only the call after the block does.
    EXPECT_EQ(roh->gewaehlt.size(), gewaehlt + 2);
    EXPECT_FLOAT_EQ(p->parameterWert(0), 4.0f);
}

// Pins the chunk byte for byte, then loads it into a second processor that must save the same
// bytes again. Any change to the order, width or encoding of a field fails here, even when saving
// and loading still agree with each other.
TEST(VyxProcessor, ZustandGoldenUndRundreise)
{
    auto p = machen("mulvo", [] {
        auto k = std::make_unique<ParameterKern>(2);
        k->leiter = true;
        k->zustandText = "abc";
        return std::unique_ptr<Kern>(std::move(k));
    });
    p->setzeParameterWert(1, 2.5f, false);
    p->setzeGrundton(4);
    *p->kanalParam = 2;
    ChunkBauer erwartet;
    // After the module id and one more number comes the parameter count, then id and value pairs
    // with each float stored as its raw bits, so no precision is lost. The tail is the root 4, the
    // kernel's text, the channel 2 and, behind the tag, the editor size 100.
    erwartet.tag("VYXV").i32(1).text("mulvo").i32(0).i32(2)
        .text("p0").i32(std::bit_cast<int32_t>(1.0f)).text("p1").i32(std::bit_cast<int32_t>(2.5f))
        .i32(1).i32(1).i32(4).text("abc").i32(2).tag("UIGR").i32(100);
    const auto bytes = zustand(*p);
    EXPECT_EQ(bytes, erwartet.b);

    auto q = machen("mulvo", [] {
        auto k = std::make_unique<ParameterKern>(2);
        k->leiter = true;
        return std::unique_ptr<Kern>(std::move(k));
    });
    // frisch holds until a state has really been loaded; the refused chunks in the next two tests
    // leave it set.
    EXPECT_TRUE(q->frisch.load());
    q->setStateInformation(bytes.data(), (int) bytes.size());
    EXPECT_FALSE(q->frisch.load());
    EXPECT_EQ(zustand(*q), bytes);
    auto* k = static_cast<ParameterKern*>(q->kernel());
    // The kernel receives loaded values through its own load path, in index order and once each.
    EXPECT_EQ(k->geladen, (std::vector<std::pair<int, float>>{{0, 1.0f}, {1, 2.5f}}));
}

// Each case loads one chunk into a new processor. Out-of-range settings are clamped and the chunk
// still counts as loaded, while a malformed or foreign chunk is refused whole and leaves the
// defaults and frisch alone.
TEST(VyxProcessor, ZustandsFaelle)
{
    auto machLeiter = [] {
        return machen("mulvo", [] {
            auto k = std::make_unique<ParameterKern>(2);
            k->leiter = true;
            return std::unique_ptr<Kern>(std::move(k));
        });
    };
    struct Fall { const char* name; ChunkBauer c; int ui; int kanal; int grund; float p1; bool frisch; };
    // Builds a well-formed chunk whose only parameter is p1 with a NaN value, so the cases vary
    // just the channel, the root and the editor size.
    auto basis = [](int kanal, int grund, int ui) {
        ChunkBauer c;
        c.tag("VYXV").i32(1).text("mulvo").i32(5).i32(1).text("p1").i32(std::bit_cast<int32_t>(NAN))
            .i32(1).i32(1).i32(grund).text("").i32(kanal).tag("UIGR").i32(ui);
        return c;
    };
    std::vector<Fall> faelle;
    // Below and above the limits: size 30 becomes 50, channel 7 becomes 3 and root -1 becomes 0.
    faelle.push_back({"klemmen", basis(7, -1, 30), 50, 3, 0, 1.0f, false});
    // The opposite ends: size 250 becomes 200, channel -3 becomes 0 and root 99 becomes 11.
    faelle.push_back({"gross", basis(-3, 99, 250), 200, 0, 11, 1.0f, false});
    {
        ChunkBauer c;
        // Tag, number and the zero-ended "mu" come to 4 + 4 + 3 = 11 bytes.
        c.tag("VYXV").i32(1).text("mu");   // 15 bytes or fewer: ignored
        faelle.push_back({"kurz", c, 100, 0, 0, 1.0f, true});
    }
    {
        ChunkBauer c = basis(1, 1, 100);
        // The id starts at byte 8, so byte 10 is its third letter and "mulvo" turns into "muxvo".
        c.b[10] = 'x';   // another module's id
        faelle.push_back({"fremd", c, 100, 0, 0, 1.0f, true});
    }
    {
        ChunkBauer c;
        // Long enough at 26 bytes to pass the length check, so it is the count of -7 itself that
        // must be refused.
        c.tag("VYXV").i32(1).text("mulvo").i32(0).i32(-7).i32(1);
        faelle.push_back({"negative Anzahl", c, 100, 0, 0, 1.0f, true});
    }
    {
        ChunkBauer c;
        // Announces three pairs but stops after the second name. The complete pair p1 = 4 comes
        // first and still must not be applied, which is why 1 is expected.
        c.tag("VYXV").i32(1).text("mulvo").i32(0).i32(3).text("p1").i32(std::bit_cast<int32_t>(4.0f)).text("p0");
        faelle.push_back({"abgeschnitten", c, 100, 0, 0, 1.0f, true});
    }
    for (auto& f : faelle)
    {
        auto p = machLeiter();
        p->setStateInformation(f.c.b.data(), f.c.groesse());
        EXPECT_EQ(p->uiGroesse.load(), f.ui) << f.name;
        EXPECT_EQ(p->kanalParam->getIndex(), f.kanal) << f.name;
        EXPECT_EQ(p->grundtonParam->getIndex(), f.grund) << f.name;
        EXPECT_FLOAT_EQ(p->parameterWert(1), f.p1) << f.name;   // NaN keeps the value, here the default
        EXPECT_EQ(p->frisch.load(), f.frisch) << f.name;
        EXPECT_EQ(p->getCurrentProgram(), 0) << f.name;
    }
}

// A chunk cut anywhere changes nothing: no value, program, leader setting, size or kernel
// text; and a value that is no number keeps the parameter's own, the rest of the chunk loads.
TEST(VyxProcessor, AbgeschnittenerZustandAendertNichts)
{
    // Returns a factory, so source and target get kernels alike except for their text, and the
    // text shows whose state is in force.
    auto kern = [](const std::string& text)
    {
        return [text]
        {
            auto k = std::make_unique<ParameterKern>(3);
            k->leiter = true;
            k->zustandText = text;
            k->presets = {{1.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 2.0f}};
            k->presetNamen = {"a", "b"};
            return std::unique_ptr<Kern>(std::move(k));
        };
    };
    auto quelle = machen("mulvo", kern("gut"));
    quelle->setCurrentProgram(1);
    quelle->setzeParameterWert(0, 2.5f, false);
    quelle->setzeParameterWert(1, 7.0f, false);
    quelle->setzeParameterWert(2, 9.5f, false);
    quelle->setzeGrundton(5);
    *quelle->kanalParam = 2;
    quelle->uiGroesse.store(150);
    const auto gut = zustand(*quelle);

    auto ziel = machen("mulvo", kern("alt"));
    ziel->setzeParameterWert(0, 4.0f, false);
    ziel->setzeParameterWert(1, 3.0f, false);
    ziel->setzeGrundton(2);
    const auto vorher = zustand(*ziel);
    auto* k = static_cast<ParameterKern*>(ziel->kernel());
    // A hand-made chunk may end after the kernel's text or after the channel: those load.
    const size_t nachText = gut.size() - 12, nachKanal = gut.size() - 8;
    // Starts at 16 because chunks of 15 bytes or fewer are ignored by their length alone.
    for (size_t laenge = 16; laenge < gut.size(); ++laenge)
    {
        ziel->setStateInformation(gut.data(), (int) laenge);
        if (laenge == nachText || laenge == nachKanal)
        {
            // These two cuts load what they contain: the channel is 2 only when the cut comes
            // after it, and the editor size, which is missing in both, stays at 100.
            EXPECT_EQ(k->zustandText, "gut") << laenge;
            EXPECT_EQ(ziel->kanalParam->getIndex(), laenge == nachKanal ? 2 : 0) << laenge;
            EXPECT_EQ(ziel->uiGroesse.load(), 100) << laenge;
            // The target has now taken the good state, so a fresh one replaces it and is brought
            // back to vorher. That load clears frisch and fills geladen, so both are reset, and k
            // must be fetched again because the old kernel goes away with the swapped-out
            // processor.
            auto frischesZiel = machen("mulvo", kern("alt"));
            ziel.swap(frischesZiel);
            ziel->setStateInformation(vorher.data(), (int) vorher.size());
            ziel->frisch.store(true);
            k = static_cast<ParameterKern*>(ziel->kernel());
            k->geladen.clear();
            continue;
        }
        // Comparing the complete saved state catches any single field that was applied before the
        // cut was noticed.
        ASSERT_EQ(zustand(*ziel), vorher) << "cut at " << laenge << " of " << gut.size();
        ASSERT_TRUE(ziel->frisch.load()) << laenge;
        ASSERT_TRUE(k->geladen.empty()) << laenge;
    }

    // The second value's bits become NaN: p1 keeps 3, everything else is the good chunk's.
    auto mitNan = gut;
    // Tag 4, number 4, "mulvo" with its zero 6, two numbers 8, "p0" 3, its value 4 and "p1" 3 add
    // up to 32, where the value of p1 starts. The check below looks 3 bytes back for the name, so
    // a changed layout fails there and not in a confusing way later.
    const size_t stelle = 4 + 4 + 6 + 4 + 4 + 3 + 4 + 3;
    ASSERT_EQ(std::memcmp(mitNan.data() + stelle - 3, "p1", 3), 0);
    const int32_t nan = std::bit_cast<int32_t>(std::numeric_limits<float>::quiet_NaN());
    std::memcpy(mitNan.data() + stelle, &nan, 4);
    ziel->setStateInformation(mitNan.data(), (int) mitNan.size());
    EXPECT_FLOAT_EQ(ziel->parameterWert(0), 2.5f);
    EXPECT_FLOAT_EQ(ziel->parameterWert(1), 3.0f);
    EXPECT_FLOAT_EQ(ziel->parameterWert(2), 9.5f);
    // Index 1 is missing: the kernel is not told about a value that was not taken over.
    EXPECT_EQ(k->geladen, (std::vector<std::pair<int, float>>{{0, 2.5f}, {2, 9.5f}}));
    EXPECT_EQ(k->zustandText, "gut");
    EXPECT_EQ(ziel->getCurrentProgram(), 1);
    EXPECT_EQ(ziel->uiGroesse.load(), 150);

    ziel->setStateInformation(gut.data(), (int) gut.size());
    EXPECT_EQ(zustand(*ziel), gut);
}

// Both the module name and the parameter id need quotes and backslashes escaped for the page to
// parse the text. Values are normalised with six decimals: in the range 0 to 10 the default 1
// gives 0.100000 and 5 gives 0.500000.
TEST(VyxProcessor, SlotJson)
{
    auto p = machen("mulvo", [] {
        auto k = std::make_unique<ParameterKern>(2);
        k->ids[1] = "a\"b\\c";
        k->infos[1].id = k->ids[1].c_str();
        return std::unique_ptr<Kern>(std::move(k));
    });
    p->setzeParameterWert(1, 5.0f, false);
    EXPECT_EQ(p->slotJson(7), "{\"uid\":7,\"name\":\"Test \\\"Name\\\"\",\"inst\":1,\"p\":[[0,\"p0\",0.100000],[1,\"a\\\"b\\\\c\",0.500000]]}");
}

TEST(VyxProcessor, UeberlagerungGleitetUndEndet)
{
    auto p = machen("mulvo", [] { return std::make_unique<ParameterKern>(1); });
    auto* k = static_cast<ParameterKern*>(p->kernel());
    // 240 samples at 48 kHz are 5 ms, which is exactly one time constant of the glide.
    p->prepareToPlay(48000.0, 240);
    juce::AudioBuffer<float> b(2, 240);
    juce::MidiBuffer m;
    p->processBlock(b, m);
    EXPECT_EQ(k->gesetzt.back(), (std::pair<int, float>{0, 1.0f}));
    p->setzeUeberlagerung(0, 1.7);   // stored as 1.0
    // Twenty time constants leave about 2e-9 of the distance, below what the float comparison can
    // tell apart. The kernel then has the normalised 1.0 as 10 in its range.
    for (int i = 0; i < 20; ++i)
        p->processBlock(b, m);
    EXPECT_FLOAT_EQ(k->gesetzt.back().second, 10.0f);
    // An override goes to the kernel only; the value the host sees and saves stays as it was.
    EXPECT_FLOAT_EQ(p->parameterWert(0), 1.0f);
    // One block of 5 ms moves 1 - 1/e of the way.
    p->setzeUeberlagerung(0, 0.0);
    p->processBlock(b, m);
    // One time constant from 10 towards 0 leaves 10 / e, about 3.68.
    EXPECT_NEAR(k->gesetzt.back().second, 10.0f * std::exp(-1.0f), 0.01f);
    // NaN removes the override, and the next block takes the kernel straight back to the
    // parameter's value 1 without a glide.
    p->setzeUeberlagerung(0, NAN);
    p->processBlock(b, m);
    EXPECT_FLOAT_EQ(k->gesetzt.back().second, 1.0f);
    p->setzeUeberlagerung(5, 0.5);   // invalid index: ignored
}

// An override glides on the module's own clock, not once per host block: set before the
// first block, it gives the same samples in every block size, at the kernel's rate and
// converting, for an instrument and for an effect.
TEST(VyxProcessor, UeberlagerungGleitetInJederBlockgroesse)
{
    struct Fall { double rate; bool effekt; };
    const Fall faelle[] = {{48000.0, false}, {44100.0, false}, {48000.0, true}, {44100.0, true}};
    const auto rendern = [](const Fall& f, int block) {
        auto p = machen(f.effekt ? "lorrow" : "harlune",
                        [&f] { return std::make_unique<vyxtest::PegelKern>(f.effekt); }, !f.effekt);
        p->prepareToPlay(f.rate, block);
        p->setzeUeberlagerung(0, 0.9);
        std::vector<float> aus;
        juce::MidiBuffer m;
        for (int s = 0; s < 4000; s += block)
        {
            // The last buffer is cut to what remains, so each block size renders exactly 4000
            // samples: blocks of 2048 end with one of 1952, blocks of 333 with one of 4.
            juce::AudioBuffer<float> b(2, std::min(block, 4000 - s));
            b.clear();
            p->processBlock(b, m);
            aus.insert(aus.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
        }
        return aus;
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(std::string(f.effekt ? "effect" : "instrument") + " at " + std::to_string((int) f.rate));
        const auto referenz = rendern(f, 512);
        // Makes sure the glide really got near 0.9; otherwise equal silence in all renders would
        // pass the comparison below.
        EXPECT_GT(referenz.back(), 0.85f);
        for (const int block : {64, 333, 2048})
            EXPECT_TRUE(rendern(f, block) == referenz) << "blocks of " << block;
    }
}

// Each new value reaches the kernel in the next block, once, however it was set and however
// many quiet blocks came before; a block without one sends nothing.
TEST(VyxProcessor, NeueWerteKommenGenauEinmalAn)
{
    auto p = machen("mulvo", [] { return std::make_unique<ParameterKern>(3); });
    auto* k = static_cast<ParameterKern*>(p->kernel());
    p->prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> b(2, 64);
    juce::MidiBuffer m;
    p->processBlock(b, m);
    // The first block after preparing sends every parameter once, so it is run here to keep those
    // out of the cases.
    EXPECT_EQ(k->gesetzt.size(), 3u);
    using Liste = std::vector<std::pair<int, float>>;
    struct Fall { const char* wie; std::function<void()> setzen; Liste erwartet; };
    // The cases share one processor and build on each other: the repeated 4 is quiet only because
    // the editor case set it, and preparing again resends everything, including the values left by
    // the two cases before.
    const Fall faelle[] = {
        {"nothing new", [] {}, {}},
        {"editor", [&] { p->setzeParameterWert(1, 4.0f, true); }, {{1, 4.0f}}},
        {"automation", [&] { p->parameterAn(2)->setValue(0.5f); }, {{2, 5.0f}}},
        {"the same value again", [&] { p->setzeParameterWert(1, 4.0f, false); }, {}},
        {"prepared again", [&] { p->prepareToPlay(48000.0, 64); }, {{0, 1.0f}, {1, 4.0f}, {2, 5.0f}}},
    };
    for (const auto& f : faelle)
    {
        // Quiet blocks come first, so a change must still be noticed after a stretch without any.
        for (int i = 0; i < 5; ++i)
            p->processBlock(b, m);
        k->gesetzt.clear();
        f.setzen();
        p->processBlock(b, m);
        EXPECT_EQ(k->gesetzt, f.erwartet) << f.wie;
        k->gesetzt.clear();
        p->processBlock(b, m);
        EXPECT_TRUE(k->gesetzt.empty()) << f.wie;
    }
}

// A value the page sets reaches the kernel's page path at once, in the row's range, before
// any block: the page's next command must not meet the old one. An overridden parameter
// reaches the kernel only as its override.
TEST(VyxProcessor, SeitenwertKommtOhneBlockAn)
{
    // Records the values that arrive through the page path separately from those the blocks
    // deliver.
    struct SeitenKern : ParameterKern, KernSeitenwert
    {
        using ParameterKern::ParameterKern;
        void seitenParam(int i, float w) override { seite.push_back({i, w}); }
        std::vector<std::pair<int, float>> seite;
    };
    auto p = machen("mulvo", [] { return std::make_unique<SeitenKern>(2); });
    auto* k = static_cast<SeitenKern*>(p->kernel());
    p->prepareToPlay(48000.0, 64);
    p->setzeParameterWert(0, 12.0f, true);
    p->setzeUeberlagerung(1, 0.5);
    p->setzeParameterWert(1, 3.0f, false);
    // No block has run, so the one entry came at once: 12 clamped to 10. Parameter 1 is
    // overridden, so its new value 3 must not appear.
    EXPECT_EQ(k->seite, (std::vector<std::pair<int, float>>{{0, 10.0f}}));
}

namespace
{
// The kernel writes into log through a pointer, so log is declared before p: members are destroyed
// in reverse order, and the processor goes first.
struct EreignisFall : ::testing::Test
{
    void SetUp() override
    {
        log = {};
        p = machen("tavrik", [this] { return std::make_unique<vyxtest::SinusKern>(&log); });
        p->prepareToPlay(48000.0, 256);
    }
    // Takes the MIDI by value, so the caller's buffer stays as it was. Only notes and bends are
    // cleared per block; allesAus, gerechnet and bendProben keep adding up across blocks.
    void block(juce::MidiBuffer m)
    {
        juce::AudioBuffer<float> b(2, 256);
        log.ereignisse.clear();
        log.bends.clear();
        p->processBlock(b, m);
    }
    vyxtest::Protokoll log;
    std::unique_ptr<VyxProcessor> p;
};
} // namespace

// Events on the same sample keep the order in which they were added, and channels count from 0 in
// the kernel. A note-on with velocity 0 arrives as a note-off with release value 64, and
// all-notes-off is a call of its own, not an event.
TEST_F(EreignisFall, NotenUndReihenfolge)
{
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 1), 10);
    m.addEvent(juce::MidiMessage::noteOn(2, 61, (juce::uint8) 100), 10);
    m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 0), 20);
    m.addEvent(juce::MidiMessage::allNotesOff(1), 30);
    block(m);
    ASSERT_EQ(log.ereignisse.size(), 3u);
    EXPECT_EQ(log.ereignisse[0].typ, 1);
    EXPECT_EQ(log.ereignisse[0].b, 1);
    EXPECT_EQ(log.ereignisse[1].a, 61);
    EXPECT_EQ(log.ereignisse[1].kanal, 1);
    EXPECT_EQ(log.ereignisse[2].typ, 0);
    EXPECT_EQ(log.ereignisse[2].b, 64);
    EXPECT_EQ(log.ereignisse[2].zeit, 20);
    EXPECT_EQ(log.allesAus, 2);   // prepare and the all-notes-off
}

// A channel's bends reach its note's kernel as per-note bends, each on its own sample, so a
// curve sent on a grid of its own arrives alike in any block size; two on one sample are one,
// the later value; pressure the same.
TEST_F(EreignisFall, MpeBendJeProbe)
{
    p->mpeEingang.store(true);
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(3, 60, (juce::uint8) 100), 0);
    block(m);
    ASSERT_EQ(log.ereignisse.size(), 1u);
    // With MPE input the channel only tells the notes apart, so a note on channel 3 reaches the
    // kernel as channel 0.
    EXPECT_EQ(log.ereignisse[0].kanal, 0);
    juce::MidiBuffer bend;
    bend.addEvent(juce::MidiMessage::pitchWheel(3, 9000), 5);
    bend.addEvent(juce::MidiMessage::pitchWheel(3, 10000), 5);
    bend.addEvent(juce::MidiMessage::channelPressureChange(3, 40), 5);
    bend.addEvent(juce::MidiMessage::pitchWheel(3, 12288), 50);
    bend.addEvent(juce::MidiMessage::channelPressureChange(3, 90), 50);
    // The samples computed so far, because bendProben logs positions on the kernel's running count
    // and not within the block.
    const int vorher = log.gerechnet;
    block(bend);
    ASSERT_EQ(log.bends.size(), 4u);
    EXPECT_EQ(log.bends[0].first, 60);
    // Of the two bends on sample 5 only the later one counts: (10000 - 8192) / 8192 of 48
    // semitones is about 10.6. The bend to 12288 is half the range, hence 24 further down.
    EXPECT_FLOAT_EQ(log.bends[0].second, (10000 - 8192) / 8192.0f * 48.0f);
    EXPECT_EQ(log.bends[1].first, -61);   // pressure on key 60
    EXPECT_FLOAT_EQ(log.bends[2].second, 24.0f);
    EXPECT_EQ(log.bends[3].first, -61);
    EXPECT_FLOAT_EQ(log.bends[3].second, 90 / 127.0f);
    // bendProben also holds entries from earlier blocks, if any, so only the last four are
    // compared.
    EXPECT_EQ(std::vector<int>(log.bendProben.end() - 4, log.bendProben.end()),
              (std::vector<int>{vorher + 5, vorher + 5, vorher + 50, vorher + 50}));
}

TEST_F(EreignisFall, NichtEndlicheAusgabeWirdNull)
{
    struct Kaputt : vyxtest::SinusKern
    {
        void rechne(float* l, float* r, int n) override
        {
            for (int i = 0; i < n; ++i)
                l[i] = r[i] = (i % 2) ? NAN : INFINITY;
        }
    };
    auto q = machen("tavrik", [] { return std::make_unique<Kaputt>(); });
    // Covers both paths, the direct one at 48 kHz and the converting one at 44.1 kHz, where a
    // single NaN in the filter's history would spread over many output samples.
    for (double rate : {48000.0, 44100.0})
    {
        q->prepareToPlay(rate, 128);
        juce::AudioBuffer<float> b(2, 128);
        juce::MidiBuffer m;
        for (int i = 0; i < 4; ++i)
            q->processBlock(b, m);
        for (int i = 0; i < 128; ++i)
            ASSERT_TRUE(std::isfinite(b.getSample(0, i)) && std::isfinite(b.getSample(1, i)));
        // The level meter must stay finite as well, not just the audio.
        EXPECT_TRUE(std::isfinite(q->pegel.load()));
    }
}

// At the native rate the kernel's output reaches the host as it is, except that every
// infinity and NaN (of either sign, any payload) becomes 0; a block length off the vector
// width takes the same rule to its last sample.
TEST_F(EreignisFall, NurNichtEndlicheProbenWerdenNull)
{
    // Mixes values to be zeroed with finite ones that are easily lost: negative zero, a denormal,
    // the largest float and the smallest normal one. The eleven entries share no factor with
    // vector widths of 4 or 8, so over a long block each value passes through every lane.
    static const float muster[] = {-INFINITY, std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e-40f,
                                   std::numeric_limits<float>::max(), -3.5f, INFINITY, -std::numeric_limits<float>::quiet_NaN(),
                                   std::bit_cast<float>(0x7F800001u), -std::numeric_limits<float>::min(), 0.25f};
    constexpr int zahl = (int) std::size(muster);
    struct Gemischt : vyxtest::SinusKern
    {
        void rechne(float* l, float* r, int n) override
        {
            for (int i = 0; i < n; ++i)
            {
                l[i] = muster[i % zahl];
                // Shifted by three, so the channels differ and a swap or a mask taken from the
                // wrong channel is noticed.
                r[i] = muster[(i + 3) % zahl];
            }
        }
    };
    auto q = machen("tavrik", [] { return std::make_unique<Gemischt>(); });
    q->prepareToPlay(48000.0, 128);
    // Seven samples fit neither a width of 4 nor of 8, so the last ones depend on how the
    // remainder is handled.
    for (int n : {100, 7, 128})
    {
        juce::AudioBuffer<float> b(2, n);
        juce::MidiBuffer m;
        q->processBlock(b, m);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const float x = muster[(i + 3 * c) % zahl];
                const float erwartet = std::isfinite(x) ? x : 0.0f;
                // Compared as bits because -0.0f == 0.0f is true, so a plain comparison would miss
                // a lost sign. The pattern restarts with each rechne call, which means a block
                // without events has to reach the kernel in one piece.
                ASSERT_EQ(std::bit_cast<uint32_t>(b.getSample(c, i)), std::bit_cast<uint32_t>(erwartet)) << n << ' ' << i << ' ' << c;
            }
    }
}

TEST_F(EreignisFall, NotengeberVersatzWirdGeklemmt)
{
    auto g = machen("fronwy", [] {
        auto k = std::make_unique<vyxtest::TransponierKern>();
        // Two extra notes with offsets outside the block of 64: -5 must be moved to sample 0 and
        // 1000 to sample 63, the last one.
        k->extra = {{0x90, 40, 100, -5}, {0x80, 40, 0, 1000}};
        return std::unique_ptr<Kern>(std::move(k));
    });
    g->prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> b(2, 64);
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 7);
    g->processBlock(b, m);
    std::vector<std::pair<int, int>> aus;
    for (const auto e : m)
        aus.push_back({e.samplePosition, e.getMessage().getNoteNumber()});
    // The buffer now holds the kernel's output in time order; the incoming 60 is gone and appears
    // as 72 on its own sample 7.
    EXPECT_EQ(aus, (std::vector<std::pair<int, int>>{{0, 40}, {7, 72}, {63, 40}}));
    EXPECT_TRUE(g->producesMidi());
    EXPECT_DOUBLE_EQ(static_cast<vyxtest::TransponierKern*>(g->kernel())->rate, 48000.0);
}

// A note generator converts nothing at any rate: it reports its own delay at the host's
// rate and none for a conversion, which an instrument beside it reports away from 48 kHz.
TEST(VyxProcessor, NotengeberOhneUmrechnungsLatenz)
{
    struct VerzoegerterGeber : vyxtest::TransponierKern
    {
        int latenz() override { return 1024; }
    };
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        auto geber = machen("fronwy", [] { return std::make_unique<vyxtest::TransponierKern>(); });
        geber->prepareToPlay(rate, 512);
        EXPECT_EQ(geber->getLatencySamples(), 0) << rate;
        auto verzoegert = machen("fronwy", [] { return std::make_unique<VerzoegerterGeber>(); });
        verzoegert->prepareToPlay(rate, 512);
        // The kernel states its delay in 48 kHz samples, and the host gets it at its own rate,
        // rounded up: 1024 becomes 941 at 44.1 kHz and 2048 at 96 kHz.
        EXPECT_EQ(verzoegert->getLatencySamples(), (int) std::ceil(1024.0 * rate / 48000.0)) << rate;
        auto instrument = machen("tavrik", [] { return std::make_unique<vyxtest::SinusKern>(); });
        instrument->prepareToPlay(rate, 512);
        EXPECT_EQ(instrument->getLatencySamples() > 0, rate != 48000.0) << rate;
    }
}

TEST(VyxProcessor, SefiroStimmungKommtNachKanalBendZurueck)
{
    vyxtest::Protokoll log;
    GeraetInfo info;
    info.kernFabrik = [&log] { return std::make_unique<vyxtest::SinusKern>(&log); };
    info.kennung = "sefiro";
    info.anzeigeName = "Sefiro";
    auto merkmale = std::make_shared<ModulBeschreibung>();
    // With this flag the kernel gets 1 for parameter 1 while channel bend is on, whatever the
    // host's value is.
    merkmale->stimmungBeiKanalBend = true;
    info.beschreibung = merkmale;
    auto p = std::make_unique<VyxProcessor>(info);
    p->prepareToPlay(48000.0, 64);
    p->setzeParameterWert(1, 0.5f, false);
    juce::AudioBuffer<float> b(2, 64);
    juce::MidiBuffer m;
    // Returns the last value logged for parameter 1, or -1 if none has arrived, which no expected
    // value equals.
    auto letzterTuning = [&log] {
        float w = -1.0f;
        for (auto& [i, v] : log.params)
            if (i == 1) w = v;
        return w;
    };
    p->processBlock(b, m);
    EXPECT_FLOAT_EQ(letzterTuning(), 0.5f);
    p->kanalBend.store(true);
    p->processBlock(b, m);
    EXPECT_FLOAT_EQ(letzterTuning(), 1.0f);
    EXPECT_FLOAT_EQ(p->parameterWert(1), 0.5f);   // the host parameter keeps its value
    p->kanalBend.store(false);
    p->processBlock(b, m);
    // The host's value never changed, so it comes back only because switching the bend off makes
    // the processor send it again.
    EXPECT_FLOAT_EQ(letzterTuning(), 0.5f);
}

// A kernel whose latency differs offline gives the host the offline figure before the
// first block, whether the host says offline before preparing or afterwards.
TEST(VyxProcessor, OfflineLatenzVorDemErstenBlock)
{
    for (double rate : {48000.0, 44100.0, 96000.0})
    {
        auto ohne = machen("tavrik", [] { return std::make_unique<vyxtest::SinusKern>(); });
        ohne->prepareToPlay(rate, 512);
        // An instrument without a delay of its own shows the conversion's share alone; at 48 kHz
        // that is 0.
        const int umrechner = ohne->getLatencySamples();
        // Live, the kernel's 1024 samples are added at the host's rate, rounded up. Offline that
        // part drops out and only the conversion's share remains.
        const int live = umrechner + (int) std::ceil(1024.0 * rate / 48000.0);

        auto vorher = machen("tavrik", [] { return std::make_unique<vyxtest::OfflineLatenzKern>(); });
        vorher->setNonRealtime(true);
        vorher->prepareToPlay(rate, 512);
        EXPECT_EQ(vorher->getLatencySamples(), umrechner) << rate;

        auto spaeter = machen("tavrik", [] { return std::make_unique<vyxtest::OfflineLatenzKern>(); });
        int gemeldet = 0;
        // Counts the change messages. It is set before prepareToPlay, yet the count is 1 after the
        // first switch, so preparing itself sends none.
        spaeter->latenzGeaendert = [&gemeldet] { ++gemeldet; };
        spaeter->prepareToPlay(rate, 512);
        EXPECT_EQ(spaeter->getLatencySamples(), live) << rate;
        spaeter->setNonRealtime(true);
        EXPECT_EQ(spaeter->getLatencySamples(), umrechner) << rate;
        EXPECT_EQ(gemeldet, 1) << rate;
        spaeter->setNonRealtime(true);   // no change, no message
        EXPECT_EQ(gemeldet, 1) << rate;
        spaeter->setNonRealtime(false);
        EXPECT_EQ(spaeter->getLatencySamples(), live) << rate;
        EXPECT_EQ(gemeldet, 2) << rate;
    }
}
