// The analysis engine with the embedded analysis scripts: the FFT and resampler modules,
// the natives and their error texts, the result checks and the time rule, and records of
// generated files (silence, a sine, names that carry keys, flags and tempi).
#include "Fixturen.h"
#include "NolmAnalyse.h"
#include "NolmIndex.h"
#include "NolmScanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace nolm;
using bibtest::TempOrdner;

namespace
{

// Reads a float in host byte order from any offset; memcpy avoids an unaligned access. The caller
// must leave four bytes after o.
float f32(const std::vector<uint8_t>& s, int o)
{
    float v;
    std::memcpy(&v, s.data() + o, 4);
    return v;
}

// Two channels of a ramp and a constant, for telling windows and the mix-down apart.
void rampe(const juce::File& f, int frames, double rate)
{
    // The right channel stays at 0.25 throughout, so a test can undo the mix-down: left = mono * 2
    // - 0.25.
    std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames), 0.25f);
    // The ramp restarts every 1000 frames and climbs from -0.5 in steps of 0.001, so frame 1 holds
    // -0.499.
    for (int i = 0; i < frames; ++i)
        l[static_cast<size_t>(i)] = static_cast<float>((i % 1000) / 1000.0 - 0.5);
    // At 24 bits the rounding stays far below the four decimals the tests compare. A failed ASSERT
    // leaves only this helper, not the calling test.
    ASSERT_TRUE(bibtest::schreibeAudio(f, {l, r}, rate, 24));
}

// Builds the index of one folder with the real analysis; false when the run did not end.
bool indexBauen(Scanner& scanner, const std::string& ordner, const std::string& index, int faeden)
{
    // The callback writes to this local by reference, so no path may leave the function while a
    // run can still call it.
    std::atomic<bool> fertig{false};
    if (!scanner.starten({ordner}, index, "", faeden, [&] { fertig = true; }))
        return false;
    // Each file also passes the key model; the bound is generous for a loaded machine.
    for (int i = 0; i < 4800 && !fertig; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!fertig)
        scanner.anhalten();   // joined here: the callback must not outlive this frame
    // Read again after the stop, so a run that finished between the last poll and anhalten still
    // counts as done. The wait is at most 4800 * 50 ms, four minutes.
    return fertig.load();
}
} // namespace

TEST(NolmAnalyse, FftAndResampler)
{
    // A null stop flag means that nothing outside can end this engine's scripts.
    Analyse a(nullptr);
    std::string grund;
    ASSERT_TRUE(a.bereit(grund)) << grund;
    // Each case is a script expression and the text it must yield. A unit impulse has a flat
    // spectrum, and equal rates hand back the same array object. Rates 2 to 4 must match 1 to 2
    // exactly, since only the ratio counts. For the constant inputs just the middle is checked,
    // because the filter runs over the ends there. 22050 and 48000 share the divisor 150, which
    // gives the pair 147 and 320; 4410 * 147 / 320 = 2025.84 becomes 2026 samples.
    const struct { const char* code; const char* erwartet; } faelle[] = {
        {"(() => { const re = new Float64Array(8), im = new Float64Array(8); re[0] = 1; require('vyx_fft.js').fft(re, im);"
         " return Array.from(re).join() + '|' + Array.from(im).join(); })()", "1,1,1,1,1,1,1,1|0,0,0,0,0,0,0,0"},
        {"(() => { const re = Float64Array.of(3), im = Float64Array.of(-2); require('vyx_fft.js').fft(re, im);"
         " return re[0] + ',' + im[0]; })()", "3,-2"},
        {"(() => { const x = new Float64Array(10); return require('vyx_audio.js').resampleHQ(x, 2, 2) === x; })()", "true"},
        {"(() => { const au = require('vyx_audio.js'), x = Float64Array.from({length: 300}, (v, i) => Math.sin(i * 0.1));"
         " const a = au.resampleHQ(x, 2, 4), b = au.resampleHQ(x, 1, 2);"
         " return a.length === b.length && a.every((v, i) => v === b[i]); })()", "true"},
        {"(() => { const y = require('vyx_audio.js').resampleHQ(new Float64Array(400).fill(1), 1, 2);"
         " return y.length + ':' + y.slice(40, 160).every((v) => Math.abs(v - 1) < 1e-9); })()", "200:true"},
        {"(() => { const y = require('vyx_audio.js').resampleHQ(new Float64Array(4410).fill(1), 147, 320);"
         " return y.length + ':' + y.slice(300, 1700).every((v) => Math.abs(v - 1) < 1e-4); })()", "2026:true"},
        {"require('vyx_audio.js').resampleHQ(new Float64Array(0), 1, 2).length", "0"},
        {"require('vyx_audio.js').gcd(22050, 48000)", "150"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(a.auswerten(f.code), f.erwartet) << f.code;
}

TEST(NolmAnalyse, NativesAndTheirErrors)
{
    TempOrdner t;
    Analyse a(nullptr);
    // auswerten returns a script exception as text behind "throw: ", so errors and values are
    // compared alike. Embedded data is found by its last path component, which is why a size is
    // also given under "woanders/". The two sizes belong to the embedded files and must change
    // with them. In the path case extname of ".wav" is empty, basename gives "b" and join gives
    // "a/b", together "ba/b".
    const struct { std::string code; std::string erwartet; } faelle[] = {
        {"__nat.quelle('./vyx_fft.js')", "throw: unbekanntes Modul: ./vyx_fft.js"},
        {"__nat.quelle()", "throw: quelle: Name fehlt"},
        {"__nat.quelle('vyx_fft.js').indexOf('function fft') > 0", "true"},
        {"__nat.lese()", "throw: lese: Pfad fehlt"},
        {"__nat.lese('/nolm/irgendwas.bin')", "throw: Datei nicht eingebettet: irgendwas.bin"},
        {"__nat.groesse('/nolm/tonart_cqt.bin')", "1039599"},
        {"__nat.groesse('woanders/tonart_modell.bin')", "3477394"},
        {"__nat.groesse('" + t.pfad("fehlt.wav") + "')", "throw: ENOENT: " + t.pfad("fehlt.wav")},
        {"__nat.readAudio('x')", "throw: readAudio: falscher Aufruf"},
        {"__nat.readAudio('" + t.pfad("fehlt.wav") + "', 1)", "throw: unsupported or unreadable format"},
        {"require('fs').statSync('/nolm/tonart_cqt.bin').size", "1039599"},
        {"require('path').extname('a/b.c/.wav') + require('path').basename('a//b.wav', '.wav') + require('path').join('a/', '/b')",
         "ba/b"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(a.auswerten(f.code), f.erwartet) << f.code;
}

TEST(NolmAnalyse, ReadAudioWindowsAndMixDown)
{
    TempOrdner t;
    const juce::File lang = t.ordner().getChildFile("lang.wav");
    // 90 s at 8000 Hz are 720000 frames. A middle window of 60 s leaves (90 - 60) / 2 = 15 s
    // before it and so starts at frame 120000. That is a multiple of 1000, where the ramp is back
    // at -0.5; a start that is off by one frame would show up as -0.4990.
    rampe(lang, 90 * 8000, 8000.0);
    Analyse a(nullptr);
    const std::string p = lang.getFullPathName().toStdString();
    // The first 60 s: frames count the window; the whole length is "total".
    EXPECT_EQ(a.auswerten("(() => { const r = __nat.readAudio('" + p + "', 60);"
                          " return [r.sr, r.ch, r.frames, r.total, r.mono.length, (r.mono[1] * 2 - 0.25).toFixed(4)].join(); })()"),
              "8000,2,480000,720000,480000,-0.4990");
    // The middle 60 s, starting 15 s in; "frames" is the whole file.
    EXPECT_EQ(a.auswerten("(() => { const r = __nat.readAudio('" + p + "', 0);"
                          " return [r.frames, r.mono.length, (r.mono[0] * 2 - 0.25).toFixed(4)].join(); })()"),
              "720000,480000,-0.5000");

    const juce::File drei = t.ordner().getChildFile("drei.wav");
    // The mix-down is the mean of all channels: (0.5 + 0.25 - 0.15) / 3 = 0.2.
    ASSERT_TRUE(bibtest::schreibeAudio(drei, {{0.5f, 0.5f}, {0.25f, 0.25f}, {-0.15f, -0.15f}}, 8000.0, 24));
    EXPECT_EQ(a.auswerten("(__nat.readAudio('" + drei.getFullPathName().toStdString() + "', 1).mono[0]).toFixed(4)"),
              "0.2000");
    const juce::File eins = t.ordner().getChildFile("eins.wav");
    // Both values are exact in 24 bits, so the text can be compared without rounding. The window
    // of 5 s is longer than the file and yields just the two samples there are.
    ASSERT_TRUE(bibtest::schreibeAudio(eins, {{0.5f, -0.25f}}, 8000.0, 24));
    EXPECT_EQ(a.auswerten("Array.from(__nat.readAudio('" + eins.getFullPathName().toStdString() + "', 5).mono).join()"),
              "0.5,-0.25");

    // The flag is already set when the engine is made, so the read has to give up with its own
    // error text instead of returning audio.
    std::atomic<bool> stopp{true};
    Analyse gestoppt(&stopp);
    EXPECT_EQ(gestoppt.auswerten("__nat.readAudio('" + p + "', 60)"), "throw: abgebrochen");
}

TEST(NolmAnalyse, ResultChecksAndTheTimeRule)
{
    Analyse a(nullptr);
    std::vector<uint8_t> satz;
    std::string grund;
    // Each function stands in for the real analysis. A record must be a Uint8Array of the full
    // length: 376 bytes are refused for their length, while a plain array, a Float32Array with 404
    // elements and undefined count as no answer. The message of a thrown Error comes through
    // unchanged as the reason.
    const struct { const char* funktion; const char* grund; } faelle[] = {
        {"() => new Uint8Array(376)", "falsche Satzlaenge"},
        {"() => [1, 2]", "keine Antwort"},
        {"() => new Float32Array(404)", "keine Antwort"},
        {"() => undefined", "keine Antwort"},
        {"() => { throw new Error('zu kurz'); }", "zu kurz"},
    };
    for (const auto& f : faelle)
    {
        // Replaces the function that datei calls. The replacements never open the path, so /x.wav
        // need not exist.
        a.auswerten(std::string("kern.analysiere = ") + f.funktion);
        EXPECT_FALSE(a.datei("/x.wav", satz, grund));
        EXPECT_EQ(grund, f.grund) << f.funktion;
    }
    // A valid record is passed on byte for byte, also when its contents make no sense.
    a.auswerten("kern.analysiere = () => new Uint8Array(404).fill(7)");
    ASSERT_TRUE(a.datei("/x.wav", satz, grund));
    EXPECT_EQ(satz, std::vector<uint8_t>(404, 7));

    // A stop request ends a runaway script at the next question of the time rule.
    std::atomic<bool> stopp{false};
    // The flag is still false while the endless function is installed and is raised only before
    // datei, so the stop meets the loop and not the installation. Without the time rule this test
    // would hang rather than fail.
    Analyse b(&stopp);
    b.auswerten("kern.analysiere = () => { for (;;) {} }");
    stopp = true;
    EXPECT_FALSE(b.datei("/x.wav", satz, grund));
    // Only the presence of a reason is required here, not its wording.
    EXPECT_FALSE(grund.empty());
}

TEST(NolmAnalyse, NamesGiveFlagsKeysAndTempi)
{
    Analyse a(nullptr);
    // Keys come as root and mode: [9,2] is A minor, [3,1] is E flat major and [255,0] is no key.
    // tonartAusName settles for the first key it finds, while tonartEindeutig gives undefined for
    // "Am Em loop" and for "Cmaj7 Pad". pfadwoerter returns a bit mask and a tempo; 1200bpm yields
    // no tempo. rint sends halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. findPeaks
    // reports the middle of a plateau, and with distance 3 the peak of 2 at index 1 loses to the 5
    // at index 3.
    const struct { const char* code; const char* erwartet; } faelle[] = {
        {"JSON.stringify(kern.tonartAusName('Cmaj Pad'))", "[0,1]"},
        {"JSON.stringify(kern.tonartAusName('Cmaj7 Pad'))", "[0,1]"},
        {"JSON.stringify(kern.tonartEindeutig('Cmaj Pad'))", "[0,1]"},
        {"String(kern.tonartEindeutig('Cmaj7 Pad'))", "undefined"},
        {"JSON.stringify(kern.tonartAusName('Am Em loop'))", "[9,2]"},
        {"String(kern.tonartEindeutig('Am Em loop'))", "undefined"},
        {"JSON.stringify(kern.tonartAusName('a kick'))", "[255,0]"},
        {"JSON.stringify(kern.tonartAusName('Bass F# minor'))", "[6,2]"},
        {"JSON.stringify(kern.tonartEindeutig('Piano_Eb_major'))", "[3,1]"},
        {"JSON.stringify(kern.pfadwoerter('/s/Drums/Beat 120bpm.wav'))", "[256,120]"},
        {"JSON.stringify(kern.pfadwoerter('/s/Beat 1200bpm.wav'))", "[0,0]"},
        {"JSON.stringify(kern.pfadwoerter('/s/a kick.wav'))", "[2,0]"},
        {"JSON.stringify(kern.pfadwoerter('/s/Pads/warmChoirLoop One-Shot.wav'))", "[60,0]"},
        {"JSON.stringify(kern.pfadwoerter('/s/808 sub.wav'))", "[1,0]"},
        {"kern.stemOf('/a/b.c/.hidden') + '|' + kern.stemOf('/a/x.y.wav')", ".hidden|x.y"},
        {"[kern.rint(2.5), kern.rint(3.5), kern.rint(-2.5), kern.rint(-0.4)].join()", "2,4,-2,0"},
        {"JSON.stringify(kern.findPeaks([0, 2, 2, 2, 1, 5, 1, 0, 3, 0], 0, 1))", "[2,5,8]"},
        {"JSON.stringify(kern.findPeaks([0, 2, 1, 5, 1, 0, 3, 0], 0, 3))", "[3,6]"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(a.auswerten(f.code), f.erwartet) << f.code;
}

TEST(NolmAnalyse, RecordsOfSilenceAndOfASine)
{
    TempOrdner t;
    Analyse a(nullptr);
    std::vector<uint8_t> s;
    std::string grund;

    // The name carries a key on purpose: with no sound to analyse, the key fields 374 and 375 can
    // only come from it.
    const juce::File still = t.ordner().getChildFile("Cmaj Pad.wav");
    ASSERT_TRUE(bibtest::schreibeAudio(still, {std::vector<float>(44100, 0.0f)}, 44100.0));
    ASSERT_TRUE(a.datei(still.getFullPathName().toStdString(), s, grund)) << grund;
    EXPECT_EQ(s[373], 128 | 4);
    // Silence has no finite level in decibels, so both level fields stop at a floor of -120.
    EXPECT_EQ(f32(s, 356), -120.0f);
    EXPECT_EQ(f32(s, 360), -120.0f);
    EXPECT_EQ(s[372], 0);
    // No pitch was found: -1 is the pitch and 999 the stability that goes with it, so neither can
    // pass for a real measurement.
    EXPECT_EQ(f32(s, 336), -1.0f);
    EXPECT_EQ(f32(s, 340), 999.0f);
    EXPECT_EQ(s[374], 0);      // C from the name
    EXPECT_EQ(s[375], 1);      // major, no hint bits when silent
    // 255 marks a missing key here, since 0 would mean C.
    EXPECT_EQ(s[400], 255);
    EXPECT_EQ(s[403], 0);

    const juce::File ton = t.ordner().getChildFile("Cmaj Pad Tone.wav");
    // 440 Hz is MIDI note 69, the value expected in the pitch fields below.
    ASSERT_TRUE(bibtest::schreibeAudio(ton, {bibtest::sinus(44100, 440.0, 44100.0)}, 44100.0));
    ASSERT_TRUE(a.datei(ton.getFullPathName().toStdString(), s, grund)) << grund;
    EXPECT_NEAR(f32(s, 336), 69.0f, 0.05f);
    EXPECT_LT(f32(s, 340), 5.0f);
    EXPECT_NEAR(f32(s, 344), 69.0f, 0.2f);
    EXPECT_NEAR(f32(s, 348), 1.0f, 1e-4f);
    // Finds the highest of the 240 histogram bins, each 5 cents wide. The strict comparison keeps
    // the lowest bin on a tie. Bin 180 is 180 * 5 = 900 cents.
    int spitze = 0;
    for (int b = 1; b < 240; ++b)
        if (s[static_cast<size_t>(b)] > s[static_cast<size_t>(spitze)])
            spitze = b;
    EXPECT_EQ(spitze, 180);    // 900 cents above C: A
    // The histogram is scaled so that its highest bin is 255.
    EXPECT_EQ(s[spitze], 255);
    EXPECT_EQ(s[372], 3);      // the name says pad and the sound is tonal
    EXPECT_EQ(s[400], 0);      // the unique key of the name
    EXPECT_EQ(s[401], 1);
    EXPECT_EQ(s[402], 255);
    EXPECT_EQ(s[403], 2);

    const juce::File kurz = t.ordner().getChildFile("kurz.wav");
    // 100 samples are about 2.3 ms. The file decodes, but the analysis refuses it and passes on
    // its own reason.
    ASSERT_TRUE(bibtest::schreibeAudio(kurz, {std::vector<float>(100, 0.1f)}, 44100.0));
    EXPECT_FALSE(a.datei(kurz.getFullPathName().toStdString(), s, grund));
    EXPECT_EQ(grund, "zu kurz");
}

TEST(NolmAnalyse, TheIndexBuilderAnalysesAFolder)
{
    TempOrdner t;
    const juce::File ordner = t.ordner().getChildFile("proben");
    ASSERT_TRUE(ordner.createDirectory());
    ASSERT_TRUE(bibtest::schreibeAudio(ordner.getChildFile("sine A.wav"), {bibtest::sinus(22050, 440.0, 22050.0)}, 22050.0));
    // Three bytes are no WAV header, so this file reaches the analysis but yields no record.
    ASSERT_TRUE(bibtest::schreibeBytes(ordner.getChildFile("kaputt.wav"), {1, 2, 3}));
    Scanner scanner(analyseFabrik());
    const std::string index = t.pfad("index");
    ASSERT_TRUE(indexBauen(scanner, ordner.getFullPathName().toStdString(), index, 1));
    // A broken file counts as analysed and as broken as well; only the good one ends up in the
    // index.
    EXPECT_EQ(scanner.analysiert(), 2);
    EXPECT_EQ(scanner.defekt(), 1);
    std::string fehler;
    const auto idx = Index::laden(index, true, fehler);
    ASSERT_TRUE(idx) << fehler;
    ASSERT_EQ(idx->anzahl, 1u);
    EXPECT_NEAR(idx->feld(0, 336, 0.0f), 69.0f, 0.1f);
    EXPECT_EQ(idx->byte(0, 372), 1);   // a one-second tone
}

// A name that is no UTF-8 reaches the scripts changed (they hold UTF-8 text); the natives
// still open the file by its own bytes, so its audio is analysed and not counted broken.
TEST(NolmAnalyse, NamesThatAreNoUtf8AreAnalysed)
{
    TempOrdner t;
    const juce::File ordner = t.ordner().getChildFile("proben");
    ASSERT_TRUE(ordner.createDirectory());
    const std::string o = ordner.getFullPathName().toStdString();
    // The bytes 0xff and 0xfe occur nowhere in UTF-8, and 0xe9 opens a sequence that the following
    // letter does not continue, so both names are invalid in different ways.
    for (const char* name : {"sine \xff\xfe A.wav", "sine \xe9t\xe9 A.wav"})
    {
        // Written under a plain name first and renamed by raw bytes afterwards, because a
        // juce::File holds its path as text.
        ASSERT_TRUE(bibtest::schreibeAudio(ordner.getChildFile("neu.wav"), {bibtest::sinus(22050, 440.0, 22050.0)}, 22050.0));
        ASSERT_EQ(std::rename((o + "/neu.wav").c_str(), (o + "/" + name).c_str()), 0);
    }
    Scanner scanner(analyseFabrik());
    const std::string index = t.pfad("index");
    // Two threads may finish in either order, so the checks below do not depend on which record
    // comes first.
    ASSERT_TRUE(indexBauen(scanner, o, index, 2));
    EXPECT_EQ(scanner.analysiert(), 2);
    EXPECT_EQ(scanner.defekt(), 0);
    std::string fehler;
    const auto idx = Index::laden(index, true, fehler);
    ASSERT_TRUE(idx) << fehler;
    ASSERT_EQ(idx->anzahl, 2u);
    // Both records must hold the pitch of the sine, which shows that the audio was really read
    // under each odd name.
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(idx->feld(i, 336, 0.0f), 69.0f, 0.1f) << idx->pfad(i);
}
