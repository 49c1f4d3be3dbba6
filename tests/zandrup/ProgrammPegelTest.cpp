// The factory programs of the instruments under one mezzo-forte triad (C4, E4, G4 at velocity
// 80, held one second): each program's loudness, the mean square over both channels of the
// loudest 300 ms of the held second, lies in one window, so that stepping through programs
// or changing instruments keeps the level; no sample reaches the knee of the module's own
// output limit at 48 kHz, nor, after the slot's rate conversion to 44.1 or 96 kHz, the knee
// of the slot's soft limit. Programs whose values come with the instrument's description
// keep them and are listed, not checked. Programs over within 50 ms (clicks, a closed hat),
// which would reach the window only by ringing far longer than their names allow, are listed
// too and keep only their peaks below the limits. A kernel that works on a thread of its own
// is rendered as a bounce, waiting for what it needs.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>
#include "host/ModulBeschreibung.h"
#include "host/ModulKatalog.h"
#include "host/Umrechner.h"
#include "support/Messen.h"
#include "support/Rendern.h"

using namespace vyxtest;

namespace
{
constexpr double fensterUnten = -22.0, fensterOben = -16.0;   // dB re full scale
constexpr double slotKnie = 0.95;                              // the slot's soft limit starts here

constexpr int dauer = 48000;      // the chord held for one second
constexpr int ausklang = 12000;   // and a quarter second after it, for the peak
constexpr int fenster = 14400;
constexpr int schritt = 2400;

struct Instrument
{
    const char* kennung;
    double knie;             // the largest peak the module's own output limit lets pass (nearly)
                             // unbent, at 48 kHz
    std::set<int> gegeben;   // programs whose values are given with the instrument
    bool offline = false;    // rendered as a bounce, so that the kernel waits for its script
    std::set<int> kurz = {};  // programs over within 50 ms: only their peaks are held
};

const Instrument instrumente[] = {
    {"bruntar", 0.75, {0, 7, 27, 34, 35, 49, 56, 73}},   // its limiter and soft limit start at 0.75
    {"caddrow", 0.7, {0, 3, 5, 19, 25, 30, 31}},   // soft clip from 0.6: 0.03 dB at 0.7
    {"colvane", 0.45, {0, 3, 11, 16, 64}},        // its clip bends from the start: 1.6 dB at 0.45
    {"dunvek", 0.95, {0, 3, 7, 9, 134, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152,
                      153, 154, 155},
     true},                                        // no limit of its own: the slot's; it plays its figure on the triad
    {"glimmet", 0.9, {0, 3, 5, 7, 14}},            // exact below its soft limit at 0.9
    {"harlune", 0.8, {0, 20, 30}},                 // its soft clip starts at 0.8
    {"parvex", 0.8, {0, 8, 15, 35, 50, 61, 70}},   // its soft clip starts at 0.8
    {"pyrrel", 0.7695, {0, 9, 26}},                // exact below the clipper's knee
    {"quadrev", 0.568, {0, 13, 56}, false, {108, 111, 113}},   // soft clip from 0.8, then 0.71;
                                                               // its clicks reach -34 to -30 dB
    {"quessa", 0.7, {0, 7, 8, 14, 16, 18, 23}},    // soft clip from 0.6
    {"sefiro", 0.7, {0, 35, 41, 89}},              // the same soft limit as vesk's
    {"stoquin", 0.88, {0, 12, 36, 44, 68}},        // soft limit from 0.8: 0.04 dB at 0.88
    {"tavrik", 0.7, {0, 7, 13, 15, 31, 63}},       // and tavrik's
    {"vesk", 0.7, {0, 132, 146, 149}},             // soft limit from 0.6: 0.05 dB at 0.7
};
// Not here: purlo, cyrrel and scrivane, whose programs all come with the instrument (scrivane's
// from -33.3 to -13.0 dB), and shorrin, whose programs its generator computes from given rows
// (from -45.5 to -20.5 dB through its own processor); yorvald, mulvo and moffra, which have no
// programs (their defaults play the built-in drone at -11.6 dB and the triad at -18.1 and
// -19.4 dB); grebbin, whose level is the loaded sample's (its start set, which peaks at 0.3,
// leaves its first program at -27.3 dB, and at -23.5 dB with both volumes at their top);
// rivolt, whose programs cannot set its volume, so that its plucks and stabs, struck to a peak
// near 0.5, reach -22 dB only by ringing far longer than their names allow (Short Stab, at
// -26.4 dB, is still at -22.3 dB with 2 s of damping instead of 0.6; its designed programs lie
// from -30.2 to -12.4 dB); and plekka and the other note generators, which play no sound of
// their own.

// The case's name in the test list.
void PrintTo(const Instrument& i, std::ostream* os) { *os << i.kennung; }

struct Messung
{
    double lautDb = -300.0;
    double spitze48 = 0.0, spitze441 = 0.0, spitze96 = 0.0;
};

// The largest magnitude of the signal once the slot has converted it to the host rate.
double spitzeBei(const Stereo& s, double rate)
{
    vyxvst::Umrechner u;
    constexpr int stueck = 1024;
    u.vorbereiten(48000.0, rate, stueck);
    std::vector<float> l(4096), r(4096);
    double h = 0.0;
    for (int a = 0; a < s.laenge(); a += stueck)
    {
        const int n = std::min(stueck, s.laenge() - a);
        const auto m = (size_t) u.verarbeite(s.l.data() + a, s.r.data() + a, n, l.data(), r.data(), (int) l.size());
        h = std::max({h, spitze(std::span<const float>(l.data(), m)), spitze(std::span<const float>(r.data(), m))});
    }
    return h;
}

// The triad on program programm of a fresh kernel whose parameters start at their defaults,
// as in a new slot, under a playing transport.
Messung akkordMessen(const Instrument& inst, const vyxvst::ModulBeschreibung& b, int programm)
{
    auto kern = b.kernFabrik();
    kern->setzeOffline(inst.offline);
    kern->vorbereiten(blockLaenge);
    for (int i = 0; i < kern->paramAnzahl(); ++i)
        if (const auto* info = kern->paramInfo(i)) kern->setzeParam(i, info->standard);
    if (kern->presetZahl() > 0) programmWaehlen(*kern, programm);
    kern->transport(true, 120.0, 0.0, 4.0);
    Spiel spiel;
    for (int taste : {60, 64, 67})
        spiel.noten.push_back({0, taste, 80, dauer});
    const Stereo s = rendern(*kern, dauer + ausklang, spiel);
    Messung m;
    double lautest = 0.0;
    for (int a = 0; a + fenster <= dauer; a += schritt)
    {
        const double l = rms(s.l, a, a + fenster), r = rms(s.r, a, a + fenster);
        lautest = std::max(lautest, (l * l + r * r) / 2);
    }
    m.lautDb = 10 * std::log10(lautest + 1e-30);
    m.spitze48 = spitze(s);
    m.spitze441 = spitzeBei(s, 44100.0);
    m.spitze96 = spitzeBei(s, 96000.0);
    return m;
}

class ProgrammPegel : public ::testing::TestWithParam<Instrument>
{
};
} // namespace

TEST_P(ProgrammPegel, EveryDesignedProgramInTheWindowBelowTheLimits)
{
    vyxvst::zandrupModuleRegistrieren();
    const Instrument& inst = GetParam();
    const auto b = vyxvst::modulBeschreibung(inst.kennung);
    ASSERT_TRUE(b && b->kernFabrik) << inst.kennung << " is not registered";
    auto probe = b->kernFabrik();
    const int zahl = std::max(1, probe->presetZahl());
    for (int p = 0; p < zahl; ++p)
    {
        if (inst.gegeben.count(p)) continue;
        const auto m = akkordMessen(inst, *b, p);
        SCOPED_TRACE(std::to_string(p) + " \"" + probe->presetName(p) + "\"");
        if (!inst.kurz.count(p))
        {
            EXPECT_GE(m.lautDb, fensterUnten);
            EXPECT_LE(m.lautDb, fensterOben);
        }
        EXPECT_LT(m.spitze48, inst.knie);
        EXPECT_LT(m.spitze441, slotKnie);
        EXPECT_LT(m.spitze96, slotKnie);
    }
}

INSTANTIATE_TEST_SUITE_P(Instrumente, ProgrammPegel, ::testing::ValuesIn(instrumente),
                         [](const auto& info) { return std::string(info.param.kennung); });
