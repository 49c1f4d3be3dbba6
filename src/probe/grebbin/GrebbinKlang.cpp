// Slice voices and grain clouds of the zones, and their per-sample rendering.
#include "GrebbinImpl.h"

#include <cmath>
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"

namespace grebbin
{
namespace
{
const double oktavSchritt = 1.0 - std::exp(-1.0 / 240.0);

double xorshift(uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return double(x) * (1.0 / 2147483648.0) - 1.0;
}

double klemme(double v, double lo, double hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; }

// The raised-cosine grain window 0.5 - 0.5 cos(2 pi t) of every voice at once, as vector
// steps (the kit's sine is within a few units in the last place of the library's cosine).
constexpr int fensterZahl = 24;   // the 18 voices, padded to whole vectors
VYX_KLONE void fensterWerte(const double* t, double* e)
{
    for (int i = 0; i < fensterZahl; ++i) e[i] = 0.5 - 0.5 * vyxquib::Naeherung::sinZweiPi(t[i] + 0.25);
}
} // namespace

double GrebbinImpl::modZiel(int z, int ziel) const
{
    if (ganz(mDest, 0, 9) != ziel)
        return 0.0;
    const int bereich = ganz(mArea, 0, 4);
    return (bereich == 4 || bereich == z) ? modWertJetzt : 0.0;
}

void GrebbinImpl::bereichAuffrischen(int z)
{
    BereichKlang& k = klang[z];
    bool solo = false;
    for (int i = 0; i < 4; ++i)
        solo = solo || ganz(zonenIndex(i, kSolo), -1000, 1000) != 0;
    if (ganz(zonenIndex(z, kMute), -1000, 1000) != 0 || (solo && ganz(zonenIndex(z, kSolo), -1000, 1000) == 0))
        k.volumen = 0.0;
    else
    {
        double a = 0.0;
        if (ganz(mDest, 0, 9) == 3)
        {
            a = modZiel(z, 3) / 100.0;
            if (a >= 0.0)
                a *= 0.5;
        }
        k.volumen = klemme(double(p(zonenIndex(z, kVol))) / 100.0 * double(p(gVol)) / 100.0 * (1.0 + a), 0.0, 1.5);
    }
    k.kornMs = klemme(double(p(zonenIndex(z, kGsize))) * (1.0 + modZiel(z, 4) / 100.0), 10.0, 500.0);
    k.dichte = klemme(double(p(zonenIndex(z, kGdens))) * (1.0 + modZiel(z, 5) / 100.0), 1.0, 100.0);
    const double s = klemme(double(p(zonenIndex(z, kGsprO))) + modZiel(z, 6) / 100.0 * 2000.0, 0.0, 2000.0);
    k.streuOrt = hauptMs[z] > 0.0 ? std::min(1.0, s / hauptMs[z]) : 0.0;
    k.streuTon = klemme(double(p(zonenIndex(z, kGsprT))), 0.0, 12.0);
    k.huelle = ganz(zonenIndex(z, kGenv), 0, 2) != 0;
    double d = double(p(gDecay));
    if (!std::isfinite(d) || d < 0.0)
        d = 0.0;
    k.decayMs = d < 100.0 ? 10.0 * std::pow(500.0, d / 100.0) : 0.0;
}

void GrebbinImpl::stimmeStarten(BereichKlang& k, int n, double lage, int64_t frames, double halbtoene, double rueck,
                                double gain, int stem, double dauerMs, double attackMs, double releaseMs, int huellenArt,
                                double pan)
{
    GrebbinStimme& v = k.stimmen[size_t(n)];
    v.aktiv = 1;
    v.pos = double(frames) * klemme(lage, 0.0, 1.0);
    v.schritt = std::pow(2.0, halbtoene / 12.0);
    if (rueck > 0.5)
        v.schritt = -v.schritt;
    v.alter = 0;
    v.releasePos = -1;
    v.dauer = dauerMs * 48.0;
    v.attack = std::max(1.0, attackMs * 48.0);
    v.release = std::max(1.0, releaseMs * 48.0);
    v.gain = gain;
    v.stem = stem;
    v.huellenArt = huellenArt;
    v.pan = pan;
    k.aktuelle = n;
}

int GrebbinImpl::stemWahl(int z, int stem) const
{
    return (stem < 1 || stem > 4 || !stemGeladen[z][stem]) ? 0 : stem;
}

void GrebbinImpl::scheibeStarten(int z, double ort, double halbtoene, bool rueck, int anschlag, int stem, double dauerMs)
{
    BereichKlang& k = klang[z];
    stem = stemWahl(z, stem);
    const double lage = klemme(ort / 100.0, 0.0, 1.0);
    const double gain = klemme(anschlag / 127.0, 0.0, 1.0);
    dauerMs = std::max(dauerMs, 0.0);
    double d = double(p(gDecay));
    if (!std::isfinite(d) || d < 0.0)
        d = 0.0;
    k.decayMs = d < 100.0 ? 10.0 * std::pow(500.0, d / 100.0) : 0.0;
    for (int i = 0; i < 2; ++i)
    {
        GrebbinStimme& v = k.stimmen[size_t(i)];
        if (v.aktiv > 0.5 && v.releasePos < 0)
        {
            v.releasePos = 0;
            v.release = 240;
        }
    }
    const GrebbinStimme& v0 = k.stimmen[0];
    const GrebbinStimme& v1 = k.stimmen[1];
    const int n = (v0.aktiv > 0.5 && (v1.aktiv < 0.5 || v0.alter <= v1.alter)) ? 1 : 0;
    stimmeStarten(k, n, lage, k.stems[size_t(stem)].frames, halbtoene, rueck ? 1.0 : 0.0, gain, stem, dauerMs, 5.0, 5.0, 1,
                  0.5);
}

void GrebbinImpl::wolkeStarten(int z, double ort, double halbtoene, bool rueck, int anschlag, int stem)
{
    BereichKlang& k = klang[z];
    k.wolkeStem = stemWahl(z, stem);
    k.wolkeOrt = klemme(ort / 100.0, 0.0, 1.0);
    k.wolkeTon = halbtoene;
    k.wolkeGain = klemme(anschlag / 127.0, 0.0, 1.0);
    lauf[z].richtung = 0;
    k.wolkeRueck = (ganz(zonenIndex(z, kGdir), 0, 2) == 1 || rueck) ? 1.0 : 0.0;
    bereichAuffrischen(z);
    k.wolkeAlter = 0;
    k.wolkeAktiv = true;
    lauf[z].wolkenNote = true;
    richtungsWechselPlanen();
}

void GrebbinImpl::richtungsWechselPlanen()
{
    bool beides = false;
    for (int z = 0; z < 4; ++z)
        beides = beides || (lauf[z].wolkenNote && ganz(zonenIndex(z, kGdir), 0, 2) == 2);
    wechselZeit = beides ? jetzt + 1200 : -1;
}

double GrebbinImpl::bereichRechnen(int z, double& l, double& r)
{
    BereichKlang& k = klang[z];
    const double dd = k.decayMs * 48.0;
    const double c = k.decayMs > 0.0 ? 6.9078 / std::max(dd, 1.0) : 0.0;

    if (k.wolkeAktiv && (k.decayMs <= 0.0 || dd > k.wolkeAlter))
    {
        k.phase += std::max(k.dichte, 0.1) / 48000.0;
        if (k.phase >= 1.0)
        {
            k.phase -= 1.0;
            int frei = -1;
            for (int i = 2; i < 18 && frei < 0; ++i)
                if (k.stimmen[size_t(i)].aktiv < 0.5)
                    frei = i;
            if (frei >= 0)
            {
                const double u1 = xorshift(k.zufall), u2 = xorshift(k.zufall), u3 = xorshift(k.zufall);
                const double lage = klemme(u1 * k.streuOrt + k.wolkeOrt, 0.0, 1.0);
                const double ton = u2 * k.streuTon + k.wolkeTon;
                const double pan = 0.5 + u3 * 0.35 * std::min(1.0, k.streuTon * 0.1 + k.streuOrt * 4.0);
                const double ueber = std::max(1.0, k.dichte * k.kornMs * 0.001);
                const double gain = k.wolkeGain * 1.5 / std::sqrt(ueber);
                stimmeStarten(k, frei, lage, k.stems[size_t(k.wolkeStem)].frames, ton, k.wolkeRueck, gain, k.wolkeStem,
                              k.kornMs, k.kornMs * 0.25, k.kornMs * 0.25, k.huelle ? 1 : 2, pan);
            }
        }
    }

    k.oktave += (std::clamp(k.oktavZiel, -3.0, 3.0) - k.oktave) * oktavSchritt;
    if (k.oktave != k.oktavFaktorVon)
    {
        k.oktavFaktorVon = k.oktave;
        k.oktavFaktor = std::exp2(k.oktave);
    }
    const double m = k.oktavFaktor;
    const double g = c > 0.0 ? std::exp(-k.wolkeAlter * c) : 1.0;
    k.wolkeAlter = std::min(k.wolkeAlter + 1.0, 1e9);

    // The windows of all voices first, so the voice loop calls no library function.
    double fensterZeit[fensterZahl] = {}, fenster[fensterZahl];
    for (int i = 0; i < 18; ++i)
    {
        const GrebbinStimme& v = k.stimmen[size_t(i)];
        fensterZeit[i] = v.alter / std::max(v.dauer, 1.0);
    }
    fensterWerte(fensterZeit, fenster);

    double sl = 0.0, sr = 0.0;
    for (int i = 0; i < 18; ++i)
    {
        GrebbinStimme& v = k.stimmen[size_t(i)];
        if (v.aktiv < 0.5)
            continue;
        double e;
        if (v.huellenArt > 1.5)
            e = fenster[i];
        else
        {
            e = std::min(1.0, v.alter / v.attack);
            if (v.dauer > 0 && v.release > v.dauer - v.alter)
                e *= std::max(0.0, (v.dauer - v.alter) / v.release);
        }
        bool aus = false;
        if (i < 2)
        {
            if (c > 0.0)
                e *= std::exp(-v.alter * c);
            if (k.decayMs > 0.0 && dd <= v.alter)
                aus = true;
        }
        else
            e *= g;
        if (v.releasePos >= 0)
        {
            e *= std::max(0.0, 1.0 - v.releasePos / v.release);
            const double vorher = v.releasePos;
            v.releasePos += 1;
            if (v.release <= vorher)
                aus = true;
        }
        const StemQuelle& q = k.stems[size_t(int(v.stem))];
        if (v.dauer > 0 && v.alter >= v.dauer)
            aus = true;
        if (q.links == nullptr || v.pos < 0 || v.pos >= double(q.frames - 1))
            aus = true;
        if (aus)
        {
            v.aktiv = 0;
            continue;
        }
        const int64_t i0 = int64_t(v.pos);
        const double f = v.pos - double(i0);
        const double a = q.links[i0] + (q.links[i0 + 1] - q.links[i0]) * f;
        const float* rk = q.rechts != nullptr ? q.rechts : q.links;
        const double b = rk[i0] + (rk[i0 + 1] - rk[i0]) * f;
        v.alter += 1;
        v.pos += m * v.schritt;
        sl += e * v.gain * a * (1.0 - v.pan) * 2.0;
        sr += e * v.gain * b * v.pan * 2.0;
    }
    k.glatt += (k.volumen - k.glatt) * 0.002;
    l += k.glatt * sl;
    r += k.glatt * sr;

    if (k.aktuelle >= 0 && k.stimmen[size_t(k.aktuelle)].aktiv > 0.5)
    {
        const GrebbinStimme& v = k.stimmen[size_t(k.aktuelle)];
        k.kopf = v.pos / double(std::max<int64_t>(k.stems[size_t(int(v.stem))].frames, 1));
    }
    else
        k.kopf = -1;
    return k.kopf;
}

void GrebbinImpl::stimmenAusblenden(int z)
{
    for (auto& v : klang[z].stimmen)
        if (v.aktiv > 0.5 && v.releasePos < 0)
        {
            v.releasePos = 0;
            v.release = 960;
        }
}

void GrebbinImpl::wolkeAus(int z)
{
    klang[z].wolkeAktiv = false;
    lauf[z].wolkenNote = false;
}

void GrebbinImpl::bereichZuruecksetzen(int z)
{
    stimmenAusblenden(z);
    klang[z].wolkeAktiv = false;
    BereichLauf& b = lauf[z];
    b.notenKennung += 1;
    b.wolkenNote = false;
    b.anzahl = 0;
    b.notenEnde = -1;
}

void GrebbinImpl::allesStumm()
{
    for (int z = 0; z < 4; ++z)
        bereichZuruecksetzen(z);
    wechselZeit = -1;
}

} // namespace grebbin
