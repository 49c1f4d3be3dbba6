// moffra's kernel: construction, parameters and the synth records of the tracks.
#include "K_moffra.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include "KlangTabelle.h"
#include "MoffraBeispiel.h"
#include "MoffraParameter.h"

namespace vyxvst
{
using namespace moffra;

namespace
{
KlangSatz stillerSatz()
{
    KlangSatz k;
    k.level = 0;
    k.couple = 0;
    return k;
}
} // namespace

std::unique_ptr<Kern> moffraKernErzeugen() { return std::make_unique<K_moffra>(); }

K_moffra::K_moffra()
{
    stimmen = MoffraStimmen::erzeugen();
    holder = std::make_unique<moffraseq::PatternHolder>();
    klangTabelle();
    moffraParameter(0);
    for (int t = 0; t < spuren; ++t)
    {
        const int k = klangIndex(spurKlang[t]);
        spur[t].klang = k;
        const KlangSatz s = k >= 0 ? klangTabelle()[k].satz : KlangSatz {};
        spur[t].tune = s.tune;
        spur[t].body = s.body;
        spur[t].hit = s.hit;
        spur[t].material = s.material;
        spur[t].snap = s.snap;
        spur[t].form = s.form;
    }
    for (int t = spuren; t < MoffraStimmen::spuren; ++t)
        stimmen->setzeKlang(t, stillerSatz());
    planer = std::make_unique<Planer>(holder.get());
    // std::thread throws std::system_error when it cannot start: then no kernel is made.
    ladeFaden = std::thread([this] { ladeLauf(); });
    try
    {
        suchFaden = std::thread([this] { poolLauf(); });
    }
    catch (...)
    {
        {
            std::lock_guard<std::mutex> l(kernSperre);
            ladeStopp = true;
        }
        ladeSignal.notify_all();
        ladeFaden.join();
        throw;
    }
    zustandAnwenden(startZustand(), true);
}

K_moffra::~K_moffra()
{
    {
        std::lock_guard<std::mutex> l(kernSperre);
        suchAbbruch = true;
        ladeStopp = true;
        ladeWecken = true;
    }
    suchSignal.notify_all();
    ladeSignal.notify_all();
    suchFaden.join();
    ladeFaden.join();
    // The audio thread is gone: what it may still point at can be freed now.
    std::lock_guard<std::mutex> l(kernSperre);
    for (auto& s : spur)
    {
        s.smp = nullptr;
        for (auto& k : s.kit)
            k = nullptr;
    }
    sampleNachlauf.clear();
    sampleFehlschlaege.clear();
    sampleSpeicher.clear();
}

const ParamInfo* K_moffra::paramInfo(int i) { return moffraParameter(i); }

void K_moffra::vorbereiten(int maxBlock)
{
    stimmen->vorbereiten(48000, std::max(maxBlock, 1024));
    klaengeGeaendert = true;
}

void K_moffra::setzeParam(int index, float wert)
{
    if (index >= 0 && index <= 2)
        (index == 0 ? space : index == 1 ? couple : life) = wert;
    else if (index >= 3 && index <= 27)
    {
        auto& s = spur[(index - 3) / 5];
        std::atomic<float>* knopf[5] = { &s.tune, &s.body, &s.hit, &s.material, &s.snap };
        *knopf[(index - 3) % 5] = wert;
    }
    else if (index >= 28 && index <= 47)
    {
        auto& s = spur[(index - 28) / 4];
        std::atomic<float>* knopf[4] = { &s.form, &s.blend, &s.level, &s.pan };
        *knopf[(index - 28) % 4] = wert;
    }
    klaengeGeaendert = true;
}

float K_moffra::pegelKurve(float v)
{
    v = std::clamp(std::isfinite(v) ? v : 0.5f, 0.0f, 1.0f);
    if (v <= 0.001f)
        return 0;
    if (std::fabs(v - 0.5f) < 1e-6f)
        return 1;
    if (v < 0.5f)
        return (2 * v) * (2 * v);
    return 1 + 2 * (v - 0.5f);
}

float K_moffra::panPosition(float v)
{
    const float x = std::clamp(std::isfinite(v) ? v : 0.5f, 0.0f, 1.0f) - 0.5f;
    return std::fabs(x) < 1e-6f ? 0.0f : 2 * x;
}

uint32_t K_moffra::mischen(uint32_t v)
{
    uint32_t h = v ^ 0x9E3779B9u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

KlangSatz K_moffra::klangSatzFuer(int t) const
{
    const auto& s = spur[t];
    const int k = s.klang.load();
    KlangSatz r = k >= 0 && k < klangZahl ? klangTabelle()[k].satz : KlangSatz {};
    r.tune = s.tune;
    r.body = s.body;
    r.hit = s.hit;
    r.material = s.material;
    r.snap = s.snap;
    r.form = s.form;
    r.frequenz = 0;
    r.level = r.level * pegelKurve(s.level);
    r.pan = panPosition(s.pan);
    r.chokeGruppe = s.choke ? 0 : -1;
    return r;
}

void K_moffra::klaengeAnwenden()
{
    for (int t = 0; t < spuren; ++t)
        stimmen->setzeKlang(t, klangSatzFuer(t));
    for (int t = spuren; t < MoffraStimmen::spuren; ++t)
        stimmen->setzeKlang(t, stillerSatz());
    stimmen->setzeGlobal({ space.load(), couple.load(), life.load(), 0 });
}

bool K_moffra::einSolo() const
{
    for (const auto& s : spur)
        if (s.solo)
            return true;
    return false;
}

bool K_moffra::hoerbar(int t) const { return !spur[t].mute && (!einSolo() || spur[t].solo); }

void K_moffra::spurSampleSetzen(int t, std::shared_ptr<const Smp> smp)
{
    if (t < 0 || t >= spuren)
        return;
    std::lock_guard<std::mutex> l(kernSperre);
    spur[t].smp = smp.get();
    spur[t].kit[0] = smp.get();
    spur[t].kitZahl = smp ? 1 : 0;
    // The old sample may still be playing: it leaves through the grace list on the load worker.
    if (spurDirekt[(size_t) t])
        sampleNachlauf.push_back({ std::move(spurDirekt[(size_t) t]), (int64_t) std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count() });
    spurDirekt[(size_t) t] = std::move(smp);
}

int K_moffra::klingendeStimmen() const
{
    int n = stimmen->aktiveStimmen();
    for (const auto& v : sampleStimmen)
        n += v.aktiv ? 1 : 0;
    return n;
}

} // namespace vyxvst
