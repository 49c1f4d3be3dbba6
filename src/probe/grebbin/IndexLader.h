#pragma once
// The sample index, loaded once per process for every zone sampler: the user's index
// folder first, the second folder when the first yields nothing.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bibliothek/NolmIndex.h"

namespace grebbin
{

class IndexLader
{
public:
    // Sets the abort flag and joins the loader (unless called on it).
    ~IndexLader();
    // Starts a load when none ran yet, or (neu) again after the current or last one.
    void laden(bool neu);
    // The loaded index; empty until a load succeeded.
    std::shared_ptr<nolm::Index> holen();

    std::atomic<int> zustand { 0 };   // 0 never started, 1 loading, 2 an index is held, 3 no index
    std::atomic<int> herkunft { 0 };  // 1 when the last run fell back to the second folder

private:
    void lauf();

    std::mutex datenMutex, startMutex;
    std::shared_ptr<nolm::Index> index;
    std::atomic<bool> abbruch { false }, nochmal { false };
    std::thread faden;
};

// The process's index loader.
IndexLader& indexLader();
// benutzerOrdner() + "/Grebbin/Index".
std::string indexOrdner();
// $HOME + "/Library/Application Support/VYXS/Nolm".
std::string nolmOrdner();

} // namespace grebbin
