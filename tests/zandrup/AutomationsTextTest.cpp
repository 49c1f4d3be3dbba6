// What a workstation's automation list shows for the real modules' and sequencer devices'
// parameters: the value as their page shows it (choice words, units, fractions in
// percent), the same under a decimal-comma locale, and read back from that text.
#include <gtest/gtest.h>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <locale>
#include <memory>
#include <string>
#include <juce_audio_processors/juce_audio_processors.h>
#include "host/ModulKatalog.h"

using namespace vyxvst;

namespace
{
juce::RangedAudioParameter* parameter(juce::AudioProcessor& p, const char* id)
{
    for (auto* q : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(q); r != nullptr && r->getParameterID() == id)
            return r;
    return nullptr;
}

struct Fall
{
    const char* modul;
    const char* id;
    float wert;
    const char* text;
};
const Fall faelle[] = {
    {"sefiro", "cutoff", 3000.0f, "3000 Hz"},
    {"sefiro", "gain", -4.0f, "-4.00 dB"},
    {"lorrow", "decay", 12.345f, "12.3 %"},
    {"bruntar", "tone", 1.0f, "100 %"},
    {"bruntar", "tone", 0.0f, "0.00 %"},
    {"tavrik", "decay", 440.0f, "440 ms"},
    {"cyrrelnotes", "root", 60.0f, "C4"},
    {"cyrrelnotes", "skala", 0.0f, "Major"},
    {"cyrrelnotes", "quelle", 3.0f, "Point 3"},
    {"cyrrelnotes", "g_stumm", 1.0f, "On"},
    {"vandril", "n_root", 48.0f, "C3"},
    {"vandril", "n_tzeit", 2.0f, "1/16"},
    {"amdrel", "g_root", 9.0f, "A"},
    {"grebbin", "a0_mode", 1.0f, "K\xc3\xb6rnig"},
    {"dabbit", "seed", 7.0f, "7"},
    // The sequencer devices read as their page shows them: a device's own words and units,
    // then the page's rules for the rows it names none for (a root of twelve steps by its
    // note, two steps as Off and On, 0 to 100 in percent).
    {"clambor", "scale", 2.0f, "PENTATONIC"},
    {"clambor", "gate", 72.0f, "72 %"},
    {"clambor", "transpose", -5.0f, "-5 st"},
    {"clambor", "v0_div", 0.0f, "OFF"},
    {"clambor", "root", 2.0f, "D"},
    {"clambor", "enabled", 1.0f, "On"},
    {"clambor", "fold", 72.0f, "72 %"},
    {"clambor", "climb", -3.0f, "-3"},
    {"marvish", "hands", 1.0f, "LEFT"},
    {"somnil", "rate", 3.0f, "1/8T"},
    {"mervok", "feel", 1.0f, "SHUFFLE"},
    {"mervok", "length", 70.0f, "70 %"},
    {"dabbit", "mode", 2.0f, "WHOLE TONE"},
    {"morvane", "n_root", 60.0f, "C4"},
    {"pellis", "root", 0.0f, "TAKE"},
    {"pellis", "root", 1.0f, "C"},
    {"quellin", "v_grundton", 9.0f, "A"},
};

// The texts of every case, each module made once.
std::vector<std::string> texte()
{
    zandrupModuleRegistrieren();
    std::vector<std::string> aus;
    for (const auto& f : faelle)
    {
        const ModulDef* d = findeModul(f.modul);
        if (d == nullptr || !modulVerfuegbar(*d)) { aus.push_back("(" + std::string(f.modul) + " missing)"); continue; }
        auto p = d->fabrik();
        auto* q = parameter(*p, f.id);
        if (q == nullptr) { aus.push_back("(" + std::string(f.id) + " missing)"); continue; }
        const float n = q->convertTo0to1(f.wert);
        aus.push_back(q->getText(n, 32).toStdString());
        EXPECT_NEAR(q->convertFrom0to1(q->getValueForText(q->getText(n, 32))), q->convertFrom0to1(n),
                    0.006f * std::max(1.0f, std::abs(f.wert))) << f.modul << " " << f.id << " reads its text back";
    }
    return aus;
}
} // namespace

TEST(AutomationsText, ModuleSchreibenWieIhreSeite)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto t = texte();
    for (size_t i = 0; i < t.size(); ++i)
        EXPECT_EQ(t[i], faelle[i].text) << faelle[i].modul << " " << faelle[i].id;
    // A decimal comma in the process locale changes no text.
    const char* alt = std::setlocale(LC_ALL, nullptr);
    const std::string vorher = alt ? alt : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    std::locale::global(std::locale("de_DE.UTF-8"));
    const auto komma = texte();
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, vorher.c_str());
    EXPECT_EQ(komma, t);
}
