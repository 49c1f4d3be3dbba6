#include "GlimmetInstrument.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include "modul/DenormalSperre.h"
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"
#include "synth3/gemeinsam/Blep.h"

namespace glimmet
{
namespace
{
constexpr double pi = std::numbers::pi;
constexpr double dcPol = 0.9993;

double frac(double x) { return x - std::floor(x); }

} // namespace

void firBerechnen(float* ziel)
{
    double h[129], summe = 0.0;
    const double w = pi * 11.0 / 24.0;
    for (int n = 0; n < 129; ++n)
    {
        const int t = n - 64;
        const double ideal = t == 0 ? 1.0 : std::sin(t * w) / (t * w);
        const double q = (double) t / 64.0;
        const double fenster = vyxquib::besselI0(7.9 * std::sqrt(std::max(0.0, 1.0 - q * q)), 40) / vyxquib::besselI0(7.9, 40);
        h[n] = fenster * ideal * 0.4583333333333333;
        summe += h[n];
    }
    for (int n = 0; n < 129; ++n) ziel[n] = (float) (h[n] / summe);
}

namespace
{
double sat(double y)
{
    if (y > 3.0) return 1.0;
    if (y < -3.0) return -1.0;
    return (y * y + 27.0) * y / (9.0 * y * y + 27.0);
}

float weichBegrenzen(float x)
{
    const float a = std::fabs(x);
    if (a <= 0.9f) return x;
    // tanh rounds to 1 in float; the limit stays just below full scale.
    return std::copysign(std::fmin(0.9f + 0.1f * std::tanh((a - 0.9f) * 10.0f), 0.99999994f), x);
}

float klein(float x) { return std::fabs(x) < 1e-18f ? 0.0f : x; }

} // namespace

GlimmetInstrument::GlimmetInstrument()
{
    for (int i = 0; i < paramZahl; ++i) werte[i] = parameter[i].standard;
    kurvenZaehler.store(1, std::memory_order_relaxed);
    kurvenVorgabe();
    skala.setzeSkala(60, nullptr, -1, 0.0);
    float fir[129];
    firBerechnen(fir);
    dezL.setzeKern(fir);
    dezR.setzeKern(fir);
    sofort = true;
    steuerZaehler = 0;
    steuerSchritt();
    sofort = false;
}

const vyxquib::ParamInfo* GlimmetInstrument::paramInfo(int i) { return &parameter[std::clamp(i, 0, paramZahl - 1)]; }

void GlimmetInstrument::vorbereiten(int)
{
    allesAus();
    sofort = true;
    steuerSchritt();
    sofort = false;
    steuerZaehler = 0;
}

void GlimmetInstrument::setzeParam(int i, float w)
{
    if (i < 0 || i >= paramZahl) return;
    if (!std::isfinite(w)) w = parameter[i].standard;
    werte[i] = std::clamp(w, parameter[i].min, parameter[i].max);
}

bool GlimmetInstrument::leseParam(int i, float* aus)
{
    if (i < 0 || i >= paramZahl || !aus) return false;
    *aus = werte[i];
    return true;
}

void GlimmetInstrument::ereignis(const vyxquib::NotenEreignis& e, int)
{
    const int taste = e.a & 0x7f;
    if (e.typ == 1)
    {
        if (e.b != 0) noteAn(taste, e.b, std::isfinite(e.wert) ? e.wert : 0.0f);
    }
    else if (e.typ == 0)
        for (auto& v : stimmen)
            if (v.aktiv && v.gehalten && v.taste == taste)
            {
                v.gehalten = false;
                v.phase = ausklangPhase;
            }
}

void GlimmetInstrument::allesAus()
{
    for (auto& v : stimmen) v = GlimmetStimme{};
    dezL.leeren();
    dezR.leeren();
}

int GlimmetInstrument::anzeigeWerte(int32_t* ziel, int kapazitaet)
{
    const int n = std::min(kapazitaet, anzeigePunkte);
    if (n <= 0 || !ziel) return std::max(n, 0);
    for (int i = 0; i < n; ++i) std::memcpy(&ziel[i], &anzeige[i], 4);
    return n;
}

void GlimmetInstrument::notenBend(int taste, double h)
{
    if (!std::isfinite(h)) return;
    for (auto& v : stimmen)
        if (v.aktiv && v.gehalten && v.taste == taste) v.bendZiel = std::clamp(h, -96.0, 96.0);
}

void GlimmetInstrument::notenDruck(int taste, double w)
{
    if (!std::isfinite(w)) return;
    for (auto& v : stimmen)
        if (v.aktiv && v.gehalten && v.taste == taste) v.druck = (float) std::clamp(w, 0.0, 1.0);
}

int GlimmetInstrument::aktiveStimmen() const
{
    int n = 0;
    for (const auto& v : stimmen) n += v.aktiv ? 1 : 0;
    return n;
}

void GlimmetInstrument::setzeKurve(int index, const float* w)
{
    if ((index != 0 && index != 1) || !w) return;
    for (int i = 0; i < kurvenPunkte; ++i) kurven[index][i] = std::isfinite(w[i]) ? std::clamp(w[i], 0.0f, 1.0f) : 0.0f;
    kurvenZaehler.fetch_add(1, std::memory_order_release);
}

void GlimmetInstrument::kurvenVorgabe()
{
    for (int i = 0; i < kurvenPunkte; ++i)
    {
        kurven[0][i] = (float) i * 0.9f / 15.0f + 0.1f;
        kurven[1][i] = std::cos((float) i * 2.0f * (float) pi * 0.0625f) * 0.45f + 0.5f;
    }
    kurvenZaehler.fetch_add(1, std::memory_order_release);
}

void GlimmetInstrument::kurve(int index, float* ziel) const
{
    if ((index != 0 && index != 1) || !ziel) return;
    std::copy(kurven[index], kurven[index] + kurvenPunkte, ziel);
}

void GlimmetInstrument::kurvenTabellen()
{
    const uint32_t v = kurvenZaehler.load(std::memory_order_acquire);
    if (v == gebauteVersion) return;
    std::copy(&kurven[0][0], &kurven[0][0] + 2 * kurvenPunkte, kurvenKopie);
    double* ziele[2] = {aTabelle, bTabelle};
    for (int k = 0; k < 2; ++k)
    {
        const float* p = kurvenKopie + k * kurvenPunkte;
        for (int i = 0; i < tabellenLaenge; ++i)
        {
            const double u = i * 16.0 / tabellenLaenge;
            const int j = (int) u;
            ziele[k][i] = p[j] + (p[(j + 1) % 16] - p[j]) * (u - j);
        }
        normiereTabelle(ziele[k]);
    }
    // A copy that overlapped a write is rebuilt at the next step: the version moved on.
    gebauteVersion = v;
    mixVeraltet = true;
}

void GlimmetInstrument::tabellenAktualisieren()
{
    bool mixNeu = false, vieleckNeu = false;
    if (mixVeraltet || std::fabs(morph - letzterMorph) > 1e-7)
    {
        double mittel = 0.0;
        for (int i = 0; i < tabellenLaenge; ++i)
        {
            mixTabelle[i] = (1.0 - morph) * aTabelle[i] + morph * bTabelle[i];
            mittel += mixTabelle[i];
        }
        mittel /= tabellenLaenge;
        double spitze = 0.0;
        for (int i = 0; i < tabellenLaenge; ++i)
        {
            mixTabelle[i] -= mittel;
            spitze = std::max(spitze, std::fabs(mixTabelle[i]));
        }
        // Two outlines that cancel give a quiet mix, not an exploding one.
        const double teiler = std::max(0.1, spitze);
        for (int i = 0; i < tabellenLaenge; ++i) mixTabelle[i] /= teiler;
        integralMix.bauen(mixTabelle);
        letzterMorph = morph;
        mixVeraltet = false;
        mixNeu = true;
    }
    const double v = std::clamp(facets, 2.0, 16.0);
    if (pull > 1e-6 && (vieleckVeraltet || std::fabs(v - letzteSeitenzahl) > 1e-5 || std::fabs(rund - letzteRundung) > 1e-5))
    {
        const int n = std::min(16, (int) std::floor(v));
        const double c = n < 16 ? v - n : 0.0;
        vieleck(n, rund, vieleckTabelle, integralHilfe);
        if (c > 1e-9)
        {
            vieleck(n + 1, rund, vieleckHilfe, integralHilfe);
            for (int i = 0; i < tabellenLaenge; ++i) vieleckTabelle[i] = (1.0 - c) * vieleckTabelle[i] + c * vieleckHilfe[i];
            normiereTabelle(vieleckTabelle);
        }
        integralVieleck.bauen(vieleckTabelle);
        letzteRundung = rund;
        letzteSeitenzahl = v;
        vieleckVeraltet = false;
        vieleckNeu = true;
    }
    const float zug = (float) (pull * 0.75);
    if (pull <= 1e-6 || zug <= 1e-4f) zugAnteil = -1.0f;
    else if (mixNeu || vieleckNeu || zug != zugAnteil)
    {
        // The window read is linear in the table, so reading the blend is reading both.
        const double w = zug;
        for (int i = 0; i < tabellenLaenge; ++i)
            for (int m = 0; m < 4; ++m) integralZug.paket[i][m] = w * integralVieleck.paket[i][m] + (1.0 - w) * integralMix.paket[i][m];
        integralZug.P2 = w * integralVieleck.P2 + (1.0 - w) * integralMix.P2;
        zugAnteil = zug;
    }
    if (mixNeu || vieleckNeu || std::fabs(pull - letzterZug) > 1e-7)
    {
        const double b = pull > 1e-6 ? 0.75 * pull : 0.0;
        for (int k = 0; k < anzeigePunkte; ++k)
        {
            double w = (1.0 - b) * mixTabelle[4 * k];
            if (b > 0.0) w += b * vieleckTabelle[4 * k];
            anzeige[k] = (float) w;
        }
        letzterZug = pull;
    }
}

void GlimmetInstrument::oszillatorenStellen(GlimmetStimme& s, double w)
{
    const double fac = std::clamp(facets, 2.0, 16.0);
    for (int i = 0; i < 4; ++i)
    {
        auto& o = s.osz[i];
        const double r = skala.stufenVerhaeltnis(s.stufenIndex, schritte[i]);
        const double f = std::min(16000.0, r * w);
        o.inkrement = f / 96000.0;
        // The polygon repeats facets times per cycle: fade it out between 5 and 12 kHz.
        o.vieleckAnteil = (float) (pull * 0.75 * std::clamp((12000.0 - f * fac) / 7000.0, 0.0, 1.0));
        if (i < stapel)
        {
            const double p = stapel < 2 ? 0.0 : (2.0 * i / (stapel - 1) - 1.0) * spread;
            const double winkel = (p + 1.0) * pi * 0.25;
            const double g = 1.0 / std::sqrt((double) stapel) * 1.41421356;
            o.zielL = (float) (std::cos(winkel) * g);
            o.zielR = (float) (std::sin(winkel) * g);
        }
        else
            o.zielL = o.zielR = 0.0f;
    }
}

void GlimmetInstrument::steuerSchritt()
{
    const double q = sofort ? 1.0 : 0.1;
    auto zu = [q](double& x, double y) { x += (y - x) * q; };
    zu(morph, werte[0] * 0.01);
    zu(twist, werte[1] * 0.01);
    zu(facets, werte[2]);
    zu(pull, werte[3] * 0.01);
    zu(rund, werte[4] * 0.01);
    zu(edge, werte[5] * 0.01);
    zu(stereo, werte[6] * 0.01);
    zu(spread, werte[12] * 0.01);
    zu(drive, werte[13] * 0.01);
    zu(reso, werte[15] * 0.01);
    zu(level, werte[24]);
    cutoff = std::exp(std::log(cutoff) + (std::log((double) werte[14]) - std::log(cutoff)) * q);

    stapel = (int) std::clamp(std::lround(werte[7]), 1L, 4L);
    for (int i = 0; i < 4; ++i) schritte[i] = (int) std::lround(werte[8 + i]);

    kantenTiefe = werte[16] * 0.01;
    anschlagTiefe = werte[22] * 0.01;
    halteWert = werte[20] * 0.01;
    drehSchritt = werte[23] / 48000.0;
    anschlagInkrement = 1.0 / (werte[18] * 0.001 * 48000.0);
    abklingKoeff = 1.0 - std::exp(-4.6 / (werte[19] * 0.001 * 48000.0));
    ausklangKoeff = 1.0 - std::exp(-4.6 / (werte[21] * 0.001 * 48000.0));
    kantenAbfall = std::exp(-4.6 / (werte[17] * 0.001 * 48000.0));

    drehTiefe = 0.9 * twist;
    filterG = std::tan(std::min(43200.0, cutoff) * pi / 96000.0);
    const double k = 2.0 - 1.88 * std::clamp(reso, 0.0, 1.0);
    filterA1 = 1.0 / ((k + filterG) * filterG + 1.0);
    filterA2 = filterG * filterA1;
    filterA3 = filterG * filterA2;
    treiben = 3.0 * drive * drive + 0.01;
    ausgleich = 1.0 / sat(treiben);

    verstaerkungZiel = (float) std::pow(10.0, level / 20.0);
    if (sofort) verstaerkung = verstaerkungZiel;
    verstaerkungSchritt = (verstaerkungZiel - verstaerkung) * 0.03125f;

    const bool neu = skala.skalaUebernehmen();
    kurvenTabellen();
    tabellenAktualisieren();

    for (auto& s : stimmen)
    {
        if (!s.aktiv) continue;
        if (neu) s.stufenIndex = skala.naechsteStufe(s.frequenz);
        s.bend += (s.bendZiel - s.bend) * (sofort ? 1.0 : 0.15);
        oszillatorenStellen(s, std::pow(2.0, s.bend / 12.0) * s.frequenz);
        for (auto& o : s.osz)
            if (s.frisch)
            {
                o.gainL = o.zielL;
                o.gainR = o.zielR;
                o.schrittL = o.schrittR = 0.0f;
            }
            else
            {
                o.schrittL = (o.zielL - o.gainL) * 0.03125f;
                o.schrittR = (o.zielR - o.gainR) * 0.03125f;
            }
    }
}

int GlimmetInstrument::stimmeWaehlen()
{
    int gehaltene = 0, aelteste = -1;
    for (int i = 0; i < stimmenZahl; ++i)
    {
        const auto& v = stimmen[i];
        if (!v.aktiv || (v.phase != anschlagPhase && v.phase != haltenPhase)) continue;
        ++gehaltene;
        if (aelteste < 0 || v.serie < stimmen[aelteste].serie) aelteste = i;
    }
    if (gehaltene >= 8)
    {
        stimmen[aelteste].phase = schnellausPhase;
        stimmen[aelteste].gehalten = false;
    }
    for (int i = 0; i < stimmenZahl; ++i)
        if (!stimmen[i].aktiv) return i;
    int beste = -1;
    float pegel = 1e9f;
    for (int i = 0; i < stimmenZahl; ++i)
        if (stimmen[i].phase >= ausklangPhase && stimmen[i].pegel < pegel)
        {
            pegel = stimmen[i].pegel;
            beste = i;
        }
    return beste < 0 ? 0 : beste;
}

void GlimmetInstrument::noteAn(int taste, int velocity, float bend0)
{
    if (skala.skalaUebernehmen())
        for (auto& v : stimmen)
            if (v.aktiv) v.stufenIndex = skala.naechsteStufe(v.frequenz);
    auto& s = stimmen[stimmeWaehlen()];
    s = GlimmetStimme{};
    s.aktiv = s.gehalten = true;
    s.taste = taste;
    s.phase = anschlagPhase;
    s.serie = ++notenZaehler;
    s.anschlag = (float) std::clamp(velocity, 1, 127) / 127.0f;
    s.frequenz = 440.0 * std::pow(2.0, (taste - 69 + (double) bend0) / 12.0) * std::pow(2.0, skala.a4Cent() / 1200.0);
    s.stufenIndex = skala.naechsteStufe(s.frequenz);
    oszillatorenStellen(s, s.frequenz);
    for (int i = 0; i < 4; ++i)
    {
        auto& o = s.osz[i];
        o.phase = frac((double) s.serie * 0.6180339887498949 + i * 0.3819660112501051);
        o.gainL = o.zielL;
        o.gainR = o.zielR;
        o.schrittL = o.schrittR = 0.0f;
    }
}

VYX_KLONE void GlimmetInstrument::stimmenRechnen(float* subL, float* subR)
{
    // What one sounding voice keeps between its reads and its filters within one sample.
    struct Lauf
    {
        GlimmetStimme* v;
        double a;
        // Per oscillator and channel the read of the mix (or of the blend) and of the
        // polygon, -1 where there is none.
        int lese[4][2][2];
        float aus[2][2];
        bool lebt;
    };
    Lauf lauf[stimmenZahl];
    int laufZahl = 0;
    double cBasis[stimmenZahl], cBoden[stimmenZahl];
    for (auto& v : stimmen)
    {
        if (!v.aktiv) continue;
        switch (v.phase)
        {
            case anschlagPhase:
                v.pegel += (float) anschlagInkrement;
                if (v.pegel >= 1.0f)
                {
                    v.pegel = 1.0f;
                    v.phase = haltenPhase;
                }
                break;
            case haltenPhase: v.pegel += ((float) halteWert - v.pegel) * (float) abklingKoeff; break;
            case ausklangPhase: v.pegel -= v.pegel * (float) ausklangKoeff; break;
            case schnellausPhase: v.pegel -= v.pegel * 0.0138f; break;
            default: break;
        }
        if (v.phase >= ausklangPhase && v.pegel < 1e-4f)
        {
            v = GlimmetStimme{};
            continue;
        }
        v.kantenHuelle *= (float) kantenAbfall;
        const double e = std::clamp(v.kantenHuelle * kantenTiefe + edge + (v.anschlag - 0.7) * anschlagTiefe * 0.5 + v.druck * 0.4, 0.0, 1.0);
        const double u = 0.3 * (1.0 - e) * (1.0 - e);
        const double t = 1.0 + (treiben - 0.01) * 0.85;
        cBasis[laufZahl] = 2.0 * t * (1.0 + std::fabs(drehTiefe));
        cBoden[laufZahl] = 0.5 * u;
        v.drehPhase = frac(v.drehPhase + drehSchritt);
        auto& l = lauf[laufZahl++];
        l.v = &v;
        l.a = (1.0 - (1.0 - v.anschlag) * anschlagTiefe) * v.pegel;
        l.lebt = true;
    }
    if (laufZahl == 0) return;

    const bool stereoAn = stereo > 1e-4;
    const double o = stereo / 4.0;
    const int kanaele = stereoAn ? 2 : 1;
    for (int sub = 0; sub < 2; ++sub)
    {
        lesungen.leeren();
        for (int n = 0; n < laufZahl; ++n)
        {
            auto& l = lauf[n];
            if (!l.lebt) continue;
            auto& v = *l.v;
            // The twist's sines for all four oscillators in one branch-free loop.
            double dreh[4] = {0.0, 0.0, 0.0, 0.0};
            if (drehTiefe != 0.0)
                for (int i = 0; i < 4; ++i) dreh[i] = vyxquib::Naeherung::sinZweiPi(v.osz[i].phase + v.drehPhase) * drehTiefe * 0.15915494309189535;
            for (int i = 0; i < 4; ++i)
            {
                auto& z = v.osz[i];
                auto& lese = l.lese[i];
                lese[0][0] = lese[0][1] = lese[1][0] = lese[1][1] = -1;
                // A silent oscillator only moves its phase.
                if (!(z.gainL == 0.0f && z.gainR == 0.0f && z.zielL == 0.0f && z.zielR == 0.0f))
                {
                    double b = z.phase;
                    if (drehTiefe != 0.0) b += dreh[i];
                    const double c = std::min(0.25, std::max(cBasis[n] * z.inkrement, cBoden[n]));
                    const double kehr = 1.0 / (c * c);
                    const float anteil = z.vieleckAnteil;
                    const bool gemischt = anteil > 1e-4f && anteil == zugAnteil;
                    const IntegralTabelle& erste = gemischt ? integralZug : integralMix;
                    for (int k = 0; k < kanaele; ++k)
                    {
                        const double x = k == 0 ? b - o : b + o;
                        lese[k][0] = lesungen.neu(erste, x, c, kehr);
                        if (anteil > 1e-4f && !gemischt) lese[k][1] = lesungen.neu(integralVieleck, x, c, kehr);
                    }
                }
                z.phase = frac(z.phase + z.inkrement);
            }
        }
        lesungen.lesen();
        for (int n = 0; n < laufZahl; ++n)
        {
            auto& l = lauf[n];
            if (!l.lebt) continue;
            auto& v = *l.v;
            double summe[2] = {0.0, 0.0};
            for (int i = 0; i < 4; ++i)
            {
                const auto& z = v.osz[i];
                const auto& lese = l.lese[i];
                if (lese[0][0] < 0) continue;
                double w[2];
                for (int k = 0; k < kanaele; ++k)
                {
                    w[k] = lesungen.wert(lese[k][0]);
                    if (lese[k][1] >= 0) w[k] = z.vieleckAnteil * lesungen.wert(lese[k][1]) + (1.0 - z.vieleckAnteil) * w[k];
                }
                if (!stereoAn) w[1] = w[0];
                summe[0] += z.gainL * w[0];
                summe[1] += z.gainR * w[1];
            }
            for (int k = 0; k < 2; ++k)
            {
                // Both DC blockers start settled on the first value, so a new voice does not click.
                if (v.frisch) v.vorSumme[k] = (float) summe[k];
                const float x1 = (float) summe[k] - v.vorSumme[k] + v.dc1[k] * (float) dcPol;
                v.vorSumme[k] = (float) summe[k];
                v.dc1[k] = x1;
                const double h1 = filterA1 * v.s1[k] + filterA2 * (x1 - v.s2[k]);
                const double h2 = v.s2[k] + filterA2 * v.s1[k] + filterA3 * (x1 - v.s2[k]);
                v.s1[k] = (float) (2.0 * h1 - v.s1[k]);
                v.s2[k] = (float) (2.0 * h2 - v.s2[k]);
                const float d = (float) (sat(h2 * treiben) * ausgleich);
                if (v.frisch) v.vorTreiben[k] = d;
                const float x2 = d - v.vorTreiben[k] + v.dc2[k] * (float) dcPol;
                v.vorTreiben[k] = d;
                v.dc2[k] = x2;
                l.aus[sub][k] = (float) (x2 * l.a);
            }
            v.frisch = false;
            if (!std::isfinite(l.aus[sub][0]) || !std::isfinite(l.aus[sub][1]))
            {
                v = GlimmetStimme{};
                l.lebt = false;
            }
        }
    }
    for (int n = 0; n < laufZahl; ++n)
    {
        auto& l = lauf[n];
        if (!l.lebt) continue;
        auto& v = *l.v;
        for (int sub = 0; sub < 2; ++sub)
        {
            subL[sub] += l.aus[sub][0];
            subR[sub] += l.aus[sub][1];
        }
        for (int k = 0; k < 2; ++k)
        {
            v.dc1[k] = klein(v.dc1[k]);
            v.dc2[k] = klein(v.dc2[k]);
            v.s1[k] = klein(v.s1[k]);
            v.s2[k] = klein(v.s2[k]);
        }
        for (auto& z : v.osz)
        {
            z.gainL += z.schrittL;
            z.gainR += z.schrittR;
        }
    }
}

void GlimmetInstrument::rechne(float* links, float* rechts, int n)
{
    if (n < 1 || !links || !rechts) return;
    vyxquib::DenormalSperre sperre;
    for (int j = 0; j < n; ++j)
    {
        if (steuerZaehler == 0) steuerSchritt();
        steuerZaehler = (steuerZaehler + 1) % 32;
        float subL[2] = {0.0f, 0.0f}, subR[2] = {0.0f, 0.0f};
        stimmenRechnen(subL, subR);
        float l = dezL.schieben(subL[0], subL[1]);
        float r = dezR.schieben(subR[0], subR[1]);
        verstaerkung += verstaerkungSchritt;
        l *= verstaerkung;
        r *= verstaerkung;
        if (!std::isfinite(l) || !std::isfinite(r))
        {
            // One fault must not stay in the filter history.
            dezL.leeren();
            dezR.leeren();
            if (!std::isfinite(l)) l = 0.0f;
            if (!std::isfinite(r)) r = 0.0f;
        }
        links[j] = weichBegrenzen(l);
        rechts[j] = weichBegrenzen(r);
    }
}

std::unique_ptr<GlimmetInstrument> glimmetErzeugen() { return std::make_unique<GlimmetInstrument>(); }

} // namespace glimmet
