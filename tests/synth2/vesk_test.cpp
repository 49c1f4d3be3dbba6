/*
 * Checks a synthesizer engine by the values it writes to its event log, by its effect unit run
 * alone, and by rendered audio. The key, arpeggio and scale tests build a Pult, which sets
 * parameters, sends keys and reads back what was written to named inputs such as vf7 and gate7.
 * The effect tests give VeskEffekt its memory and noise source, then wait out its fade before
 * measuring. The tests near the end go through the kernel that wraps the engine. Changes are taken
 * in by a processed block, so a block, often an empty one, stands between a change and its check.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "support/Messen.h"
#include "support/Rendern.h"
#include "synth2/vesk/K_vesk.h"
#include "synth2/vesk/VeskEffekt.h"
#include "synth2/vesk/VeskInstrument.h"
#include "synth2/vesk/VeskKlang.h"

using namespace vyxquib;
using namespace vyxtest;

namespace
{
// Equal temperament around 440 Hz at note 69: note 57 gives 440 x 2^-1 = 220.
double hz(double note) { return 440.0 * std::exp2((note - 69) / 12); }

// An engine with its event log switched on, parameters set by id and taken in by one empty block.
struct Pult
{
    std::unique_ptr<VeskInstrument> e = veskErzeugen();
    std::vector<float> l = std::vector<float>(1024), r = std::vector<float>(1024);

    explicit Pult(const std::vector<std::pair<const char*, float>>& werte = {})
    {
        e->vorbereiten(1024);
        // The log holds 4096 entries, the same number that log() makes room for; keep the two
        // equal so that a full log can be read out.
        e->protokollGroesse(4096);
        // With follow off, pitches refer to 440 Hz, which is what hz() assumes; tests that need
        // the leader's pitch switch it on again.
        e->setzeParam(e->paramIndex("follow"), 0);
        rechne(0);   // the first block takes parameters in without the key front end's reactions
        for (auto& [id, v] : werte) setze(id, v);
        rechne(0);
    }
    void setze(const char* id, float v)
    {
        const int i = e->paramIndex(id);
        // ASSERT_GE returns from setze alone, so an unknown id is reported and skipped while the
        // calling test runs on.
        ASSERT_GE(i, 0) << id;
        e->setzeParam(i, v);
    }
    void rechne(int n)
    {
        // The buffers hold 1024 samples, so longer stretches are cut up: 6000 becomes five blocks
        // of 1024 and one of 880. The audio is overwritten block by block; what lasts is the log.
        // With n = 0 exactly one empty block is processed.
        while (n > 1024) { e->rechne(l.data(), r.data(), 1024); n -= 1024; }
        e->rechne(l.data(), r.data(), n);
    }
    // The empty block handles the event without letting any sample pass, so the log can be read at
    // once and keys sent in a row share one moment in time.
    void an(int taste, int vel = 100) { e->ereignis(noteAn(taste, vel), 0); rechne(0); }
    void aus(int taste) { e->ereignis(noteAus(taste), 0); rechne(0); }
    std::vector<VeskProtokollEintrag> log()
    {
        // Reading leaves the entries in place, and the tests rely on it: they ask for several
        // names one after the other. Use leeren() to start afresh.
        std::vector<VeskProtokollEintrag> v(4096);
        v.resize((size_t) e->protokollLesen(v.data(), 4096));
        return v;
    }
    // Values written to one input, in order.
    std::vector<double> werte(const char* name)
    {
        std::vector<double> w;
        for (auto& x : log())
            if (std::strcmp(x.name, name) == 0) w.push_back(x.wert);
        return w;
    }
    double letzter(const char* name, double sonst = -1)
    {
        // The fallback marks an input that was not written since the last leeren(); -1 cannot be
        // confused with a gate's 0 or 1.
        auto w = werte(name);
        return w.empty() ? sonst : w.back();
    }
    // Setting the size again empties the log and leaves parameters and held keys as they are, so
    // what follows shows just the reaction to the next action.
    void leeren() { e->protokollGroesse(4096); }
};

// Notes sounded by tone 1 (as MIDI notes from vf7) in the arpeggio or sequence; a rest as -1.
std::vector<int> toene1(Pult& p)
{
    std::vector<int> n;
    for (auto& x : p.log())
    {
        // Inverse of hz(): 220 Hz gives 12 x (-1) + 69 = 57. Rounding absorbs the floating-point
        // remainder. A gate7 write of 1 is passed over, because the vf7 write already stands for
        // that note.
        if (std::strcmp(x.name, "vf7") == 0) n.push_back((int) std::lround(12 * std::log2(x.wert / 440) + 69));
        else if (std::strcmp(x.name, "gate7") == 0 && x.wert == 0) n.push_back(-1);
    }
    return n;
}
} // namespace

TEST(VeskTabelle, ZeilenUndTexte)
{
    auto e = veskErzeugen();
    ASSERT_EQ(e->paramAnzahl(), 237);
    std::set<std::string> ids;
    for (int i = 0; i < 237; ++i)
    {
        const VeskParam& p = veskParam(i);
        // insert() reports false in second for an id that is already in the set, which is how
        // duplicates show up.
        EXPECT_TRUE(ids.insert(p.id).second) << p.id;
        EXPECT_LE(p.min, p.standard) << p.id;
        EXPECT_GE(p.max, p.standard) << p.id;
        EXPECT_GT(std::strlen(p.hilfe), 10u) << p.id;
        EXPECT_EQ(e->paramIndex(p.id), i);
        if (p.art == paramAuswahl)
        {
            // Choice texts end with a null pointer. Values run from 0 to max, so a list with max =
            // 2 must have three texts.
            int n = 0;
            while (p.auswahl[n]) ++n;
            EXPECT_EQ(n, (int) p.max + 1) << p.id;
        }
    }
    EXPECT_STREQ(e->paramBeschreibung(e->paramIndex("s1rel")), "Release time of swarm 1.");
    EXPECT_STREQ(e->paramBeschreibung(e->paramIndex("kng")),
                 "Bit mask of the sequence steps that sound; a step that is off is a rest.");
    // Positions matter because presets store their values by parameter index. A preset has 218
    // values, so b2oct at 217 is the last one it covers and tkeys at 218 is the first that it
    // leaves alone.
    const std::vector<std::pair<const char*, int>> stellen = {
        {"s1t1", 0}, {"s4pan", 55}, {"sattk", 56}, {"tkey", 104}, {"gain", 161}, {"kroo", 205}, {"s1wave", 206},
        {"s4oct", 213}, {"b2oct", 217}, {"tkeys", 218}, {"follow", 219}, {"kn16", 235}, {"kng", 236}};
    for (auto& [id, i] : stellen) EXPECT_EQ(e->paramIndex(id), i) << id;
    // Lookups outside the table answer with a neutral value: -1 for an unknown id, and 0, a null
    // pointer or an empty text for an index out of range.
    EXPECT_EQ(e->paramIndex("nope"), -1);
    EXPECT_EQ(e->paramArt(237), 0);
    EXPECT_EQ(e->paramWerte(-1), nullptr);
    EXPECT_STREQ(e->paramBeschreibung(500), "");
    EXPECT_STREQ(e->name(), "Vyx Vesk");
}

TEST(VeskPresets, DatenUndGegebeneZeilen)
{
    auto e = veskErzeugen();
    EXPECT_EQ(veskPresetFehler(), 0);
    ASSERT_EQ(e->presetAnzahl(), 151);
    const char* const* kat = e->presetKategorien();
    int k = 0;
    for (int r = 0; r < 151; ++r)
    {
        const PresetInfo* p = e->presetInfo(r);
        EXPECT_EQ(p->anzahl, 218);
        // k counts the changes of category while walking the presets in order. 13 changes mean 14
        // runs, each matching its place in the category list; a category split into two runs would
        // push k ahead and break the comparison.
        if (r > 0 && std::strcmp(veskPreset(r).kategorie, veskPreset(r - 1).kategorie) != 0) ++k;
        EXPECT_STREQ(p->kategorie, kat[k]) << p->name;
        for (int i = 0; i < 218; ++i)
        {
            EXPECT_GE(p->werte[i], veskParam(i).min) << p->name << " " << veskParam(i).id;
            EXPECT_LE(p->werte[i], veskParam(i).max) << p->name << " " << veskParam(i).id;
        }
    }
    EXPECT_EQ(k, 13);
    // Usable for ids with an index below 218, since a preset carries no values beyond that.
    auto wert = [&](int r, const char* id) { return e->presetInfo(r)->werte[e->paramIndex(id)]; };
    const std::vector<std::tuple<int, const char*, float>> gegeben = {
        {0, "flf", 60}, {0, "frf", 70}, {0, "fxl", 1}, {0, "fxr", 1}, {0, "fxp1", 0.62f}, {0, "fxp2", 0.3f},
        {0, "fxp3", 0.2f}, {0, "fxmix", 0.35f}, {0, "l1rate", 0.006f}, {0, "m1src", 2}, {0, "m1dst", 4},
        {0, "m1amt", 1}, {0, "m2src", 2}, {0, "m2dst", 5}, {0, "m2amt", 0.95f}, {0, "gain", 3.2f},
        {0, "s1t1", 37.9f}, {0, "drift", 0.12f},
        {146, "kmode", 1}, {146, "kkeep", 1}, {146, "kdiv", 9}, {146, "tkey", 1},
        {149, "kmode", 2}, {149, "kdiv", 9}, {132, "fxl", 13}, {132, "fxr", 13}, {132, "fxmix", 0.55f}};
    // FLOAT_EQ allows a few units in the last place, so decimals such as 0.62f need not match bit
    // for bit.
    for (auto& [r, id, v] : gegeben) EXPECT_FLOAT_EQ(wert(r, id), v) << r << " " << id;
    for (int r : {0, 132, 146, 149}) EXPECT_FALSE(veskPreset(r).entworfen) << r;
    EXPECT_TRUE(veskPreset(1).entworfen);
    EXPECT_STREQ(e->presetName(0), "Quartet Rise");
    EXPECT_STREQ(e->presetName(150), "Legato Vibrato");
}

TEST(VeskPresets, LadenLaesstTastenParameter)
{
    Pult p;
    p.setze("tkeys", 1);
    p.setze("kn3", 77);
    p.setze("kng", 5);
    p.setze("follow", 1);
    // Valid preset numbers are 0 to 150. 5 is a real load, while 151 and -1 must leave the engine
    // usable. The tkeys value set before has to survive all three, which shows when key 26 opens
    // gate3 instead of playing tone 1.
    p.e->presetLaden(5);
    p.e->presetLaden(151);
    p.e->presetLaden(-1);
    p.rechne(16);
    p.leeren();
    p.an(26);
    EXPECT_EQ(p.letzter("gate3"), 1) << "tkeys kept";
}

TEST(VeskTasten, SkalaQuantisieren)
{
    // Keys move to the nearest scale note in either direction, across the octave if need be: 71
    // goes up to 72, 47 up to 48, 65 down to 64.
    const std::vector<std::pair<int, int>> faelle = {{65, 64}, {68, 67}, {71, 72}, {60, 60}, {61, 60}, {47, 48}};
    for (auto [taste, note] : faelle)
    {
        Pult p({{"kscl", 10}, {"kroo", 0}});
        p.an(taste);
        EXPECT_NEAR(p.letzter("vf7"), hz(note), 1e-9) << taste;
    }
}

TEST(VeskTasten, SingleTwinSplit)
{
    // ton1 and ton2 are the notes expected on the two tones, with -1 for a tone that stays silent.
    struct Fall { const char* was; float modus; std::vector<int> tasten; int ton1, ton2; };
    const std::vector<Fall> faelle = {
        {"single takes the newest", 0, {60, 64}, 64, 64},
        {"twin one key", 1, {60}, 60, -1},
        {"twin two keys", 1, {60, 64}, 60, 64},
        {"twin three keys", 1, {60, 64, 67}, 64, 67},
        {"split both sides", 2, {48, 72}, 48, 72},
        {"split at the point goes up", 2, {60}, -1, 60},
        {"split newest per side", 2, {48, 50, 72}, 50, 72},
    };
    for (const Fall& f : faelle)
    {
        Pult p({{"tkey", f.modus}, {"tsplit", 60}});
        for (int t : f.tasten) p.an(t);
        // The gate is asked first, because a frequency in the log does not prove that the tone is
        // still open. A gate that is closed or was not written gives -1.
        const double vf7 = p.letzter("gate7") == 1 ? p.letzter("vf7") : -1;
        const double vf8 = p.letzter("gate8") == 1 ? p.letzter("vf8") : -1;
        EXPECT_NEAR(vf7, f.ton1 < 0 ? -1 : hz(f.ton1), 1e-9) << f.was;
        EXPECT_NEAR(vf8, f.ton2 < 0 ? -1 : hz(f.ton2), 1e-9) << f.was;
    }
}

TEST(VeskTasten, TwinZurueckOhneNeuenAnschlag)
{
    Pult p({{"tkey", 1}});
    p.an(60);
    p.an(64);
    // Read before leeren() drops the entry; it proves that the first key did trigger tone 1, so
    // that the empty lists below mean something.
    const double onc = p.letzter("onc7");
    p.leeren();
    // Releasing 64 leaves 60 as the one held key. Tone 1 already plays it, so no pitch, gate or
    // trigger may be written again; tone 2 just closes.
    p.aus(64);
    EXPECT_TRUE(p.werte("vf7").empty()) << "tone 1 keeps 60";
    EXPECT_TRUE(p.werte("gate7").empty());
    EXPECT_TRUE(p.werte("onc7").empty());
    EXPECT_EQ(p.letzter("gate8"), 0);
    EXPECT_EQ(onc, 1);
}

TEST(VeskTasten, LegatoAendertNurDieTonhoehe)
{
    for (float legato : {0.0f, 1.0f})
    {
        // tvel at 1 lets velocity reach vg7. The velocities 127 and 20 lie far apart, so the
        // second key would have a new value to write. With legato on, while 60 is still held, that
        // key may change vf7 but neither vg7 nor onc7.
        Pult p({{"kleg", legato}, {"tvel", 1}});
        p.an(60, 127);
        p.leeren();
        p.an(64, 20);
        EXPECT_NEAR(p.letzter("vf7"), hz(64), 1e-9);
        EXPECT_EQ(p.werte("onc7").empty(), legato == 1) << legato;
        EXPECT_EQ(p.werte("vg7").empty(), legato == 1) << legato;
    }
}

TEST(VeskTasten, AnschlagNullSpieltMitEins)
{
    Pult p({{"tvel", 1}});
    // MIDI treats a note-on with velocity 0 as a release. Here the key is held and sounds with
    // velocity 1, so vg7 is 1/127.
    p.an(60, 0);
    EXPECT_NEAR(p.letzter("vg7"), 1.0 / 127, 1e-12);
    EXPECT_EQ(p.letzter("gate7"), 1);
    EXPECT_EQ(p.e->gehalteneTasten(), 1);
}

TEST(VeskTasten, ArpUndSeqOrdnungen)
{
    struct Fall
    {
        const char* was;
        std::vector<std::pair<const char*, float>> werte;
        std::vector<int> tasten;
        std::vector<int> erwartet;
    };
    // Keys are pressed out of order to show the sorting. With kvar 1 and kint 12, 60 64 67 is
    // followed by 72 76 79 before the run starts over; ping pong does not repeat its end notes. In
    // the gate case kng 5 is binary 101, so the second of three steps rests. With ksr 2 the steps
    // move by the key minus the first step: key 60 over 48 adds 12, turning 48 48 60 into 60 60
    // 72.
    const std::vector<Fall> faelle = {
        {"up with one extra pass", {{"kmode", 1}, {"kdir", 0}, {"kvar", 1}, {"kint", 12}}, {67, 60, 64},
         {60, 64, 67, 72, 76, 79, 60}},
        {"down", {{"kmode", 1}, {"kdir", 1}}, {67, 60, 64}, {67, 64, 60, 67}},
        {"ping pong", {{"kmode", 1}, {"kdir", 2}}, {67, 60, 64}, {60, 64, 67, 64, 60, 64}},
        {"rhythm 4 / 5", {{"kmode", 1}, {"krl", 4}, {"krm", 5}}, {60}, {60, -1, 60, -1, 60}},
        {"seq free", {{"kmode", 2}, {"ksr", 1}, {"ksl", 4}}, {}, {48, 48, 60, 48, 48}},
        {"seq key transposes", {{"kmode", 2}, {"ksr", 2}, {"ksl", 3}}, {60}, {60, 60, 72, 60}},
        {"seq gates rest", {{"kmode", 2}, {"ksr", 1}, {"ksl", 3}, {"kng", 5}}, {}, {48, -1, 60, 48}},
        {"fold above 127", {{"kmode", 2}, {"ksr", 2}, {"ksl", 2}, {"kn1", 0}, {"kn2", 118}}, {12}, {12, 118, 12}},
        {"fold below 0", {{"kmode", 2}, {"ksr", 2}, {"ksl", 2}, {"kn1", 13}, {"kn2", 0}}, {12}, {12, 11, 12}},
    };
    for (const Fall& f : faelle)
    {
        Pult p(f.werte);
        p.setze("kclk", 1);
        p.setze("kbpm", 120);
        // At 120 BPM a sixteenth lasts 0.125 s, which is 6000 samples at 48 kHz.
        p.setze("kdiv", 9);   // 1/16: 6000 samples
        p.rechne(0);
        for (int t : f.tasten) p.an(t);
        // Runs one step length for each expected entry, so the sequence has time to wrap where the
        // case asks for it.
        p.rechne(6000 * (int) f.erwartet.size());
        auto n = toene1(p);
        // Consecutive repeats of one note are one vf7 write only when the pitch stays; compare
        // the sounded sequence up to the expected length.
        std::vector<int> gespielt;
        for (int x : n) gespielt.push_back(x);
        // Cuts surplus steps off the end. The minimum keeps a sequence that is too short at its
        // own length, so a missing step fails the comparison instead of being filled with zeros.
        gespielt.resize(std::min(gespielt.size(), f.erwartet.size()));
        EXPECT_EQ(gespielt, f.erwartet) << f.was;
    }
}

TEST(VeskTasten, SeqKeyStopptBeimLoslassen)
{
    Pult p({{"kmode", 2}, {"ksr", 2}, {"kclk", 1}, {"kdiv", 9}});
    p.an(60);
    p.rechne(20000);
    // Emptied before the release, so the final check covers both the release itself and the 20000
    // samples after it: no step may write a pitch once the key is up.
    p.leeren();
    p.aus(60);
    EXPECT_EQ(p.letzter("gate7"), 0);
    p.rechne(20000);
    EXPECT_TRUE(p.werte("vf7").empty());
}

TEST(VeskTasten, LatchErsetztDenAkkord)
{
    Pult p({{"kmode", 1}, {"kkeep", 1}, {"kclk", 1}, {"kdiv", 9}});
    p.an(60);
    p.an(64);
    p.aus(60);
    p.aus(64);
    // Keys go down and up in empty blocks, so no sample has passed until here. The 64 found below
    // therefore comes from a chord that runs on with no key held.
    p.rechne(6000 * 4);
    auto vorher = toene1(p);
    EXPECT_NE(std::find(vorher.begin(), vorher.end(), 64), vorher.end()) << "latched chord keeps running";
    // All keys are up, so this key starts a new latched chord instead of joining 60 and 64. The
    // log is emptied after it, so what follows shows the steps from then on.
    p.an(70);
    p.leeren();
    p.rechne(6000 * 3);
    for (int n : toene1(p)) EXPECT_TRUE(n == 70 || n == -1) << n;
}

TEST(VeskTasten, TastenZuDrohnen)
{
    Pult p({{"tkeys", 1}});
    // With tkeys on, key 26 opens gate3 and writes nothing to tone 1. The second engine shows the
    // reverse: with tkeys off the same key plays tone 1 and leaves gate3 alone.
    p.an(26);
    EXPECT_EQ(p.letzter("gate3"), 1);
    EXPECT_TRUE(p.werte("vf7").empty());
    p.aus(26);
    EXPECT_EQ(p.letzter("gate3"), 0);
    Pult q({{"tkeys", 0}});
    q.an(26);
    EXPECT_TRUE(q.werte("gate3").empty());
    EXPECT_NEAR(q.letzter("vf7"), hz(26), 1e-9);
}

TEST(VeskLeiter, KammertonUndSkala)
{
    auto e = veskErzeugen();
    e->setzeParam(e->paramIndex("follow"), 1);
    // 299 and 601 lie outside the accepted range and leave 440 in force, while 300 itself is still
    // accepted. An empty block is needed before the active value can be read.
    const std::vector<std::pair<double, double>> kt = {{299, 440}, {601, 440}, {300, 300}, {432, 432}};
    std::vector<float> l(16), r(16);
    for (auto [ein, aus] : kt)
    {
        e->setzeKammerton(ein);
        e->rechne(l.data(), r.data(), 0);
        EXPECT_EQ(e->kammertonAktiv(), aus) << ein;
    }

    // Steps in cents above the root; the last entry is not a step of its own but the period after
    // which the scale repeats.
    const std::vector<float> dur = {0, 200, 400, 500, 700, 900, 1100, 1200};
    struct Fall { const char* was; std::vector<float> stufen; bool folgen; double kammer; int taste; double note; };
    // From root 60, key 70 is 1000 cents, halfway between 900 and 1100, and a tie goes down to
    // 900, note 69. Without the closing 1200 the last entry, 1100, becomes the period: key 48 at
    // -1200 cents lies between -1300 (900 - 2 x 1100) and -1100, and the tie again goes down, to
    // note 47.
    const std::vector<Fall> faelle = {
        {"major, 1200 period: A# snaps down to A", dur, true, 432, 70, 69},
        {"major: C stays", dur, true, 432, 48, 48},
        {"without the final 1200 the period is 1100", {dur.begin(), dur.end() - 1}, true, 440, 48, 47},
        {"follow off: equal temperament at 440", dur, false, 432, 70, 70},
    };
    for (const Fall& f : faelle)
    {
        Pult p;
        p.setze("follow", f.folgen ? 1 : 0);
        p.e->setzeKammerton(f.kammer);
        p.e->setzeSkala(60, f.stufen.data(), (int) f.stufen.size());
        p.rechne(0);
        p.an(f.taste);
        // With follow off the engine ignores both the leader's scale and its pitch of 432, hence
        // 440 here.
        const double ref = f.folgen ? f.kammer : 440;
        EXPECT_NEAR(p.letzter("vf7"), ref * std::exp2((f.note - 69) / 12), 1e-9) << f.was;
    }
}

TEST(VeskBlock, EreignisseUndGrenzen)
{
    Pult p;
    // An event beyond the block is handled after its last sample; a 0-sample block handles its events.
    p.e->ereignis(noteAn(60), 5000);
    p.rechne(100);
    ASSERT_EQ(p.log().size(), 8u);   // vf, vg, onc and gate of both tones
    // The requested offset 5000 is cut to the block length, so the entry carries time 100.
    EXPECT_EQ(p.log()[0].zeit, 100);
    p.leeren();
    // The 513th event of one block is lost.
    for (int i = 0; i < 513; ++i) p.e->ereignis(i % 2 ? noteAus(70) : noteAn(70), 0);
    p.rechne(0);
    EXPECT_EQ(p.letzter("gate7", -1), 1) << "the lost 513th was an on; the 512th, an off, released";
    int32_t w[3];
    // The display call needs room for all three values: with space for two it writes none and
    // answers 0.
    EXPECT_EQ(p.e->anzeigeWerte(w, 2), 0);
    EXPECT_EQ(p.e->anzeigeWerte(w, 3), 3);
}

TEST(VeskEffekte, UmschaltenBlendetUndLoescht)
{
    std::vector<double> mem(VeskEffekt::speicherZahl, 1.0);   // dirty memory: the clearing must zero it
    VeskEffekt fx;
    fx.binde(mem.data(), 0);
    VeskRauschen rn;
    const double P[3] = {0.5, 0.5, 0.5};
    EXPECT_EQ(fx.verarbeite(0.3, 1, P, 1, 1, rn), 0.3) << "bypass answers dry while it takes up a program";
    // The fade in lasts 576 samples, 12 ms at 48 kHz, and must end at exactly 1.
    for (int i = 0; i < 576; ++i) fx.verarbeite(0.0, 1, P, 1, 1, rn);
    EXPECT_EQ(fx.gain(), 1.0);
    int ausgeblendet = 0;
    // A change of program runs in three stages: fade out over 576 samples, clearing over 192, fade
    // in over 576. Until the clearing ends, programm() does not answer 3.
    while (fx.gain() > 0) { fx.verarbeite(0.0, 3, P, 1, 1, rn); ++ausgeblendet; }
    EXPECT_EQ(ausgeblendet, 576);
    int loeschen = 0;
    // While memory is being cleared the output must equal the input exactly, which is why a
    // nonzero 0.25 is fed in.
    while (fx.programm() != 3) { EXPECT_EQ(fx.verarbeite(0.25, 3, P, 1, 1, rn), 0.25); ++loeschen; }
    EXPECT_EQ(loeschen, 192);
    // What gets cleared is the memory used by the outgoing program 1. 97913 cells in 192 calls is
    // about 510 per call, spreading the work instead of doing it in one sample.
    EXPECT_EQ(VeskEffekt::speicherBedarf(1), 97913);
    for (int i = 0; i < 97913; ++i) ASSERT_EQ(mem[(size_t) i], 0.0) << i;
    int eingeblendet = 0;
    while (fx.gain() < 1) { fx.verarbeite(0.0, 3, P, 1, 1, rn); ++eingeblendet; }
    EXPECT_EQ(eingeblendet, 576);
}

TEST(VeskEffekte, BypassMixUndEcho)
{
    struct Fall { int seite; double erwartet; };
    // The two sides use different echo times: 48000 samples is one second, and side 1 comes 1392
    // samples, or 29 ms, later.
    for (const Fall f : {Fall{0, 48000}, Fall{1, 49392}})
    {
        std::vector<double> mem(VeskEffekt::speicherZahl, 0.0);
        VeskEffekt fx;
        fx.binde(mem.data(), f.seite);
        VeskRauschen rn;
        const double P[3] = {0.0, 1.0, 1.0};
        // 600 silent samples cover the fade of 576, so the impulse below meets the effect at full
        // gain.
        for (int i = 0; i < 600; ++i) fx.verarbeite(0.0, 3, P, 1, 1, rn);
        int spitzeBei = -1;
        double spitze = 0;
        for (int i = 0; i < 52000; ++i)
        {
            const double y = fx.verarbeite(i == 0 ? 1.0 : 0.0, 3, P, 1, 1, rn);
            // The first samples are left out so that the impulse's direct passage is not taken for
            // the echo; 52000 samples leave room for the later side at 49392.
            if (i > 10 && std::fabs(y) > spitze) { spitze = std::fabs(y); spitzeBei = i; }
        }
        EXPECT_NEAR(spitzeBei, f.erwartet, 1) << f.seite;
    }
    std::vector<double> mem(VeskEffekt::speicherZahl, 0.0);
    VeskEffekt fx;
    fx.binde(mem.data(), 0);
    VeskRauschen rn;
    const double P[3] = {0.5, 0.5, 0.5};
    for (double mix : {0.0, 1.0})
        EXPECT_EQ(fx.verarbeite(0.4, 0, P, 0.3, mix, rn), 0.4) << "bypass ignores mix and level";
    // 1200 samples bring program 6 past its fade, so the exact 0.4 below comes from the mix of 0
    // and not from a program still waiting to start.
    for (int i = 0; i < 1200; ++i) fx.verarbeite(0.4, 6, P, 1, 0, rn);
    EXPECT_EQ(fx.verarbeite(0.4, 6, P, 1, 0, rn), 0.4) << "mix 0 keeps only the dry signal";
}

TEST(VeskEffekte, CrushFolgtDerFormel)
{
    // The hold value is round(x B) / B with B = 2^(15 - 14 P2): at P2 = 1 the steps are 1/2 wide.
    for (double p2 : {0.0, 1.0})
    {
        std::vector<double> mem(VeskEffekt::speicherZahl, 0.0);
        VeskEffekt fx;
        fx.binde(mem.data(), 0);
        VeskRauschen rn;
        const double P[3] = {0.0, p2, 0.0};
        for (int i = 0; i < 600; ++i) fx.verarbeite(0.0, 11, P, 1, 1, rn);
        const double B = std::exp2(15 - 14 * p2);
        for (double x : {0.3, -0.7, 0.123456, 0.9})
        {
            const double y = fx.verarbeite(x, 11, P, 1, 1, rn);
            // With P2 = 1, B is 2: x = 0.3 gives round(0.6) / 2 = 0.5 and an output of 0.25, while
            // 0.123456 rounds to 0. With P2 = 0, B is 32768. At P1 = 0 a new input is answered in
            // the same call, so the values can follow one another directly.
            EXPECT_NEAR(y, std::round(x * B) / B * 0.5, 1e-12) << p2 << " " << x;
        }
    }
}

// One bank program of one channel fed a sine; the wet signal after the fade in.
std::vector<double> bankAntwort(int prog, const double (&P)[3], double hz, double pegel, int seite = 0, int n = 24000)
{
    std::vector<double> mem(VeskEffekt::speicherZahl, 0.0);
    VeskEffekt fx;
    fx.binde(mem.data(), seite);
    VeskRauschen rn;
    std::vector<double> aus;
    // The first 600 samples are run but not kept, since they contain the 576-sample fade. The sine
    // does not restart afterwards, so the returned signal begins at input sample 600.
    for (int i = 0; i < 600 + n; ++i)
    {
        const double y = fx.verarbeite(pegel * std::sin(2 * 3.14159265358979 * hz * i / 48000.0), prog, P, 1, 1, rn);
        if (i >= 600) aus.push_back(y);
    }
    return aus;
}

// The tracker tone follows the input's period (24 to 2400 samples) and sounds a saw or a
// square with a sub an octave down; out of range it keeps its 20 Hz floor.
TEST(VeskEffekte, VerfolgerTonFolgtDerEingangsperiode)
{
    struct Fall { const char* was; int prog; double P[3]; double einHz; double ausHz; double toleranz; };
    // At 48 kHz, 24 to 2400 samples correspond to 2000 down to 20 Hz. 15 Hz has a period of 3200
    // samples and 3000 Hz one of 16, so both are ignored and the tone stays at 20 Hz. Two percent
    // vibrato moves 110 Hz by 2.2 Hz, which explains the tolerance of 3.
    const Fall faelle[] = {
        {"Thump: saw on the tracked pitch", 41, {0.5, 0.5, 0}, 110, 110, 1},
        {"Thump: an octave higher", 41, {0.5, 0.5, 0}, 220, 220, 2},
        {"Thump: full sub mix, the sub an octave down leads", 41, {0.5, 0.5, 1}, 110, 55, 1},
        {"Squelch: square through its own filter frequency", 42, {0.5, 0.5, 0}, 165, 165, 1.5},
        {"Murmur: 2 % vibrato around the tracked pitch", 40, {0, 0.5, 0}, 110, 110, 3},
        {"Thump: a period over 2400 samples is ignored", 41, {0.5, 0.5, 0}, 15, 20, 1},
        {"Thump: a period under 24 samples is ignored", 41, {0.5, 0.5, 0}, 3000, 20, 1},
    };
    for (const Fall& f : faelle)
    {
        const auto y = bankAntwort(f.prog, f.P, f.einHz, 0.5, 0, 48000);
        // A quarter of a second is left for the tracker to settle; the remaining 36000 samples are
        // measured. The level check below ensures that the frequency was not found in near
        // silence.
        const std::span<const double> spaet(y.data() + 12000, y.size() - 12000);
        EXPECT_NEAR(staerksteFrequenz(spaet, 15, 1000, 1, true), f.ausHz, f.toleranz) << f.was;
        EXPECT_GT(rms(spaet), 0.05) << f.was;
    }
    const double P[3] = {0.5, 0.5, 0.5};
    // The input level is 0 here, and the output must be exactly zero, not merely quiet.
    for (int prog : {40, 41, 42})
        for (double y : bankAntwort(prog, P, 110, 0, 0, 4800)) ASSERT_EQ(y, 0.0) << prog << ": no input, no tone";
}

// "Undertow" adds the tracker's sub (1.6 x follower) to the dry input.
TEST(VeskEffekte, VerfolgerSubUnterDemEingang)
{
    const double P[3] = {0, 0, 1};   // shifter mixes 0, dry share 1: the chain passes c
    const auto y = bankAntwort(31, P, 220, 0.5, 0, 48000);
    const std::span<const double> spaet(y.data() + 12000, y.size() - 12000);
    // 36000 samples match the length of the window above and hold 165 whole cycles of 220 Hz, so
    // the two line levels can be compared directly.
    const auto trocken = bankAntwort(0, P, 220, 0.5, 0, 36000);   // bypass: the input itself
    const double ein = linie(std::span<const double>(trocken), 220);
    EXPECT_NEAR(linie(spaet, 220), ein, 0.05 * ein) << "the input passes";
    EXPECT_GT(linie(spaet, 110), 0.2) << "the sub an octave below the input";
}

// The bank's oscillator replaces the input by its own wave, opened by the follower.
TEST(VeskEffekte, OszillatorKlingtAufSeinerFrequenz)
{
    // Incline glides by 2^((2 phase - 1) V) on the shared LFO (0.1 Hz here), read at the window's middle.
    struct Fall { const char* was; int prog; double P[3]; int seite; double f0, V; };
    const Fall faelle[] = {
        {"Sparks: sine at 40 x 100^P1", 46, {0.5, 0.5, 0}, 0, 400, 0},
        {"Vowel: saw at 40 x 50^P2 under its lowpass", 48, {0.5, 0.5, 0}, 0, 40 * std::sqrt(50.0), 0},
        {"Incline: depth 4 P3 - 2 = 0 held at 0.25", 47, {0, 0.5, 0.5}, 0, 400, 0.25},
        {"Incline: the right LFO starts at 0.27", 47, {0, 0.5, 0.5}, 1, 400, 0.25},
        {"Incline: depth 2 octaves", 47, {0, 0.5, 1}, 0, 400, 2},
    };
    for (const Fall& f : faelle)
    {
        // The window's middle is 600 + 4800 samples after the start, where the LFO has moved by
        // 0.01125. With V = 0.25 the left side expects 400 x 2^(-0.9775 x 0.25), about 338 Hz; the
        // right side, starting at 0.27, about 371 Hz. V = 0 leaves f0 unchanged.
        const double phase = 0.27 * f.seite + 0.1 * (600 + 4800) / 48000.0;
        const double soll = f.f0 * std::exp2((2 * phase - 1) * f.V);
        const auto y = bankAntwort(f.prog, f.P, 1000, 0.5, f.seite, 9600);
        // The 1000 Hz input lies inside the search range, so an input that still dominated the
        // output would be found instead of the oscillator.
        EXPECT_NEAR(staerksteFrequenz(std::span<const double>(y), 50, 2000, 1, true), soll, 0.01 * soll) << f.was;
    }
    const double P[3] = {0.5, 0.5, 0.5};
    for (int prog : {46, 47, 48})
        for (double y : bankAntwort(prog, P, 110, 0, 0, 4800)) ASSERT_EQ(y, 0.0) << prog << ": no input, no oscillator";
}

TEST(VeskKlangTest, AusgangBleibtUnterDerDecke)
{
    auto e = veskErzeugen();
    auto setze = [&](const char* id, float v) { e->setzeParam(e->paramIndex(id), v); };
    for (int n = 1; n <= 4; ++n)
    {
        const std::string s = "s" + std::to_string(n);
        setze((s + "hold").c_str(), 1);
        setze((s + "lev").c_str(), 1);
        setze((s + "sag").c_str(), 1);
    }
    // Sources, drive, resonance and effect amounts are pushed up together, so that the ceiling is
    // tested against a loud, dense signal.
    for (const char* id : {"b1hold", "b2hold", "t1hold", "t2hold", "b1lev", "b2lev", "t1lev", "t2lev", "drgain",
                           "drdirt", "flr", "frr", "txmod", "tsub", "fxmix", "fxlev", "fxp1", "fxp2", "fxp3"})
        setze(id, 1);
    setze("gain", 12);
    setze("flf", 20000);
    setze("frf", 20000);
    setze("fxl", 12);
    setze("fxr", 3);
    e->ereignis(noteAn(40), 0);
    const Stereo s = rendern(*e, 96000);
    EXPECT_TRUE(endlich(s));
    // The limit 0.8913 is about -1 dBFS. It is compared as the float value, because the decimal
    // taken as a double could lie slightly below a sample that sits exactly on the ceiling. The
    // lower bound rules out passing by silence.
    EXPECT_LE(spitze(s), (double) 0.8913f);
    EXPECT_GT(spitze(s), 0.3);
}

TEST(VeskKlangTest, GleicheEingabeGleicherKlangUndNichtEndlichesBleibtDraussen)
{
    auto a = veskErzeugen(), b = veskErzeugen();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Engine b receives NaN or infinity through its setters, and its output must stay finite.
    // Engine a is left alone as the reference for the repeat check with c below.
    for (int i = 0; i < 237; ++i) b->setzeParam(i, nan);
    b->setzeModRad(nan);
    b->setzeDruck(inf);
    b->setzeTransponierung(nan);
    b->setzeKammerton(nan);
    b->setzeTransportGenau(true, nan, inf, 4);
    const float kaputt[3] = {nan, inf, 700};
    b->setzeSkala(60, kaputt, 3);
    for (auto* e : {a.get(), b.get()}) e->ereignis(noteAn(60), 0);
    const Stereo x = rendern(*a, 48000), y = rendern(*b, 48000);
    EXPECT_TRUE(endlich(x));
    EXPECT_TRUE(endlich(y));
    EXPECT_GT(spitze(x), 0.01);
    auto c = veskErzeugen();
    c->ereignis(noteAn(60), 0);
    // Exact equality, sample by sample: two new engines given the same note must draw the same
    // noise, so any added or reordered draw has to be the same in both.
    EXPECT_EQ(rendern(*c, 48000).l, x.l) << "the noise draws come in a fixed order";
}

// The processor's form (steps from 0, period apart) reaches the engine with every step and
// the leader's period: the kernel appends the period the engine reads last.
TEST(VeskKern, LeiterskalaMitPeriode)
{
    struct Fall { const char* was; std::vector<float> stufen; float periode; int taste; double note; };
    // The steps come without the period, which the kernel adds as the last entry: {0, 400, 700}
    // with 1100 becomes {0, 400, 700, 1100}. Key 48 is at -1200 cents; the nearest steps are -1100
    // and -1500, so it moves up to note 49.
    const std::vector<Fall> faelle = {
        {"fifth over 1200: C stays C", {0, 700}, 1200, 72, 72},
        {"major: the top step B stays", {0, 200, 400, 500, 700, 900, 1100}, 1200, 71, 71},
        {"major: A# snaps to A", {0, 200, 400, 500, 700, 900, 1100}, 1200, 70, 69},
        {"a 1100-cent period", {0, 400, 700}, 1100, 48, 49},
    };
    for (const Fall& f : faelle)
    {
        auto kern = vyxvst::veskKernErzeugen();
        // Borrowed from the kernel, which owns the engine, so e is valid as long as kern lives.
        auto* e = static_cast<vyxvst::K_vesk&>(*kern).dsp.get();
        kern->vorbereiten(1024);
        e->protokollGroesse(64);
        kern->setzeParam(e->paramIndex("follow"), 1);
        kern->setzeSkala(60, f.stufen.data(), (int) f.stufen.size(), f.periode, 432);
        std::vector<float> l(64), r(64);
        // This block takes in follow, the scale and the pitch before the key arrives, as Pult does
        // with its empty block.
        kern->rechne(l.data(), r.data(), 64);
        kern->ereignis(noteAn(f.taste));
        kern->rechne(l.data(), r.data(), 64);
        std::vector<VeskProtokollEintrag> log(64);
        log.resize((size_t) e->protokollLesen(log.data(), 64));
        double vf7 = -1;
        for (auto& x : log)
            if (std::strcmp(x.name, "vf7") == 0) vf7 = x.wert;
        EXPECT_NEAR(vf7, 432 * std::exp2((f.note - 69) / 12), 1e-9) << f.was;
        EXPECT_EQ(e->kammertonAktiv(), 432);
    }
}

TEST(VeskKern, TransportUndPresets)
{
    auto kern = vyxvst::veskKernErzeugen();
    EXPECT_TRUE(kern->hatLeiterParameter());
    EXPECT_EQ(kern->paramAnzahl(), 237);
    EXPECT_EQ(kern->presetZahl(), 151);
    int n = 0;
    EXPECT_NE(kern->presetWerte(146, &n), nullptr);
    EXPECT_EQ(n, 218);
    EXPECT_STREQ(kern->presetName(151), "");
    EXPECT_EQ(kern->presetWerte(-1, &n), nullptr);
    // The steps follow the host transport: "Transport" at position 8 with 1/4 and five stages
    // opens the step gate on step index 3 only.
    auto* e = static_cast<vyxvst::K_vesk&>(*kern).dsp.get();
    kern->vorbereiten(1024);
    // Both swarms have hold at 0, leaving the step gate to open them. sgate 8 is binary 1000,
    // which selects index 3, and position 8 over five stages is 8 mod 5 = 3.
    for (auto [id, v] : std::vector<std::pair<const char*, float>>{
             {"srun", 2}, {"srate", 5}, {"sstages", 2}, {"sgate", 8}, {"strig", 2}, {"s1hold", 0}, {"s2hold", 0}})
        kern->setzeParam(e->paramIndex(id), v);
    std::vector<float> l(1024), r(1024);
    kern->transport(false, 120, 8, 4);
    kern->rechne(l.data(), r.data(), 1024);
    int32_t quellen = 0;
    e->anzeigeRoh(&quellen, nullptr, nullptr);
    EXPECT_EQ(quellen & 2, 0) << "stopped host: the steps stand still";
    kern->transport(true, 120, 8, 4);
    // At 120 BPM a quarter lasts 24000 samples, so this block of 1024 stays within one step.
    kern->rechne(l.data(), r.data(), 1024);
    e->anzeigeRoh(&quellen, nullptr, nullptr);
    EXPECT_EQ(quellen & 2, 2) << "position 8 in 1/4 over five stages is index 3, whose gate opens swarm 2";
}

TEST(VeskKern, JedesPresetLaedtUndKlingtUnterDerDecke)
{
    auto kern = vyxvst::veskKernErzeugen();
    kern->vorbereiten(1024);
    std::vector<float> l(1024), r(1024);
    for (int i = 0; i < kern->presetZahl(); ++i)
    {
        int n = 0;
        const float* w = kern->presetWerte(i, &n);
        ASSERT_NE(w, nullptr);
        // Ends the notes and tails of the preset before, so the peak measured below belongs to the
        // current one.
        kern->allesAus();
        // Value k goes to parameter k, which holds because presets are stored in parameter order.
        for (int k = 0; k < n; ++k) kern->setzeParam(k, w[k]);
        kern->presetGewaehlt(i);
        for (int t : {48, 64, 67}) kern->ereignis(noteAn(t, 120));
        double s = 0;
        bool gut = true;
        // 24 blocks of 1024 are about half a second at 48 kHz. Results are gathered first and
        // checked afterwards, so a failing preset is named once instead of in block after block.
        for (int b = 0; b < 24; ++b)
        {
            kern->rechne(l.data(), r.data(), 1024);
            gut = gut && endlich(l) && endlich(r);
            s = std::max({s, spitze(l), spitze(r)});
        }
        EXPECT_TRUE(gut) << kern->presetName(i);
        EXPECT_LE(s, (double) 0.8913f) << kern->presetName(i);
        EXPECT_GT(s, 1e-4) << kern->presetName(i);
        for (int t : {48, 64, 67}) kern->ereignis(noteAus(t));
    }
}

// Every factory program plays at a usable level across the keyboard: at each of a few keys
// (held alone from a fresh choice) it lies within 12 dB of the module's median at that key.
TEST(VeskKern, JedesProgrammKlingtNaheDemMittlerenPegel)
{
    const std::vector<int> tasten = {48, 60, 72};
    const auto pegel = programmPegelDb(vyxvst::veskKernErzeugen, tasten, 48000, 36000);
    // The level measurement gets the factory function and not this kernel; this one supplies the
    // preset count and the names for the messages.
    auto kern = vyxvst::veskKernErzeugen();
    ASSERT_EQ((int) pegel.size(), kern->presetZahl());
    // taste is a position in the list of keys, not a MIDI note, hence the lookup. ADD_FAILURE does
    // not stop the test, so one run lists all programs that lie too far off.
    for (const auto& [programm, taste] : fernVomMedian(pegel, 12.0))
        ADD_FAILURE() << kern->presetName(programm) << " at key " << tasten[(size_t) taste] << ": "
                      << pegel[(size_t) programm][(size_t) taste] << " dB";
}
