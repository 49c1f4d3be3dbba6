/*
 * Damages saved host chunks while keeping the rest of the structure intact, so that the change
 * reaches the deeper layers of the loading code. chunkMutieren splits a chunk into records and
 * trailing bytes, alters either the named module's records or the framing around them, and writes
 * everything back. satzMutieren does the same one level down for the fields of a record, passing
 * state text to textMutieren and falling back to rohMutieren for plain byte damage. The caller's
 * generator drives each choice, and wie gathers a description of what was done, so a failure can
 * be named and repeated.
 */
#include "ChunkMutator.h"

#include <bit>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <limits>
#include "host/BinaerLeser.h"
#include "host/ChunkBauer.h"

namespace vyxsoak
{
namespace
{
using vyxvst::BinaerLeser;
using vyxvst::vierZeichen;

// Kept as text because it is spliced into state text. Some overflow their type, such as 4294967296
// for 32 bits or 1e400 for a double; others stop halfway, such as "1e" and "0x".
const char* const feindlicheZahlen[] = {"nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e308", "-1e308", "1e400",
                                        "0x7fffffff", "0xFFFFFFFFFFFFFFFF", "-1", "-2147483649", "4294967296",
                                        "99999999999999999999999", "1e-320", "-0", "3.4028236e38", ".", "-", "1e",
                                        "0x", "+", "1,5", "000000000000000000001"};

// A module record as the single-module processor writes it.
struct Satz
{
    std::string kennung;
    int32_t programm = 0;
    // The second part is the value's raw 32-bit word, so NaN and other float patterns pass through
    // unchanged.
    std::vector<std::pair<std::string, int32_t>> werte;
    // folgen, grund and kanal are in the bytes only when leiter is 1.
    int32_t leiter = 0, folgen = 0, grund = 0, kanal = 0, uigr = 100;
    std::string zustand;
};

// Reads the fields in the order satzSchreiben writes them; the two must change together. Only a
// wrong tag or version gives false, so a record cut short still returns true. The reader running
// out ends the entry loop when the count is too large.
bool satzLesen(const std::vector<uint8_t>& b, Satz& s)
{
    BinaerLeser in(b.data(), (int64_t) b.size());
    if (in.int32() != vierZeichen("VYXV") || in.int32() != 1)
        return false;
    s.kennung = in.text();
    s.programm = in.int32();
    const int32_t zahl = in.int32();
    for (int32_t i = 0; i < zahl && !in.erschoepft(); ++i)
    {
        auto id = in.text();
        s.werte.emplace_back(std::move(id), in.int32());
    }
    s.leiter = in.int32();
    if (s.leiter == 1)
    {
        s.folgen = in.int32();
        s.grund = in.int32();
    }
    s.zustand = in.text();
    if (s.leiter == 1)
        s.kanal = in.int32();
    // Skips the tag that satzSchreiben puts back before the size.
    in.int32();
    s.uigr = in.int32();
    return true;
}

// zahl is separate from the number of entries so that the written count can disagree with what
// follows.
std::vector<uint8_t> satzSchreiben(const Satz& s, int32_t zahl)
{
    vyxtest::ChunkBauer c;
    c.tag("VYXV").i32(1).text(s.kennung).i32(s.programm).i32(zahl);
    for (const auto& [id, bits] : s.werte)
        c.text(id).i32(bits);
    c.i32(s.leiter);
    if (s.leiter == 1)
        c.i32(s.folgen).i32(s.grund);
    c.text(s.zustand);
    if (s.leiter == 1)
        c.i32(s.kanal);
    return c.tag("UIGR").i32(s.uigr).b;
}

int32_t extremInt(std::mt19937_64& z)
{
    const int32_t w[] = {-1, 0, 1, 2, 3, 4, 12, 13, 127, 128, 255, 65536, std::numeric_limits<int32_t>::max(),
                         std::numeric_limits<int32_t>::min(), -2, 1 << 30};
    return w[z() % std::size(w)];
}

int32_t extremFloatBits(std::mt19937_64& z)
{
    const float w[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(), INFINITY,
                       -INFINITY, 1e30f, -1e30f, FLT_MAX, -FLT_MAX, 1e-40f, -0.0f, 1e9f, -1.0f, 2.0f};
    // One time in four takes any pattern at all, which also reaches NaN payloads and subnormals
    // outside the table.
    if (z() % 4 == 0)
        return (int32_t) z();   // any bit pattern
    return std::bit_cast<int32_t>(w[z() % std::size(w)]);
}

// Adds the kind of damage to wie even when the data is too short to change. The length checks also
// keep a modulo by zero from happening.
void rohMutieren(std::vector<uint8_t>& d, std::mt19937_64& z, std::string& wie)
{
    const size_t n = d.size();
    switch (z() % 5)
    {
        case 0:
            wie += "byte edits";
            for (int k = 0, m = 1 + (int) (z() % 4); k < m && n; ++k)
                d[z() % n] = (uint8_t) z();
            break;
        case 1:
            wie += "cut";
            // The new length is 0 to n - 1, so data that is not empty always gets shorter.
            if (n)
                d.resize(z() % n);
            break;
        case 2:
        {
            wie += "repeated span";
            if (n < 2)
                break;
            // The span is 1 to 32 bytes and ends with the data: with 100 bytes and a start of 90
            // it is at most 10. It is copied out first because inserting into the vector
            // invalidates iterators into it.
            const size_t a = z() % n, l = std::min<size_t>(n - a, 1 + z() % 32);
            const std::vector<uint8_t> stueck(d.begin() + (long) a, d.begin() + (long) (a + l));
            for (int k = 0, m = 1 + (int) (z() % 40); k < m; ++k)
                d.insert(d.begin() + (long) a, stueck.begin(), stueck.end());
            break;
        }
        case 3:
        {
            wie += "extreme word";
            if (n < 4)
                break;
            const int32_t w = z() % 2 ? extremInt(z) : extremFloatBits(z);
            // The offset runs from 0 to n - 4, so the word always fits; with four bytes only
            // offset 0 is left. memcpy is used because the place need not be aligned.
            std::memcpy(d.data() + (z() % (n - 3)), &w, 4);
            break;
        }
        default:
        {
            wie += "inserted bytes";
            std::vector<uint8_t> neu(1 + z() % 24);
            for (auto& b : neu)
                b = (uint8_t) z();
            d.insert(d.begin() + (long) (n ? z() % n : 0), neu.begin(), neu.end());
            break;
        }
    }
}

void satzMutieren(std::vector<uint8_t>& bytes, std::mt19937_64& z, std::string& wie)
{
    Satz s;
    // One time in five the record is not parsed at all and goes straight to byte damage, as does
    // one with a wrong tag or version.
    if (z() % 5 == 0 || !satzLesen(bytes, s))
    {
        wie += "record bytes: ";
        rohMutieren(bytes, z, wie);
        return;
    }
    int32_t zahl = (int32_t) s.werte.size();
    switch (z() % 5)
    {
        case 0:
            wie += "state text";
            s.zustand = textMutieren(s.zustand, z);
            break;
        case 1:
            wie += "parameter values";
            for (auto& w : s.werte)
                if (z() % 3 == 0)
                    w.second = extremFloatBits(z);
            break;
        case 2:
            wie += "program, follow, root, channel or size";
            s.programm = z() % 2 ? extremInt(z) : s.programm;
            s.grund = z() % 2 ? extremInt(z) : s.grund;
            s.kanal = z() % 2 ? extremInt(z) : s.kanal;
            s.folgen = z() % 2 ? extremInt(z) : s.folgen;
            s.uigr = z() % 2 ? extremInt(z) : s.uigr;
            // Turning 1 into 0 or back also changes which fields satzSchreiben writes, so the
            // layout changes with the flag.
            s.leiter = z() % 4 == 0 ? 1 - s.leiter : s.leiter;
            break;
        case 3:
            wie += "parameter entries";
            if (!s.werte.empty())
            {
                // A copy, since push_back may move the entries while its name is still needed. Up
                // to 200 more entries then share that name.
                const auto e = s.werte[z() % s.werte.size()];
                for (int k = 0, m = 1 + (int) (z() % 200); k < m; ++k)
                    s.werte.push_back({e.first, extremFloatBits(z)});
                s.werte[z() % s.werte.size()].first = textMutieren(e.first, z);
            }
            // The count follows the added entries, so the record stays well formed and the
            // duplicates get read.
            zahl = (int32_t) s.werte.size();
            break;
        default:
            wie += "parameter count";
            // Either an extreme count or one off by up to two: 10 becomes 8 to 12, and an offset
            // of 0 leaves it right.
            zahl = z() % 2 ? extremInt(z) : zahl + (int32_t) (z() % 5) - 2;
            break;
    }
    bytes = satzSchreiben(s, zahl);
}
} // namespace

std::string textMutieren(std::string t, std::mt19937_64& z)
{
    // Searches the text again on each call, because an earlier replacement shifts the positions
    // after it.
    const auto zahlErsetzen = [&]
    {
        std::vector<std::pair<size_t, size_t>> zahlen;
        for (size_t i = 0; i < t.size();)
        {
            if (std::isdigit((unsigned char) t[i]))
            {
                size_t a = i;
                if (a > 0 && t[a - 1] == '-')
                    --a;
                // Takes a number whole, with its sign and exponent: in "a-1.5e-3;2" the spans are
                // "-1.5e-3" and "2". Letters directly after a digit belong to the span too.
                while (i < t.size() && (std::isalnum((unsigned char) t[i]) || t[i] == '.' || t[i] == '+'
                                        || (t[i] == '-' && (t[i - 1] == 'e' || t[i - 1] == 'E'))))
                    ++i;
                zahlen.emplace_back(a, i - a);
            }
            else
                ++i;
        }
        const std::string neu = feindlicheZahlen[z() % std::size(feindlicheZahlen)];
        // Text without digits gets a number inserted instead, at position 0 if it is empty.
        if (zahlen.empty())
        {
            t.insert(t.empty() ? 0 : z() % t.size(), neu);
            return;
        }
        const auto [a, l] = zahlen[z() % zahlen.size()];
        t.replace(a, l, neu);
    };
    switch (z() % 6)
    {
        // Three of the six cases lead here, so half of the changes hit numbers.
        case 0:
        case 1:
        case 2:
            for (int k = 0, m = 1 + (int) (z() % 3); k < m; ++k)
                zahlErsetzen();
            break;
        case 3:
            for (int k = 0, m = 1 + (int) (z() % 4); k < m && !t.empty(); ++k)
                t[z() % t.size()] = (char) (z() % 2 ? z() : " ,:;=[]{}\"\n-.e"[z() % 15]);
            break;
        case 4:
            if (!t.empty())
                t.resize(z() % t.size());
            break;
        default:
            if (!t.empty())
            {
                const size_t a = z() % t.size(), l = std::min<size_t>(t.size() - a, 1 + z() % 64);
                const std::string stueck = t.substr(a, l);
                // The size is checked before each insertion, so growth stops at 262144 characters
                // plus at most part of one piece.
                for (int k = 0, m = 1 + (int) (z() % 500); k < m && t.size() < (1u << 18); ++k)
                    t.insert(a, stueck);
            }
            break;
    }
    return t;
}

std::vector<uint8_t> chunkMutieren(const std::vector<uint8_t>& hostChunk, const std::string& modul,
                                   std::mt19937_64& z, std::string& wie)
{
    struct Eintrag
    {
        std::string kennung;
        std::vector<uint8_t> bytes;
    };
    BinaerLeser in(hostChunk.data(), (int64_t) hostChunk.size());
    // The tag and version are dropped here and written back as constants at the end.
    in.int32();
    in.int32();
    const int32_t n = in.int32();
    std::vector<Eintrag> saetze;
    for (int32_t i = 0; i < n && !in.erschoepft(); ++i)
    {
        Eintrag e;
        e.kennung = in.text();
        const int32_t l = in.int32();
        // A length the reader cannot satisfy leaves the entry with no bytes.
        if (const uint8_t* p = in.bytes(l))
            e.bytes.assign(p, p + l);
        saetze.push_back(std::move(e));
    }
    std::vector<uint8_t> rest;
    const int64_t uebrig = in.uebrig();
    if (const uint8_t* p = in.bytes(uebrig))
        rest.assign(p, p + uebrig);

    int32_t zahl = (int32_t) saetze.size();
    // Stays empty unless record lengths are to be falsified; the writing loop then uses the real
    // sizes.
    std::vector<int32_t> laengen;
    wie.clear();
    if (z() % 6 != 0)
    {
        // Each record with this name is changed. If there is none, the chunk keeps its records as
        // read and wie stays empty.
        for (auto& e : saetze)
            if (e.kennung == modul)
                satzMutieren(e.bytes, z, wie);
    }
    else
    {
        wie = "host records: ";
        switch (z() % 4)
        {
            case 0:
                wie += "repeated module record";
                // The size is taken before the loop, so the copies appended at the end are not
                // copied in turn.
                for (size_t i = 0, m = saetze.size(); i < m; ++i)
                    if (saetze[i].kennung == modul)
                        for (int k = 0, r = 1 + (int) (z() % 12); k < r; ++k)
                            saetze.push_back(saetze[i]);
                zahl = (int32_t) saetze.size();
                break;
            case 1:
                wie += "record length";
                // Only the stated length changes, not the bytes, so a reader that believes it
                // looks for the next record in the wrong place.
                for (auto& e : saetze)
                    laengen.push_back(z() % 3 == 0 ? extremInt(z) : (int32_t) e.bytes.size());
                break;
            case 2:
                wie += "record count";
                zahl = extremInt(z);
                break;
            default:
                wie += "tail: ";
                rohMutieren(rest, z, wie);
                break;
        }
    }
    vyxtest::ChunkBauer c;
    c.tag("VOMN").i32(1).i32(zahl);
    for (size_t i = 0; i < saetze.size(); ++i)
    {
        c.text(saetze[i].kennung).i32(i < laengen.size() ? laengen[i] : (int32_t) saetze[i].bytes.size());
        c.bytes(saetze[i].bytes);
    }
    return c.bytes(rest).b;
}

} // namespace vyxsoak
