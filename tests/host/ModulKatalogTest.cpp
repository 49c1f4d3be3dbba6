/*
 * Checks the module table and the factories that can be attached to its rows. The rows are fixed,
 * while the factories belong to the whole process and outlive a test, so a test that registers one
 * takes it out again by registering nullptr. A row can therefore be found by id although no module
 * can be built from it.
 */
#include <gtest/gtest.h>
#include <set>
#include "TestKerne.h"
#include "host/ModulKatalog.h"
#include "host/OmnarelProcessor.h"
#include "host/VyxProcessor.h"

using namespace vyxvst;

// The kinds add up to the table: 26 + 23 + 8 = 57. The four positions pin the order, so a row
// inserted or moved between them fails here even if the counts still match.
TEST(ModulKatalog, HatSiebenundfuenfzigEindeutigeZeilenInTabellenordnung)
{
    const auto& liste = modulListe();
    ASSERT_EQ(liste.size(), 57u);
    std::set<std::string> ids;
    int art[3] = {};
    for (const auto& d : liste)
    {
        EXPECT_TRUE(ids.insert(d.kennung).second) << d.kennung;
        art[(int) d.art]++;
    }
    EXPECT_EQ(art[0], 26);
    EXPECT_EQ(art[1], 23);
    EXPECT_EQ(art[2], 8);
    EXPECT_EQ(liste[0].kennung, "vyx");
    EXPECT_EQ(liste[6].kennung, "morvane");
    EXPECT_EQ(liste[36].kennung, "shorrin");
    EXPECT_EQ(liste[56].kennung, "vintrel");
}

// Case and trailing blanks count: "Tavrik" and "tavrik " are both unknown, and the result is then
// a null pointer.
TEST(ModulKatalog, FindeModulVergleichtExakt)
{
    struct Fall { const char* id; bool gefunden; };
    const Fall faelle[] = {{"vyx", true}, {"VYX", false}, {"", false}, {"Tavrik", false},
                           {"tavrik", true}, {"tavrik ", false}, {"cyrrelnotes", true}};
    for (const auto& f : faelle)
        EXPECT_EQ(findeModul(f.id) != nullptr, f.gefunden) << f.id;
    EXPECT_EQ(findeModul("vyx")->art, ModulArt::midiGeraet);
    EXPECT_EQ(findeModul("vyx")->form, FabrikForm::prozessor);
}

TEST(ModulKatalog, AnzeigeNamenUndEffektzeilen)
{
    EXPECT_EQ(findeModul("vyx")->anzeigeName, "VYX");
    EXPECT_EQ(findeModul("morvane")->anzeigeName, "Trivorn");
    EXPECT_EQ(findeModul("cyrrelnotes")->anzeigeName, "Cyrrel Notes");
    std::set<std::string> effekte;
    for (const auto& d : modulListe())
    {
        if (d.form == FabrikForm::kern && !d.istInstrument)
            effekte.insert(d.kennung);
        if (d.form == FabrikForm::kern && d.art == ModulArt::midiGeraet)
        {
            EXPECT_TRUE(d.istInstrument) << d.kennung;
        }
        // Holds in both directions: a kernel row that is no instrument is an effect, and an effect
        // is such a row. The set below names the eight effects counted in the test above.
        EXPECT_EQ(d.form == FabrikForm::kern && !d.istInstrument, d.art == ModulArt::effekt) << d.kennung;
    }
    EXPECT_EQ(effekte, (std::set<std::string>{"fennik", "lorrow", "ossiv", "nebbin", "striva", "lucenth", "teintel", "bondray"}));
    EXPECT_EQ(findeModul("dunvek")->form, FabrikForm::kern);
}

// The row's form decides which kind of factory it takes: "vyx" wants a processor, "tavrik" a
// kernel, and the wrong kind is refused, as is an unknown id. Registering nullptr on a fitting row
// succeeds and makes the module unavailable.
TEST(ModulKatalog, RegistrierungPasstNurZurForm)
{
    EXPECT_FALSE(registriereKernFabrik("vyx", [] { return std::unique_ptr<Kern>(); }));
    EXPECT_FALSE(registriereKernFabrik("gibtsnicht", [] { return std::unique_ptr<Kern>(); }));
    EXPECT_FALSE(registriereProzessorFabrik("tavrik", [] { return std::unique_ptr<juce::AudioProcessor>(); }));
    EXPECT_TRUE(registriereKernFabrik("striva", [] { return std::make_unique<vyxtest::GainKern>(); }));
    EXPECT_TRUE(modulVerfuegbar("striva"));
    EXPECT_TRUE(registriereKernFabrik("striva", nullptr));
    EXPECT_FALSE(modulVerfuegbar("striva"));
}

TEST(ModulKatalog, FabrikMachtUnabhaengigeProzessoren)
{
    int aufrufe = 0;
    // The factory runs once per module built, so two calls of fabrik raise the counter to 2 and
    // share no kernel.
    registriereKernFabrik("teintel", [&aufrufe] { ++aufrufe; return std::make_unique<vyxtest::GainKern>(); });
    const auto* d = findeModul("teintel");
    auto a = d->fabrik();
    auto b = d->fabrik();
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(aufrufe, 2);
    auto* v = dynamic_cast<VyxProcessor*>(a.get());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getName(), "VYX Teintel");
    EXPECT_FALSE(v->acceptsMidi());
    EXPECT_EQ(v->getBusCount(true), 1);
    // The lambda refers to the local counter and must not stay registered beyond this test. The
    // row itself remains, and calling its fabrik now throws.
    registriereKernFabrik("teintel", nullptr);
    EXPECT_THROW(d->fabrik(), std::runtime_error);
}

// Needs "bondray" and "vyx" to be without a factory. A refused insertion leaves a message naming
// the module and does not change the chain.
TEST(ModulKatalog, NichtGebautesModulWirdNichtEingefuegt)
{
    OmnarelProcessor host;
    EXPECT_FALSE(host.fuegeEin("bondray", -1));
    EXPECT_EQ(host.letzteMeldung(), "module not available in this build: bondray");
    EXPECT_FALSE(host.fuegeEin("vyx", -1));
    EXPECT_EQ(host.letzteMeldung(), "module not available in this build: vyx");
    EXPECT_FALSE(host.fuegeEin("nix", -1));
    EXPECT_EQ(host.modulAnzahl(), 0);
}

// Ids from several kinds of module pin the layer given by the table; the last check reads the
// field on the row itself instead of going through ebeneVon.
TEST(ModulKatalog, EbeneAusDerTabelle)
{
    EXPECT_EQ(ebeneVon("mulvo"), Ebene::bass);
    EXPECT_EQ(ebeneVon("plekka"), Ebene::harm);
    EXPECT_EQ(ebeneVon("moffra"), Ebene::rhy);
    EXPECT_EQ(ebeneVon("shorrin"), Ebene::tex);
    EXPECT_EQ(ebeneVon("bondray"), Ebene::fx);
    EXPECT_EQ(ebeneVon("vyx"), Ebene::mel);
    EXPECT_EQ(ebeneVon(""), Ebene::mel);
    EXPECT_EQ(findeModul("colvane")->ebene, Ebene::tex);
}
