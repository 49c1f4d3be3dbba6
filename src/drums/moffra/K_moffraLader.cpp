// moffra's sample loading: references resolved against the pool folders, decoded and
// prepared on the load worker, cached, and published to the audio thread as plain atomic
// addresses. Samples leave the cache through a 30-s grace list and are freed only here on
// the worker (or in the destructor), never on the audio thread.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include "K_moffra.h"
#include "KlangAnalyse.h"
#include "NamenText.h"
#include "PoolKlasse.h"
#include "bibliothek/AudioDatei.h"
#include "modul/JsonText.h"

namespace fs = std::filesystem;

namespace vyxvst
{
using namespace moffra;

namespace
{
constexpr size_t cacheGrenze = 300;
constexpr int64_t nachlaufNs = 30'000'000'000;

int64_t jetztNs()
{
    return (int64_t) std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool regulaer(const std::string& pfad)
{
    std::error_code f;
    return fs::is_regular_file(fs::u8path(pfad), f);
}

// A path inside a pool folder: relative and without ".." (a project is outside input).
bool innenPfad(const std::string& pfad)
{
    if (pfad.empty() || pfad[0] == '/')
        return false;
    size_t a = 0;
    for (;;)
    {
        const auto b = pfad.find('/', a);
        if (pfad.compare(a, b == std::string::npos ? std::string::npos : b - a, "..") == 0)
            return false;
        if (b == std::string::npos)
            return true;
        a = b + 1;
    }
}

// Size and modification time: a failed file is tried again once it changes.
std::string dateiStempel(const std::string& pfad)
{
    std::error_code f, g;
    const auto p = fs::u8path(pfad);
    const auto groesse = fs::file_size(p, f);
    const auto zeit = fs::last_write_time(p, g);
    if (f || g)
        return {};
    return std::to_string(groesse) + ":" + std::to_string((long long) zeit.time_since_epoch().count());
}
} // namespace

std::string K_moffra::sampleBezugText(const juce::var& objekt)
{
    if (!objekt.isObject())
        return {};
    const juce::var pfad = objekt.getProperty("path", juce::var());
    if (!pfad.isString() || pfad.toString().isEmpty())
        return {};
    const juce::var wurzel = objekt.getProperty("root", juce::var());
    const std::string w = wurzel.isString() ? namenRoh(wurzel.toString().toStdString()) : std::string();
    return w + "\n" + namenRoh(pfad.toString().toStdString());
}

juce::var K_moffra::sampleBezugObjekt(const std::string& pfad)
{
    auto* o = new juce::DynamicObject();
    o->setProperty("root", juce::String());
    o->setProperty("path", juce::String::fromUTF8(namenJson(pfad).c_str()));
    return juce::var(o);
}

std::string K_moffra::sampleAufloesen(const std::string& bezug) const
{
    const auto lf = bezug.find('\n');
    if (lf == std::string::npos)
        return {};
    const std::string marke = bezug.substr(0, lf), pfad = bezug.substr(lf + 1);
    if (marke.empty() && !pfad.empty() && pfad[0] == '/')
    {
        // Absolute paths are what a drop on the page gives: one audio file, a regular one.
        const auto schnitt = pfad.rfind('/');
        return istPoolAudio(pfad.substr(schnitt + 1)) && regulaer(pfad) ? pfad : std::string();
    }
    if (!innenPfad(pfad))
        return {};
    for (size_t o = 0; o < poolOrdner.size(); ++o)
        if (ordnerMarke(poolOrdner, o) == marke && regulaer(poolOrdner[o] + "/" + pfad))
            return poolOrdner[o] + "/" + pfad;
    for (const auto& o : poolOrdner)
        if (regulaer(o + "/" + pfad))
            return o + "/" + pfad;
    return {};
}

std::string K_moffra::huellenJson(const std::vector<float>& x, double dauer)
{
    const size_t N = x.size();
    const size_t bloecke = std::max<size_t>(1, N / 480);
    const size_t pro = (bloecke + 299) / 300;
    std::vector<float> punkte;
    for (size_t k = 0; k * pro < bloecke; ++k)
    {
        float p = 0;
        for (size_t i = k * pro * 480; i < std::min((k + 1) * pro * 480, N); ++i)
            p = std::max(p, std::fabs(x[i]));
        punkte.push_back(p);
    }
    const float groesst = punkte.empty() ? 0.0f : *std::max_element(punkte.begin(), punkte.end());
    std::string s = "{\"a\":[";
    for (size_t k = 0; k < punkte.size(); ++k)
    {
        if (k)
            s += ',';
        vyxquib::json::fest(s, groesst > 0 ? (double) (punkte[k] / groesst) : 0.0, 3);
    }
    s += "],\"dt\":";
    vyxquib::json::fest(s, (double) pro * 0.01, 4);
    s += ",\"dur\":";
    vyxquib::json::fest(s, dauer, 4);
    return s + "}";
}

std::shared_ptr<const Smp> K_moffra::sampleLaden(const std::string& pfad)
{
    vyxbib::GeladeneDatei datei;
    double quelle = 0;
    if (!vyxbib::audioDateiLaden(datei, pfad, true, maxSampleLaenge, &quelle))
        return nullptr;
    auto smp = std::make_shared<Smp>();
    if (!sampleAufbereiten(datei, 48000, smp->daten, smp->quellDauer, quelle))
        return nullptr;
    smp->dauer = (double) smp->daten.size() / 48000.0;
    smp->huelle = huellenJson(smp->daten, smp->dauer);
    return smp;
}

void K_moffra::sampleZeigerSetzen()
{
    std::lock_guard<std::mutex> l(kernSperre);
    const auto finde = [&](const std::string& bezug, int* zustand) -> const Smp* {
        if (bezug.empty())
            return nullptr;
        const std::string pfad = sampleAufloesen(bezug);
        const auto it = sampleSpeicher.find(pfad);
        if (zustand != nullptr)
            *zustand = pfad.empty() ? 4 : it != sampleSpeicher.end() ? 2 : sampleFehlschlaege.count(pfad) != 0 ? 3 : 1;
        return it == sampleSpeicher.end() ? nullptr : it->second.get();
    };
    for (int t = 0; t < spuren; ++t)
    {
        auto& s = spur[t];
        const Smp* direkt = spurSample[(size_t) t].empty() ? spurDirekt[(size_t) t].get() : nullptr;
        int& zustand = spurLadeZustand[(size_t) t];
        zustand = direkt != nullptr ? 2 : 0;
        s.smp = direkt != nullptr ? direkt : finde(spurSample[(size_t) t], &zustand);
        const auto& kit = spurKit[(size_t) t];
        const int n = std::min((int) kit.size(), kitGroesse);
        for (int j = 0; j < kitGroesse; ++j)
            s.kit[(size_t) j] = j < n ? finde(kit[(size_t) j], nullptr) : (j == 0 && n == 0 ? direkt : nullptr);
        s.kitZahl = n == 0 && direkt != nullptr ? 1 : n;
    }
}

void K_moffra::ladeLauf()
{
    std::unique_lock<std::mutex> l(kernSperre);
    for (;;)
    {
        ladeSignal.wait_for(l, std::chrono::seconds(5), [this] { return ladeWecken || ladeStopp; });
        if (ladeStopp)
            return;
        ladeWecken = false;
        const int64_t jetzt = jetztNs();
        sampleNachlauf.erase(std::remove_if(sampleNachlauf.begin(), sampleNachlauf.end(),
                                            [&](const Nachlauf& n) { return jetzt - n.zeit > nachlaufNs; }),
                             sampleNachlauf.end());
        std::vector<std::string> gewollt;
        for (int t = 0; t < spuren; ++t)
        {
            const std::string p = sampleAufloesen(spurSample[(size_t) t]);
            if (!p.empty())
                gewollt.push_back(p);
            for (size_t j = 0; j < spurKit[(size_t) t].size() && j < (size_t) kitGroesse; ++j)
            {
                const std::string k = sampleAufloesen(spurKit[(size_t) t][j]);
                if (!k.empty())
                    gewollt.push_back(k);
            }
        }
        if (sampleSpeicher.size() > cacheGrenze)
            for (auto it = sampleSpeicher.begin(); it != sampleSpeicher.end();)
            {
                if (std::find(gewollt.begin(), gewollt.end(), it->first) == gewollt.end())
                {
                    sampleNachlauf.push_back({ std::move(it->second), jetzt });
                    it = sampleSpeicher.erase(it);
                }
                else
                    ++it;
            }
        bool etwas = false;
        for (const auto& pfad : gewollt)
        {
            if (ladeStopp)
                return;
            if (sampleSpeicher.count(pfad) != 0)
                continue;
            const auto fehl = sampleFehlschlaege.find(pfad);
            if (fehl != sampleFehlschlaege.end() && fehl->second == dateiStempel(pfad))
                continue;
            l.unlock();
            auto smp = sampleLaden(pfad);
            const std::string stempel = smp ? std::string() : dateiStempel(pfad);
            l.lock();
            if (smp)
            {
                sampleSpeicher[pfad] = std::move(smp);
                sampleFehlschlaege.erase(pfad);
            }
            else
                sampleFehlschlaege[pfad] = stempel;
            etwas = true;
        }
        if (etwas)
        {
            ++sampleVersion;
            l.unlock();
            sampleZeigerSetzen();
            l.lock();
        }
    }
}

} // namespace vyxvst
