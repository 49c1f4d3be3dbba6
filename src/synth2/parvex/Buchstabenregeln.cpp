/*
 * Turns a German spelling into sound tokens and groups these into syllables. The letters are first
 * reduced to a small lower-case set, then read from left to right, with spellings of several
 * letters tried before single ones. Rules that depend on what follows a vowel run afterwards over
 * the finished token list. The second stage takes each vowel token as the core of one syllable and
 * shares out the consonants between neighbouring cores.
 */
#include "Buchstabenregeln.h"

#include "Phonem.h"

namespace vyxquib
{
namespace
{
namespace ph = phonem;

// Lower case, umlauts kept, sharp s read as s; 0 for every letter the rules drop.
char32_t normalisieren(char32_t c)
{
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= U'a' && c <= U'z') return c;
    switch (c)
    {
    // Like A to Z, these capitals lie 32 below their small forms, for example C4 and E4.
    case U'\u00C0': case U'\u00C1': case U'\u00C4': case U'\u00C8': case U'\u00C9': case U'\u00CD':
    case U'\u00D3': case U'\u00D6': case U'\u00DA': case U'\u00DC': return c + 32;
    case U'\u00E0': case U'\u00E1': case U'\u00E4': case U'\u00E8': case U'\u00E9': case U'\u00ED':
    case U'\u00F3': case U'\u00F6': case U'\u00FA': case U'\u00FC': return c;
    case U'\u00DF': case U'\u1E9E': return U's';
    case U'\u0130': return U'i';
    case U'\u212A': return U'k';
    default: return 0;
    }
}

// Has to accept each accented letter that normalisieren lets through; one missed here would fall
// to the consonant rules and come out as a sound of its own.
bool vokalBuchstabe(char32_t c)
{
    switch (c)
    {
    case U'a': case U'e': case U'i': case U'o': case U'u': case U'y': case U'\u00E0': case U'\u00E1':
    case U'\u00E4': case U'\u00E8': case U'\u00E9': case U'\u00ED': case U'\u00F3': case U'\u00F6':
    case U'\u00FA': case U'\u00FC': return true;
    default: return false;
    }
}

// For e, i, o and u this is the long form; nachbearbeiten swaps in the short one when enough
// consonants follow.
char32_t vokalVon(char32_t c)
{
    switch (c)
    {
    case U'a': case U'\u00E0': case U'\u00E1': return ph::a;
    case U'e': case U'\u00E9': return ph::e;
    case U'i': case U'\u00ED': return ph::i;
    case U'o': case U'\u00F3': return ph::o;
    case U'u': case U'\u00FA': return ph::u;
    case U'y': case U'\u00FC': return ph::y;
    case U'\u00E4': case U'\u00E8': return ph::E;
    case U'\u00F6': return ph::oe;
    default: return ph::schwa;
    }
}

char32_t einzelLaut(char32_t c)
{
    switch (c)
    {
    case U'c': return U'k';
    case U'v': return U'f';
    case U'w': return U'v';
    default: return c;   // b d f g j k l m n p r s t
    }
}

Laut vokal(char32_t v, char32_t g = 0) { return Laut{1, v, g, 0}; }
Laut konsonant(char32_t k) { return Laut{0, k, 0, 0}; }

bool istKons(const Laut& l, char32_t k) { return !l.vokal && l.laut == k; }

// The three passes after the last letter: word ends, vocalised r, vowel length.
void nachbearbeiten(std::vector<Laut>& t)
{
    int vokale = 0;
    for (const auto& l : t) vokale += l.vokal;
    // Needs a second vowel, so the e of "der" is not weakened while the end of "Vater" becomes a
    // single vowel. This must come before the r pass, which would otherwise take the final r as an
    // off-glide of the e.
    if (vokale >= 2 && t.size() >= 2)
    {
        Laut& L = t[t.size() - 1];
        Laut& P = t[t.size() - 2];
        if (L.vokal && L.laut == ph::e && L.gleitlaut == 0) L.laut = ph::schwa;
        else if (istKons(L, U'r') && P.vokal && P.laut == ph::e)
        {
            P.laut = ph::er;
            t.pop_back();
        }
        else if (istKons(L, U'n') && P.vokal && P.laut == ph::e) P.laut = ph::schwa;
    }
    for (size_t i = 1; i < t.size();)
    {
        // An r after a plain vowel and not before another vowel turns into that vowel's off-glide,
        // as in "Tor". After a diphthong it stays a consonant, because the one glide slot is
        // taken.
        if (istKons(t[i], U'r') && t[i - 1].vokal && t[i - 1].gleitlaut == 0 && (i + 1 == t.size() || !t[i + 1].vokal))
        {
            t[i - 1].gleitlaut = ph::er;
            t.erase(t.begin() + (long) i);
            // The next token has moved to position i, so the index must not advance.
            continue;
        }
        ++i;
    }
    for (size_t i = 0; i < t.size(); ++i)
    {
        Laut& v = t[i];
        if (!v.vokal || v.gleitlaut != 0) continue;
        if (v.laut != ph::e && v.laut != ph::i && v.laut != ph::o && v.laut != ph::u) continue;
        int zahl = 0;
        // Counts the consonants up to the next vowel or the end, a doubled one as two. "Bett"
        // reaches 2 and gets the short vowel; "Rose" has 1 and keeps the long one.
        for (size_t j = i + 1; j < t.size() && !t[j].vokal; ++j) zahl += t[j].doppelt ? 2 : 1;
        if (zahl < 2) continue;
        v.laut = v.laut == ph::e ? ph::E : v.laut == ph::i ? ph::I : v.laut == ph::o ? ph::O : ph::U;
    }
}
} // namespace

std::vector<Laut> buchstabenZuLauten(std::u32string_view teil)
{
    std::u32string b;
    // Dropped characters vanish before any rule looks at the letters, so the ones around them
    // become neighbours: "a-u" reads as "au".
    for (char32_t c : teil)
        if (char32_t n = normalisieren(c)) b += n;
    const size_t n = b.size();
    // Gives 0 past the end, which equals no letter, so looking ahead needs no length checks.
    auto at = [&](size_t k) -> char32_t { return k < n ? b[k] : 0; };

    std::vector<Laut> t;
    size_t p = 0;
    while (p < n)
    {
        const char32_t c = b[p], nx = at(p + 1), nn = at(p + 2);
        if (c == U'i' && nx == U'e') { t.push_back(vokal(ph::i)); p += 2; }
        else if ((c == U'e' || c == U'a') && (nx == U'i' || nx == U'y')) { t.push_back(vokal(ph::a, ph::I)); p += 2; }
        else if (c == U'a' && nx == U'u') { t.push_back(vokal(ph::a, ph::U)); p += 2; }
        else if ((c == U'e' || c == U'\u00E4') && nx == U'u') { t.push_back(vokal(ph::O, ph::I)); p += 2; }
        else if (vokalBuchstabe(c))
        {
            // Last letter taken by this vowel. A doubled letter, as in "Boot", yields one token.
            size_t letzter = p;
            if (nx == c) letzter = p + 1;
            // A lengthening h before a consonant is silent ("Bahn"); a final h is left to its own rule.
            if (at(letzter + 1) == U'h' && letzter + 2 < n && !vokalBuchstabe(at(letzter + 2))) letzter += 1;
            t.push_back(vokal(vokalVon(c)));
            p = letzter + 1;
        }
        else if (c == U's' && nx == U'c' && nn == U'h') { t.push_back(konsonant(ph::sch)); p += 3; }
        else if (c == U's' && p == 0 && (nx == U'p' || nx == U't'))
        {
            // Only at the start of the part, as in "Stein"; elsewhere the s goes through the
            // single-letter rule.
            t.push_back(konsonant(ph::sch));
            t.push_back(konsonant(nx));
            p += 2;
        }
        else if (c == U'c' && nx == U'h')
        {
            char32_t v = 0;
            for (size_t k = t.size(); k-- > 0;)
                if (t[k].vokal)
                {
                    v = t[k].gleitlaut ? t[k].gleitlaut : t[k].laut;
                    break;
                }
            t.push_back(konsonant(v != 0 && ph::istHinten(v) ? U'x' : ph::ich));
            p += 2;
        }
        else if (c == U'c' && nx == U'k') { t.push_back(konsonant(U'k')); p += 2; }
        else if (c == U'n' && nx == U'g') { t.push_back(konsonant(ph::ng)); p += 2; }
        else if (c == U'n' && nx == U'k')
        {
            // The n before k takes the ng sound, but unlike in "ng" the second letter is still
            // heard.
            t.push_back(konsonant(ph::ng));
            t.push_back(konsonant(U'k'));
            p += 2;
        }
        else if (c == U'p' && nx == U'h') { t.push_back(konsonant(U'f')); p += 2; }
        else if (c == U'q' && nx == U'u')
        {
            t.push_back(konsonant(U'k'));
            t.push_back(konsonant(U'v'));
            p += 2;
        }
        else if (c == U't' && nx == U'z')
        {
            t.push_back(konsonant(U't'));
            t.push_back(konsonant(U's'));
            p += 2;
        }
        else if (c == U't' && nx == U'h') { t.push_back(konsonant(U't')); p += 2; }
        else if (c == U'h')
        {
            if (p + 1 == n || vokalBuchstabe(nx)) t.push_back(konsonant(U'h'));
            p += 1;
        }
        else if (c == U'z' || c == U'x')
        {
            t.push_back(konsonant(c == U'z' ? U't' : U'k'));
            t.push_back(konsonant(U's'));
            p += 1;
        }
        else if (c == U'q') p += 1;
        else
        {
            char32_t k = einzelLaut(c);
            // Looks at the letters on both sides, not at the tokens. In "Messe" each s has the
            // other as a neighbour, so both stay voiceless and merge below; the s of "Rose"
            // becomes voiced.
            if (k == U's' && (p + 1 == n || vokalBuchstabe(nx)) && (p == 0 || vokalBuchstabe(b[p - 1]))) k = U'z';
            // Compares sounds and keeps a repeated consonant as one token with a mark, so "Mutter"
            // has a single t that counts twice for vowel length.
            if (!t.empty() && !t.back().vokal && t.back().laut == k) t.back().doppelt = 1;
            else t.push_back(konsonant(k));
            p += 1;
        }
    }
    // Has to wait for the whole list, as its rules look at the word's end and at later consonants.
    nachbearbeiten(t);
    return t;
}

std::vector<Silbe> silbenBilden(const std::vector<Laut>& laute)
{
    std::vector<Silbe> aus;
    std::vector<size_t> kerne;
    for (size_t i = 0; i < laute.size(); ++i)
        if (laute[i].vokal) kerne.push_back(i);
    if (kerne.empty())
    {
        // Without any vowel, all consonants become the onset of one schwa syllable, so "pst" still
        // gives something to sound.
        if (laute.empty()) return aus;
        Silbe s;
        for (const auto& l : laute) s.anlaut.push_back(l.laut);
        s.kernlaut = phonem::schwa;
        aus.push_back(std::move(s));
        return aus;
    }
    size_t anfang = 0;
    for (size_t k = 0; k < kerne.size(); ++k)
    {
        const size_t l = kerne[k];
        size_t ende = laute.size();
        if (k + 1 < kerne.size())
        {
            const size_t a = kerne[k + 1];
            // Up to one consonant between two vowels opens the next syllable; of several, only the
            // last does and the others close this one. "Vater" splits before the t, "Fenster"
            // after n and s.
            ende = (a - l - 1 < 2) ? l + 1 : a - 1;
        }
        Silbe s;
        for (size_t i = anfang; i < l; ++i) s.anlaut.push_back(laute[i].laut);
        s.kernlaut = laute[l].laut;
        s.gleitlaut = laute[l].gleitlaut;
        for (size_t i = l + 1; i < ende; ++i) s.auslaut.push_back(laute[i].laut);
        aus.push_back(std::move(s));
        // The next onset starts where this syllable ended, so no token is lost or used twice.
        anfang = ende;
    }
    return aus;
}

} // namespace vyxquib
