/*
 * Loads the sample index on a background thread and hands it out as a shared pointer. laden()
 * starts lauf() on a new thread or, while one is running, only leaves a flag that makes lauf() go
 * round again. startMutex guards the decision to start or end a run, datenMutex only the pointer,
 * so holen() does not wait for a load.
 */
#include "IndexLader.h"

#include <cstdlib>
#include <filesystem>

#include <juce_audio_formats/juce_audio_formats.h>

#include "bibliothek/AudioDatei.h"

namespace grebbin
{
namespace
{
// Whether this build's readers decode ".ogg", so the index may offer such files.
bool oggLesbar()
{
    static const bool ja = [] {
        juce::AudioFormatManager m;
        m.registerBasicFormats();
        return m.findFormatForFileExtension("ogg") != nullptr;
    }();
    return ja;
}
} // namespace

std::string indexOrdner() { return vyxbib::sampleIndexOrdner(); }

std::string nolmOrdner() { return vyxbib::nolmIndexOrdner(); }

IndexLader& indexLader()
{
    static IndexLader l;
    return l;
}

IndexLader::~IndexLader()
{
    abbruch.store(true);
    if (faden.joinable() && faden.get_id() != std::this_thread::get_id())
        faden.join();
}

void IndexLader::laden(bool neu)
{
    std::lock_guard<std::mutex> l(startMutex);
    if (zustand.load() == 1)
    {
        if (neu)
            nochmal.store(true);
        return;
    }
    // State 3 counts as a finished run too, so a plain request does not retry after a failure.
    if (!neu && zustand.load() != 0)
        return;
    // Assigning to a joinable std::thread would terminate the process. The old run has released
    // startMutex by now, so this join cannot deadlock.
    if (faden.joinable())
        faden.join();
    zustand.store(1);
    faden = std::thread([this] { lauf(); });
}

std::shared_ptr<nolm::Index> IndexLader::holen()
{
    std::lock_guard<std::mutex> l(datenMutex);
    return index;
}

void IndexLader::lauf()
{
    do
    {
        // Cleared before the folders are read, so a request arriving during the load causes
        // another pass.
        nochmal.store(false);
        const std::string o1 = indexOrdner(), o2 = nolmOrdner();
        std::string fehler;
        std::shared_ptr<nolm::Index> neu;
        int h = 0;
        std::error_code f;
        if (std::filesystem::exists(o1 + "/index.bin", f))
            neu = nolm::Index::laden(o1, oggLesbar(), fehler, &abbruch);
        if (!neu && std::filesystem::exists(o2 + "/index.bin", f))
        {
            fehler.clear();
            neu = nolm::Index::laden(o2, oggLesbar(), fehler, &abbruch);
            h = 1;
        }
        bool gehalten;
        {
            std::lock_guard<std::mutex> l(datenMutex);
            // A failed reload keeps the earlier index, and the state then still ends at 2.
            if (neu)
                index = neu;
            gehalten = index != nullptr;
        }
        herkunft.store(h);
        // Taken under the start lock so a reload request cannot slip between the test and the end.
        std::lock_guard<std::mutex> l(startMutex);
        zustand.store(gehalten ? 2 : 3);
        if (!nochmal.load() || abbruch.load())
            return;
        zustand.store(1);
    } while (true);
}

} // namespace grebbin
