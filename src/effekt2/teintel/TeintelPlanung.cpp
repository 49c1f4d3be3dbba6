// What the voices play and when: the chord tone set, the voice plan with register and
// voicing, the step clock with the arpeggiator and the lanes, glide, drift, panning,
// track-band levels, the bass lane voice and the pitch tracker.
#include <algorithm>
#include <cmath>
#include "Teintel.h"

namespace teintel
{

namespace
{
// Also serves as the full turn for the drift and wobble phases below, which count in cycles from 0
// to 1.
constexpr double zweiPi = 6.283185307179586;

int mod(int64_t a, int64_t b)
{
    // The % operator takes the sign of the dividend, so a negative remainder is lifted by b:
    // mod(-1, 4) gives 3. That keeps positions before zero inside a pattern. b must be positive.
    const int64_t r = a % b;
    return (int) (r < 0 ? r + b : r);
}

// Even t climb from the lowest voice and odd t descend from the highest: v = 5 gives 0, 4, 1, 3,
// 2, each voice once. t must lie in 0 to v - 1.
int konvergenz(int t, int v) { return t % 2 == 0 ? t / 2 : v - 1 - t / 2; }

// Admits c when no held tone lies within 30 cents and fewer than 8 are held.
bool zulassen(double* toene, int& n, double c)
{
    if (n >= 8) return false;
    for (int i = 0; i < n; ++i)
        if (std::fabs(toene[i] - c) < 30.0) return false;
    toene[n++] = c;
    return true;
}

void stapeln(const TeintelSkala& s, int64_t r, int t, int64_t u, double* toene, int& n)
{
    // A tone that zulassen refuses is skipped without a substitute, so n can grow by less than t.
    for (int i = 0; i < t; ++i) zulassen(toene, n, s.stufenCent(r + i * u));
}
} // namespace

int arpStimme(int arp, int64_t s, int v)
{
    if (v < 1) return 0;
    // There-and-back patterns repeat after 2v - 2 steps so that the end voices are not doubled: v
    // = 4 gives 0, 1, 2, 3, 2, 1. The floor of 1 keeps the modulo valid for a single voice.
    const int q = std::max(2 * v - 2, 1);
    switch (arp)
    {
    case 1: return mod(s, v);
    case 2: return v - 1 - mod(s, v);
    case 3: { const int t = mod(s, q); return t < v ? t : q - t; }
    case 4:
    {
        // The choice is a hash of the step number alone, so a step picks the same voice whenever
        // the position returns to it. Unsigned arithmetic lets the products wrap.
        uint32_t h = 17u - (uint32_t) s * 1640531535u;
        h ^= h >> 16; h *= 0x7FEB352Du; h ^= h >> 15; h *= 0x846CA68Bu; h ^= h >> 16;
        return (int) (h % (uint32_t) v);
    }
    case 6: return konvergenz(mod(s, v), v);
    case 7: return konvergenz(v - 1 - mod(s, v), v);
    case 8: { const int t = mod(s, q); return konvergenz(t < v ? t : q - t, v); }
    default: return 0;
    }
}

namespace
{
double akkordNoteCent(const TeintelSkala& s, const PlanEingabe& e, int v)
{
    int a = v - s.grundtonNote;
    // Here keys count scale steps from the root key, and keys below it land on step 0. Octaves
    // become whole periods, which need not be 1200 cents.
    if (e.stufenAkkord) return s.stufenCent(std::max(a, 0)) + e.oktave * (double) s.periode;
    const double c = (a + 12.0 * e.oktave) * 100.0;
    // A key moves to the scale only when a step lies within 50 cents; otherwise it keeps its
    // equal-tempered pitch. In the default scale with root 60, key 61 is 100 cents, 100 away from
    // the nearest step, and stays at 100.
    const double q = s.stufenCent(s.naechste(c));
    return std::fabs(q - c) <= 50.0 ? q : c;
}
} // namespace

// Both the chord and the bass lane take their root from here, so they agree. Source 0 without
// notes and source 1 without a valid tracked step fall back to step 0.
int64_t grundStufe(const TeintelSkala& s, const PlanEingabe& e)
{
    const int zahl = e.akkord ? std::clamp(e.akkordZahl, 0, 8) : 0;
    if (e.quelle == 0 && zahl > 0)
    {
        double tief = akkordNoteCent(s, e, e.akkord[0]);
        for (int i = 1; i < zahl; ++i) tief = std::min(tief, akkordNoteCent(s, e, e.akkord[i]));
        return s.naechste(tief);
    }
    if (e.quelle == 1 && e.spurGueltig) return e.spurStufe;
    return 0;
}

int akkordToene(const TeintelSkala& s, const PlanEingabe& e, double* toene, double& grundCent)
{
    const int N = s.stufen();
    const double P = s.periode;
    const int t = 3 + std::clamp(e.farbe, 0, 3);
    // The stacking interval is about two sevenths of the scale: 2 steps for 7 notes, 3 for 12. The
    // lower bound keeps very small scales from stacking the same step.
    const int64_t u = std::max<int64_t>(1, std::llround(2.0 * N / 7.0));
    const int zahl = e.akkord ? std::clamp(e.akkordZahl, 0, 8) : 0;
    double akkord[8];
    for (int i = 0; i < zahl; ++i) akkord[i] = akkordNoteCent(s, e, e.akkord[i]);
    std::sort(akkord, akkord + zahl);

    const int64_t r = grundStufe(s, e);

    int n = 0;
    if (e.voxStufe != leer)
    {
        // The reported root is the one before the lane's offset, so the register chosen from it
        // does not jump when the lane moves the chord.
        grundCent = s.stufenCent(r);
        stapeln(s, r + e.voxStufe, t, u, toene, n);
        std::sort(toene + std::min(n, 1), toene + n);
        return n;
    }
    if (e.quelle == 0 && zahl > 0)
    {
        const double f = akkord[0];
        for (int i = 0; i < zahl; ++i)
        {
            // Notes fold into the period above the lowest one. The cent of tolerance sends a
            // doubled octave down onto its partner, where zulassen drops it: 0, 400, 700, 1200
            // becomes 0, 400, 700.
            double c = akkord[i];
            while (c >= f + P - 1.0) c -= P;
            zulassen(toene, n, c);
        }
        std::sort(toene, toene + n);
        const int64_t g = s.naechste(f);
        bool abgelehnt = false;
        // Missing tones are stacked above the root until t are held; one refusal for friction
        // allows a further attempt at j = 6. With 0, 400, 700 in the default scale and t = 6, 1100
        // and 1400 enter, 1700 is refused because it lies 100 above 400 modulo the period, and
        // 2100 takes its place.
        for (int j = 3; j <= (abgelehnt ? 6 : 5) && n < t; ++j)
        {
            // Taking the distance from step g and adding it to f keeps the added tones in tune
            // with a root that lies off the scale.
            const double d = s.stufenCent(g + j * u) - s.stufenCent(g) + f;
            bool reibt = false;
            for (int i = 0; i < n; ++i)
            {
                double x = std::fmod(d - toene[i], P);
                if (x < 0.0) x += P;
                if (x > 50.0 && x < 150.0) reibt = true;
            }
            if (reibt) abgelehnt = true;
            else zulassen(toene, n, d);
        }
        std::sort(toene + std::min(n, 1), toene + n);
        grundCent = n > 0 ? toene[0] : 0.0;
        return n;
    }
    stapeln(s, r, t, u, toene, n);
    std::sort(toene + std::min(n, 1), toene + n);
    grundCent = n > 0 ? toene[0] : 0.0;
    return n;
}

void TeintelEffekt::stimmenPlanen()
{
    const TeintelSkala& s = skala();
    int32_t akkord[8];
    PlanEingabe e;
    e.quelle = (int) p[pSource];
    e.farbe = (int) p[pColor];
    e.voxStufe = voxSchritt;
    e.spurGueltig = trackerGueltig;
    e.spurStufe = spurStufe;
    // The count is loaded with acquire before the notes, so notes stored before a release of that
    // count are visible here.
    e.akkordZahl = akkordZahl.load(std::memory_order_acquire);
    for (int i = 0; i < e.akkordZahl; ++i) akkord[i] = akkordNoten[i].load(std::memory_order_relaxed);
    e.akkord = akkord;
    e.oktave = akkordOktave.load(std::memory_order_relaxed);
    e.stufenAkkord = stufenAkkord.load(std::memory_order_relaxed);

    double toene[8];
    double grund = 0.0;
    int m = akkordToene(s, e, toene, grund);
    if (m == 0) { toene[0] = 0.0; grund = 0.0; m = 1; }
    const int v = std::clamp((int) p[pNotes], 1, 8);
    const double P = s.periode;
    const double log2f0 = std::log2((double) s.f0);
    // Counts the periods that bring the root to or above note 48 + 12 * pOctave, shifted by
    // versatzCent. With f0 near 261.63 Hz, root 0 and both settings at 0, the limit is an octave
    // lower, so k = -1. The 1e-9 stops a rounding error from adding a period.
    const int k = (int) std::ceil((std::log2(440.0) + (12.0 * (int) p[pOctave] + 48.0 - 69.0) / 12.0 + versatzCent / 1200.0
                                   - (grund / 1200.0 + log2f0)) / (P / 1200.0) - 1e-9);
    const int lage = (int) p[pSpread];
    double ziel[8];
    int status[8];
    for (int i = 0; i < v; ++i)
    {
        // Voices beyond the m tones repeat them a period higher: with m = 3, voice 4 takes tone 1
        // plus one period. The two spread modes then lift voices by further periods.
        double c = toene[i % m] + (double) (i / m) * P;
        if (lage == 1 && (i % 2) == 1) c += P;
        if (lage == 2) c += (double) (i % 3) * P;
        const double x = std::clamp(c / 1200.0 + log2f0 + k * P / 1200.0, std::log2(24.0), std::log2(5000.0));
        const double cent = (x - log2f0) * 1200.0;
        const int64_t st = s.naechste(cent);
        ziel[i] = x;
        // The status is the step within the period when the final pitch lies within 5 cents of the
        // scale, and -2 when it does not, as can happen after the clamp to 24 to 5000 Hz.
        status[i] = std::fabs(s.stufenCent(st) - cent) < 5.0 ? mod(st, s.stufen()) : -2;
    }
    // Spreading can break the pitch order. The arpeggiator and panning count voices from the
    // lowest, so targets are sorted again, with each status moving along.
    for (int i = 1; i < v; ++i)
        for (int j = i; j > 0 && ziel[j] < ziel[j - 1]; --j)
        {
            std::swap(ziel[j], ziel[j - 1]);
            std::swap(status[j], status[j - 1]);
        }
    for (int i = 0; i < 8; ++i)
    {
        // Voices past the count keep their old target, so they fade out at the pitch they had.
        if (i < v) { stimmen[i].ziel = ziel[i]; stimmen[i].status = status[i]; }
        else stimmen[i].status = -1;
    }
    stimmZahl = v;
}

void TeintelEffekt::teilblockSpur(int versatz, bool neuPlanen)
{
    const double x = position(versatz);
    static constexpr double laengen[4] = {0.25, 0.5, 1.0, 2.0};
    const int rate = std::clamp((int) p[pLaneRate], 0, 4);
    const double d = rate < 4 ? laengen[rate] : std::max(viertelProTakt, 0.25);
    const int laenge = std::clamp((int) p[pLaneLength], 1, 16);
    const int schritt = mod((int64_t) std::floor(x / d + 1e-9), laenge);
    // The lane cell is read only when the step number changes. With neuPlanen false the new value
    // is just stored, and the caller has to plan afterwards.
    if (schritt == spurSchritt) return;
    spurSchritt = schritt;
    const int vox = p[pVoxLane] > 0.5f ? spuren[0][schritt].load(std::memory_order_relaxed) : leer;
    if (vox != voxSchritt)
    {
        voxSchritt = vox;
        if (neuPlanen) stimmenPlanen();
    }
}

void TeintelEffekt::teilblockAnfang(int versatz, int laenge)
{
    (void) laenge;
    // The lane comes first because it may replan the voices, whose targets are used further down.
    teilblockSpur(versatz, true);
    const double x = position(versatz);
    static constexpr double schritte[7] = {0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.5, 1.0, 2.0};
    const int rate = std::clamp((int) p[pRate], 0, 8);
    const double l = rate < 7 ? schritte[rate] : (rate == 7 ? viertelProTakt : 2.0 * viertelProTakt);
    // A step that begins on this sub-block's first sample is taken here, whichever way the
    // position's sum rounded (as the lane step is).
    const double q = x / l + 1e-9;
    arpSchritt = (int64_t) std::floor(q);
    arpPhase = q - (double) arpSchritt;

    const int v = stimmZahl;
    const int arp = std::clamp((int) p[pArp], 0, 8);
    const int versetzt = std::clamp((int) p[pArpoffset], 0, 7);
    for (int i = 0; i < 8; ++i)
    {
        float g;
        if (i >= v) g = 0.0f;
        else if (arp == 0) g = 1.0f;
        else if (arp == 5) g = arpPhase < 0.5 ? 1.0f : 0.0f;
        else if (v == 1) g = 1.0f;
        else
        {
            // With an offset, up to three voices sound together: those of this step, of the step
            // versetzt later and of the one twice as far ahead.
            const bool an = i == arpStimme(arp, arpSchritt, v) || (versetzt > 0 && i == arpStimme(arp, arpSchritt + versetzt, v))
                            || (versetzt > 1 && i == arpStimme(arp, arpSchritt + 2 * versetzt, v));
            g = an ? 1.0f : 0.0f;
        }
        stimmen[i].gate = g;
    }
    // Time constants in samples at 48 kHz: 3 ms for the rise, and for the fall 30 ms with the
    // arpeggiator or 15 ms without.
    abfallSteigen = 1.0f - std::exp(-1.0f / 144.0f);
    abfallFallen = 1.0f - std::exp(-1.0f / ((arp != 0 ? 30.0f : 15.0f) * 48.0f));

    gDetune += (p[pDetune] / 100.0f - gDetune) * (1.0f - std::exp(-1.0f / 75.0f));
    gWobble += (p[pWobble] / 100.0f - gWobble) * (1.0f - std::exp(-1.0f / 90.0f));

    // The gates must be set before this point, since stimmSteuerung decides from them which voices
    // live. The snapshot for the spectral stage follows, once activity and frequencies are final.
    bassSteuerung();
    for (int i = 0; i < 8; ++i) stimmSteuerung(i);
    resoStimmenMerken();

    snapUmfeld.stimmen = stimmZahl;
    for (int i = 0; i < 8; ++i)
    {
        snapUmfeld.aktiv[i] = stimmen[i].aktiv;
        snapUmfeld.gain[i] = stimmen[i].gain;
        snapUmfeld.frequenz[0][i] = stimmen[i].frequenzL;
        snapUmfeld.frequenz[1][i] = stimmen[i].frequenzR;
    }
    snapUmfeld.partials = std::clamp((int) p[pPartials], 1, 8);
    snapUmfeld.odd = p[pOdd];
    snapUmfeld.tone = p[pTone];
    snapUmfeld.decay = p[pDecay];
    snapUmfeld.detune = gDetune;

    // Wobble, vowel and crush filters of this sub-block.
    const float w = gWobble;
    // Testing both the smoothed and the set value keeps the filter running until a wobble that was
    // turned off has faded.
    wobbleAktiv = std::fabs(w) > 0.0001f || std::fabs(p[pWobble] / 100.0f) > 0.0001f;
    float form = 0.0f;
    if (wobbleAktiv)
    {
        form = w > 0.0f ? (float) (0.5 - 0.5 * std::cos(zweiPi * arpPhase)) : (float) (1.0 - arpPhase);
        const double unten = std::log2(std::max(120.0, 1.5 * (double) p[pSplit]));
        // The cutoff moves on a logarithmic scale. With a split of 200 the lower end is 300 Hz; at
        // form 0 and half depth the cutoff is the geometric mean of 16000 and 300, about 2190 Hz.
        const double f = std::exp2(std::log2(16000.0) - (std::log2(16000.0) - unten) * (1.0 - form) * std::fabs(w));
        kWobble = SvfKoeffizienten::mache(f, 0.9090909);
        wobbleNass = std::min(30.0f * std::fabs(w), 1.0f);
        wobStatus = form;
    }
    else kWobble = SvfKoeffizienten::mache(16000.0, 0.9090909);

    vokalAktiv = gVowel > 0.001f || p[pVowel] / 100.0f > 0.001f;
    if (vokalAktiv)
    {
        double summe = 0.0;
        for (int i = 0; i < stimmZahl; ++i) summe += stimmen[i].ziel;
        const double mitte = summe / std::max(stimmZahl, 1);
        // Folds the mean voice pitch into 500 to 1000 Hz, so the vowel follows the chord's pitch
        // but not its octave.
        double c = 512.0 * std::exp2(mitte - std::floor(mitte));
        while (c >= 1000.0) c *= 0.5;
        while (c < 500.0) c *= 2.0;
        // z is the distance in octaves of each band from the centre. At full vowel it is 0.15, so
        // a centre of 600 Hz gives about 541 and 666 Hz.
        double z = (1.0 - gVowel) * 1.6 + 0.15;
        if (wobbleAktiv) z *= 1.0 - std::min(std::fabs(w), 1.0f) * 0.7 * form;
        kVokal[0] = SvfKoeffizienten::mache(c * std::exp2(-z), 0.25);
        kVokal[1] = SvfKoeffizienten::mache(c * std::exp2(z), 0.25);
        vokalNass = std::min(4.0f * gVowel, 1.0f);
    }
    crushAktiv = gCrush > 0.001f || p[pCrush] / 100.0f > 0.001f;
    if (crushAktiv) kCrush = SvfKoeffizienten::mache((1.0 - 0.7 * gCrush) * 16000.0, butterworthK);
}

void TeintelEffekt::stimmSteuerung(int i)
{
    TeintelStimme& s = stimmen[i];
    if (!(s.gain > 0.0001f || s.gate > 0.0f))
    {
        // State is cleared once, when the voice has both faded and lost its gate. springen makes
        // its next start jump to the target instead of gliding from the old pitch.
        if (s.aktiv)
        {
            s.aktiv = false;
            s.springen = true;
            s.gain = 0.0f;
            reso.stimmeLeeren(i);
            for (auto& k : s.kamm)
                for (auto& t : k.tief) t = 0.0f;
            kammLeeren(s, true);
        }
        s.laufend = false;
        return;
    }
    const bool kammLaeuft = modus == 1 || (blende < 1.0f && vorModus == 1);
    // Must be taken before aktiv and springen change below; it tells the pan code whether the
    // voice was already sounding.
    s.laufend = s.aktiv && !s.springen;
    if (!s.aktiv && kammLaeuft) kammLeeren(s, false);
    s.aktiv = true;

    const float glide = p[pGlide];
    // One smoothing step per 32 samples with glide in milliseconds: 100 ms gives 32 / 4800, so e
    // is about 0.0066. The pitch is a base-2 logarithm, so equal intervals glide alike.
    const double e = glide >= 1.0f ? 1.0 - std::exp(-32.0 / (glide * 0.001 * 48000.0)) : 1.0;
    if (s.springen) { s.aktuell = s.ziel; s.springen = false; }
    else s.aktuell += (s.ziel - s.aktuell) * e;

    s.driftPhase += (0.07f + 0.031f * (float) i) / 1500.0f;
    if (s.driftPhase >= 1.0f) s.driftPhase -= 1.0f;
    const double d = p[pDrift] / 100.0, w = p[pWidth] / 100.0;
    s.frequenzL = (float) std::exp2(s.aktuell + (std::sin(zweiPi * s.driftPhase) * 12.0 * d + 4.0 * w) / 1200.0);
    s.frequenzR = (float) std::exp2(s.aktuell + (std::sin(zweiPi * (s.driftPhase + 0.27)) * 12.0 * d - 4.0 * w) / 1200.0);

    double v = 0.0;
    if (i > 0 && stimmZahl >= 2)
    {
        // The lowest voice stays centred and the others alternate sides, wider as they rise. Four
        // voices at full width give 0, 0.57, -0.78 and 1.
        v = (0.35 + 0.65 * i / (stimmZahl - 1)) * w;
        if (i % 2 == 0) v = -v;
        v = std::clamp(v, -1.0, 1.0);
    }
    const double winkel = (v + 1.0) * 3.14159265358979 / 4.0;

    float c = 1.0f;
    if (gTrack > 0.001f)
    {
        float bmax = 1e-6f;
        for (float b : oktavHuelle) bmax = std::max(bmax, b);
        // The limit of 6.999 keeps u + 1 at 7 or below for the interpolation between octave bands,
        // the lowest of which sits at 62.5 Hz.
        const double pos = std::clamp(s.aktuell - std::log2(62.5), 0.0, 6.999);
        const int u = (int) pos;
        const float b = oktavHuelle[u] + (oktavHuelle[u + 1] - oktavHuelle[u]) * (float) (pos - u);
        c = 1.0f - gTrack + gTrack * std::pow(std::min(b / bmax, 1.0f), 0.7f);
    }
    s.bandGain += (c - s.bandGain) * 0.25f;
    const float l = (float) (std::cos(winkel) * std::sqrt(2.0)) * s.bandGain;
    const float r = (float) (std::sin(winkel) * std::sqrt(2.0)) * s.bandGain;
    // A new voice takes its pan at once; a sounding one slews to avoid steps in level.
    if (s.laufend) { s.panL += (l - s.panL) * 0.1f; s.panR += (r - s.panR) * 0.1f; }
    else { s.panL = l; s.panR = r; }

    if (modus == 0 || (blende < 1.0f && vorModus == 0)) resoKoeffizienten(s);
    if (kammLaeuft) kammKoeffizienten(s);
}

void TeintelEffekt::bassSteuerung()
{
    const int b = (p[pBassLane] > 0.5f && spurSchritt >= 0) ? spuren[1][spurSchritt].load(std::memory_order_relaxed) : leer;
    // The target pitch stays as it was, so the bass can fade without moving.
    if (b == leer) { bassGateZiel = 0.0f; return; }
    const TeintelSkala& s = skala();
    int32_t akkord[8];
    PlanEingabe e;
    e.akkordZahl = akkordZahl.load(std::memory_order_acquire);
    for (int i = 0; i < e.akkordZahl; ++i) akkord[i] = akkordNoten[i].load(std::memory_order_relaxed);
    e.akkord = akkord;
    e.oktave = akkordOktave.load(std::memory_order_relaxed);
    e.stufenAkkord = stufenAkkord.load(std::memory_order_relaxed);
    e.quelle = (int) p[pSource];
    e.spurGueltig = trackerGueltig;
    e.spurStufe = spurStufe;
    const int64_t r = grundStufe(s, e);
    const double P = s.periode;
    const double log2f0 = std::log2((double) s.f0);
    const double basis = s.stufenCent(r);
    const int k = (int) std::ceil((std::log2(440.0) + (12.0 * (int) p[pBassOct] + 28.0 - 69.0) / 12.0 + versatzCent / 1200.0
                                   - (basis / 1200.0 + log2f0)) / (P / 1200.0) - 1e-9);
    // The lane's degree is added after the register is fixed, so it moves from the root without
    // octave jumps. The result is held between 16 and 600 Hz.
    bassZiel = std::clamp(k * P / 1200.0 + basis / 1200.0 + log2f0 + (s.stufenCent(r + b) - basis) / 1200.0,
                          std::log2(16.0), std::log2(600.0));
    bassGateZiel = 1.0f;
    // From silence the bass starts on its new pitch rather than gliding to it.
    if (bassGate < 0.001f) bassPitch = bassZiel;
}

void TeintelEffekt::trackerAnalyse()
{
    float x[992];
    // Unrolls the newest 992 samples, oldest first: 512 for the comparison window plus the longest
    // lag of 480.
    for (int j = 0; j < 992; ++j) x[j] = trackerRing[(trackerPos - 992 + j + 1024) & 1023];
    double leistung = 0.0;
    for (int j = 0; j < 512; ++j) leistung += (double) x[j] * x[j];
    if (leistung / 512.0 < 1e-6) return;
    double summe = 0.0;
    trackerN[0] = 1.0f;
    for (int t = 1; t <= 480; ++t)
    {
        float d = 0.0f;
        for (int j = 0; j < 512; ++j)
        {
            const float u = x[j] - x[j + t];
            d += u * u;
        }
        trackerD[t] = d;
        summe += d;
        // Dividing by the mean difference up to this lag keeps short lags near 1, so the trivial
        // match near lag 0 does not count as a period.
        trackerN[t] = summe > 0.0 ? (float) (t * (double) d / summe) : 1.0f;
    }
    // The first dip below 0.2 is followed down to its minimum, which favours the shortest period
    // over its multiples. At 12 kHz, lag 12 means 1000 Hz. The end limits keep t + 1 inside the
    // table.
    int t = 12;
    while (t < 480 && !(trackerN[t] < 0.2f)) ++t;
    if (t >= 480) return;
    while (t < 479 && trackerN[t + 1] < trackerN[t]) ++t;
    const double h = trackerN[t - 1] - 2.0 * trackerN[t] + trackerN[t + 1];
    const double versatz = std::fabs(h) > 1e-9 ? (trackerN[t - 1] - trackerN[t + 1]) * 0.5 / h : 0.0;
    const double f = 12000.0 / (t + versatz);
    const TeintelSkala& s = skala();
    if (!(f > 0.0) || !std::isfinite(f)) return;
    // Only the step within the period is kept, so an octave error changes nothing. 440 Hz over a
    // root of 261.63 Hz is 900 cents, step 5 in the default scale.
    const int e = mod(s.naechste(1200.0 * std::log2(f / s.f0)), s.stufen());
    if (e == kandidat)
    {
        // A step must win two analyses in a row before it becomes the root, and a new plan is
        // requested only if that changes something.
        if (++bestaetigt > 1)
        {
            planNoetig |= spurStufe != e || !trackerGueltig;
            spurStufe = e;
            trackerGueltig = true;
        }
    }
    else
    {
        kandidat = e;
        bestaetigt = 1;
    }
}

} // namespace teintel
