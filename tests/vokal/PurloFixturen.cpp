/*
 * Builds what the purlo tests run on: small sine sets as text and audio, environment variables put
 * back at scope end, and empty folders named by process. A running 48 kHz frame count places each
 * tone and is scaled only for the text, so entries and audio stay aligned.
 */
#include "PurloFixturen.h"

#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace vyxtest
{

KleinerSatz kleinerSatz(const std::vector<TonWunsch>& toene, const std::vector<std::string>& saenger, int rate, double pegelDb)
{
    KleinerSatz s;
    int64_t at = 0;
    std::vector<int> noten;
    // At rate 24000 f is 2: a tone of 24000 frames is written with length 12000 and its loop start
    // at 6600.
    const double f = 48000.0 / rate;
    for (const auto& w : toene)
    {
        vyxquib::SatzTonEintrag t;
        t.note = w.note;
        t.anfang = (int64_t) std::llround(at / f);
        t.laenge = (int64_t) std::llround(w.laenge / f);
        t.schleifenStart = (int64_t) std::llround(w.laenge * 0.55 / f);
        t.vokal = w.vokal;
        t.saenger = w.saenger;
        t.klasse = w.klasse;
        t.quelle = w.klasse >= 0 ? "cons" : "user";
        const double hz = 440.0 * std::pow(2.0, (w.note - 69) / 12.0);
        t.periode = 48000.0 / hz / f;
        for (int i = 0; i < w.laenge; ++i) s.audio.push_back((float) (0.25 * std::sin(2.0 * M_PI * hz * i / 48000.0)));
        for (int i = 0; i < 64; ++i) s.audio.push_back(0.0f);
        at += w.laenge + 64;
        noten.push_back(w.note);
        s.toene.push_back(t);
    }
    s.json = vyxquib::satzJsonBauen((int64_t) (s.audio.size() / f), s.toene, vyxquib::tastenKarteAusNoten(noten), saenger, pegelDb);
    if (rate != 48000)
    {
        // The writer puts 48000 into the text, so these ten characters are swapped. Without a
        // match, replace would throw.
        const auto p = s.json.find("\"sr\":48000");
        s.json.replace(p, 10, "\"sr\":" + std::to_string(rate));
    }
    return s;
}

std::string werkOrdner() { return VYX_PURLO_WERKSATZ; }

Umgebung::Umgebung(const char* n, const std::string& wert) : name(n)
{
    const char* alt = std::getenv(name);
    hatte = alt != nullptr;
    // Copied, because setenv may invalidate the text getenv returned.
    if (alt) vorher = alt;
    setenv(name, wert.c_str(), 1);
}

Umgebung::~Umgebung()
{
    if (hatte) setenv(name, vorher.c_str(), 1);
    else unsetenv(name);
}

std::filesystem::path tempOrdner(const std::string& name)
{
    const auto p = std::filesystem::temp_directory_path() / ("purlo_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

} // namespace vyxtest
