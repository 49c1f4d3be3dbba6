#pragma once
// The 16-entry line of scale steps that glebra, hunvey and tollup play (99 a rest): set
// from the page, presets and state texts, read by the audio thread entry by entry, with a
// version the page watches.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace vyxmuster
{

class SchrittLinie
{
public:
    static constexpr int rest = 99;

    explicit SchrittLinie(const int (&anfang)[16]);

    int wert(int i) const { return werte[i].load(std::memory_order_relaxed); }
    uint32_t version() const { return zaehler.load(std::memory_order_relaxed); }
    // Takes 16 values: 99 and above a rest, the others held to -24..24; the version grows.
    void setzen(const int* w);
    // The same from a preset row's 16 signed bytes.
    void setzen(const int8_t* w);
    // The page command: 16 whole numbers, each with an optional comma; false and nothing
    // changed when any is missing.
    bool befehl(std::string_view text);
    // kopf and the 16 values joined by commas.
    std::string text(std::string_view kopf) const;
    // A text of text's form whole with values in -99..99; false and nothing changed
    // otherwise.
    bool laden(std::string_view text, std::string_view kopf);
    // Appends the 16 values as a JSON array.
    void json(std::string& s) const;

private:
    std::atomic<int32_t> werte[16];
    std::atomic<uint32_t> zaehler{1};
};

} // namespace vyxmuster
