// The spectral run: entry checks, the whole-signal analysis and the components, their
// time moves, the group-delay rendering of every channel, the output range and the
// descriptive part of the result; then pitch and length, attacks and loudness.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include "Anschlag.h"
#include "RealFft.h"
#include "SpektralAuftrag.h"
#include "Zufall.h"

namespace yorvald
{
namespace
{
constexpr double pi = 3.14159265358979323846;
const char* const zuLang = "Use a mono or stereo sound of at most 30 seconds";

// One band of bins, lo to hi inclusive, around the peak bin spitze. zeit is in seconds on the
// padded time axis, so it still contains the P samples of lead-in; pegel is the smoothed magnitude
// at the peak, and fest marks a band held still by the low-frequency guard.
struct Komponente
{
    int lo, hi, spitze;
    double hz, pegel, zeit;
    int gruppe;
    double verschiebung = 0.0;
    bool fest = false;
    double gain = 1.0;
};

bool abgebrochen(const std::atomic<bool>* abbruch) { return abbruch && abbruch->load(); }

// Rounds to a fraction of 1 / faktor: 100 keeps two decimals, 10000 keeps four.
double runde(double x, double faktor) { return std::nearbyint(x * faktor) / faktor; }

// Group delay per bin from unwrapped phases; the last bin repeats its neighbour.
std::vector<double> gruppenLaufzeit(const std::vector<double>& phase, double dw)
{
    const std::size_t B = phase.size();
    std::vector<double> gd(B, 0.0);
    // A delay of t seconds turns the phase by -w * t, so the negated slope per radian per second
    // is the delay in seconds. This only works on unwrapped phases, since a 2 pi jump would read
    // as a huge delay.
    for (std::size_t k = 0; k + 1 < B; ++k) gd[k] = -(phase[k + 1] - phase[k]) / dw;
    if (B >= 2) gd[B - 1] = gd[B - 2];
    return gd;
}

void betragUndPhase(const std::vector<Komplex>& X, std::vector<double>& betrag, std::vector<double>& phase)
{
    betrag.resize(X.size());
    phase.resize(X.size());
    for (std::size_t k = 0; k < X.size(); ++k)
    {
        betrag[k] = std::hypot(X[k].real(), X[k].imag());
        phase[k] = std::atan2(X[k].imag(), X[k].real());
    }
}

// Components: bands around the peaks of the smoothed magnitude, timed by their mean group delay.
std::vector<Komponente> komponentenFinden(const std::vector<double>& betrag, const std::vector<double>& gd, const std::vector<double>& glatt,
                                          double gmax, int W, double schwelleDb, std::size_t N, int rate)
{
    std::vector<Komponente> k;
    if (!(gmax > 0.0)) return k;
    const int B = (int) betrag.size();
    const int h = W / 2;
    std::vector<int> spitzen;
    // The threshold is relative to the strongest smoothed bin: -40 dB means 0.01 * gmax. Peaks
    // below 20 Hz are dropped afterwards, so they can still displace a close neighbour inside
    // spitzenFinden.
    for (int p : spitzenFinden(glatt.data(), B, std::pow(10.0, schwelleDb / 20.0) * gmax, std::max(h, 1)))
        if ((double) p * rate / (double) N >= 20.0) spitzen.push_back(p);
    for (std::size_t i = 0; i < spitzen.size(); ++i)
    {
        const int p = spitzen[i];
        int lo = p - h, hi = p + h;
        // Neighbouring bands split at the midpoint, so no bin belongs to two components. Peaks at
        // 100 and 107 with h = 10 give a first band ending at 103 and a second starting at 104.
        if (i > 0) lo = std::max(lo, (spitzen[i - 1] + p) / 2 + 1);
        if (i + 1 < spitzen.size()) hi = std::min(hi, (p + spitzen[i + 1]) / 2);
        lo = std::max(lo, 0);
        hi = std::min(hi, B - 1);
        if (hi <= lo) continue;
        double e = 0.0, s = 0.0;
        for (int b = lo; b <= hi; ++b)
        {
            const double q = betrag[(std::size_t) b] * betrag[(std::size_t) b];
            e += q;
            // Weighting the delay by energy keeps weak bins, whose phase is mostly noise, from
            // pulling the component's time.
            s += q * gd[(std::size_t) b];
        }
        k.push_back({ lo, hi, p, (double) p * rate / (double) N, glatt[(std::size_t) p], e > 0 ? s / e : 0.0, 0 });
    }
    return k;
}

// Chains of components in time: a gap above gruppeSek opens the next group. Returns the group count.
int gruppieren(std::vector<Komponente>& k, double gruppeSek)
{
    std::vector<std::size_t> o(k.size());
    for (std::size_t i = 0; i < o.size(); ++i) o[i] = i;
    // Only the index list is sorted, so the components stay in frequency order while the groups
    // are numbered in time order.
    std::stable_sort(o.begin(), o.end(), [&](std::size_t a, std::size_t b) { return k[a].zeit < k[b].zeit; });
    int g = -1;
    for (std::size_t r = 0; r < o.size(); ++r)
    {
        // The gap is measured to the previous component, not to the start of the group. With
        // gruppeSek 0.05, times 0, 0.04 and 0.08 form one group although they span more than 0.05.
        if (r == 0 || k[o[r]].zeit > k[o[r - 1]].zeit + gruppeSek) ++g;
        k[o[r]].gruppe = g;
    }
    return g + 1;
}

// Collects each component's move in seconds: reordering, unfolding by level and scatter go into
// weg, then the manual group move and the frequency spread are added, then the sum is pulled
// towards the grid. The grid step must come last because it needs the final position. P is the
// lead-in in samples, and every gruppe must lie in 0 to G - 1.
void zeitenVerschieben(std::vector<Komponente>& k, int G, const SpektralAuftrag& a, std::size_t P, int rate, const std::vector<double>* spreizung)
{
    if (k.empty()) return;
    std::vector<double> mittel((std::size_t) G, 0.0);
    std::vector<int> zahl((std::size_t) G, 0);
    for (const auto& c : k) { mittel[(std::size_t) c.gruppe] += c.zeit; ++zahl[(std::size_t) c.gruppe]; }
    for (int g = 0; g < G; ++g) mittel[(std::size_t) g] /= std::max(1, zahl[(std::size_t) g]);
    std::vector<double> weg(k.size(), 0.0);
    Zufall zufall(a.saat);
    if (a.reihenfolge == 1 && G > 1)
    {
        const auto [lo, hi] = std::minmax_element(mittel.begin(), mittel.end());
        // Mirrors the group means about the middle of their range; members of a group get the same
        // move and keep their spacing. Means of 1, 2 and 4 s give lo + hi = 5, so the moves are
        // +3, +1 and -3 and the groups land at 4, 3 and 1 s.
        for (std::size_t i = 0; i < k.size(); ++i) weg[i] += (*hi + *lo) - 2.0 * mittel[(std::size_t) k[i].gruppe];
    }
    if (a.reihenfolge == 2 && G > 1)
    {
        const auto perm = zufall.permutation(G);
        for (std::size_t i = 0; i < k.size(); ++i)
        {
            const int g = k[i].gruppe;
            // Group g moves to the mean time of group perm[g], so the set of group times stays the
            // same and only their owners change.
            weg[i] += mittel[(std::size_t) perm[(std::size_t) g]] - mittel[(std::size_t) g];
        }
    }
    if (a.entfaltenSek != 0.0)
    {
        double amax = 0.0;
        for (const auto& c : k) amax = std::max(amax, c.pegel);
        if (!(amax > 0.0)) amax = 1.0;
        const double tiefe = std::max(-a.schwelleDb, 1.0);
        for (std::size_t i = 0; i < k.size(); ++i)
        {
            // r runs from 0 for the loudest component to 1 at the threshold depth. With schwelleDb
            // -40, a component 20 dB below the loudest has r = 0.5, so entfaltenSek 2 delays it by
            // 1 s. A negative entfaltenSek uses 1 - r: the loudest then moves furthest, still
            // later in time.
            const double r = std::clamp(-20.0 * std::log10(std::max(k[i].pegel, 1e-9) / amax) / tiefe, 0.0, 1.0);
            weg[i] += std::fabs(a.entfaltenSek) * (a.entfaltenSek > 0 ? r : 1.0 - r);
        }
    }
    // Held components take a draw as well, so changing tiefenSchutzHz does not shift the random
    // sequence for the others.
    if (a.streuungSek > 0.0)
        for (std::size_t i = 0; i < k.size(); ++i) weg[i] += zufall.gleich() * a.streuungSek;
    const double anteil = std::clamp(a.zeitAnteil, 0.0, 1.0);
    const double q = std::clamp(a.quantisieren, 0.0, 1.0);
    for (std::size_t i = 0; i < k.size(); ++i)
    {
        auto& c = k[i];
        // A component below the guard frequency skips the manual move and the grid too, not just
        // the automatic moves.
        if (a.tiefenSchutzHz > c.hz)
        {
            c.fest = true;
            c.verschiebung = 0.0;
            continue;
        }
        const auto it = a.gruppenVerschiebung.find(c.gruppe);
        // Only the manual group move is limited to 16 s, the same 16 s that the padding P and T in
        // spektralLauf allows for; weg is added outside the clamp.
        double s = std::clamp(it == a.gruppenVerschiebung.end() ? 0.0 : it->second, -16.0, 16.0) + weg[i];
        if (spreizung)
            s += interpolieren(std::log2(std::max(c.hz, 20.0)), { std::log2(20.0), std::log2(20000.0) }, *spreizung);
        if (a.rasterSek > 0.0 && q > 0.0)
        {
            // P / rate takes the lead-in off the group mean, so the grid starts at the first
            // source sample.
            const double tg = mittel[(std::size_t) c.gruppe] - (double) P / rate;
            const double pos = s + tg;
            const long n = rundeGerade(pos / a.rasterSek);
            // Swing displaces odd grid lines, and the test against 0 also catches negative odd n.
            // With rasterSek 0.5, swing 0.2 and n = 1 the target is 0.6 s; from pos 0.7 a q of 0.5
            // then moves the component by -0.05 s.
            const double ziel = ((double) n + (n % 2 != 0 ? std::clamp(a.swing, -0.49, 0.49) : 0.0)) * a.rasterSek;
            s += q * (ziel - pos);
        }
        c.verschiebung = anteil * s;
    }
}
} // namespace

// ergebnis is reset first, so nothing from an earlier run survives a failure. Cancelling or
// rejected input leaves only rate and meldung set; a failure in dehnenUndVerschieben comes after
// the descriptive fields are filled, but before kanaele is.
bool spektralLauf(const float* const* kanaele, int kanalZahl, int frames, int rate, const SpektralAuftrag& auftragEin,
                  SpektralErgebnis& ergebnis, const std::atomic<bool>* abbruch)
{
    const auto beginn = std::chrono::steady_clock::now();
    ergebnis = SpektralErgebnis();
    ergebnis.rate = rate;
    if ((kanalZahl != 1 && kanalZahl != 2) || frames < 64 || frames > (int) (rate * 30.1) || !kanaele)
    {
        ergebnis.meldung = zuLang;
        return false;
    }
    KanalListe quelle((std::size_t) kanalZahl, std::vector<double>((std::size_t) frames));
    bool hoerbar = false;
    for (int c = 0; c < kanalZahl; ++c)
        for (int t = 0; t < frames; ++t)
        {
            const double v = kanaele[c][t];
            if (!std::isfinite(v))
            {
                ergebnis.meldung = "Source is silent or invalid";
                return false;
            }
            hoerbar = hoerbar || std::fabs(v) > 1e-7;
            quelle[(std::size_t) c][(std::size_t) t] = v;
        }
    if (!hoerbar)
    {
        ergebnis.meldung = "Source is silent or invalid";
        return false;
    }
    const SpektralAuftrag a = auftragEin;
    std::vector<double> spreizKurve;
    if (a.spreizung != 0.0 && std::isfinite(a.spreizung))
    {
        // The spread reaches at most three quarters of the source length, and both ends of the
        // curve are zero or positive, so it only delays. For 4 s and spreizung -0.5, the lows move
        // by 1.5 s and the highs stay.
        const double weite = std::fabs(std::clamp(a.spreizung, -1.0, 1.0)) * 0.75 * frames / rate;
        spreizKurve = a.spreizung > 0 ? std::vector<double> { 0.0, weite } : std::vector<double> { weite, 0.0 };
    }

    // Analysis signal: the channel mean, or the loudest channel when the channels cancel.
    std::vector<double> m((std::size_t) frames, 0.0);
    for (const auto& k : quelle)
        for (int t = 0; t < frames; ++t) m[(std::size_t) t] += k[(std::size_t) t] / kanalZahl;
    {
        double pm = 0.0;
        for (double v : m) pm += v * v;
        pm /= frames;
        double pmax = -1.0;
        std::size_t laut = 0;
        for (std::size_t c = 0; c < quelle.size(); ++c)
        {
            double p = 0.0;
            for (double v : quelle[c]) p += v * v;
            p /= frames;
            if (p > pmax) { pmax = p; laut = c; }
        }
        // The mean counts as cancelled when its power is over 20 dB below the loudest channel's.
        // With right = -left the mean is zero, and the first channel is analysed because a tie
        // keeps the earlier one.
        if (0.01 * pmax > pm) m = quelle[laut];
    }

    // Room for the copies: their delay swings by kopien times the spacing, and at poly 1 the
    // largest ratio in R doubles that spacing.
    const double E = 2.0 * a.abstandSek * a.kopien;
    // The transform is circular, so sound moved past one end would return at the other; P leaves
    // silence before the source and T after it. At 48 kHz with kopien 1 and abstandSek 0.25, E is
    // 0.5 s and P is 20.55 s, or 986400 samples.
    const std::size_t P = (std::size_t) std::nearbyint((E + 0.05 + 16 + 4) * rate);
    const std::size_t T = (std::size_t) std::nearbyint((std::fabs(a.entfaltenSek) + a.streuungSek + E + 0.25 + 16 + 4
                                                         + (a.reihenfolge != 0 ? (double) frames / rate : 0.0)) * rate);
    std::size_t N = glatteGroesse((std::size_t) frames + T + P);
    // An even N puts RealFft on its half-length path and makes bin B - 1 exactly half the sample
    // rate.
    N += N % 2;
    const std::size_t B = N / 2 + 1;
    const double dw = 2.0 * pi * rate / (double) N;
    const RealFft fft(N);

    std::vector<double> puffer(N, 0.0);
    std::vector<Komplex> X(B);
    std::copy(m.begin(), m.end(), puffer.begin() + (long) P);
    fft.vorwaerts(puffer.data(), X.data());
    std::vector<double> betrag, phase;
    betragUndPhase(X, betrag, phase);
    auto gd = gruppenLaufzeit(phasenEntfalten(phase), dw);
    const double spanne = (double) N / rate;
    // An unwrapped phase step lies within half a turn, so delays arrive within plus or minus half
    // of spanne. Times in the later half therefore show up negative and are folded back into 0 to
    // spanne. Adding spanne to a tiny negative value can round to spanne itself, hence the last
    // test.
    for (double& v : gd)
    {
        v = std::fmod(v, spanne);
        if (v < 0) v += spanne;
        if (v >= spanne) v = 0.0;
    }
    if (abgebrochen(abbruch))
    {
        ergebnis.meldung = "cancelled";
        return false;
    }

    // Converts the band width from Hz to bins; the longer the padded signal, the more bins the
    // same width covers.
    const int W = std::max(4, (int) (a.breiteHz * (double) N / rate));
    const auto glatt = gaussGlaetten(betrag, std::max(W * 0.125, 1.0));
    const double gmax = glatt.empty() ? 0.0 : *std::max_element(glatt.begin(), glatt.end());
    auto komp = komponentenFinden(betrag, gd, glatt, gmax, W, a.schwelleDb, N, rate);
    gd = {};
    const int G = gruppieren(komp, a.gruppeSek);

    zeitenVerschieben(komp, G, a, P, rate, spreizKurve.empty() ? nullptr : &spreizKurve);
    std::set<int> soloSatz;
    for (int s : a.solo)
        if (s >= 0) soloSatz.insert(s);
    for (auto& c : komp) c.gain = (!soloSatz.empty() && !soloSatz.count(c.gruppe)) ? 0.0 : 1.0;

    std::vector<char> maske(B, 0);
    std::vector<double> binWeg(B, 0.0), binAbstand(B, a.abstandSek), binGain(B, 1.0);
    static constexpr double R[5] = { 1.0, 1.5, 4.0 / 3.0, 2.0, 1.25 };
    // Copies each component's settings onto its bins. Bins outside the bands keep a zero move and
    // gain 1, but still get the plain copy spacing.
    for (const auto& c : komp)
    {
        double d = a.abstandSek;
        // poly blends from equal spacing to the ratios in R, picked by group. For group 1 and
        // abstandSek 0.25, poly 1 gives 0.375 s and poly 0.5 gives 0.3125 s.
        if (a.poly > 0) d = ((R[c.gruppe % 5] - 1.0) * a.poly + 1.0) * a.abstandSek;
        for (int b = c.lo; b <= c.hi; ++b)
        {
            maske[(std::size_t) b] = 1;
            binWeg[(std::size_t) b] = c.verschiebung;
            // Zero spacing cancels the copy term below, so held components are not repeated
            // either.
            binAbstand[(std::size_t) b] = c.fest ? 0.0 : d;
            binGain[(std::size_t) b] = c.gain;
        }
    }

    KanalListe aus;
    std::vector<double> phi(B);
    // Each channel is transformed on its own but gets the moves found in the shared analysis
    // signal, so its own phases survive and a component shifts equally in both channels.
    for (std::size_t c = 0; c < quelle.size(); ++c)
    {
        std::fill(puffer.begin(), puffer.end(), 0.0);
        std::copy(quelle[c].begin(), quelle[c].end(), puffer.begin() + (long) P);
        fft.vorwaerts(puffer.data(), X.data());
        betragUndPhase(X, betrag, phase);
        for (std::size_t k = 0; k < B; ++k)
        {
            betrag[k] *= binGain[k];
            // With a solo active, bins between the components are silenced too, not only the other
            // groups.
            if (!soloSatz.empty() && !maske[k]) betrag[k] = 0.0;
        }
        const auto entfaltet = phasenEntfalten(phase);
        auto g = gruppenLaufzeit(entfaltet, dw);
        for (std::size_t k = 0; k < B; ++k)
        {
            g[k] += binWeg[k];
            if (a.kopien > 0)
            {
                const double s = binAbstand[k];
                // A delay that ripples sinusoidally over frequency equals a phase ripple of depth
                // kopien and period 1 / s Hz. In time this splits the sound into copies s seconds
                // apart, weighted by Bessel functions of kopien.
                g[k] += a.kopien * s * std::sin(2.0 * pi * ((double) k * rate / (double) N) * s);
            }
            if (a.rest > 0) betrag[k] *= maske[k] ? 1.0 : 1.0 - a.rest;
        }
        double summe = 0.0;
        // Sums the delays back into phase, the exact inverse of gruppenLaufzeit: with no moves phi
        // equals entfaltet. g[k - 1] is the slope from bin k - 1 to k, so the last entry of g is
        // not used.
        phi[0] = entfaltet[0];
        for (std::size_t k = 1; k < B; ++k)
        {
            summe += g[k - 1];
            phi[k] = entfaltet[0] - dw * summe;
        }
        for (std::size_t k = 0; k < B; ++k) X[k] = Komplex(betrag[k] * std::cos(phi[k]), betrag[k] * std::sin(phi[k]));
        std::vector<double> kanal(N);
        fft.rueckwaerts(X.data(), kanal.data());
        aus.push_back(std::move(kanal));
        if (abgebrochen(abbruch))
        {
            ergebnis.meldung = "cancelled";
            return false;
        }
    }
    puffer = {};

    // Output range: 10 ms before the first and 50 ms after the last sample within 48 dB of the peak.
    double spitze = 0.0;
    for (const auto& k : aus)
        for (double v : k) spitze = std::max(spitze, std::fabs(v));
    long erst = -1, letzt = -1;
    const double grenze = std::pow(10.0, -2.4) * spitze;
    if (spitze > 0.0)
        for (std::size_t t = 0; t < N; ++t)
        {
            double e = 0.0;
            for (const auto& k : aus) e = std::max(e, std::fabs(k[t]));
            if (e > grenze)
            {
                if (erst < 0) erst = (long) t;
                letzt = (long) t;
            }
        }
    // Nothing rose above the limit, for example when solo names a group that does not exist; the
    // range then falls back to the source's own place.
    if (erst < 0)
    {
        erst = (long) P;
        letzt = (long) P + frames - 1;
    }
    // The range may grow beyond the source's place but never cuts into it, so quiet edges of the
    // original span are kept.
    const long start = std::max(0L, std::min((long) P, erst - (long) (rate * 0.01)));
    const long ende = std::min((long) N, std::max((long) P + frames, letzt + (long) (rate * 0.05)));
    const long L = ende - start;
    for (auto& k : aus)
    {
        // The tail goes first, because removing the head would shift the position that ende refers
        // to.
        k.erase(k.begin() + ende, k.end());
        k.erase(k.begin(), k.begin() + start);
    }
    if (L > 8)
    {
        const long f = std::min(L / 4, (long) (rate * 0.01));
        for (auto& k : aus)
        {
            if (f >= 2)
                for (long i = 0; i < f; ++i)
                {
                    const double w = (double) i / (double) (f - 1);
                    k[(std::size_t) i] *= w;
                    k[(std::size_t) (L - 1 - i)] *= w;
                }
            else if (f == 1)
            {
                k[0] = 0.0;
                k[(std::size_t) L - 1] = 0.0;
            }
        }
    }
    // spitze dates from before the cut and the fades. One factor serves both channels, which
    // preserves their balance; quieter results are not raised.
    if (spitze > 0.98)
        for (auto& k : aus)
            for (double& v : k) v *= 0.98 / spitze;

    // The descriptive part for the page.
    ergebnis.fftGroesse = (uint32_t) N;
    ergebnis.quellSek = (double) frames / rate;
    {
        std::vector<long> idx(1001);
        for (int i = 0; i <= 1000; ++i)
            idx[(std::size_t) i] = std::clamp((long) (std::pow(rate * 0.5 / 20.0, i / 1000.0) * 20.0 * (double) N / rate), 0L, (long) B - 1);
        const double ref = gmax > 0 ? gmax : 1.0;
        ergebnis.spektrumDb.resize(1000);
        for (int i = 0; i < 1000; ++i)
        {
            // At low frequencies two edges can fall on the same bin; the + 1 makes each column
            // read at least that bin.
            const long bis = std::min((long) B, std::max(idx[(std::size_t) i] + 1, idx[(std::size_t) i + 1]));
            double v = 0.0;
            for (long b = idx[(std::size_t) i]; b < bis; ++b) v = std::max(v, glatt[(std::size_t) b]);
            ergebnis.spektrumDb[(std::size_t) i] = (float) (std::nearbyint(20.0 * std::log10(std::max(v, 1e-12) / ref) * 10.0) / 10.0);
        }
    }
    // Component times are counted from the start of the padding, so subtracting this puts zero at
    // the first rendered sample. They describe the sound before dehnenUndVerschieben, whereas
    // ausgabeSek is measured after it.
    const double b0 = (double) start / rate;
    for (const auto& c : komp)
    {
        KomponentenZeile z;
        z.loHz = runde(c.lo * (double) rate / (double) N, 100);
        z.hiHz = runde(c.hi * (double) rate / (double) N, 100);
        z.hz = runde(c.hz, 100);
        z.zeit = runde(c.zeit - b0, 10000);
        z.neueZeit = runde(c.verschiebung + c.zeit - b0, 10000);
        z.pegelDb = runde(20.0 * std::log10(std::max(c.pegel, 1e-12) / std::max(gmax, 1e-12)), 10);
        z.gruppe = c.gruppe;
        ergebnis.komponenten.push_back(z);
    }
    ergebnis.gruppenZahl = G;
    {
        std::vector<double> block(64, 0.0);
        const int basis = frames / 64, rest = frames % 64;
        int t = 0;
        for (int b = 0; b < 64; ++b)
        {
            // The first rest blocks take one extra frame: 100 frames make 36 blocks of 2 and 28 of
            // 1. The minimum of 64 frames checked at entry keeps each block from being empty.
            const int laenge = basis + (b < rest ? 1 : 0);
            for (int i = 0; i < laenge; ++i, ++t)
            {
                double s = 0.0;
                for (const auto& k : quelle) s += k[(std::size_t) t];
                block[(std::size_t) b] = std::max(block[(std::size_t) b], std::fabs(s / kanalZahl));
            }
        }
        const double ref = std::max(1e-12, *std::max_element(block.begin(), block.end()));
        for (double v : block) ergebnis.huelle.push_back((float) (std::nearbyint(v / ref * 1000.0) / 1000.0));
    }

    if (a.renderArt == 1)
        for (auto& k : aus)
        {
            const RealFft f(k.size());
            std::vector<Komplex> Y(k.size() / 2 + 1);
            f.vorwaerts(k.data(), Y.data());
            std::vector<double> bt, ph;
            betragUndPhase(Y, bt, ph);
            const auto e = phasenEntfalten(ph);
            // Magnitudes stay and only the unwrapped phase is scaled: 1 leaves the sound as it is,
            // 0 sets each phase to zero. Wrapped phases would scale to jumps between bins.
            for (std::size_t i = 0; i < Y.size(); ++i)
                Y[i] = std::polar(bt[i], e[i] * a.phasenSkala);
            f.rueckwaerts(Y.data(), k.data());
        }

    std::string meldung;
    double halbtoene = 0.0, note = 0.0;
    const SpektralAuftrag zweite = auftragEin;
    if (!dehnenUndVerschieben(aus, quelle, rate, zweite, meldung, halbtoene, note))
    {
        ergebnis.meldung = meldung;
        return false;
    }
    ergebnis.halbtoene = halbtoene;
    ergebnis.quellNoteErkannt = note;
    // An active solo passes an attack share of 0, whatever attackBehalten says.
    anschlaegeBewahren(aus, quelle, rate, soloSatz.empty() ? a.attackBehalten : 0.0, ergebnis.einsaetze);
    if (a.pegelAngleichen) pegelAnpassen(aus, rate);
    // Pitch, attacks and loudness came after the first peak scaling, so the peak is measured again
    // before the conversion to float.
    double groesste = 0.0;
    for (const auto& k : aus)
        for (double v : k) groesste = std::max(groesste, std::fabs(v));
    if (groesste > 0.98)
        for (auto& k : aus)
            for (double& v : k) v *= 0.98 / groesste;
    ergebnis.tonAn = a.tonAn;
    for (const auto& k : aus) ergebnis.kanaele.emplace_back(k.begin(), k.end());
    ergebnis.ausgabeSek = ergebnis.kanaele.empty() ? 0.0 : (double) ergebnis.kanaele[0].size() / rate;
    ergebnis.rechenSek = std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn).count();
    return true;
}

} // namespace yorvald
