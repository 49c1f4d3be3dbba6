#pragma once
// Letter-to-sound rules for words outside the word list; they follow German spelling.
#include <string_view>
#include <vector>
#include "SilbenPuffer.h"

namespace vyxquib
{

// One token of the letter rules.
struct Laut
{
    uint8_t vokal = 0;
    char32_t laut = 0;
    char32_t gleitlaut = 0;   // vowel tokens: second vowel of a diphthong or off-glide
    int32_t doppelt = 0;      // consonant written twice; counts as two for vowel length
};

// Tokens of one spelled part (code points as written), possibly none.
std::vector<Laut> buchstabenZuLauten(std::u32string_view teil);

// Syllables of a token list (stimmhaft 0), possibly none.
std::vector<Silbe> silbenBilden(const std::vector<Laut>& laute);

} // namespace vyxquib
