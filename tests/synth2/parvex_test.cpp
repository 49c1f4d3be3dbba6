// The singing voice engine and its kernel: parameters, presets, syllable scheduling,
// lyric hand-over across threads, rendering in both eras, status and commands.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <clocale>
#include <cstring>
#include <string>
#include <thread>

#include "synth2/parvex/K_parvex.h"
#include "synth2/parvex/ParvexInstrument.h"
#include "support/Messen.h"

using namespace vyxquib;
using vyxtest::Note;
using vyxtest::Spiel;

namespace
{
// Packs text into the lyric byte parameters and writes the length.
void packen(Instrument& e, const std::string& t)
{
    // The lyric parameters hold three bytes each and 96 of them exist, so at most 288 bytes are
    // written. Text past that is dropped here, while the length written at the end still counts
    // the full text.
    for (size_t i = 0; i < t.size() && i < 288; i += 3)
    {
        // The first byte goes into bits 16 to 23, the next into 8 to 15, the last into 0 to 7.
        // Positions past the end become 0: "la" gives 0x6C6100, which is 7102720.
        uint32_t w = 0;
        for (size_t k = 0; k < 3; ++k)
            w |= (uint32_t) (i + k < t.size() ? (unsigned char) t[i + k] : 0) << (16 - 8 * k);
        // The value stays below 2^24, so a float carries it exactly and no byte is lost to
        // rounding.
        e.setzeParam(parvexTextAnfang + (int) (i / 3), (float) w);
    }
    // The length goes last because writing it makes the engine rebuild its lyrics from the bytes.
    // Written first, it would pair the new length with old bytes.
    e.setzeParam(parvexTextLaenge, (float) t.size());
}

// Waits (bounded) until the engine's lyrics read text; the parse runs on its worker.
bool wartenAuf(ParvexInstrument& e, const std::string& text)
{
    // 400 tries of 5 ms bound the wait at roughly two seconds. A text that does not arrive yields
    // false, which callers turn into a failed assertion instead of a hang.
    for (int i = 0; i < 400; ++i)
    {
        if (e.liedtext() == text) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Renders single samples until n have passed.
void rendernLeer(Instrument& e, int n)
{
    float l[1024], r[1024];
    // The stack buffers take 1024 samples, so longer stretches are cut up: 2000 becomes one call
    // of 1024 and one of 976. With n at zero nothing is rendered.
    while (n > 0)
    {
        const int k = std::min(n, 1024);
        e.rechne(l, r, k);
        n -= k;
    }
}

// Offset 0 places the note on the first sample of the block rendered next, so a render has to
// follow before the engine's counters are read.
void noteAn(Instrument& e, int taste) { e.ereignis(vyxtest::noteAn(taste), 0); }
} // namespace

TEST(Parvex, ParameterTabelle)
{
    auto e = parvexErzeugen();
    EXPECT_STREQ(e->name(), "Vyx Parvex");
    // 21 sound and control rows, 96 lyric byte rows (21 to 116) and the lyric length at 117 make
    // 118.
    ASSERT_EQ(e->paramAnzahl(), 118);
    // art is 0 in rows with fractional values such as gain, 1 in counted rows such as voices and 2
    // in switches such as era. The lyric rows reach 16777215, the largest number three bytes can
    // hold.
    struct Fall { int i; const char* id; const char* label; float min, max, std; int art; };
    const Fall faelle[] = {
        {0, "era", "Era", 0, 1, 1, 2},          {1, "size", "Tract Size", 0.7f, 1.4f, 1, 0},
        {7, "vibdepth", "Vibrato Depth", 0, 100, 0, 0}, {15, "gain", "Gain", -36, 12, 0, 0},
        {16, "voices", "Voices", 1, 4, 4, 1},   {17, "octave", "Octave", -2, 2, 0, 1},
        {19, "restart", "Restart", 0, 1, 1, 2}, {20, "tuning", "Tuning", 0, 1, 0, 2},
        {21, "tx0", "Lyrics Byte 0", 0, 16777215, 0, 1}, {116, "tx95", "Lyrics Byte 95", 0, 16777215, 0, 1},
        {117, "txn", "Lyrics Length", 0, 16777215, 0, 1},
    };
    for (const auto& f : faelle)
    {
        SCOPED_TRACE(f.id);
        const auto* p = e->paramInfo(f.i);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->id, f.id);
        EXPECT_STREQ(p->label, f.label);
        EXPECT_EQ(p->min, f.min);
        EXPECT_EQ(p->max, f.max);
        EXPECT_EQ(p->standard, f.std);
        EXPECT_EQ(e->paramArt(f.i), f.art);
        EXPECT_EQ(e->paramIndex(f.id), f.i);
    }
    // Lookups outside the table answer with a neutral value: -1 for an unknown id, nullptr for a
    // missing row or value list, and 0 for its kind. Index 118 is the first one past the end.
    EXPECT_EQ(e->paramIndex("nope"), -1);
    EXPECT_EQ(e->paramInfo(118), nullptr);
    EXPECT_EQ(e->paramInfo(-1), nullptr);
    EXPECT_EQ(e->paramArt(118), 0);
    EXPECT_EQ(e->paramWerte(-3), nullptr);
    EXPECT_STREQ(e->paramWerte(0)[1], "NOW");
    EXPECT_STREQ(e->paramWerte(19)[1], "On Play");
    e->setzeParam(118, 1);   // ignored, no crash
}

TEST(Parvex, Presets)
{
    EXPECT_EQ(parvexPresetFehler(), 0);
    auto e = parvexErzeugen();
    ASSERT_EQ(e->presetAnzahl(), 76);
    const auto* p = e->presetInfo(15);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "Tenor");
    EXPECT_STREQ(p->kategorie, "Voices");
    // A preset covers rows 0 to 17. The rows from 18 on, among them the restart switch, the tuning
    // switch and the lyrics, are not part of it.
    EXPECT_EQ(p->anzahl, 18);
    // The values stand in row order, so index 0 is the era, index 16 the voice count and index 17
    // the octave. They are compared exactly, which works because both sides start from the same
    // float literals.
    const float tenor[18] = {1, 1, 100, 0, 4, 0.5f, 5.5f, 25, 300, 0.6f, 3, 60, 1, 0, 120, 2, 4, 0};
    for (int i = 0; i < 18; ++i) EXPECT_EQ(p->werte[i], tenor[i]) << i;
    struct Fall { int row; const char* name; float wert; int index; };
    // Samples spread over the table catch a shifted row or column: for "Lab Whisper" row 8 must
    // hold 54 at index 3.
    const Fall faelle[] = {{0, "Lab Male", 0, 0}, {8, "Lab Whisper", 54, 3}, {35, "Chamber Choir", 14, 13},
                           {50, "Wobble", 95, 7}, {61, "Glitchy", 4, 12}, {70, "Slow Morph", 0.25f, 12},
                           {75, "Pulse Bed", 3, 12}};
    for (const auto& f : faelle)
    {
        const auto* q = e->presetInfo(f.row);
        ASSERT_NE(q, nullptr);
        EXPECT_STREQ(q->name, f.name);
        EXPECT_EQ(q->werte[f.index], f.wert) << f.name;
    }
    for (int r = 0; r < 76; ++r)
    {
        const auto* q = e->presetInfo(r);
        ASSERT_NE(q, nullptr);
        // Index 16 is the voice count, and the whole bank uses the parameter's maximum of four.
        EXPECT_EQ(q->werte[16], 4) << q->name;
        for (int i = 0; i < 18; ++i)
        {
            // A value outside its row's range would be altered by a parameter that clamps, so the
            // stored preset and the sound played would differ.
            EXPECT_GE(q->werte[i], e->paramInfo(i)->min);
            EXPECT_LE(q->werte[i], e->paramInfo(i)->max);
        }
    }
    EXPECT_EQ(e->presetInfo(76), nullptr);
    EXPECT_EQ(e->presetInfo(-1), nullptr);
    // The name lookup returns an empty string for a missing row, whereas presetInfo returns
    // nullptr. Loading a missing preset is merely required to return.
    EXPECT_STREQ(e->presetName(99), "");
    e->presetLaden(76);
}

TEST(Parvex, LiedtextUeberParameter)
{
    auto e = parvexErzeugen();
    EXPECT_EQ(e->liedtext(), "");
    EXPECT_EQ(e->silbenAnzahl(), 0);
    packen(*e, "la");
    ASSERT_TRUE(wartenAuf(*e, "la"));
    EXPECT_EQ(e->silbenAnzahl(), 1);

    // Lyrics set directly stay when only the length is written again (the host's first
    // block, automation of "Lyrics Length", a reload): no byte changed since.
    e->setzeLiedtext("hello world");
    for (float n : {0.0f, 2.0f, 5.0f, 288.0f}) e->setzeParam(parvexTextLaenge, n);
    // That nothing happens cannot be polled for, so the worker gets a fixed time in which a
    // mistaken rebuild would show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(e->liedtext(), "hello world");
    EXPECT_EQ(e->silbenAnzahl(), 3);

    // A byte that changes, then the length: rebuilt from the bytes.
    packen(*e, "do re");
    ASSERT_TRUE(wartenAuf(*e, "do re"));
    // Clearing the first three bytes ("do ") counts as a change, so the length written next takes
    // effect. Length 0 means no lyrics, and the built-in scale of eight syllables steps in.
    e->setzeParam(parvexTextAnfang, 0);
    e->setzeParam(parvexTextLaenge, 0);
    ASSERT_TRUE(wartenAuf(*e, "do re mi fa so la ti do"));
    EXPECT_EQ(e->silbenAnzahl(), 8);

    // Letters and blanks alternate, so 288 bytes contain 144 one-letter words. That is more than
    // the 64 syllables a buffer takes, hence the overflow flag expected below.
    std::string lang(400, 'a');
    for (size_t i = 1; i < lang.size(); i += 2) lang[i] = ' ';
    packen(*e, lang);
    ASSERT_TRUE(wartenAuf(*e, lang.substr(0, 287)));   // 288 bytes, the last a blank trimmed away
    EXPECT_EQ(e->textUeberlauf(), 1);
}

TEST(Parvex, SilbenFolge)
{
    auto e = parvexErzeugen();
    rendernLeer(*e, 64);
    // Before the first note no syllable has been sung, shown as -1, and syllable 0 is waiting.
    EXPECT_EQ(e->silbe(), -1);
    EXPECT_EQ(e->naechste(), 0);
    noteAn(*e, 60);
    // At 48 kHz, 480 samples are 10 ms, inside the chord window of 30 ms. The 2000 samples further
    // down are about 42 ms, enough to close it, so key 67 moves on to syllable 1.
    rendernLeer(*e, 480);
    noteAn(*e, 64);   // within 30 ms: the same syllable, a chord
    rendernLeer(*e, 64);
    EXPECT_EQ(e->silbe(), 0);
    EXPECT_EQ(e->gehalten(), 2);
    rendernLeer(*e, 2000);
    noteAn(*e, 67);
    rendernLeer(*e, 64);
    EXPECT_EQ(e->silbe(), 1);
    EXPECT_EQ(e->naechste(), 2);

    struct Fall { int sprung; int erwartet; };
    // Jump targets wrap round the eight syllables of the built-in text, negative ones included: -1
    // becomes 7 and 17 becomes 1.
    for (const Fall f : {Fall{3, 3}, Fall{-1, 7}, Fall{17, 1}})
    {
        e->springeZuSilbe(f.sprung);
        // The jump is taken over while rendering. This stretch also outlasts the chord window, so
        // the note that follows starts a syllable of its own.
        rendernLeer(*e, 2000);
        EXPECT_EQ(e->naechste(), f.erwartet) << f.sprung;
        noteAn(*e, 62);
        rendernLeer(*e, 2000);
        EXPECT_EQ(e->silbe(), f.erwartet) << f.sprung;
    }
    // Five notes on four voices: the earliest leaves the held list.
    e->allesAus();
    rendernLeer(*e, 2000);
    // The keys come 100 samples apart, which gives them a clear order of age for deciding which
    // one has to go.
    for (int k = 0; k < 5; ++k)
    {
        noteAn(*e, 50 + k);
        rendernLeer(*e, 100);
    }
    EXPECT_EQ(e->gehalten(), 4);
    e->panik();
    rendernLeer(*e, 64);
    EXPECT_EQ(e->gehalten(), 0);

    // Restart on play: the next note sings syllable 0.
    e->setzeLaeuft(false);
    // A block is rendered after the stop and another after the start, so the engine gets to
    // process both states in turn.
    rendernLeer(*e, 64);
    e->setzeLaeuft(true);
    rendernLeer(*e, 64);
    EXPECT_EQ(e->naechste(), 0);
    EXPECT_EQ(e->silbe(), -1);
}

TEST(Parvex, RendertInBeidenEpochen)
{
    // Preset -1 stands for the untouched defaults. The other indices pick programs from different
    // parts of the bank, and each is played in both eras.
    for (int era = 0; era < 2; ++era)
        for (int preset : {-1, 0, 8, 15, 35, 50, 61, 70})
        {
            SCOPED_TRACE("era " + std::to_string(era) + " preset " + std::to_string(preset));
            auto e = parvexErzeugen();
            if (preset >= 0)
            {
                e->presetLaden(preset);
                const auto* p = e->presetInfo(preset);
                for (int i = 0; i < 18; ++i) e->setzeParam(i, p->werte[i]);
            }
            // The era is row 0 of a preset, so it has to be set after the preset's values or they
            // would overwrite the choice under test.
            e->setzeParam(0, (float) era);
            e->setzeLiedtext("hello world sing");
            Spiel s;
            // Each note is start, key, velocity and length in samples: a two-note chord, a high
            // note at 24000, a gap from 48000, then a low note until 80000. The level check at the
            // end looks at the chord alone.
            s.noten = {{0, 48, 127, 20000}, {0, 55, 120, 20000}, {24000, 72, 127, 24000}, {60000, 36, 110, 20000}};
            const auto aus = vyxtest::rendern(*e, 96000, s);
            EXPECT_TRUE(vyxtest::endlich(aus));
            EXPECT_LE(vyxtest::spitze(aus), 1.0);
            EXPECT_GT(vyxtest::rms(aus.l, 0, 20000), 1e-4);
        }
}

TEST(Parvex, GleicheEingabenGleicherKlang)
{
    Spiel s;
    s.noten = {{0, 60, 100, 9000}, {12000, 64, 90, 9000}};
    auto a = parvexErzeugen(), b = parvexErzeugen();
    // Whole sample vectors are compared for equality, so whatever varies inside the engine must
    // start from the same state in each new instance.
    EXPECT_EQ(vyxtest::rendern(*a, 30000, s).l, vyxtest::rendern(*b, 30000, s).l);
}

TEST(Parvex, LiedtextAusAnderemThreadWaehrendDesRenderns)
{
    auto e = parvexErzeugen();
    std::atomic<bool> fertig{false};
    // The writer replaces the lyrics as fast as it can while this thread renders, cycling through
    // plain words, phonetic text, an umlaut and the empty text.
    std::thread schreiber([&] {
        const char* texte[] = {"la la", "hello world", "/ʃi/ _ do", "Mädchen singen", ""};
        for (int i = 0; !fertig.load(); ++i) e->setzeLiedtext(texte[i % 5]);
    });
    float l[256], r[256];
    for (int b = 0; b < 600; ++b)
    {
        if (b % 7 == 0) noteAn(*e, 48 + b % 24);
        // The release hits the key struck three blocks earlier: block 7 starts key 55 and block 10
        // ends it.
        if (b % 7 == 3) e->ereignis(vyxtest::noteAus(48 + (b - 3) % 24), 0);
        // The second route for lyrics, through the parameters, runs in between on the rendering
        // thread. Two alternating texts make sure the bytes differ each time.
        if (b % 50 == 0) packen(*e, b % 100 ? "ooh" : "aah");
        e->rechne(l, r, 256);
        for (int j = 0; j < 256; ++j) ASSERT_TRUE(std::isfinite(l[j]) && std::fabs(l[j]) <= 1.0f);
        // A buffer holds up to 64 syllables, so the next index must stay below that even when a
        // shorter text has just replaced a longer one.
        ASSERT_LT(e->naechste(), 64);
    }
    // The writer loops until it sees this flag, so it has to be set before join, which would
    // otherwise wait forever.
    fertig.store(true);
    schreiber.join();
}

TEST(K_parvex, ZustandBefehleUndStatus)
{
    vyxvst::K_parvex k;
    EXPECT_EQ(k.zustand(), "");
    // Rows 21 to 116 are the raw lyric bytes and are hidden from the host. The length at 117 stays
    // visible, which is why the reload check below includes it.
    EXPECT_TRUE(k.istVerborgen(21));
    EXPECT_TRUE(k.istVerborgen(116));
    EXPECT_FALSE(k.istVerborgen(117));
    EXPECT_FALSE(k.istVerborgen(0));
    EXPECT_FALSE(k.istVerborgen(500));
    EXPECT_TRUE(k.istGanzzahlig(18));
    EXPECT_FALSE(k.istGanzzahlig(16));
    EXPECT_TRUE(k.hatLeiterParameter());

    // The text command works at once: the state and the syllable count are read right after it,
    // without a wait.
    k.extra("text", "hello world");
    EXPECT_EQ(k.zustand(), "hello world");
    EXPECT_EQ(k.dsp->silbenAnzahl(), 3);

    // Save and reload into a fresh kernel; the host's first-block sweep writes every
    // visible parameter, the length included, and must not replace the lyrics.
    vyxvst::K_parvex neu;
    neu.ladeZustand(k.zustand());
    for (int i = 0; i < neu.paramAnzahl(); ++i)
        if (!neu.istVerborgen(i)) neu.setzeParam(i, neu.paramInfo(i)->standard);
    neu.setzeParam(117, 7);   // automating "Lyrics Length"
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(neu.dsp->liedtext(), "hello world");
    EXPECT_EQ(neu.zustand(), "hello world");

    vyxtest::rendern(k, 1024);
    // A leading blank is accepted in the number, and below the x after -1 is ignored. With three
    // syllables -1 wraps to 2.
    k.extra("springe", " 3");
    vyxtest::rendern(k, 1024);
    EXPECT_EQ(k.dsp->naechste(), 0);   // 3 mod 3 syllables
    k.extra("springe", "-1x");
    vyxtest::rendern(k, 1024);
    EXPECT_EQ(k.dsp->naechste(), 2);
    k.extra("unbekannt", "1");

    Spiel s;
    // Length -1 leaves the note without a release, so it is still held until the panic command
    // drops it.
    s.noten = {{0, 60, 100, -1}};
    vyxtest::rendern(k, 4096, s);
    EXPECT_EQ(k.dsp->gehalten(), 1);
    k.extra("panik", "");
    vyxtest::rendern(k, 1024);
    EXPECT_EQ(k.dsp->gehalten(), 0);

    // The scale table is null with zero entries, so this call serves to pass on the 432 Hz
    // reference, read back after a render.
    k.setzeSkala(60, nullptr, 0, 1200, 432);
    vyxtest::rendern(k, 1024);
    EXPECT_EQ(k.dsp->kammertonAktiv(), 432);

    // The status is the same under a decimal-comma locale.
    const std::string vorher = k.anzeigeJson();
    // setlocale returns null when the system lacks this locale. The second status is then made
    // under the unchanged one, and nothing needs restoring.
    const char* alt = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const std::string nachher = k.anzeigeJson();
    if (alt) std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(vorher, nachher);
    // Searching backwards from position 0 can match at the very start alone, so this tests the
    // prefix.
    EXPECT_EQ(vorher.rfind("{\"formanten\":[", 0), 0u) << vorher;
    EXPECT_NE(vorher.find("\"pegel\":"), std::string::npos);
    EXPECT_NE(vorher.find(",\"naechste\":"), std::string::npos);
    EXPECT_NE(vorher.find(",\"gehalten\":0}"), std::string::npos) << vorher;
    // The first comma of the whole text must be the one after the first formant number. The
    // bracket sits at index 13, so a first entry "500" puts the comma at 13 + 3 + 1 = 17.
    EXPECT_EQ(vorher.find(','), vorher.find("[") + std::strcspn(vorher.c_str() + vorher.find("[") + 1, ",") + 1);
}

// An idle voice is silent in every program: nothing before the first note, nothing once the
// last one has faded, breath programs included.
TEST(K_parvex, JedesProgrammSchweigtVorDerErstenUndNachDerLetztenNote)
{
    constexpr int sekunde = 48000;
    Spiel s;
    s.noten = {{sekunde, 60, 100, sekunde}};   // released at 2 s
    for (int i = 0; i < parvexPresetZahl; ++i)
    {
        // A fresh kernel for each program keeps the tail of the one before out of the silence that
        // is measured.
        auto kern = vyxvst::parvexKernErzeugen();
        kern->vorbereiten(1024);
        vyxtest::programmWaehlen(*kern, i);
        SCOPED_TRACE(kern->presetName(i));
        const auto aus = vyxtest::rendern(*kern, 8 * sekunde, s);
        const std::span<const float> l(aus.l), r(aus.r);
        // The second from 1 s to 2 s holds the note and must exceed 1e-3, so a program that is
        // mute throughout cannot pass. The silent stretches on both sides must stay below 1e-5.
        EXPECT_GT(vyxtest::spitze(l.subspan(sekunde, sekunde)), 1e-3) << "the note sounds";
        EXPECT_LT(std::max(vyxtest::spitze(l.first(sekunde)), vyxtest::spitze(r.first(sekunde))), 1e-5)
            << "before the first note";
        EXPECT_LT(std::max(vyxtest::spitze(l.subspan(7 * sekunde)), vyxtest::spitze(r.subspan(7 * sekunde))), 1e-5)
            << "5 s after the release";
    }
}

// Every factory program plays at a usable level across the keyboard: at each of a few keys
// (held alone from a fresh choice) it lies within 12 dB of the module's median at that key.
TEST(K_parvex, JedesProgrammKlingtNaheDemMittlerenPegel)
{
    const std::vector<int> tasten = {48, 60, 72};
    // The result is indexed by program, then by position in the key list, not by key number.
    const auto pegel = vyxtest::programmPegelDb(vyxvst::parvexKernErzeugen, tasten, 48000, 36000);
    auto kern = vyxvst::parvexKernErzeugen();
    ASSERT_EQ((int) pegel.size(), kern->presetZahl());
    // Each outlier is reported as a failure of its own without stopping, so one run lists the
    // whole set.
    for (const auto& [programm, taste] : vyxtest::fernVomMedian(pegel, 12.0))
        ADD_FAILURE() << kern->presetName(programm) << " at key " << tasten[(size_t) taste] << ": "
                      << pegel[(size_t) programm][(size_t) taste] << " dB";
}
