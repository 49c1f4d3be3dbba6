#include "SeqHauptQuelle.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace vyxvst
{
namespace
{
std::mutex quelleMutex;
std::atomic<const SeqProfil*> registriert{nullptr};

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
    // Kept for the life of the process: inserts hold plain pointers into it.
    auto* neu = new SeqProfil(std::move(quelle));
    registriert.store(neu, std::memory_order_release);
}

} // namespace vyxvst
