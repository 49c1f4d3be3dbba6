// The key model through the real analysis path: generated tonal material, a sine, silence and
// noise analysed by an engine, the posterior it writes and the one the model gives directly;
// the type from the path's words; and a damaged model file.
#include "Fixturen.h"
#include "NolmAnalyse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using bibtest::TempOrdner;
using nolm::Analyse;

namespace
{

constexpr double pi = 3.14159265358979323846;

// One note: start and length in seconds, the MIDI notes sounding together.
struct Klang
{
    double beginn, dauer;
    std::vector<int> noten;
};

// Harmonic tones (six partials falling as 1/h) with a short attack and a gentle decay.
std::vector<float> spielen(const std::vector<Klang>& klaenge, double rate)
{
    double ende = 0;
    for (const Klang& k : klaenge)
        ende = std::max(ende, k.beginn + k.dauer);
    std::vector<float> aus(static_cast<size_t>((ende + 0.2) * rate), 0.0f);
    for (const Klang& k : klaenge)
        for (int note : k.noten)
        {
            const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            const size_t von = static_cast<size_t>(k.beginn * rate), n = static_cast<size_t>(k.dauer * rate);
            for (size_t i = 0; i < n && von + i < aus.size(); ++i)
            {
                const double t = static_cast<double>(i) / rate;
                const double huelle = std::min(1.0, t / 0.01) * std::exp(-1.5 * t) * std::min(1.0, (k.dauer - t) / 0.02);
                double s = 0;
                for (int h = 1; h <= 6; ++h)
                    if (hz * h < rate / 2)
                        s += std::sin(2 * pi * hz * h * t) / h;
                aus[von + i] += static_cast<float>(0.12 * huelle * s);
            }
        }
    return aus;
}

// Chords of a second each, the bass an octave below the root.
std::vector<Klang> akkorde(const std::vector<std::vector<int>>& folge)
{
    std::vector<Klang> aus;
    double t = 0;
    for (const auto& a : folge)
    {
        std::vector<int> noten = a;
        noten.push_back(a.front() - 12);
        aus.push_back({t, 1.0, noten});
        t += 1.0;
    }
    return aus;
}

// A line of notes of 0.4 s each, the last one held.
std::vector<Klang> linie(const std::vector<int>& noten)
{
    std::vector<Klang> aus;
    double t = 0;
    for (size_t i = 0; i < noten.size(); ++i)
    {
        const double d = i + 1 == noten.size() ? 1.6 : 0.4;
        aus.push_back({t, d, {noten[i]}});
        t += 0.4;
    }
    return aus;
}

std::vector<float> rauschen(int n)
{
    std::mt19937 zufall(7);
    std::uniform_real_distribution<float> v(-0.4f, 0.4f);
    std::vector<float> aus(static_cast<size_t>(n));
    for (float& x : aus)
        x = v(zufall);
    return aus;
}

// Keeps the last posterior the analysis asked the model for, as the model returned it.
void posteriorMerken(Analyse& a)
{
    a.auswerten("(() => { const m = require('ml_kern.js'), alt = m.posterior;"
                " m.posterior = (p, t) => { const r = alt(p, t); globalThis.letzterPosterior = r; return r; }; })()");
}

// The posterior kept for the last file; empty when the model gave none.
std::vector<double> letzterPosterior(Analyse& a)
{
    const std::string t = a.auswerten("(() => { const p = globalThis.letzterPosterior; globalThis.letzterPosterior = undefined;"
                                      " return p ? JSON.stringify(p) : 'keiner'; })()");
    std::vector<double> p;
    if (t == "keiner")
        return p;
    const juce::var v = juce::JSON::parse(juce::String(t));
    for (int i = 0; i < v.size(); ++i)
        p.push_back(v[i].isDouble() || v[i].isInt() ? static_cast<double>(v[i]) : std::nan(""));
    EXPECT_EQ(p.size(), 24u) << t;
    return p;
}

// Whether pitch class pc belongs to the tonic triad of key k (0..11 major, 12..23 minor).
bool imDreiklang(int k, int pc)
{
    const int d = ((pc - k % 12) % 12 + 12) % 12;
    return d == 0 || d == 7 || d == (k < 12 ? 4 : 3);
}

struct Fall
{
    const char* name;
    std::vector<float> (*signal)(double rate);
    double rate;
    int tonart;   // 0..11 major, 12..23 minor; -1 a key whose tonic triad holds A; -2 flat; -3 none
    bool zaehlt = false;   // confident enough for the index to take the key (0.61)
    int bits = 24;
};

std::vector<Klang> kadenzC()
{
    return akkorde({{60, 64, 67}, {65, 69, 72}, {67, 71, 74}, {60, 64, 67}, {65, 69, 72}, {67, 71, 74}, {60, 64, 67}, {60, 64, 67}});
}

// The cadence with a few samples that are not numbers.
std::vector<float> kadenzBeschaedigt(double r)
{
    std::vector<float> s = spielen(kadenzC(), r);
    s[1000] = std::nanf("");
    s[s.size() / 3] = INFINITY;
    s[s.size() / 2] = -INFINITY;
    return s;
}

const std::vector<Fall> faelle = {
    {"C major cadence", [](double r) { return spielen(kadenzC(), r); }, 44100.0, 0, true},
    {"D minor cadence, harmonic V", [](double r) { return spielen(akkorde({{62, 65, 69}, {67, 70, 74}, {69, 73, 76}, {62, 65, 69},
                                                                           {67, 70, 74}, {69, 73, 76}, {62, 65, 69}}), r); },
     22050.0, 12 + 2, true},
    {"A minor scale", [](double r) { return spielen(linie({57, 59, 60, 62, 64, 65, 67, 69, 67, 65, 64, 62, 60, 59, 57}), r); },
     22050.0, 12 + 9},
    {"F# major chords", [](double r) { return spielen(akkorde({{66, 70, 73}, {71, 75, 78}, {73, 77, 80}, {66, 70, 73},
                                                               {71, 75, 78}, {73, 77, 80}, {66, 70, 73}, {66, 70, 73}}), r); },
     48000.0, 6, true},
    {"C major cadence with samples that are not numbers", kadenzBeschaedigt, 22050.0, 0, true, 32},
    {"single sine", [](double r) { return bibtest::sinus(static_cast<int>(3 * r), 440.0, r); }, 22050.0, -1},
    {"tone shorter than a transform frame", [](double r) { return bibtest::sinus(3000, 440.0, r); }, 22050.0, -1},
    {"silence", [](double r) { return std::vector<float>(static_cast<size_t>(3 * r), 0.0f); }, 22050.0, -3},
    {"noise", [](double r) { return rauschen(static_cast<int>(3 * r)); }, 22050.0, -2},
};

} // namespace

TEST(TonartModell, PosteriorOfGeneratedMaterial)
{
    TempOrdner t;
    Analyse a(nullptr);
    std::string grund;
    ASSERT_TRUE(a.bereit(grund)) << grund;
    posteriorMerken(a);
    int nr = 0;
    for (const Fall& f : faelle)
    {
        SCOPED_TRACE(f.name);
        const juce::File datei = t.ordner().getChildFile("probe" + juce::String(nr++) + ".wav");
        ASSERT_TRUE(bibtest::schreibeAudio(datei, {f.signal(f.rate)}, f.rate, f.bits));
        const std::string pfad = datei.getFullPathName().toStdString();

        std::vector<uint8_t> s;
        ASSERT_TRUE(a.datei(pfad, s, grund)) << grund;
        const std::vector<double> p = letzterPosterior(a);
        int summeBytes = 0;
        for (int k = 0; k < 24; ++k)
            summeBytes += s[static_cast<size_t>(376 + k)];

        if (f.tonart == -3)
        {
            EXPECT_TRUE(p.empty());
            EXPECT_EQ(summeBytes, 0);
            EXPECT_EQ(s[400], 255);
            continue;
        }
        ASSERT_EQ(p.size(), 24u);
        double summe = 0;
        int best = 0;
        for (int k = 0; k < 24; ++k)
        {
            ASSERT_TRUE(std::isfinite(p[static_cast<size_t>(k)])) << k;
            summe += p[static_cast<size_t>(k)];
            if (p[static_cast<size_t>(k)] > p[static_cast<size_t>(best)])
                best = k;
        }
        EXPECT_NEAR(summe, 1.0, 1e-9);
        EXPECT_NEAR(summeBytes, 255, 12);
        std::string liste;
        for (double v : p)
            liste += std::to_string(v).substr(0, 5) + " ";
        SCOPED_TRACE(liste);
        if (f.tonart == -2)
        {
            EXPECT_LT(p[static_cast<size_t>(best)], 0.15);
            continue;
        }
        if (f.tonart == -1)
        {
            EXPECT_TRUE(imDreiklang(best, 9)) << best;
        }
        else
        {
            EXPECT_EQ(best, f.tonart);
            if (f.zaehlt)
            {
                EXPECT_GE(s[402], 156);   // 0.61 x 255
            }
            // The record names the key the posterior gives.
            EXPECT_EQ(s[400], f.tonart % 12);
            EXPECT_EQ(s[401], 1 + f.tonart / 12);
            EXPECT_EQ(s[403], 1);
        }
    }
}

TEST(TonartModell, TypeFromThePathsWords)
{
    Analyse a(nullptr);
    const struct
    {
        const char* pfad;
        const char* typ;
    } faelle[] = {
        {"/s/Vocals/Lead Loop.wav", "loop"},          // the file's words come before the folder's
        {"/s/Pad Oneshot Loop.wav", "pad"},
        {"/s/misc/Oneshot Loop.wav", "-"},             // both and nothing else: no type
        {"/s/Kick Hard.wav", "drum"},
        {"/s/Snare Piano.wav", "keys"},                // a drum word beside a keys word
        {"/s/Drums/Fill 1.wav", "drum"},
        {"/s/x/deepHouseBass.wav", "bass"},            // camel case splits
        {"/s/x/Guitar&Vox.wav", "vocal"},
        {"/s/Strings/One Shot.wav", "oneshot"},
        {"/s/Loops/Oneshots/x.wav", "-"},
        {"/s/Strings/x.wav", "pad"},
        {"/a/b/c/d/e/Choir/f/g/h/i/x.wav", "-"},       // only four folders count
        {"noname", "-"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(a.auswerten(std::string("require('ml_kern.js').typ(") +
                              juce::JSON::toString(juce::var(juce::String(f.pfad))).toStdString() + ") || '-'"),
                  f.typ)
            << f.pfad;
}

TEST(TonartModell, ADamagedModelFileLeavesTheAnalysisWithoutPosterior)
{
    TempOrdner t;
    Analyse a(nullptr);
    const juce::File ton = t.ordner().getChildFile("ton.wav");
    ASSERT_TRUE(bibtest::schreibeAudio(ton, {bibtest::sinus(22050, 440.0, 22050.0)}, 22050.0));
    const std::string pfad = juce::JSON::toString(juce::var(ton.getFullPathName())).toStdString();
    // A fresh copy of the model module whose "fs" serves a spoilt model file.
    const std::string ergebnis = a.auswerten(
        "(() => {"
        "  const quelle = __nat.quelle('ml_kern.js')"
        "    .replace('let x = a.mono; const n = x.length;', 'let x = a.mono; const n = a.frames || x.length;')"
        "    .replace('if (n > MAXSEK * a.sr) {', 'if (x.length > MAXSEK * a.sr) {');"
        "  const echt = new Buffer(__nat.lese('/nolm/tonart_modell.bin'));"
        "  const kopfKaputt = Buffer.from(echt); kopfKaputt[10] = 0x7b;"
        "  const faelle = [['fehlt', null], ['leer', echt.subarray(0, 2)], ['kopf', echt.subarray(0, 200)],"
        "    ['abgeschnitten', echt.subarray(0, echt.length - 8)], ['ungerade', echt.subarray(0, echt.length - 3)],"
        "    ['json', kopfKaputt]];"
        "  const kern = require('analyse_kern.js');"
        "  const aus = [];"
        "  for (const [name, bytes] of faelle) {"
        "    const fs = { readFileSync(p) {"
        "        if (!String(p).endsWith('tonart_modell.bin')) return new Buffer(__nat.lese(String(p)));"
        "        if (!bytes) throw new Error('ENOENT: ' + p);"
        "        return bytes; },"
        "      statSync(p) { return { size: __nat.groesse(String(p)) }; } };"
        "    const modul = { exports: {} };"
        "    new Function('exports', 'module', 'require', '__dirname', quelle)(modul.exports, modul,"
        "      (n) => n === 'fs' ? fs : require(n), '/nolm');"
        "    let fehler = 'kein Fehler';"
        "    try { modul.exports.laden('/nolm'); } catch (e) { fehler = e.message; }"
        "    const satz = kern.analysiere(" + pfad + ", modul.exports);"
        "    let post = 0;"
        "    for (let k = 0; k < 24; k++) post += satz[kern.O_POST + k];"
        "    aus.push(name + ': ' + fehler + ' | ' + satz.length + ' ' + post + ' ' + satz[kern.O_TON]);"
        "  }"
        "  return aus.join('\\n');"
        "})()");
    const juce::StringArray zeilen = juce::StringArray::fromLines(juce::String(ergebnis));
    ASSERT_EQ(zeilen.size(), 6) << ergebnis;
    for (const juce::String& z : zeilen)
    {
        // laden refuses the file with a text of its own; the record is still made, without posterior or key.
        EXPECT_FALSE(z.contains("kein Fehler")) << z;
        EXPECT_TRUE(z.endsWith("| 404 0 255")) << z;
    }
    EXPECT_TRUE(zeilen[0].startsWith("fehlt: ENOENT")) << zeilen[0];
    for (int i = 1; i < zeilen.size(); ++i)
        EXPECT_TRUE(zeilen[i].contains(": tonart_modell.bin: ")) << zeilen[i];
}

TEST(TonartModell, TransformAndFundamentalPlaceTonesWhereTheyBelong)
{
    Analyse a(nullptr);
    // A sine at a bin's centre frequency peaks in that row, in every octave of the transform.
    const std::string zeilen = a.auswerten(
        "(() => { const m = require('ml_kern.js'); const aus = [];"
        "  for (const b of [5, 50, 100, 130, 170, 200, 230, 250]) {"
        "    const f = 32.703195662574829 * Math.pow(2, b / 36), y = new Float64Array(22050 * 2);"
        "    for (let i = 0; i < y.length; i++) y[i] = 0.5 * Math.sin(2 * Math.PI * f * i / 22050);"
        "    const { C, T } = m.cqt(y), t = T >> 1;"
        "    let best = 0; for (let r = 1; r < 252; r++) if (C[r][t] > C[best][t]) best = r;"
        "    aus.push(best); }"
        "  return aus.join(' '); })()");
    EXPECT_EQ(zeilen, "5 50 100 130 170 200 230 250");

    // The fundamental's pitch classes of a harmonic tone on A, and of a C that steps up to E.
    const std::string f0 = a.auswerten(
        "(() => { const m = require('ml_kern.js'), y = new Float64Array(22050 * 3);"
        "  for (let i = 0; i < y.length; i++) for (let h = 1; h <= 5; h++)"
        "    y[i] += Math.sin(2 * Math.PI * 220 * h * i / 22050) / h;"
        "  const r = m.f0Hist(y), z = new Float64Array(22050 * 4);"
        "  for (let i = 0; i < z.length; i++) z[i] = Math.sin(2 * Math.PI * (i < z.length / 2 ? 261.63 : 329.63) * i / 22050);"
        "  const s = m.f0Hist(z);"
        "  return [r.f0[9].toFixed(2), r.f0_frac > 0.9, s.f0_anf[0].toFixed(2), s.f0_end[4].toFixed(2),"
        "          s.f0[0] + s.f0[4] > 0.97].join(' '); })()");
    EXPECT_EQ(f0, "1.00 true 1.00 1.00 true");
}
