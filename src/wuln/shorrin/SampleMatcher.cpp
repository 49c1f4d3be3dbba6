#include "SampleMatcher.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include "bibliothek/AudioDatei.h"

namespace wuln
{

bool isUsableMatch(const nolm::Index& index, int32_t entry, std::string& path)
{
    if (entry < 0 || (uint32_t) entry >= index.anzahl)
        return false;
    const float dauer = index.feld(entry, nolm::O_DAUER, 0.0f);
    if (!(dauer >= 0.05f && dauer <= 75.0f))
        return false;
    const std::string p(index.pfad(entry));
    const size_t punkt = p.rfind('.');
    if (punkt == std::string::npos)
        return false;
    std::string endung = p.substr(punkt);
    std::transform(endung.begin(), endung.end(), endung.begin(), [](unsigned char c) { return (char) std::tolower(c); });
    if (endung != ".wav" && endung != ".aif" && endung != ".aiff" && endung != ".flac")
        return false;
    // lstat: a link is refused like a folder, whatever it points to.
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    path = p;
    return true;
}

std::optional<MatchPick> pickMatch(std::vector<nolm::Treffer> candidates, MatchHistory& history, int window,
                                   const nolm::Index& index)
{
    const auto neu = [&](const nolm::Treffer& t)
    { return std::find(history.recent.begin(), history.recent.end(), t.nr) == history.recent.end(); };
    if (std::any_of(candidates.begin(), candidates.end(), neu))
        std::erase_if(candidates, [&](const nolm::Treffer& t) { return !neu(t); });
    for (int versuch = 0; versuch < 64 && !candidates.empty(); ++versuch)
    {
        const size_t n = std::min(candidates.size(), (size_t) std::max(window, 1));
        double summe = 0;
        for (size_t i = 0; i < n; ++i)
            summe += (double) candidates[i].wert * candidates[i].wert + 0.001;
        double u = std::uniform_real_distribution<double>(0.0, summe)(history.random);
        size_t k = 0;
        for (size_t i = 0; i < n; ++i)
        {
            u -= (double) candidates[i].wert * candidates[i].wert + 0.001;
            if (u <= 0)
            {
                k = i;
                break;
            }
        }
        std::string pfad;
        if (isUsableMatch(index, candidates[k].nr, pfad))
        {
            history.recent.push_back(candidates[k].nr);
            while (history.recent.size() > 16)
                history.recent.pop_front();
            return MatchPick{candidates[k].nr, candidates[k].verschiebung, pfad};
        }
        candidates.erase(candidates.begin() + (std::ptrdiff_t) k);
    }
    return std::nullopt;
}

int matchRootNote(int role, float cents)
{
    if (nolm::istSchlagArt(role) || !std::isfinite(cents))
        return 60;
    const double t = std::round(std::clamp((double) cents, -1e6, 1e6) / 100.0);
    return (int) std::clamp(60.0 - t, 0.0, 127.0);
}

SampleMatcher& SampleMatcher::instance()
{
    static SampleMatcher m;
    return m;
}

SampleMatcher::SampleMatcher()
{
    history.random.seed(std::random_device{}());
}

std::shared_ptr<const nolm::Index> SampleMatcher::index()
{
    std::lock_guard<std::mutex> l(lock);
    if (loaded == nullptr)
        for (const std::string& ordner : {vyxbib::sampleIndexOrdner(), vyxbib::nolmIndexOrdner()})
        {
            // Any kind of entry counts as there; the load itself refuses what it cannot map.
            struct stat st{};
            if (::lstat((ordner + "/index.bin").c_str(), &st) != 0)
                continue;
            std::string fehler;
            if (auto ix = nolm::Index::laden(ordner, true, fehler))
            {
                loaded = std::move(ix);
                break;
            }
        }
    return loaded;
}

std::optional<MatchPick> SampleMatcher::pick(std::vector<nolm::Treffer> candidates, const nolm::Index& index)
{
    std::lock_guard<std::mutex> l(lock);
    return pickMatch(std::move(candidates), history, 40, index);
}

} // namespace wuln
