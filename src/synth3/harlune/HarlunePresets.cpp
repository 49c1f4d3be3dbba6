/*
 * Expands two texts compiled into the program into complete preset rows, once, when a getter is
 * first called. The measured rows are read first, because a preset whose last field is resynth
 * takes its table from them; other presets start from the table defaults and change them with
 * short formula settings. What cannot be read is noted in an error list: a bad setting leaves the
 * row in place, while a line with wrong fields or visible values is dropped. The getters then only
 * read the finished list.
 */
#include "HarlunePresets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <string_view>
#include "HarluneParameter.h"
#include "modul/PresetText.h"
#include "synth3/gemeinsam/TextTeile.h"

namespace vyxquib
{
namespace
{
const char* const presetText =
#include "HarlunePresets.inc"
    ;
// The included text is a raw string literal complete with its quotes, as harluneResynthText()
// returns it.
const char* const resynthText =
#include "HarluneResynth.inc"
    ;

using Tabelle = std::array<float, harluneTabelle>;

bool zahlen(std::string_view s, std::vector<double>& aus)
{
    aus.clear();
    for (auto t : teile(s, ','))
    {
        double x;
        if (!zahlLesen(t, x)) return false;
        aus.push_back(x);
    }
    return true;
}

// Semitone step of the formant curve for a frequency (step 70 is 440 Hz).
double stufeVon(double hz) { return 12 * std::log2(hz / 440) + 70; }

// One "form=arguments" setting over the entries e[0 .. laenge) of a family.
bool formAnwenden(std::string_view text, float* e, int laenge)
{
    // A leading sign says how new values meet the old: + adds, * multiplies, ~ or no sign
    // replaces. In p1:*odd=1 the sign is *, the form odd and the argument 1. Every refusal returns
    // before the last loop, so e is then unchanged.
    char art = ' ';
    if (!text.empty() && (text[0] == '+' || text[0] == '*' || text[0] == '~'))
    {
        art = text[0];
        text.remove_prefix(1);
    }
    const size_t gl = text.find('=');
    if (gl == std::string_view::npos) return false;
    const std::string_view form = text.substr(0, gl);
    std::vector<double> v;
    if (!zahlen(text.substr(gl + 1), v) || v.empty()) return false;
    // Only the formant family has 128 entries, so the length decides which forms are allowed; all
    // serves both kinds.
    const bool formant = laenge == 128;
    double neu[128];
    bool gesetzt[128];
    std::fill(gesetzt, gesetzt + laenge, true);
    const auto jede = [&](auto f) { for (int i = 0; i < laenge; ++i) neu[i] = f(i + 1.0, (double) i); };

    // exp=6 gives the default curve of soft and pow=1 that of loud. The test v[0] > 0 keeps exp
    // from dividing by zero.
    if (form == "all" && v.size() == 1) jede([&](double, double) { return v[0]; });
    else if (!formant && form == "exp" && v.size() == 1 && v[0] > 0) jede([&](double n, double) { return std::exp(-(n - 1) / v[0]) / n; });
    else if (!formant && form == "pow" && v.size() == 1) jede([&](double n, double) { return std::pow(n, -v[0]); });
    else if (!formant && form == "odd" && v.size() == 1) jede([&](double n, double) { return std::fmod(n, 2) == 1 ? std::pow(n, -v[0]) : 0.0; });
    else if (!formant && form == "hohl" && v.size() == 2)
        jede([&](double n, double) { return (std::fmod(n, 2) == 1 ? 1.0 : v[1]) * std::pow(n, -v[0]); });
    else if (!formant && form == "pn" && v.size() == 2) jede([&](double n, double) { return v[0] * std::pow(n, v[1]); });
    else if (!formant && form == "jede" && v.size() == 2 && v[0] >= 1)
    {
        const int m = (int) v[0];
        for (int i = 0; i < laenge; ++i)
        {
            // Only multiples of m are changed: jede=3,0 silences harmonics 3, 6 and so on up to 63
            // and leaves the others.
            gesetzt[i] = (i + 1) % m == 0;
            neu[i] = v[1];
        }
        if (art == ' ') art = '~';
    }
    else if (formant && form == "vokal" && v.size() == 3)
    {
        const double s[3] = {stufeVon(v[0]), stufeVon(v[1]), stufeVon(v[2])}, h[3] = {1, 0.7, 0.4};
        jede([&](double, double j) {
            // The floor of 0.12 remains far from the peaks, and each peak falls to about 37 % of
            // its height 3.5 steps away. A frequency of 880 Hz lies at step 82.
            double g = 0.12;
            for (int k = 0; k < 3; ++k) g += h[k] * std::exp(-std::pow((j - s[k]) / 3.5, 2));
            return g;
        });
    }
    else if (formant && form == "kipp" && v.size() == 2) jede([&](double, double j) { return std::max(0.0, v[0] + v[1] * (j - 70) / 57); });
    else if (formant && form == "buckel" && v.size() == 3 && v[1] > 0)
    {
        const double s = stufeVon(v[0]);
        jede([&](double, double j) { return v[2] * std::exp(-std::pow((j - s) / v[1], 2)); });
    }
    else if (!formant && form.find_first_not_of("0123456789,-") == std::string_view::npos)
    {
        // A list of harmonics (1-based, with ranges) taking the values in order.
        std::vector<int> ks;
        // For 1-3,5=1,0.5,0.3,0.2 this collects the indices 0, 1, 2 and 4, which then pair with
        // the four values; a differing count is refused.
        for (auto t : teile(form, ','))
        {
            const size_t d = t.find('-');
            double a, b;
            if (d == std::string_view::npos) { if (!zahlLesen(t, a)) return false; b = a; }
            else if (!zahlLesen(t.substr(0, d), a) || !zahlLesen(t.substr(d + 1), b)) return false;
            for (int k = (int) a; k <= (int) b; ++k)
            {
                if (k < 1 || k > laenge) return false;
                ks.push_back(k - 1);
            }
        }
        if (ks.size() != v.size()) return false;
        std::fill(neu, neu + laenge, 0.0);
        // Without a sign the unlisted entries become 0. With +, * or ~ they keep their old values.
        std::fill(gesetzt, gesetzt + laenge, art == ' ');
        for (size_t i = 0; i < ks.size(); ++i)
        {
            // A harmonic listed twice takes its last value, also with +, since neu is overwritten
            // and not summed.
            neu[ks[i]] = v[i];
            gesetzt[ks[i]] = true;
        }
    }
    else return false;

    for (int i = 0; i < laenge; ++i)
    {
        if (!gesetzt[i]) continue;
        if (art == '+') e[i] = (float) (e[i] + neu[i]);
        else if (art == '*') e[i] = (float) (e[i] * neu[i]);
        else e[i] = (float) neu[i];
    }
    return true;
}

int familie(std::string_view name)
{
    for (int f = 0; f < harluneFamilien; ++f)
        if (name == harluneFamilienName(f)) return f;
    return -1;
}

// The table field of a row: settings over the table defaults, with p1 .. p4 at 0.
bool tabelleLesen(std::string_view feld, Tabelle& t, std::vector<std::string>& fehler, std::string_view name)
{
    // The caller passes an uninitialised table, so all entries are set before any setting is
    // applied.
    for (int k = 0; k < harluneTabelle; ++k) t[(size_t) k] = harluneZeile(harluneSichtbar + k)->standard;
    std::fill(t.begin() + tfP1, t.begin() + tfAtkT, 0.0f);
    bool gut = true;
    // Settings work from left to right on the result so far: p1:pow=1 p1:*jede=2,0 first writes 1
    // / n and then zeroes the even harmonics.
    for (auto tok : teile(feld, ' '))
    {
        if (tok.empty()) continue;
        const size_t dp = tok.find(':');
        bool ok = dp != std::string_view::npos;
        if (ok)
            for (auto fn : teile(tok.substr(0, dp), ','))
            {
                const int f = familie(fn);
                // After the first failure the remaining families of the setting are skipped, while
                // those before it stay changed.
                ok = ok && f >= 0 && formAnwenden(tok.substr(dp + 1), t.data() + harluneFamilienAnfang(f), harluneFamilienLaenge(f));
            }
        if (!ok)
        {
            fehler.push_back(std::string(name) + ": " + std::string(tok));
            gut = false;
        }
    }
    return gut;
}

struct Gemessen
{
    float oktave = 0, gain = 0;
    Tabelle t{};
    int familien = 0;   // families read; 14 when complete
};

// The measured rows: "name | key | values", key octave, gain or a family name.
void resynthLesen(std::deque<std::pair<std::string, Gemessen>>& aus, std::vector<std::string>& fehler)
{
    for (auto zeile : teile(resynthText, '\n'))
    {
        if (zeile.empty() || zeile.front() == '#') continue;
        const auto f = teile(zeile, '|');
        if (f.size() != 3) { fehler.emplace_back(zeile.substr(0, 60)); continue; }
        auto it = std::find_if(aus.begin(), aus.end(), [&](const auto& p) { return p.first == f[0]; });
        if (it == aus.end()) it = aus.insert(aus.end(), {std::string(f[0]), Gemessen{}});
        Gemessen& g = it->second;
        std::vector<double> v;
        bool ok = true;
        for (auto t : teile(f[2], ' '))
        {
            double x;
            if (t.empty()) continue;
            if (!zahlLesen(t, x)) ok = false;
            v.push_back(x);
        }
        const int fam = familie(f[1]);
        if (ok && f[1] == "octave" && v.size() == 1) g.oktave = (float) v[0];
        else if (ok && f[1] == "gain" && v.size() == 1) g.gain = (float) v[0];
        else if (ok && fam >= 0 && (int) v.size() == harluneFamilienLaenge(fam))
        {
            for (size_t i = 0; i < v.size(); ++i) g.t[(size_t) harluneFamilienAnfang(fam) + i] = (float) v[i];
            // A rejected row is not counted, which is how Liste() notices an incomplete set.
            ++g.familien;
        }
        else fehler.push_back(std::string(f[0]) + ": " + std::string(f[1]));
    }
}

// zeilen holds bare pointers into texte, werte and tabellen, so these must not change after the
// constructor, and the object must not be copied. texte has three entries for each preset; the
// other containers of preset data have one.
struct Liste
{
    std::deque<std::string> texte;
    std::deque<std::array<float, harlunePresetWerte>> werte;
    std::deque<Tabelle> tabellen;
    std::vector<PresetInfoZusatz> zeilen;
    std::vector<bool> entworfen;
    std::vector<std::string> fehler;

    Liste()
    {
        ParamInfo sichtbar[harluneSichtbar];
        // PresetText takes an array of ParamInfo, but the rows are larger ParamZeile objects, so
        // their ParamInfo parts are copied side by side.
        for (int i = 0; i < harluneSichtbar; ++i) sichtbar[i] = *harluneZeile(i);
        std::deque<std::pair<std::string, Gemessen>> gemessen;
        resynthLesen(gemessen, fehler);
        for (auto zeile : teile(presetText, '\n'))
        {
            if (zeile.empty() || zeile.front() == '#') continue;
            const auto f = teile(zeile, '|');
            // The fields are name, category, given or designed, description, visible values and
            // table settings.
            if (f.size() != 6 || (f[2] != "given" && f[2] != "designed"))
            {
                fehler.emplace_back(zeile.substr(0, 60));
                continue;
            }
            const std::string kopf = std::string(f[0]) + "|" + std::string(f[1]) + "|" + std::string(f[3]) + "|" + std::string(f[4]);
            const PresetText sicht(kopf, sichtbar, harluneSichtbar, harlunePresetWerte, harlunePresetWerte);
            if (sicht.zeilen() != 1)
            {
                fehler.push_back(std::string(f[0]) + ": visible values");
                continue;
            }
            std::array<float, harlunePresetWerte> w;
            std::copy(sicht.info(0)->werte, sicht.info(0)->werte + harlunePresetWerte, w.begin());
            Tabelle t;
            if (f[5] == "resynth")
            {
                // Defaults go in first, so a preset without a complete measured table is reported
                // but still has a defined one.
                tabelleLesen("", t, fehler, f[0]);
                auto it = std::find_if(gemessen.begin(), gemessen.end(), [&](const auto& p) { return p.first == f[0]; });
                if (it == gemessen.end() || it->second.familien != harluneFamilien)
                    fehler.push_back(std::string(f[0]) + ": no measured table");
                else
                {
                    t = it->second.t;
                    // The measured octave replaces the row's own, while the gain is added: -3 in
                    // the row and 2 measured give -1.
                    w[hpOctave] = it->second.oktave;
                    w[hpGain] += it->second.gain;
                }
            }
            else tabelleLesen(f[5], t, fehler, f[0]);
            for (int k = 0; k < harluneTabelle; ++k)
            {
                const ParamInfo* z = harluneZeile(harluneSichtbar + k);
                // NaN would pass through clamp, so non-finite values are replaced by the default
                // instead.
                t[(size_t) k] = std::isfinite(t[(size_t) k]) ? std::clamp(t[(size_t) k], z->min, z->max) : z->standard;
            }
            // Name, category and description end up at 3 * i to 3 * i + 2. Rejected lines have
            // left the loop before any push, so the containers stay in step.
            for (int i = 0; i < 3; ++i) texte.emplace_back(f[i == 0 ? 0 : (i == 1 ? 1 : 3)]);
            werte.push_back(w);
            tabellen.push_back(t);
            entworfen.push_back(f[2] == "designed");
        }
        // Pointers are taken only now that the containers have their final size.
        for (size_t i = 0; i < werte.size(); ++i)
        {
            PresetInfoZusatz z;
            z.name = texte[3 * i].c_str();
            z.kategorie = texte[3 * i + 1].c_str();
            z.beschreibung = texte[3 * i + 2].c_str();
            z.werte = werte[i].data();
            z.anzahl = harlunePresetWerte;
            z.zusatzWerte = tabellen[i].data();
            z.zusatzAnzahl = harluneTabelle;
            zeilen.push_back(z);
        }
    }
};

const Liste& liste()
{
    // Built by the first caller while other threads wait; pointers handed out from it hold until
    // the program exits.
    static const Liste l;
    return l;
}
} // namespace

int harlunePresetZahl() { return (int) liste().zeilen.size(); }

const PresetInfoZusatz* harlunePreset(int row)
{
    const Liste& l = liste();
    if (row < 0 || row >= (int) l.zeilen.size()) return nullptr;
    return &l.zeilen[(size_t) row];
}

bool harlunePresetEntworfen(int row)
{
    const Liste& l = liste();
    return row >= 0 && row < (int) l.entworfen.size() && l.entworfen[(size_t) row];
}

const std::vector<std::string>& harlunePresetFehler() { return liste().fehler; }

} // namespace vyxquib
