#pragma once
// Sample matching over the sample library's index: one matcher per process holds the index
// once it loaded, the recent picks and the random engine, behind one mutex.
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>
#include "bibliothek/NolmIndex.h"

namespace wuln
{

struct MatchPick
{
    int32_t entry = -1;
    float cents = 0;
    std::string path;
};

/// The recent picks (oldest first, at most 16) and the random engine of a matcher.
struct MatchHistory
{
    std::vector<int> recent;
    std::mt19937 random;
};

/// Whether an index entry may be played: 0.05..75 s long, a ".wav", ".aif", ".aiff" or
/// ".flac" file that exists as a regular file (no link, no folder); its path on success.
bool isUsableMatch(const nolm::Index& index, int32_t entry, std::string& path);

/// The weighted pick among the first `window` candidates (weight score² + 0.001), avoiding
/// recent picks and skipping unusable files, at most 64 draws; none when nothing is usable.
std::optional<MatchPick> pickMatch(const std::vector<nolm::Treffer>& candidates, MatchHistory& history, int window,
                                   const nolm::Index& index);

/// The root note that makes a pick of `role` sound at its transposition: 60 for the rhythmic
/// roles, else 60 minus the cents in whole semitones (halves away from zero), within 0..127.
int matchRootNote(int role, float cents);

class SampleMatcher
{
public:
    /// The process's matcher, made on first use.
    static SampleMatcher& instance();
    /// The index, loading it when none is held yet (again after every failed try).
    std::shared_ptr<const nolm::Index> index();
    /// `pickMatch` under the matcher's lock.
    std::optional<MatchPick> pick(const std::vector<nolm::Treffer>& candidates, const nolm::Index& index);

private:
    SampleMatcher();

    std::mutex lock;
    std::shared_ptr<const nolm::Index> loaded;
    MatchHistory history;
};

} // namespace wuln
