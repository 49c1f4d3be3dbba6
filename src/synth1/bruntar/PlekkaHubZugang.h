#pragma once
// What the strummed instrument's kernel needs of the host's stroke hub. The host's hub
// implements this (or is wrapped by an adapter) and is published in the thread-local slot
// below while a catalogue factory runs.
#include <atomic>
#include <cstdint>
#include <memory>
#include "host/Instrument.h"

namespace vyxvst
{

class PlekkaHubZugang
{
public:
    virtual ~PlekkaHubZugang() = default;
    virtual bool verbunden() const = 0;
    virtual int gitarrenTon() const = 0;
    virtual float drive() const = 0;
    virtual float straffheit() const = 0;
    virtual uint64_t quelle() const = 0;
    // The oldest waiting stroke for this key; false when none waits or nothing is linked.
    virtual bool anschlagHolen(int taste, vyxquib::AnschlagDaten* ziel) = 0;
};

// Filled by the host only while it calls a module factory; empty otherwise.
std::shared_ptr<PlekkaHubZugang>& plekkaHubSlot();

// Wraps a hub with atomic members verbunden, gitarrenTon, drive, straffheit, quelle and
// an operation anschlagHolen(taste, ziel) (the host's PlekkaHub has this shape). Header
// only, so it is instantiated where the hub's code is linked.
template <class Hub>
class PlekkaHubAdapter final : public PlekkaHubZugang
{
public:
    explicit PlekkaHubAdapter(std::shared_ptr<Hub> h) : hub(std::move(h)) {}
    bool verbunden() const override { return hub->verbunden.load(std::memory_order_acquire) != 0; }
    int gitarrenTon() const override { return (int) hub->gitarrenTon.load(std::memory_order_relaxed); }
    float drive() const override { return hub->drive.load(std::memory_order_relaxed); }
    float straffheit() const override { return hub->straffheit.load(std::memory_order_relaxed); }
    uint64_t quelle() const override { return hub->quelle.load(std::memory_order_acquire); }
    bool anschlagHolen(int taste, vyxquib::AnschlagDaten* ziel) override { return hub->anschlagHolen(taste, ziel); }

    std::shared_ptr<Hub> hub;
};

template <class Hub>
std::shared_ptr<PlekkaHubZugang> plekkaHubAnpassen(std::shared_ptr<Hub> hub)
{
    if (!hub) return nullptr;
    return std::make_shared<PlekkaHubAdapter<Hub>>(std::move(hub));
}

} // namespace vyxvst
