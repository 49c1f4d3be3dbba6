// The voices: allocation and stealing, the control update every 16 samples and the
// render at 96 kHz (in the lanes of QuessaBahnen) into the engine's two oversampled buffers.
#include <algorithm>
#include <cmath>
#include <numbers>
#include "QuessaInstrument.h"

namespace quessa
{
namespace
{
constexpr double zweiPi = 2.0 * std::numbers::pi;
} // namespace

void QuessaInstrument::notenAus(int taste)
{
    for (auto& v : stimmen)
    {
        if (!v.aktiv || !v.gedrueckt || v.taste != taste) continue;
        v.gedrueckt = false;
        if (pedal)
        {
            v.pedalGehalten = true;
            continue;
        }
        v.pedalGehalten = false;
        for (auto& h : v.haelften) h.ampStufe = h.filterStufe = 2;
    }
}

void QuessaInstrument::notenAn(int taste, int anschlag, float bendHalbtoene)
{
    const int L = std::clamp((int) std::lround(wert(pVoices)), 1, 8);
    ++notenZaehler;
    ++zufallZaehler;
    for (auto& v : stimmen)
        if (v.aktiv && v.taste == taste && !v.ausblenden) v.ausblenden = true;   // a repeated key never stacks
    int klingend = 0;
    for (const auto& v : stimmen) klingend += v.aktiv && !v.ausblenden ? 1 : 0;
    while (klingend >= L)
    {
        int wahl = -1;
        for (int pass = 0; pass < 2 && wahl < 0; ++pass)
            for (int i = 0; i < stimmenPlaetze; ++i)
            {
                const auto& v = stimmen[i];
                if (!v.aktiv || v.ausblenden) continue;
                if (pass == 0 && (v.gedrueckt || v.pedalGehalten)) continue;
                if (wahl < 0 || v.stempel < stimmen[wahl].stempel) wahl = i;
            }
        if (wahl < 0) break;
        stimmen[wahl].ausblenden = true;
        --klingend;
    }
    int platz = -1;
    for (int i = 0; i < stimmenPlaetze && platz < 0; ++i)
        if (!stimmen[i].aktiv) platz = i;
    if (platz < 0)
        for (int i = 0; i < stimmenPlaetze; ++i)
            if (stimmen[i].ausblenden && (platz < 0 || stimmen[i].ausblendPegel < stimmen[platz].ausblendPegel)) platz = i;
    if (platz < 0) platz = 0;

    auto& v = stimmen[platz];
    v = QuessaStimme{};
    v.aktiv = v.gedrueckt = v.neu = true;
    v.taste = taste;
    v.stempel = notenZaehler;
    v.charakter = rundlauf % L;
    rundlauf = (v.charakter + 1) % L;

    double p = taste + bendHalbtoene;
    if (nichtZwoelf && std::fabs(bendHalbtoene) < 1e-4f) p += skalaKorrektur(taste);
    v.ziel = p;
    v.tonhoehe = wert(pGlide) > 0.5f && letzteTonhoehe >= 0.0 ? letzteTonhoehe : p;
    letzteTonhoehe = p;

    const float A = std::clamp(anschlag, 1, 127) / 127.0f;
    const float va = wert(pVelAmp) / 100.0f;
    v.anschlag = A;
    v.anschlagPegel = std::pow(A / 0.787f, 1.5f) * va + (1.0f - va);
    v.filterVersatz = wert(pVelFilter) / 100.0f * (A - 0.787f) * 4.0f;
    v.tinePegel = 1.0f;
    v.tineIndexHuelle = 1.0f;
    v.tineStaerke = wert(pTine) / 100.0f * (0.65f * A + 0.35f);
    v.tineIndex = (0.7f * A + 0.3f) * 2.5f;
    v.tineVerhaeltnis = std::clamp((int) (5000.0 / (440.0 * std::pow(2.0, (p - 69.0) / 12.0))), 1, 14);

    for (int j = 0; j < 2; ++j)
    {
        auto& h = v.haelften[j];
        const uint64_t x = (uint64_t) (j + 2 * zufallZaehler) * 8u;
        const uint64_t y = (uint64_t) (j + 2 * ((int64_t) v.charakter + 35000)) * 8u;
        h.phase1 = zufall(x + 1);
        h.phase2 = zufall(x + 2);
        h.phaseSub = zufall(x + 3);
        h.rauschen = (uint32_t) mischen(x + 4) | 1u;
        h.driftPhase = zufall(x + 5);
        h.zufallTon = (float) (2.0 * zufall(y + 1) - 1.0);
        h.zufallFilter = (float) (2.0 * zufall(y + 2) - 1.0);
        h.zufallZeit = (float) (2.0 * zufall(y + 3) - 1.0);
        h.driftSchritt = (0.4 * zufall(y + 6) + 0.1) * 16.0 / 48000.0;
    }
    schwellRampe = 0.0;
    stimmeSteuern(v);
}

void QuessaInstrument::stimmeSteuern(QuessaStimme& v)
{
    v.tonhoehe += (v.ziel - v.tonhoehe) * glideKoeff;
    v.haelftenZahl = widthG > 0.0f ? 2 : 1;
    const double o = (bendG + v.tonhoehe - 69.0) / 12.0 + kammerKopie / 1200.0;
    const double d = (v.tonhoehe - 60.0) * keytrackA / 12.0 + cutoffG * 0.088 + v.filterVersatz;
    const float k = resoG * 3.9f;
    for (int i = 0; i < v.haelftenZahl; ++i)
    {
        auto& h = v.haelften[i];
        const double seite = i == 0 ? -1.0 : 1.0;
        h.driftPhase += h.driftSchritt;
        if (h.driftPhase >= 1.0) h.driftPhase -= 1.0;
        const double m = std::sin(zweiPi * h.driftPhase);
        const double r1 = std::exp2(o + ((3.0 * m + 6.0 * h.zufallTon) * ageA + 15.0 * seite * detuneG) / 1200.0);
        const double r2 = std::exp2(osc2Halbtoene / 12.0 - (0.03 * ageA + 0.04 * detuneG) * seite / 12.0);
        const double f = 440.0 * r1;
        h.dt1 = std::min(f / 96000.0, 0.45);
        h.dt2 = std::min(r2 * f / 96000.0, 0.45);
        h.dtTraeger = h.dt1;
        h.dtSub = h.dt1 * 0.5;
        h.dtMod = std::min(v.tineVerhaeltnis * h.dt1, 0.2);
        const double fc = std::clamp(40.0 * std::exp2(envAmtA * 5.0 * h.filter + d + ageA * 0.25 * h.zufallFilter), 20.0, 20000.0);
        const float gNeu = (float) std::tan(std::numbers::pi * fc / 96000.0);
        if (v.neu)
        {
            h.g = gNeu;
            h.gSchritt = 0.0f;
        }
        else h.gSchritt = (gNeu - h.g) / 32.0f;
        h.reso = k;
        h.ausgleich = 1.0f + 0.3f * k;
        const float T = std::exp2(ageA * 0.3f * h.zufallZeit);
        h.ampAnstieg = 1.0f / (std::max(T * aAtt, 0.5f) * 48.0f);
        h.ampAbfall = std::exp(-4.6f / (T * aDec * 48.0f));
        h.ampFreigabe = std::exp(-6.9078f / (T * aRel * 48.0f));
        h.filterAnstieg = 1.0f / (std::max(T * fAtt, 0.5f) * 48.0f);
        h.filterAbfall = std::exp(-4.6f / (T * fDec * 48.0f));
        h.filterFreigabe = std::exp(-6.9078f / (T * fRel * 48.0f));
    }
    v.neu = false;
}

void QuessaInstrument::stimmenRechnen(int n)
{
    QuessaStimme* klingend[stimmenPlaetze];
    int anzahl = 0;
    for (auto& v : stimmen)
        if (v.aktiv) klingend[anzahl++] = &v;
    if (anzahl == 0) return;
    QuessaKlangWerte w;
    w.w1 = waveG;
    w.pw = pwG;
    w.e = osc2G;
    w.w2 = osc2WaveG;
    const double rho = 1.0 - 6.0 * w.pw * (1.0 - w.pw);
    w.norm1 = 1.0 / std::sqrt(std::max(w.w1 * w.w1 + 1.0 - 2.0 * w.w1 * rho, 0.1));
    w.norm2 = 1.0 / std::sqrt(std::max(w.w2 * w.w2 + 1.0 - 2.0 * w.w2 * rho, 0.1));
    w.E = 0.3f / (0.4f * osc2G + 1.0f + 0.3f * subG);
    w.subPegel = 0.6 * subG;
    w.rauschPegel = 1.2 * noiseG;
    w.tiefe = 0.9f * pmodG;
    w.mitOsc2 = w.e > 0.0 || w.tiefe > 0.0f;
    w.aSus = aSusA;
    w.fSus = fSusA;
    w.tineFaktor = tineFaktor;
    w.tineIndexFaktor = tineIndexFaktor;
    bahnen.laden(klingend, anzahl);
    bahnen.rechnen(w, n);
    bahnen.abgeben(doppelL.data(), doppelR.data(), n, LL, LR, RR, RL);
}

} // namespace quessa
