/*
 * Turns a list of match candidates into one playable sample file, and a transposition in cents
 * into a root note. pickMatch gives isUsableMatch to the weighted draw as its filter, so the file
 * check runs during the draw and supplies the returned path. SampleMatcher adds the shared state:
 * index() loads and keeps the index, and pick() takes an index as argument instead of loading one.
 */
#include "SampleMatcher.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sys/stat.h>
#include "bibliothek/AudioDatei.h"
#include "bibliothek/NolmWahl.h"

namespace wuln
{

bool isUsableMatch(const nolm::Index& index, int32_t entry, std::string& path)
{
    if (entry < 0 || (uint32_t) entry >= index.anzahl)
        return false;
    const float dauer = index.feld(entry, nolm::O_DAUER, 0.0f);
    // Written as a negated range so that a NaN length fails too.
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

std::optional<MatchPick> pickMatch(const std::vector<nolm::Treffer>& candidates, MatchHistory& history, int window,
                                   const nolm::Index& index)
{
    std::string pfad;
    const nolm::Treffer t = nolm::kandidatWaehlen(candidates, {}, history.recent, history.random, window,
                                                  [&](int nr) { return isUsableMatch(index, nr, pfad); });
    if (t.nr < 0)
        return std::nullopt;
    return MatchPick{t.nr, t.verschiebung, pfad};
}

int matchRootNote(int role, float cents)
{
    if (nolm::istSchlagArt(role) || !std::isfinite(cents))
        return 60;
    // The clamp keeps the later cast to int in range. 250 cents give 2.5, rounded to 3, so note
    // 57; -1250 give -13, so note 73.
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
    // Loading happens under the lock, so a second caller waits instead of loading twice. A folder
    // whose load fails falls through to the next one.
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

std::optional<MatchPick> SampleMatcher::pick(const std::vector<nolm::Treffer>& candidates, const nolm::Index& index)
{
    // The mutex is not recursive: calling index() from here would deadlock.
    std::lock_guard<std::mutex> l(lock);
    return pickMatch(candidates, history, 40, index);
}

} // namespace wuln
