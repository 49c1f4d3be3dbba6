#pragma once
// Holds the installed pattern for the audio thread, which reads it without a lock: it
// publishes the pointer it reads in `inUse`, and a writer frees a replaced pattern only
// once it is not the one in use. Writers run on the message thread.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include "Pattern.h"

namespace moffraseq
{

class PatternHolder
{
public:
    // Starts with the default pattern.
    PatternHolder();

    // Computes the pattern's early and late margins, then installs it.
    void apply(std::shared_ptr<Pattern> p);
    // Makes p the current pattern; frees replaced patterns the audio thread is not reading.
    void install(std::shared_ptr<const Pattern> p);
    // The installed pattern (message thread; keeps it alive for the caller).
    std::shared_ptr<const Pattern> aktuell() const;

    // Audio thread: the pattern to read, marked in use until `freigeben`.
    const Pattern* lesen();
    // Audio thread: reading is over.
    void freigeben() { inUse.exchange(nullptr); }

    std::atomic<const Pattern*> current { nullptr };
    std::atomic<const Pattern*> inUse { nullptr };

private:
    mutable std::mutex schreibSperre;
    std::shared_ptr<const Pattern> owner;
    std::vector<std::shared_ptr<const Pattern>> retired;
};

} // namespace moffraseq
