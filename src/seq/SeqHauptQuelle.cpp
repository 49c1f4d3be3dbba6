#include "SeqHauptQuelle.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vyxvst
{
namespace
{
std::mutex quelleMutex;
std::atomic<const SeqProfil*> registriert{nullptr};

// Every registered profile, freed with the library: a plug-in bundle is unloaded with
// dlclose, and a profile held only by a raw pointer would be lost then. A replaced one
// stays, since inserts hold plain pointers into it.
struct Profile
{
    std::vector<std::unique_ptr<SeqProfil>> alle;
    ~Profile() { registriert.store(nullptr, std::memory_order_release); }
} profile;

const SeqProfil& leer()
{
    static const SeqProfil p = [] {
        SeqProfil q;
        q.kennung = "vyx";
        q.anzeigeName = "VYX";
        q.startProgramm = true;
        q.grundSenden = false;
        return q;
    }();
    return p;
}
} // namespace

const SeqProfil& hauptSequenzer()
{
    if (const auto* p = registriert.load(std::memory_order_acquire))
        return *p;
    return leer();
}

void registriereHauptSequenzer(SeqProfil quelle)
{
    std::lock_guard<std::mutex> sperre(quelleMutex);
    profile.alle.push_back(std::make_unique<SeqProfil>(std::move(quelle)));
    registriert.store(profile.alle.back().get(), std::memory_order_release);
}

} // namespace vyxvst
