#pragma once
// Phonemes of the lyric front end: each is the Unicode code point of its IPA symbol.
#include <cstdint>

namespace vyxquib::phonem
{

// Vowels.
constexpr char32_t i = U'i', I = U'\u026A', e = U'e', E = U'\u025B', a = U'a', A = U'\u0251', ae = U'\u00E6',
                   O = U'\u0254', o = U'o', U = U'\u028A', u = U'u', y = U'y', oe = U'\u00F8', schwa = U'\u0259',
                   er = U'\u0250', V = U'\u028C', r3 = U'\u025D';
// Consonants (the plain letters are their own codes).
constexpr char32_t sch = U'\u0283', zh = U'\u0292', ich = U'\u00E7', th = U'\u03B8', dh = U'\u00F0', ng = U'\u014B',
                   rr = U'\u0279', glottal = U'\u0294';

// True for the 17 vowels.
constexpr bool istVokal(char32_t c)
{
    switch (c)
    {
    case i: case I: case e: case E: case a: case A: case ae: case O: case o: case U: case u: case y: case oe:
    case schwa: case er: case V: case r3: return true;
    default: return false;
    }
}

// True for the 26 consonants.
constexpr bool istKonsonant(char32_t c)
{
    switch (c)
    {
    case U'p': case U'b': case U't': case U'd': case U'k': case U'g': case U'f': case U'v': case U's': case U'z':
    case sch: case zh: case ich: case U'x': case th: case dh: case U'm': case U'n': case ng: case U'l': case U'r':
    case rr: case U'j': case U'w': case U'h': case glottal: return true;
    default: return false;
    }
}

constexpr bool istPhonem(char32_t c) { return istVokal(c) || istKonsonant(c); }

// Back vowels; every other vowel counts as front.
constexpr bool istHinten(char32_t c)
{
    return c == a || c == o || c == u || c == er || c == A || c == O || c == U || c == V;
}

} // namespace vyxquib::phonem
