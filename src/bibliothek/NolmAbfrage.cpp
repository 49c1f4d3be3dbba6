// Queries of a loaded index: path lookup, key, ranked candidates and single-record fit.
#include "NolmIndex.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace nolm
{

namespace
{

// Scale steps in cents above the root, seven each; tonartPasst and namensBonus index them with k
// from 0 to 6.
const double dur[7] = { 0, 200, 400, 500, 700, 900, 1100 };
const double moll[7] = { 0, 200, 300, 500, 700, 800, 1000 };

// Folds cents into 0 up to but not including 1200. fmod keeps the sign of its input, hence the
// added octave and second fmod: -100 becomes 1100.
double falte(double c)
{
    return std::fmod(std::fmod(c, 1200.0) + 1200.0, 1200.0);
}

// True when two pitches lie at most 35 cents apart on the octave circle. For 1190 and 10 the
// folded value is 580, which is 20 from 600, so they count as near across the wrap.
bool nah(double a, double b)
{
    return std::fabs(std::fmod(std::fmod(a - b + 600.0, 1200.0) + 1200.0, 1200.0) - 600.0) <= 35.0;
}

// A scale with a usable period and finite numbers; anything else counts as no scale.
bool skalaBrauchbar(const Skala* s)
{
    if (s == nullptr || !std::isfinite(s->grundton) || !std::isfinite(s->periodeCent) || s->periodeCent <= 0)
        return false;
    for (double st : s->stufenCent)
        if (!std::isfinite(st))
            return false;
    return true;
}

// A scale as a pitch-class profile: 240 cells of 5 cents and 24 cells of 50 cents, each laid out
// three times in a row. A search shifted by up to an octave either way can then index from the
// middle copy without wrapping: 240 - 240 + 0 is 0 and 240 + 240 + 239 is 719.
struct Schablone
{
    float fein[720];
    float grob[72];
};

// The state of one query. It refers to the index and the scale without owning them, so both must
// outlive it. The scale may be null for rhythmisch, which reads only tempo; oktave() and what
// calls it need a scale.
struct Wahl
{
    const Index& ix;
    const Skala* skala;
    double tempo;
    AuswahlOptionen opt;
    // Switches the key test off; auswahl sets it for its second pass and einpassen from the start.
    bool locker = false;
    std::vector<double> klassen;
    std::map<long long, Schablone> schablonen;

    Wahl(const Index& i, const Skala* s, double t, const AuswahlOptionen& o) : ix(i), skala(s), tempo(t), opt(o)
    {
        // grundton counts semitones and stufenCent cents, hence the factor 100. The classes are
        // folded at the octave even if the scale repeats at another period.
        if (skala != nullptr)
            for (double st : skala->stufenCent)
                klassen.push_back(falte(skala->grundton * 100.0 + st));
    }

    bool oktave() const { return std::fabs(skala->periodeCent - 1200.0) <= 0.5; }

    // Penalty for a tempo mismatch: none without a wanted tempo, 0.05 for a record without one,
    // 0.2 for a miss. Half and double time count as matches: with a tolerance of 4, a record at 62
    // fits 120, since 124 / 120 is 3.3 percent off.
    double tempoAbzug(int nr) const
    {
        if (!(tempo > 0))
            return 0.0;
        const double R = ix.feld(nr, O_TEMPO, 0.0f);
        if (!(R > 0))
            return 0.05;
        for (double f : { 0.5, 1.0, 2.0 })
            if (std::fabs(R * f / tempo - 1.0) <= opt.tempoToleranz / 100.0)
                return 0.0;
        return 0.2;
    }

    // Tells whether the record's key, moved by x cents, agrees with the scale. Where there is
    // nothing to judge by (no valid key, another source, no clear mode, a period that is no
    // octave) it answers true, so such records are not filtered out here.
    bool tonartPasst(int n, double x) const
    {
        if (locker || ix.version == 1 || ix.tonartGueltig[size_t(n)] == 0)
            return true;
        const int q = ix.tonartQuelle[size_t(n)];
        const int ton = ix.byte(n, O_TON), modus = ix.byte(n, O_TMODUS);
        if ((q != Q_AUDIO && q != Q_NAME) || ton > 11 || (modus != 1 && modus != 2) || !oktave())
            return true;
        const double* stufen = modus == 1 ? dur : moll;
        double grade[7];
        for (int k = 0; k < 7; ++k)
            grade[k] = falte(ton * 100.0 + x + stufen[k]);
        size_t a = 0, b = 0;
        for (double g : grade)
            a += std::any_of(klassen.begin(), klassen.end(), [&](double p) { return nah(g, p); });
        for (double p : klassen)
            b += std::any_of(std::begin(grade), std::end(grade), [&](double g) { return nah(g, p); });
        // Either side may contain the other: a five-note scale passes when its five classes all
        // lie in the key, though the key has two notes more.
        return a == 7 || b == klassen.size();
    }

    // A small bonus, at most 0.08, for a record whose named or detected key shares notes with the
    // scale after a shift of x cents. The factors before the 0.08 stay at 1 or below. An nkey
    // above 11 ends it at once, even if an audio key exists.
    double namensBonus(int n, double x) const
    {
        const int nkey = ix.byte(n, O_NKEY);
        if (nkey > 11 || opt.namensGewicht <= 0 || !oktave())
            return 0.0;
        // O_NMODE packs two fields: the mode in bits 0 and 1, the hint in bits 2 and 3.
        int grund = nkey, modus = ix.byte(n, O_NMODE) & 3;
        const int hinweis = (ix.byte(n, O_NMODE) >> 2) & 3;
        double konf = 1.0;
        bool gestuetzt = hinweis == 1;
        // A valid key from the audio replaces the one from the name and scales the bonus by its
        // confidence, a byte mapped to 0 to 1. Hint 2 cancels the bonus only when no such key
        // exists.
        if (ix.version == 2 && ix.tonartGueltig[size_t(n)] && ix.tonartQuelle[size_t(n)] == Q_AUDIO)
        {
            grund = ix.byte(n, O_TON);
            if (grund > 11)
                return 0.0;
            modus = ix.byte(n, O_TMODUS);
            konf = ix.byte(n, O_TKONF) / 255.0;
            gestuetzt = false;
        }
        else if (hinweis == 2)
            return 0.0;
        const double* stufen = modus == 1 ? dur : modus == 2 ? moll : nullptr;
        const int zahl = stufen ? 7 : 1;
        double gesamt = 0, treffer = 0;
        for (int k = 0; k < zahl; ++k)
        {
            // The root counts double, so seven steps weigh 8 in all; missing one other step leaves
            // 7/8 of the bonus.
            const double w = k == 0 ? 2.0 : 1.0;
            const double pc = falte(grund * 100.0 + x + (stufen ? stufen[k] : 0.0));
            gesamt += w;
            if (std::any_of(klassen.begin(), klassen.end(), [&](double p) { return nah(pc, p); }))
                treffer += w;
        }
        return (modus != 0 ? 1.0 : 0.5) * (gestuetzt ? 1.0 : 0.7) * std::min(1, opt.namensGewicht) * konf
            * treffer / gesamt * 0.08;
    }

    // Builds the template for register t once and caches it. References into a std::map stay valid
    // while others are added, so callers may hold the result. With an octave period there is one
    // template; any other period puts the steps on different pitch classes at different heights,
    // so each register gets its own.
    const Schablone& schablone(long long t)
    {
        auto it = schablonen.find(t);
        if (it != schablonen.end())
            return it->second;
        const double P = skala->periodeCent;
        const double v = oktave() ? 60.0 : P / 2.0 * (double(t) + 0.5) / 100.0;
        const auto& st = skala->stufenCent;
        std::vector<double> gew(st.size());
        double maxW = 0;
        for (size_t i = 0; i < st.size(); ++i)
        {
            // The first step weighs most and one near 702 cents a little more than the rest.
            // Divided by the largest weight, that makes 1.0, 0.896 and 0.8.
            gew[i] = i == 0 ? 1.25 : std::fabs(falte(st[i]) - 702.0) < 30.0 ? 1.12 : 1.0;
            maxW = std::max(maxW, gew[i]);
        }
        std::vector<std::pair<double, double>> punkte;
        if (oktave())
            for (size_t i = 0; i < st.size(); ++i)
                punkte.emplace_back(falte(skala->grundton * 100.0 + st[i]), gew[i] / maxW);
        else
        {
            // The centre of the half period numbered t: with P = 1900 and t = 3 it is 950 * 3.5 =
            // 3325 cents. Only steps within one and a half periods of it enter the template.
            const double mitte = P / 2.0 * (std::floor(v * 100.0 / (P / 2.0)) + 0.5);
            for (size_t i = 0; i < st.size(); ++i)
                for (int j = -3; j <= 3; ++j)
                {
                    const double o = skala->grundton * 100.0 + st[i] + j * P;
                    if (std::fabs(o - mitte) <= 1.5 * P)
                        punkte.emplace_back(falte(o), gew[i] / maxW);
                }
        }
        double T[240] = {};
        for (const auto& [p, w] : punkte)
            for (int b = 0; b < 240; ++b)
            {
                // Distance on the octave circle. Each step spreads as a bell with a width of 15
                // cents, worth about 0.61 at 15 cents, and is cut off at 60.
                const double d = std::fabs(falte(5.0 * b - p + 600.0) - 600.0);
                if (d < 60.0)
                    T[b] += w * std::exp(-0.5 * (d / 15.0) * (d / 15.0));
            }
        Schablone s;
        float fein[240];
        for (int b = 0; b < 240; ++b)
        {
            // Overlapping bells are capped at 1. Energy on a step counts up to +1, energy far from
            // all steps counts -fremdAbzug.
            const double u = std::min(1.0, T[b]);
            fein[b] = float(u - (1.0 - u) * opt.fremdAbzug);
        }
        float grob[24];
        for (int j = 0; j < 24; ++j)
        {
            double summe = 0;
            // Averages the ten fine cells around 50 * j cents. For j = 0 the range starts at -5,
            // which wraps to cell 235.
            for (int b = 10 * j - 5; b <= 10 * j + 4; ++b)
                summe += fein[(b + 240) % 240];
            grob[j] = float(summe / 10.0);
        }
        for (int c = 0; c < 3; ++c)
        {
            std::copy(fein, fein + 240, s.fein + 240 * c);
            std::copy(grob, grob + 24, s.grob + 24 * c);
        }
        return schablonen.emplace(t, s).first->second;
    }

    // The number of the half period in which the record lies, the key for schablone. At a period
    // of 1900 cents, a position of 60 gives 6000 / 950, so 6. The clamp keeps huge values within
    // what the cast can hold.
    long long registerNummer(int nr) const
    {
        if (oktave())
            return 0;
        const double t = std::floor(ix.feld(nr, O_LAGE, 0.0f) * 100.0 / (skala->periodeCent / 2.0));
        return (long long)std::clamp(t, -1e6, 1e6);
    }

    // Scores a record by its measured fundamental: e becomes the smallest shift in cents that puts
    // it on a step in some period. With a fundamental of 60.3 and a step at 6000 cents, e is -30.
    // False when the shift exceeds V or the shifted key does not fit; aus is then untouched.
    bool grundtonFit(int nr, bool nurGrundton, double V, Treffer& aus) const
    {
        const float g = ix.feld(nr, O_F0, -1.0f) * 100.0f;
        const double P = skala->periodeCent;
        const size_t zahl = nurGrundton ? std::min<size_t>(1, skala->stufenCent.size()) : skala->stufenCent.size();
        bool da = false;
        double e = 0;
        for (size_t i = 0; i < zahl; ++i)
        {
            const double h = skala->grundton * 100.0 + skala->stufenCent[i];
            const double c = std::round((g - h) / P);
            for (double m = c - 1; m <= c + 1; m += 1)
            {
                const double r = P * m + h - g;
                if (!da || std::fabs(r) < std::fabs(e))
                {
                    e = r;
                    da = true;
                }
            }
        }
        const double d = std::fabs(e);
        if (!da || d > V + 1e-6 || !tonartPasst(nr, e))
            return false;
        // The missing-value default 999 and anything else from 900 up are replaced by a middling
        // 50.
        const float stabRoh = ix.feld(nr, O_STAB, 999.0f);
        const double s = stabRoh < 900 ? stabRoh : 50.0;
        // Distance costs up to 0.6 and instability up to 0.1. With V = 1200, d = 30, s = 50 and no
        // bonus the value is 1 - 0.015 - 0.05 = 0.935. The max keeps V = 0 from dividing by zero.
        const double wert = namensBonus(nr, e) + 1.0 - d * 0.6 / std::max(1.0, V) - std::min(100.0, s) * 0.1 / 100.0;
        aus = { nr, float(std::clamp(wert, 0.0, 1.0)), float(std::round(e * 100.0) / 100.0) };
        return true;
    }

    // Ranks candidates for a scale. Records with a usable fundamental go to grundtonFit; the rest
    // pass a coarse search in 50-cent steps, and the best of them a fine one in 5-cent steps. Both
    // groups are then scored, sorted and cut together.
    std::vector<Treffer> tonal(int art, const std::vector<int>& kandidaten)
    {
        std::vector<Treffer> erg;
        if (!skalaBrauchbar(skala) || skala->stufenCent.empty())
            return erg;
        // The limit of 12 semitones also guards memory: it holds l to 24 and q to 240, the
        // furthest shifts the tripled templates allow.
        const double V = std::clamp(std::isfinite(opt.maxVerschiebung) ? opt.maxVerschiebung : 0.0, 0.0, 12.0) * 100.0;
        const bool nurGrundton = art == bass || art == einzelton;
        std::vector<int> rest;
        for (int nr : kandidaten)
        {
            if (ix.byte(nr, O_KLASSE) == 1 && ix.feld(nr, O_F0, -1.0f) > 0)
            {
                Treffer t;
                if (grundtonFit(nr, nurGrundton, V, t))
                    erg.push_back(t);
            }
            else
                rest.push_back(nr);
        }
        const int l = std::min(int(std::floor(V / 50.0)), 24);
        std::vector<double> grobWert(rest.size());
        std::vector<int> grobVersatz(rest.size());
        for (size_t r = 0; r < rest.size(); ++r)
        {
            const int nr = rest[r];
            const Schablone& s = schablone(registerNummer(nr));
            float profil[24];
            for (int k = 0; k < 24; ++k)
                profil[k] = ix.feld(nr, O_GROB + 4 * k, 0.0f);
            double best = 0;
            int bestJ = 0;
            for (int j = -l; j <= l; ++j)
            {
                double B = 0;
                for (int k = 0; k < 24; ++k)
                    B += double(profil[k] * s.grob[24 + k + j]);
                // Costs 0.03 per semitone of shift, the same rate as in the fine search, so small
                // moves win near ties.
                B -= std::abs(j) * 0.03 * 0.5;
                if (j == -l || B > best)
                {
                    best = B;
                    bestJ = j;
                }
            }
            grobVersatz[r] = bestJ;
            // -99 marks a record as out, and the fine pass takes only values above -50. Non-finite
            // scores get it too, because nth_element needs values that can be ordered.
            grobWert[r] = tonartPasst(nr, bestJ * 50.0) ? best - tempoAbzug(nr) : -99.0;
            if (!std::isfinite(grobWert[r]))
                grobWert[r] = -99.0;
        }
        const size_t K = std::min<size_t>(rest.size(), 300);
        double schwelle = -1e30;
        if (rest.size() > K)
        {
            std::vector<double> sortiert = grobWert;
            std::nth_element(sortiert.begin(), sortiert.begin() + long(K - 1), sortiert.end(), std::greater<double>());
            // The score of the 300th best. Records that tie with it all go on, so the fine pass
            // may see more than 300.
            schwelle = sortiert[K - 1];
        }
        const int q = int(std::floor(V / 5.0));
        for (size_t r = 0; r < rest.size(); ++r)
        {
            if (!(grobWert[r] >= schwelle && grobWert[r] > -50))
                continue;
            const int nr = rest[r];
            const Schablone& s = schablone(registerNummer(nr));
            const uint8_t* hist = ix.satz(nr) + O_HIST;
            double S = 0;
            for (int k = 0; k < 240; ++k)
                S += hist[k];
            const double J = S > 0 ? 1.0 / S : 0.0;
            const int v = grobVersatz[r];
            double F = -9;
            int bestI = 0;
            // Ten fine steps make one coarse step, so this looks 25 cents to either side: a coarse
            // shift of 3 (150 cents) tries 125 to 175.
            for (int i = 10 * v - 5; i <= 10 * v + 5; ++i)
            {
                if (i < -q || i > q)
                    continue;
                double summe = 0;
                for (int k = 0; k < 240; ++k)
                    summe += double(float(hist[k]) * s.fein[240 + i + k]);
                const double G = J * summe - std::abs(i) * 0.03 * 5.0 / 100.0;
                if (G > F)
                {
                    F = G;
                    bestI = i;
                }
            }
            if (F == -9)
                continue;
            const double E = bestI * 5.0;
            // Tested again because the fine shift can differ from the coarse one that passed
            // before.
            if (!tonartPasst(nr, E))
                continue;
            const double wert = std::clamp(namensBonus(nr, E) + (F - tempoAbzug(nr)), 0.0, 1.0);
            erg.push_back({ nr, float(wert), float(E) });
        }
        // An upper register for some kinds. Each semitone above it, after the shift, costs 0.03: a
        // loop at 74 moved up 400 cents reaches 78, two over 76, and loses 0.06.
        double grenze = 0;
        switch (art)
        {
        case flaeche: grenze = 72; break;
        case loop:
        case stimme: grenze = 76; break;
        case einzelton: grenze = 67; break;
        default: break;
        }
        for (auto& t : erg)
        {
            if (grenze > 0)
            {
                const double reg = ix.feld(t.nr, O_LAGE, 0.0f) + t.verschiebung / 100.0;
                if (reg > grenze)
                    t.wert = float(std::max(0.0, t.wert - (reg - grenze) * 0.03));
            }
            // NaN would break the strict ordering that the sort relies on.
            if (!std::isfinite(t.wert))
                t.wert = -1.0f;
        }
        std::stable_sort(erg.begin(), erg.end(), [](const Treffer& a, const Treffer& b) { return a.wert > b.wert; });
        if (erg.size() > 64)
            erg.resize(64);
        return erg;
    }

    // Ranks percussive records without pitch: 0.45 as a base, up to 0.3 for tempo, 0.2 for level
    // and 0.05 for jitter, less half the tempo penalty.
    std::vector<Treffer> rhythmisch(const std::vector<int>& liste) const
    {
        std::vector<Treffer> erg;
        erg.reserve(liste.size());
        for (int nr : liste)
        {
            const float spitze = ix.feld(nr, O_SPITZE, -120.0f);
            // A peak of -3 scores 1 and one of -33 scores 0, as does the missing-value default
            // -120.
            const float pegel = std::clamp(1.0f - std::fabs(spitze + 3.0f) / 30.0f, 0.0f, 1.0f);
            const double R = ix.feld(nr, O_TEMPO, 0.0f);
            double fit = 0.5;
            if (tempo > 0 && R > 0)
            {
                double f = 9;
                for (double fak : { 0.5, 1.0, 2.0 })
                    f = std::min(f, std::fabs(R * fak / tempo - 1.0));
                // A deviation of 20 percent or more scores 0: 66 against 120 is 10 percent off in
                // double time and scores 0.5.
                fit = std::clamp(1.0 - f / 0.2, 0.0, 1.0);
            }
            // Mixes the record number into a fraction below 1. It spreads near-equal records, yet
            // the same query gives the same order each time.
            uint32_t h = uint32_t(nr) * 0x9E3779B1u;
            h ^= h >> 15;
            h *= 0x85EBCA77u;
            h ^= h >> 13;
            const double jitter = h / 4294967296.0;
            double wert = std::clamp(0.3 * fit + 0.45 + 0.2 * pegel + 0.05 * jitter - 0.5 * tempoAbzug(nr), 0.0, 1.0);
            if (!std::isfinite(wert))
                wert = -1.0;
            erg.push_back({ nr, float(wert), 0.0f });
        }
        std::stable_sort(erg.begin(), erg.end(), [](const Treffer& a, const Treffer& b) { return a.wert > b.wert; });
        if (erg.size() > 64)
            erg.resize(64);
        return erg;
    }
};

} // namespace

// Finds a record by path, -1 if there is none. The first call builds the map under the lock; the
// release on the flag publishes it, so later calls read it without locking and it must not change
// afterwards.
int Index::findePfad(std::string_view p) const
{
    if (!pfadKarteFertig.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> lock(pfadSperre);
        // Another thread may have built the map while this one waited for the lock.
        if (!pfadKarteFertig.load(std::memory_order_acquire))
        {
            pfadKarte.max_load_factor(1.0f);
            pfadKarte.reserve(size_t(anzahl) * 2);
            // emplace keeps the existing entry, so of equal paths the lowest number wins.
            for (uint32_t i = 0; i < anzahl; ++i)
                pfadKarte.emplace(pfad(int(i)), int(i));
            pfadKarteFertig.exchange(true, std::memory_order_acq_rel);
        }
    }
    const auto it = pfadKarte.find(p);
    return it == pfadKarte.end() ? -1 : it->second;
}

void Index::tonart(int nr, bool& gueltig, int& grundton, int& modus) const
{
    if (version == 1)
    {
        gueltig = true;
        grundton = -1;
        modus = 0;
        return;
    }
    const int ton = byte(nr, O_TON);
    grundton = ton < 12 ? ton : -1;
    modus = byte(nr, O_TMODUS);
    if (tonartQuelle[size_t(nr)] == Q_F0)
    {
        // A key taken from the fundamental is its nearest note modulo 12: 69.2 gives 9. The added
        // 12 lifts negative remainders, so -1 gives 11.
        const double f0 = std::round(double(feld(nr, O_F0, -1.0f)));
        grundton = ((int(std::fmod(f0, 12.0)) % 12) + 12) % 12;
        modus = 0;
    }
    gueltig = tonartGueltig[size_t(nr)] != 0;
}

std::vector<Treffer> Index::auswahl(int art, const Skala* skala, double tempo, const AuswahlOptionen& optionen) const
{
    if (art < 0 || art >= artZahl)
        return {};
    // An unusable scale becomes null, which tonal answers with an empty list while rhythmisch
    // works on. A non-finite tempo becomes 0, meaning no tempo wanted.
    Wahl w(*this, skalaBrauchbar(skala) ? skala : nullptr, std::isfinite(tempo) ? tempo : 0.0, optionen);
    if (istSchlagArt(art))
        return w.rhythmisch(listen[size_t(art)]);
    std::vector<int> kandidaten;
    for (int nr : listen[size_t(art)])
        if (version == 1 || optionen.auchOhneTonart > 0 || tonartGueltig[size_t(nr)] == 1)
            kandidaten.push_back(nr);
    auto erg = w.tonal(art, kandidaten);
    // If the key test left nothing, a second pass runs without it, so candidates are not lost to
    // their key alone.
    if (erg.empty() && !kandidaten.empty() && w.skala != nullptr && !w.skala->stufenCent.empty())
    {
        w.locker = true;
        erg = w.tonal(art, kandidaten);
    }
    return erg;
}

// Fits one record to the scale and gives the shift in cents. On false, verschiebung keeps its old
// value.
bool Index::einpassen(int nr, int art, const Skala& skala, double& verschiebung) const
{
    if (nr < 0 || uint32_t(nr) >= anzahl || art < 0 || art >= artZahl || istSchlagArt(art) || skala.stufenCent.empty()
        || !skalaBrauchbar(&skala))
        return false;
    if (version == 2 && tonartGueltig[size_t(nr)] == 0)
        return false;
    Wahl w(*this, &skala, 0.0, AuswahlOptionen{ 0.5, 12, 4, 1, 0 });
    w.locker = true;
    const auto erg = w.tonal(art, { nr });
    if (erg.empty())
        return false;
    verschiebung = erg[0].verschiebung;
    return true;
}

} // namespace nolm
