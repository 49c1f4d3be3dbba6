// moffra's pool commands from the page and the host window: folders added and removed,
// rescans, a dropped file set as the selected track's sample, a dropped folder as the
// track's pool folder. Message thread; kernSperre is held only around the lists.
#include <algorithm>
#include <filesystem>
#include "K_moffra.h"
#include "NamenText.h"
#include "PatternJson.h"
#include "PoolKlasse.h"
#include "UiJson.h"

namespace fs = std::filesystem;

namespace vyxvst
{
using namespace moffra;

namespace
{
constexpr size_t ordnerGrenze = 20;

// The state text with the pattern as it stands and this "ui".
std::string mitUi(moffraseq::PatternHolder& holder, const juce::var& ui)
{
    std::string s = moffraseq::schreibeJson(*holder.aktuell());
    s.erase(s.size() - 2);
    s += ",\"ui\":";
    uiSchreiben(s, ui);
    return s + '}';
}
} // namespace

void K_moffra::ordnerGeaendert(bool neuEinlesen)
{
    {
        std::lock_guard<std::mutex> l(kernSperre);
        juce::Array<juce::var> liste;
        for (const auto& o : poolOrdner)
            liste.add(juce::String::fromUTF8(namenJson(o).c_str()));
        if (auto* o = uiObjekt.getDynamicObject())
            o->setProperty("folders", liste);
    }
    if (neuEinlesen)
        poolNeuEinlesen();
}

bool K_moffra::poolBefehl(const std::string& name, const std::string& wert)
{
    if (name == "moffra_ordner")
    {
        const std::string pfad = namenRoh(wert);
        {
            std::lock_guard<std::mutex> l(kernSperre);
            if (!pfad.empty() && !zuWeit(pfad) && poolOrdner.size() < ordnerGrenze
                && std::find(poolOrdner.begin(), poolOrdner.end(), pfad) == poolOrdner.end())
                poolOrdner.push_back(pfad);
        }
        ordnerGeaendert(true);
    }
    else if (name == "moffra_ordner_weg")
    {
        const std::string marke = namenRoh(wert);
        {
            std::lock_guard<std::mutex> l(kernSperre);
            for (size_t i = 0; i < poolOrdner.size(); ++i)
                if (ordnerMarke(poolOrdner, i) == marke)
                {
                    poolOrdner.erase(poolOrdner.begin() + (std::ptrdiff_t) i);
                    break;
                }
        }
        ordnerGeaendert(true);
    }
    else if (name == "moffra_rescan")
        ordnerGeaendert(true);
    else if (name == "abwurf")
        abwurfAnwenden(wert);
    else if (name == "spur_ordner")
    {
        const auto strich = wert.find('|');
        if (strich == std::string::npos || strich == 0)
            return true;
        int t = -1;
        const std::string zahl = wert.substr(0, strich);
        if (zahl.size() == 1 && zahl[0] >= '0' && zahl[0] <= '9')
            t = zahl[0] - '0';
        spurOrdnerSetzen(t, namenRoh(wert.substr(strich + 1)));
    }
    else
        return false;
    return true;
}

void K_moffra::abwurfAnwenden(const std::string& pfad)
{
    std::error_code f;
    const fs::path p = fs::u8path(pfad);
    const int s = std::clamp(gewaehlteSpur.load(), 0, spuren - 1);
    if (fs::is_directory(p, f))
    {
        spurOrdnerSetzen(s, pfad);
        return;
    }
    if (pfad.empty() || pfad[0] != '/' || !fs::is_regular_file(p, f) || !istPoolAudio(p.filename().string()))
        return;
    juce::var ui;
    {
        std::lock_guard<std::mutex> l(kernSperre);
        ui = uiObjekt.clone();
    }
    const juce::var spuren_ = ui.getProperty("tracks", juce::var());
    if (!spuren_.isArray() || s >= spuren_.size() || !spuren_[s].isObject())
        return;
    auto* u = spuren_[s].getDynamicObject();
    const juce::var bezug = sampleBezugObjekt(pfad);
    u->setProperty("sample", bezug);
    juce::Array<juce::var> kit;
    kit.add(bezug.clone());
    u->setProperty("kit", kit);
    const juce::var blend = u->getProperty("blend");
    const bool heben = !((blend.isDouble() || blend.isInt() || blend.isInt64()) && (double) blend > 0);
    if (heben)
        u->setProperty("blend", 0.5);
    zustandAnwenden(mitUi(*holder, ui), false);
    if (heben)
    {
        setzeParam(29 + 4 * s, 0.5f);
        if (parameterEcho)
            parameterEcho(29 + 4 * s, 0.5f);
    }
    ++abwurfZaehler;
}

void K_moffra::spurOrdnerSetzen(int t, const std::string& pfad)
{
    if (pfad.empty() || t < 0 || t >= spuren)
        return;
    poolBefehl("moffra_ordner", namenJson(pfad));
    juce::var ui;
    std::string marke;
    {
        std::lock_guard<std::mutex> l(kernSperre);
        const auto it = std::find(poolOrdner.begin(), poolOrdner.end(), pfad);
        if (it == poolOrdner.end())
            return;
        marke = ordnerMarke(poolOrdner, (size_t) (it - poolOrdner.begin()));
        ui = uiObjekt.clone();
    }
    const juce::var spuren_ = ui.getProperty("tracks", juce::var());
    if (!spuren_.isArray() || t >= spuren_.size() || !spuren_[t].isObject())
        return;
    spuren_[t].getDynamicObject()->setProperty("ordner", juce::String::fromUTF8(namenJson(marke).c_str()));
    zustandAnwenden(mitUi(*holder, ui), false);
    ++abwurfZaehler;
}

} // namespace vyxvst
