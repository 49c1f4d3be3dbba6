// Writes amdrel's data file (amdrel_daten.json): the parameter table, the scale library
// read from data/skalen.tsv, the chord library computed here over a pool of chord families
// snapped onto every scale, and the factory presets read from their designed table.
//
//   vyx-amdrel-daten <skalen.tsv> <amdrel_presets.tsv> <out file>
//
// Everything the script reads comes from this one file, so the chord library, the
// category texts and the preset values are data the build makes, not code.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "../skalentsv/SkalenTsv.h"

using namespace vyxskalen;

namespace
{
struct Param
{
    std::string id, name;
    double min, max, start;
    int typ;   // 0 continuous, 1 integer, 2 list
    std::vector<std::string> werte;
};

// ---- parameters -----------------------------------------------------------------------

std::vector<Param> parameter()
{
    std::vector<Param> v;
    const std::vector<std::string> aus = {"off", "on"};
    auto liste = [&](std::string id, std::string name, std::vector<std::string> w, double start, double min = 0) {
        const double max = min + static_cast<double>(w.size()) - 1;
        v.push_back({std::move(id), std::move(name), min, max, start, 2, std::move(w)});
    };
    auto ganz = [&](std::string id, std::string name, double min, double max, double start) {
        v.push_back({std::move(id), std::move(name), min, max, start, 1, {}});
    };
    auto stetig = [&](std::string id, std::string name, double min, double max, double start) {
        v.push_back({std::move(id), std::move(name), min, max, start, 0, {}});
    };
    auto s = [](int n, const char* k) { return "s" + std::to_string(n) + "_" + k; };
    auto sn = [](int n, const char* k) { return "Step " + std::to_string(n) + " " + k; };

    liste("g_uebergang", "Transition", {"off", "1 bar", "2 bars", "4 bars", "8 bars", "next bar"}, 0);
    liste("g_bend", "Bend Range", {"12 st", "24 st", "48 st", "96 st"}, 2);
    ganz("a_len", "Steps", 1, 16, 4);
    liste("a_teiler", "Pulse", {"1/4", "1/8", "1/16", "1/32"}, 2);
    ganz("a_sprung", "Stacking", 1, 4, 2);
    ganz("a_stufn", "Notes per Chord", 2, 6, 3);
    liste("a_ordnung", "Order", {"Forward", "Brownian", "Shuffle", "Chance"}, 0);
    ganz("a_swing", "Swing", 50, 78, 50);
    liste("a_akkuzufall", "Accumulator Random", aus, 0);
    ganz("a_weite", "Range", 1, 24, 7);
    ganz("a_dichte", "Density", 0, 100, 60);
    for (int n = 1; n <= 16; ++n)
        ganz(s(n, "stufe"), sn(n, "Degree"), -24, 36, 0);
    for (int n = 1; n <= 16; ++n)
    {
        ganz(s(n, "sprung"), sn(n, "Stacking"), 0, 4, 0);
        ganz(s(n, "stufn"), sn(n, "Notes"), 0, 6, 0);
    }
    for (int n = 1; n <= 16; ++n)
    {
        for (int k = 1; k <= 5; ++k)
            stetig(s(n, ("kc" + std::to_string(k)).c_str()), sn(n, ("Tile Note " + std::to_string(k)).c_str()), 0,
                   4800, 0);
        stetig(s(n, "kper"), sn(n, "Tile Period"), 0, 4800, 0);
    }
    for (int n = 1; n <= 16; ++n) ganz(s(n, "okt"), sn(n, "Octave"), -2, 2, 0);
    for (int n = 1; n <= 16; ++n) ganz(s(n, "umk"), sn(n, "Inversion"), 0, 3, 0);
    for (int n = 1; n <= 16; ++n) ganz(s(n, "vel"), sn(n, "Velocity"), 1, 127, 100);
    for (int n = 1; n <= 16; ++n) ganz(s(n, "pulse"), sn(n, "Pulse"), 1, 8, 1);
    for (int n = 1; n <= 16; ++n) liste(s(n, "gate"), sn(n, "Gate Type"), {"Rest", "Single", "Hold", "Multi", "Poly"}, 2);
    for (int n = 1; n <= 16; ++n) ganz(s(n, "ratchet"), sn(n, "Ratchet"), 1, 4, 1);
    for (int n = 1; n <= 16; ++n) ganz(s(n, "chance"), sn(n, "Random"), 0, 100, 100);
    for (int n = 1; n <= 16; ++n) ganz(s(n, "akku"), sn(n, "Accumulator"), -12, 12, 0);
    for (int n = 1; n <= 16; ++n)
    {
        liste(s(n, "slide"), sn(n, "Slide"), aus, 0);
        liste(s(n, "skip"), sn(n, "Skip"), aus, 0);
    }
    liste("g_root", "Root", {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}, 0);
    ganz("g_okt", "Octave", 0, 8, 3);
    liste("f_an", "Scale Seq On", aus, 0);
    ganz("f_len", "Scale Seq Steps", 1, 8, 1);
    for (int n = 1; n <= 8; ++n)
    {
        const std::string f = "f" + std::to_string(n), fn = "Scale Seq " + std::to_string(n);
        stetig(f + "_skala", fn + " Scale", 0, 408, 0);
        ganz(f + "_root", fn + " Root", 0, 11, 0);
        ganz(f + "_takte", fn + " Bars", 1, 16, 4);
    }
    liste("g_sync", "Link", {"off", "both", "follow", "lead"}, 3);
    liste("g_vleiter", "Scale to VYX", aus, 0);
    liste("g_schraeg", "Include Slanted Chords", aus, 0);
    liste("g_lock_ton", "Lock Key", aus, 0);
    liste("m1_dest", "Lane 1 Target",
          {"off", "Strange", "Beating", "Stretch", "Spread", "Inversion", "Octave", "Chance", "Velocity", "Ext. (Map)"}, 0);
    ganz("m1_len", "Lane 1 Length", 1, 8, 8);
    ganz("m1_div", "Lane 1 Divider", 1, 64, 1);
    liste("m1_ramp", "Lane 1 Ramp", aus, 0);
    for (int n = 1; n <= 8; ++n)
        ganz("m1s" + std::to_string(n), "Lane 1 Step " + std::to_string(n), -100, 100, 0);
    liste("a_weit", "Wide Voicing", aus, 0);
    liste("a_bass", "Bass", aus, 0);
    ganz("a_spreiz", "Spread", 90, 110, 100);
    ganz("a_schw", "Float", 0, 20, 0);
    liste("a_schwart", "Float Mode", {"Chance", "Double"}, 0);
    ganz("a_faech", "Fan Out", 0, 200, 0);
    ganz("a_leiser", "Softer Upward", 0, 30, 0);
    liste("a_wand", "Drift", {"off", "every bar", "every 2 bars", "every 4 bars", "every 8 bars"}, 0);
    ganz("g_fremd", "Strange", 0, 100, 100);
    stetig("g_skala", "Scale", 0, 408, 0);
    liste("g_leiterwahl", "Scale Picks", {"Degree", "Chord"}, 1);
    liste("g_begleiten", "Accompany Melody", aus, 0);
    liste("a_faechr", "Fan Out Direction", {"up", "down", "back and forth", "Chance"}, 0);
    liste("a_prim", "Prime Limit", {"off", "3", "5", "7", "11", "13"}, 0);
    ganz("a_vmin", "Velocity Min", 1, 127, 60);
    ganz("a_vmax", "Velocity Max", 1, 127, 110);
    liste("g_lock_verbund", "Lock Link", aus, 1);
    liste("a_polytempo", "Poly Tempo", {"1/4", "1/2", "1", "2", "4"}, 2);
    liste("g_stumm", "Mute", aus, 0);
    liste("g_folgen", "Follow Tessick", aus, 1);
    liste("g_lock_folge", "Lock Scale Seq", aus, 0);
    liste("g_lock_toene", "Lock Notes", aus, 0);
    liste("g_lock_rhythmus", "Lock Rhythm", aus, 0);
    liste("g_lock_anschlag", "Lock Velocity", aus, 0);
    liste("g_lock_akkord", "Lock Chords", aus, 0);
    liste("g_lock_mod", "Lock Modulation", aus, 0);
    liste("g_tuning", "Tuning", {"Bend", "MTS synth"}, 0);
    liste("g_qsseen", "Quick Start Seen", aus, 0);
    liste("a_akvon", "Chords From", {"Stages", "Keys", "Bars", "Sections"}, 0);
    liste("a_glatt", "Smooth Voicing", aus, 0);
    ganz("t_len", "Chord Seq Slots", 1, 8, 4);
    const int platz[8] = {0, 5, 3, 4, 0, 5, 3, 4};
    for (int n = 1; n <= 8; ++n)
    {
        ganz("t" + std::to_string(n) + "_platz", "Chord Seq " + std::to_string(n) + " Chord", -24, 36, platz[n - 1]);
        ganz("t" + std::to_string(n) + "_takte", "Chord Seq " + std::to_string(n) + " Bars", 1, 16, 1);
    }
    liste("g_level", "Level", aus, 0);
    return v;
}



// ---- chord library --------------------------------------------------------------------

struct Form
{
    std::string name;   // the family name; just ratios get their deviation added
    std::vector<double> cent;
    double ruhe;        // calm estimate, 0..1 (designed)
    bool verhaeltnis;   // a just ratio chord: named by its deviation
};

double centVon(double r) { return 1200.0 * std::log2(r); }

std::vector<Form> formenPool()
{
    std::vector<Form> p;
    auto tet = [&](const char* n, std::vector<double> st, double ruhe) {
        for (auto& x : st) x *= 100.0;
        p.push_back({std::string(n) + " (12-TET)", st, ruhe, false});
    };
    auto just = [&](const char* n, std::vector<int> r, double ruhe, bool benennen = false) {
        std::vector<double> c;
        for (int x : r) c.push_back(centVon(static_cast<double>(x) / r[0]));
        std::string name = n;
        if (benennen)
        {
            std::string v;
            for (int x : r) v += (v.empty() ? "" : ":") + std::to_string(x);
            name = v;
        }
        p.push_back({name, c, ruhe, benennen});
    };
    just("Major just 4:5:6", {4, 5, 6}, 0.95);
    just("Minor just 10:12:15", {10, 12, 15}, 0.92);
    tet("Major", {0, 4, 7}, 0.94);
    tet("Minor", {0, 3, 7}, 0.9);
    tet("Sus4", {0, 5, 7}, 0.9);
    tet("Sus2", {0, 2, 7}, 0.88);
    just("Sus4 just 6:8:9", {6, 8, 9}, 0.9);
    just("Major just (1. inversion) 3:4:5", {3, 4, 5}, 0.9);
    just("Fifth-second 4:6:9", {4, 6, 9}, 0.86);
    just("Fifth-fourth 2:3:4", {2, 3, 4}, 0.97);
    tet("Diminished", {0, 3, 6}, 0.6);
    tet("Augmented", {0, 4, 8}, 0.55);
    tet("Major · inversion", {0, 3, 8}, 0.88);
    tet("Minor · inversion", {0, 4, 9}, 0.86);
    just("Subminor just 6:7:9", {6, 7, 9}, 0.8);
    just("Supermajor just 14:18:21", {14, 18, 21}, 0.7);
    just("Bohlen-Pierce 3:5:7", {3, 5, 7}, 0.7);
    for (auto r : std::vector<std::vector<int>>{{5, 6, 7}, {7, 9, 11}, {8, 10, 13}, {9, 11, 13}, {6, 7, 8}, {8, 11, 13}})
        just("", r, 0.6, true);
    tet("Major maj7", {0, 4, 7, 11}, 0.82);
    tet("Major7", {0, 4, 7, 10}, 0.8);
    tet("Minor7", {0, 3, 7, 10}, 0.84);
    tet("Minor maj7", {0, 3, 7, 11}, 0.7);
    tet("Half-diminished", {0, 3, 6, 10}, 0.65);
    tet("Diminished7", {0, 3, 6, 9}, 0.55);
    tet("Major6", {0, 4, 7, 9}, 0.85);
    tet("Minor6", {0, 3, 7, 9}, 0.8);
    tet("Minor7 · inversion", {0, 4, 7, 9}, 0.8);
    just("Septimal 4:5:6:7", {4, 5, 6, 7}, 0.85);
    just("", {8, 10, 12, 15}, 0.8, true);
    just("", {10, 12, 15, 18}, 0.78, true);
    tet("Major9", {0, 4, 7, 11, 14}, 0.72);
    tet("Minor9", {0, 3, 7, 10, 14}, 0.74);
    just("", {4, 5, 6, 7, 9}, 0.7, true);
    return p;
}

struct Gefunden
{
    std::string name;
    std::vector<double> cent;   // snapped, from the form's root
    double abw;
    int toene;
    bool terz;
    double ruhe;
    int poolNr;
    int stufe;
};

// Snaps the form onto the scale with its root on degree d: every tone within 15 cents of a
// scale tone (folded over the period); false when one is not.
bool schnappen(const Skala& s, int d, const Form& f, Gefunden& g)
{
    const size_t n = s.cent.size();
    std::vector<double> D = {0.0};
    D.insert(D.end(), s.cent.begin(), s.cent.end() - 1);
    const double basis = D[static_cast<size_t>(d)];
    g.cent.clear();
    g.abw = 0.0;
    for (double c : f.cent)
    {
        const double ziel = basis + c;
        double best = 1e9, bestC = 0.0;
        for (int okt = 0; okt <= 3; ++okt)
            for (size_t k = 0; k < n; ++k)
            {
                const double t = okt * s.periode + D[k];
                if (std::fabs(t - ziel) < best)
                    best = std::fabs(t - ziel), bestC = t;
            }
        if (best > 15.0)
            return false;
        g.abw = std::max(g.abw, best);
        g.cent.push_back(std::round((bestC - basis) * 10.0) / 10.0);
    }
    for (size_t i = 1; i < g.cent.size(); ++i)
        if (g.cent[i] <= g.cent[i - 1] + 1e-9)
            return false;
    return true;
}

std::string formName(const Form& f, const Gefunden& g)
{
    if (!f.verhaeltnis)
        return f.name;
    if (g.abw < 1.0)
        return "Just " + f.name;
    return "≈ " + f.name + " (±" + std::to_string(static_cast<int>(std::lround(g.abw))) + "c)";
}

std::string centText(const std::vector<double>& c)
{
    std::string t;
    for (double x : c) t += (t.empty() ? "" : " ") + zahl(x);
    return t;
}

// Unfamiliarity 0..100 (designed): how far the steps lie from the semitone grid, how far the
// tone count is from seven and the period from the octave.
int fremdheit(const Skala& s)
{
    double a = 0.0;
    for (double c : s.cent) a += std::fabs(c - std::round(c / 100.0) * 100.0);
    a /= static_cast<double>(s.cent.size());
    const double n = static_cast<double>(s.cent.size());
    const double w = a * 1.6 + std::fabs(n - 7.0) * 2.5 + std::fabs(s.periode - 1200.0) / 20.0;
    return std::clamp(static_cast<int>(std::lround(w)), 0, 100);
}

// ---- presets --------------------------------------------------------------------------

struct Preset
{
    std::string name, text;
    std::vector<std::pair<std::string, double>> werte;
};

std::vector<Preset> presetsLesen(const std::string& pfad, const std::vector<Param>& params, bool& gut)
{
    std::map<std::string, const Param*> nachId;
    for (const auto& p : params) nachId[p.id] = &p;
    static const char* stufenKeys[] = {"stufe", "sprung", "stufn", "kc1", "kc2", "kc3", "kc4", "kc5", "kper",
                                       "okt", "umk", "vel", "pulse", "gate", "ratchet", "chance", "akku", "slide",
                                       "skip"};
    std::ifstream in(pfad);
    std::vector<Preset> v;
    std::string zeile;
    int nr = 0;
    while (std::getline(in, zeile))
    {
        ++nr;
        if (zeile.empty() || zeile[0] == '#')
            continue;
        const auto f = teile(zeile, '\t');
        if (f.size() < 3)
        {
            std::cerr << pfad << ":" << nr << ": expected name, text, values\n";
            gut = false;
            continue;
        }
        Preset p{f[0], f[1], {}};
        std::map<std::string, double> w;
        auto setze = [&](const std::string& id, double x) {
            const auto it = nachId.find(id);
            if (it == nachId.end())
            {
                std::cerr << pfad << ":" << nr << ": unknown key " << id << "\n";
                gut = false;
                return;
            }
            w[id] = std::clamp(x, it->second->min, it->second->max);
        };
        for (const auto& eintrag : teile(f[2], ' '))
        {
            if (eintrag.empty())
                continue;
            const auto gl = eintrag.find('=');
            if (gl == std::string::npos)
                continue;
            const std::string k = eintrag.substr(0, gl);
            const auto liste = teile(eintrag.substr(gl + 1), ',');
            bool stufe = false;
            for (const char* sk : stufenKeys)
                if (k == sk)
                    stufe = true;
            if (stufe)
                for (size_t i = 0; i < liste.size() && i < 16; ++i)
                    setze("s" + std::to_string(i + 1) + "_" + k, std::strtod(liste[i].c_str(), nullptr));
            else if (k == "f")
                for (size_t i = 0; i < liste.size() && i < 8; ++i)
                {
                    const auto q = teile(liste[i], ':');
                    const std::string b = "f" + std::to_string(i + 1);
                    if (q.size() >= 3)
                    {
                        setze(b + "_skala", std::strtod(q[0].c_str(), nullptr));
                        setze(b + "_root", std::strtod(q[1].c_str(), nullptr));
                        setze(b + "_takte", std::strtod(q[2].c_str(), nullptr));
                    }
                }
            else if (k == "t")
                for (size_t i = 0; i < liste.size() && i < 8; ++i)
                {
                    const auto q = teile(liste[i], ':');
                    const std::string b = "t" + std::to_string(i + 1);
                    if (q.size() >= 2)
                    {
                        setze(b + "_platz", std::strtod(q[0].c_str(), nullptr));
                        setze(b + "_takte", std::strtod(q[1].c_str(), nullptr));
                    }
                }
            else if (k == "m1")
                for (size_t i = 0; i < liste.size() && i < 8; ++i)
                    setze("m1s" + std::to_string(i + 1), std::strtod(liste[i].c_str(), nullptr));
            else if (!liste.empty())
                setze(k, std::strtod(liste[0].c_str(), nullptr));
        }
        for (const auto& pr : params)
            if (w.count(pr.id))
                p.werte.emplace_back(pr.id, w[pr.id]);
        v.push_back(std::move(p));
    }
    return v;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: vyx-amdrel-daten <skalen.tsv> <amdrel_presets.tsv> <out file>\n";
        return 2;
    }
    const auto params = parameter();
    const auto skalen = skalenLesen(argv[1]);
    bool gut = params.size() == 407 && skalen.size() == 409;
    if (!gut)
        std::cerr << "vyx-amdrel-daten: " << params.size() << " parameters, " << skalen.size() << " scales\n";
    const auto presets = presetsLesen(argv[2], params, gut);
    if (presets.size() != 147)
    {
        std::cerr << "vyx-amdrel-daten: " << presets.size() << " presets, 147 expected\n";
        gut = false;
    }
    if (!gut)
        return 1;

    std::string o = "{\n\"params\":[\n";
    for (size_t i = 0; i < params.size(); ++i)
    {
        const auto& p = params[i];
        o += "{\"id\":" + json(p.id) + ",\"name\":" + json(p.name) + ",\"min\":" + zahl(p.min) + ",\"max\":" +
             zahl(p.max) + ",\"start\":" + zahl(p.start) + ",\"typ\":" + std::to_string(p.typ) + ",\"exp\":1.0";
        if (p.typ == 2)
        {
            o += ",\"enum\":[";
            for (size_t k = 0; k < p.werte.size(); ++k) o += (k ? "," : "") + json(p.werte[k]);
            o += "]";
        }
        o += i + 1 < params.size() ? "},\n" : "}\n";
    }
    o += "],\n\"skalen\":" + skalenJson(skalen) + ",\n";

    // Chord library: each scale's list, forms shared across scales by name and cents.
    const auto pool = formenPool();
    std::vector<std::string> formen;
    std::map<std::string, int> formNr;
    std::vector<std::string> skalenEintraege;
    for (const auto& s : skalen)
    {
        if (s.index == 155 || s.index == 203)
            continue;   // kept without a library entry: degrees only
        const int n = static_cast<int>(s.cent.size());
        std::vector<int> stufen;
        if (n <= 28)
            for (int d = 0; d < n; ++d) stufen.push_back(d);
        else
            for (int k = 0; k < 28; ++k) stufen.push_back(k * n / 28);
        const int kmax = std::max(1, std::min(4, 28 / static_cast<int>(stufen.size())));
        std::string ordnung, kacheln;
        int kachelZahl = 0;
        for (int d : stufen)
        {
            std::vector<Gefunden> kand;
            for (size_t pi = 0; pi < pool.size(); ++pi)
            {
                Gefunden g;
                if (!schnappen(s, d, pool[pi], g))
                    continue;
                g.name = formName(pool[pi], g);
                g.toene = static_cast<int>(g.cent.size());
                g.terz = false;
                for (double c : g.cent) g.terz = g.terz || (c >= 250.0 && c <= 450.0);
                g.ruhe = pool[pi].ruhe;
                g.poolNr = static_cast<int>(pi);
                g.stufe = d;
                kand.push_back(g);
            }
            auto schluessel = [](const Gefunden& g) {
                return std::make_tuple(g.toene, g.terz ? 0 : 1, static_cast<int>(g.abw / 5.0), -g.ruhe, g.poolNr);
            };
            std::stable_sort(kand.begin(), kand.end(),
                             [&](const Gefunden& a, const Gefunden& b) { return schluessel(a) < schluessel(b); });
            // Of forms that land on the same tones the closest fit names them.
            std::vector<Gefunden> einzeln;
            for (const auto& k : kand)
            {
                bool doppelt = false;
                for (const auto& e : einzeln) doppelt = doppelt || e.cent == k.cent;
                if (!doppelt)
                    einzeln.push_back(k);
            }
            kand.swap(einzeln);
            std::vector<Gefunden> wahl;
            for (const auto& k : kand)
                if (k.toene == 3 && static_cast<int>(wahl.size()) < std::max(1, kmax - 1))
                    wahl.push_back(k);
            for (const auto& k : kand)
                if (k.toene >= 4 && static_cast<int>(wahl.size()) < kmax)
                {
                    wahl.push_back(k);
                    break;
                }
            for (const auto& k : kand)
            {
                if (static_cast<int>(wahl.size()) >= kmax)
                    break;
                bool drin = false;
                for (const auto& w : wahl) drin = drin || w.cent == k.cent;
                if (!drin)
                    wahl.push_back(k);
            }
            std::stable_sort(wahl.begin(), wahl.end(),
                             [&](const Gefunden& a, const Gefunden& b) { return schluessel(a) < schluessel(b); });
            for (const auto& w : wahl)
            {
                const std::string text = w.name + "|" + centText(w.cent);
                auto it = formNr.find(text);
                if (it == formNr.end())
                {
                    it = formNr.emplace(text, static_cast<int>(formen.size())).first;
                    formen.push_back(text);
                }
                ordnung += (ordnung.empty() ? "" : ",") + std::to_string(it->second) + ":" + std::to_string(d);
                if (d == 0 && kachelZahl < 4)
                {
                    kacheln += (kacheln.empty() ? "" : ",") + std::to_string(it->second);
                    ++kachelZahl;
                }
            }
        }
        skalenEintraege.push_back(std::to_string(s.index) + "|" + std::to_string(s.kat) + "|" + zahl(s.periode) + "|" +
                                  s.name + "|" + kacheln + "|" + centText(s.cent) + "|" +
                                  std::to_string(fremdheit(s)) + "|" + ordnung);
    }
    auto stuecke = [](const std::vector<std::string>& v, int anzahl) {
        std::vector<std::string> t(static_cast<size_t>(anzahl));
        const size_t je = (v.size() + static_cast<size_t>(anzahl) - 1) / static_cast<size_t>(anzahl);
        for (size_t i = 0; i < v.size(); ++i)
        {
            auto& s = t[std::min(i / std::max<size_t>(je, 1), t.size() - 1)];
            s += (s.empty() ? "" : "¦") + v[i];
        }
        return t;
    };
    std::string kat, katinfo;
    for (int k = 0; k < 11; ++k)
    {
        kat += std::string(k ? "¦" : "") + katNamen[k];
        katinfo += std::string(k ? "¦" : "") + katTexte[k];
    }
    o += "\"tonleiter\":{\"kat\":" + json(kat) + ",\"katinfo\":" + json(katinfo) + ",\"nsk\":8,\"nak\":9,\"gesamt\":" +
         std::to_string(skalen.size()) + ",\"sichtbar\":" + std::to_string(skalenEintraege.size());
    const auto sk = stuecke(skalenEintraege, 8);
    for (int i = 0; i < 8; ++i) o += ",\n\"sk" + std::to_string(i) + "\":" + json(sk[static_cast<size_t>(i)]);
    const auto ak = stuecke(formen, 9);
    for (int i = 0; i < 9; ++i) o += ",\n\"ak" + std::to_string(i) + "\":" + json(ak[static_cast<size_t>(i)]);
    o += "},\n";

    // Presets: defaults, the keys no preset touches, the key and scale-sequence keys.
    o += "\"presets\":{\"std\":{";
    for (size_t i = 0; i < params.size(); ++i)
    {
        const auto& p = params[i];
        double w = p.start;
        if (p.id.size() > 5 && p.id.compare(p.id.size() - 5, 5, "_gate") == 0)
            w = 1;
        if (p.id == "g_leiterwahl")
            w = 0;
        o += (i ? "," : "") + json(p.id) + ":" + zahl(w);
    }
    o += "},\n\"ausser\":[\"g_bend\",\"g_lock_ton\",\"g_lock_verbund\",\"g_uebergang\",\"g_vleiter\",\"g_schraeg\","
         "\"g_stumm\",\"g_folgen\",\"g_tuning\",\"g_qsseen\",\"g_level\",\"g_lock_folge\",\"g_lock_toene\","
         "\"g_lock_rhythmus\",\"g_lock_anschlag\",\"g_lock_akkord\",\"g_lock_mod\"],\n\"ton\":[\"g_skala\",\"g_root\","
         "\"g_okt\",\"g_fremd\",\"f_an\",\"f_len\"";
    for (int n = 1; n <= 8; ++n)
        for (const char* k : {"_skala", "_root", "_takte"})
            o += ",\"f" + std::to_string(n) + k + "\"";
    o += "],\n\"werk\":[\n";
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& p = presets[i];
        o += "{\"n\":" + json(p.name) + ",\"b\":" + json(p.text) + ",\"w\":{";
        for (size_t k = 0; k < p.werte.size(); ++k)
            o += (k ? "," : "") + json(p.werte[k].first) + ":" + zahl(p.werte[k].second);
        o += i + 1 < presets.size() ? "}},\n" : "}}\n";
    }
    struct Gruppe { const char* n; int von, bis; const char* marke; };
    const Gruppe gruppen[] = {{"Start Here", 0, -1, nullptr}, {"All", 0, -1, "alle"}, {"Showcase", 0, 14, nullptr},
                              {"Pop & Rock", 15, 28, nullptr}, {"Jazz & Soul", 29, 39, nullptr},
                              {"Electronic", 40, 53, nullptr}, {"Arpeggios", 54, 61, nullptr},
                              {"Rhythms", 62, 76, nullptr}, {"Poly Rhythms", 77, 84, nullptr},
                              {"World", 85, 100, nullptr}, {"Microtonal", 101, 114, nullptr},
                              {"Classical & Modal", 115, 124, nullptr}, {"Scale Sequence", 125, 132, nullptr},
                              {"MPE & Voicings", 133, 138, nullptr}, {"Generative", 139, 146, nullptr},
                              {"Own", 0, -1, "eigene"}};
    o += "],\n\"gruppen\":[";
    for (size_t g = 0; g < std::size(gruppen); ++g)
    {
        const auto& gr = gruppen[g];
        o += std::string(g ? ",\n" : "\n") + "{\"n\":" + json(gr.n);
        if (gr.marke)
            o += ",\"" + std::string(gr.marke) + "\":true}";
        else
        {
            o += ",\"i\":[";
            if (g == 0)
                o += "0,15,40,41,77,85,88,101,125,29,92,136";
            else
                for (int i = gr.von; i <= gr.bis; ++i) o += (i > gr.von ? "," : "") + std::to_string(i);
            o += "]}";
        }
    }
    o += "]}\n}\n";

    std::ofstream aus(argv[3], std::ios::binary);
    aus << o;
    if (!aus)
    {
        std::cerr << "vyx-amdrel-daten: cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
