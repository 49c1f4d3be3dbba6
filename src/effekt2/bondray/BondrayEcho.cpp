// The rhythmic echo's echo section: eight taps on a tempo-synced line, each with level, tone,
// pitch step, wow and reversed playback, the saturating sum with feedback, ducking and
// freeze; the pitch tracker that tunes taps and slice; the scale and chord step ratios.
#include <algorithm>
#include <cmath>
#include "Bondray.h"
#include "BondrayLesen.h"

namespace bondray
{

namespace
{
constexpr float zweiPi = 6.2831853f;
constexpr float tapMax = 2097088.0f;
} // namespace

float BondrayEffekt::saettigen(float x)
{
    if (x > 3.0f) return 1.0f;
    if (x < -3.0f) return -1.0f;
    const float q = x * x;
    return x * (q + 27.0f) / (9.0f * q + 27.0f);
}

void BondrayEffekt::echoSchritt(float* nass, float* rueck)
{
    abstand += std::clamp((abstandZiel - abstand) * 0.001f, -0.03f, 0.03f);
    rueckPhase += 1.0f / abstand;
    bool wende = false;
    if (rueckPhase >= 1.0f)
    {
        rueckPhase -= 1.0f;
        wende = true;
    }
    float summe[2] = {0.0f, 0.0f}, pegelSumme = 0.0f;
    const float rueckSchritt = 3.0f / glaettung;
    for (int k = 0; k < 8; ++k)
    {
        Abgriff& t = taps[k];
        t.pegel += (t.pegelZiel - t.pegel) * 0.004f;
        t.rueck += (t.rueckZiel - t.rueck) * rueckSchritt;
        if (t.pegel < 1e-5f && t.pegelZiel == 0.0f)
        {
            t.pegel = 0.0f;
            t.s = Schieber{};
            continue;
        }
        if (wende) t.rueckVerh = t.verhaeltnis;
        t.wow += t.wowSchritt;
        const float d = (float) (k + 1) * abstand + t.wow;
        float v[2] = {0.0f, 0.0f};
        if (t.rueck < 0.999f)
        {
            verzoegert(echo, echoMaske, jetzt, std::clamp(d, 2.0f, tapMax), v);
            const float r = t.verhaeltnis;
            const float lo = std::max(std::fabs(r - 1.0f) * t.ueberblend + 16.0f - d, -t.fenster * 0.5f);
            if (schieben(t.s, r, t.fenster, t.ueberblend, lo))
            {
                float a[2], b[2];
                verzoegert(echo, echoMaske, jetzt, std::clamp(d + t.s.d[0], 2.0f, tapMax), a);
                verzoegert(echo, echoMaske, jetzt, std::clamp(d + t.s.d[1], 2.0f, tapMax), b);
                for (int c = 0; c < 2; ++c)
                {
                    const float sh = a[c] + (b[c] - a[c]) * t.s.xfade;
                    v[c] += (sh - v[c]) * t.s.blende;
                }
            }
        }
        if (t.rueck > 0.001f)
        {
            const float fenster = (std::clamp(t.rueckVerh, 0.25f, 2.0f) + 1.0f) * abstand;
            const float p = std::max(24.0f, d - fenster * 0.5f) + rueckPhase * fenster;
            float y[2];
            verzoegert(echo, echoMaske, jetzt, std::clamp(p, 2.0f, tapMax), y);
            const float c = std::min(0.5f, glaettung / abstand);
            if (rueckPhase < c)
            {
                float z[2];
                verzoegert(echo, echoMaske, jetzt, std::clamp(p + fenster, 2.0f, tapMax), z);
                const float a = rueckPhase / c;
                for (int i = 0; i < 2; ++i) y[i] = y[i] * a + z[i] * (1.0f - a);
            }
            for (int i = 0; i < 2; ++i) v[i] += (y[i] - v[i]) * t.rueck;
        }
        for (int c = 0; c < 2; ++c)
        {
            t.lp[c] += (v[c] - t.lp[c]) * t.ton;
            if (std::fabs(t.lp[c]) < 1e-18f) t.lp[c] = 0.0f;
        }
        const float m = (t.lp[0] + t.lp[1]) * 0.5f * gSpread;
        summe[0] += (m * t.panL + t.lp[0] * (1.0f - gSpread)) * t.pegel;
        summe[1] += (m * t.panR + t.lp[1] * (1.0f - gSpread)) * t.pegel;
        pegelSumme += t.pegel;
    }
    const float g = gDrive;
    const float norm = 1.0f / std::max(1.0f, pegelSumme);
    const float duck = 1.0f - std::min(1.0f, 6.0f * duckHuelle) * gDuck;
    for (int c = 0; c < 2; ++c)
    {
        const float sat = saettigen(summe[c] * g) / g;
        fbLp[c] += (norm * sat - fbLp[c]) * 0.62f;
        float b = fbLp[c] - fbLpVor[c] + 0.9974f * fbB[c];
        if (std::fabs(b) < 1e-18f) b = 0.0f;
        fbLpVor[c] = fbLp[c];
        fbB[c] = b;
        rueck[c] = b;
        nass[c] = sat * gEchoMix * duck;
    }
}

void BondrayEffekt::echoSchreiben(const float* quelle, const float* b)
{
    float v[2] = {quelle[0] * gSend + b[0] * feedback, quelle[1] * gSend + b[1] * feedback};
    const float ziel = freeze ? 1.0f : 0.0f;
    freezeMenge += (ziel - freezeMenge) * 3.0f / glaettung;
    if (ziel == 0.0f && freezeMenge < 1e-4f) freezeMenge = 0.0f;
    if (freezeMenge > 0.0f && schleifenLaenge > 1)
    {
        const float* s = echo + 2 * ((jetzt - schleifenLaenge) & echoMaske);
        for (int c = 0; c < 2; ++c) v[c] += (s[c] - v[c]) * freezeMenge;
    }
    float* z = echo + 2 * (jetzt & echoMaske);
    for (int c = 0; c < 2; ++c)
    {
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
        ring24[ringPos] = (paarWert + m) * 0.5f;
        ringPos = (ringPos + 1) & 2047;
        paar = false;
    }
    else
    {
        paarWert = m;
        paar = true;
    }
    if (++hopZaehler >= 512)
    {
        hopZaehler = 0;
        hopBereit = true;
    }
}

void BondrayEffekt::tapZiele(float f)
{
    const int n = taps8;
    const int rueckZahl = (int) ((float) n * rev + 0.5f);
    static constexpr int folge[8] = {1, 3, 5, 7, 0, 2, 4, 6};
    for (auto& t : taps) t.rueckZiel = 0.0f;
    for (int i = 0, genommen = 0; i < 8 && genommen < rueckZahl; ++i)
        if (folge[i] < n)
        {
            taps[folge[i]].rueckZiel = 1.0f;
            ++genommen;
        }
    const bool verfolgen = tonhoeheGewollt || akkordSchritte;
    const float* step = kurvenA + kurvenStart(kStep);
    const float* level = kurvenA + kurvenStart(kLevel);
    const float* tone = kurvenA + kurvenStart(kTone);
    for (int k = 0; k < 8; ++k)
    {
        Abgriff& t = taps[k];
        t.pegelZiel = k < n ? std::clamp(level[k], 0.0f, 1.0f) : 0.0f;
        const float fc = 400.0f * std::pow(50.0f, std::clamp(tone[k], 0.0f, 1.0f));
        t.tonZiel = fc >= 19000.0f ? 1.0f : 1.0f - std::exp(-zweiPi * fc / 48000.0f);
        t.ton += (t.tonZiel - t.ton) * 0.5f;
        t.panL = (k & 1) ? 1.4142135f : 0.0f;
        t.panR = (k & 1) ? 0.0f : 1.4142135f;
        const int s = std::clamp((int) std::round((step[k] - 0.5f) * 14.0f), -7, 7);
        float ziel = 1.0f, fk = 0.0f;
        if (k < n && (s != 0 || verfolgen))
        {
            const int64_t m = jetzt - (int64_t) ((float) (k + 1) * abstand);
            fk = verfolgen ? tonhoeheBei(m) : 0.0f;
            if (akkordSchritte)
            {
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
            t.fenster = std::max(1.0f, std::round(960.0f / periode)) * periode;
            t.ueberblend = std::clamp(0.12f * t.fenster, 96.0f, 300.0f);
        }
        else
        {
            t.fenster = 960.0f;
            t.ueberblend = 240.0f;
        }
        t.verhZiel = ziel;
        t.verhaeltnis += (ziel - t.verhaeltnis) * 0.15f;
        const float wowZiel = ((float) std::sin(wowPhase1 + 0.0020943952 + 0.83 * k) * 0.9f
                               + (float) std::sin(wowPhase2 + 0.026389379 + 1.9 * k) * 0.1f) * wowTiefe * 110.0f;
        t.wowSchritt = (wowZiel - t.wow) * 0.03125f;
    }
    wowPhase1 = std::fmod(wowPhase1 + 0.0020943952, 2.0 * M_PI);
    wowPhase2 = std::fmod(wowPhase2 + 0.026389379, 2.0 * M_PI);
}

float BondrayEffekt::tonhoeheBei(int64_t m) const
{
    int64_t h = (m + 1040) / 512 - 1;
    h = std::min(h, letzterHop);
    if (h < 0 || letzterHop - h > 2043) return 0.0f;
    return tonhoehen[h & 2047];
}

void BondrayEffekt::tonhoeheVerfolgen(bool gewollt)
{
    if (hopBereit)
    {
        hopBereit = false;
        const int64_t h = hopNr++;
        if (gewollt && !analyseLaeuft)
        {
            const int anfang = ringPos - 784;
            for (int j = 0; j < 784; ++j) analyse[j] = ring24[(anfang + j) & 2047];
            analyseLaeuft = true;
            naechsterLag = 1;
            analyseHop = h;
        }
        else
        {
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
    if (quadrat / 384.0f > 1e-6f)
    {
        float dn[401];
        double summe = 0.0;
        for (int t = 1; t <= 400; ++t)
        {
            summe += diff[t];
            dn[t] = summe > 1e-12 ? (float) (t * diff[t] / summe) : 1.0f;
        }
        int lag = -1;
        for (int t = 12; t <= 399; ++t)
            if (dn[t] < 0.15f)
            {
                while (t + 1 <= 399 && dn[t + 1] < dn[t]) ++t;
                lag = t;
                break;
            }
        if (lag < 0)
        {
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
                if (std::fabs(nenner) > 1e-9f) genau += std::clamp(0.5f * (a - c) / nenner, -1.0f, 1.0f);
            }
            hz = 24000.0f / genau;
        }
    }
    tonhoehen[analyseHop & 2047] = hz;
    letzterHop = analyseHop;
    letzteTonhoehe = hz;
    analyseLaeuft = false;
}

float BondrayEffekt::skalaVerhaeltnis(int i, float x) const
{
    const int n = skalaA.zahl;
    if (n < 2) return 1.0f;
    i = std::clamp(i, 0, n - 1);
    const float* hz = skalaA.hz;
    const int d = (int) std::floor(x);
    const float t = x - (float) d;
    float r = hz[std::clamp(i + d, 0, n - 1)] / hz[i];
    if (t > 1e-4f) r *= std::pow(hz[std::clamp(i + d + 1, 0, n - 1)] / hz[i] / r, t);
    return std::clamp(r, 0.25f, 4.0f);
}

float BondrayEffekt::akkordVerhaeltnis(int i, float x, bool umgestimmt, float bezugHz) const
{
    const int n = akkordA.zahl, z = akkordA.tonZahl;
    if (n < 2) return 1.0f;
    const float* hz = akkordA.hz;
    auto at = [&](int j) { return hz[std::clamp(j, 0, n - 1)]; };
    const float bezug = umgestimmt && bezugHz > 0.0f ? bezugHz : at(i);
    const int d = (int) std::floor(x);
    const float t = x - (float) d;
    int j = i + d;
    float r = at(j) / bezug;
    if (z > 0)
    {
        for (int w = 0; w < 8 && r > 4.0f && j - z >= 0; ++w) r = at(j -= z) / bezug;
        for (int w = 0; w < 8 && r < 0.25f && j + z <= n - 1; ++w) r = at(j += z) / bezug;
    }
    if (t > 1e-4f) r *= std::pow(at(j + 1) / bezug / r, t);
    return std::clamp(r, 0.25f, 4.0f);
}

} // namespace bondray
