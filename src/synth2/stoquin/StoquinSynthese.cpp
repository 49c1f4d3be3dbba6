#include "StoquinSynthese.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace vyxquib
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int64_t pmModul = 2147483647;

enum Idx
{
    iPoints, iAstep, iDstep, iAbar, iDbar, iDist, iSwalk, iInterp, iLock, iDrift, iDrate, iSnap,
    iRsmode, iRsfree, iSeed, iHub, iHubrate, iHubshape, iLayers, iSpread, iSmooth, iSat, iFtype,
    iCutoff, iReso, iKeytrk, iAttack, iDecay, iSustain, iRelease, iWidth, iGlide, iGain, iVoices,
    iOctave, iVelchaos, iAtchaos, iWhchaos, iPull
};

inline int rund(double v) { return (int) std::floor(v + 0.5); }

inline double ziehe(int64_t& s)
{
    s = (s * 16807) % pmModul;
    return (double) s / (double) pmModul;
}

inline double verteilung(int art, double u)
{
    switch (art)
    {
        case 1: return 0.25 * Naeherung::tanPi(u - 0.5);
        case 2: return 0.2 * std::log(u / (1.0 - u));
        case 3: return 0.3 * std::log(Naeherung::tanPi(u / 2.0));
        case 4: return std::sin(pi * (u - 0.5));
        case 5: return u < 0.5 ? 0.3 * std::log(2.0 * u) : -0.3 * std::log(2.0 * (1.0 - u));
        default: return 2.0 * u - 1.0;
    }
}

inline double klemm1(double r) { return std::clamp(r, -1.0, 1.0); }

inline double spiegel01(double v)
{
    if (v > 1.0) v = 2.0 - v;
    if (v < 0.0) v = -v;
    return std::clamp(v, 0.0, 1.0);
}

inline double spiegelB(double v, double B)
{
    if (v > B) v = 2.0 * B - v;
    if (v < -B) v = -2.0 * B - v;
    return std::clamp(v, -B, B);
}

// Half-band taps at odd distances from the centre.
constexpr double hb1Mitte = 0.5000017527081115;
constexpr double hb1[6] = {0.3059738750915495, -0.07391238625248694, 0.022504438792349743,
                           -0.005212147899897243, 0.0006550407121215097, -9.696797692421006e-06};
constexpr double hb2Mitte = 0.4999997218513214;
constexpr double hb2[20] = {
    0.3173121015719297, -0.10314402964036971, 0.058839721383872765, -0.038944566435040524,
    0.0273385975064784, -0.019647492085135203, 0.014195925676803016, -0.01019826961712092,
    0.00722745889589848, -0.00502093849943873, 0.003399386260387857, -0.0022296968681797345,
    0.0014073338965897148, -0.0008477302142306804, 0.00048199750046627423, -0.00025460598215096405,
    0.00012184377953749362, -5.0468816904007464e-05, 1.6305744058290516e-05, -2.7349831122150293e-06};

typedef double Paar __attribute__((vector_size(2 * sizeof(double))));   // left, right

// Symmetric FIR over a doubled ring of `len` stereo samples whose newest entry sits before
// `pos`; each channel gets exactly the operations of its own scalar sum.
template <int len, int paare>
inline Paar halbband(const double (*h)[2], int pos, double mitte, const double* taps)
{
    constexpr int c = (len - 1) / 2;
    const double(*x)[2] = h + pos;   // x[0] the oldest
    auto at = [&](int k) {
        Paar v;
        std::memcpy(&v, x[k], sizeof v);
        return v;
    };
    Paar y = mitte * at(c);
#pragma GCC unroll 32
    for (int q = 0; q < paare; ++q)
    {
        const int d = 2 * q + 1;
        y += taps[q] * (at(c - d) + at(c + d));
    }
    return y;
}
} // namespace

void StoquinSynthese::zuruecksetzen()
{
    std::memset(wellen, 0, sizeof wellen);
    std::memset(stimmen, 0, sizeof stimmen);
    erstesSample = true;
    ankerCountdown = 0;
    std::fill(std::begin(ankerKopieA), std::end(ankerKopieA), 0.0);
    std::fill(std::begin(ankerKopieD), std::end(ankerKopieD), 0.0);
    zug = 0.0; logCutoff = 0.0; resoGl = 0.0; hubMult = 0.0; freiePhase = 0.0; letzterSlot = 0.0;
    seedGesehen = 0; letzterBruch = 0.0; schlagZaehler = 0.0; ganzerGesehen = 0.0;
    anzeigeZaehler = 0; anzeigeIndex = 0; anzeigeStimme = 0; anzeigeWortWert = 0; anzeigeSumme = 0.0;
}

void StoquinSynthese::ersteInitialisierung()
{
    for (auto& w : wellen)
    {
        for (int i = 0; i < punkteMax; ++i) { w.aWalk[i] = 1.0; w.dWalk[i] = 1.0; w.laenge[i] = 1.0; }
        w.zufall = 1;
        w.index = 99;
    }
    for (auto& s : stimmen) { s.glf = 100.0; s.driftZufall = 1; }
    logCutoff = std::log2(std::max(p[iCutoff], 20.0));
    resoGl = p[iReso] * 0.01;
    seedGesehen = rund(p[iSeed]);
}

void StoquinSynthese::stimmeLeeren(Stimme& s)
{
    s.chaosExp = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        s.dcX[c] = s.dcY[c] = s.gl1[c] = s.gl2[c] = s.sv1[c] = s.sv2[c] = s.traeger[c] = 0.0;
    }
    std::memset(s.hist1, 0, sizeof s.hist1);
    std::memset(s.hist2, 0, sizeof s.hist2);
    s.pos1 = s.pos2 = 0;
}

void StoquinSynthese::koeffizienten()
{
    N = std::clamp(rund(p[iPoints]), 3, 24);
    L = std::clamp(rund(p[iLayers]), 1, 3);
    b = std::clamp(p[iInterp] * 0.02, 0.0, 2.0);
    K = qualitaet >= 0.5 ? 4 : 1;
    korrektur = K == 4;
    cv = p[iVelchaos] * 0.02; ca = p[iAtchaos] * 0.04; cw = p[iWhchaos] * 0.04;
    g = std::exp(-1.0 / (std::max(p[iGlide], 1.0) * 16.0));
    rDecay = std::exp(-1.0 / (std::max(p[iDecay], 1.0) * 16.0));
    rRelease = std::exp(-1.0 / (std::max(p[iRelease], 1.0) * 16.0));
    attackSchritt = 1.0 / (std::max(p[iAttack], 1.0) * 48.0);
    dd = std::exp(-2.0 * p[iDrate] / 48000.0);
    driftIntervall = (int64_t) std::floor(48000.0 / std::max(p[iDrate], 0.01));
    const double fs = 21600.0 * std::pow(1.0 / 72.0, p[iSmooth] / 100.0);
    const double tg = std::tan(pi * fs / 48000.0);
    glA = tg / (1.0 + tg);
    satK = std::pow(10.0, p[iSat] / 20.0) - 1.0 + 0.001;
    satNorm = 1.0 / std::tanh(satK);
    logCutoffZiel = std::log2(std::max(p[iCutoff], 20.0));
    gainLin = std::pow(10.0, p[iGain] / 20.0);
    ftyp = std::clamp(rund(p[iFtype]), 0, 3);
    static constexpr double basis[4] = {0.0, 0.5, -0.5, 0.25};
    static constexpr double versatz[3] = {0.0, -0.9, 0.9};
    for (int v = 0; v < stimmenZahl; ++v)
        for (int l = 0; l < 3; ++l)
        {
            const double x = std::clamp((basis[v] + versatz[l]) * p[iWidth] * 0.01, -1.0, 1.0);
            const double w = (x + 1.0) * pi / 4.0;
            const double layerNorm = 1.0 / std::sqrt((double) L);
            pan[v][l][0] = std::cos(w) * layerNorm;
            pan[v][l][1] = std::sin(w) * layerNorm;
        }
}

void StoquinSynthese::periode(Welle& w, int v, int l, double chaosMult)
{
    const double abar = p[iAbar];
    w.index = 0;
    const int flag = w.reseed;
    w.reseed = 0;
    const int seed = rund(p[iSeed]);
    if (flag == 1 || flag == 2)
    {
        const bool aus = rund(p[iRsmode]) == 0;
        const int64_t V = aus ? v : 0;
        const int64_t C = aus ? (int64_t) std::fmod(eingang[v].zaehler, 997.0) : 0;
        const int64_t s = ((int64_t) seed + 1) * 48271 + (int64_t) l * 7919 + V * 104729 + C * 3571 + 1;
        w.zufall = s % 2147483646 + 1;
        for (int i = 0; i < punkteMax; ++i)
        {
            w.amp[i] = 0.8 * abar * std::sin(2.399963 * i + 1.1 * l + 0.5);
            w.dauer[i] = 0.5;
            w.aWalk[i] = w.dWalk[i] = 1.0;
        }
        const double vorher = w.amp0Neu;
        w.amp0Neu = 0.8 * abar * std::sin(1.1 * l + 0.5);
        if (flag == 1) w.amp[0] = vorher;   // no jump at the period boundary
    }
    else
    {
        w.amp[0] = w.amp0Neu;
        const int art = std::clamp(rund(p[iDist]), 0, 5);
        const double sw = p[iSwalk] * 0.003;
        const double M = hubMult * chaosMult;
        for (int i = 0; i < N; ++i)
        {
            const double ra = klemm1(verteilung(art, ziehe(w.zufall)));
            const double rd = klemm1(verteilung(art, ziehe(w.zufall)));
            const double rwa = klemm1(verteilung(art, ziehe(w.zufall)));
            const double rwd = klemm1(verteilung(art, ziehe(w.zufall)));
            w.aWalk[i] = spiegel01(w.aWalk[i] + rwa * sw);
            w.dWalk[i] = spiegel01(w.dWalk[i] + rwd * sw);
            double a = p[iAstep] * M * w.aWalk[i] * ra + (i == 0 ? w.amp0Neu : w.amp[i]);
            a = spiegelB(a, abar);
            if (zug > 0.0) a += (std::clamp(ankerKopieA[i], -1.0, 1.0) * abar - a) * zug;
            if (i == 0) w.amp0Neu = a; else w.amp[i] = a;
            double d = spiegel01(p[iDstep] * M * w.dWalk[i] * rd + w.dauer[i]);
            if (zug > 0.0) d += (std::clamp(ankerKopieD[i], 0.0, 1.0) - d) * zug;
            w.dauer[i] = d;
        }
    }

    double f = stimmen[v].glf * std::exp2(stimmen[v].driftJetzt / 1200.0);
    if (p[iSnap] >= 0.5)
    {
        const double x = (12.0 * std::log2(std::max(f, 1e-3) / kammerton) + 69.0 - skala.grundton) * 100.0;
        const double P = skala.periode > 0.0 ? skala.periode : 1200.0;
        const double o = std::floor(x / P);
        const double r = x - o * P;
        double best = 0.0, bestAbs = 1e300;
        const int n = std::min(skala.zahl, 32);
        for (int j = 0; j < n; ++j)
        {
            const double kand[3] = {skala.cent[j] - r, skala.cent[j] - P - r, skala.cent[j] + P - r};
            for (double k : kand)
                if (std::fabs(k) < bestAbs) { bestAbs = std::fabs(k); best = k; }
        }
        f *= std::exp2(best / 1200.0);
    }
    const double detune = l == 1 ? p[iSpread] : (l == 2 ? -p[iSpread] : 0.0);
    const double T = 48000.0 * K / std::max(f * std::exp2(detune / 1200.0), 1.0);
    double S = 0.0;
    for (int i = 0; i < N; ++i)
    {
        w.laenge[i] = Naeherung::exp2((2.0 * w.dauer[i] - 1.0) * 3.0 * p[iDbar]) * T / N;
        S += w.laenge[i];
    }
    const double q = std::pow(T / S, std::clamp(p[iLock] * 0.01, 0.0, 1.0));
    for (int i = 0; i < N; ++i) w.laenge[i] = std::max(q * w.laenge[i], 1.0);
}

// Current value of a wave; also gives the start slope of the current segment.
__attribute__((always_inline)) inline double StoquinSynthese::wert(const Welle& w, double& steigungStart) const
{
    const int m = w.index;
    const double a0 = w.amp[m];
    const double a1 = m == N - 1 ? w.amp0Neu : w.amp[m + 1];
    const double len = w.laenge[m];
    const double t = std::min(w.pos / len, 1.0);
    const double lin = a0 + (a1 - a0) * t;
    if (b <= 1.0)
    {
        steigungStart = b * (a1 - a0) / len;
        return (1.0 - b) * a0 + b * lin;
    }
    const double ap = m == 0 ? w.amp[N - 1] : w.amp[m - 1];
    const double an = m + 2 <= N - 1 ? w.amp[m + 2] : (m + 2 == N ? w.amp0Neu : w.amp[1]);
    const double cr = a0 + 0.5 * (a1 - ap) * t + 0.5 * (2 * ap - 5 * a0 + 4 * a1 - an) * t * t
                      + 0.5 * (3 * a0 - 3 * a1 + an - ap) * t * t * t;
    steigungStart = (0.5 * (a1 - ap) * (b - 1.0) + (2.0 - b) * (a1 - a0)) / len;
    return (b - 1.0) * cr + (2.0 - b) * lin;
}

VYX_KLONE void StoquinSynthese::sample(double& links, double& rechts)
{
    if (erstesSample)
    {
        erstesSample = false;
        ersteInitialisierung();
    }
    for (int v = 0; v < stimmenZahl; ++v) { stimmen[v].ziel = eingang[v].frequenz; stimmen[v].gate = eingang[v].gate; }

    if (hartReset)
    {
        hartReset = false;
        freiePhase = 0.0;
        letzterSlot = -1e9;
        hubMult = 1.0;
        seedGesehen = rund(p[iSeed]);
        logCutoff = std::log2(std::max(p[iCutoff], 20.0));
        resoGl = p[iReso] * 0.01;
        for (auto& s : stimmen) { s.stufe = 0; s.pegel = 0.0; stimmeLeeren(s); }
        for (auto& w : wellen) w.kreuzung = false;
    }

    zug = std::clamp(p[iPull] * 0.01, 0.0, 1.0);
    if (zug > 0.0)
    {
        if (ankerCountdown <= 0)
        {
            std::copy(std::begin(ankerA), std::end(ankerA), ankerKopieA);
            std::copy(std::begin(ankerD), std::end(ankerD), ankerKopieD);
            ankerCountdown = 32;
        }
        else --ankerCountdown;
    }

    for (int v = 0; v < stimmenZahl; ++v)
    {
        Stimme& s = stimmen[v];
        if (eingang[v].zaehler == s.zaehlerGesehen) continue;
        s.zaehlerGesehen = eingang[v].zaehler;
        if (s.stufe == 0) s.glf = s.ziel;
        s.stufe = 1;
        s.velLatch = s.gate;
        anzeigeStimme = v;
        const double vel = std::pow(std::max(s.gate, 0.0), 2.0 / 3.0) * 127.0 - 95.0;
        const double tt = (vel - std::clamp(vel, -7.0, 7.0)) / (vel > 0 ? 25.0 : 88.0);
        s.velTerm = std::clamp(tt, -1.0, 1.0);
        s.chaosExp = cv * s.velTerm + ca * eingang[v].druck + cw * modRad;
        for (int l = 0; l < 3; ++l)
        {
            Welle& w = wellen[3 * v + l];
            w.reseed = 2; w.index = 99; w.pos = 0.0; w.kreuzung = false;
        }
        s.driftZufall = ((int64_t) rund(p[iSeed]) + 1) * 69069 + (int64_t) v * 104729 + 18;
        s.driftZiel = s.driftJetzt = 0.0;
        s.driftZaehler = 0;
    }

    const double c = 1.0 - std::exp(-1.0 / 240.0);
    logCutoff += c * (logCutoffZiel - logCutoff);
    resoGl += c * (p[iReso] * 0.01 - resoGl);

    if (schlagBruch < letzterBruch - 0.5) schlagZaehler += 1.0;
    letzterBruch = schlagBruch;
    if (ganzerSchlag != ganzerGesehen && schlagBruch > 0.2 && schlagBruch < 0.8)
        schlagZaehler = ganzerGesehen = ganzerSchlag;
    freiePhase = std::fmod(freiePhase + std::max(tempo, 1.0) / 60.0 / 48000.0, 64.0);
    const double uhr = laeuft ? schlagZaehler + schlagBruch : freiePhase;

    double intervall = 0.0;
    switch (rund(p[iRsmode]))
    {
        case 1: intervall = 0.25; break;
        case 2: intervall = 0.5; break;
        case 3: intervall = 1.0; break;
        case 4: intervall = 2.0; break;
        case 5: intervall = viertelProTakt; break;
        case 6: intervall = 2.0 * viertelProTakt; break;
        case 7: intervall = 4.0 * viertelProTakt; break;
        case 8: intervall = std::max(p[iRsfree], 0.25); break;
        default: break;
    }
    if (intervall > 0.0)
    {
        const double slot = std::floor(uhr / intervall);
        if (slot != letzterSlot)
        {
            letzterSlot = slot;
            for (auto& w : wellen) if (w.reseed == 0) w.reseed = 1;
        }
    }
    else letzterSlot = -1e9;

    if (rund(p[iSeed]) != seedGesehen)
    {
        seedGesehen = rund(p[iSeed]);
        for (auto& w : wellen) if (w.reseed == 0) w.reseed = 1;
    }

    int hr = rund(p[iHubrate]);
    if (hr < 0) hr = 0;
    if (hr > 4) hr = 4;
    const double hubPeriode[5] = {1.0, 2.0, viertelProTakt, 2.0 * viertelProTakt, 4.0 * viertelProTakt};
    const double hp = uhr / hubPeriode[hr];
    const double ph = hp - std::floor(hp);
    double h = 0.0;
    switch (std::clamp(rund(p[iHubshape]), 0, 3))
    {
        case 0: h = Naeherung::sinZweiPi(ph); break;
        case 1: h = std::fabs(ph - 0.5) * 4.0 - 1.0; break;
        case 2: h = 2.0 * ph - 1.0; break;
        default: h = ph < 0.5 ? 1.0 : -1.0; break;
    }
    hubMult = std::exp2(p[iHub] * 0.03 * h);

    const double chaosKoef = 1.0 - std::exp(-1.0 / 960.0);
    const double S = p[iSustain] * 0.01;
    const double drift = p[iDrift];
    const double skalierung = 0.5 / std::max(p[iAbar], 0.1);
    double summe[2] = {0.0, 0.0};

    for (int v = 0; v < stimmenZahl; ++v)
    {
        Stimme& s = stimmen[v];
        if (s.gate < 0.0001 && (s.stufe == 1 || s.stufe == 2)) s.stufe = 3;
        if (s.stufe == 1)
        {
            s.pegel += attackSchritt;
            if (s.pegel >= 1.0) { s.pegel = 1.0; s.stufe = 2; }
        }
        else if (s.stufe == 2) s.pegel = (s.pegel - S) * rDecay + S;
        else if (s.stufe == 3)
        {
            s.pegel *= rRelease;
            if (s.pegel < 0.0001) { s.stufe = 0; s.pegel = 0.0; stimmeLeeren(s); }
        }
        if (s.stufe == 0) continue;

        if (s.ziel > 0.0) s.glf += (s.ziel - s.glf) * (1.0 - g);

        if (++s.driftZaehler >= driftIntervall)
        {
            const double u = ziehe(s.driftZufall);
            s.driftZiel = spiegelB(s.driftZiel + (2.0 * u - 1.0) * drift * 0.5, drift);
            s.driftZaehler = 0;
        }
        s.driftZiel = std::clamp(s.driftZiel, -drift, drift);
        s.driftJetzt += (s.driftZiel - s.driftJetzt) * (1.0 - dd);

        s.chaosExp += (cv * s.velTerm + ca * eingang[v].druck + cw * modRad - s.chaosExp) * chaosKoef;
        if (!s.chaosGueltig || s.chaosExp != s.chaosGesehen)
        {
            s.chaosGueltig = true;
            s.chaosGesehen = s.chaosExp;
            s.chaosMult = std::exp2(s.chaosExp);
        }
        const double chaosMult = s.chaosMult;

        double stimmSignal[2] = {0.0, 0.0};
        for (int k = 0; k < K; ++k)
        {
            double jetzt[2] = {0.0, 0.0}, vorher[2] = {0.0, 0.0};
            for (int l = 0; l < L; ++l)
            {
                Welle& w = wellen[3 * v + l];
                if (w.index >= N) periode(w, v, l, chaosMult);
                double z = 0.0;
                double val = wert(w, z);
                double korrVorher = 0.0;
                if (korrektur && w.kreuzung)
                {
                    const double d = w.bruch;
                    const double sprung = w.amp[w.index] - w.endWert;
                    const double knick = z - w.endSteigung;
                    korrVorher = sprung * d * d / 2.0 + knick * d * d * d / 6.0;
                    const double e = 1.0 - d;
                    val += -sprung * e * e / 2.0 + knick * e * e * e / 6.0;
                    w.kreuzung = false;
                }
                w.pos += 1.0;
                const int m = w.index;
                const double len = w.laenge[m];
                if (w.pos >= len)
                {
                    if (korrektur)
                    {
                        const double a0 = w.amp[m];
                        const double a1 = m == N - 1 ? w.amp0Neu : w.amp[m + 1];
                        if (b <= 1.0)
                        {
                            w.endWert = (1.0 - b) * a0 + b * a1;
                            w.endSteigung = b * (a1 - a0) / len;
                        }
                        else
                        {
                            const double ap = m == 0 ? w.amp[N - 1] : w.amp[m - 1];
                            const double an = m + 2 <= N - 1 ? w.amp[m + 2] : (m + 2 == N ? w.amp0Neu : w.amp[1]);
                            const double T = 2 * ap - 5 * a0 + 4 * a1 - an;
                            const double Sx = 3 * (a0 - a1) + an - ap;
                            w.endWert = (b - 1.0) * (a0 + 0.5 * (Sx + T + a1 - ap)) + (2.0 - b) * a1;
                            w.endSteigung = ((b - 1.0) * (T + 0.5 * (a1 - ap) + 1.5 * Sx) + (2.0 - b) * (a1 - a0)) / len;
                        }
                    }
                    w.index = m + 1;
                    w.pos -= len;
                    if (korrektur) { w.bruch = w.pos; w.kreuzung = true; }
                }
                jetzt[0] += val * pan[v][l][0];
                jetzt[1] += val * pan[v][l][1];
                // Only a crossing has a correction for the sample before; adding a zero is a no-op.
                if (korrVorher != 0.0)
                {
                    vorher[0] += korrVorher * pan[v][l][0];
                    vorher[1] += korrVorher * pan[v][l][1];
                }
            }
            for (int ch = 0; ch < 2; ++ch)
            {
                jetzt[ch] *= skalierung;
                vorher[ch] *= skalierung;
            }
            if (K == 4)
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    const double aus = s.traeger[ch] + vorher[ch];
                    s.traeger[ch] = jetzt[ch];
                    s.hist1[s.pos1][ch] = s.hist1[s.pos1 + 23][ch] = aus;
                }
                s.pos1 = s.pos1 == 22 ? 0 : s.pos1 + 1;
                if (k == 1 || k == 3)
                {
                    const Paar y = halbband<23, 6>(s.hist1, s.pos1, hb1Mitte, hb1);
                    std::memcpy(s.hist2[s.pos2], &y, sizeof y);
                    std::memcpy(s.hist2[s.pos2 + 79], &y, sizeof y);
                    s.pos2 = s.pos2 == 78 ? 0 : s.pos2 + 1;
                }
                if (k == 3)
                {
                    const Paar y = halbband<79, 20>(s.hist2, s.pos2, hb2Mitte, hb2);
                    stimmSignal[0] = y[0];
                    stimmSignal[1] = y[1];
                }
            }
            else
            {
                stimmSignal[0] = jetzt[0];
                stimmSignal[1] = jetzt[1];
            }
        }

        double G = 0.0, R = 1.5 - 1.44 * resoGl;
        if (ftyp != 0)
        {
            if (!s.gGueltig || s.glf != s.gGlf || logCutoff != s.gLog || p[iKeytrk] != s.gKt)
            {
                const double fc = std::clamp(Naeherung::exp2(p[iKeytrk] * 0.01 * std::log2(std::max(s.glf, 1.0) / 261.6256))
                                                 * Naeherung::exp2(logCutoff), 20.0, 21600.0);
                s.gGueltig = true;
                s.gGlf = s.glf;
                s.gLog = logCutoff;
                s.gKt = p[iKeytrk];
                s.gWert = Naeherung::tanPi(fc / 48000.0);
            }
            G = s.gWert;
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            const double x = stimmSignal[ch];
            double y = s.dcY[ch] * 0.9993455015305022 + x - s.dcX[ch];
            s.dcX[ch] = x;
            s.dcY[ch] = y;
            double vv = (y - s.gl1[ch]) * glA;
            double o = vv + s.gl1[ch];
            s.gl1[ch] = o + vv;
            vv = (o - s.gl2[ch]) * glA;
            o = vv + s.gl2[ch];
            s.gl2[ch] = o + vv;
            y = Naeherung::tanh(satK * o) * satNorm;
            if (ftyp != 0)
            {
                const double hh = 1.0 / ((G + R) * G + 1.0);
                const double band = G * hh * (y - s.sv2[ch]) + hh * s.sv1[ch];
                const double low = s.sv2[ch] + G * hh * s.sv1[ch] + G * G * hh * (y - s.sv2[ch]);
                s.sv1[ch] = 2.0 * band - s.sv1[ch];
                s.sv2[ch] = 2.0 * low - s.sv2[ch];
                y = ftyp == 1 ? low : (ftyp == 2 ? R * band : y - R * band - low);
            }
            summe[ch] += s.pegel * s.velLatch * y;
        }
    }

    const double Gout = gainLin;
    double aus[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        double x = Gout * summe[ch];
        const double a = std::fabs(x);
        if (a > 0.8) x = std::copysign(0.8 + 0.2 * std::tanh((a - 0.8) / 0.2), x);
        aus[ch] = x;
    }
    // A state gone non-finite would never recover; start over rather than emit it.
    if (!std::isfinite(aus[0]) || !std::isfinite(aus[1]))
    {
        zuruecksetzen();
        aus[0] = aus[1] = 0.0;
    }
    links = aus[0];
    rechts = aus[1];

    if (++anzeigeZaehler >= 512)
    {
        anzeigeZaehler = 0;
        anzeige();
    }
}

void StoquinSynthese::anzeige()
{
    anzeigeIndex = (anzeigeIndex + 1) % N;
    if (anzeigeIndex >= N) anzeigeIndex = 0;
    const Welle& w = wellen[3 * anzeigeStimme];
    if (anzeigeIndex == 0)
    {
        anzeigeSumme = 0.0;
        for (int i = 0; i < N; ++i) anzeigeSumme += w.laenge[i];
    }
    const int i = anzeigeIndex;
    const int A = (int) std::floor(std::clamp(w.amp[i] / std::max(p[iAbar], 0.05) * 0.5 + 0.5, 0.0, 1.0) * 511.0);
    const int D = (int) std::floor(std::clamp(N * w.laenge[i] / std::max(anzeigeSumme, 1.0) * 0.25, 0.0, 1.0) * 511.0);
    anzeigeWortWert = D * 16384 + A * 32 + i;
}

} // namespace vyxquib
