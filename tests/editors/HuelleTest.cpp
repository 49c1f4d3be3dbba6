/*
 * Checks the editor around a chain of up to eight modules: geometry, scale, the chooser that
 * inserts modules, dragging, switching, removing and painting. The fixture builds an editor on a
 * TestHost; the tests then write the host's kette and aus directly, both to the same length, and
 * question the editor, mostly through HuellePruefer. Card rectangles follow these vectors at the
 * moment of the call, whereas the chooser's entries can be found only after a layoutPruefen pass
 * with the chooser open.
 */
#include <gtest/gtest.h>
#include "OmnarelEditor.h"
#include "TestHost.h"

using namespace vyxvst;
using vyxtest::TestHost;

namespace
{
// gui stands first because members are destroyed in reverse order: JUCE has to be up before the
// others are built and go down after them.
struct Huelle : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    vyxtest::LeererProzessor prozessor;
    TestHost* host = nullptr;
    std::unique_ptr<OmnarelEditor> editor;

    // The raw pointer is taken before std::move gives the host away, and it is valid as long as
    // the editor lives. Chain and leiter are set first, so that the constructor already sees them.
    void baue(std::initializer_list<const char*> ids, bool leiter = false)
    {
        auto h = std::make_unique<TestHost>();
        h->lade(ids);
        h->leiter = leiter;
        host = h.get();
        editor = std::make_unique<OmnarelEditor>(prozessor, std::move(h));
    }
    HuellePruefer& pruefer() { return *editor; }
    void TearDown() override { editor.reset(); }
};

// Finds the nr-th catalogue entry of one kind (0 MIDI device, 1 instrument, 2 effect), counting
// from 0. nr-- stands last in the condition and so runs just for entries that passed the other
// tests: with nr = 2 two matches are skipped and the third is returned. The three excluded ids are
// not offered by the chooser. Without a match the result is an empty string.
std::string instrumentId(TestHost& h, int art, int nr = 0)
{
    for (auto& z : h.katalog())
        if (z.art == art && z.kennung != "amdrel" && z.kennung != "vesk" && z.kennung != "cyrrelnotes" && nr-- == 0)
            return z.kennung;
    return {};
}
} // namespace

TEST(HuellenGeometrie, CardsButtonsAndPlaceholderFor0To8Modules)
{
    for (int n = 0; n <= 8; ++n)
        for (bool platz : { false, true })
        {
            const auto g = berechneGeometrie(1280.0f, n, platz);
            ASSERT_EQ((int) g.zeilen.size(), n);
            // One insertion button stands before each card. A full chain of eight takes no further
            // module, so the buttons go, and hinzu with them.
            EXPECT_EQ((int) g.einfuegen.size(), n < 8 ? n : 0);
            EXPECT_EQ(g.kannHinzu, n < 8);
            EXPECT_EQ(g.zeigePlatzhalter, platz && n >= 1 && n <= 7);
            if (g.zeigePlatzhalter) EXPECT_EQ(g.platzhalter.getWidth(), n < 5 ? 150.0f : 112.0f);
            for (size_t i = 0; i < g.zeilen.size(); ++i)
            {
                const auto& r = g.zeilen[i];
                EXPECT_GE(r.getWidth(), 80.0f);
                EXPECT_LE(r.getWidth(), 204.0f);
                EXPECT_EQ(r.getY(), 70.0f);
                EXPECT_EQ(r.getHeight(), 60.0f);
                // The gap of 56 has room for the insertion button, which starts 46 before its card
                // and so 10 after the left neighbour. Without buttons 26 is enough.
                if (i > 0) EXPECT_NEAR(r.getX() - g.zeilen[i - 1].getRight(), n < 8 ? 56.0f : 26.0f, 1e-3);
                if (n < 8) EXPECT_NEAR(g.einfuegen[i].getX(), r.getX() - 46.0f, 1e-3);
            }
            // Everything stays inside the 1280-unit header.
            const float rechts = g.kannHinzu ? g.hinzu.getRight() : g.zeilen.back().getRight();
            EXPECT_LE(rechts, 1280.0f) << n;
        }
    const auto leer = berechneGeometrie(1280.0f, 0, true);
    EXPECT_EQ(leer.hinzu, juce::Rectangle<float>(18.0f, 80.0f, 40.0f, 40.0f));
    const auto voll = berechneGeometrie(1280.0f, 8, true);
    EXPECT_EQ(voll.zeilen[0].getX(), 28.0f);
    EXPECT_EQ(voll.loeschKnopf, juce::Rectangle<float>(1174.0f, 14.0f, 78.0f, 28.0f));
    EXPECT_EQ(berechneGeometrie(1400.0f, 1, false).leiterMarke.getX(), 1126.0f);
}

// Width divided by 1280, held between 0.75 and 1.5: 2100 would give about 1.64 and is cut to 1.5,
// 100 would give about 0.08 and is raised to 0.75.
TEST(HuellenGeometrie, Scale)
{
    EXPECT_FLOAT_EQ(skalierungFuer(960), 0.75f);
    EXPECT_FLOAT_EQ(skalierungFuer(1280), 1.0f);
    EXPECT_FLOAT_EQ(skalierungFuer(2100), 1.5f);
    EXPECT_FLOAT_EQ(skalierungFuer(100), 0.75f);
}

TEST_F(Huelle, EmptyHostRecordsItsTextsAndReportsNothing)
{
    baue({});
    EXPECT_EQ(editor->getWidth(), 1280);
    EXPECT_EQ(editor->getHeight(), 512);
    int anzahl = 0;
    const auto meldungen = pruefer().layoutPruefen(false, &anzahl);
    EXPECT_TRUE(meldungen.isEmpty()) << meldungen.joinIntoString("\n");
    juce::StringArray namen;
    for (auto& t : editor->textfelder) namen.add(t.name);
    EXPECT_EQ(namen.joinIntoString(","), "quib,murv,NO TESSICK,midi,sound,fx,ADD MODULE");
    EXPECT_EQ(anzahl, 7);
    EXPECT_EQ(pruefer().kategorieRechteck(-1), juce::Rectangle<float>());
    EXPECT_EQ(pruefer().kategorieRechteck(3), juce::Rectangle<float>());
    EXPECT_EQ(pruefer().kategorieRechteck(1), juce::Rectangle<float>(515.0f, 232.0f, 250.0f, 96.0f));
    EXPECT_EQ(pruefer().wahlAnzahl(), 0);
}

TEST_F(Huelle, LeaderBadgeOnlyWithoutLeader)
{
    baue({}, true);
    pruefer().layoutPruefen(false, nullptr);
    for (auto& t : editor->textfelder) EXPECT_NE(t.name, "NO TESSICK");
    host->leiter = false;
    // Called by hand, since the test runs no message loop that would deliver the tick. Afterwards
    // leiterDa has to agree with the host's changed flag.
    editor->timerCallback();
    EXPECT_FALSE(editor->leiterDa);
}

TEST_F(Huelle, GeometryThroughTheInspectorFor0To8Modules)
{
    baue({});
    for (int n = 0; n <= 8; ++n)
    {
        host->kette.clear();
        host->aus.clear();
        for (int i = 0; i < n; ++i)
        {
            host->kette.push_back(instrumentId(*host, 2, i));
            host->aus.push_back(false);
        }
        EXPECT_EQ(pruefer().wahlAnzahl(), n < 8 ? n : 0);
        for (int i = 0; i < n; ++i)
        {
            const auto r = pruefer().zeilenRechteck(i);
            ASSERT_FALSE(r.isEmpty());
            const auto s = pruefer().schalterRechteck(i);
            EXPECT_EQ(s, juce::Rectangle<float>(r.getRight() - 24.0f, r.getCentreY() - 8.0f, 16.0f, 16.0f));
            // The probe lies a quarter of the width from the left edge. On a card of 80 units that
            // is 20, clear of the switch, which spans 56 to 72.
            EXPECT_EQ(pruefer().zeileBei(r.getCentre().translated(-r.getWidth() / 4.0f, 0.0f)), i);
            EXPECT_EQ(pruefer().zeileBei(s.getCentre()), -1);   // the switch is not the card
            if (n < 8) EXPECT_FALSE(pruefer().wahlRechteck(i).isEmpty());
        }
        EXPECT_TRUE(pruefer().zeilenRechteck(n).isEmpty());
        EXPECT_TRUE(pruefer().wahlRechteck(n).isEmpty());
        EXPECT_TRUE(pruefer().schalterRechteck(-1).isEmpty());
        const auto meldungen = pruefer().layoutPruefen(false, nullptr);
        // Messages about shortened names are let through, as a crowded chain may need them; boxes
        // that leave their area or cover each other are not.
        for (auto& m : meldungen)
            EXPECT_FALSE(m.startsWith("outside") || m.startsWith("overflows") || m.startsWith("overlap")) << n << ": " << m;
    }
}

TEST_F(Huelle, PlaceholderOnlyForInstrumentlessChains)
{
    baue({});
    const auto fx = instrumentId(*host, 2), synth = instrumentId(*host, 1);
    host->lade({});
    host->kette = { fx };
    host->aus = { false };
    auto g = editor->geometrie();
    EXPECT_TRUE(g.zeigePlatzhalter);
    host->kette.push_back(synth);
    host->aus.push_back(false);
    EXPECT_FALSE(editor->geometrie().zeigePlatzhalter);
    host->instrument = false;
    host->kette = { fx };
    host->aus = { false };
    EXPECT_FALSE(editor->geometrie().zeigePlatzhalter);
}

TEST_F(Huelle, ChooserColumnsRowsAndEntries)
{
    baue({});
    EXPECT_EQ(editor->wahlZeilen(), 12);
    EXPECT_TRUE(pruefer().eintragNachName(instrumentId(*host, 1)).isEmpty());   // not painted yet
    pruefer().setzeWahlOffen(true);
    EXPECT_TRUE(pruefer().wahlOffen());
    pruefer().layoutPruefen(true, nullptr);
    // 24, 22 and 8 entries: 12 rows, a body of 812 units, all rows visible without a display limit.
    if (editor->wahlHoehe == 0.0f)
    {
        // 964 is the body of 812 plus 152 units above it, and 54 is 24 + 22 + 8. A limited chooser
        // would not reach these numbers.
        EXPECT_EQ(editor->getHeight(), 964);
        EXPECT_EQ((int) editor->eintraege.size(), 54);
    }
    for (auto* versteckt : { "amdrel", "vesk", "cyrrelnotes" })
        EXPECT_TRUE(pruefer().eintragNachName(versteckt).isEmpty()) << versteckt;
    EXPECT_FALSE(pruefer().eintragNachName(instrumentId(*host, 0)).isEmpty());
    pruefer().setzeWahlRichtung(true);
    EXPECT_EQ(pruefer().wahlSeite(), 1);
    pruefer().setzeWahlOffen(false);
    EXPECT_EQ(pruefer().wahlSeite(), -1);
}

TEST_F(Huelle, ClickingAnEntryInsertsAndClosesTheChooser)
{
    baue({});
    const auto synth = instrumentId(*host, 1, 2);
    pruefer().klickeBei(pruefer().kategorieRechteck(1).getCentre());
    EXPECT_TRUE(pruefer().wahlOffen());
    EXPECT_EQ(pruefer().wahlSeite(), 1);
    // This pass gives the entries their rectangles; without it the lookup below would come back
    // empty.
    pruefer().layoutPruefen(true, nullptr);
    const auto r = pruefer().eintragNachName(synth);
    ASSERT_FALSE(r.isEmpty());
    pruefer().klickeBei(r.getCentre());
    EXPECT_FALSE(pruefer().wahlOffen());
    ASSERT_EQ(host->kette.size(), 1u);
    EXPECT_EQ(host->kette[0], synth);
}

TEST_F(Huelle, InsertionPositionFadesColumnsThatDoNotFit)
{
    baue({});
    host->kette = { instrumentId(*host, 0), instrumentId(*host, 1) };
    host->aus = { false, false };
    pruefer().klickeBei(pruefer().wahlRechteck(1).getCentre());   // between the MIDI device and the instrument
    ASSERT_TRUE(pruefer().wahlOffen());
    // At position 1 a MIDI device or another instrument may go in front of the present instrument,
    // but an effect has to come after it.
    EXPECT_TRUE(editor->einfuegenErlaubt(0));
    EXPECT_TRUE(editor->einfuegenErlaubt(1));
    EXPECT_FALSE(editor->einfuegenErlaubt(2));
    pruefer().layoutPruefen(true, nullptr);
    const auto fx = pruefer().eintragNachName(instrumentId(*host, 2));
    ASSERT_FALSE(fx.isEmpty());
    // The click on a faded entry has no effect: the chain keeps its two modules and the chooser
    // stays open.
    pruefer().klickeBei(fx.getCentre());
    EXPECT_EQ(host->kette.size(), 2u);
    EXPECT_TRUE(pruefer().wahlOffen());
    // The same insertion button again closes the chooser.
    pruefer().klickeBei(pruefer().wahlRechteck(1).getCentre());
    EXPECT_FALSE(pruefer().wahlOffen());
}

TEST_F(Huelle, DraggingCardsAsksTheHost)
{
    baue({});
    host->kette = { instrumentId(*host, 1), instrumentId(*host, 2), instrumentId(*host, 2, 1) };
    host->aus = { false, false, false };
    EXPECT_EQ(pruefer().zielZeile(), -1);
    // An effect dragged before the instrument is refused and marked.
    pruefer().zieheZeile(1, pruefer().zeilenRechteck(0).getX() - 5.0f);
    EXPECT_EQ(pruefer().zielZeile(), 0);
    EXPECT_FALSE(pruefer().verschiebenErlaubt());
    EXPECT_FALSE(pruefer().lasseZeileLos());
    EXPECT_GT(editor->abweisungBis, 0);
    EXPECT_EQ(host->verschoben, 0);
    // Two effects swap.
    pruefer().zieheZeile(1, pruefer().zeilenRechteck(2).getRight() + 5.0f);
    EXPECT_EQ(pruefer().zielZeile(), 2);
    EXPECT_TRUE(pruefer().verschiebenErlaubt());
    EXPECT_TRUE(pruefer().lasseZeileLos());
    EXPECT_EQ(host->verschoben, 1);
    // The active index goes along with the dragged card, from place 1 to place 2.
    EXPECT_EQ(host->aktivIndex.load(), 2);
    // Dropped on its own place nothing happens.
    pruefer().zieheZeile(0, pruefer().zeilenRechteck(0).getCentreX());
    // false as with the refused drop, but here because source and target are the same place.
    EXPECT_FALSE(pruefer().lasseZeileLos());
    EXPECT_EQ(host->verschoben, 1);
}

TEST_F(Huelle, SwitchRemoveAndShortPress)
{
    baue({});
    host->kette = { instrumentId(*host, 1), instrumentId(*host, 2) };
    host->aus = { false, false };
    pruefer().klickeBei(pruefer().schalterRechteck(1).getCentre());
    EXPECT_TRUE(host->aus[1]);
    // 20 units left of the centre misses the switch, so the card itself is pressed. The press ends
    // where it began and therefore selects instead of dragging.
    pruefer().klickeBei(pruefer().zeilenRechteck(1).getCentre().translated(-20.0f, 0.0f));
    EXPECT_EQ(host->aktivIndex.load(), 1);
    EXPECT_EQ(host->verschoben, 0);
    pruefer().klickeBei(editor->geometrie().loeschKnopf.getCentre());
    EXPECT_EQ(host->kette.size(), 1u);
}

TEST_F(Huelle, LongNamesShrinkOrAreCut)
{
    baue({});
    // Eight cards from x = 28 with seven gaps of 26 get at most (1280 - 28 - 182) / 8 = 133.75
    // units on average, against the 204 a card may have, so long names must give way.
    for (int i = 0; i < 8; ++i)
    {
        host->kette.push_back(instrumentId(*host, i < 4 ? 1 : 2, i % 4));
        host->aus.push_back(i == 3);
    }
    const auto meldungen = pruefer().layoutPruefen(false, nullptr);
    for (auto& m : meldungen)
    {
        EXPECT_FALSE(m.startsWith("outside") || m.startsWith("overflows")) << m;
        // The message ends with the quoted text, so a cut name shows its ellipsis (U+2026) right
        // before the closing quote.
        if (m.startsWith("truncated")) EXPECT_TRUE(m.endsWith(juce::String::charToString(0x2026) + "'")) << m;
    }
}

TEST_F(Huelle, DisplayTexts)
{
    baue({});
    EXPECT_EQ(editor->anzeigeText("vyx"), "quib1");
    EXPECT_EQ(editor->anzeigeText("gibtsnicht"), "?");
    EXPECT_EQ(editor->modulFarbe("gibtsnicht"), juce::Colour(0xffff21b6));
    // The capital umlaut lies outside ASCII, so lower-casing has to work on characters and not on
    // bytes.
    host->zeilen.push_back({ "test_ae", juce::String::fromUTF8("\xc3\x84RGER").toStdString(), 2 });
    EXPECT_EQ(editor->anzeigeText("test_ae"), juce::String::fromUTF8("\xc3\xa4rger"));
}

TEST_F(Huelle, PaintsEachBodyKind)
{
    baue({});
    // The image takes the editor's size at the time of the call, so opening the chooser beforehand
    // gives the last picture its greater height.
    auto male = [&](const char* name, bool wahl)
    {
        juce::Image bild(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            // The inner scope ends the drawing context before the image is written out and its
            // pixel read.
            juce::Graphics g(bild);
            editor->zeichne(g, wahl);
        }
        const auto ziel = juce::File(VYX_BINARY_DIR).getChildFile("tests/editors/artifacts").getChildFile(juce::String(name) + ".png");
        ziel.getParentDirectory().createDirectory();
        // FileOutputStream continues at the end of an existing file, so without this the new PNG
        // would be appended to the old one.
        ziel.deleteFile();
        juce::FileOutputStream aus(ziel);
        juce::PNGImageFormat().writeImageToStream(bild, aus);
        // The header separator is cream across the whole width.
        EXPECT_EQ(bild.getPixelAt(640, 150).getARGB(), 0xfff8eaceu) << name;
    };
    male("huelle-leer", false);
    host->kette = { instrumentId(*host, 0), instrumentId(*host, 2), instrumentId(*host, 2, 1) };
    host->aus = { false, true, false };
    host->aktivIndex = 1;
    male("huelle-kette", false);
    pruefer().setzeWahlOffen(true);
    male("huelle-wahl", true);
}
