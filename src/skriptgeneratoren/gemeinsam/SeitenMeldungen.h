#pragma once
// The script's display output waiting for the page: JSON array texts, bounded, joined into
// one array when the page asks.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace vyxvst
{

class SeitenMeldungen
{
public:
    explicit SeitenMeldungen(std::size_t grenze) : grenze(grenze) {}

    // Worker: keeps the text unless grenze texts wait (then it is dropped).
    void anhaengen(std::string text);
    // Page: the waiting texts' arrays joined into one JSON array ("[]" when none), taking
    // them; with maxBytes > 0 only as many texts as fit (at least one), the rest wait.
    std::string nehmen(std::size_t maxBytes = 0);

private:
    const std::size_t grenze;
    std::mutex sperre;
    std::vector<std::string> texte;
};

// The arrays of each text (without its outer brackets) as one array; texts shorter than
// three characters are skipped.
std::string seitenArraysVerbinden(const std::vector<std::string>& texte);

} // namespace vyxvst
