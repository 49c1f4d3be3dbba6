// The zone sampler's kernel: its host parameters and presets, slot loading on the loader
// thread (loaded, missing, unreadable, the start set), page commands with bad arguments,
// the state text with damaged lines, the status JSON and the leader scale with Follow off.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "probe/grebbin/GrebbinParameter.h"
#include "probe/grebbin/K_grebbin.h"
#include "support/SeitenPfadFall.h"
#include "support/WavKopf.h"

using vyxvst::K_grebbin;
namespace fs = std::filesystem;

namespace
{

// A folder under the system's temporary folder, removed with its contents.
struct Tmp
{
    fs::path p;
    Tmp()
    {
        // The process id keeps test processes running side by side apart, and the counter keeps
        // folders within one process apart.
        p = fs::temp_directory_path() / ("grebbin_test_" + std::to_string(::getpid()) + "_" + std::to_string(zaehler()++));
        fs::create_directories(p);
    }
    // Tests that load files declare their Tmp before the kernel, so destruction in reverse order
    // ends the kernel before its files disappear.
    ~Tmp() { fs::remove_all(p); }
    static int& zaehler() { static int z = 0; return z; }
    std::string pfad(const std::string& n) const { return (p / n).string(); }
};

// A mono 16-bit WAV of a decaying 220 Hz tone, written by hand.
void wavSchreiben(const std::string& pfad, int frames)
{
    // Binary mode matters: text mode would rewrite 0x0A bytes in the samples on platforms that
    // translate line ends.
    std::ofstream f(pfad, std::ios::binary);
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    // The second argument is the size of the sample data, two bytes per mono frame: 24000 frames
    // give 48000 bytes.
    const auto kopf = vyxtest::wavKopf16Mono(48000, uint32_t(frames) * 2);
    f.write(kopf.data(), (std::streamsize) kopf.size());
    // The peak of 12000 stays well inside the 16-bit range. The cast goes through int16_t first
    // because converting a negative double straight to an unsigned type is undefined. The tone
    // falls to about 37 percent after 20000 frames.
    for (int i = 0; i < frames; ++i)
        u16(uint16_t(int16_t(12000.0 * std::sin(i * 2.0 * M_PI * 220.0 / 48000.0) * std::exp(-i / 20000.0))));
}

// Polls every 5 ms until the condition holds or the time is up. The steady clock keeps the limit
// independent of changes to the system time. A timeout merely returns false, so the caller has to
// wrap the call in EXPECT_TRUE or ASSERT_TRUE.
template <class F>
bool warte(F bedingung, int sekunden = 20)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(sekunden);
    while (std::chrono::steady_clock::now() < ende)
    {
        if (bedingung())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Finds a host row by its id with a linear search. This is the host's numbering; dsp->paramIndex
// gives the engine's, and the two must not be mixed. An unknown id gives -1, which paramAuswahl
// tolerates but an array index such as w[...] does not.
int kernIndex(K_grebbin& k, const char* id)
{
    for (int i = 0; i < k.paramAnzahl(); ++i)
        if (std::strcmp(k.paramInfo(i)->id, id) == 0)
            return i;
    return -1;
}

// Renders whole blocks of 512 and returns the peak of the left channel; the right one is checked
// just for finite values. The length rounds up, so 4800 samples run ten blocks, 5120 samples. The
// kernel's position moves on with each call.
double pegel(K_grebbin& k, int samples)
{
    std::vector<float> l(512), r(512);
    double s = 0.0;
    for (int p = 0; p < samples; p += 512)
    {
        k.rechne(l.data(), r.data(), 512);
        for (int i = 0; i < 512; ++i)
        {
            EXPECT_TRUE(std::isfinite(l[size_t(i)]) && std::isfinite(r[size_t(i)]));
            s = std::max(s, double(std::fabs(l[size_t(i)])));
        }
    }
    return s;
}

} // namespace

TEST(K_grebbin, ParameterUndPresets)
{
    K_grebbin k;
    ASSERT_TRUE(k.katalogStimmt());
    EXPECT_EQ(k.abfrage(9), "ok");
    EXPECT_EQ(k.paramAnzahl(), 434);
    for (int i = 0; i < 434; ++i)
    {
        // Rows 417 to 433, the last 17, are the ones hidden from the host.
        EXPECT_EQ(k.istVerborgen(i), i >= 417) << i;
        const std::string id = k.paramInfo(i)->id;
        // The length check comes first because size() - 4 is unsigned and would wrap for a shorter
        // id, making compare throw.
        const bool stetig = (id.size() > 4 && id.compare(id.size() - 4, 4, "_pos") == 0) || id.find("_gsprT") != std::string::npos
                            || id == "octave";
        EXPECT_EQ(k.istGanzzahlig(i), !stetig) << id;
    }
    // Host rows carry the choice labels of the engine row they map to, not of the row with their number.
    EXPECT_EQ(k.paramAuswahl(kernIndex(k, "g_swing")), nullptr);
    const char* const* gate = k.paramAuswahl(kernIndex(k, "a1_s3_gate"));
    // An assertion rather than an expectation, since the next line reads through the pointer.
    ASSERT_NE(gate, nullptr);
    EXPECT_STREQ(gate[2], "halten");
    const char* const* stem = k.paramAuswahl(kernIndex(k, "a0_s8_stem"));
    ASSERT_NE(stem, nullptr);
    EXPECT_STREQ(stem[1], "Schlagzeug");
    // The bend input's host row stops at Bend: no MTS choice beyond its range.
    const char* const* bend = k.paramAuswahl(kernIndex(k, "tuning"));
    ASSERT_NE(bend, nullptr);
    EXPECT_STREQ(bend[1], "Tuning Bend");
    // The list ends with a null pointer, so this entry shows that exactly two choices are offered.
    EXPECT_EQ(bend[2], nullptr);
    // One step outside each end of the valid rows 0 to 433.
    EXPECT_EQ(k.paramAuswahl(-1), nullptr);
    EXPECT_EQ(k.paramAuswahl(434), nullptr);
    EXPECT_STREQ(k.paramInfo(0)->label, "Master Volume");
    EXPECT_STREQ(k.paramInfo(32)->label, "Zone A Stage 1 Position");
    EXPECT_STREQ(k.paramInfo(122)->label, "Zone B Stage 1 Position");
    float v = -1;
    const struct { const char* id; float wert; } start[] = { { "g_gleiten", 0 }, { "g_tasten", 1 }, { "tuning", 1 } };
    for (const auto& s : start)
    {
        // leseParam takes the engine's row number, hence dsp->paramIndex here and not kernIndex.
        ASSERT_TRUE(k.dsp->leseParam(k.dsp->paramIndex(s.id), &v));
        EXPECT_EQ(v, s.wert) << s.id;
    }
    EXPECT_EQ(k.presetZahl(), 80);
    EXPECT_STREQ(k.presetName(15), "Shuffle");
    EXPECT_STREQ(k.presetName(80), "");
    EXPECT_STREQ(k.presetName(-1), "");
    int n = -1;
    EXPECT_EQ(k.presetWerte(80, &n), nullptr);
    // n held -1 before the call, so the zero proves that a refused preset number still writes the
    // count.
    EXPECT_EQ(n, 0);
    const float* w = k.presetWerte(15, &n);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(n, 434);
    // These rows hold NaN in place of a value, and choosing the program below echoes none of them.
    for (const char* id : { "g_vol", "g_tasten", "tuning", "g_gleiten", "umstimm", "x_hoer_n" })
        EXPECT_TRUE(std::isnan(w[kernIndex(k, id)])) << id;
    EXPECT_EQ(w[kernIndex(k, "g_swing")], 64.0f);
    // Choosing the program applies it and echoes what changed.
    std::vector<std::pair<int, float>> echos;
    k.parameterEcho = [&](int i, float x) { echos.emplace_back(i, x); };
    k.presetGewaehlt(15);
    // Only rows whose value really changes are echoed: the program moves swing from 50 to 64 and
    // leaves the rest as it was.
    ASSERT_EQ(echos.size(), 1u);
    EXPECT_EQ(echos[0], std::make_pair(kernIndex(k, "g_swing"), 64.0f));
    k.extra("undo", "");
    // The list keeps growing, so the undo is the second entry; it reports the old swing value
    // through the same callback.
    ASSERT_EQ(echos.size(), 2u);
    EXPECT_EQ(echos[1].second, 50.0f);
}

TEST(K_grebbin, SlotsLadenAufDemLadefaden)
{
    Tmp t;
    wavSchreiben(t.pfad("ton.wav"), 24000);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // loader can open it.
    std::ofstream(t.pfad("kaputt.wav")) << "kein audio";
    K_grebbin k;
    // The expected slot and its state: 0 is empty, 2 loaded, 3 missing and 4 unreadable. The
    // command without a number means slot 0.
    struct Fall { const char* befehl; std::string pfad; int fach; int stand; };
    // The last row loads a good file after two failures, which shows that the loader thread
    // carries on after them.
    const Fall faelle[] = {
        { "slot", t.pfad("ton.wav"), 0, 2 },
        { "slot2", t.pfad("fehlt.wav"), 2, 3 },
        { "slot3", t.pfad("kaputt.wav"), 3, 4 },
        { "slot1", t.pfad("ton.wav"), 1, 2 },
    };
    for (const auto& f : faelle)
    {
        k.hostDatei(f.befehl, f.pfad);
        EXPECT_TRUE(warte([&] { return k.slotStand(f.fach) == f.stand; })) << f.befehl << " " << k.slotStand(f.fach);
        // The path is kept even when loading failed; the retry further down depends on it.
        EXPECT_EQ(k.slotWeg(f.fach), f.pfad);
    }
    // Out of range or empty: nothing.
    k.extra("slot7", t.pfad("ton.wav"));
    k.extra("slot4", "");
    EXPECT_EQ(k.slotStand(4), 0);
    k.extra("slotclear", "");
    // Clearing takes effect at once, state and path together, so no wait is needed.
    EXPECT_EQ(k.slotStand(0), 0);
    EXPECT_EQ(k.slotWeg(0), "");
    // A missing file that appears later is requested again by the loader's retry.
    wavSchreiben(t.pfad("fehlt.wav"), 4800);
    // No command is sent here: slot 2 has to go from 3 to 2 by itself once the file exists.
    EXPECT_TRUE(warte([&] { return k.slotStand(2) == 2; }, 15));
    // A dropped audio file goes to slot 0; a file of another kind is ignored.
    k.hostDatei("abwurf", t.pfad("ton.wav"));
    // Slot 0 was cleared above, so state 2 can come from nothing but the drop.
    EXPECT_TRUE(warte([&] { return k.slotStand(0) == 2; }));
    std::ofstream(t.pfad("notiz.txt")) << "x";
    k.hostDatei("abwurf", t.pfad("notiz.txt"));
    EXPECT_EQ(k.slotWeg(0), t.pfad("ton.wav"));
}

TEST(K_grebbin, StartsatzSpieltAufDemRaster)
{
    K_grebbin k;
    EXPECT_EQ(pegel(k, 4800), 0.0);   // no sample yet: silent
    k.extra("startset", "");
    // Loading runs on another thread, so the transport starts only after the five slots of the set
    // are ready. The limit is longer than the usual 20 seconds because five samples have to
    // arrive.
    ASSERT_TRUE(warte([&] {
        for (int i = 0; i < 5; ++i)
            if (k.slotStand(i) != 2)
                return false;
        return true;
    }, 60));
    for (int i = 5; i < 20; ++i)
        EXPECT_EQ(k.slotStand(i), 0);
    k.transport(true, 120.0, 0.0, 4.0);
    EXPECT_GT(pegel(k, 48000), 0.01);
    const std::string j = k.anzeigeJson();
    EXPECT_NE(j.find("\"run\":1"), std::string::npos);
    // A start set slot reports a name but an empty path, as there is no file of the user's behind
    // it.
    EXPECT_NE(j.find("{\"s\":2,\"d\":8.000,\"n\":\"Start set\",\"p\":\"\"}"), std::string::npos);
    EXPECT_NE(j.find("\"a\":[{\"f\":1,\"d\":8.000"), std::string::npos);
}

TEST(K_grebbin, BefehleMitSchlechtenArgumenten)
{
    K_grebbin k;
    // Not finite, not a number, and empty: none of these may reach the engine, so the parameter
    // read below is still 0.
    for (const char* w : { "1:nan", "1:inf", "x", "" })
        k.extra("preview", w);
    float n = -1;
    k.dsp->leseParam(grebbin::xHoerN, &n);
    EXPECT_EQ(n, 0.0f);
    k.extra("preview", "1:150");
    k.dsp->leseParam(grebbin::xHoerOrt, &n);
    // A finite value beyond the range is clamped, not refused: 150 becomes 100.
    EXPECT_EQ(n, 100.0f);
    // Without this answer from the dialog, scanadd would refuse the folders below it.
    k.dialogGewaehlt("/ordner");
    // Eighteen calls name 17 different folders. Numbers 0 to 15 fill the list, 16 finds it full,
    // and the last call names 0 again.
    for (int i = 0; i < 18; ++i)
        k.extra("scanadd", "/ordner/" + std::to_string(i % 17));
    k.extra("scanadd", "/ordner/0");
    EXPECT_EQ(k.scanListe().size(), 16u);
    k.extra("scanremove", "x");
    k.extra("scanremove", "99");
    EXPECT_EQ(k.scanListe().size(), 16u);
    k.extra("scanremove", "0");
    // The list keeps the order of adding, and a full list turns the newcomer away instead of
    // dropping its oldest entry; otherwise 1 would not be in front now.
    EXPECT_EQ(k.scanListe().front(), "/ordner/1");
    // Kinds are matched with their exact case, so this one leaves the kind at "frei".
    k.extra("kind", "Bass");
    EXPECT_NE(k.anzeigeJson().find("\"art\":\"frei\""), std::string::npos);
    k.extra("kind", "bass");
    EXPECT_NE(k.anzeigeJson().find("\"art\":\"bass\""), std::string::npos);
    k.extra("gibtsnicht", "1");
    k.extra("stage", "5:9");
    // The 9 comes back as 7 in the last field, so a stage number that is too large is limited
    // before it is stored.
    EXPECT_NE(k.zustand().find("sel 0 0 0 7\n"), std::string::npos);
}

TEST(K_grebbin, ZustandstextHinUndZurueckUndBeschaedigt)
{
    Tmp t;
    // The space in the name checks that a path in the state text runs to the end of its line.
    wavSchreiben(t.pfad("a b.wav"), 4800);
    std::string text;
    {
        // The inner scope ends the first kernel, so the second one can rebuild the state from
        // nothing but the text.
        K_grebbin k;
        k.hostDatei("slot", t.pfad("a b.wav"));
        ASSERT_TRUE(warte([&] { return k.slotStand(0) == 2; }));
        k.dialogGewaehlt("/musik");
        k.extra("scanadd", "/musik");
        k.extra("kind", "loop");
        k.setzeParam(kernIndex(k, "umstimm"), 7.0f);
        text = k.zustand();
    }
    EXPECT_NE(text.find("pfad 0 " + t.pfad("a b.wav") + "\n"), std::string::npos);
    // Values are written as the hexadecimal bits of the float, which brings them back exactly;
    // 40e00000 is 7.0.
    EXPECT_NE(text.find("hid umstimm 40e00000\n"), std::string::npos);
    EXPECT_NE(text.find("art loop\n"), std::string::npos);
    K_grebbin k;
    k.ladeZustand(text);
    // The new kernel has had no dialog answer, yet the slot loads: paths from the saved state are
    // not held to the rule for page commands.
    ASSERT_TRUE(warte([&] { return k.slotStand(0) == 2; }));
    EXPECT_EQ(k.zustand(), text);

    // fach is the one slot expected to hold a path, with -1 for none; sel is the expected
    // selection line and umstimm the expected value.
    struct Fall { std::string text; int fach; const char* sel; float umstimm; };
    // The rows run in order on one kernel, so umstimm carries over: 7.0 from the round trip
    // survives until 40400000 sets 3.0. In the third row 7fc00000 is NaN and 7f800000 infinity,
    // both rejected, and the slots 20 and -1 lie just outside 0 to 19. In the second row path 7
    // arrives in slot 2 and selection 1 becomes 2, while the row opening with grebbinA keeps its
    // 1.
    const Fall faelle[] = {
        { "", -1, "sel 0 0 0 0", 7.0f },
        { "pfad 7 " + t.pfad("a b.wav") + "\nsel 1 2 3 4\n", 2, "sel 2 2 3 4", 7.0f },
        { "hid umstimm 7fc00000\nhid g_vol 00000000\nhid umstimm 7f800000\npfad 20 /x\npfad -1 /y\nsel", -1, "sel 0 0 0 0", 7.0f },
        { "hid umstimm 40400000\nart frei\r\nordner 5 /x\t\npfa", -1, "sel 0 0 0 0", 3.0f },
        { "grebbinA\nsel 1 1", -1, "sel 1 1 0 0", 3.0f },
    };
    for (const auto& f : faelle)
    {
        k.ladeZustand(f.text);
        const std::string z = k.zustand();
        EXPECT_NE(z.find(std::string(f.sel) + "\n"), std::string::npos) << f.text;
        // With fach at -1 no index matches, so every slot must be empty, including one filled by
        // the row before.
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(k.slotWeg(i).empty(), i != f.fach) << f.text << " " << i;
        float v = 0;
        k.dsp->leseParam(k.dsp->paramIndex("umstimm"), &v);
        EXPECT_EQ(v, f.umstimm) << f.text;
        float g = -1;
        k.dsp->leseParam(k.dsp->paramIndex("g_vol"), &g);
        // The third row tries to set g_vol to 0 through a hid line; the volume must stay at 80.
        EXPECT_EQ(g, 80.0f);
        // Unlike umstimm, the kind and the scan folders do not carry over: "loop" and "/musik"
        // from the round trip are gone after each load.
        EXPECT_EQ(z.find("art "), std::string::npos);
        EXPECT_TRUE(k.scanListe().empty());
    }
}

TEST(K_grebbin, StatusOhneProben)
{
    K_grebbin k;
    const std::string j = k.anzeigeJson();
    // rfind with position 0 tests for a prefix without searching the rest of the text.
    EXPECT_EQ(j.rfind("{\"run\":0,\"bar\":0,", 0), 0u) << j.substr(0, 80);
    EXPECT_NE(j.find("\"kf\":0"), std::string::npos);
    size_t n = 0;
    // Counts the entries of empty slots, one for each of the 20.
    for (size_t p = j.find("{\"s\":0,\"d\":0.000,\"n\":\"\",\"p\":\"\"}"); p != std::string::npos;
         p = j.find("{\"s\":0,\"d\":0.000,\"n\":\"\",\"p\":\"\"}", p + 1))
        ++n;
    EXPECT_EQ(n, 20u);
    EXPECT_EQ(j.find("\"od\""), std::string::npos);
    EXPECT_EQ(j.find("\"ods\""), std::string::npos);
    EXPECT_NE(j.find("\"bt\":[]"), std::string::npos);
    EXPECT_NE(j.find("\"ix\":"), std::string::npos);
}

TEST(K_grebbin, LeiterskalaNurBeimFolgen)
{
    // D major snaps the C of stage 1 to B (-1); with Follow off the scale stops applying.
    const float dur[] = { 0, 200, 400, 500, 700, 900, 1100 };
    for (bool folgen : { true, false })
    {
        K_grebbin k;
        // Logging has to be on before the first block is rendered, or the first stage's entry
        // would be missed.
        k.dsp->protokollSchalten(true);
        k.setzeFolgeGrundton(true, 2);
        k.setzeSkala(62, dur, 7, 1200.0f, 440.0);
        if (!folgen)
        {
            // Follow goes off after a scale was already in force, and the scale is then sent
            // again, so neither the old nor the new one may have an effect.
            k.setzeFolgeGrundton(false, 2);
            k.setzeSkala(62, dur, 7, 1200.0f, 440.0);
        }
        k.extra("startset", "");
        ASSERT_TRUE(warte([&] { return k.slotStand(0) == 2; }, 60));
        k.transport(true, 120.0, 0.0, 4.0);
        // Run for its side effect, two blocks from the start of the transport; the peak is not
        // used.
        pegel(k, 1024);
        double r[9 * 4];
        // r is not initialised, so at least one entry must have been read before r[4] is looked
        // at.
        ASSERT_GE(k.dsp->protokollLesen(r, 9 * 4), 1);
        EXPECT_EQ(r[4], folgen ? -1.0 : 0.0);
    }
}

// The page may name only paths the host handed over: a dialog's answer, a drop, or a file in
// the folder the folder dialog returned. Any other path is refused with a status text, and no
// slot loads, no folder is scanned and no index folder is added.
TEST(K_grebbin, SeitenPfadeNurVomHost)
{
    const vyxtest::SeitenPfadFall f([](const std::string& p) { wavSchreiben(p, 4800); });
    K_grebbin k;
    k.dialogGewaehlt(f.gewaehlt);
    const auto abgelehnt = [&] { return k.anzeigeJson().find("\"pathMsg\":\"path not chosen in a file dialog\"") != std::string::npos; };
    // One kernel takes every refused path through all five commands, so a slot or folder accepted
    // by mistake also shows in the later rounds.
    for (const auto& pfad : f.abgelehnt())
        for (const std::string name : { "slot", "slot3", "abwurf", "scanadd", "ordner" })
        {
            SCOPED_TRACE(name + " " + pfad);
            k.extra(name, name == "ordner" ? vyxtest::ordnerScan(pfad, 2) : pfad);
            // Slots load on another thread; the pause gives a wrongly accepted path time to show
            // in the slot state.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (int fach = 0; fach < 5; ++fach)
                EXPECT_EQ(k.slotStand(fach), 0) << fach;
            EXPECT_TRUE(k.scanListe().empty());
            EXPECT_TRUE(abgelehnt());
        }
    EXPECT_TRUE(fs::exists(f.kopie)) << "a drop copy the page named was touched";

    // The chosen folder as an index folder and as folder slot 2, a file in it, and a file the
    // dialog returned; the refusal's text then goes.
    k.extra("scanadd", f.gewaehlt);
    EXPECT_EQ(k.scanListe(), std::vector<std::string> { f.gewaehlt });
    k.extra("ordner", vyxtest::ordnerScan(f.gewaehlt, 2));
    EXPECT_TRUE(warte([&] { return k.slotStand(2) == 2; }));
    EXPECT_EQ(k.slotWeg(2), f.drinnen);
    // This file was not handed over by itself; it is allowed because it lies in the chosen folder.
    k.extra("slot3", f.drinnen);
    EXPECT_TRUE(warte([&] { return k.slotStand(3) == 2; }));
    EXPECT_FALSE(abgelehnt());
    // A further dialog answer admits a single file, which slot1 may then name.
    k.dialogGewaehlt(f.draussen);
    k.extra("slot1", f.draussen);
    EXPECT_TRUE(warte([&] { return k.slotStand(1) == 2; }));
    EXPECT_EQ(k.slotWeg(1), f.draussen);
}
