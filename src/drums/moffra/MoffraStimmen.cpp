#include "MoffraStimmen.h"

#include <algorithm>
#include <cmath>
#include "modul/DenormalSperre.h"
#include "modul/VektorKlone.h"

namespace moffra
{
namespace
{
double besselI0(double z)
{
    double s = 0, t = 1;
    for (int k = 0; k < 40; ++k)
    {
        if (k > 0)
            t *= (z / 2) / k;
        s += t * t;
    }
    return s;
}

float ausgangsStufe(float x)
{
    float u = std::fabs(x);
    if (u > 0.64f)
        u = 0.64f + 0.36f * tanhSchnell((u - 0.64f) / 0.36f);
    return (x < 0 ? -u : u) * 0.82f;
}


constexpr int raumLaengen[8] = { 113, 167, 233, 317, 421, 541, 673, 797 };
} // namespace

std::unique_ptr<MoffraStimmen> MoffraStimmen::erzeugen() { return std::unique_ptr<MoffraStimmen>(new MoffraStimmen()); }

MoffraStimmen::MoffraStimmen()
{
    for (auto& spur : stimmen)
        for (auto& v : spur)
            stimmeLeeren(v);
    std::fill(std::begin(panCache), std::end(panCache), 2.0f);
}

void MoffraStimmen::vorbereiten(double r, int b)
{
    rate = r > 0 ? r : 48000;
    block = std::max(1, b);
    double summe = 0;
    double h[47];
    for (int n = 0; n < 47; ++n)
    {
        const int d = n - 23;
        const double ideal = d == 0 ? 0.49 : std::sin(0.49 * pi * d) / (pi * d);
        const double x = 2.0 * n / 46.0 - 1.0;
        const double w = besselI0(8.0 * std::sqrt(std::max(0.0, 1.0 - x * x))) / besselI0(8.0);
        h[n] = ideal * w;
        summe += h[n];
    }
    for (int n = 0; n < 47; ++n)
        dezimator[46 - n] = (float) (h[n] / summe);
    dezimator[47] = 0;
    int laengste = 0;
    for (int k = 0; k < 8; ++k)
    {
        raumLaenge[k] = std::max(4, (int) std::lround(raumLaengen[k] * rate / 48000.0));
        laengste = std::max(laengste, raumLaenge[k]);
    }
    int groesse = 1;
    while (groesse <= laengste)
        groesse *= 2;
    raumMaske = groesse - 1;
    raumRing.assign((size_t) groesse * 8, 0.0f);
    raumSpace = -1;
    std::fill(std::begin(panCache), std::end(panCache), 2.0f);
    zuruecksetzen();
}

void MoffraStimmen::zuruecksetzen()
{
    for (auto& spur : stimmen)
        for (auto& v : spur)
            v.aktiv = false;
    ereignisZahl = 0;
    std::fill(std::begin(letzteSpur), std::end(letzteSpur), 0.0f);
    letzteSumme = 0;
    std::fill(raumRing.begin(), raumRing.end(), 0.0f);
    raumSchreib = 0;
    std::fill(std::begin(raumLp), std::end(raumLp), 0.0f);
}

void MoffraStimmen::setzeKlang(int t, const KlangSatz& k)
{
    if (t < 0 || t >= spuren)
        return;
    // A non-finite field takes its default, so no sounding voice is poisoned by it.
    const KlangSatz d;
    KlangSatz s = k;
    float* f = &s.tune;
    const float* df = &d.tune;
    for (int i = 0; i < 11; ++i)
        if (!std::isfinite(f[i]))
            f[i] = df[i];
    float* m = &s.metallTrieb;
    const float* dm = &d.metallTrieb;
    for (int i = 0; i < 5; ++i)
        if (!std::isfinite(m[i]))
            m[i] = dm[i];
    klaenge[t] = s;
}

void MoffraStimmen::setzeGlobal(const GlobalSatz& g)
{
    const GlobalSatz d;
    global.space = std::isfinite(g.space) ? g.space : d.space;
    global.couple = std::isfinite(g.couple) ? g.couple : d.couple;
    global.life = std::isfinite(g.life) ? g.life : d.life;
    global.reserviert = 0;
}

void MoffraStimmen::einreihen(const StimmenEreignis& e)
{
    if (e.spur < 0 || e.spur >= spuren || ereignisZahl >= maxEreignisse)
        return;
    int i = ereignisZahl;
    while (i > 0 && ereignisse[i - 1].versatz > e.versatz)
    {
        ereignisse[i] = ereignisse[i - 1];
        --i;
    }
    ereignisse[i] = e;
    ++ereignisZahl;
}

void MoffraStimmen::schlag(int t, int versatz, float staerke, float platz, uint32_t saat, const SchlagWerte* werte)
{
    StimmenEreignis e;
    e.spur = t;
    e.versatz = std::max(0, versatz);
    e.art = 0;
    e.staerke = staerke;
    e.platz = platz;
    e.saat = saat;
    e.hatWerte = werte != nullptr;
    if (werte)
        e.werte = *werte;
    einreihen(e);
}

void MoffraStimmen::abwuergen(int t, int versatz)
{
    StimmenEreignis e;
    e.spur = t;
    e.versatz = std::max(0, versatz);
    e.art = 1;
    einreihen(e);
}

void MoffraStimmen::ausblenden(Stimme& v, int laenge)
{
    if (!v.aktiv || v.blendetAus)
        return;
    v.blendetAus = true;
    v.ausSchritt = v.ausPegel / (float) laenge;
}

void MoffraStimmen::anschlagen(const StimmenEreignis& e)
{
    auto& spur = stimmen[e.spur];
    if (e.art == 1)
    {
        for (auto& v : spur)
            ausblenden(v, std::max(1, (int) (0.008 * rate)));
        return;
    }
    int wahl = -1;
    for (int k = 0; k < stimmenJeSpur && wahl < 0; ++k)
        if (!spur[k].aktiv)
            wahl = k;
    if (wahl < 0)
    {
        wahl = 0;
        for (int k = 1; k < stimmenJeSpur; ++k)
            if (spur[k].alter < spur[wahl].alter)
                wahl = k;
    }
    for (int k = 0; k < stimmenJeSpur; ++k)
        if (k != wahl)
            ausblenden(spur[k], std::max(1, (int) (0.004 * rate)));
    Stimme& v = spur[wahl];
    stimmeLeeren(v);
    Anschlag a;
    a.spur = e.spur;
    a.staerke = e.staerke;
    a.platz = e.platz;
    a.saat = e.saat;
    a.werte = e.hatWerte ? &e.werte : nullptr;
    stimmeStarten(v, klaenge[e.spur], global, a, rate);
    v.alter = ++schlagZaehler;
    const int gruppe = klaenge[e.spur].chokeGruppe;
    if (gruppe >= 0)
        for (int t = 0; t < spuren; ++t)
            if (t != e.spur && klaenge[t].chokeGruppe == gruppe)
                for (auto& andere : stimmen[t])
                    ausblenden(andere, std::max(1, (int) (0.008 * rate)));
}

VYX_INLINE float MoffraStimmen::stimmeAusgabe(Stimme& v, const float* neu, int endeNach)
{
    const int p1 = (v.ringPos + 1) & 63, p2 = (v.ringPos + 2) & 63;
    // ring[p2 + 64] takes the newest sample; the run starts 46 before it and its 48th value
    // meets the zero tap. The run is read before the two new samples are stored and they
    // go into the last vector from registers: a vector read of a just stored float would
    // wait for the store.
    const float* x = v.ring + p2 + 64 - 46;
    Acht letzte = achtLaden(x + 40);
    letzte[5] = neu[0];
    letzte[6] = neu[1];
    Acht a {};
    for (int k = 0; k < 40; k += 8)
        a += achtLaden(dezimator + k) * achtLaden(x + k);
    a += achtLaden(dezimator + 40) * letzte;
    v.ring[p1] = v.ring[p1 + 64] = neu[0];
    v.ring[p2] = v.ring[p2 + 64] = neu[1];
    v.ringPos = p2;
    // Lanes 0..3 and 4..7 are two four-wide sums, added lane by lane, then in pairs.
    const float s0 = a[0] + a[4], s1 = a[1] + a[5], s2 = a[2] + a[6], s3 = a[3] + a[7];
    float y = ((s0 + s1) + (s2 + s3)) * v.ausgabeGain;
    if (v.einZaehler < v.einLaenge)
        y *= (float) v.einZaehler++ / (float) v.einLaenge;
    if (v.blendetAus)
    {
        v.ausPegel -= v.ausSchritt;
        if (v.ausPegel <= 0)
        {
            v.ausPegel = 0;
            v.aktiv = false;
        }
        y *= v.ausPegel;
    }
    if (!std::isfinite(y))
    {
        // A voice that blew up ends at once rather than poisoning the mix.
        v.aktiv = false;
        return 0;
    }
    v.spitze = std::max(0.9995f * v.spitze, std::fabs(y));
    if (++v.ausgabeZaehler > endeNach && v.spitze < 3e-6f && !v.schlaegel.aktiv && !stimmeHaeltAn(v))
        v.aktiv = false;
    return y;
}

void MoffraStimmen::raumBerechnen()
{
    const float space = std::clamp(global.space, 0.0f, 1.0f);
    const double rt = rate * (0.84 * space * space + 0.06);
    for (int k = 0; k < 8; ++k)
        raumRueck[k] = (float) std::pow(10.0, -3.0 * raumLaenge[k] / rt);
    raumSpace = global.space;
}

VYX_KLONE void MoffraStimmen::rendern(float* links, float* rechts, int n)
{
    // Decaying modes and filters would spend most of their time on denormals; the preview
    // engine renders outside the kernel's audio callback, so the engine guards itself.
    vyxquib::DenormalSperre sperre;
    // The global knobs and the tracks' sounds change only between blocks.
    const float space = std::clamp(global.space, 0.0f, 1.0f);
    const float a = 0.5f * std::pow(space, 0.8f);
    const bool mitRaum = a > 0.001f && !raumRing.empty();
    if (mitRaum && global.space != raumSpace)
        raumBerechnen();
    const float d = 0.55f - 0.3f * space;
    Acht spurKopplung {};
    for (int t = 0; t < spuren; ++t)
    {
        const float p = std::clamp(klaenge[t].pan, -1.0f, 1.0f);
        if (p != panCache[t])
        {
            panCache[t] = p;
            panL[t] = std::cos((p + 1) * (float) pi / 4);
            panR[t] = std::sin((p + 1) * (float) pi / 4);
        }
        spurKopplung[t] = klaenge[t].couple;
    }
    const int endeNach = (int) (0.03 * rate);   // output samples before a quiet voice may end
    constexpr Acht raumSenden = { 0.35f, -0.35f, -0.35f, 0.35f, 0.35f, -0.35f, -0.35f, 0.35f };   // sign_k x 0.35
    int genommen = 0;
    for (int i = 0; i < n; ++i)
    {
        while (genommen < ereignisZahl && ereignisse[genommen].versatz <= i)
            anschlagen(ereignisse[genommen++]);

        // Every track's coupling input at once.
        Acht c {};
        if (global.couple > 0)
        {
            c = (letzteSumme - achtLaden(letzteSpur)) * global.couple * spurKopplung * 6.0f;
            const Acht unten = Acht {} - 40.0f, oben = Acht {} + 40.0f;
            c = c < unten ? unten : c;
            c = oben < c ? oben : c;
        }
        // The voices are independent within a sample: each takes its first voice-rate
        // sample, then each its second, so that one voice's step overlaps the wait for the
        // end of the other's, then they are mixed in track order.
        Stimme* aktive[spuren * stimmenJeSpur];
        float kopplungVon[spuren * stimmenJeSpur];
        int spurVon[spuren * stimmenJeSpur];
        float neu[spuren * stimmenJeSpur][2];
        int zahl = 0;
        for (int t = 0; t < spuren; ++t)
            for (auto& v : stimmen[t])
                if (v.aktiv)
                {
                    aktive[zahl] = &v;
                    spurVon[zahl] = t;
                    kopplungVon[zahl++] = c[t];
                }
        stimmenSchritt(aktive, kopplungVon, &neu[0][0], zahl);
        stimmenSchritt(aktive, kopplungVon, &neu[0][1], zahl);
        float L = 0, R = 0, summe = 0;
        int z = 0;
        for (int t = 0; t < spuren; ++t)
        {
            const KlangSatz& k = klaenge[t];
            float s = 0;
            for (; z < zahl && spurVon[z] == t; ++z)
            {
                Stimme& v = *aktive[z];
                const float y = stimmeAusgabe(v, neu[z], endeNach);
                s += y;
                if (v.panVersatz != 0)
                {
                    const float q = std::clamp(panCache[t] + v.panVersatz, -1.0f, 1.0f);
                    if (q != v.panPos)
                    {
                        v.panPos = q;
                        v.panL = std::cos((q + 1) * (float) pi / 4);
                        v.panR = std::sin((q + 1) * (float) pi / 4);
                    }
                    L += (v.panL - panL[t]) * y * k.level;
                    R += (v.panR - panR[t]) * y * k.level;
                }
            }
            s *= k.level;
            letzteSpur[t] = s;
            L += panL[t] * s;
            R += panR[t] * s;
            summe += s;
        }
        letzteSumme = summe;

        if (mitRaum)
        {
            // The eight lines as lanes: each read its length behind the common write place.
            float* ring = raumRing.data();
            Acht o;
            for (int k = 0; k < 8; ++k)
                o[k] = ring[((raumSchreib - raumLaenge[k]) & raumMaske) * 8 + k];
            float Q = 0;
            for (int k = 0; k < 8; ++k)
                Q += o[k];
            Q *= 0.25f;
            const float S = 0.5f * (L + R);
            Acht lp = achtLaden(raumLp);
            lp += (o - Q - lp) * (1 - d);
            achtSpeichern(raumLp, lp);
            achtSpeichern(ring + raumSchreib * 8, raumSenden * S + achtLaden(raumRueck) * lp);
            raumSchreib = (raumSchreib + 1) & raumMaske;
            L += 0.7f * a * (-o[0] + o[2] - o[4] + o[6]);
            R += 0.7f * a * (-o[1] + o[3] - o[5] + o[7]);
        }
        links[i] = ausgangsStufe(L);
        rechts[i] = ausgangsStufe(R);
    }
    // Events not yet due move on to the next block.
    int rest = 0;
    for (int k = genommen; k < ereignisZahl; ++k)
    {
        ereignisse[rest] = ereignisse[k];
        ereignisse[rest].versatz = std::max(0, ereignisse[rest].versatz - n);
        ++rest;
    }
    ereignisZahl = rest;
}

int MoffraStimmen::aktiveStimmen() const
{
    int n = 0;
    for (const auto& spur : stimmen)
        for (const auto& v : spur)
            n += v.aktiv ? 1 : 0;
    return n;
}

} // namespace moffra
