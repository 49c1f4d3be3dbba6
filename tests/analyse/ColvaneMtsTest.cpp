// colvane as an MTS-ESP client, against the stand-in library: registration with the kernel's
// life, a master's global and per-channel retuning measured from the render, no change
// without the library, and quib tessick as the master in the same process.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>

#include "colvane/K_colvane.h"
#include "leader/MtsMeister.h"
#include "leader/TessickProcessor.h"
#include "mts/MtsBibliothek.h"
#include "support/Messen.h"
#include "support/Rendern.h"

using namespace vyxvst;

namespace
{
// Equal temperament with note 69 at 440 Hz: note 57 lies twelve semitones lower, so it gives 440 *
// 2^-1 = 220 Hz.
double hz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

// Direct access to the tuning library at the given path. The dynamic loader returns the same
// loaded object for the same file, so a switch set here reaches the state that MtsBibliothek sees
// when it has that path open.
struct Attrappe
{
    explicit Attrappe(const char* pfad) : griff(dlopen(pfad, RTLD_NOW | RTLD_LOCAL))
    {
        // The reset comes first, and the tests create this object before their kernel, so client
        // counts and tunings start from a known state.
        reinterpret_cast<void (*)()>(dlsym(griff, "attrappe_zuruecksetzen"))();
        fremd = reinterpret_cast<void (*)(bool)>(dlsym(griff, "attrappe_fremderMeister"));
        stimmung = reinterpret_cast<void (*)(const double*)>(dlsym(griff, "attrappe_fremdeStimmung"));
        kanal = reinterpret_cast<void (*)(int, const double*)>(dlsym(griff, "attrappe_kanalStimmung"));
        klienten = reinterpret_cast<int (*)()>(dlsym(griff, "attrappe_klienten"));
        abmeldungen = reinterpret_cast<int (*)()>(dlsym(griff, "attrappe_klientAbmeldungen"));
        frequenz = reinterpret_cast<double (*)(int)>(dlsym(griff, "attrappe_frequenz"));
    }
    void* griff;
    void (*fremd)(bool);
    void (*stimmung)(const double*);
    void (*kanal)(int, const double*);
    int (*klienten)();
    int (*abmeldungen)();
    double (*frequenz)(int);
};

// The sounding fundamental of one held note on a channel, measured from the render within
// a whole tone of um (the key's equal-tempered pitch when 0).
double klingt(K_colvane& k, int taste, int kanal = 0, double um = 0)
{
    // Choosing the program on each call gives each measurement the same starting point; pMagnet is
    // set afterwards so that it is applied on top of the program.
    vyxtest::programmWaehlen(k, 13);   // "Clean Scale Foundation"
    k.setzeParam(colvane::pMagnet, 0);
    const auto s = vyxtest::rendern(k, 36000, {{{0, taste, 100, 36000, 0.0f, kanal}}});
    // The first 12000 frames are skipped to keep the attack out of the measurement; the remaining
    // 24000 run to the end of the render.
    const std::span<const float> mitte(s.l.data() + 12000, 24000);
    // The search window of 0.89 to 1.12 spans roughly -202 to +196 cents around the expected
    // pitch. Shifts of 50 or -100 cents stay inside it; a master that retunes further needs its
    // own frequency passed as um.
    const double grob = um > 0 ? um : hz(taste);
    return vyxtest::staerksteFrequenz(mitte, grob * 0.89, grob * 1.12, 0.5, true);
}

double cent(double a, double b) { return 1200.0 * std::log2(a / b); }

// Shifts the whole keyboard by one amount: 50 cents multiplies each frequency by 2^(50/1200),
// about 1.0293.
std::array<double, 128> verschoben(double cents)
{
    std::array<double, 128> t {};
    for (int n = 0; n < 128; ++n) t[(size_t) n] = hz(n) * std::exp2(cents / 1200.0);
    return t;
}
} // namespace

TEST(ColvaneMts, AnmeldungLebtMitDemKern)
{
    MtsBibliothek bib(VYX_MTS_ATTRAPPE);
    Attrappe a(VYX_MTS_ATTRAPPE);
    {
        // The inner scope ends the kernel's life before the library's, so the checks after it see
        // exactly one deregistration and no client left.
        K_colvane k(&bib);
        EXPECT_EQ(a.klienten(), 1);
        EXPECT_FALSE(k.engine().hatMeister());
    }
    EXPECT_EQ(a.klienten(), 0);
    EXPECT_EQ(a.abmeldungen(), 1);
}

TEST(ColvaneMts, MeisterStimmtUmGlobalUndJeKanal)
{
    MtsBibliothek bib(VYX_MTS_ATTRAPPE);
    Attrappe a(VYX_MTS_ATTRAPPE);
    K_colvane k(&bib);
    const double ohne = klingt(k, 57);
    EXPECT_NEAR(cent(ohne, hz(57)), 0.0, 3.0);

    const auto hoch = verschoben(50), tief = verschoben(-100);
    a.stimmung(hoch.data());
    a.fremd(true);
    EXPECT_TRUE(k.engine().hatMeister());
    EXPECT_NEAR(cent(klingt(k, 57), hz(57)), 50.0, 3.0);
    // Channel 3 gets its own table while channel 0 stays on the global one, so the same key must
    // sound 150 cents apart on the two channels.
    a.kanal(3, tief.data());
    EXPECT_NEAR(cent(klingt(k, 57, 3), hz(57)), -100.0, 3.0);
    EXPECT_NEAR(cent(klingt(k, 57, 0), hz(57)), 50.0, 3.0);
    // with Key Snap off the master is not asked
    vyxtest::programmWaehlen(k, 13);
    k.setzeParam(colvane::pKeySnap, 0);
    // The pitch is read from the engine instead of measured from a render, which allows 0.01 cents
    // here instead of 3.
    EXPECT_NEAR(cent(k.engine().tonhoehe(57, 0, 0), hz(57)), 0.0, 0.01);
}

TEST(ColvaneMts, OhneBibliothekKlingtAllesWieVorher)
{
    MtsBibliothek ohne("/nonexistent/libMTS.so");
    MtsBibliothek teil(VYX_MTS_ATTRAPPE_TEIL);
    K_colvane a(&ohne), b(&teil);
    EXPECT_FALSE(a.engine().hatMeister());
    EXPECT_NEAR(cent(klingt(a, 50), hz(50)), 0.0, 3.0);
    EXPECT_NEAR(cent(klingt(b, 50), hz(50)), 0.0, 3.0);
}

TEST(ColvaneMts, TessickAlsMeisterImSelbenProzess)
{
    MtsBibliothek bib(VYX_MTS_ATTRAPPE);
    Attrappe a(VYX_MTS_ATTRAPPE);
    TessickProcessor leiter;
    MtsMeister meister(leiter, bib);
    K_colvane k(&bib);
    leiter.mtsAn = true;
    leiter.abschnitteSetzen({Abschnitt {1, 0, 42, 0, dreiklang, -1}, Abschnitt {5, 2, 0, 0, dreiklang, -1}});
    leiter.aktuellerAbschnitt.store(0);
    meister.tick();
    ASSERT_TRUE(k.engine().hatMeister());
    EXPECT_NEAR(cent(klingt(k, 61, 0, a.frequenz(61)), a.frequenz(61)), 0.0, 3.0);
    // The library shows the present tuning only, so the old frequencies are copied before the next
    // tick replaces them.
    double vorher[128];
    for (int n = 0; n < 128; ++n) vorher[n] = a.frequenz(n);

    leiter.aktuellerAbschnitt.store(1);   // the next section: colvane follows
    meister.tick();
    int taste = -1;
    // Looks for the first key from 48 to 83 that moved by more than 5 cents. That exceeds the 3
    // cent measuring tolerance, so a kernel still on the old tuning would fail the checks below.
    for (int n = 48; n < 84 && taste < 0; ++n)
        if (std::abs(cent(a.frequenz(n), vorher[n])) > 5.0) taste = n;
    ASSERT_GE(taste, 0) << "the second section retunes no key";
    const double neu = klingt(k, taste, 0, a.frequenz(taste));
    EXPECT_NEAR(cent(neu, a.frequenz(taste)), 0.0, 3.0);
    EXPECT_GT(std::abs(cent(neu, vorher[taste])), 5.0);
}
