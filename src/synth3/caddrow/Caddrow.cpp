#include "CaddrowInstrument.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include "modul/DenormalSperre.h"
#include "modul/VektorKlone.h"
#include "synth3/gemeinsam/Blep.h"

namespace caddrow
{
namespace
{
constexpr double pi = std::numbers::pi;

double weich(double u) { return u * (u * u + 27.0) / (9.0 * u * u + 27.0); }

const float* dezimierTabelle()
{
    // Shared by all instances; the static's initialisation is thread-safe.
    static const auto kern = [] {
        std::vector<float> h(vyxquib::dezimierTaps);
        vyxquib::dezimierKernBerechnen(h.data());
        return h;
    }();
    return kern.data();
}

using V8 = double __attribute__((vector_size(64)));
using V8l = int64_t __attribute__((vector_size(64)));

using V8f = float __attribute__((vector_size(32)));

double saege(double p, double d)
{
    return vyxquib::blepSaege(p, d);
}
} // namespace

uint64_t mix(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x;
}

CaddrowInstrument::CaddrowInstrument()
{
    for (int i = 0; i < paramZahl; ++i) werte[i] = parameter[i].standard;
    maskeVorgabe();
    maskenZaehler.store(2, std::memory_order_relaxed);
}

const vyxquib::ParamInfo* CaddrowInstrument::paramInfo(int i) { return &parameter[std::clamp(i, 0, paramZahl - 1)]; }

void CaddrowInstrument::setzeParam(int i, float w)
{
    if (i < 0 || i >= paramZahl) return;
    if (std::isnan(w)) w = parameter[i].standard;
    werte[i] = std::clamp(w, parameter[i].min, parameter[i].max);
}

bool CaddrowInstrument::leseParam(int i, float* aus)
{
    if (i < 0 || i >= paramZahl || !aus) return false;
    *aus = werte[i];
    return true;
}

int CaddrowInstrument::ganz(int p) const { return (int) std::lround(werte[p]); }

void CaddrowInstrument::vorbereiten(int)
{
    dezimierKern = dezimierTabelle();
    if (delayL.empty())
    {
        chorusL.assign(2048, 0.0f);
        chorusR.assign(2048, 0.0f);
        delayL.assign(105600, 0.0f);
        delayR.assign(105600, 0.0f);
        static const int T[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int A[4] = {556, 441, 341, 225};
        for (int s = 0; s < 2; ++s)
        {
            for (int k = 0; k < 8; ++k) kaemme[s * 8 + k].linie.assign((size_t) std::lround((T[k] + 23 * s) * 48000.0 / 44100.0), 0.0f);
            for (int k = 0; k < 4; ++k) allpaesse[s * 4 + k].linie.assign((size_t) std::lround((A[k] + 23 * s) * 48000.0 / 44100.0), 0.0f);
        }
        chorusPos = delayPos = 0;
    }
    allesAus();
    ersterBlock = true;
}

void CaddrowInstrument::allesAus()
{
    for (auto& v : stimmen)
    {
        v.aktiv = v.gate = false;
        v.ampHuelle = 0.0f;
        v.ende = -1.0;
    }
    gehaltenZahl = 0;
    geplantZahl = 0;
    glideSpeicher = -1.0;
    warLaeuft = synchron = false;
    schrittJetzt.store(-1, std::memory_order_release);
    effekteLeeren();
}

void CaddrowInstrument::blockGlaettung(int n)
{
    const double c = ersterBlock ? 1.0 : 1.0 - std::exp(-n / 720.0);
    const double c2 = ersterBlock ? 1.0 : 1.0 - std::exp(-n / 960.0);
    double ziel = werte[pCutoff];
    if (werte[pRise] > 0.0f) ziel = std::min(ziel * std::pow(2.0, werte[pRise] * 0.035), 18000.0);
    cutoffG += (ziel - cutoffG) * c;
    resoG += (werte[pReso] / 100.0 - resoG) * c;
    driveG += (werte[pDrive] / 100.0 - driveG) * c;
    detuneG += (werte[pDetune] / 100.0 - detuneG) * c;
    widthG += (werte[pWidth] / 100.0 - widthG) * c;
    subG += (werte[pSub] / 100.0 - subG) * c;
    noiseG += (werte[pNoise] / 100.0 - noiseG) * c;
    levelG += (std::pow(10.0, werte[pLevel] / 20.0) - levelG) * c;
    fxG += ((an(pLFx) ? 1.0 : 0.0) - fxG) * c2;
    ersterBlock = false;
}

int CaddrowInstrument::stimmeStarten(double freq, float anschlag, double endePpq, float ebenenPegel, float huellenFaktor,
                                     double bendCent, float cutoffFaktor)
{
    if (bendCent != 0.0) freq *= std::pow(2.0, bendCent / 1200.0);
    int wahl = -1;
    for (int i = 0; i < stimmenZahl && wahl < 0; ++i)
        if (!stimmen[i].aktiv) wahl = i;
    const bool frei = wahl >= 0;
    if (!frei)
    {
        float beste = 1e30f;
        for (int i = 0; i < stimmenZahl; ++i)
        {
            const float punkte = stimmen[i].ampHuelle + (stimmen[i].stufe == 2 ? 0.0f : 10.0f);
            if (punkte < beste) { beste = punkte; wahl = i; }
        }
    }
    auto& v = stimmen[wahl];
    if (frei)
    {
        // A stolen voice keeps its filter and ring history, so it goes on without a click.
        std::fill(&v.ladder[0][0], &v.ladder[0][0] + 8, 0.0f);
        std::fill(&v.svf[0][0], &v.svf[0][0] + 4, 0.0f);
        std::fill(v.ringLinks, v.ringLinks + 256, 0.0f);
        std::fill(v.ringRechts, v.ringRechts + 256, 0.0f);
        v.ampHuelle = v.ampGeglaettet = 0.0f;
        v.ringIndex = 0;
    }
    v.cutoffFaktor = cutoffFaktor;
    v.ebenenPegel = ebenenPegel;
    v.frequenz = freq;
    v.anschlag = anschlag;
    v.huellenFaktor = huellenFaktor;
    v.ende = endePpq;
    v.stufe = 0;
    v.schnellesEnde = false;
    v.aktiv = v.gate = true;
    v.filterHuelle = 0.0f;
    v.filterStufe = 0;
    v.glideKoeffizient = 0.0f;
    v.steuerZaehler = 0;
    v.unison = std::clamp(ganz(pUnison), 1, maxUnison);
    for (int j = 1; j <= maxUnison; ++j)
    {
        zufall = (uint32_t) mix((uint64_t) zufall * 0x9E3779B1ull + (uint64_t) j);
        v.phase1[j - 1] = (zufall >> 8) / 16777216.0;
        zufall = (uint32_t) mix((uint64_t) zufall + 77u);
        v.phase2[j - 1] = (zufall >> 8) / 16777216.0;
    }
    v.subPhase = 0.0;
    for (int j = 0; j < maxUnison; ++j)
    {
        const double pos = v.unison < 2 ? 0.0 : 2.0 * j / (v.unison - 1) - 1.0;
        const double winkel = (1.0 + widthG * pos) * pi / 4.0;
        v.panLinks[j] = j < v.unison ? (float) (1.41421356 * std::cos(winkel)) : 0.0f;
        v.panRechts[j] = j < v.unison ? (float) (1.41421356 * std::sin(winkel)) : 0.0f;
    }
    ++startZaehler;
    letzteFrequenz = freq;
    return wahl;
}

void CaddrowInstrument::stimmeSteuern(CaddrowStimme& v)
{
    if (v.glideKoeffizient > 0.0f)
    {
        v.frequenz += (v.glideZiel - v.frequenz) * v.glideKoeffizient;
        if (std::fabs(v.glideZiel - v.frequenz) < v.glideZiel * 0.001)
        {
            v.frequenz = v.glideZiel;
            v.glideKoeffizient = 0.0f;
        }
    }
    double fc = cutoffG * std::pow(2.0, werte[pFAmt] / 100.0 * v.huellenFaktor * v.filterHuelle * 5.0 +
                                            std::sin(2.0 * pi * lfoPhase) * werte[pLfoAmt] / 100.0 * 1.5) *
                std::pow(std::max(v.frequenz / 261.6256, 0.02), werte[pKeytrack] / 100.0);
    if (v.cutoffFaktor != 1.0f) fc *= v.cutoffFaktor;
    fc = std::clamp(fc, 25.0, 18000.0);
    const double t = std::tan(pi * fc / 96000.0);
    v.treibFaktor = (float) (1.0 + 6.0 * driveG);
    if (ganz(pFType) == 0)
    {
        v.lK = (float) (3.9 * resoG);
        v.lA = (float) (t / (t + 1.0));
        v.ausFaktor = 1.0f + 0.3f * v.lK;
        v.lV = 1.0f / (1.0f + v.lK * v.lA * v.lA * v.lA * v.lA);
    }
    else
    {
        const double k = 2.0 - 1.96 * resoG;
        v.sK = (float) k;
        const double a1 = 1.0 / ((t + k) * t + 1.0);
        v.sA1 = (float) a1;
        v.sA2 = (float) (a1 * t);
        v.sA3 = (float) (a1 * t * t);
    }
    if (v.filterStufe == 0)
    {
        v.filterHuelle += 16.0f / (std::max(werte[pFAtk], 1.0f) * 48.0f);
        if (v.filterHuelle >= 1.0f)
        {
            v.filterHuelle = 1.0f;
            v.filterStufe = 1;
        }
    }
    else
        v.filterHuelle *= (float) std::exp(-16.0 / (std::max(werte[pFDec], 5.0f) * 48.0));
    const double ratio2 = std::pow(2.0, ganz(pO2Semi) / 12.0);
    for (int j = 0; j < v.unison; ++j)
    {
        const double spread = v.unison < 2 ? 0.0 : 2.0 * j / (v.unison - 1) - 1.0;
        v.inkrement1[j] = std::min(std::pow(2.0, spread * detuneG * 60.0 / 1200.0) * v.frequenz / 96000.0, 0.24);
        v.inkrement2[j] = std::min(v.inkrement1[j] * ratio2, 0.45);
    }
    v.subInkrement = v.frequenz * 0.5 / 96000.0;
}

VYX_KLONE void CaddrowInstrument::stimmeRechnen(CaddrowStimme& v, float* links, float* rechts, int n)
{
    const double o2Mix = werte[pO2Mix] / 100.0, o2Form = werte[pO2Shape] / 100.0;
    const double norm = 0.5 / std::sqrt((double) v.unison) / (1.0 + 0.4 * o2Mix);
    const int typ = ganz(pFType);
    const double S = werte[pSus] / 100.0;
    const float angriff = 1.0f / (std::max(werte[pAtk], 1.0f) * 48.0f);
    const float abkling = (float) std::exp(-4.6 / (std::max(werte[pDec], 5.0f) * 48.0));
    const double R = v.schnellesEnde ? std::min(werte[pRel], 40.0f) : werte[pRel];
    const float ausklang = (float) std::exp(-6.9078 / (R * 48.0));
    const bool zweiter = o2Mix > 0.001;
    // Lanes past the voice's unison count stand still, as their phases are not used.
    V8l spuren;
    V8 p1 = {}, p2 = {}, d1 = {}, d2 = {};
    for (int j = 0; j < 8; ++j)
    {
        spuren[j] = j < v.unison ? -1 : 0;
        if (j < maxUnison)
        {
            p1[j] = v.phase1[j];
            p2[j] = v.phase2[j];
            d1[j] = v.inkrement1[j];
            d2[j] = v.inkrement2[j];
        }
    }
    auto zurueck = [&] {
        for (int j = 0; j < maxUnison; ++j)
        {
            v.phase1[j] = p1[j];
            v.phase2[j] = p2[j];
        }
    };
    // The decimator's input in two phases, even and odd sub-samples, each opening with the
    // 32 of the 64 sub-samples before the run; at most laufMax outputs at a time.
    int lauf0 = 0;
    auto vorlauf = [&] {
        const int m = (v.ringIndex - 1) & 127;
        for (int q = 0; q < 32; ++q)
        {
            laufGerade[0][q] = v.ringLinks[m + 65 + 2 * q];
            laufUngerade[0][q] = v.ringLinks[m + 66 + 2 * q];
            laufGerade[1][q] = v.ringRechts[m + 65 + 2 * q];
            laufUngerade[1][q] = v.ringRechts[m + 66 + 2 * q];
        }
    };
    auto abgeben = [&](int bis) {
        laufDezimieren(links + lauf0, rechts + lauf0, bis - lauf0);
        lauf0 = bis;
    };
    vorlauf();
    for (int i = 0; i < n; ++i)
    {
        if (i - lauf0 == laufMax)
        {
            abgeben(i);
            vorlauf();
        }
        if (v.steuerZaehler < 1)
        {
            stimmeSteuern(v);
            v.steuerZaehler = 16;
            for (int j = 0; j < maxUnison; ++j)
            {
                d1[j] = v.inkrement1[j];
                d2[j] = v.inkrement2[j];
            }
        }
        --v.steuerZaehler;
        if (v.stufe == 0)
        {
            v.ampHuelle += angriff;
            if (v.ampHuelle >= 1.0f) { v.ampHuelle = 1.0f; v.stufe = 1; }
        }
        else if (v.stufe == 1)
        {
            v.ampHuelle = (float) ((v.ampHuelle - S) * abkling + S);
            if (S < 0.0001 && v.ampHuelle < 0.0001f)
            {
                v.aktiv = false;
                zurueck();
                abgeben(i);
                return;
            }
        }
        else
        {
            v.ampHuelle *= ausklang;
            if (v.ampHuelle < 0.0001f)
            {
                v.ampHuelle = v.ampGeglaettet = 0.0f;
                v.aktiv = false;
                zurueck();
                abgeben(i);
                return;
            }
        }
        for (int sub = 0; sub < 2; ++sub)
        {
            // The unison saws run side by side as vector lanes; a lane near a wrap, where
            // the band-limited step acts, is computed again on its own.
            const V8 w1 = 2.0 * p1 - 1.0;
            V8l rand = (p1 > 1.0 - 2.0 * d1) | (p1 < 2.0 * d1);
            V8 wert = w1;
            if (zweiter)
            {
                V8 zweit = 2.0 * p2 - 1.0;
                rand |= (p2 > 1.0 - 2.0 * d2) | (p2 < 2.0 * d2);
                if (o2Form > 0.001)
                {
                    V8 q = p2 + 0.5;
                    q = q >= 1.0 ? q - 1.0 : q;
                    zweit -= (2.0 * q - 1.0) * o2Form;
                    rand |= (q > 1.0 - 2.0 * d2) | (q < 2.0 * d2);
                }
                wert = w1 + zweit * o2Mix;
            }
            rand &= spuren;
            int64_t irgendwo = 0;
            for (int j = 0; j < 8; ++j) irgendwo |= rand[j];
            double l = 0.0, r = 0.0;
            for (int j = 0; j < v.unison; ++j)
            {
                double w = wert[j];
                if (irgendwo && rand[j])
                {
                    w = saege(p1[j], d1[j]);
                    if (zweiter)
                    {
                        double zweit = saege(p2[j], d2[j]);
                        if (o2Form > 0.001)
                        {
                            double q = p2[j] + 0.5;
                            if (q >= 1.0) q -= 1.0;
                            zweit -= saege(q, d2[j]) * o2Form;
                        }
                        w += zweit * o2Mix;
                    }
                }
                l += w * v.panLinks[j];
                r += w * v.panRechts[j];
            }
            p1 = spuren ? p1 + d1 : p1;
            p1 = p1 >= 1.0 ? p1 - 1.0 : p1;
            if (zweiter)
            {
                p2 = spuren ? p2 + d2 : p2;
                p2 = p2 >= 1.0 ? p2 - 1.0 : p2;
            }
            l *= norm;
            r *= norm;
            if (0.5 * subG > 0.0)
            {
                v.subPhase += v.subInkrement;
                if (v.subPhase >= 1.0) v.subPhase -= 1.0;
                const double s = std::sin(2.0 * pi * v.subPhase) * 0.5 * subG;
                l += s;
                r += s;
            }
            if (0.35 * noiseG > 0.0)
            {
                zufall = zufall * 1664525u + 1013904223u;
                l += (int32_t) zufall * 4.656612873077393e-10 * 0.35 * noiseG;
                zufall = zufall * 1664525u + 1013904223u;
                r += (int32_t) zufall * 4.656612873077393e-10 * 0.35 * noiseG;
            }
            double x[2] = {l, r};
            for (int k = 0; k < 2; ++k)
            {
                const double D = v.treibFaktor;
                if (D > 1.0005) x[k] = weich(std::clamp(D * x[k], -3.0, 3.0)) / (0.5 * D + 0.5);
                if (typ == 0)
                {
                    float* s = v.ladder[k];
                    const double A = v.lA, H = 1.0 - A, kk = v.lK;
                    const double F = A * A * A * H * s[0] + A * A * H * s[1] + A * H * s[2] + H * s[3];
                    const double y0 = A * v.lV * (x[k] - kk * F) + H * s[0];
                    s[0] = (float) (2 * y0 - s[0]);
                    const double y1 = A * y0 + H * s[1];
                    s[1] = (float) (2 * y1 - s[1]);
                    const double y2 = A * y1 + H * s[2];
                    s[2] = (float) (2 * y2 - s[2]);
                    const double y3 = A * y2 + H * s[3];
                    s[3] = (float) (2 * y3 - s[3]);
                    const double y = kk > 0.05 ? 0.5 * weich(std::clamp(2.0 * y3, -3.0, 3.0)) : y3;
                    x[k] = y * v.ausFaktor;
                }
                else
                {
                    float* s = v.svf[k];
                    const double d = x[k] - s[1];
                    const double band = v.sA1 * s[0] + v.sA2 * d;
                    const double tief = s[1] + v.sA2 * s[0] + v.sA3 * d;
                    s[0] = (float) (2 * band - s[0]);
                    s[1] = (float) (2 * tief - s[1]);
                    x[k] = typ == 1 ? tief : typ == 2 ? v.sK * band : x[k] - v.sK * band - tief;
                }
            }
            v.ringLinks[v.ringIndex] = v.ringLinks[v.ringIndex + 128] = (float) x[0];
            v.ringRechts[v.ringIndex] = v.ringRechts[v.ringIndex + 128] = (float) x[1];
            v.ringIndex = (v.ringIndex + 1) & 127;
            float (*ziel)[laufLaenge] = sub == 0 ? laufGerade : laufUngerade;
            ziel[0][32 + i - lauf0] = (float) x[0];
            ziel[1][32 + i - lauf0] = (float) x[1];
        }
        v.ampGeglaettet += (v.ampHuelle - v.ampGeglaettet) * 0.08f;
        laufGain[i - lauf0] = v.ampGeglaettet * v.anschlag * v.ebenenPegel;
    }
    zurueck();
    abgeben(n);
}

VYX_KLONE void CaddrowInstrument::laufDezimieren(float* links, float* rechts, int n)
{
    // Output i sums taps k = 0..64 over sub-samples 2i + 65 - k of the run: odd k read
    // the even phase, even k the odd one. Eight outputs go side by side, each summed
    // newest first as the filter's definition does.
    const float* h = dezimierKern;
    for (int i0 = 0; i0 < n; i0 += 8)
    {
        for (int c = 0; c < 2; ++c)
        {
            V8f a = {};
            for (int k = 0; k < vyxquib::dezimierTaps; ++k)
            {
                const float* q = k & 1 ? laufGerade[c] + i0 + (65 - k) / 2 : laufUngerade[c] + i0 + (64 - k) / 2;
                V8f x;
                std::memcpy(&x, q, sizeof(V8f));
                a += h[k] * x;
            }
            float* aus = c == 0 ? links : rechts;
            for (int l = 0; l < 8 && i0 + l < n; ++l) aus[i0 + l] += laufGain[i0 + l] * a[l];
        }
    }
}

void CaddrowInstrument::rechne(float* links, float* rechts, int n)
{
    if (n < 1 || !links || !rechts) return;
    vyxquib::DenormalSperre sperre;
    if (!dezimierKern) dezimierKern = dezimierTabelle();
    std::fill(links, links + n, 0.0f);
    std::fill(rechts, rechts + n, 0.0f);
    blockGlaettung(n);
    double e0 = 0.0;
    sequenzer(links, rechts, n, e0);
    int aktiv = 0;
    for (const auto& v : stimmen) aktiv += v.aktiv ? 1 : 0;
    aktivGezaehlt.store(aktiv, std::memory_order_relaxed);
    if (laeuft && werte[pPump] > 0.0f)
    {
        const double q = bpm / 2880000.0;
        for (int i = 0; i < n; ++i)
        {
            const double x = e0 + i * q;
            const double phi = x - std::floor(x);
            const float g = (float) (1.0 - werte[pPump] / 100.0 * std::exp(-4.5 * phi) * std::min(phi / 0.02, 1.0));
            links[i] *= g;
            rechts[i] *= g;
        }
    }
    for (int i = 0; i < n; ++i)
    {
        links[i] *= (float) levelG;
        rechts[i] *= (float) levelG;
    }
    effekte(links, rechts, n);
    for (int i = 0; i < n; ++i)
    {
        if (!std::isfinite(links[i]) || !std::isfinite(rechts[i])) links[i] = rechts[i] = 0.0f;
        for (float* x : {&links[i], &rechts[i]})
        {
            const float a = std::fabs(*x);
            if (a >= 0.6f) *x = std::copysign((float) (0.6 + 0.38 * weich(std::clamp((a - 0.6) / 0.38, -3.0, 3.0))), *x);
        }
    }
}

std::unique_ptr<CaddrowInstrument> caddrowErzeugen() { return std::make_unique<CaddrowInstrument>(); }

} // namespace caddrow
