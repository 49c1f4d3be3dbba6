// The 32-sample control tick: page notes, LFO, stereo angles, latches, cascade, pitch glide,
// formants and the magnet on every partial's deviation, then the display snapshot.
#include "ColvaneMotor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "modul/VektorKlone.h"

namespace colvane
{
namespace
{
float prozent(float v) { return v * 0.01f; }

// the magnet's eight lanes of partials
using F8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32)));
} // namespace

// Colour of one voice: the base C plus the LFO and an envelope that rises linearly over the attack
// and then decays exponentially. At an amount of 100 the envelope's peak adds 0.6 before the clamp
// to 0..1.
float ColvaneMotor::farbe(const ColvaneStimme& v, float C) const
{
    float e = 0;
    const float menge = param(pEnvAmount);
    if (menge != 0.0f)
    {
        const float a = param(pEnvAttack) / 1000.0f;
        e = v.zeit < a ? v.zeit / std::max(a, 0.0001f) : std::exp(-(v.zeit - a) / std::max(param(pEnvDecay) / 1000.0f, 0.02f));
    }
    return std::clamp(C + lfoFarbe + e * menge * 0.006f, 0.0f, 1.0f);
}

void ColvaneMotor::lfoTakt(float dt)
{
    const float mc = param(pLfoColor), mv = param(pLfoVowel), md = param(pLfoDamp);
    // With all three amounts at zero the phase stands still too, so the LFO resumes where it
    // stopped.
    if (mc == 0.0f && mv == 0.0f && md == 0.0f)
    {
        lfoFarbe = lfoVokal = lfoDaempf = lfoW = 0;
        return;
    }
    const int s = (int) std::lround(param(pLfoSync));
    const double alt = lfoPh;
    if (s < 1)
        lfoPh += dt * param(pLfoRate);
    else
    {
        // Beats per cycle for sync values 1 to 6. At 120 bpm, value 4 means one beat and so two
        // cycles a second.
        static constexpr double schlaege[6] = {8, 4, 2, 1, 0.5, 0.25};
        const double b = schlaege[std::min(s, 6) - 1];
        const double tempo = std::clamp(bpm, 30.0, 300.0);
        if (laeuft)
        {
            taktPos += dt * tempo / 60.0;
            const double x = taktPos / b;
            // The phase is derived from the beat position instead of being summed up, so it can't
            // drift away from it.
            lfoPh = x - std::floor(x);
        }
        else
            lfoPh += tempo / 60.0 / b * dt;
    }
    bool gewickelt = false;
    if (lfoPh >= 1.0 || lfoPh < 0.0)
    {
        lfoPh -= std::floor(lfoPh);
        gewickelt = true;
    }
    // A phase derived from the position already lies in 0..1 and slips past the wrap test above; a
    // fall against the last tick gives the wrap away.
    if (s >= 1 && laeuft && lfoPh < alt) gewickelt = true;
    const float p = (float) lfoPh;
    const int form = std::clamp((int) std::lround(param(pLfoShape)), 0, 4);
    float ziel = 0;
    switch (form)
    {
        case 0: ziel = std::sin(6.2831853f * p); break;
        case 1: ziel = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p; break;
        case 2: ziel = 2.0f * p - 1.0f; break;
        case 3: ziel = p < 0.5f ? 1.0f : -1.0f; break;
        default:
            // A new random value is drawn only on a wrap and held until the next. The xorshift
            // state must not be zero, or it would stay zero; the factor is 2 to the power of -31
            // and scales to -1..1.
            if (gewickelt)
            {
                uint32_t x = lfoZufall;
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                lfoZufall = x;
                lfoGehalten = (float) (int32_t) x * 4.656612873e-10f;
            }
            ziel = lfoGehalten;
    }
    // Square and random jump, so they are smoothed over 4 ms. The cap at 1 keeps a long tick from
    // overshooting.
    if (form >= 3) lfoW += std::min(dt / 0.004f, 1.0f) * (ziel - lfoW);
    else lfoW = ziel;
    lfoFarbe = mc != 0.0f ? lfoW * mc * 0.005f : 0.0f;
    lfoVokal = mv != 0.0f ? lfoW * mv * 0.005f : 0.0f;
    lfoDaempf = md != 0.0f ? lfoW * md * 0.005f : 0.0f;
}

// A latch with hysteresis: it closes when the level reaches trip and opens only below the lower
// ret. With trip at 56 % and hold at 74 %, ret is (1 - 0.6364) * 0.56, about 0.20, so levels
// between the two leave the state as it is.
void ColvaneMotor::schleifeFolgen(Schleife& s, float staerke, bool gehalten, float dt)
{
    const float trip = prozent(param(pTrip)), hold = prozent(param(pHold)), wut = prozent(param(pFury));
    const float sc = prozent(param(pScDrive));
    const float ret = (1.0f - 0.86f * hold) * trip;
    if (staerke > 0.04f)
    {
        // The level jumps up to a stronger input at once and only falls through the decay below.
        s.pegel = std::max(s.pegel, staerke);
        if (s.pegel >= trip && !s.gerastet)
        {
            s.gerastet = true;
            // Closing and opening each set off a short burst that fades over 15 ms at the end of
            // this method. The maximum keeps a fresh burst from cutting a stronger one.
            s.wut = std::max(s.wut, 0.92f * wut);
            if (&s == &gemeinsam) letzterTreffer = staerke;
        }
    }
    // From 25 % sidechain on, a held note gets this decay only while the sidechain alone stays
    // above ret. At full hold it takes about 20 s, against under 2 s for the other branch.
    if (gehalten && (sc < 0.25f || sc * scPegel > ret))
        s.pegel *= std::exp(-dt * ((1.0f - hold) * 3.8f + 0.05f));
    else
        s.pegel *= std::exp(-dt / (1.8f * hold + 0.085f));
    if (s.gerastet && s.pegel < ret)
    {
        s.gerastet = false;
        s.wut = std::max(s.wut, 0.6f * wut);
    }
    s.zustand += std::min(dt / (s.gerastet ? 0.005f : 0.013f), 1.0f) * ((s.gerastet ? 1.0f : 0.0f) - s.zustand);
    s.wut *= std::exp(-dt / 0.015f);
}

// One control tick, in an order the steps depend on: latches come before formants and stiffness,
// which read their state, and the pitches of all voices are set before the magnet loop, so each
// voice compares itself with the others' pitches of the same tick.
VYX_KLONE void ColvaneMotor::steuerTakt(float dt)
{
    // 1. page notes and the own scale
    befehleAusfuehren();
    skalaPflegen();
    gitterUebernehmen();

    // 2. LFO
    lfoTakt(dt);

    // 3. stereo angles of the partials (kept while the width stays the same to the bit)
    const float breite = prozent(param(pWidth));
    // Written as a negated equality so that a NaN on either side also leads to a new table.
    if (!(breite == panBreite))
    {
        panBreite = breite;
        panL[0] = panR[0] = panL[1] = panR[1] = 0.70710677f;
        for (int k = 3; k <= teiltonZahl; ++k)
        {
            // The angle lies around a quarter of pi, and cosine and sine keep the summed power
            // constant. The swing grows with k and changes side with the sine; at width 0 both
            // channels get 0.707.
            const float w = ((1.0f - std::exp(-0.25f * (float) (k - 2))) * breite * 0.84f * std::sin(1.73f * (float) k) + 1.0f) * 0.785398163f;
            panL[k - 1] = std::cos(w);
            panR[k - 1] = std::sin(w);
        }
    }

    // 4., 5. latches
    const float sc = prozent(param(pScDrive));
    bool irgendeinGehalten = false;
    for (const auto& v : stimmen) irgendeinGehalten |= v.aktiv && v.gehalten;
    schleifeFolgen(gemeinsam, std::max(sc * scPegel, 0.92f * ausdruck), irgendeinGehalten, dt);
    for (auto& v : stimmen)
        if (v.aktiv) schleifeFolgen(v.schleife, std::max(sc * scPegel, 0.92f * v.druck), v.gehalten, dt);

    // 6. cascade restart after a scale change
    const float kask = prozent(param(pCascade));
    const float c = kaskadenZeit(0.085f);
    if (neuStimmen)
    {
        neuStimmen = false;
        if (kask > 0.02f)
            for (auto& v : stimmen)
            {
                if (!v.aktiv) continue;
                // Notes where each partial sounds now, before v.freq moves on below. The waiting
                // groups hold these pitches until their delay runs out: group 0 after one c, group
                // 5 after six.
                for (int k = 3; k <= teiltonZahl; ++k) v.kaskStart[k - 3] = (float) k * v.freq * abweichFaktor(v, k - 1);
                for (int g = 0; g < 6; ++g)
                {
                    v.gruppeWartet[g] = true;
                    v.gruppeVerz[g] = (float) (g + 1) * c;
                }
            }
    }

    // 8. pitch: with Key Snap every tick goes through the snap (own scale, leader or master),
    // so a snapped note stays on its scale tone instead of falling back after one tick
    const bool schnappen = param(pKeySnap) >= 0.5f;
    const float fein = feinHalbtoene.load(std::memory_order_relaxed);
    struct Eintrag
    {
        int stimme;
        float f[10];
    };
    Eintrag tafel[stimmenZahl];
    int eintraege = 0;
    const bool mono = param(pMono) >= 0.5f;
    for (int s = 0; s < stimmenZahl; ++s)
    {
        auto& v = stimmen[(size_t) s];
        if (!v.aktiv) continue;
        v.ziel = schnappen ? tonhoehe(v.taste, v.kanal, (v.note - (float) v.taste) + v.bend)
                           : a4Hz * std::exp2((v.note + v.bend + radBend + fein - 69.0f) / 12.0f);
        // Mono glides with a time constant of 20 ms, while poly takes the new pitch at once.
        if (mono) v.freq += std::min(dt / 0.02f, 1.0f) * (v.ziel - v.freq);
        else v.freq = v.ziel;
        // A NaN would feed back through the glide and stay for good, and later steps divide by the
        // partials' pitch.
        if (!std::isfinite(v.freq) || v.freq <= 0.0f) v.freq = 65.40625f;
        auto& e = tafel[eintraege++];
        e.stimme = s;
        for (int k = 0; k < 10; ++k) e.f[k] = (float) (k + 1) * v.freq * abweichFaktor(v, k);
    }

    // 9. formants, pings and deviations
    const float C = std::clamp(prozent(param(pColor)) + 0.35f * sc * scTransient, 0.0f, 1.0f);
    const float M = prozent(param(pMagnet));
    // The scale's root in Hz. A grundton of 9 gives a4Hz itself, and 0 lies nine semitones below
    // it.
    const float R0 = a4Hz * std::exp2(((float) grundton - 9.0f) / 12.0f);
    const bool proStimme = param(pLoopPoly) >= 0.5f;
    const float wut = prozent(param(pFury));
    const float pingAbfall = std::exp(-dt / 0.045f);
    const float bronze = prozent(param(pBronze));
    for (int s = 0; s < stimmenZahl; ++s)
    {
        auto& v = stimmen[(size_t) s];
        if (!v.aktiv) continue;
        const float T = wut * (proStimme ? v.schleife.zustand : gemeinsam.zustand);
        const float cc = farbe(v, C);
        // Stretch of the partials, from the bronze amount and the closed latch together.
        const float B = (0.6f * cc + 0.4f) * 0.0042f * bronze + 0.0036f * T;
        const float f = v.freq;

        // Multiples of the fundamental act as floors, so high notes carry the formants up with
        // them. With cc = 0.45 and T = 0 the first target is 382 Hz for f = 100, but 600 Hz for f
        // = 300.
        const float ziele[3] = {std::max(2.0f * f, 360.0f * cc + 220.0f + 200.0f * T),
                                std::max(4.0f * f, 900.0f * cc + 580.0f + 540.0f * T),
                                std::max(6.0f * f, 1700.0f * cc + 1280.0f + 920.0f * T)};
        // The stored offsets hold for one root and one scale only. Bits 3 to 24 of merkX stand for
        // the partials' offsets, so clearing the word drops those as well.
        if (!(R0 == v.merkR0 && skalaStand == v.merkStand))
        {
            v.merkR0 = R0;
            v.merkStand = skalaStand;
            v.merkX = 0;
        }
        if (std::abs(M) > 0.02f)
        {
            // the formant targets' scale offsets that are due, at once (bits 0..2 of merkX:
            // merkZielAbw[i] holds the scale offset of merkZiel[i])
            float hz[3], cent[3];
            int welche[3], zahl = 0;
            for (int i = 0; i < 3; ++i)
                if (!v.gruppeWartet[2 * i + 1] && (!(v.merkX & (1u << i)) || v.merkZiel[i] != ziele[i]))
                {
                    hz[zahl] = ziele[i];
                    welche[zahl++] = i;
                }
            skalenAbweichungen(hz, zahl, R0, cent);
            for (int j = 0; j < zahl; ++j)
            {
                const int i = welche[j];
                v.merkZiel[i] = ziele[i];
                v.merkZielAbw[i] = cent[j];
                v.merkX |= 1u << i;
            }
        }
        for (int i = 0; i < 3; ++i)
        {
            // Formants 0, 1 and 2 are tied to cascade groups 1, 3 and 5 and stand still while
            // their group waits.
            if (v.gruppeWartet[2 * i + 1]) continue;
            float z = ziele[i];
            if (std::abs(M) > 0.02f)
            {
                const float x = v.merkZielAbw[i];
                // A positive magnet moves the target by its share of the offset: M = 0.9 and 50
                // cents give 45. A negative one goes to the scale tone first and then up to 36 Hz
                // off it, the middle formant downwards, the others up.
                if (M > 0.0f) z *= std::exp2(M * x / 1200.0f);
                else
                {
                    z *= std::exp2(x / 1200.0f);
                    z += (i == 1 ? -1.0f : 1.0f) * std::abs(M) * 36.0f;
                }
            }
            v.formant[i] += std::min(dt / 0.009f, 1.0f) * (z - v.formant[i]);
        }

        for (int g = 0; g < 6; ++g)
        {
            // The old ping decays before a new one is set, so a released group starts at its full
            // 0.58 to 1.0.
            v.ping[g] *= pingAbfall;
            if (v.gruppeWartet[g])
            {
                v.gruppeVerz[g] -= dt;
                if (v.gruppeVerz[g] <= 0.0f)
                {
                    v.gruppeWartet[g] = false;
                    v.ping[g] = 0.42f * kask + 0.58f;
                }
            }
        }

        // the other voices' candidates in table order
        float andere[(stimmenZahl - 1) * 10];
        int andereZahl = 0;
        for (int e = 0; e < eintraege; ++e)
            if (tafel[e].stimme != s)
                for (float g : tafel[e].f) andere[andereZahl++] = g;

        if (!(f == v.merkF && B == v.merkB))
        {
            // a partial whose pitch stays the same to the bit keeps its band and scale offset
            for (int k = 3; k <= teiltonZahl; ++k)
            {
                const float kf = (float) k;
                // The stiff-string formula, shifted by 4 so that the stretch would start above the
                // second partial. For k = 10 and B = 0.004 the factor is about 1.18.
                const float P = kf * f * std::sqrt(1.0f + B * std::max(kf * kf - 4.0f, 0.0f));
                if (P == v.merkP[k - 1] && (v.merkX & (1u << k))) continue;
                // The band depends on the pitch alone, so a scale change leaves it valid, while
                // the offset bit below is cleared in both cases.
                if (P != v.merkP[k - 1]) v.merkQX &= ~(1u << k);
                v.merkP[k - 1] = P;
                v.merkX &= ~(1u << k);
            }
            v.merkF = f;
            v.merkB = B;
        }
        // a partial's critical band, only where the other voices' partials or a pushing magnet
        // ask for it
        auto band = [&v](int k) {
            if (!(v.merkQX & (1u << k)))
            {
                const float P = v.merkP[k - 1];
                // Zwicker's approximation of the critical bandwidth, about 162 Hz at 1 kHz.
                v.merkQ[k - 1] = 25.0f + 75.0f * std::pow(1.0f + 1.4f * std::pow(std::max(P, 20.0f) / 1000.0f, 2.0f), 0.69f);
                v.merkQX |= 1u << k;
            }
            return v.merkQ[k - 1];
        };

        if (std::abs(M) > 0.01f)
        {
            // the scale offsets that are due of the partials the magnet moves, at once
            float hz[teiltonZahl], cent[teiltonZahl];
            int welche[teiltonZahl], zahl = 0;
            for (int k = 3; k <= teiltonZahl; ++k)
                if (!pinAudio[k - 1] && !v.gruppeWartet[std::min((6 * (k - 3)) / 22, 5)] && !(v.merkX & (1u << k)))
                {
                    hz[zahl] = v.merkP[k - 1];
                    welche[zahl++] = k;
                }
            skalenAbweichungen(hz, zahl, R0, cent);
            for (int j = 0; j < zahl; ++j)
            {
                const int k = welche[j];
                v.merkAbw[k - 1] = cent[j];
                v.merkX |= 1u << k;
            }
        }

        // every partial's nearest candidate, eight partials side by side: the distance in Hz
        // (Q is the same for every candidate of a partial, so the nearest in Hz is the nearest
        // in bands) and the first candidate in table order at it, or -1 below 1e30 Hz none
        alignas(32) float naechstD[teiltonZahl];
        alignas(32) int naechstJ[teiltonZahl];
        // The two arrays stay unset when this is false. The loop below reads them only under the
        // same two conditions, so both places must change together.
        const bool suchen = eintraege >= 2 && std::abs(M) > 0.01f;
        if (suchen)
        {
            static_assert(teiltonZahl == 24, "three vectors of partials");
            F8 p[3], bd[3];
            I8 bj[3];
            for (int h = 0; h < 3; ++h)
            {
                // Lanes are filled from partial 1, though the loop below starts reading at partial
                // 3; the first two lanes only keep the vectors full.
                std::memcpy(&p[h], &v.merkP[8 * h], sizeof p[h]);
                bd[h] = F8 {} + 1e30f;
                bj[h] = I8 {} - 1;
            }
            for (int j = 0; j < andereZahl; ++j)
            {
                const float g = andere[j];
                for (int h = 0; h < 3; ++h)
                {
                    const F8 d = (F8) ((I8) (g - p[h]) & 0x7fffffff);   // |g - P|
                    const I8 naeher = d < bd[h];
                    bd[h] = naeher ? d : bd[h];
                    bj[h] = naeher ? I8 {} + j : bj[h];
                }
            }
            std::memcpy(naechstD, bd, sizeof naechstD);
            std::memcpy(naechstJ, bj, sizeof naechstJ);
        }

        for (int k = 3; k <= teiltonZahl; ++k)
        {
            float& abw = v.abw[k - 1];
            if (pinAudio[k - 1])
            {
                // A pinned partial loses half its deviation each tick, whatever the magnet or the
                // cascade would ask.
                abw *= 0.5f;
                continue;
            }
            const float kf = (float) k;
            const float P = v.merkP[k - 1];
            const int gruppe = std::min((6 * (k - 3)) / 22, 5);
            const bool wartet = v.gruppeWartet[gruppe];
            float ziel = 0;
            // While its group waits, the partial aims at its old pitch, expressed as a deviation
            // from the new one: 660 Hz against P = 600 is 165 cents. Once released, the magnet's
            // target takes over, or zero when the magnet is off.
            if (wartet)
                ziel = std::clamp(1200.0f * std::log2(std::max(v.kaskStart[k - 3], 20.0f) / P), -650.0f, 650.0f);
            else if (std::abs(M) > 0.01f)
            {
                // The furthest pull in cents: 28 for partial 3, 121 for partial 4, and 240 from
                // partial 14 on.
                const float grenze = k == 3 ? 28.0f : std::min(12.0f * (kf - 1.0f) + 85.0f, 240.0f);
                float zug = 0, gewicht = 0;
                if (eintraege >= 2)
                {
                    const float bestD = naechstD[k - 1];
                    const int bestJ = naechstJ[k - 1];
                    const float bestG = bestJ >= 0 ? andere[bestJ] : 0.0f;
                    const float Q = band(k);
                    const float bestZ = bestD < 1e29f ? (bestG - P) / Q : 1e30f;
                    // The pull is full on the candidate and fades to nothing half a band away. At
                    // a quarter band the weight is about 0.64 of M.
                    if (M > 0.0f && std::abs(bestZ) < 0.5f)
                    {
                        const float w = M * std::pow(1.0f - 2.0f * std::abs(bestZ), 0.65f);
                        zug += w * 1200.0f * std::log2(std::max(bestG + v.verstimm[k - 1], 20.0f) / P);
                        gewicht += w;
                    }
                    else if (M < 0.0f && std::abs(bestZ) < 0.45f)
                    {
                        const float w = -M * std::pow(1.0f - std::abs(bestZ) / 0.45f, 0.65f);
                        // Tells which side the candidate is on, so that the target lies 0.21 bands
                        // from it on the partial's own side. An exact hit gives 0 and no direction
                        // to move in.
                        const float vz = bestZ > 0.0f ? 1.0f : (bestZ < 0.0f ? -1.0f : 0.0f);
                        zug += w * 1200.0f * std::log2(std::max(bestG - vz * 0.21f * Q, 20.0f) / P);
                        gewicht += w;
                    }
                }
                const float x = v.merkAbw[k - 1];
                if (M > 0.0f && std::abs(x) < 220.0f)
                {
                    // With other voices sounding, the scale gets a little less say than a
                    // candidate right on the partial.
                    const float w = (eintraege < 2 ? 1.0f : 0.82f) * M;
                    zug += w * x;
                    gewicht += w;
                }
                else if (M < 0.0f && std::abs(x) < 180.0f)
                {
                    const float w = 0.9f * -M;
                    const float ton = P * std::exp2(x / 1200.0f);
                    const float ziel2 = ton + (P > ton ? 1.0f : (P < ton ? -1.0f : 0.0f)) * 0.21f * band(k);
                    zug += w * 1200.0f * std::log2(std::max(ziel2, 20.0f) / P);
                    gewicht += w;
                }
                // Weights are averaged only above a sum of 1, so a weak magnet stays weak. Pulls
                // of 10 cents at 0.9 and -20 cents at 0.738 sum to -5.76 and come out as about
                // -3.5.
                if (gewicht > 1.0f) zug /= gewicht;
                ziel = std::clamp(zug, -grenze, grenze);
            }
            // Waiting partials follow with 18 ms, the others with 6.5 ms.
            abw += std::min(dt / (wartet ? 0.018f : 0.0065f), 1.0f) * (ziel - abw);
            if (!std::isfinite(abw)) abw = 0;
        }
    }

    // 10. display, then the values the voices render with until the next tick
    anzeigeSchreiben();
    taktWerte();
}

int ColvaneMotor::lauteste() const
{
    int beste = -1;
    float pegel = 0.001f;
    for (int i = 0; i < stimmenZahl; ++i)
    {
        const auto& v = stimmen[(size_t) i];
        // On equal envelopes the later voice wins. The result is -1 when none is above 0.001.
        if (v.aktiv && v.huelle > 0.001f && (beste < 0 || v.huelle >= pegel))
        {
            beste = i;
            pegel = v.huelle;
        }
    }
    return beste;
}

void ColvaneMotor::anzeigeSchreiben()
{
    // The tick doesn't wait for a reader of the display. If the lock is taken, this snapshot is
    // dropped and a later tick writes a fresh one.
    std::unique_lock<std::mutex> l(anzeigeSperre, std::try_to_lock);
    if (!l.owns_lock()) return;
    auto& a = anzeige;
    const int b = lauteste();
    const bool proStimme = param(pLoopPoly) >= 0.5f;
    // With per-voice latches the loudest voice's latch is shown; with no voice sounding, the
    // shared one takes its place.
    const Schleife& s = (proStimme && b >= 0) ? stimmen[(size_t) b].schleife : gemeinsam;
    a.loopX = s.pegel;
    a.loopY = s.zustand;
    a.latched = s.gerastet ? 1 : 0;
    a.trip = param(pTrip) * 0.01f;
    // The same formula as ret in schleifeFolgen; if one changes, the other must follow or the
    // display shows a wrong threshold.
    a.ret = (1.0f - param(pHold) * 0.01f * 0.86f) * param(pTrip) * 0.01f;
    a.hit = letzterTreffer;
    a.sc = std::clamp(scPegel, 0.0f, 1.0f);
    if (b >= 0)
    {
        const auto& v = stimmen[(size_t) b];
        a.note = v.taste;
        a.f0 = v.freq;
        std::copy(std::begin(v.abw), std::end(v.abw), a.dc);
        std::copy(std::begin(v.amp), std::end(v.amp), a.amp);
        std::copy(std::begin(v.ping), std::end(v.ping), a.ping);
    }
    else
    {
        // Amplitudes and pings fade by 0.84 a tick instead of vanishing, while f0 and the
        // deviations keep their last values.
        a.note = -1;
        for (auto& x : a.amp) x *= 0.84f;
        for (auto& x : a.ping) x *= 0.84f;
    }
    a.grundton = grundton;
    a.stufenZahl = stufenZahl;
    a.periode = periodeCent;
    a.leiter = leiterAktiv;
    // Slots past stufenZahl are cleared, so no step of an earlier, longer scale is left in the
    // snapshot.
    for (int i = 0; i < 36; ++i) a.stufen[i] = i < stufenZahl ? stufenCent[i] : 0.0f;
}

} // namespace colvane
