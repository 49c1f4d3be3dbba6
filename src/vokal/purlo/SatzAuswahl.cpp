/*
 * Turns analysed tones into the audio block and JSON description of a set. Tones are ranked within
 * a note, cut to a few per note, brought to one level and laid end to end; consonants take a
 * shorter path with their own choice and gain. The lists hold shared pointers, so levelling
 * changes the samples for everyone who holds the tone. It must come before satzZusammenstellen,
 * which copies the samples as they are at that moment.
 */
#include "SatzAuswahl.h"

#include "PurloSatzDatei.h"

#include <algorithm>
#include <cmath>

namespace vyxquib
{

// Works in three passes: sort by quality, move one tone of each file to the front within each
// vowel, then deal from the vowels in turn. A prefix of the result is therefore already a varied
// choice, which the two functions below rely on.
TonListe toeneOrdnen(TonListe toene)
{
    // Stable, so tones with equal spread and length keep the order they came in and the result is
    // repeatable.
    std::stable_sort(toene.begin(), toene.end(), [](const auto& a, const auto& b) {
        if (a->streuung != b->streuung) return a->streuung < b->streuung;
        return a->dauerMs > b->dauerMs;
    });
    std::map<int32_t, TonListe> gruppen;   // -1 sorted last below
    for (const auto& t : toene) gruppen[t->vokal].push_back(t);
    std::vector<TonListe> reihe;
    for (auto& [v, g] : gruppen)
    {
        if (v < 0) continue;
        reihe.push_back(std::move(g));
    }
    if (auto it = gruppen.find(-1); it != gruppen.end()) reihe.push_back(std::move(it->second));
    for (auto& g : reihe)
    {
        TonListe vorn, rest;
        std::vector<int32_t> gesehen;
        // The best tone of each file goes first and repeats follow in their old order: files 1, 1,
        // 2, 1, 3 become 1, 2, 3, 1, 1.
        for (const auto& t : g)
        {
            if (std::find(gesehen.begin(), gesehen.end(), t->dateiIndex) == gesehen.end())
            {
                gesehen.push_back(t->dateiIndex);
                vorn.push_back(t);
            }
            else rest.push_back(t);
        }
        vorn.insert(vorn.end(), rest.begin(), rest.end());
        g = std::move(vorn);
    }
    // Counts the tones taken per file across all vowels, so one file does not win each vowel's
    // turn.
    std::map<int32_t, int> gegeben;
    TonListe aus;
    for (bool weiter = true; weiter;)
    {
        weiter = false;
        for (auto& g : reihe)
        {
            if (g.empty()) continue;
            weiter = true;
            size_t beste = 0;
            // Looks only at the next three candidates, which limits how far variety may override
            // quality. On a tie the better-ranked one stays.
            for (size_t i = 1; i < std::min<size_t>(3, g.size()); ++i)
                if (gegeben[g[i]->dateiIndex] < gegeben[g[beste]->dateiIndex]) beste = i;
            ++gegeben[g[beste]->dateiIndex];
            aus.push_back(g[beste]);
            g.erase(g.begin() + (long) beste);
        }
    }
    return aus;
}

void notenlisteKuerzen(TonListe& liste, int32_t T)
{
    // For T = 4 the list is left alone up to 18 tones and cut to 12 at 19. The slack means that a
    // list growing one tone at a time is ranked again only after seven more.
    const size_t G = (size_t) (3 * T), H = (size_t) (1.5 * (double) G);
    if (liste.size() <= H) return;
    TonListe o = toeneOrdnen(liste);
    o.resize(G);
    liste = std::move(o);
}

TonListe toeneWaehlen(const std::map<int32_t, TonListe>& noten, int32_t T)
{
    TonListe aus;
    for (const auto& [note, liste] : noten)
    {
        const TonListe o = toeneOrdnen(liste);
        aus.insert(aus.end(), o.begin(), o.begin() + (long) std::min<size_t>((size_t) T, o.size()));
    }
    return aus;
}

// The floor turns zero into -240 dB instead of minus infinity.
double dbWert(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }

// Finds the highest common level that keeps the peaks at or below -1 dB, giving up a few peaky
// tones if they would hold all the others down. pegel and spitze keep their values from before the
// scaling, so a second call on the same tones would scale them wrongly.
double pegelAngleichen(TonListe& toene)
{
    if (toene.empty()) return 0.0;
    std::vector<double> h;
    for (auto& t : toene)
    {
        double s = 0.0;
        for (float v : t->klang) s = std::max(s, (double) std::fabs(v));
        t->spitze = s;
        // The level this tone could be raised to before its peak reaches -1 dB (0.891). A level of
        // 0.1 with a peak of 0.5 allows 0.178.
        h.push_back(std::pow(10.0, -1.0 / 20.0) * t->pegel / std::max(s, 1e-12));
    }
    double L = *std::min_element(h.begin(), h.end());
    // Sorted as a copy, because h has to stay in step with toene for the selection below.
    std::vector<double> v = h;
    std::sort(v.begin(), v.end());
    const size_t k = v.size();
    // The 5 % quantile, interpolated between neighbours: with 11 tones the position is 0.5,
    // halfway between the two lowest. With one tone it equals the minimum and nothing is dropped.
    const double p = 0.05 * (double) (k - 1);
    const size_t j = (size_t) std::floor(p);
    const double q = v[j] + (v[std::min(j + 1, k - 1)] - v[j]) * (p - (double) j);
    // Tones are dropped only if that gains more than a factor of 1.4, about 3 dB. Those that stay
    // allow at least q, so q is a valid common level for them.
    if (q > 1.4 * L)
    {
        TonListe bleiben;
        for (size_t i = 0; i < toene.size(); ++i)
            if (!(h[i] < q)) bleiben.push_back(toene[i]);
        if (!bleiben.empty()) toene = std::move(bleiben);
        L = q;
    }
    for (auto& t : toene)
    {
        // A tone without level is muted rather than divided by zero.
        const double g = t->pegel > 0 ? L / t->pegel : 0.0;
        for (float& s : t->klang) s = (float) ((double) s * g);
    }
    return L;
}

double periodeBestimmen(const std::vector<float>& x, int64_t s, int32_t note)
{
    const double P = 48000.0 / (440.0 * std::pow(2.0, (note - 69) / 12.0));
    const int64_t lo = (int64_t) std::floor(0.93 * P), hi = (int64_t) std::ceil(1.07 * P);
    const int64_t A = (int64_t) x.size() - s;
    // Too little sound after the start for a sound comparison, about 337 samples for note 69,
    // gives the nominal period.
    if (2.0 * P + (double) hi + 1.0 > (double) A) return P;
    std::vector<double> r;
    // Goes one lag below and two above the range, so the best lag has a neighbour on both sides
    // for the parabola.
    for (int64_t t = lo - 1; t <= hi + 2; ++t)
    {
        double c = 0.0, e0 = 0.0, e1 = 0.0;
        for (int64_t i = 0; i < A - t; ++i)
        {
            const double a = x[(size_t) (s + i)], b = x[(size_t) (s + i + t)];
            c += a * b;
            e0 += a * a;
            e1 += b * b;
        }
        // Is 1 for a perfect repeat whatever the loudness; the small term keeps silence from
        // giving 0 / 0.
        r.push_back(2.0 * c / (e0 + e1 + 1e-12));
    }
    const size_t K = r.size();
    size_t j = 1;
    for (size_t i = 2; i + 1 < K; ++i)
        if (r[i] > r[j]) j = i;
    const double a = r[j - 1], b = r[j], c = r[j + 1], e = a - 2 * b + c;
    // Vertex of the parabola through the three values: 0.90, 0.98 and 0.94 put the peak 0.17 of a
    // sample to the right. A flat top gets no shift.
    const double d = std::fabs(e) > 1e-12 ? 0.5 * (a - c) / e : 0.0;
    return (double) (lo - 1) + (double) j + d;
}

namespace
{
std::string saengerLabel(const std::string& datei)
{
    const size_t schnitt = datei.find_last_of('/');
    std::string n = schnitt == std::string::npos ? datei : datei.substr(schnitt + 1);
    const size_t punkt = n.find_last_of('.');
    // Only the last ending goes, so "in/alto.2.wav" gives "alto.2"; a name that merely starts with
    // a dot is kept.
    if (punkt != std::string::npos && punkt != 0) n.resize(punkt);
    return n;
}

// Expects anfaenge to be empty, since its entries are matched to the sounds by index. Lengths 100
// and 50 give starts 0 and 164 and a total of 278, as the last sound is followed by a gap too.
std::vector<float> auslegen(const std::vector<const std::vector<float>*>& klaenge, std::vector<int64_t>& anfaenge)
{
    int64_t ofs = 0;
    for (const auto* k : klaenge)
    {
        anfaenge.push_back(ofs);
        ofs += (int64_t) k->size() + 64;
    }
    std::vector<float> audio((size_t) ofs, 0.0f);
    for (size_t i = 0; i < klaenge.size(); ++i) std::copy(klaenge[i]->begin(), klaenge[i]->end(), audio.begin() + anfaenge[i]);
    return audio;
}
} // namespace

SatzErgebnis satzZusammenstellen(const TonListe& toene, double zielDb)
{
    std::map<int32_t, int32_t> saengerVonDatei;
    std::vector<std::string> saenger;
    std::vector<const std::vector<float>*> klaenge;
    for (const auto& t : toene) klaenge.push_back(&t->klang);
    std::vector<int64_t> anfaenge;
    SatzErgebnis e;
    e.audio = auslegen(klaenge, anfaenge);
    std::vector<SatzTonEintrag> eintraege;
    std::vector<int> noten;
    for (size_t i = 0; i < toene.size(); ++i)
    {
        const auto& t = *toene[i];
        auto it = saengerVonDatei.find(t.dateiIndex);
        if (it == saengerVonDatei.end())
        {
            // Singers are numbered by first appearance. The size is read before the label is
            // added, so it is the index of that label; two files with the same label stay two
            // singers.
            it = saengerVonDatei.emplace(t.dateiIndex, (int32_t) saenger.size()).first;
            saenger.push_back(saengerLabel(t.datei));
        }
        SatzTonEintrag s;
        s.note = t.note;
        s.anfang = anfaenge[i];
        s.laenge = (int64_t) t.klang.size();
        s.schleifenStart = t.schleifenStart;
        s.quelle = "user";
        s.vokal = t.vokal;
        // Rounded to a thousandth of a sample.
        s.periode = std::floor(periodeBestimmen(t.klang, t.schleifenStart, t.note) * 1000.0 + 0.5) / 1000.0;
        s.saenger = it->second;
        s.klasse = -1;
        eintraege.push_back(s);
        noten.push_back(t.note);
    }
    e.json = satzJsonBauen((int64_t) e.audio.size(), eintraege, tastenKarteAusNoten(noten), saenger, zielDb);
    return e;
}

SatzErgebnis konsonantenBauen(const std::vector<KonsonantKandidat> (&klassen)[4], double L, double zielDb)
{
    std::vector<const KonsonantKandidat*> genommen;
    int32_t anzahl[4] = {};
    for (int c = 0; c < 4; ++c)
    {
        std::vector<int32_t> dateien;
        std::map<int32_t, std::vector<const KonsonantKandidat*>> jeDatei;
        for (const auto& k : klassen[c])
        {
            if (jeDatei.find(k.dateiIndex) == jeDatei.end()) dateien.push_back(k.dateiIndex);
            jeDatei[k.dateiIndex].push_back(&k);
        }
        // Round r takes the r-th candidate of each file until the class has 40. Files with 50 and
        // 3 candidates contribute 37 and 3.
        for (size_t r = 0; anzahl[c] < 40; ++r)
        {
            bool nahm = false;
            for (int32_t d : dateien)
                if (anzahl[c] < 40 && r < jeDatei[d].size())
                {
                    genommen.push_back(jeDatei[d][r]);
                    ++anzahl[c];
                    nahm = true;
                }
            if (!nahm) break;
        }
    }
    SatzErgebnis e;
    if (genommen.empty()) return e;
    std::vector<std::vector<float>> klaenge;
    for (const auto* k : genommen)
    {
        double spitze = 0.0;
        for (float v : k->klang) spitze = std::max(spitze, (double) std::fabs(v));
        // The smaller of two gains: one that lifts the peak to 0.89, one that follows the level
        // change from vokalPegel to L. With a peak of 0.5, L = 0.1 and vokalPegel = 0.2 these are
        // 1.78 and 0.5, so 0.5 is used. A zero divisor makes its part 1.
        const double g = std::min(spitze > 0 ? 0.89 / spitze : 1.0, k->vokalPegel > 0 ? L / k->vokalPegel : 1.0);
        std::vector<float> s = k->klang;
        for (float& v : s) v = (float) ((double) v * g);
        klaenge.push_back(std::move(s));
    }
    std::vector<const std::vector<float>*> zeiger;
    // Pointers are taken only once klaenge is complete, because growing it could move its
    // elements.
    for (const auto& k : klaenge) zeiger.push_back(&k);
    std::vector<int64_t> anfaenge;
    e.audio = auslegen(zeiger, anfaenge);
    std::vector<SatzTonEintrag> eintraege;
    for (size_t i = 0; i < genommen.size(); ++i)
    {
        SatzTonEintrag s;
        s.note = genommen[i]->note;
        s.anfang = anfaenge[i];
        s.laenge = (int64_t) klaenge[i].size();
        s.schleifenStart = 0;
        s.quelle = "cons";
        s.vokal = -1;
        s.periode = 0;
        // Points at the single label "consonants" passed to the JSON below.
        s.saenger = 0;
        s.klasse = genommen[i]->klasse;
        eintraege.push_back(s);
    }
    e.json = satzJsonBauen((int64_t) e.audio.size(), eintraege, {}, { "consonants" }, zielDb, anzahl);
    return e;
}

} // namespace vyxquib
