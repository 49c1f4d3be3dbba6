#pragma once
// Liveness of the owner behind a binding. The owner clears it first in its destructor;
// a binding call that comes later (from a worker that outlived its owner) does nothing.
// A call already inside is waited for, so the owner never frees what it is using.
#include <atomic>
#include <thread>

namespace vyxvst
{

class SeqLebt
{
public:
    // True when the owner lives; the caller must then call verlassen.
    bool betreten()
    {
        drinnen.fetch_add(1, std::memory_order_seq_cst);
        if (lebt.load(std::memory_order_seq_cst))
            return true;
        drinnen.fetch_sub(1, std::memory_order_seq_cst);
        return false;
    }

    void verlassen() { drinnen.fetch_sub(1, std::memory_order_seq_cst); }

    // Owner's destructor: no new call gets in; calls already inside are short.
    void beenden()
    {
        lebt.store(false, std::memory_order_seq_cst);
        while (drinnen.load(std::memory_order_seq_cst) > 0)
            std::this_thread::yield();
    }

    bool lebendig() const { return lebt.load(std::memory_order_seq_cst); }

private:
    std::atomic<bool> lebt{true};
    std::atomic<int> drinnen{0};
};

// Scoped entry: if (SeqLebtZugang z{lebt}; z) { ... }
class SeqLebtZugang
{
public:
    explicit SeqLebtZugang(SeqLebt& l) : lebt_(l), drin_(l.betreten()) {}
    ~SeqLebtZugang()
    {
        if (drin_)
            lebt_.verlassen();
    }
    SeqLebtZugang(const SeqLebtZugang&) = delete;
    SeqLebtZugang& operator=(const SeqLebtZugang&) = delete;
    explicit operator bool() const { return drin_; }

private:
    SeqLebt& lebt_;
    bool drin_;
};

} // namespace vyxvst
