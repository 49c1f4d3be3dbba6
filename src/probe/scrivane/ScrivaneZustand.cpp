// The state text of an edited table: a head line, the mask and every column that differs
// from the factory sound the table was made from, values as float bit patterns.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include "ScrivaneImpl.h"
#include "ScrivaneParameter.h"
#include "SpektrumGeneratoren.h"
#include "modul/TextZahl.h"

namespace vyxquib
{
namespace
{
constexpr std::string_view kopf = "VYXSC1 ";

// Writes a blank and eight digits, highest four bits first, so 1.0f becomes " 3f800000". The bit
// pattern brings back exactly the same float, which a rounded decimal might not.
void hexAnhaengen(std::string& aus, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    char puffer[9];
    static const char* ziffern = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) puffer[i] = ziffern[(bits >> (28 - 4 * i)) & 0xf];
    aus += ' ';
    aus.append(puffer, 8);
}

// The blank-separated words of s.
std::vector<std::string_view> worte(std::string_view s)
{
    std::vector<std::string_view> w;
    size_t a = 0;
    while (a < s.size())
    {
        while (a < s.size() && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
        size_t e = a;
        while (e < s.size() && s[e] != ' ' && s[e] != '\t' && s[e] != '\r') ++e;
        if (e > a) w.push_back(s.substr(a, e - a));
        a = e;
    }
    return w;
}

// A word as a float's bit pattern in hex; what cannot be read gives 0.
float hexFloat(std::string_view w)
{
    // Reading stops at the first character that is no hex digit and keeps what came before; a
    // number too large for 32 bits counts as unreadable.
    uint32_t bits = 0;
    if (std::from_chars(w.data(), w.data() + w.size(), bits, 16).ec != std::errc()) return 0.0f;
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Accepts whole numbers up to 1e9 in size. The range is tested before the cast, so the cast cannot
// overflow, and NaN fails the comparison with its floor.
bool ganzLesen(std::string_view w, long long& aus)
{
    double d;
    if (!zahlLesen(w, d) || d != std::floor(d) || std::fabs(d) > 1e9) return false;
    aus = (long long) d;
    return true;
}
} // namespace

void ScrivaneImpl::zustandText(std::string& aus)
{
    aus.clear();
    std::lock_guard<std::mutex> l(sperre);
    ausstehendesWerk();
    // An unedited table gives an empty text, which zustandLaden ignores because the head is
    // missing.
    if (!bearbeitet) return;
    auto werk = std::make_unique<ZellTabelle>();
    const int nf = werkAufbauen(*werk, werkGeladen).rahmen;
    char puffer[40];
    aus.append(kopf);
    // The head holds sound, frame count, frame length and example index, such as "VYXSC1 12 128 25
    // -1". to_chars writes the shortest form that reads back as the same double.
    aus += std::to_string(werkGeladen) + ' ' + std::to_string(rahmen) + ' ';
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, rahmenMs);
    aus.append(puffer, r.ptr);
    aus += ' ' + std::to_string(beispiel) + "\nM";
    for (float m : tabelle->maske) hexAnhaengen(aus, m);
    aus += '\n';
    for (int id = 0; id < spaltenZahl; ++id)
    {
        // The id packs table, plane and cell as 64 * t + 32 * art + p: id 101 is table 1, plane 1,
        // cell 5. zustandLaden unpacks it the same way, so both must change together.
        const int t = id / 64, art = (id / 32) % 2, p = id % 32;
        const float* s = tabelle->spalte(t, art, p);
        const float* w = werk->spalte(t, art, p);
        // With another frame count the columns cannot be compared frame by frame, so all of them
        // are written. Otherwise the first frame whose bits differ decides. Frames of one column
        // lie zellZahl floats apart.
        bool schreiben = rahmen != nf;
        for (int f = 0; f < rahmen && !schreiben; ++f) schreiben = std::memcmp(&s[f * zellZahl], &w[f * zellZahl], 4) != 0;
        if (!schreiben) continue;
        aus += "R " + std::to_string(id);
        for (int f = 0; f < rahmen; ++f) hexAnhaengen(aus, s[f * zellZahl]);
        aus += '\n';
    }
}

void ScrivaneImpl::zustandLaden(const std::string& text)
{
    if (text.size() < kopf.size() || text.compare(0, kopf.size(), kopf) != 0) return;
    const std::string_view alles(text);
    const size_t zeilenEnde = std::min(alles.find('\n'), alles.size());
    const auto k = worte(alles.substr(kopf.size(), zeilenEnde - kopf.size()));
    long long w = -1, n = 0, b = -1;
    double ms = 0;
    // The whole head is checked before the lock is taken and before anything is stored, so a bad
    // head leaves the present state as it was.
    if (k.size() < 4 || !ganzLesen(k[0], w) || !ganzLesen(k[1], n) || !zahlLesen(k[2], ms) || !ganzLesen(k[3], b)) return;
    // A frame length that is not positive and finite would stall or race the playhead.
    if (w < 0 || w >= scrivaneWerke || n < 1 || n > rahmenMax || !(ms > 0)) return;

    std::lock_guard<std::mutex> l(sperre);
    werkWunsch.store(-1);
    // The text holds just the columns that differ, so the factory sound has to be in place before
    // the lines below overwrite parts of it. The frame count and length from the head follow for
    // the same reason.
    werkLaden((int) w);
    werte[spWerk].store((float) w, std::memory_order_relaxed);
    rahmen = (int) n;
    rahmenMs = ms;
    beispiel = (int) std::clamp(b, -1LL, 9LL);
    tabelle->leeren(0, rahmen);
    tabelle->leeren(1, rahmen);

    size_t a = zeilenEnde + 1;
    while (a < alles.size())
    {
        const size_t e = std::min(alles.find('\n', a), alles.size());
        const std::string_view zeile = alles.substr(a, e - a);
        a = e + 1;
        if (zeile.size() >= 2 && zeile[0] == 'M' && zeile[1] == ' ')
        {
            const auto z = worte(zeile.substr(2));
            for (int p = 0; p < zellZahl; ++p)
            {
                // Cells without a word get 0, as do negative and non-finite values; larger ones
                // are cut to 1.
                const float v = p < (int) z.size() ? hexFloat(z[(size_t) p]) : 0.0f;
                tabelle->maske[p] = std::isfinite(v) && v >= 0 ? std::min(v, 1.0f) : 0.0f;
            }
        }
        else if (zeile.size() >= 2 && zeile[0] == 'R' && zeile[1] == ' ')
        {
            const auto z = worte(zeile.substr(2));
            long long id = -1;
            // A line with an unusable id is passed over and the reading goes on with the next one.
            if (z.empty() || !ganzLesen(z[0], id) || id < 0 || id >= spaltenZahl) continue;
            const int art = ((int) id / 32) % 2;
            float* s = tabelle->spalte((int) id / 64, art, (int) id % 32);
            // Values stay in their plane's range, so no text can drive a partial out of bounds.
            const float hoch = art ? 64.0f : 1.0f;
            for (int f = 0; f < rahmen; ++f)
            {
                // Word 0 is the id, so frame f stands at word f + 1. With two frames, "R 5
                // 3f800000" sets 1 in the first and 0 in the second.
                const float v = f + 1 < (int) z.size() ? hexFloat(z[(size_t) f + 1]) : 0.0f;
                s[f * zellZahl] = std::isfinite(v) ? std::clamp(v, 0.0f, hoch) : 0.0f;
            }
        }
    }
    alleMarkieren();
    geaendert();
}

} // namespace vyxquib
