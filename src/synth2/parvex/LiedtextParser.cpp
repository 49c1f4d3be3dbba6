// The lyric parser: UTF-8 text to tokens, each token to syllables (phonetic notation,
// the word list or the letter rules), the syllables to blocks of frames.
#include <algorithm>
#include <cstring>
#include "Buchstabenregeln.h"
#include "LautRahmen.h"
#include "Phonem.h"
#include "SilbenPuffer.h"
#include "Wortliste.h"

namespace vyxquib
{
namespace
{
// The Unicode replacement character; utf8Lesen puts it where bytes cannot be decoded.
constexpr char32_t ersatz = 0xFFFD;

// The same set that JavaScript's trim and \s treat as whitespace, including the no-break space and
// 0xFEFF.
bool leerzeichen(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
           || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Outer whitespace removed, inner runs as one blank.
std::u32string normalisieren(const std::u32string& t)
{
    std::u32string aus;
    bool luecke = false;
    for (char32_t c : t)
    {
        if (leerzeichen(c))
        {
            // A gap is noted only after the first character and written only before the next one,
            // so blanks at either end vanish without a separate trim.
            luecke = !aus.empty();
            continue;
        }
        if (luecke) aus += U' ';
        luecke = false;
        aus += c;
    }
    return aus;
}

// Splits at the plain blank alone, so other whitespace has to be turned into blanks by
// normalisieren first. Empty tokens are not produced.
std::vector<std::u32string> tokens(const std::u32string& t)
{
    std::vector<std::u32string> aus;
    std::u32string akt;
    for (char32_t c : t)
    {
        if (c == U' ')
        {
            if (!akt.empty()) aus.push_back(akt);
            akt.clear();
        }
        else akt += c;
    }
    if (!akt.empty()) aus.push_back(akt);
    return aus;
}

// True for a listed syllable in any case, or for a token made of vowels such as "aah".
// liedtextZerlegen uses it to keep such tokens away from the word list.
bool gesungeneSilbe(const std::u32string& tok)
{
    std::u32string klein;
    for (char32_t c : tok)
    {
        if (c >= U'A' && c <= U'Z') klein += c + 32;
        else if (c == 0x212A) klein += U'k';
        else if (c == 0x0130) { klein += U'i'; klein += 0x0307; }
        else klein += c;
    }
    static const char32_t* const silben[] = {U"do", U"re", U"mi", U"fa", U"so", U"la", U"ti",
                                             U"sol", U"si", U"constructor", U"__proto__"};
    for (const char32_t* s : silben)
        if (klein == s) return true;
    auto vokal = [](char32_t c) {
        switch (c)
        {
        case U'A': case U'E': case U'I': case U'O': case U'U': case U'Y': case U'a': case U'e': case U'i':
        case U'o': case U'u': case U'y': case 0xC4: case 0xD6: case 0xDC: case 0xE4: case 0xF6: case 0xFC:
            return true;
        default: return false;
        }
    };
    // One final h may follow the vowels; "h" alone is no sung syllable.
    size_t n = tok.size();
    if (n > 1 && (tok.back() == U'h' || tok.back() == U'H')) --n;
    for (size_t k = 0; k < n; ++k)
        if (!vokal(tok[k])) return false;
    return true;
}

// Builds the lookup key: lower-case a to z plus one form of apostrophe, everything else removed.
// "Don’t," becomes "don't"; a token of digits gives an empty key.
std::string schluessel(const std::u32string& tok)
{
    std::string k;
    for (char32_t c : tok)
    {
        if (c == 0x27 || c == 0x60 || c == 0x2019) k += '\'';
        else if (c >= U'A' && c <= U'Z') k += (char) (c + 32);
        else if (c >= U'a' && c <= U'z') k += (char) c;
        else if (c == 0x0130) k += 'i';
        else if (c == 0x212A) k += 'k';
    }
    return k;
}

// Phonetic notation: "." between syllables; every code point that is no phoneme is ignored.
void lautschriftLesen(const std::u32string& s, std::vector<Silbe>& aus)
{
    size_t a = 0;
    while (a <= s.size())
    {
        size_t b = s.find(U'.', a);
        if (b == std::u32string::npos) b = s.size();
        Silbe silbe;
        silbe.stimmhaft = 1;
        int zustand = 0;   // 0 onset, 1 after the nucleus, 2 after the second vowel
        for (size_t k = a; k < b; ++k)
        {
            const char32_t c = s[k];
            if (!phonem::istPhonem(c)) continue;
            if (phonem::istVokal(c))
            {
                // A second vowel counts only straight after the nucleus. Once a coda consonant or
                // a second vowel has been read, further vowels are ignored, while consonants still
                // join the coda.
                if (zustand == 0) { silbe.kernlaut = c; zustand = 1; }
                else if (zustand == 1 && silbe.auslaut.empty() && silbe.gleitlaut == 0) { silbe.gleitlaut = c; zustand = 2; }
                continue;
            }
            if (zustand == 0) silbe.anlaut.push_back(c);
            else { silbe.auslaut.push_back(c); zustand = 2; }
        }
        // A part without a vowel adds no syllable, and its consonants are lost.
        if (silbe.kernlaut != 0) aus.push_back(std::move(silbe));
        // At the last part b is s.size(), so a ends up one past it and the loop stops.
        a = b + 1;
    }
}

// Splits at hyphens and sends each part through the letter rules. A lone "_" becomes an empty
// Silbe, which silbeZuRahmen turns into a pause, so "la-_-la" has a silent step in the middle.
// Empty parts from leading or doubled hyphens are skipped.
void teileLesen(const std::u32string& tok, std::vector<Silbe>& aus)
{
    size_t a = 0;
    while (a <= tok.size())
    {
        size_t b = tok.find(U'-', a);
        if (b == std::u32string::npos) b = tok.size();
        const std::u32string_view teil(tok.data() + a, b - a);
        if (teil == U"_") aus.push_back(Silbe{});
        else if (!teil.empty())
            for (auto& s : silbenBilden(buchstabenZuLauten(teil))) aus.push_back(std::move(s));
        a = b + 1;
    }
}
} // namespace

// A lead byte gives the length and the top bits, each following byte adds six more: C3 A4 gives 3
// * 64 + 0x24 = 0xE4.
std::u32string utf8Lesen(std::string_view s)
{
    std::u32string aus;
    size_t i = 0;
    while (i < s.size())
    {
        const auto b = (unsigned char) s[i];
        if (b < 0x80) { aus += b; ++i; continue; }
        int laenge = 0;
        char32_t c = 0;
        if ((b & 0xE0) == 0xC0) { laenge = 2; c = b & 0x1F; }
        else if ((b & 0xF0) == 0xE0) { laenge = 3; c = b & 0x0F; }
        else if ((b & 0xF8) == 0xF0) { laenge = 4; c = b & 0x07; }
        else { aus += ersatz; ++i; continue; }
        bool gut = true, ende = false;
        for (int k = 1; k < laenge; ++k)
        {
            if (i + k >= s.size()) { ende = true; break; }
            const auto f = (unsigned char) s[i + k];
            if ((f & 0xC0) != 0x80) { gut = false; break; }
            c = (c << 6) | (f & 0x3F);
        }
        // A sequence cut off by the end of the text gives one replacement character for all its
        // bytes.
        if (ende) { aus += ersatz; break; }
        // Steps on by a single byte, so the byte that broke the sequence is read again: C3 41
        // gives the replacement character and then "A".
        if (!gut) { aus += ersatz; ++i; continue; }
        aus += c;
        i += (size_t) laenge;
    }
    return aus;
}

std::string utf8Schreiben(const std::u32string& t)
{
    std::string aus;
    for (char32_t c : t)
    {
        if (c < 0x80) aus += (char) c;
        else if (c < 0x800) { aus += (char) (0xC0 | (c >> 6)); aus += (char) (0x80 | (c & 0x3F)); }
        else if (c < 0x10000)
        {
            aus += (char) (0xE0 | (c >> 12));
            aus += (char) (0x80 | ((c >> 6) & 0x3F));
            aus += (char) (0x80 | (c & 0x3F));
        }
        else
        {
            aus += (char) (0xF0 | ((c >> 18) & 0x07));
            aus += (char) (0x80 | ((c >> 12) & 0x3F));
            aus += (char) (0x80 | ((c >> 6) & 0x3F));
            aus += (char) (0x80 | (c & 0x3F));
        }
    }
    return aus;
}

// Appends to silben and returns false only if the word list reports an error; syllables added
// before that stay in, so the caller has to clear them.
bool liedtextZerlegen(const std::u32string& text, std::vector<Silbe>& silben)
{
    const auto liste = tokens(text);
    // All or nothing: one token that is not sung sends the whole text through the word list.
    bool gesungen = !liste.empty();
    for (const auto& t : liste)
        if (!gesungeneSilbe(t)) { gesungen = false; break; }
    std::string laute;
    for (const auto& t : liste)
    {
        // The minimum of three keeps "//" from being taken as empty notation.
        if (t.size() >= 3 && t.front() == U'/' && t.back() == U'/')
        {
            lautschriftLesen(t.substr(1, t.size() - 2), silben);
            continue;
        }
        const bool bindestrich = t.find(U'-') != std::u32string::npos;
        // Sung text and hyphenated tokens go straight to the letter rules, as do words the list
        // does not find.
        if (!gesungen && !bindestrich)
        {
            const auto r = wortNachschlagen(schluessel(t), laute);
            if (r == WortErgebnis::fehler) return false;
            if (r == WortErgebnis::gefunden)
            {
                lautschriftLesen(utf8Lesen(laute), silben);
                continue;
            }
        }
        teileLesen(t, silben);
    }
    return true;
}

// Fills the buffer with the lyrics or, if they are empty, fail or give no syllable, with the
// standard text.
void silbenPufferFuellen(std::string_view text, SilbenPuffer& puffer)
{
    std::u32string t = normalisieren(utf8Lesen(text));
    if (t.empty()) t = utf8Lesen(standardLiedtext);
    std::vector<Silbe> silben;
    if (!liedtextZerlegen(t, silben) || silben.empty())
    {
        silben.clear();
        t = utf8Lesen(standardLiedtext);
        liedtextZerlegen(t, silben);
    }
    // silbeZuBlock writes just the frames in use, so leftovers of an earlier text have to be
    // cleared here.
    std::memset(puffer.silben, 0, sizeof puffer.silben);
    const size_t n = silben.size();
    // Syllables past silbenMax are cut and flagged in ueberlauf, while the text below is kept
    // whole. It is the text actually parsed, so after a fallback it is the standard one.
    puffer.anzahl = (int32_t) std::min<size_t>(n, silbenMax);
    puffer.ueberlauf = n > (size_t) silbenMax ? 1 : 0;
    for (int i = 0; i < puffer.anzahl; ++i) silbeZuBlock(silben[(size_t) i], puffer.silben[i]);
    puffer.text = utf8Schreiben(t);
}

} // namespace vyxquib
