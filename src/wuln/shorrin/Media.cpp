#include "Media.h"

#include <algorithm>
#include <system_error>
#include "engine/Presets.h"

namespace wuln
{
namespace
{
const juce::Identifier tMedien("Media"), tSlot("Slot");

bool gueltig(int slot)
{
    return slot >= 0 && slot < 4;
}

bool istFabrik(const juce::String& path)
{
    return path.startsWith("factory:");
}
} // namespace

Media::Media(Loader l) : loader(l ? std::move(l) : Loader(&Asset::load))
{
    workers.reserve(workerLimit);
    setFactoryMedia(0);
}

Media::~Media()
{
    {
        std::lock_guard<std::mutex> l(lock);
        jobs.clear();
        for (const auto& j : running)
            j->abort.store(true);
        stopping.store(true);
    }
    wake.notify_all();
    for (std::thread& t : workers)
        t.join();
}

void Media::forgetAbandoned()
{
    auto gewollt = [this](LoadJob& j)
    {
        std::erase_if(j.waiting, [this](const std::pair<int, uint64_t>& w) { return slots[w.first].generation != w.second; });
        return !j.waiting.empty();
    };
    std::erase_if(jobs, [&](const std::shared_ptr<LoadJob>& j) { return !gewollt(*j); });
    for (const auto& j : running)
        if (!gewollt(*j))
            j->abort.store(true);
    // A slot that stopped loading may be the last one an offline block waits for.
    idle.notify_all();
}

void Media::publish(Slot& s, std::shared_ptr<Asset> n)
{
    if (n == s.owner)
        return;
    if (s.owner != nullptr)
        s.retired.push_back(std::move(s.owner));
    s.owner = std::move(n);
    s.current.exchange(s.owner.get());
    const Asset* benutzt = s.inUse.load();
    std::erase_if(s.retired, [benutzt](const std::shared_ptr<Asset>& a) { return a.get() != benutzt; });
}

void Media::set(int slot, const juce::String& path, const juce::String& hash, juce::MemoryBlock cache)
{
    if (!gueltig(slot))
        return;
    std::unique_lock<std::mutex> l(lock);
    Slot& s = slots[slot];
    auto passt = [&](const Slot& o) { return o.owner != nullptr && o.state == "Ready" && o.path == path && (hash.isEmpty() || hash == o.hash); };
    if (passt(s))
        return;
    // Only a slot of the same kind: a clip decoded for a video slot is no sample.
    for (int k = slot & 1; k < 4; k += 2)
        if (Slot& o = slots[k]; k != slot && passt(o))
        {
            // Both slots of a kind play the same file: share the loaded asset.
            ++s.generation;
            s.path = path;
            s.hash = o.owner->hash;
            s.state = "Ready";
            publish(s, o.owner);
            forgetAbandoned();
            return;
        }
    ++s.generation;
    s.path = path;
    s.hash = hash;
    if (path.isNotEmpty() && !istFabrik(path))
    {
        s.state = "Loading";
        publish(s, nullptr);
        const bool video = (slot & 1) != 0;
        // A file another slot of the kind is loading (and asked for with the same
        // fingerprint) is decoded once, for both.
        std::shared_ptr<LoadJob> mit;
        auto gleich = [&](const std::shared_ptr<LoadJob>& j)
        { return !j->abort.load() && j->video == video && !j->embedded && j->path == path && j->hash == hash; };
        if (cache.getSize() == 0)
        {
            if (auto it = std::find_if(running.begin(), running.end(), gleich); it != running.end())
                mit = *it;
            else if (auto q = std::find_if(jobs.begin(), jobs.end(), gleich); q != jobs.end())
                mit = *q;
        }
        if (mit == nullptr)
        {
            mit = std::make_shared<LoadJob>();
            mit->path = path;
            mit->hash = hash;
            mit->embedded = cache.getSize() > 0;
            mit->cache = std::move(cache);
            mit->video = video;
            jobs.push_back(mit);
        }
        mit->waiting.emplace_back(slot, s.generation);
        forgetAbandoned();
        begun.fetch_add(1);
        if (jobs.size() > (size_t) idleWorkers && workers.size() < workerLimit)
        {
            try
            {
                workers.emplace_back([this] { work(); });
            }
            catch (const std::system_error&)
            {
                // No thread to be had: the workers there are take the job in turn.
            }
        }
        l.unlock();
        wake.notify_all();
        return;
    }
    std::shared_ptr<Asset> fabrik;
    for (const auto& a : factoryAssets())
        if (a != nullptr && path.isNotEmpty() && a->path == path)
            fabrik = a;
    s.state = fabrik != nullptr ? "Ready" : "Empty";
    if (fabrik != nullptr)
        s.hash = fabrik->hash;
    publish(s, std::move(fabrik));
    forgetAbandoned();
}

void Media::setFactoryMedia(int preset)
{
    set(0, juce::String(presetMedia(preset, false)));
    set(1, "factory:film");
    set(2, juce::String(presetMedia(preset, true)));
    set(3, "factory:film");
}

void Media::setAsset(int slot, std::shared_ptr<Asset> asset)
{
    if (asset == nullptr || !gueltig(slot))
        return;
    std::lock_guard<std::mutex> l(lock);
    Slot& s = slots[slot];
    ++s.generation;
    s.path = asset->path;
    s.hash = asset->hash;
    s.state = "Ready";
    publish(s, std::move(asset));
    forgetAbandoned();
}

const Asset* Media::acquire(int slot)
{
    if (!gueltig(slot))
        return nullptr;
    Slot& s = slots[slot];
    for (int versuch = 0; versuch < 3; ++versuch)
    {
        Asset* a = s.current.load();
        s.inUse.exchange(a);
        if (s.current.load() == a)
            return a;
    }
    s.inUse.store(nullptr);
    return nullptr;
}

void Media::release()
{
    for (Slot& s : slots)
        s.inUse.store(nullptr);
}

std::array<std::shared_ptr<Asset>, 4> Media::assets() const
{
    std::lock_guard<std::mutex> l(lock);
    return {slots[0].owner, slots[1].owner, slots[2].owner, slots[3].owner};
}

bool Media::allLoaded() const
{
    std::lock_guard<std::mutex> l(lock);
    for (const Slot& s : slots)
        if (s.path.isNotEmpty() && s.owner == nullptr)
            return false;
    return true;
}

juce::String Media::path(int slot) const
{
    std::lock_guard<std::mutex> l(lock);
    return gueltig(slot) ? slots[slot].path : juce::String();
}

juce::String Media::hash(int slot) const
{
    std::lock_guard<std::mutex> l(lock);
    return gueltig(slot) ? slots[slot].hash : juce::String();
}

juce::String Media::state(int slot) const
{
    std::lock_guard<std::mutex> l(lock);
    return gueltig(slot) ? slots[slot].state : juce::String();
}

juce::String Media::describe(int slot) const
{
    std::lock_guard<std::mutex> l(lock);
    if (!gueltig(slot))
        return {};
    const Slot& s = slots[slot];
    const juce::String gezeigt = Asset::isFilePath(s.path) ? s.path.fromLastOccurrenceOf("/", false, false) : s.path;
    return s.state + juce::String::fromUTF8(" \xc2\xb7 ") + gezeigt;
}

std::vector<float> Media::peaks(int slot) const
{
    std::shared_ptr<Asset> a;
    {
        std::lock_guard<std::mutex> l(lock);
        if (gueltig(slot))
            a = slots[slot].owner;
    }
    return a != nullptr ? std::vector<float>(a->peaks.begin(), a->peaks.end()) : std::vector<float>();
}

juce::ValueTree Media::toValueTree(bool embedMedia) const
{
    std::lock_guard<std::mutex> l(lock);
    juce::ValueTree m(tMedien);
    for (int i = 0; i < 4; ++i)
    {
        const Slot& s = slots[i];
        juce::ValueTree c(tSlot);
        c.setProperty("i", i, nullptr);
        c.setProperty("path", s.path, nullptr);
        c.setProperty("hash", s.hash, nullptr);
        if (s.owner != nullptr && !istFabrik(s.path) && (embedMedia || s.owner->portable))
            c.setProperty("cache", s.owner->toCache(), nullptr);
        m.appendChild(c, nullptr);
    }
    return m;
}

void Media::fromValueTree(const juce::ValueTree& media)
{
    for (const auto& c : media)
    {
        const juce::var& i = c.getProperty("i");
        if (!(i.isInt() || i.isInt64()) || !gueltig((int) i))
            continue;
        juce::MemoryBlock cache;
        if (const juce::MemoryBlock* b = c.getProperty("cache").getBinaryData())
            cache = *b;
        set((int) i, c.getProperty("path").toString(), c.getProperty("hash").toString(), std::move(cache));
    }
}

bool Media::waitIdle(int milliseconds) const
{
    std::unique_lock<std::mutex> l(lock);
    return idle.wait_for(l, std::chrono::milliseconds(milliseconds), [this] { return jobs.empty() && running.empty(); });
}

bool Media::waitLoaded(int milliseconds) const
{
    std::unique_lock<std::mutex> l(lock);
    return idle.wait_for(l, std::chrono::milliseconds(milliseconds), [this]
                         { return std::none_of(std::begin(slots), std::end(slots), [](const Slot& s) { return s.state == "Loading"; }); });
}

void Media::work()
{
    std::unique_lock<std::mutex> l(lock);
    for (;;)
    {
        ++idleWorkers;
        wake.wait(l, [this] { return stopping.load() || !jobs.empty(); });
        --idleWorkers;
        if (stopping.load())
            return;
        std::shared_ptr<LoadJob> job = std::move(jobs.front());
        jobs.pop_front();
        running.push_back(job);
        l.unlock();
        auto [asset, status] = loader(job->path, job->hash, job->cache, job->video, &job->abort);
        job->cache.reset();
        l.lock();
        std::erase(running, job);
        bool gezeigt = false;
        if (!stopping.load())
            for (const auto& [slot, generation] : job->waiting)
            {
                Slot& s = slots[slot];
                if (s.generation != generation)
                    continue;
                s.state = asset != nullptr ? juce::String("Ready") : status;
                if (asset != nullptr)
                    s.hash = asset->hash;
                publish(s, asset);
                gezeigt = true;
            }
        if (!gezeigt)
        {
            // Freed outside the lock: a large asset takes a while to release.
            l.unlock();
            asset.reset();
            job.reset();
            l.lock();
        }
        idle.notify_all();
    }
}

} // namespace wuln
