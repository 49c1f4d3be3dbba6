// The rhythmic echo's echo section: eight taps on a tempo-synced line, each with level, tone,
// pitch step, wow and reversed playback, the saturating sum with feedback, ducking and
// freeze; the pitch tracker that tunes taps and slice; the scale and chord step ratios.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Bondray.h"
#include "BondrayLesen.h"
#include "modul/VektorKlone.h"

namespace bondray
{

namespace
{
// Plays and writes the echo line one sample at a time, around a shared ring buffer and the per-tap
// arrays in taps. echoSchritt lets schlichteTaps handle the eight taps as one vector and falls
// back to its own tap loop for pitch shift or reversal; the sum is then saturated, ducked and
// turned into a feedback signal. echoSchreiben puts source and feedback at position jetzt and also
// fills a half-rate mono ring. tonhoeheVerfolgen turns that ring into one pitch per hop, which
// tapZiele looks up through tonhoeheBei to set targets, ratios and windows for echoSchritt.
constexpr float zweiPi = 6.2831853f;
// Longest delay a tap may read, 64 frames short of the 1 << 21 frames allotted to the echo line,
// so the interpolation's neighbours stay within one turn of the ring.
constexpr float tapMax = 2097088.0f;

using Acht = float __attribute__((vector_size(32)));
using AchtFrei = float __attribute__((vector_size(32), aligned(4), may_alias));
using AchtMaske = int32_t __attribute__((vector_size(32)));
// Values pass by reference, so the vector calling convention never matters.
VYX_INLINE const AchtFrei& laden(const float* p) { return *reinterpret_cast<const AchtFrei*>(p); }
VYX_INLINE void speichern(float* p, const Acht& x) { *reinterpret_cast<AchtFrei*>(p) = x; }
VYX_INLINE Acht betrag(const Acht& x) { return x < 0.0f ? -x : x; }
VYX_INLINE Acht catmullRom8(const Acht& p0, const Acht& p1, const Acht& p2, const Acht& p3, const Acht& t)
{
    // Cubic through four neighbours: t = 0 gives p1 and t = 1 gives p2, with slopes taken from the
    // points on either side, so successive segments join without a kink.
    return p1 + 0.5f * t * ((p2 - p0) + t * ((2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) + t * (3.0f * (p1 - p2) + p3 - p0)));
}

// One sample of the eight taps as vector lanes, each lane the steps the tap loop of
// echoSchritt takes for a tap that is silent or plain (no pitch shift, no reversed
// playback); the taps' sums are added in tap order as there. Returns false and changes
// nothing when a sounding tap needs more.
VYX_KLONE bool schlichteTaps(Abgriffe& t, const float* echo, int64_t maske, int64_t jetzt, float abstand, float rueckSchritt,
                             bool wende, float gSpread, float* summe, float& pegelSumme)
{
    const Acht pegelZiel = laden(t.pegelZiel), rueckZiel = laden(t.rueckZiel);
    const Acht pegel = laden(t.pegel) + (pegelZiel - laden(t.pegel)) * 0.004f;
    const Acht rueck = laden(t.rueck) + (rueckZiel - laden(t.rueck)) * rueckSchritt;
    // The target must be zero too: a tap that is just fading in also has a tiny level and must not
    // be treated as silent.
    const AchtMaske still = (pegel < 1e-5f) & (pegelZiel == 0.0f);
    // Built in registers: eight small stores read back as one vector would wait for the stores.
    const Acht blende = {t.s[0].blende, t.s[1].blende, t.s[2].blende, t.s[3].blende,
                         t.s[4].blende, t.s[5].blende, t.s[6].blende, t.s[7].blende};
    const Acht verh = laden(t.verhaeltnis);
    // A lane is plain only if its reversal has faded out, its ratio is within 0.0003 of 1 and no
    // remainder of an earlier pitch shift is still blended in.
    const AchtMaske schlicht = ~(rueck > 0.001f) & (rueck < 0.999f) & ~(betrag(verh - 1.0f) > 0.0003f) & (blende <= 0.0f);
    alignas(32) int32_t frei[8], ruhig[8];
    // The masks are stored as raw bits through a float pointer, so each entry reads back as -1 for
    // true or 0 for false.
    speichern(reinterpret_cast<float*>(frei), (Acht) (still | schlicht));
    speichern(reinterpret_cast<float*>(ruhig), (Acht) still);
    int32_t alle = -1, keiner = 0;
    // alle stays -1 only if every lane can be done here; keiner, despite its name, becomes nonzero
    // as soon as one lane is silent.
    for (int k = 0; k < 8; ++k) alle &= frei[k], keiner |= ruhig[k];
    // Nothing in t has been written up to here. The scalar loop can therefore repeat the level and
    // reversal steps from the old values without advancing them twice.
    if (!alle) return false;

    speichern(t.pegel, still ? 0.0f : pegel);
    speichern(t.rueck, rueck);
    if (keiner)
        for (int k = 0; k < 8; ++k)
            if (ruhig[k]) t.s[k] = Schieber{};
    // The ratio for reversed playback is taken over only at a turn, and silent lanes keep theirs,
    // just as the scalar loop skips them before this step.
    if (wende) speichern(t.rueckVerh, still ? laden(t.rueckVerh) : verh);
    const Acht wow = laden(t.wow), wowNeu = wow + laden(t.wowSchritt);
    speichern(t.wow, still ? wow : wowNeu);
    const Acht nummer = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
    Acht d = nummer * abstand + wowNeu;
    // With d at least 2 the newest frame read is jetzt - 1, which is already written. For d = 2.25
    // the four frames are jetzt - 1 to jetzt - 4 and the fraction is 0.25.
    d = d < 2.0f ? 2.0f : d;
    d = tapMax < d ? tapMax : d;

    // Each lane's four frames (left and right side by side); a silent lane reads too, its
    // result is not kept. d lies in 2..tapMax, so its whole part fits 32 bits and truncates
    // as the 64-bit conversion does.
    const AchtMaske ganz = __builtin_convertvector(d, AchtMaske);
    const Acht u = d - __builtin_convertvector(ganz, Acht), ton = laden(t.ton);
    int64_t erster[8];
    bool amRand = false;
    for (int k = 0; k < 8; ++k)
    {
        // Index of the oldest of the four frames. Early on the difference is negative, and the
        // mask, a power of two minus one, wraps it to the end of the ring.
        erster[k] = (jetzt - ganz[k] - 2) & maske;
        // Four frames in a row fit only up to a start of maske - 3; beyond that the block would
        // run past the end of the buffer.
        amRand |= erster[k] > maske - 3;
    }
    Acht p[4][2];
    if (!amRand)
    {
        // A tap's four frames are eight floats in a row, oldest first: one load a tap, then
        // turned (an 8 x 8 transpose) so that each vector holds one of those floats for all
        // eight taps; float 2f + c is channel c of the frame p[3 - f] takes.
        const AchtMaske lo = {0, 8, 1, 9, 4, 12, 5, 13}, hi = {2, 10, 3, 11, 6, 14, 7, 15};
        const AchtMaske paarLo = {0, 1, 8, 9, 4, 5, 12, 13}, paarHi = {2, 3, 10, 11, 6, 7, 14, 15};
        const AchtMaske unten = {0, 1, 2, 3, 8, 9, 10, 11}, oben = {4, 5, 6, 7, 12, 13, 14, 15};
        const Acht z0 = laden(echo + 2 * erster[0]), z1 = laden(echo + 2 * erster[1]);
        const Acht z2 = laden(echo + 2 * erster[2]), z3 = laden(echo + 2 * erster[3]);
        const Acht z4 = laden(echo + 2 * erster[4]), z5 = laden(echo + 2 * erster[5]);
        const Acht z6 = laden(echo + 2 * erster[6]), z7 = laden(echo + 2 * erster[7]);
        const Acht a0 = __builtin_shuffle(z0, z1, lo), a1 = __builtin_shuffle(z0, z1, hi);
        const Acht a2 = __builtin_shuffle(z2, z3, lo), a3 = __builtin_shuffle(z2, z3, hi);
        const Acht a4 = __builtin_shuffle(z4, z5, lo), a5 = __builtin_shuffle(z4, z5, hi);
        const Acht a6 = __builtin_shuffle(z6, z7, lo), a7 = __builtin_shuffle(z6, z7, hi);
        // taps 0..3 (b) and 4..7 (c): floats 0 | 4, 1 | 5, 2 | 6, 3 | 7 in the lower | upper half
        const Acht b0 = __builtin_shuffle(a0, a2, paarLo), b1 = __builtin_shuffle(a0, a2, paarHi);
        const Acht b2 = __builtin_shuffle(a1, a3, paarLo), b3 = __builtin_shuffle(a1, a3, paarHi);
        const Acht c0 = __builtin_shuffle(a4, a6, paarLo), c1 = __builtin_shuffle(a4, a6, paarHi);
        const Acht c2 = __builtin_shuffle(a5, a7, paarLo), c3 = __builtin_shuffle(a5, a7, paarHi);
        // The halves are joined here: b0 holds float 0 of taps 0..3 below and float 4 above, c0
        // the same for taps 4..7. Joining the lower halves gives float 0 for all eight, the left
        // channel of the oldest frame, hence p[3][0].
        p[3][0] = __builtin_shuffle(b0, c0, unten);
        p[1][0] = __builtin_shuffle(b0, c0, oben);
        p[3][1] = __builtin_shuffle(b1, c1, unten);
        p[1][1] = __builtin_shuffle(b1, c1, oben);
        p[2][0] = __builtin_shuffle(b2, c2, unten);
        p[0][0] = __builtin_shuffle(b2, c2, oben);
        p[2][1] = __builtin_shuffle(b3, c3, unten);
        p[0][1] = __builtin_shuffle(b3, c3, oben);
    }
    else
    {
        alignas(32) float rahmen[4][16];
        for (int k = 0; k < 8; ++k)
        {
            const int64_t b = jetzt - ganz[k];
            // Near the end of the ring each frame is wrapped on its own. Here j = 0 is the newest
            // frame, so the order of p matches the fast branch.
            for (int j = 0; j < 4; ++j) std::memcpy(&rahmen[j][2 * k], echo + 2 * ((b + 1 - j) & maske), 2 * sizeof(float));
        }
        for (int j = 0; j < 4; ++j)
        {
            const Acht a = laden(rahmen[j]), b = laden(rahmen[j] + 8);
            // Splits the interleaved pairs: even positions are left, odd ones right, and the lane
            // order stays the tap order.
            p[j][0] = __builtin_shuffle(a, b, AchtMaske{0, 2, 4, 6, 8, 10, 12, 14});
            p[j][1] = __builtin_shuffle(a, b, AchtMaske{1, 3, 5, 7, 9, 11, 13, 15});
        }
    }
    Acht lp[2];
    for (int c = 0; c < 2; ++c)
    {
        const Acht v = catmullRom8(p[0][c], p[1][c], p[2][c], p[3][c], u);
        const Acht alt = laden(t.lp[c]);
        Acht neu = alt + (v - alt) * ton;
        // Values this small are set to zero, or a fading filter would run on in denormal numbers,
        // which can be very slow.
        neu = betrag(neu) < 1e-18f ? 0.0f : neu;
        // A silent lane keeps its filter state, since the scalar loop skips such a tap before its
        // filter.
        lp[c] = still ? alt : neu;
        speichern(t.lp[c], lp[c]);
    }
    const Acht m = (lp[0] + lp[1]) * 0.5f * gSpread;
    // gSpread fades from the tap's own stereo signal at 0 to its mono sum, panned by panL and
    // panR, at 1.
    const Acht links = (m * laden(t.panL) + lp[0] * (1.0f - gSpread)) * pegel;
    const Acht rechts = (m * laden(t.panR) + lp[1] * (1.0f - gSpread)) * pegel;
    alignas(32) float l[8], r[8], g[8];
    speichern(l, links);
    speichern(r, rechts);
    speichern(g, pegel);
    // Added one by one instead of across the vector, because float addition depends on the order
    // and the scalar loop adds in tap order.
    for (int k = 0; k < 8; ++k)
        if (!ruhig[k])
        {
            summe[0] += l[k];
            summe[1] += r[k];
            pegelSumme += g[k];
        }
    return true;
}
} // namespace

float BondrayEffekt::saettigen(float x)
{
    if (x > 3.0f) return 1.0f;
    if (x < -3.0f) return -1.0f;
    const float q = x * x;
    return x * (q + 27.0f) / (9.0f * q + 27.0f);
}

// Computes one sample of the taps and returns the wet pair in nass and the filtered feedback pair
// in rueck. It only reads the echo line; echoSchreiben does the writing, and neither of them
// advances jetzt.
void BondrayEffekt::echoSchritt(float* nass, float* rueck)
{
    // The spacing glides by a thousandth of the gap, at most 0.03 frames a sample. A gap of 1000
    // frames would ask for 1 and gets 0.03, which moves tap 8 by 0.24 frames a sample and so
    // limits the pitch bend.
    abstand += std::clamp((abstandZiel - abstand) * 0.001f, -0.03f, 0.03f);
    // Runs from 0 to 1 once per spacing and is shared by all reversed taps. The single subtraction
    // below is enough as long as abstand is at least 1.
    rueckPhase += 1.0f / abstand;
    bool wende = false;
    if (rueckPhase >= 1.0f)
    {
        rueckPhase -= 1.0f;
        wende = true;
    }
    float summe[2] = {0.0f, 0.0f}, pegelSumme = 0.0f;
    // One-pole step that covers about 95 percent of the way in glaettung samples.
    const float rueckSchritt = 3.0f / glaettung;
    // After a sample that needed the full step, the lanes are tried again only 64 samples on.
    const bool schlicht = schlichtPause == 0
                          && schlichteTaps(taps, echo, echoMaske, jetzt, abstand, rueckSchritt, wende, gSpread, summe, pegelSumme);
    if (schlichtPause > 0) --schlichtPause;
    else if (!schlicht) schlichtPause = 63;
    // Skipped altogether when the lanes have done the sample; running both would advance every tap
    // twice.
    for (int k = 0; k < 8 && !schlicht; ++k)
    {
        auto& t = taps;
        t.pegel[k] += (t.pegelZiel[k] - t.pegel[k]) * 0.004f;
        t.rueck[k] += (t.rueckZiel[k] - t.rueck[k]) * rueckSchritt;
        if (t.pegel[k] < 1e-5f && t.pegelZiel[k] == 0.0f)
        {
            t.pegel[k] = 0.0f;
            // Dropping the shifter's state here means a tap that returns later starts without
            // leftovers of its old pitch shift.
            t.s[k] = Schieber{};
            continue;
        }
        // Held for a whole pass, because a new ratio in the middle would change the window length
        // and make the reversed read position jump.
        if (wende) t.rueckVerh[k] = t.verhaeltnis[k];
        t.wow[k] += t.wowSchritt[k];
        const float d = (float) (k + 1) * abstand + t.wow[k];
        float v[2] = {0.0f, 0.0f};
        if (t.rueck[k] < 0.999f)
        {
            verzoegert(echo, echoMaske, jetzt, std::clamp(d, 2.0f, tapMax), v);
            const float r = t.verhaeltnis[k];
            // Makes d + lo at least |r - 1| * ueberblend + 16, but never takes lo below minus half
            // a window. With r = 2, an overlap of 240 and a window of 960, d = 12000 gives -480,
            // while d = 100 gives 156.
            const float lo = std::max(std::fabs(r - 1.0f) * t.ueberblend[k] + 16.0f - d, -t.fenster[k] * 0.5f);
            if (schieben(t.s[k], r, t.fenster[k], t.ueberblend[k], lo))
            {
                float a[2], b[2];
                verzoegert(echo, echoMaske, jetzt, std::clamp(d + t.s[k].d[0], 2.0f, tapMax), a);
                verzoegert(echo, echoMaske, jetzt, std::clamp(d + t.s[k].d[1], 2.0f, tapMax), b);
                for (int c = 0; c < 2; ++c)
                {
                    // The two read positions are crossfaded first; blende then decides how much of
                    // the shifted sound replaces the plain one, so shifting can fade in and out.
                    const float sh = a[c] + (b[c] - a[c]) * t.s[k].xfade;
                    v[c] += (sh - v[c]) * t.s[k].blende;
                }
            }
        }
        if (t.rueck[k] > 0.001f)
        {
            // The delay grows by ratio + 1 frames a sample while the write position moves on by 1,
            // so the material is read backwards at the speed of the ratio. At ratio 1 the window
            // is two spacings.
            const float fenster = (std::clamp(t.rueckVerh[k], 0.25f, 2.0f) + 1.0f) * abstand;
            // Centres the pass on the tap's delay. With a spacing of 12000 and ratio 1, tap 2
            // sweeps from 12000 to 36000 around 24000; for short delays the start is held at 24
            // frames.
            const float p = std::max(24.0f, d - fenster * 0.5f) + rueckPhase * fenster;
            float y[2];
            verzoegert(echo, echoMaske, jetzt, std::clamp(p, 2.0f, tapMax), y);
            const float c = std::min(0.5f, glaettung / abstand);
            if (rueckPhase < c)
            {
                float z[2];
                // p + fenster is where the previous pass would have carried on if the ratio is
                // unchanged. Fading from it to the new pass hides the jump at the turn, over at
                // most half a spacing.
                verzoegert(echo, echoMaske, jetzt, std::clamp(p + fenster, 2.0f, tapMax), z);
                const float a = rueckPhase / c;
                for (int i = 0; i < 2; ++i) y[i] = y[i] * a + z[i] * (1.0f - a);
            }
            for (int i = 0; i < 2; ++i) v[i] += (y[i] - v[i]) * t.rueck[k];
        }
        for (int c = 0; c < 2; ++c)
        {
            t.lp[c][k] += (v[c] - t.lp[c][k]) * t.ton[k];
            if (std::fabs(t.lp[c][k]) < 1e-18f) t.lp[c][k] = 0.0f;
        }
        const float m = (t.lp[0][k] + t.lp[1][k]) * 0.5f * gSpread;
        summe[0] += (m * t.panL[k] + t.lp[0][k] * (1.0f - gSpread)) * t.pegel[k];
        summe[1] += (m * t.panR[k] + t.lp[1][k] * (1.0f - gSpread)) * t.pegel[k];
        pegelSumme += t.pegel[k];
    }
    const float g = gDrive;
    // Scales the feedback only: levels adding up to 4 feed back a quarter of the sum, so more taps
    // do not raise the loop gain. A sum below 1 is not boosted.
    const float norm = 1.0f / std::max(1.0f, pegelSumme);
    // Ducking reaches its full depth gDuck once the envelope is at 1/6.
    const float duck = 1.0f - std::min(1.0f, 6.0f * duckHuelle) * gDuck;
    for (int c = 0; c < 2; ++c)
    {
        // Dividing by the drive again leaves quiet signals at unity gain, while the ceiling drops
        // to 1 / g.
        const float sat = saettigen(summe[c] * g) / g;
        fbLp[c] += (norm * sat - fbLp[c]) * 0.62f;
        // A low-pass followed by a DC blocker. Without the blocker a constant offset would be fed
        // round the loop and build up. fbLpVor must be updated after this line, as it stands for
        // the previous sample.
        float b = fbLp[c] - fbLpVor[c] + 0.9974f * fbB[c];
        if (std::fabs(b) < 1e-18f) b = 0.0f;
        fbLpVor[c] = fbLp[c];
        fbB[c] = b;
        rueck[c] = b;
        nass[c] = sat * gEchoMix * duck;
    }
}

// Writes one stereo frame at jetzt. It must come after the taps have been read for that sample,
// and jetzt has to move on before the next call.
void BondrayEffekt::echoSchreiben(const float* quelle, const float* b)
{
    float v[2] = {quelle[0] * gSend + b[0] * feedback, quelle[1] * gSend + b[1] * feedback};
    const float ziel = freeze ? 1.0f : 0.0f;
    freezeMenge += (ziel - freezeMenge) * 3.0f / glaettung;
    // A one-pole fade only creeps towards zero, so it is cut off here; otherwise the loop read
    // below would keep running long after the freeze ended.
    if (ziel == 0.0f && freezeMenge < 1e-4f) freezeMenge = 0.0f;
    if (freezeMenge > 0.0f && schleifenLaenge > 1)
    {
        // Writes back what stood one loop length earlier. With freezeMenge near 1 the input and
        // feedback hardly enter any more and the line repeats itself every schleifenLaenge frames.
        const float* s = echo + 2 * ((jetzt - schleifenLaenge) & echoMaske);
        for (int c = 0; c < 2; ++c) v[c] += (s[c] - v[c]) * freezeMenge;
    }
    float* z = echo + 2 * (jetzt & echoMaske);
    for (int c = 0; c < 2; ++c)
    {
        // Must come before the clamp, which lets NaN through. A single NaN in the ring would
        // return with every feedback pass; schlecht records that it happened.
        if (!std::isfinite(v[c]))
        {
            schlecht = true;
            v[c] = 0.0f;
        }
        v[c] = std::clamp(v[c], -4.0f, 4.0f);
        if (std::fabs(v[c]) < 1e-18f) v[c] = 0.0f;
        z[c] = v[c];
    }
    const float m = (v[0] + v[1]) * 0.5f;
    if (paar)
    {
        // Two mono samples are averaged into one, halving the rate to 24 kHz for the pitch
        // analysis.
        ring24[ringPos] = (paarWert + m) * 0.5f;
        ringPos = (ringPos + 1) & 2047;
        paar = false;
    }
    else
    {
        paarWert = m;
        paar = true;
    }
    // A hop is 512 samples or 256 ring entries. Both counters are cleared together, so a hop ends
    // on a completed pair.
    if (++hopZaehler >= 512)
    {
        hopZaehler = 0;
        hopBereit = true;
    }
}

void BondrayEffekt::tapZiele(float f)
{
    const int n = taps8;
    // Rounded count of reversed taps, handed out in the order of folge: second, fourth, sixth and
    // eighth tap first, then the odd-numbered ones. Six taps with rev = 0.5 give three, at indices
    // 1, 3 and 5.
    const int rueckZahl = (int) ((float) n * rev + 0.5f);
    static constexpr int folge[8] = {1, 3, 5, 7, 0, 2, 4, 6};
    for (auto& r : taps.rueckZiel) r = 0.0f;
    for (int i = 0, genommen = 0; i < 8 && genommen < rueckZahl; ++i)
        if (folge[i] < n)
        {
            taps.rueckZiel[folge[i]] = 1.0f;
            ++genommen;
        }
    const bool verfolgen = tonhoeheGewollt || akkordSchritte;
    const float* step = kurvenA + kurvenStart(kStep);
    const float* level = kurvenA + kurvenStart(kLevel);
    const float* tone = kurvenA + kurvenStart(kTone);
    for (int k = 0; k < 8; ++k)
    {
        auto& t = taps;
        // Taps beyond the count get target zero and so fade out in echoSchritt instead of being
        // cut off.
        t.pegelZiel[k] = k < n ? std::clamp(level[k], 0.0f, 1.0f) : 0.0f;
        // Maps 0..1 to 400..20000 Hz in equal ratios: 0.5 gives about 2828 Hz and a coefficient of
        // about 0.31. From 19000 Hz the coefficient is 1, which turns the filter off.
        const float fc = 400.0f * std::pow(50.0f, std::clamp(tone[k], 0.0f, 1.0f));
        t.tonZiel[k] = fc >= 19000.0f ? 1.0f : 1.0f - std::exp(-zweiPi * fc / 48000.0f);
        t.ton[k] += (t.tonZiel[k] - t.ton[k]) * 0.5f;
        // Odd indices go left and even ones right. The factor sqrt 2 on one side carries the same
        // power as 1 on both.
        t.panL[k] = (k & 1) ? 1.4142135f : 0.0f;
        t.panR[k] = (k & 1) ? 0.0f : 1.4142135f;
        // Centre 0.5 means no step. The curve reaches 7 steps either way; 0.75 gives 3.5, which
        // rounds to 4.
        const int s = std::clamp((int) std::round((step[k] - 0.5f) * 14.0f), -7, 7);
        float ziel = 1.0f, fk = 0.0f;
        if (k < n && (s != 0 || verfolgen))
        {
            // Position of the sample the tap is playing now, so the pitch looked up is that of the
            // sound being heard and not of the current input.
            const int64_t m = jetzt - (int64_t) ((float) (k + 1) * abstand);
            fk = verfolgen ? tonhoeheBei(m) : 0.0f;
            if (akkordSchritte)
            {
                // True for material recorded before the last chord change. Such a tap is retuned
                // even with step 0: a measured 440 Hz whose new chord tone is 392 Hz gets a ratio
                // of 0.89.
                const bool umgestimmt = akkordWechsel >= 0 && m < akkordWechsel;
                if (fk <= 0.0f && s != 0) ziel = akkordVerhaeltnis(akkordTief, (float) s, false, 0.0f);
                else if (fk > 0.0f && (s != 0 || umgestimmt))
                    ziel = akkordVerhaeltnis(naechsterIndex(akkordA.hz, akkordA.zahl, fk), (float) s, umgestimmt, fk);
            }
            else if (s != 0) ziel = skalaVerhaeltnis(fk > 0.0f ? naechsterIndex(skalaA.hz, skalaA.zahl, fk) : skalaGrund, (float) s);
        }
        if (fk > 0.0f && 48000.0f / fk > 40.0f)
        {
            const float periode = 48000.0f / fk;
            // Rounds the window to a whole number of periods near 960 samples, so a jump by one
            // window lands at the same phase. At 220 Hz the period is 218.2 and four of them make
            // 872.7.
            t.fenster[k] = std::max(1.0f, std::round(960.0f / periode)) * periode;
            t.ueberblend[k] = std::clamp(0.12f * t.fenster[k], 96.0f, 300.0f);
        }
        else
        {
            t.fenster[k] = 960.0f;
            t.ueberblend[k] = 240.0f;
        }
        t.verhZiel[k] = ziel;
        t.verhaeltnis[k] += (ziel - t.verhaeltnis[k]) * 0.15f;
        // The phases are taken one advance ahead, so this is the wobble's value at the next call.
        // The offset per tap keeps the taps from swaying together.
        const float wowZiel = ((float) std::sin(wowPhase1 + 0.0020943952 + 0.83 * k) * 0.9f
                               + (float) std::sin(wowPhase2 + 0.026389379 + 1.9 * k) * 0.1f) * wowTiefe * 110.0f;
        // echoSchritt adds this step each sample, so the target is reached after 32 samples.
        t.wowSchritt[k] = (wowZiel - t.wow[k]) * 0.03125f;
    }
    wowPhase1 = std::fmod(wowPhase1 + 0.0020943952, 2.0 * M_PI);
    wowPhase2 = std::fmod(wowPhase2 + 0.026389379, 2.0 * M_PI);
}

float BondrayEffekt::tonhoeheBei(int64_t m) const
{
    // Picks the hop whose analysis window is centred nearest to m. Hop h ends at (h + 1) * 512 and
    // its 1568 samples are centred 784 earlier. For m = 2000 this gives hop 4, centred at 1776;
    // the next centre, 2288, is further off.
    int64_t h = (m + 1040) / 512 - 1;
    h = std::min(h, letzterHop);
    // Before the first result, or for hops the ring of 2048 may soon overwrite, the answer is 0,
    // meaning no pitch known.
    if (h < 0 || letzterHop - h > 2043) return 0.0f;
    return tonhoehen[h & 2047];
}

// Finds the pitch of one hop in small portions: a hop is copied, its 400 lags are worked off 31
// per call, and the 13th call picks the lag and stores the result. A value of 0 stands for silence
// or no clear pitch.
void BondrayEffekt::tonhoeheVerfolgen(bool gewollt)
{
    if (hopBereit)
    {
        hopBereit = false;
        const int64_t h = hopNr++;
        if (gewollt && !analyseLaeuft)
        {
            const int anfang = ringPos - 784;
            // Copied oldest first, because the ring is written on while the analysis is spread
            // over several calls. 784 values are 384 to compare plus the longest lag of 400.
            for (int j = 0; j < 784; ++j) analyse[j] = ring24[(anfang + j) & 2047];
            analyseLaeuft = true;
            naechsterLag = 1;
            analyseHop = h;
        }
        else
        {
            // A hop that is not analysed must still clear its slot, or the pitch from one turn of
            // the ring earlier would be found there.
            tonhoehen[h & 2047] = 0.0f;
            if (!analyseLaeuft)
            {
                letzterHop = h;
                letzteTonhoehe = 0.0f;
            }
        }
    }
    if (!analyseLaeuft) return;
    for (int n = 0; n < 31 && naechsterLag <= 400; ++n, ++naechsterLag)
    {
        const int t = naechsterLag;
        float d = 0.0f;
        for (int j = 0; j < 384; ++j)
        {
            const float u = analyse[j] - analyse[j + t];
            d += u * u;
        }
        diff[t] = d;
    }
    if (naechsterLag <= 400) return;

    float quadrat = 0.0f;
    for (int j = 0; j < 384; ++j) quadrat += analyse[j] * analyse[j];
    float hz = 0.0f;
    // Below a mean square of 1e-6, that is -60 dB, the hop counts as silence and keeps pitch 0.
    if (quadrat / 384.0f > 1e-6f)
    {
        float dn[401];
        double summe = 0.0;
        for (int t = 1; t <= 400; ++t)
        {
            summe += diff[t];
            // Each difference is divided by the mean of the differences up to that lag. This gives
            // values near 1 for unrelated sound and near 0 at a period, whatever the loudness.
            dn[t] = summe > 1e-12 ? (float) (t * diff[t] / summe) : 1.0f;
        }
        int lag = -1;
        // The first dip below 0.15 wins, followed down to its lowest point. A later dip may be
        // deeper but can be a multiple of the period, which would give a pitch too low.
        for (int t = 12; t <= 399; ++t)
            if (dn[t] < 0.15f)
            {
                while (t + 1 <= 399 && dn[t + 1] < dn[t]) ++t;
                lag = t;
                break;
            }
        if (lag < 0)
        {
            // Without a clear dip the best lag of the whole range is accepted, provided it is
            // below 0.25.
            int best = 12;
            for (int t = 13; t <= 399; ++t)
                if (dn[t] < dn[best]) best = t;
            if (dn[best] < 0.25f) lag = best;
        }
        if (lag > 0)
        {
            float genau = (float) lag;
            if (lag >= 13 && lag <= 399)
            {
                const float a = dn[lag - 1], b = dn[lag], c = dn[lag + 1];
                const float nenner = a - 2.0f * b + c;
                // Fits a parabola through the lag and its neighbours. Values 0.2, 0.1 and 0.14
                // around lag 100 give 100.21, or 239.5 Hz instead of 240.
                if (std::fabs(nenner) > 1e-9f) genau += std::clamp(0.5f * (a - c) / nenner, -1.0f, 1.0f);
            }
            hz = 24000.0f / genau;
        }
    }
    tonhoehen[analyseHop & 2047] = hz;
    // Moved forward only once the value is stored, since tonhoeheBei limits its lookup to this
    // hop.
    letzterHop = analyseHop;
    letzteTonhoehe = hz;
    analyseLaeuft = false;
}

// Ratio that leads from scale tone i to the tone x steps away. floor keeps the fraction positive
// for downward steps too: x = -1.5 becomes d = -2 and t = 0.5.
float BondrayEffekt::skalaVerhaeltnis(int i, float x) const
{
    const int n = skalaA.zahl;
    if (n < 2) return 1.0f;
    i = std::clamp(i, 0, n - 1);
    const float* hz = skalaA.hz;
    const int d = (int) std::floor(x);
    const float t = x - (float) d;
    float r = hz[std::clamp(i + d, 0, n - 1)] / hz[i];
    // Interpolates between the two tones in equal ratios rather than equal Hz, so a fractional
    // step is even in pitch.
    if (t > 1e-4f) r *= std::pow(hz[std::clamp(i + d + 1, 0, n - 1)] / hz[i] / r, t);
    return std::clamp(r, 0.25f, 4.0f);
}

float BondrayEffekt::akkordVerhaeltnis(int i, float x, bool umgestimmt, float bezugHz) const
{
    const int n = akkordA.zahl, z = akkordA.tonZahl;
    if (n < 2) return 1.0f;
    const float* hz = akkordA.hz;
    auto at = [&](int j) { return hz[std::clamp(j, 0, n - 1)]; };
    // A retuned tap is measured from its actual pitch, so the result lands on the new chord tone;
    // otherwise the table's own tone is the reference.
    const float bezug = umgestimmt && bezugHz > 0.0f ? bezugHz : at(i);
    const int d = (int) std::floor(x);
    const float t = x - (float) d;
    int j = i + d;
    float r = at(j) / bezug;
    if (z > 0)
    {
        // Moves by whole periods of z tones instead of clamping, so the result remains a chord
        // tone. In a C major triad, 7 steps above C is E at ratio 5.04; one period down gives
        // 2.52, where a clamp to 4 would give C.
        for (int w = 0; w < 8 && r > 4.0f && j - z >= 0; ++w) r = at(j -= z) / bezug;
        for (int w = 0; w < 8 && r < 0.25f && j + z <= n - 1; ++w) r = at(j += z) / bezug;
    }
    if (t > 1e-4f) r *= std::pow(at(j + 1) / bezug / r, t);
    return std::clamp(r, 0.25f, 4.0f);
}

} // namespace bondray
