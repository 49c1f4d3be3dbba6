#pragma once
// The instrument's four media slots (slot = 2 x layer + 1 for video): assignments from the
// message thread, loading on up to four workers of its own, a lock-free hand-over to the audio
// thread, the page's view of each slot and the slots' saved form.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <juce_data_structures/juce_data_structures.h>
#include "Asset.h"

namespace wuln
{

class Media
{
public:
    /// What a load job runs: `Asset::load`'s arguments and result (tests put a stand-in there).
    using Loader = std::function<std::pair<std::shared_ptr<Asset>, juce::String>(
        const juce::String& path, const juce::String& hash, const juce::MemoryBlock& cache, bool video,
        const std::atomic<bool>* abbruch)>;

    /// Four empty slots, then the factory media of preset 0; loads run `loader`,
    /// `Asset::load` when it is empty, on workers started as loads need them.
    explicit Media(Loader loader = {});
    /// Drops the queued jobs, asks the running ones to stop and joins the workers; a load
    /// stops at its next read, so this never waits long.
    ~Media();
    Media(const Media&) = delete;
    Media& operator=(const Media&) = delete;

    /// Assigns a slot: a file path, a factory name, empty, or an embedded cache. Files and
    /// caches load on a worker; a slot given a file that another slot of its kind is loading
    /// waits for that load. A load no slot waits for any more is given up. A slot number
    /// outside 0..3 is ignored.
    void set(int slot, const juce::String& path, const juce::String& hash = {}, juce::MemoryBlock cache = {});
    /// The factory sample of the preset in both sample slots, the factory film in both videos.
    void setFactoryMedia(int preset);
    /// Installs an existing asset (null changes nothing).
    void setAsset(int slot, std::shared_ptr<Asset> asset);

    /// Audio thread: the slot's asset, marked in use until `release` (null when empty or
    /// when no stable pointer was read in three tries).
    const Asset* acquire(int slot);
    /// Audio thread, end of block: the assets taken may be freed from now on.
    void release();

    std::array<std::shared_ptr<Asset>, 4> assets() const;
    /// True when every slot with a path holds its asset.
    bool allLoaded() const;
    juce::String path(int slot) const;
    juce::String hash(int slot) const;
    juce::String state(int slot) const;
    /// "<state> · <path as shown>": a file path shows only its file name.
    juce::String describe(int slot) const;
    /// The slot asset's 128-point overview; empty for an empty slot.
    std::vector<float> peaks(int slot) const;

    /// The "Media" node: four "Slot" children with "i", "path", "hash" and, for a loaded
    /// non-factory asset that is portable or when `embedMedia`, "cache".
    juce::ValueTree toValueTree(bool embedMedia) const;
    /// Assigns every child whose "i" is 0..3; slots without a child keep their content.
    void fromValueTree(const juce::ValueTree& media);

    /// Waits (tests, offline tools) until no job is queued or running; false on timeout.
    bool waitIdle(int milliseconds) const;
    /// Waits (offline renders) until no slot is loading; false on timeout.
    bool waitLoaded(int milliseconds) const;
    /// Counts the loads slots began (a slot joining another's load included); lock-free, so
    /// the audio thread sees whether anything was assigned since it last looked.
    uint64_t loadsBegun() const { return begun.load(); }

private:
    struct Slot
    {
        std::atomic<Asset*> current{nullptr};
        std::atomic<Asset*> inUse{nullptr};
        std::shared_ptr<Asset> owner;
        std::vector<std::shared_ptr<Asset>> retired;
        uint64_t generation = 0;
        juce::String path, hash, state{"Empty"};
    };
    // One decode of a file or cache and the slots that show its result: each as (slot,
    // generation of the assignment), dropped once the slot moves on.
    struct LoadJob
    {
        juce::String path, hash;
        juce::MemoryBlock cache;   // freed by the worker once read
        bool embedded = false;     // a cache was given
        bool video = false;
        std::vector<std::pair<int, uint64_t>> waiting;
        std::atomic<bool> abort{false};
    };

    void publish(Slot& s, std::shared_ptr<Asset> n);
    // Drops the slots that moved on from every load; a queued load left without a slot is
    // removed, a running one told to stop.
    void forgetAbandoned();
    void work();

    // Up to one worker per slot: a load a slot waits for never queues behind another slot's.
    static constexpr size_t workerLimit = 4;

    mutable std::mutex lock;
    Slot slots[4];
    std::deque<std::shared_ptr<LoadJob>> jobs;
    std::vector<std::shared_ptr<LoadJob>> running;
    int idleWorkers = 0;
    std::atomic<bool> stopping{false};
    std::atomic<uint64_t> begun{0};
    mutable std::condition_variable wake, idle;
    Loader loader;
    std::vector<std::thread> workers;
};

} // namespace wuln
