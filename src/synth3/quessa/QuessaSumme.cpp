// The master chain: from the two 96 kHz buffers to the 48 kHz output through drive,
// decimation, DC block, compressor, tilt, swell, tape scrub, reverb, level, guard and
// soft clip.
#include <algorithm>
#include <cmath>
#include "QuessaInstrument.h"

namespace quessa
{
namespace
{
constexpr float blendeSchritt = 1.0f / 144.0f;
constexpr int64_t keinRaster = INT64_MIN;
constexpr int64_t historie = 524288;
typedef float F4 __attribute__((vector_size(4 * sizeof(float))));

// floor(x) as an integer grid index, none when it does not fit.
int64_t rasterVon(double x)
{
    const double f = std::floor(x);
    if (!(f >= -9.2e18 && f <= 9.2e18)) return keinRaster;
    return (int64_t) f;
}
} // namespace

void QuessaInstrument::hallLeeren()
{
    for (auto& k : hallKamm)
    {
        std::fill(k.linie.begin(), k.linie.end(), 0.0f);
        k.pos = 0;
        k.daempfung = 0.0f;
    }
    for (auto& a : hallAllpass)
    {
        std::fill(a.linie.begin(), a.linie.end(), 0.0f);
        a.pos = 0;
    }
    hallLeer = true;
}

void QuessaInstrument::summeLeeren()
{
    dezL.leeren();
    dezR.leeren();
    dcL = dcR = kompHuelle = klangL = klangR = 0.0f;
    schwellPegel = 1.0f;
    schwellRampe = 1.0;
    rasterIndex = keinRaster;
    fuellung = 0;
    eingefroren = false;
    nachschreiben = 0;
    wiederholung[0] = wiederholung[1] = QuessaWiederholung{};
    hallLeeren();
}

void QuessaInstrument::rasterSchritt(int64_t g, float k)
{
    int32_t N = (int32_t) std::clamp((double) std::llround(rasterViertel / viertelProSample), 576.0, (double) maxLaenge);
    const bool an = k > 0.0f;
    if (an && kratzFrieren && !eingefroren && fuellung >= N + 145)
    {
        frierStart = schreibPos;
        eingefroren = true;
        frierLaenge = N;
        nachschreiben = 144;
    }
    else if (eingefroren && (!kratzFrieren || !an))
    {
        eingefroren = false;
        fuellung = 0;
    }
    wiederholung[1] = wiederholung[0];
    if (wiederholung[1].aktiv) wiederholung[1].blendSchritt = -blendeSchritt;
    wiederholung[0] = QuessaWiederholung{};

    int c = 0;
    if (an)
    {
        const uint64_t H = (uint64_t) g * 0x9e3779b97f4a7c15ull;
        const auto R = [&](uint64_t salz) { return zufall(H ^ ((((uint64_t) (int64_t) kratzSaat) ^ salz) << 20)); };
        const bool weiter = eingefroren || (fuellung >= N + 145 && kratzChance > R(0x1000000));
        if (weiter)
        {
            const bool rev = kratzRueckwaerts > R(0x2000000);
            const bool stut = kratzStotter > R(0x3000000);
            if (eingefroren) N = frierLaenge;
            auto& w = wiederholung[0];
            w.aktiv = true;
            w.rueckwaerts = rev;
            if (stut)
            {
                static const int32_t teiler[4] = {2, 3, 4, 8};
                N = std::max(N / teiler[((int) (R(0x4000000) * 4.0)) % 4], 288);
                w.schleife = true;
            }
            else w.schleife = eingefroren;
            w.start = eingefroren ? frierStart : schreibPos;
            w.laenge = N;
            w.blende = 0.0f;
            w.blendSchritt = blendeSchritt;
            w.rand = std::max(std::min(N / 4, 144), 1);
            c = stut ? 3 : 1 + (rev ? 1 : 0);
        }
    }
    kratzZustand.store(c + (eingefroren ? 4 : 0), std::memory_order_relaxed);
}

// Cloned, so that the decimator's eight outputs side by side run as one vector where the
// machine has them.
VYX_KLONE void QuessaInstrument::dezimieren(int von, int bis)
{
    const float d = dirtG;
    const bool treiben = d > 0.0f;
    const float th = 1.0f + 5.0f * d, tb = std::min(0.15f * d, 3.0f), tw0 = sat(tb), ta = 1.0f / std::sqrt(th),
                tv = std::min(4.0f * d, 1.0f);
    float aL[steuerTakt], bL[steuerTakt], aR[steuerTakt], bR[steuerTakt];
    for (int i = von; i < bis; ++i)
    {
        F4 x = {doppelL[2 * i], doppelL[2 * i + 1], doppelR[2 * i], doppelR[2 * i + 1]};
        // The four sub-samples side by side, each as sat() computes it alone.
        if (treiben)
        {
            F4 u = th * x + tb;
            u = u < -3.0f ? F4{-3.0f, -3.0f, -3.0f, -3.0f} : u;
            u = u > 3.0f ? F4{3.0f, 3.0f, 3.0f, 3.0f} : u;
            const F4 s = u * (27.0f + u * u) / (27.0f + 9.0f * u * u);
            x += ((s - tw0) * ta - x) * tv;
        }
        aL[i - von] = x[0];
        bL[i - von] = x[1];
        aR[i - von] = x[2];
        bR[i - von] = x[3];
    }
    dezL.schiebenBlock(aL, bL, dezAusL + von, bis - von);
    dezR.schiebenBlock(aR, bR, dezAusR + von, bis - von);
}

void QuessaInstrument::summeRechnen(float* links, float* rechts, int n)
{
    const float q = compG, t = toneG, w = swellG, k = scrubG, r = spaceG, z = spaceSizeG, L = levelG;
    const bool komp = q > 0.0f;
    const float kZ = 1.0f - 1.0f / (3.0f * q + 1.0f), kT = -6.0f - 18.0f * q, kM = -kT * kZ * 0.5f;
    static const float angriff = 1.0f - std::exp(-1.0f / 240.0f), loslassen = 1.0f - std::exp(-1.0f / 5760.0f);
    // Below the knee the gain is that of no reduction. An envelope 0.1 dB under the knee's
    // start is below it whatever the rounding of the logarithm, so the two calls are skipped.
    const float ruheGain = komp ? std::pow(10.0f, (0.0f + kM) / 20.0f) : 1.0f;
    const float ruheHuelle = komp ? (float) (0.99 * std::pow(10.0, ((double) kT - 3.0) / 20.0)) : 0.0f;
    const bool kippen = std::fabs(t) > 1e-4f;
    const float hoch = std::exp(0.6908f * t), tief = std::exp(-0.6908f * t);
    const bool hall = r > 0.0f;
    if (hall) hallLeer = false;
    else if (!hallLeer) hallLeeren();
    const float rueck = 0.28f * z + 0.7f, nass = 3.0f * r;

    dezimieren(0, n);
    for (int i = 0; i < n; ++i)
    {
        float yL = dezAusL[i];
        float yR = dezAusR[i];

        dcL += (yL - dcL) * 0.0016f;
        yL -= dcL;
        dcR += (yR - dcR) * 0.0016f;
        yR -= dcR;

        if (komp)
        {
            const float e = std::max(std::fabs(yL), std::fabs(yR));
            kompHuelle += (e - kompHuelle) * (e > kompHuelle ? angriff : loslassen);
            float gain = ruheGain;
            if (!(kompHuelle < ruheHuelle))
            {
                const float ueber = 20.0f * std::log10(std::max(kompHuelle, 1e-6f)) - kT;
                const float minder = ueber >= 3.0f ? -ueber * kZ : ueber > -3.0f ? -kZ * (ueber + 3.0f) * (ueber + 3.0f) / 12.0f : 0.0f;
                gain = std::pow(10.0f, (minder + kM) / 20.0f);
            }
            yL *= gain;
            yR *= gain;
        }
        else kompHuelle = 0.0f;

        klangL += (yL - klangL) * 0.0876f;
        klangR += (yR - klangR) * 0.0876f;
        if (kippen)
        {
            yL = (yL - klangL) * hoch + klangL * tief;
            yR = (yR - klangR) * hoch + klangR * tief;
        }

        const double p = (double) (ankerSamples - latenzProben) * viertelProSample + ankerPpq;
        if (w > 0.0f || schwellPegel < 0.9999f)
        {
            double s = 1.0;
            if (w > 0.0f)
            {
                if (schwellForm == 2) s = schwellRampe;
                else
                {
                    const double u = p / schwellPeriode;
                    const double phi = u - std::floor(u);
                    s = schwellForm == 0 ? phi : 1.0 - std::fabs(2.0 * phi - 1.0);
                }
            }
            schwellPegel += ((float) (w * s) + (1.0f - w) - schwellPegel) * 0.0104f;
            yL *= schwellPegel;
            yR *= schwellPegel;
        }
        else schwellPegel = 1.0f;
        schwellRampe = std::min(1.0, schwellRampe + viertelProSample / schwellPeriode);

        if (k <= 0.0f && !wiederholung[0].aktiv && !wiederholung[1].aktiv)
        {
            kratzL[(size_t) (schreibPos & maske)] = yL;
            kratzR[(size_t) (schreibPos & maske)] = yR;
            ++schreibPos;
            fuellung = std::min(fuellung + 1, historie);
            eingefroren = false;
            rasterIndex = keinRaster;
        }
        else
        {
            const int64_t g = rasterVon(p / rasterViertel);
            if (g != keinRaster)
            {
                if (rasterIndex == keinRaster) rasterIndex = g;
                else if (g != rasterIndex)
                {
                    rasterIndex = g;
                    rasterSchritt(g, k);
                }
            }
            if (!eingefroren || nachschreiben > 0)
            {
                kratzL[(size_t) (schreibPos & maske)] = yL;
                kratzR[(size_t) (schreibPos & maske)] = yR;
                ++schreibPos;
                fuellung = std::min(fuellung + 1, historie);
            }
            if (eingefroren && nachschreiben > 0) --nachschreiben;
            float summeP = 0.0f, sL = 0.0f, sR = 0.0f;
            for (auto& s : wiederholung)
            {
                if (!s.aktiv) continue;
                if (k <= 0.0f && s.blendSchritt >= 0.0f) s.blendSchritt = -blendeSchritt;
                const int32_t j = s.rueckwaerts ? s.laenge - 1 - s.pos : s.pos;
                const size_t idx = (size_t) ((uint64_t) (s.start - s.laenge + j) & (uint64_t) maske);
                const float P = (3.0f - 2.0f * s.blende) * s.blende * s.blende;
                float D = P;
                if (s.schleife)
                {
                    const float u = std::min((float) std::min(s.laenge - 1 - s.pos, s.pos) / (float) s.rand, 1.0f);
                    D = P * (3.0f - 2.0f * u) * u * u;
                }
                summeP += P;
                sL += D * kratzL[idx];
                sR += D * kratzR[idx];
                s.blende += s.blendSchritt;
                if (s.blende >= 1.0f)
                {
                    s.blende = 1.0f;
                    if (s.blendSchritt > 0.0f) s.blendSchritt = 0.0f;
                }
                else if (s.blende <= 0.0f && s.blendSchritt < 0.0f)
                {
                    s.aktiv = false;
                    continue;
                }
                ++s.gespielt;
                ++s.pos;
                if (s.schleife && s.pos >= s.laenge) s.pos = 0;
                if (!s.schleife && s.gespielt >= s.laenge && s.blendSchritt >= 0.0f) s.blendSchritt = -blendeSchritt;
            }
            const float trocken = 1.0f - std::min(summeP, 1.0f) * k;
            yL = trocken * yL + k * sL;
            yR = trocken * yR + k * sR;
        }

        if (hall)
        {
            const float ein = 0.015f * (yL + yR);
            float aus[2];
            for (int seite = 0; seite < 2; ++seite)
            {
                float o = 0.0f;
                for (int c = 0; c < 8; ++c)
                {
                    auto& kamm = hallKamm[seite * 8 + c];
                    float* linie = kamm.linie.data();
                    const float v = linie[kamm.pos];
                    kamm.daempfung = 0.65f * v + 0.35f * kamm.daempfung;
                    linie[kamm.pos] = kamm.daempfung * rueck + ein;
                    if (++kamm.pos >= (int32_t) kamm.linie.size()) kamm.pos = 0;
                    o += v;
                }
                for (int c = 0; c < 4; ++c)
                {
                    auto& ap = hallAllpass[seite * 4 + c];
                    float* linie = ap.linie.data();
                    const float a = linie[ap.pos];
                    linie[ap.pos] = 0.5f * a + o;
                    o = a - o;
                    if (++ap.pos >= (int32_t) ap.linie.size()) ap.pos = 0;
                }
                aus[seite] = o;
            }
            yL += aus[0] * nass;
            yR += aus[1] * nass;
        }

        yL *= L;
        yR *= L;

        if (!(std::fabs(yL) < 100.0f) || !(std::fabs(yR) < 100.0f))
        {
            // A runaway (or not-a-number) resets the whole engine and is output as silence.
            allesAus();
            if (hall) hallLeer = false;
            yL = yR = 0.0f;
            // The decimator starts again from silence with the block's next sample.
            dezimieren(i + 1, n);
        }
        for (float* y : {&yL, &yR})
        {
            const float a = std::fabs(*y);
            if (a >= 0.6f) *y = std::copysign(0.6f + 0.38f * sat((a - 0.6f) / 0.38f), *y);
        }
        links[i] = yL;
        rechts[i] = yR;
        ++ankerSamples;
    }
    schwellAnzeige.store(schwellPegel, std::memory_order_relaxed);
}

} // namespace quessa
