// The leader as MTS-ESP master: the note table, the send key, and the registration rules
// against a stand-in library.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <filesystem>

#include "leader/MtsMeister.h"
#include "leader/MtsStimmung.h"
#include "leader/TessickProcessor.h"
#include "mts/MtsBibliothek.h"

using namespace vyxvst;

namespace
{

// Twelve-tone equal reference with A4 = 440 Hz at note 69; twelve notes more double it, so hz(81)
// is 880.
double hz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

// The stand-in's own view, reached through the same handle the library layer opened.
struct Attrappe
{
    explicit Attrappe(const char* pfad) : griff(dlopen(pfad, RTLD_NOW | RTLD_LOCAL))
    {
        reset = reinterpret_cast<void (*)()>(dlsym(griff, "attrappe_zuruecksetzen"));
        fremd = reinterpret_cast<void (*)(bool)>(dlsym(griff, "attrappe_fremderMeister"));
        registriert = reinterpret_cast<bool (*)()>(dlsym(griff, "attrappe_registriert"));
        anmeldungen = reinterpret_cast<int (*)()>(dlsym(griff, "attrappe_anmeldungen"));
        abmeldungen = reinterpret_cast<int (*)()>(dlsym(griff, "attrappe_abmeldungen"));
        mitZeiger = reinterpret_cast<int (*)()>(dlsym(griff, "attrappe_anmeldungenMitZeiger"));
        sendungen = reinterpret_cast<int (*)()>(dlsym(griff, "attrappe_sendungen"));
        frequenz = reinterpret_cast<double (*)(int)>(dlsym(griff, "attrappe_frequenz"));
        name = reinterpret_cast<const char* (*)()>(dlsym(griff, "attrappe_name"));
        reset();
    }
    void* griff;
    void (*reset)();
    void (*fremd)(bool);
    bool (*registriert)();
    int (*anmeldungen)(), (*abmeldungen)(), (*sendungen)(), (*mitZeiger)();
    double (*frequenz)(int);
    const char* (*name)();
};

void setzen(TessickProcessor& p, const char* id, float wert)
{
    for (auto* q : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(q); r != nullptr && r->getParameterID() == id)
            r->setValueNotifyingHost(r->convertTo0to1(wert));
}

} // namespace

TEST(MtsStimmung, KeysStepThroughTheScaleFromTheRootNearMiddleC)
{
    struct Fall
    {
        const char* was;
        MtsLage lage;
        int note;
        double erwartet;
    };
    MtsLage dur;                       // C, "Major (Ionian)", 440 Hz
    MtsLage chromatisch;
    chromatisch.skala = 42;            // twelve steps of 100 cents
    MtsLage a432 = chromatisch;
    a432.a4 = 432.0f;
    MtsLage ueberlagert = dur;
    // Counted one above the table row: 43 selects row 42, the row that chromatisch.skala names
    // directly.
    ueberlagert.override_ = 43;        // Chromatic replaces Major
    MtsLage dAufwaerts = dur;
    dAufwaerts.grundton = 2;
    // Each key is one scale step, not one semitone. Major has seven steps, so key 67 is the root
    // an octave above key 60, and key 59 is step 6 of the period below, 1100 - 1200 = -100 cents.
    // Key 127 lies 67 steps up, which is nine octaves and four steps, about 200 kHz, and is held
    // at 20000.
    const Fall faelle[] = {
        {"root", dur, 60, 261.6256},
        {"step 1", dur, 61, 293.6648},
        {"step 2", dur, 62, 329.6276},
        {"step 0 one period up", dur, 67, 523.2511},
        {"below the root", dur, 59, 246.9417},
        {"twelve-tone equal: A4", chromatisch, 69, 440.0},
        {"twelve-tone equal: low", chromatisch, 21, hz(21)},
        {"reference pitch", a432, 69, 432.0},
        {"override", ueberlagert, 61, hz(61)},
        {"root D", dAufwaerts, 62, hz(62)},
        {"clamped high", dur, 127, 20000.0},
        {"lowest note", chromatisch, 0, hz(0)},
    };
    for (const auto& f : faelle)
        EXPECT_NEAR(mtsStimmung(f.lage, {})[static_cast<size_t>(f.note)], f.erwartet, 1e-3) << f.was;
}

TEST(MtsStimmung, TheSectionInForceGivesRootAndScale)
{
    Abschnitt a;
    a.grundton = 9;
    a.skala = 42;
    MtsLage lage;            // parameters say C major
    lage.abschnitt = 0;
    MtsQuelle q;
    q.abschnitte = &a;
    q.abschnittZahl = 1;
    // Root 9 puts the root on key 60 + 9 = 69, and three chromatic steps above it is C5.
    EXPECT_NEAR(mtsStimmung(lage, q)[69 + 3], hz(72), 1e-6);   // A + 60 is A4's octave root
    lage.abschnitt = 1000;   // a generated entry: parameters hold
    // Key 61 tells the two sources apart: C major gives 293.66 Hz there, while the section's
    // chromatic scale from A would give 277.18 Hz.
    EXPECT_NEAR(mtsStimmung(lage, q)[61], 293.6648, 1e-3);
    lage.abschnitt = 5;      // out of the list: parameters hold
    EXPECT_NEAR(mtsStimmung(lage, q)[61], 293.6648, 1e-3);
}

TEST(MtsStimmung, MosAndDiamondReplaceTheTableScale)
{
    MtsQuelle q;
    q.mosAn = true;
    q.mos.stufenZahl = 2;
    q.mos.periodeCent = 1000.0f;
    q.mos.stufenCent[1] = 300.0f;
    MtsLage lage;
    const auto f = mtsStimmung(lage, q);
    // With two steps and a period of 1000 cents, key 61 is step 1 at 300 cents and key 62 is
    // already the next period. Key 59 is step 1 of the period below, 300 - 1000 = -700 cents.
    EXPECT_NEAR(f[61], 261.6256 * std::exp2(0.25), 1e-3);
    EXPECT_NEAR(f[62], 261.6256 * std::exp2(1000.0 / 1200.0), 1e-3);
    EXPECT_NEAR(f[59], 261.6256 * std::exp2(-700.0 / 1200.0), 1e-3);

    // Emptying the source also clears mosAn, so the diamond is the one replacement left switched
    // on.
    q = {};
    q.diamantAn = true;
    q.diamant.on = true;
    const auto d = mtsStimmung(lage, q);
    for (double v : d)
        EXPECT_TRUE(std::isfinite(v) && v >= 1.0 && v <= 20000.0);
    EXPECT_NEAR(d[60], 261.6256, 1e-3);                        // the unison of the cell
    // A key away from the unison must differ from the plain major table, which shows that the
    // diamond was really used.
    EXPECT_NE(d[61], mtsStimmung(lage, {})[61]);
}

TEST(MtsStimmung, EveryInputChangesTheKey)
{
    MtsLage basis;
    basis.abschnitt = 3;
    const uint32_t k = mtsSchluessel(basis);
    // Each change is made to a fresh copy of basis, so a different key can be traced to that one
    // field.
    auto geaendert = [&](auto aendern) {
        MtsLage l = basis;
        aendern(l);
        return mtsSchluessel(l);
    };
    EXPECT_NE(k, geaendert([](MtsLage& l) { l.a4 = 440.01f; }));
    EXPECT_NE(k, geaendert([](MtsLage& l) { l.abschnitt = 4; }));
    EXPECT_NE(k, geaendert([](MtsLage& l) { l.abschnitt = -1; }));
    EXPECT_NE(k, geaendert([](MtsLage& l) { l.skala = 1; }));
    EXPECT_NE(k, geaendert([](MtsLage& l) { l.generation = 2; }));
    EXPECT_NE(k, geaendert([](MtsLage& l) { l.grundton = 1; }));
    EXPECT_NE(k, geaendert([](MtsLage& l) { l.override_ = 1; }));
    EXPECT_NE(k, geaendert([](MtsLage& l) { l.harmonieSchluessel = 7; }));
    EXPECT_EQ(k, mtsSchluessel(basis));
}

TEST(MtsMeister, RegistersOnlyWithoutAnotherMasterAndSendsOnEveryChange)
{
    MtsBibliothek bibliothek(VYX_MTS_ATTRAPPE);
    Attrappe a(VYX_MTS_ATTRAPPE);
    TessickProcessor p;
    // Declared last and therefore destroyed first: its destructor deregisters, and the library has
    // to be still there for that.
    MtsMeister m(p, bibliothek);

    m.tick();                                   // switch off: nothing happens
    EXPECT_FALSE(m.registriert());
    EXPECT_EQ(a.anmeldungen(), 0);

    p.mtsAn = true;
    a.fremd(true);
    // Several ticks, so that a master which gives way once but registers on a later attempt would
    // be noticed.
    for (int i = 0; i < 3; ++i)
        m.tick();                               // another master keeps the place
    EXPECT_FALSE(m.registriert());
    EXPECT_EQ(a.sendungen(), 0);

    a.fremd(false);
    m.tick();
    EXPECT_TRUE(m.registriert());
    EXPECT_TRUE(a.registriert());
    // Registering and sending the first table happen in the same tick.
    EXPECT_EQ(a.sendungen(), 1);
    EXPECT_STREQ(a.name(), "quib tessick");
    EXPECT_NEAR(a.frequenz(61), 293.6648, 1e-3);

    m.tick();                                   // nothing changed: nothing sent
    EXPECT_EQ(a.sendungen(), 1);

    setzen(p, "tesk_scale", 42.0f);             // a scale change sends
    m.tick();
    EXPECT_EQ(a.sendungen(), 2);
    EXPECT_NEAR(a.frequenz(61), hz(61), 1e-6);

    // A new section in force sends even when its harmony is the same.
    p.abschnitteSetzen({Abschnitt{1, 0, 42, 0, dreiklang, -1}, Abschnitt{5, 0, 42, 0, dreiklang, -1}});
    // No audio runs in this test, so the section index is set by hand. Both sections hold the same
    // harmony: moving from the parameters to section 0 makes the third sending, and the change of
    // index alone makes the fourth.
    p.aktuellerAbschnitt.store(0);
    m.tick();
    p.aktuellerAbschnitt.store(1);
    m.tick();
    EXPECT_EQ(a.sendungen(), 4);

    p.mtsAn = false;                            // switched off: gone within one tick
    m.tick();
    EXPECT_FALSE(m.registriert());
    EXPECT_FALSE(a.registriert());
    EXPECT_EQ(a.abmeldungen(), 1);

    p.mtsAn = true;                             // back on: registers and sends at once
    m.tick();
    // The table is the same as at the fourth sending; a new registration sends it regardless of
    // the unchanged key.
    EXPECT_EQ(a.sendungen(), 5);
}

TEST(MtsMeister, RegistersWithTheNullPointerTheLibraryExpects)
{
    MtsBibliothek bibliothek(VYX_MTS_ATTRAPPE);
    Attrappe a(VYX_MTS_ATTRAPPE);
    // Through the library layer and through the master, several times: a caller that binds
    // the call without its argument hands over whatever its register holds.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(bibliothek.meisterAnmelden());
        EXPECT_TRUE(a.registriert());
        bibliothek.meisterAbmelden();
    }
    TessickProcessor p;
    p.mtsAn = true;
    MtsMeister m(p, bibliothek);
    m.tick();
    EXPECT_TRUE(m.registriert());
    EXPECT_TRUE(a.registriert());
    EXPECT_EQ(a.mitZeiger(), 0) << "the registration was handed a pointer other than null";
    EXPECT_EQ(a.anmeldungen(), 4);
}

TEST(MtsMeister, DeregistersWhenDestroyed)
{
    MtsBibliothek bibliothek(VYX_MTS_ATTRAPPE);
    Attrappe a(VYX_MTS_ATTRAPPE);
    TessickProcessor p;
    p.mtsAn = true;
    {
        MtsMeister m(p, bibliothek);
        m.tick();
        ASSERT_TRUE(a.registriert());
    }
    EXPECT_FALSE(a.registriert());
    EXPECT_EQ(a.abmeldungen(), 1);
}

TEST(MtsMeister, NeverClaimsARegistrationTheLibraryDidNotTake)
{
    TessickProcessor p;
    p.mtsAn = true;
    // No library at all, and a library without the registration call.
    MtsBibliothek ohne("/nonexistent/libMTS.so");
    // This build has every call but the registration, so it loads, yet registering must fail. A
    // loaded library alone is therefore no proof of being registered.
    MtsBibliothek teil(VYX_MTS_ATTRAPPE_TEIL);
    MtsBibliothek relativ("libMTS.so");         // never searched for on the library path
    for (MtsBibliothek* b : {&ohne, &teil, &relativ})
    {
        MtsMeister m(p, *b);
        for (int i = 0; i < 3; ++i)
            m.tick();
        EXPECT_FALSE(m.registriert());
    }
    EXPECT_FALSE(ohne.geladen());
    EXPECT_TRUE(teil.geladen());
    EXPECT_FALSE(relativ.geladen());
}

TEST(MtsMeister, TheLeaderStateLoadsTheSameWithoutTheLibrary)
{
    TessickProcessor quelle;
    quelle.mtsAn = true;
    juce::MemoryBlock zustand;
    quelle.getStateInformation(zustand);
    TessickProcessor ziel;
    ziel.setStateInformation(zustand.getData(), static_cast<int>(zustand.getSize()));
    // The switch starts off in a new processor, as the registration test relies on, so true here
    // can only come from the loaded state.
    EXPECT_TRUE(ziel.mtsAn.load());
    // With a library present the processor may register, so the negative check applies only when
    // none was loaded.
    if (!MtsBibliothek::prozess().geladen())
    {
        EXPECT_FALSE(ziel.mtsRegistriert());
    }
    juce::MemoryBlock wieder;
    ziel.getStateInformation(wieder);
    // Saving again must give the same bytes, whether or not a library was found.
    EXPECT_EQ(wieder, zustand);
}

TEST(MtsMeister, SmokeWithAnInstalledLibrary)
{
    if (!std::filesystem::exists(MtsBibliothek::standardPfad))
        GTEST_SKIP() << "no MTS-ESP library installed";
    MtsBibliothek& b = MtsBibliothek::prozess();
    ASSERT_TRUE(b.geladen());
    TessickProcessor p;
    MtsMeister m(p, b);
    // Asked before the switch goes on, because a real library may already serve another program's
    // master, and the test would then fail for reasons outside this code.
    if (b.hatMeister())
        GTEST_SKIP() << "another master is registered";
    p.mtsAn = true;
    m.tick();
    EXPECT_TRUE(m.registriert());
    // Switched off again so that the installed library is left without this test as its master.
    p.mtsAn = false;
    m.tick();
    EXPECT_FALSE(m.registriert());
}
