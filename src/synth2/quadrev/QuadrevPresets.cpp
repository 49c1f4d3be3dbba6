/*
 * Parses the preset text on first use and serves the result by row number. Each usable line is cut
 * at the bars into name, category, description and settings; its values start as the table
 * defaults and the settings overwrite them from left to right. Lines first become temporary
 * records, then texts and values move into their final vectors, and only then are the PresetInfo
 * entries built, because these point into both. The accessors share that one list, which does not
 * change after construction.
 */
#include "QuadrevPresets.h"
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>
#include "QuadrevParameter.h"
#include "modul/TextZahl.h"

namespace vyxquib
{
namespace
{
// name | category | description | settings over the defaults
//   id=value            a sound or voice row
//   fam,fam:k,k-k=v,v   listed slots take the values in order, every other slot is 0
//   fam:all=v           every slot
//   fam:lin=a,b         slot k = a + b*k
//   fam:pow=e,lo,hi     slot k = k^e for lo <= k <= hi, else 0
//   fam:exp=tau         slot k = e^(-(k-1)/tau) / k (0 for k = 0)
//   fam:odd=e           odd slots k^e, even slots 0
const char* const presetText =
#include "QuadrevPresets.inc"
    ;

// Splits at every c and keeps empty pieces: "a,,b" gives three, and an empty input gives one empty
// piece. The pieces are views, so the text behind s must outlive them.
std::vector<std::string_view> teile(std::string_view s, char c)
{
    std::vector<std::string_view> r;
    size_t a = 0;
    while (true)
    {
        const size_t b = s.find(c, a);
        r.push_back(s.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a));
        if (b == std::string_view::npos) break;
        a = b + 1;
    }
    return r;
}


// Turns a family name into its QuadrevFamilie index, or -1 when no name matches exactly.
int familie(std::string_view n)
{
    for (int f = 0; f < qfAnzahl; ++f)
        if (n == quadrevFamilienName(f)) return f;
    return -1;
}

// Stops at the first piece that is not a number, leaving aus with those read before it, so the
// result counts only when this returns true.
bool zahlen(std::string_view s, std::vector<double>& aus)
{
    aus.clear();
    for (auto t : teile(s, ','))
    {
        double x;
        if (!zahlLesen(trimmen(t), x)) return false;
        aus.push_back(x);
    }
    return true;
}

// One family setting into 64 slot values.
bool familieLesen(std::string_view text, double* slot)
{
    // Each failing path returns before slot is written. A keyword with the wrong number of values
    // is not rejected at once but falls through to the slot list reading below.
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view links = text.substr(0, eq), rechts = text.substr(eq + 1);
    std::vector<double> v;
    if (!zahlen(rechts, v)) return false;
    if (links == "all" && v.size() == 1) { for (int k = 0; k < 64; ++k) slot[k] = v[0]; return true; }
    if (links == "lin" && v.size() == 2) { for (int k = 0; k < 64; ++k) slot[k] = v[0] + v[1] * k; return true; }
    if (links == "exp" && v.size() == 1 && v[0] > 0)
    {
        // With tau = 3, slot 4 gets e^(-1) / 4, about 0.092, the same curve as the default of p1.
        for (int k = 0; k < 64; ++k) slot[k] = k == 0 ? 0.0 : std::exp(-(k - 1) / v[0]) / k;
        return true;
    }
    if (links == "pow" && v.size() == 3)
    {
        // The k >= 1 test keeps slot 0 at 0 even when lo is 0, where a negative exponent would
        // give infinity. For -1,1,8 slot 8 gets 0.125 and slot 9 gets 0.
        for (int k = 0; k < 64; ++k) slot[k] = (k >= 1 && k >= v[1] && k <= v[2]) ? std::pow((double) k, v[0]) : 0.0;
        return true;
    }
    if (links == "odd" && v.size() == 1)
    {
        for (int k = 0; k < 64; ++k) slot[k] = (k % 2 == 1) ? std::pow((double) k, v[0]) : 0.0;
        return true;
    }
    std::vector<int> ks;
    for (auto t : teile(links, ','))
    {
        const size_t d = t.find('-');
        double a, b;
        // A single number is treated as a range of one slot.
        if (d == std::string_view::npos) { if (!zahlLesen(t, a)) return false; b = a; }
        else if (!zahlLesen(t.substr(0, d), a) || !zahlLesen(t.substr(d + 1), b)) return false;
        for (int k = (int) a; k <= (int) b; ++k)
        {
            if (k < 0 || k > 63) return false;
            ks.push_back(k);
        }
    }
    // Ranges count slot by slot: "1,4-6" names four slots and needs four values.
    if (ks.size() != v.size()) return false;
    for (int k = 0; k < 64; ++k) slot[k] = 0.0;
    // Values pair with slots in written order, so a slot named twice keeps the later value.
    for (size_t i = 0; i < ks.size(); ++i) slot[ks[i]] = v[i];
    return true;
}

// The infos point into texte and werte, so neither may change once infos is filled.
struct Liste
{
    std::vector<std::string> texte;
    std::vector<std::vector<float>> werte;
    std::vector<PresetInfo> infos;
    // Counts lines, not settings: a line with three unreadable settings adds one.
    int fehler = 0;

    Liste()
    {
        const QuadrevParam* t = quadrevParameter();
        std::vector<std::string_view> zeilen = teile(presetText, '\n');
        struct Roh { std::string_view name, kat, besch; std::vector<float> w; };
        std::vector<Roh> roh;
        for (auto z : zeilen)
        {
            z = trimmen(z);
            if (z.empty() || z.front() == '#') continue;
            auto f = teile(z, '|');
            // A line without exactly three bars is dropped; one with a bad setting further down is
            // still kept, with its readable settings applied.
            if (f.size() != 4) { ++fehler; continue; }
            Roh r{trimmen(f[0]), trimmen(f[1]), trimmen(f[2]), {}};
            r.w.resize(quadrevPresetWerte);
            for (int i = 0; i < quadrevPresetWerte; ++i) r.w[(size_t) i] = t[i].standard;
            bool gut = true;
            for (auto tok : teile(trimmen(f[3]), ' '))
            {
                tok = trimmen(tok);
                // Repeated blanks between settings produce empty pieces.
                if (tok.empty()) continue;
                const size_t c = tok.find(':');
                // A colon marks a family setting; without one the token must be id=value for a
                // front row.
                if (c != std::string_view::npos)
                {
                    double slot[64];
                    if (!familieLesen(tok.substr(c + 1), slot)) { gut = false; continue; }
                    for (auto fn : teile(tok.substr(0, c), ','))
                    {
                        const int fam = familie(fn);
                        if (fam < 0) { gut = false; continue; }
                        // "soft,loud:exp=6" is read once and copied to rows 37-100 and 101-164.
                        for (int k = 0; k < 64; ++k) r.w[(size_t) (quadrevZellenAnfang + 64 * fam + k)] = (float) slot[k];
                    }
                    continue;
                }
                const size_t e = tok.find('=');
                double x;
                int row = -1;
                if (e != std::string_view::npos)
                    for (int i = 0; i < quadrevZellenAnfang; ++i)
                        if (tok.substr(0, e) == t[i].id) row = i;
                // Without an equals sign row stays -1, so the number is not read at all.
                if (row < 0 || !zahlLesen(tok.substr(e + 1), x)) { gut = false; continue; }
                r.w[(size_t) row] = (float) x;
            }
            if (!gut) ++fehler;
            roh.push_back(std::move(r));
        }
        texte.reserve(roh.size() * 3);
        for (auto& r : roh)
        {
            texte.emplace_back(r.name);
            texte.emplace_back(r.kat);
            texte.emplace_back(r.besch);
            werte.push_back(std::move(r.w));
        }
        // Runs only after texte is complete: a short string may hold its characters inside the
        // object, so a vector growing later could leave c_str() pointers dangling.
        for (size_t i = 0; i < werte.size(); ++i)
            infos.push_back({texte[3 * i].c_str(), texte[3 * i + 1].c_str(), texte[3 * i + 2].c_str(),
                             werte[i].data(), quadrevPresetWerte});
    }
};

const Liste& liste()
{
    static const Liste l;
    return l;
}
} // namespace

int quadrevPresetZahl() { return (int) liste().infos.size(); }

const PresetInfo* quadrevPreset(int row)
{
    const Liste& l = liste();
    if (row < 0 || row >= (int) l.infos.size()) return nullptr;
    return &l.infos[(size_t) row];
}

int quadrevPresetFehler() { return liste().fehler; }

} // namespace vyxquib
