#pragma once
// A function the host hands a kernel after the kernel is made, while threads the kernel
// started in its constructor may already call it. An assignment publishes a complete new
// function (release), a call takes the newest one (acquire): no thread runs a half-written
// function, and a call never locks or allocates, so the audio thread may make it too.
// A replaced function stays until the callback goes, since a call on another thread may
// still be running it; a kernel's callbacks are set once or twice in its life.
#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vyxvst
{

template <typename Signatur>
class Rueckruf;

template <typename R, typename... A>
class Rueckruf<R(A...)>
{
public:
    using Funktion = std::function<R(A...)>;

    Rueckruf() = default;
    ~Rueckruf() { delete aktuell.load(std::memory_order_acquire); }
    Rueckruf(const Rueckruf&) = delete;
    Rueckruf& operator=(const Rueckruf&) = delete;

    // Any thread but the ones calling it; an empty function (nullptr) withdraws it.
    Rueckruf& operator=(Funktion f)
    {
        auto* neu = new Glied{std::move(f), nullptr};
        neu->vorher.reset(aktuell.exchange(neu, std::memory_order_acq_rel));
        return *this;
    }

    // True while a function is set.
    explicit operator bool() const
    {
        const Glied* g = aktuell.load(std::memory_order_acquire);
        return g != nullptr && static_cast<bool>(g->f);
    }

    // Calls the newest function; without one, returns a default value.
    R operator()(A... a) const
    {
        const Glied* g = aktuell.load(std::memory_order_acquire);
        if (g == nullptr || !g->f)
        {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        return g->f(std::forward<A>(a)...);
    }

    // A copy of the newest function (empty without one).
    Funktion kopie() const
    {
        const Glied* g = aktuell.load(std::memory_order_acquire);
        return g != nullptr ? g->f : Funktion{};
    }

private:
    struct Glied
    {
        Funktion f;
        std::unique_ptr<Glied> vorher;
    };
    std::atomic<Glied*> aktuell{nullptr};
};

} // namespace vyxvst
