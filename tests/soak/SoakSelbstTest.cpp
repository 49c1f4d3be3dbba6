// The soak catches broken modules: fixture kernels, each broken one way, registered
// in turn under one instrument row borrowed from its module, must make the matching
// case fail.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <gtest/gtest.h>
#include "Soak.h"
#include "host/Kern.h"
#include "host/ModulKatalog.h"

using namespace vyxsoak;

namespace
{
enum class Bruch { keiner, haengt, nan, liestAusserhalb, leckt };

// A sine instrument with one planted fault.
class FixturKern : public vyxvst::Kern
{
public:
    explicit FixturKern(Bruch b) : bruch(b) {}
    bool istInstrument() override { return true; }
    int paramAnzahl() override { return 1; }
    const vyxvst::ParamInfo* paramInfo(int i) override { return i == 0 ? &info : nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int, float w) override { pegel = w; }
    void allesAus() override {}
    void rechne(float* l, float* r, int n) override
    {
        while (bruch == Bruch::haengt && !nieGesetzt.load())
        {
        }
        // Each block forgets the buffer of the one before: all but the last are lost.
        if (bruch == Bruch::leckt)
            letzterPuffer = new std::vector<float>((size_t) n, 0.0f);
        for (int i = 0; i < n; ++i)
        {
            phase = std::fmod(phase + 0.05f, 6.2831853f);
            l[i] = r[i] = bruch == Bruch::nan ? NAN : 0.25f * std::sin(phase) * tabelle[index];
        }
    }
    std::string zustand() override { return "index " + std::to_string(index); }
    void ladeZustand(const std::string& text) override
    {
        const long i = text.size() > 6 ? std::strtol(text.c_str() + 6, nullptr, 0) : 0;
        if (bruch == Bruch::liestAusserhalb)
            (void) geprueft(i);   // the unchecked read a malformed state would make
        else
            index = (i >= 0 && i < 8) ? (int) i : 0;
    }

private:
    // Stands for the sanitizer: an out-of-range read ends the process as its report would.
    float geprueft(long i) const
    {
        if (i < 0 || i >= 8)
            std::abort();
        return tabelle[i];
    }

    static inline const vyxvst::ParamInfo info{"level", "Level", 0.0f, 1.0f, 0.5f, 1.0f, ""};
    static inline std::atomic<bool> nieGesetzt{false};
    static inline std::vector<float>* letzterPuffer = nullptr;
    const float tabelle[8] = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f};
    Bruch bruch;
    int index = 3;
    float phase = 0.0f, pegel = 0.5f;
};

struct Zeile
{
    Bruch bruch;
    const char* fall;     // null: every case kind
    int runden;
    const char* erwartet; // null: every case must pass
};

const Zeile zeilen[] = {
    {Bruch::keiner, nullptr, 1, nullptr},
    {Bruch::haengt, "parameters", 1, "(hang)"},
    {Bruch::nan, "parameters", 1, "not finite"},
    {Bruch::liestAusserhalb, "state", 24, "crashed"},
    {Bruch::leckt, "parameters", 1, "leaked memory"},   // only where cases check for leaks
};

// Lends a kernel instrument row to the fixtures: every row may hold a module, so none is
// kept free for them. A plain melodic row in the chooser, so no layer or hidden-row rule
// touches the fixtures. The row's own registration comes back when the loan ends, also
// when an assertion leaves the test early.
class GeliehenerPlatz
{
public:
    GeliehenerPlatz()
    {
        for (const auto& d : vyxvst::modulListe())
            if (d.art == vyxvst::ModulArt::instrument && d.form == vyxvst::FabrikForm::kern && d.ebene == vyxvst::Ebene::mel
                && !d.verborgen)
            {
                kennung = d.kennung;
                eigene = vyxvst::modulBeschreibung(kennung);
                break;
            }
    }
    ~GeliehenerPlatz()
    {
        if (!kennung.empty())
            vyxvst::registriereModul(eigene ? *eigene : vyxvst::ModulBeschreibung{kennung});
    }
    GeliehenerPlatz(const GeliehenerPlatz&) = delete;
    GeliehenerPlatz& operator=(const GeliehenerPlatz&) = delete;

    std::string kennung;   // empty when the catalogue has no such row

private:
    std::shared_ptr<const vyxvst::ModulBeschreibung> eigene;
};
} // namespace

TEST(SoakSelbst, CatchesBrokenFixtureModules)
{
    soakModuleRegistrieren();
    const GeliehenerPlatz platz;
    std::vector<const Zeile*> laufend;
    for (const Zeile& zeile : zeilen)
        if (zeile.bruch != Bruch::leckt || leckPruefung())
            laufend.push_back(&zeile);
    ASSERT_FALSE(platz.kennung.empty()) << "no kernel instrument row to lend the fixtures";
    const std::string& row = platz.kennung;

    for (size_t z = 0; z < laufend.size(); ++z)
    {
        const Zeile& zeile = *laufend[z];
        // The hanging fixture waits out its bound, so it gets a short one; the others get the
        // real cases' bound, scaled alike for a slow build on a loaded machine.
        const double grenze = zeile.bruch == Bruch::haengt ? 5.0 * hangFaktor() : hangGrenze();
        ASSERT_TRUE(vyxvst::registriereKernFabrik(row, [b = zeile.bruch] { return std::make_unique<FixturKern>(b); }));
        for (const auto& art : fallArten())
        {
            if (zeile.fall != nullptr && std::string(zeile.fall) != art.name)
                continue;
            bool gefangen = false;
            std::string text;
            for (int r = 0; r < zeile.runden && !gefangen; ++r)
            {
                const Befund b = fallAusfuehren(row, art, r, grenze);
                gefangen = !b.gut;
                text = b.text;
            }
            if (zeile.erwartet == nullptr)
                EXPECT_FALSE(gefangen) << "a sound fixture failed: " << text;
            else
            {
                EXPECT_TRUE(gefangen) << "fixture " << z << " passed case " << art.name;
                EXPECT_NE(text.find(zeile.erwartet), std::string::npos) << text;
            }
        }
    }
}
