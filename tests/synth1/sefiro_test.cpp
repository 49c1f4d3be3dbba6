// The five-voice synth: parameters, presets, voice allocation, tuning and its core.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "synth1/sefiro/K_sefiro.h"
#include "synth1/sefiro/SefiroInstrument.h"
#include "synth1/sefiro/SefiroKlang.h"
#include "support/Noten.h"

using namespace vyxquib;
using vyxtest::note;

namespace
{
// Equal temperament with key 69 at the reference pitch, so key 57 gives 440 * 2^(-12/12) = 220 Hz.
// This is computed separately from the synth and is the yardstick for the voice frequencies below.
double hz(int taste, double a4 = 440) { return a4 * std::pow(2.0, (taste - 69) / 12.0); }

// Drives one instrument for one test. Notes, parameters and pedal changes take effect in the next
// rechne, so a test sends events, renders at least a few samples, and only then reads voice
// values.
struct Synth
{
    std::unique_ptr<SefiroInstrument> s = sefiroErzeugen();
    std::vector<float> l, r;

    // The mode goes through param because gtest's fatal assertions are not allowed in a
    // constructor body, only in functions returning void.
    explicit Synth(int modus = 0) { param("pmode", (float) modus); }
    void param(const char* id, float v)
    {
        const int i = s->paramIndex(id);
        // A fatal assertion leaves only this helper. It keeps a negative index away from
        // setzeParam, but the calling test goes on with the parameter unchanged.
        ASSERT_GE(i, 0) << id;
        s->setzeParam(i, v);
    }
    void an(int taste, int vel = 100, int versatz = 0) { s->ereignis(note(1, taste, vel), versatz); }
    void aus(int taste, int versatz = 0) { s->ereignis(note(0, taste, 64), versatz); }
    // Each call replaces the buffers, so spitze and endlich see only the latest render. Long
    // renders are cut into blocks of at most 1024 samples: 4800 becomes four full blocks and one
    // of 704.
    void rechne(int n)
    {
        l.assign((size_t) n, 0.f);
        r.assign((size_t) n, 0.f);
        for (int a = 0; a < n; a += 1024) s->rechne(l.data() + a, r.data() + a, std::min(1024, n - a));
        // The loop body does not run for n = 0, yet a zero-length block must still reach the
        // instrument for queued events to be applied.
        if (n == 0) s->rechne(nullptr, nullptr, 0);
    }
    // Frequency of voice v in Hz, unsmoothed enough to be compared with hz() a few samples after a
    // note-on.
    double vf(int v) { return s->eingangsWert("vf", (unsigned) v); }
    // Start counter of voice v. It goes up when the voice is retriggered and stays put on a legato
    // change, so tests compare it before and after an event.
    double onc(int v) { return s->eingangsWert("onc", (unsigned) v); }
    // Highest absolute sample of both channels, 0 for empty buffers. The comparison order of
    // std::max drops a NaN instead of reporting it, so this value says nothing about finiteness;
    // endlich checks that.
    double spitze() const
    {
        double m = 0;
        for (size_t i = 0; i < l.size(); ++i) m = std::max(m, (double) std::max(std::fabs(l[i]), std::fabs(r[i])));
        return m;
    }
    bool endlich() const
    {
        for (size_t i = 0; i < l.size(); ++i)
            if (!std::isfinite(l[i]) || !std::isfinite(r[i])) return false;
        return true;
    }
};

// The voice that the last note-on started: the one whose counter moved.
std::vector<int> gestarteteStimmen(Synth& sy, const std::vector<int>& tasten)
{
    std::vector<int> folge;
    for (int t : tasten)
    {
        // The snapshot is taken anew for each key, since the counters only tell about a start
        // relative to the state just before it.
        double vor[5];
        for (int v = 0; v < 5; ++v) vor[v] = sy.onc(v);
        sy.an(t);
        sy.rechne(1);
        // All five voices are compared, so a note that started two voices would add two entries
        // and make the expected sequence too long.
        for (int v = 0; v < 5; ++v)
            if (sy.onc(v) != vor[v]) folge.push_back(v);
    }
    return folge;
}
} // namespace

TEST(Sefiro, ParameterTabelle)
{
    auto s = sefiroErzeugen();
    ASSERT_EQ(s->paramAnzahl(), 90);
    EXPECT_STREQ(s->name(), "Vyx Sefiro");
    // The order matters as much as the names: presets store their values by index for the first 88
    // entries, and follow and tuning sit behind them at 88 and 89.
    const char* ids[90] = {"v1on", "v2on", "v3on", "v4on", "v5on", "v1lev", "v2lev", "v3lev", "v4lev", "v5lev", "v1oct", "v2oct",
                           "v3oct", "v4oct", "v5oct", "v1wave", "v2wave", "v3wave", "v4wave", "v5wave", "osclev", "sublev", "suboct",
                           "subshape", "pnoise", "color", "cutoff", "reso", "ftrack", "ftype", "wfold", "pd", "aatt", "adec", "asus",
                           "arel", "aloop", "aktrk", "eclk", "matt", "mdec", "msus", "mrel", "mloop", "mktrk", "mpd", "mcut", "mlfo",
                           "mspr", "mfold", "lrate", "lrange", "lktrk", "lshape", "lclk", "lpd", "lcut", "lrvmix", "ldrmix", "lfxamt",
                           "lfxcol", "lspr", "lfold", "rvamt", "rvmix", "dramt", "drmix", "fxcol", "spread", "drift", "wow", "flutter",
                           "spark", "ash", "scatter", "pmode", "mprio", "glide", "atpitch", "atcut", "atlfo", "gain", "octave",
                           "v1fifth", "v2fifth", "v3fifth", "v4fifth", "v5fifth", "follow", "tuning"};
    for (int i = 0; i < 90; ++i)
    {
        EXPECT_STREQ(s->paramInfo(i)->id, ids[i]);
        EXPECT_EQ(s->paramIndex(ids[i]), i);
    }
    // Expected properties of one parameter. In these rows art 0 is a continuous value, 1 a
    // whole-number step and 2 a choice with named values; ersteWahl is set only for choices.
    struct Reihe
    {
        const char* id;
        const char* label;
        float min, max, standard, skew;
        const char* unit;
        int art;
        const char* ersteWahl;
    };
    const std::vector<Reihe> reihen = {
        {"v3on", "Voice 3 On", 0, 1, 1, 1, "", 2, "Off"},
        {"v2lev", "Voice 2 Level", 0, 1, 1, 1, "%", 0, nullptr},
        {"v5oct", "Voice 5 Octave", -2, 2, 0, 1, "", 1, nullptr},
        {"v1wave", "Voice 1 Wave", 0, 4, 1, 1, "", 2, "Square"},
        {"v4fifth", "Voice 4 Fifth", 0, 1, 0, 1, "", 2, "Off"},
        {"suboct", "Sub Octave", -3, -1, -1, 1, "", 1, nullptr},
        {"cutoff", "Filter Cutoff", 20, 20000, 3000, 4, "Hz", 0, nullptr},
        {"ftype", "Filter Type", 0, 1, 0, 1, "", 2, "LP24"},
        {"aatt", "Amp Attack", 0.5f, 20000, 5, 5, "ms", 0, nullptr},
        {"arel", "Amp Release", 1, 3600000, 300, 6, "ms", 0, nullptr},
        {"mrel", "Mod Release", 1, 3600000, 500, 6, "ms", 0, nullptr},
        {"lshape", "LFO Shape", 0, 4, 0, 1, "", 2, "Sine"},
        {"rvmix", "Reverb Mix", 0, 1, 0.15f, 1, "%", 0, nullptr},
        {"pmode", "Play Mode", 0, 5, 0, 1, "", 2, "RR Forward"},
        {"mprio", "Mono Priority", 0, 1, 0, 1, "", 2, "Last"},
        {"gain", "Master Gain", -36, 12, -12, 1, "dB", 0, nullptr},
        {"octave", "Octave", -2, 2, 0, 1, "", 1, nullptr},
        {"follow", "Follow Tessick", 0, 1, 1, 1, "", 2, "Off"},
        {"tuning", "Tuning", 0, 1, 0, 1, "", 2, "Bend"},
    };
    for (const Reihe& z : reihen)
    {
        const int i = s->paramIndex(z.id);
        SCOPED_TRACE(z.id);
        const ParamInfo* p = s->paramInfo(i);
        EXPECT_STREQ(p->label, z.label);
        EXPECT_FLOAT_EQ(p->min, z.min);
        EXPECT_FLOAT_EQ(p->max, z.max);
        EXPECT_FLOAT_EQ(p->standard, z.standard);
        EXPECT_FLOAT_EQ(p->skew, z.skew);
        EXPECT_STREQ(p->unit, z.unit);
        EXPECT_EQ(s->paramArt(i), z.art);
        // Only choices carry a list of value names. For the other kinds paramWerte has to return
        // null, so callers can use it to tell them apart.
        if (z.ersteWahl) EXPECT_STREQ(s->paramWerte(i)[0], z.ersteWahl);
        else EXPECT_EQ(s->paramWerte(i), nullptr);
    }
    const char* const* modi = s->paramWerte(s->paramIndex("pmode"));
    // The name list ends with a null pointer and carries no count. Six names match the pmode range
    // 0 to 5.
    int n = 0;
    while (modi[n]) ++n;
    EXPECT_EQ(n, 6);
    EXPECT_STREQ(modi[5], "Uni Mono");
    // Indices just outside 0 to 89 must give neutral answers: kind 0 below the range, no name list
    // above it.
    EXPECT_EQ(s->paramArt(-1), 0);
    EXPECT_EQ(s->paramWerte(90), nullptr);
}

TEST(Sefiro, Presets)
{
    auto s = sefiroErzeugen();
    ASSERT_EQ(s->presetAnzahl(), 129);
    const std::vector<std::pair<int, const char*>> anfaenge = {{0, "Slow Tide"},    {17, "Round Bell"},  {35, "Mono Sub"},
                                                               {51, "Silver Line"}, {67, "Loop Tremor"}, {84, "Tape Ghost"},
                                                               {97, "Temple Bell"}, {108, "Slow Riser"}, {119, "Copper Pluck"},
                                                               {128, "Banjo Spark"}};
    for (auto& [z, name] : anfaenge) EXPECT_STREQ(s->presetName(z), name);
    // Rows 50 and 66 lie directly before the listed rows 51 and 67, so these two checks pin the
    // last row of their category.
    EXPECT_STREQ(s->presetInfo(50)->kategorie, "Bass");
    EXPECT_STREQ(s->presetInfo(66)->kategorie, "Lead");

    using Abw = std::map<std::string, float>;
    // Each row lists only the values that differ from the parameter defaults. Whatever is not
    // listed is expected to be at its default, so changing a default also changes what these
    // presets must contain.
    const std::vector<std::pair<int, Abw>> telling = {
        {0, {{"v2wave", 0}, {"v3wave", 3}, {"v4wave", 0}, {"v5wave", 3}, {"osclev", 0.45f}, {"cutoff", 1800}, {"reso", 0.15f},
             {"aatt", 900}, {"adec", 1500}, {"arel", 2500}, {"rvamt", 0.7f}, {"rvmix", 0.3f}, {"spread", 0.9f}, {"drift", 0.35f},
             {"pmode", 4}, {"gain", -10.7f}}},
        {35, {{"v1wave", 4}, {"v2wave", 4}, {"v3wave", 4}, {"v4wave", 4}, {"v5wave", 4}, {"sublev", 0.5f}, {"subshape", 1},
              {"cutoff", 700}, {"reso", 0.1f}, {"aatt", 2}, {"asus", 0.9f}, {"arel", 150}, {"rvmix", 0}, {"pmode", 5},
              {"glide", 0.25f}, {"gain", -20.7f}}},
        {41, {{"osclev", 0.55f}, {"cutoff", 900}, {"reso", 0.5f}, {"aatt", 2}, {"asus", 0.9f}, {"arel", 150}, {"lrate", 0.6f},
              {"lshape", 3}, {"lclk", 1}, {"lcut", 0.8f}, {"rvmix", 0}, {"dramt", 0.3f}, {"drmix", 0.2f}, {"pmode", 5},
              {"glide", 0.1f}, {"gain", -17.1f}}},
        {89, {{"v1wave", 4}, {"v2wave", 3}, {"v3wave", 4}, {"v4wave", 3}, {"v5wave", 4}, {"cutoff", 3500}, {"aatt", 600},
              {"asus", 0.9f}, {"arel", 2000}, {"rvamt", 0.7f}, {"rvmix", 0.3f}, {"spread", 0.9f}, {"pmode", 4}, {"atpitch", -0.9f},
              {"atcut", 0.3f}, {"gain", -9.7f}}},
    };
    for (auto& [zeile, abw] : telling)
    {
        const PresetInfo* p = s->presetInfo(zeile);
        // Fatal, because the loop below reads werte up to index 87.
        ASSERT_EQ(p->anzahl, 88);
        for (int i = 0; i < 88; ++i)
        {
            const auto it = abw.find(s->paramInfo(i)->id);
            // Preset 0 lists osclev, so 0.45 is expected there; it does not list asus, so that
            // entry must equal the asus default.
            const float soll = it == abw.end() ? s->paramInfo(i)->standard : it->second;
            EXPECT_FLOAT_EQ(p->werte[i], soll) << zeile << " " << s->paramInfo(i)->id;
        }
    }
    EXPECT_NE(std::strstr(s->presetInfo(35)->beschreibung, "sub voice"), nullptr);
    for (int z = 0; z < 129; ++z)
    {
        const PresetInfo* p = s->presetInfo(z);
        EXPECT_GT(std::strlen(p->beschreibung), 8u) << z;
        for (int i = 0; i < 88; ++i)
        {
            // Comparisons with NaN are false, so these two bounds also reject a preset value that
            // is not a number.
            EXPECT_GE(p->werte[i], s->paramInfo(i)->min);
            EXPECT_LE(p->werte[i], s->paramInfo(i)->max);
        }
    }
}

TEST(Sefiro, PresetLadenLaesstFolgenUndStimmung)
{
    Synth sy;
    sy.param("follow", 0);
    sy.param("tuning", 1);
    // Had loading reset follow to its default of 1, the reference pitch of 432 set below would
    // take effect and key 69 would no longer read 440 Hz.
    sy.s->presetLaden(35);
    sy.s->presetLaden(129);   // ignored
    sy.s->setzeKammerton(432);
    sy.an(69);
    sy.rechne(16);
    EXPECT_DOUBLE_EQ(sy.s->wirksamerKammerton(), 440.0);   // follow stayed off
    EXPECT_NEAR(sy.vf(0), 440.0, 1e-9);
}

TEST(Sefiro, RundlaufVorwaertsSechsTasten)
{
    Synth sy(0);
    // Six keys on five voices: the sequence wraps and the sixth key takes voice 0 from key 60.
    EXPECT_EQ(gestarteteStimmen(sy, {60, 62, 64, 65, 67, 69}), (std::vector<int>{0, 1, 2, 3, 4, 0}));
    // This counts held keys, not voices, so it can exceed five.
    EXPECT_EQ(sy.s->gehalteneNoten(), 6);
    EXPECT_NEAR(sy.vf(0), hz(69), 1e-9);
    // The first key lost its voice; its note-off leaves voice 0 sounding.
    sy.aus(60);
    sy.rechne(1);
    // One bit per voice with an open gate, voice 0 lowest: 0x1F is all five. Releasing key 69,
    // which now owns voice 0, clears bit 0 and leaves 0x1E.
    EXPECT_EQ(sy.s->torMaske(), 0x1F);
    EXPECT_EQ(sy.s->gehalteneNoten(), 5);
    sy.aus(69);
    sy.rechne(1);
    EXPECT_EQ(sy.s->torMaske(), 0x1E);
}

TEST(Sefiro, RundlaufRueckwaertsUndZufall)
{
    Synth rw(1);
    EXPECT_EQ(gestarteteStimmen(rw, {60, 61, 62, 63, 64, 65}), (std::vector<int>{4, 3, 2, 1, 0, 4}));

    Synth zu(2);
    auto folge = gestarteteStimmen(zu, {60, 61, 62, 63, 64});
    // Silent voices first: five notes use five different voices.
    std::vector<int> sortiert = folge;
    // The order is random, so only the set of voices can be compared.
    std::sort(sortiert.begin(), sortiert.end());
    EXPECT_EQ(sortiert, (std::vector<int>{0, 1, 2, 3, 4}));
    // Forty strikes of the same key without a release: with all voices busy, the choice must still
    // never fall on the voice used just before.
    auto weiter = gestarteteStimmen(zu, std::vector<int>(40, 70));
    // Starting from the last voice of the first run extends the no-repeat rule across the seam
    // between the two runs.
    int vorher = folge.back();
    for (int v : weiter)
    {
        EXPECT_NE(v, vorher);
        vorher = v;
    }
}

TEST(Sefiro, UnisonLegatoOhneNeustart)
{
    Synth sy(4);
    sy.an(60);
    sy.rechne(8);
    double c[5];
    for (int v = 0; v < 5; ++v)
    {
        c[v] = sy.onc(v);
        EXPECT_NEAR(sy.vf(v), hz(60), 1e-9);
    }
    sy.an(67);
    sy.rechne(8);
    for (int v = 0; v < 5; ++v)
    {
        EXPECT_EQ(sy.onc(v), c[v]) << v;   // no envelope restart
        // Two held keys are dealt out over the five voices in turn: voices 0, 2 and 4 stay on 60,
        // voices 1 and 3 move to 67.
        EXPECT_NEAR(sy.vf(v), hz(v % 2 ? 67 : 60), 1e-9) << v;
    }
    // Re-striking the only held key restarts everything.
    sy.aus(67);
    sy.an(60);
    sy.rechne(8);
    for (int v = 0; v < 5; ++v) EXPECT_EQ(sy.onc(v), c[v] + 1);

    Synth st(3);
    st.an(60);
    st.rechne(4);
    const double c0 = st.onc(2);
    st.an(64);
    st.rechne(4);
    EXPECT_EQ(st.onc(2), c0 + 1);   // staccato always retriggers
}

TEST(Sefiro, UnisonMonoTiefste)
{
    Synth sy(5);
    // Priority 1 selects the lowest held key, where 0 is "Last".
    sy.param("mprio", 1);
    sy.an(55);
    sy.rechne(4);
    const double c = sy.onc(0);
    // Key 62 is above the held 55, so it changes neither pitch nor counter. It stays remembered as
    // held, though, and competes again once 55 is gone.
    sy.an(62);
    sy.rechne(4);
    for (int v = 0; v < 5; ++v) EXPECT_NEAR(sy.vf(v), hz(55), 1e-9);
    EXPECT_EQ(sy.onc(0), c);
    sy.an(58);
    // With 55 released, 58 and 62 remain and 58 is the lower. The voices move there without a
    // restart, which the unchanged counter shows.
    sy.aus(55);
    sy.rechne(4);
    for (int v = 0; v < 5; ++v)
    {
        EXPECT_NEAR(sy.vf(v), hz(58), 1e-9);
        EXPECT_EQ(sy.onc(v), c);
    }
    // "Last" takes the newest key and retriggers.
    Synth last(5);
    last.an(55);
    last.an(50);
    last.rechne(4);
    EXPECT_NEAR(last.vf(3), hz(50), 1e-9);
}

TEST(Sefiro, GleitZeiten)
{
    struct Fall
    {
        float glide;
        int von, nach;
        double ms;
    };
    // The expected times fit glide squared * 3000 ms * semitones / 12, with 10 % more going down:
    // 0.5 over 7 semitones gives 0.25 * 3000 * 7 / 12 = 437.5 ms. A glide of 0.01 would come to
    // 0.3 ms, and such a tiny time counts as none.
    for (const Fall& f : std::vector<Fall>{{1, 48, 60, 3000}, {1, 60, 48, 3300}, {0.01f, 48, 60, 0}, {0.5f, 60, 67, 437.5},
                                           {0, 48, 60, 0}})
    {
        Synth sy(5);
        sy.param("glide", f.glide);
        sy.an(f.von);
        sy.rechne(4);
        EXPECT_EQ(sy.s->eingangsWert("gl", 0), 0.0);   // first note of a voice never glides
        sy.an(f.nach);
        sy.rechne(4);
        // The tolerance has an absolute and a relative part, so it works for an expected 0 as well
        // as for 3300 ms.
        EXPECT_NEAR(sy.s->eingangsWert("gl", 0), f.ms, 1e-6 + f.ms * 1e-6) << f.glide << " " << f.von << "->" << f.nach;
    }
}

TEST(Sefiro, KammertonUndFolgen)
{
    struct Fall
    {
        double a4;
        float folgen;
        double soll;
    };
    // 432 is accepted; 250, 700 and NaN fall back to 440, as does a valid 432 while follow is off.
    for (const Fall& f : std::vector<Fall>{{432, 1, 432}, {250, 1, 440}, {432, 0, 440}, {700, 1, 440},
                                           {std::numeric_limits<double>::quiet_NaN(), 1, 440}})
    {
        Synth sy;
        sy.param("follow", f.folgen);
        sy.s->setzeKammerton(f.a4);
        sy.an(69);
        sy.rechne(8);
        EXPECT_DOUBLE_EQ(sy.s->wirksamerKammerton(), f.soll);
        EXPECT_NEAR(sy.vf(0), f.soll, 1e-9);
    }
    // A change while a key is held retunes the sounding voice.
    Synth sy;
    sy.an(57);
    sy.rechne(8);
    // Key 57 lies an octave below the reference key, so 442 Hz must show up as 221 Hz.
    sy.s->setzeKammerton(442);
    sy.rechne(8);
    EXPECT_NEAR(sy.vf(0), 221.0, 1e-9);
}

TEST(Sefiro, StimmungBendOderMts)
{
    for (float t : {0.f, 1.f})
    {
        Synth sy;
        sy.param("tuning", t);
        // The last argument is a pitch offset in semitones carried by the note itself. With tuning
        // 0 it is ignored and key 60 sounds; with tuning 1 it is added and the voice plays 61.
        sy.s->ereignis(note(1, 60, 100, 0, 1.0f), 0);
        sy.rechne(4);
        EXPECT_NEAR(sy.vf(0), hz(t > 0 ? 61 : 60), 1e-9);
    }
    Synth tr;
    tr.s->setzeTransponierung(100);
    tr.an(60);
    tr.rechne(4);
    EXPECT_NEAR(tr.vf(0), hz(108), 1e-9);   // clamped to +48
}

TEST(Sefiro, LiveBendGlattUndBegrenzt)
{
    Synth sy;
    sy.an(60);
    sy.rechne(4);
    // The requested 200 semitones are limited to 96, which is the distance used in the expected
    // values below.
    sy.s->notenBend(60, 200);
    sy.rechne(15);
    EXPECT_NEAR(sy.vf(0), hz(60), 1e-9);   // acts on every 16th sample
    sy.rechne(1);
    const double erst = sy.vf(0);
    // The frequency ratio is turned back into semitones. One smoothing step covers 6.45 % of the
    // remaining distance, so the first moves 96 * 0.0645 = 6.192 semitones.
    EXPECT_NEAR(std::log2(erst / hz(60)) * 12, 96 * 0.0645, 1e-9);
    sy.rechne(48000);
    // One second holds 3000 smoothing steps, enough to reach the target. Key 156 is just under
    // 67000 Hz, so the 96000 Hz bound does not come into play here.
    EXPECT_NEAR(sy.vf(0), std::min(hz(156), 96000.0), 1e-6);
    // A NaN bend acts like 0, so the voice glides back to its plain key.
    sy.s->notenBend(60, std::numeric_limits<double>::quiet_NaN());
    sy.rechne(48000);
    EXPECT_NEAR(sy.vf(0), hz(60), 1e-6);
}

TEST(Sefiro, SpielartWechselVergisstTasten)
{
    Synth sy(0);
    sy.an(60);
    sy.an(64);
    sy.rechne(4);
    EXPECT_EQ(sy.s->torMaske(), 0x3);
    sy.param("pmode", 4);
    sy.rechne(4);
    EXPECT_EQ(sy.s->torMaske(), 0);
    EXPECT_EQ(sy.s->gehalteneNoten(), 0);
    // A late note-off for a key already forgotten must do nothing; in particular the held count
    // and gates must not go wrong.
    sy.aus(60);
    sy.rechne(4);
    EXPECT_EQ(sy.s->torMaske(), 0);
    EXPECT_NEAR(sy.vf(0), hz(60), 1e-9);   // voices keep key and frequency
}

TEST(Sefiro, HaltepedalHaeltStimmen)
{
    Synth sy(0);
    sy.s->setzeHaltepedal(127);
    sy.an(60);
    sy.an(64);
    sy.rechne(4);
    sy.aus(60);
    sy.aus(64);
    sy.rechne(4);
    // The keys are up but the pedal keeps both gates open. They close only when the pedal value
    // returns to 0.
    EXPECT_EQ(sy.s->torMaske(), 0x3);
    sy.s->setzeHaltepedal(0);
    sy.rechne(4);
    EXPECT_EQ(sy.s->torMaske(), 0);
    EXPECT_EQ(sy.s->gehalteneNoten(), 0);

    // Uni Mono: priority moves to keys still physically held.
    Synth mono(5);
    mono.s->setzeHaltepedal(100);
    mono.an(60);
    mono.an(65);
    mono.rechne(4);
    mono.aus(65);
    mono.rechne(4);
    EXPECT_NEAR(mono.vf(0), hz(60), 1e-9);
}

TEST(Sefiro, WarteschlangeUndVersaetze)
{
    Synth sy(3);
    // Even i is an on and odd i an off, all for key 60. The queue takes 512 events, so the last
    // one, i = 512, no longer fits.
    for (int i = 0; i < 513; ++i) sy.s->ereignis(note(i % 2 == 0 ? 1 : 0, 60, 100), 0);
    sy.s->ereignis(note(1, 72, 100), 5000);   // beyond the block, applied after it
    sy.rechne(0);                             // n = 0 still prepares and applies
    EXPECT_EQ(sy.s->gehalteneNoten(), 0);     // 256 on/off pairs; the 513th event (an on) is lost
    // Still key 60: the note on 72 also came after the queue was full and never arrived.
    EXPECT_NEAR(sy.vf(0), hz(60), 1e-9);

    Synth b(0);
    b.s->ereignis(note(1, 72, 100), 5000);
    b.rechne(64);
    EXPECT_EQ(b.s->gehalteneNoten(), 1);
    EXPECT_NEAR(b.vf(0), hz(72), 1e-9);

    Synth v0(0);
    v0.an(60, 0);
    v0.rechne(4);
    // A note-on with velocity 0 is no note-off here. It starts the voice as velocity 1, whose gain
    // is (1/127)^1.5, about 0.0007.
    EXPECT_NEAR(v0.s->eingangsWert("vg", 0), std::pow(1.0 / 127, 1.5), 1e-12);
}

TEST(Sefiro, AusklangNachLoslassen)
{
    // Release 300 ms: sounding 400 ms after the note-off, silent 900 ms after it.
    Synth sy(0);
    sy.an(60);
    // At 48 samples per millisecond this holds the key for 100 ms before the release.
    sy.rechne(4800);
    EXPECT_EQ(sy.s->klingendeStimmen(), 1);
    sy.aus(60);
    sy.rechne(48 * 400);
    EXPECT_EQ(sy.s->klingendeStimmen(), 1);
    sy.rechne(48 * 500);
    EXPECT_EQ(sy.s->klingendeStimmen(), 0);
    EXPECT_TRUE(sy.endlich());
}

TEST(Sefiro, AllesAusVerstummtSofort)
{
    Synth sy(0);
    // Without this a reverb tail could hide whether the voices themselves went silent.
    sy.param("rvmix", 0);
    sy.an(60);
    sy.an(67);
    sy.rechne(4800);
    EXPECT_GT(sy.spitze(), 1e-3);
    sy.s->allesAus();
    // Read before any rendering: unlike queued notes, allesAus closes the gates at once.
    EXPECT_EQ(sy.s->torMaske(), 0);
    sy.rechne(4800);
    // Only the 20 Hz DC blocker's step response is left after the cut.
    double rest = 0;
    // The first 2400 samples, 50 ms, are skipped to give the DC blocker time to settle.
    for (size_t i = 2400; i < sy.l.size(); ++i) rest = std::max(rest, (double) std::fabs(sy.l[i]));
    EXPECT_LT(rest, 1e-4);
}

TEST(Sefiro, KlangGrenzenUndNichtEndliches)
{
    Synth sy(0);
    sy.param("gain", 12);
    sy.param("dramt", 1);
    sy.param("drmix", 1);
    sy.param("reso", 1);
    // This and the following calls feed NaN or infinity through each kind of input. One value
    // slipping into a filter or feedback state would stay there and spoil the rest of the render.
    sy.param("osclev", std::numeric_limits<float>::quiet_NaN());
    sy.param("cutoff", std::numeric_limits<float>::infinity());
    sy.s->setzeDruck(std::numeric_limits<double>::quiet_NaN());
    sy.s->setzeTransponierung(std::numeric_limits<double>::infinity());
    sy.s->setzeTransportGenau(true, std::numeric_limits<double>::quiet_NaN(), 0, 4);
    for (int k = 0; k < 5; ++k) sy.s->ereignis(note(1, 40 + 7 * k, 127, 0, std::numeric_limits<float>::quiet_NaN()), 0);
    sy.rechne(24000);
    EXPECT_TRUE(sy.endlich());
    // 0.8913 is -1 dB relative to full scale, 10^(-1/20). The output must stay under it even with
    // gain, drive and resonance at maximum.
    EXPECT_LE(sy.spitze(), 0.8913 + 1e-6);
    // Guards against passing by silence: the bad osclev must not mute the voices.
    EXPECT_GT(sy.spitze(), 0.1);
    EXPECT_DOUBLE_EQ(sy.s->eingangsWert("bpm", 0), 120.0);
}

TEST(Sefiro, SubKlingtOhneHauptoszillator)
{
    // The second pass is the control. With the sub level at 0 as well, nothing may sound, which
    // shows that the signal in the first pass comes from the sub.
    for (float sub : {0.5f, 0.0f})
    {
        Synth sy(0);
        for (const char* id : {"v1on", "v2on", "v3on", "v4on", "v5on"}) sy.param(id, 0);
        sy.param("sublev", sub);
        sy.an(48);
        sy.rechne(9600);
        if (sub > 0) EXPECT_GT(sy.spitze(), 1e-3);
        else EXPECT_LT(sy.spitze(), 1e-6);
    }
}

TEST(SefiroKlang, TaktZeitenUndLfoBereiche)
{
    struct Fall
    {
        double eclk, lclk, lrange, lrate, aatt;
        double sollAtt, sollLfo;
    };
    // Clocked times snap to note lengths at 120 bpm: 110 ms becomes 125 ms, a sixteenth, and the
    // fastest LFO period is 187.5 ms, a dotted sixteenth. Unclocked, the attack is used as given,
    // and lrange picks between a slow range of 0.064 to 4.8 Hz and a fast one reaching 65.4 Hz.
    for (const Fall& f : std::vector<Fall>{{1, 1, 0, 1, 110, 125, 1000.0 / 187.5},
                                           {0, 0, 1, 1, 110, 110, 65.4},
                                           {0, 0, 0, 0, 7, 7, 0.064},
                                           {0, 0, 0, 1, 7, 7, 4.8}})
    {
        auto k = std::make_unique<SefiroKlang>();
        k->initialisieren();
        auto s = sefiroErzeugen();
        // Indices 0 to 82 run from v1on to octave. The fifth switches, follow and tuning come
        // after them and are not written to the core here.
        for (int i = 0; i <= 82; ++i) k->param[i] = s->paramInfo(i)->standard;
        k->param[sk::eclk] = f.eclk;
        k->param[sk::lclk] = f.lclk;
        k->param[sk::lrange] = f.lrange;
        k->param[sk::lrate] = f.lrate;
        k->param[sk::aatt] = f.aatt;
        double l, r;
        int n;
        // The effective times are read only after one step has processed the new parameters.
        k->schritt(l, r, n);
        EXPECT_NEAR(k->zeitWirksam(0), f.sollAtt, 1e-9);
        EXPECT_NEAR(k->lfoRate(), f.sollLfo, 1e-9);
    }
}

TEST(SefiroKlang, ErsterSchrittStartwerte)
{
    auto k = std::make_unique<SefiroKlang>();
    k->initialisieren();
    EXPECT_EQ(k->eingang[0].anschlag, 1.0);
    EXPECT_EQ(k->tempo, 120.0);
    double l, r;
    int n;
    k->schritt(l, r, n);
    EXPECT_EQ(n, 0);
    // The five LFO phases start a fifth of a cycle apart, and one step has already advanced each
    // by rate / 48000.
    for (int v = 0; v < 5; ++v) EXPECT_NEAR(k->lfoPhase(v), 0.2 * v + k->lfoRate() / 48000, 1e-12);
    EXPECT_EQ(l, 0.0);
}

TEST(SefiroKern, NoteDurchDenKern)
{
    auto k = vyxvst::sefiroKernErzeugen();
    EXPECT_TRUE(k->istInstrument());
    EXPECT_TRUE(k->hatLeiterParameter());
    EXPECT_EQ(k->paramAnzahl(), 90);
    for (int i = 0; i < 90; ++i)
    {
        EXPECT_FALSE(k->istGanzzahlig(i));
        EXPECT_FALSE(k->istVerborgen(i));
    }
    EXPECT_EQ(k->presetZahl(), 129);
    int n = 0;
    EXPECT_NE(k->presetWerte(41, &n), nullptr);
    EXPECT_EQ(n, 88);
    EXPECT_STREQ(k->presetName(41), "Clocked Wobble");
    EXPECT_TRUE(k->zustand().empty());
    EXPECT_TRUE(k->anzeigeJson().empty());
    // Unreadable state must leave the core usable; the rest of the test plays on the same object.
    k->ladeZustand("{not json");
    k->vorbereiten(1024);
    k->allesAus();
    k->transport(true, 90, 3.5, 4);
    k->setzeSkala(0, nullptr, 0, 1200, 432);
    // Reaches past the interface to read voice values. The pointer is owned by k and is valid only
    // as long as k lives.
    auto* dsp = static_cast<vyxvst::K_sefiro*>(k.get())->dsp.get();
    k->ereignis(note(1, 69, 110));
    std::vector<float> l(48000), r(48000);
    for (int a = 0; a < 48000; a += 1024) k->rechne(l.data() + a, r.data() + a, std::min(1024, 48000 - a));
    k->notenBend(69, 1.0f);
    k->notenDruck(69, 0.5f);
    // These blocks overwrite only the first 4096 samples, so the checks at the end see the bent
    // note there and the plain note in the rest. The 4096 samples also give the bend smoothing
    // time to settle.
    for (int a = 0; a < 4096; a += 1024) k->rechne(l.data() + a, r.data() + a, 1024);
    EXPECT_DOUBLE_EQ(dsp->eingangsWert("bpm", 0), 90.0);
    EXPECT_DOUBLE_EQ(dsp->wirksamerKammerton(), 432.0);
    EXPECT_DOUBLE_EQ(dsp->eingangsWert("at", 0), 0.5);
    // 432 Hz raised by one semitone is about 457.7 Hz, so reference pitch and bend must both have
    // arrived.
    EXPECT_NEAR(dsp->eingangsWert("vf", 0), 432.0 * std::pow(2.0, 1.0 / 12), 0.5);
    double spitze = 0;
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
        spitze = std::max(spitze, (double) std::max(std::fabs(l[i]), std::fabs(r[i])));
    }
    EXPECT_GT(spitze, 1e-3);
    EXPECT_LE(spitze, 1.0);
}

TEST(Sefiro, GrundtonJederWelle)
{
    // Each waveform sounds its key: the strongest component near the key is the key.
    for (int welle = 0; welle < 5; ++welle)
    {
        Synth sy(0);
        sy.param("v1wave", (float) welle);
        sy.param("rvmix", 0);
        sy.param("cutoff", 20000);
        // Open filter, no resonance and no reverb, so that the spectrum is that of the waveform
        // and not of a filter peak.
        sy.param("reso", 0);
        sy.an(57);
        sy.rechne(48000);
        double best = 0, bestF = 0;
        // A direct Fourier sum in 1 Hz steps. The range stops at 400 Hz to keep the second
        // harmonic at 440 out, since it may be stronger than the fundamental.
        for (double f = 100; f <= 400; f += 1)
        {
            double re = 0, im = 0;
            // Skips the first 100 ms with the attack. The remaining 0.9 s resolve about 1 Hz,
            // which suits the step and the tolerance.
            for (int i = 4800; i < 48000; ++i)
            {
                re += sy.l[(size_t) i] * std::cos(2 * M_PI * f * i / 48000);
                im += sy.l[(size_t) i] * std::sin(2 * M_PI * f * i / 48000);
            }
            const double m = std::hypot(re, im);
            if (m > best) best = m, bestF = f;
        }
        EXPECT_NEAR(bestF, 220.0, 1.0) << welle;
        EXPECT_TRUE(sy.endlich());
    }
}

TEST(Sefiro, JedesPresetKlingt)
{
    for (int z = 0; z < 129; ++z)
    {
        Synth sy;
        sy.s->presetLaden(z);
        sy.an(48);
        sy.an(55);
        // Only 200 ms are rendered, so presets with a slow attack, such as row 0 with 900 ms, must
        // already be audible while still rising.
        sy.rechne(9600);
        EXPECT_TRUE(sy.endlich()) << z;
        EXPECT_LE(sy.spitze(), 0.8913 + 1e-6) << z;
        EXPECT_GT(sy.spitze(), 1e-3) << sy.s->presetName(z);
    }
}
