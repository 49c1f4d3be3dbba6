// The stage sequencer: stage choice by order mode, probability, gates and ratchets with
// swing, the modulation sequence, scale snapping and the key retrigger.
#include "GrebbinImpl.h"

#include <cmath>

namespace grebbin
{
namespace
{
int rest(int64_t a, int64_t m) { return int(((a % m) + m) % m); }
double klemme(double v, double lo, double hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; }
} // namespace

double GrebbinImpl::zufallZahl()
{
    zufall += 1831565813u;
    uint32_t t = zufall;
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return double(t ^ (t >> 14)) / 4294967296.0;
}

int64_t GrebbinImpl::ticksProStufe(int z) const
{
    static const double basis[4] = { 192, 96, 48, 24 };
    static const double faktor[6] = { 0.5, 1, 2, 3, 4, 8 };
    return std::max<int64_t>(1, std::llround(basis[ganz(gTeiler, 0, 3)] * faktor[ganz(zonenIndex(z, kDiv), 0, 5)]));
}

double GrebbinImpl::modWert(int64_t x, int& schritt) const
{
    const int n = ganz(mLen, 1, 8);
    const int64_t l = int64_t(ganz(mDiv, 1, 16)) * 48;
    const int64_t q = x >= 0 ? x / l : -((-x + l - 1) / l);
    const int i = rest(q, n);
    auto stufe = [&](int k) { return klemme(double(p(mS1 + k)), -100.0, 100.0); };
    double v = stufe(i);
    if (ganz(mRamp, -1000, 1000) != 0)
    {
        const double anteil = std::clamp(double(rest(x, l)) / double(l), 0.0, 1.0);
        v += (stufe((i + 1) % n) - v) * anteil;
    }
    schritt = i;
    return v;
}

double GrebbinImpl::tonhoeheEinrasten(double x) const
{
    if (!skalaAn)
        return x;
    const double r = 100.0 * x - wurzel + 6000.0;
    const double k0 = std::floor(r / periode);
    double best = r, abstand = 1e300;
    for (int dk = -1; dk <= 1; ++dk)
        for (int s = 0; s < skalaZahl; ++s)
        {
            const double kand = (k0 + dk) * periode + skalaStufen[s];
            if (std::fabs(kand - r) < abstand)
            {
                abstand = std::fabs(kand - r);
                best = kand;
            }
        }
    return (wurzel + best - 6000.0) / 100.0;
}

void GrebbinImpl::einreihen(BereichLauf& b, const EreignisEintrag& e)
{
    if (b.anzahl >= int(b.schlange.size()))
        return;
    int k = b.anzahl;
    while (k > 0 && b.schlange[size_t(k - 1)].tick > e.tick)
    {
        b.schlange[size_t(k)] = b.schlange[size_t(k - 1)];
        --k;
    }
    b.schlange[size_t(k)] = e;
    ++b.anzahl;
}

void GrebbinImpl::tickVerarbeiten(int64_t t)
{
    aktuellerTick = t;
    gleitSchritt(t);
    if (laeuft)
    {
        modWertJetzt = modWert(t - modStart, modSchritt);
    }
    for (int z = 0; z < 4; ++z)
    {
        BereichLauf& b = lauf[z];
        int genommen = 0;
        while (genommen < b.anzahl && b.schlange[size_t(genommen)].tick <= t)
            ++genommen;
        // Copy the due entries first: triggering may queue new ones.
        EreignisEintrag faellig[64];
        for (int i = 0; i < genommen; ++i)
            faellig[i] = b.schlange[size_t(i)];
        for (int i = genommen; i < b.anzahl; ++i)
            b.schlange[size_t(i - genommen)] = b.schlange[size_t(i)];
        b.anzahl -= genommen;
        for (int i = 0; i < genommen; ++i)
        {
            const EreignisEintrag& e = faellig[i];
            if (e.art == 0)
                ausloesen(z, e.tick, e.dauer);
            else if (e.kennung == b.notenKennung && b.wolkenNote)
                wolkeAus(z);
        }
        if (t >= b.naechsteStufe)
            stufeWeiter(z, t);
    }
    if (t % 12 == 0)
        for (int z = 0; z < 4; ++z)
            bereichAuffrischen(z);
}

void GrebbinImpl::stufeWeiter(int z, int64_t t)
{
    BereichLauf& b = lauf[z];
    const int64_t pl = ticksProStufe(z);
    const int64_t h = std::llround(double(pl) * (klemme(double(p(gSwing)), 50.0, 78.0) / 50.0 - 1.0));
    const int64_t laenge = std::max<int64_t>(1, (b.schritte % 2 == 0) ? pl + h : pl - h);
    b.schritte += 1;
    b.stufenBeginn = t;
    b.naechsteStufe = t + laenge;
    if (b.stufe < 0 || b.puls + 1 >= b.pulse)
    {
        stufeWaehlen(z);
        b.puls = 0;
        int k = 0;
        for (int i = 0; i < b.anzahl; ++i)
            if (b.schlange[size_t(i)].art != 0)
                b.schlange[size_t(k++)] = b.schlange[size_t(i)];
        b.anzahl = k;
        stufeVorbereiten(z);
    }
    else
        b.puls += 1;
    if (b.stufe < 0 || b.stumm || b.gate == 0)
        return;
    if (b.gate == 1)
        ausloesen(z, t, laenge);
    else if (b.gate == 2)
    {
        if (b.puls == 0)
            ausloesen(z, t, pl * b.pulse);
    }
    else
    {
        const int n = ganz(stufenIndex(z, b.stufe, fRatchet), 1, 4);
        const double w = double(laenge) / double(n);
        const int64_t d = std::max<int64_t>(1, std::llround(0.9 * w));
        ausloesen(z, t, d);
        for (int i = 1; i < n; ++i)
            einreihen(b, { t + std::llround(i * w), 0, 0, d });
    }
}

void GrebbinImpl::stufeWaehlen(int z)
{
    BereichLauf& b = lauf[z];
    const int n = ganz(zonenIndex(z, kLen), 1, 8);
    const int o = ganz(zonenIndex(z, kOrder), 0, 3);
    auto uebersprungen = [&](int s) { return ganz(stufenIndex(z, s, fSkip), -1000, 1000) != 0; };
    bool alle = true;
    for (int s = 0; s < n; ++s)
        alle = alle && uebersprungen(s);
    if (alle)
    {
        b.stufe = -2;
        return;
    }
    for (int i = 0; i < 64; ++i)
    {
        const int64_t l = int64_t(b.folge) + i;
        int kand;
        if (o == 0)
            kand = rest(l, n);
        else if (o == 1)
            kand = n - 1 - rest(l, n);
        else if (o == 2)
        {
            const int pp = n < 2 ? 1 : 2 * n - 2;
            const int v = rest(l, pp);
            kand = v < n ? v : pp - v;
        }
        else
            kand = std::min(n - 1, int(std::floor(zufallZahl() * n)));
        if (!uebersprungen(kand))
        {
            b.stufe = kand;
            b.folge += i + 1;
            return;
        }
    }
    for (int s = 0; s < n; ++s)
        if (!uebersprungen(s))
        {
            b.stufe = s;
            break;
        }
    b.folge += 1;
}

void GrebbinImpl::stufeVorbereiten(int z)
{
    BereichLauf& b = lauf[z];
    const int bereich = ganz(mArea, 0, 4);
    const bool trifft = bereich == 4 || bereich == z;
    const int ziel = ganz(mDest, 0, 9);
    b.ortVersatz = modZiel(z, 1) / 100.0 * 50.0;
    b.tonVersatz = int(std::lround(modZiel(z, 2) / 100.0 * 12.0));
    b.pulsVersatz = (ziel == 8 && trifft) ? int(std::lround(modWertJetzt / 100.0 * 3.0)) : 0;
    b.chanceVersatz = (ziel == 7 && trifft) ? modWertJetzt / 100.0 * 50.0 : 0.0;
    if (b.stufe < 0)
    {
        b.pulse = 1;
        b.gate = 0;
        b.stumm = true;
        return;
    }
    const int s = b.stufe;
    b.pulse = std::clamp(ganz(stufenIndex(z, s, fPulse), 1, 8) + b.pulsVersatz, 1, 8);
    b.gate = ganz(stufenIndex(z, s, fGate), 0, 3);
    const double u = std::clamp(klemme(double(p(stufenIndex(z, s, fProb))), 0.0, 100.0) + b.chanceVersatz, 0.0, 100.0);
    const double r = zufallZahl();
    b.stumm = !(u > 100.0 * r);
    if (u >= 100.0)
        b.stumm = false;
    if (u <= 0.0)
        b.stumm = true;
}

void GrebbinImpl::ausloesen(int z, int64_t t, int64_t d)
{
    BereichLauf& b = lauf[z];
    if (b.stufe < 0)
        return;
    const int s = b.stufe;
    const double ort = std::clamp(klemme(double(p(stufenIndex(z, s, fPos))), 0.0, 100.0) + b.ortVersatz, 0.0, 100.0);
    const int k = ganz(gTasten, -1000, 1000) != 0 ? tastenVersatz : 0;
    double x = ganz(zonenIndex(z, kSemi), -24, 24) + ganz(stufenIndex(z, s, fPitch), -12, 12) + k + b.tonVersatz;
    x = tonhoeheEinrasten(x);
    if (ganz(gTuning, 0, 2) != 0)
        x += bend.load(std::memory_order_relaxed);
    const bool rueck = ganz(stufenIndex(z, s, fRev), -1000, 1000) != 0;
    const int vel = ganz(stufenIndex(z, s, fVel), 1, 127);
    const int stem = ganz(stufenIndex(z, s, fStem), 0, 4);
    if (!hatQuelle[z])
        return;
    b.trefferZahl += 1;
    const double ms = 60000.0 / (std::max(tempo, 20.0) * 192.0) * double(d);
    b.treffer[0] = ort;
    b.treffer[1] = x;
    b.treffer[2] = rueck ? 1 : 0;
    b.treffer[3] = vel;
    b.treffer[4] = ms;
    if (ganz(zonenIndex(z, kMode), 0, 1) != 1)
    {
        protokollieren(t, z, 0, ort, x, rueck ? 1 : 0, vel, ms);
        scheibeStarten(z, ort, x, rueck, vel, stem, ms);
    }
    else
    {
        protokollieren(t, z, 1, ort, x, rueck ? 1 : 0, vel, 0);
        wolkeStarten(z, ort, x, rueck, vel, stem);
        b.notenKennung += 1;
        einreihen(b, { t + std::max<int64_t>(1, d), 1, b.notenKennung, 0 });
    }
}

void GrebbinImpl::taste(const vyxquib::NotenEreignis& e)
{
    const bool druck = e.typ != 0 && e.b != 0;
    if (druck)
    {
        gehalten = e.a;
        if (ganz(gTasten, -1000, 1000) != 0)
        {
            tastenVersatz = int(e.a) - 60;
            tastenAusloesen();
        }
        return;
    }
    if (int(e.a) != gehalten)
        return;
    gehalten = -1;
    tastenVersatz = 0;
    for (int z = 0; z < 4; ++z)
    {
        BereichLauf& b = lauf[z];
        if (!b.tastenNote)
            continue;
        b.notenKennung += 1;
        b.tastenNote = false;
        if (ganz(zonenIndex(z, kMode), 0, 1) == 1 && b.wolkenNote)
            wolkeAus(z);
    }
}

void GrebbinImpl::tastenAusloesen()
{
    for (int z = 0; z < 4; ++z)
    {
        if (!hatQuelle[z])
            continue;
        BereichLauf& b = lauf[z];
        const int n = ganz(zonenIndex(z, kLen), 1, 8);
        const int s = (laeuft && b.stufe >= 0) ? b.stufe : std::min(n - 1, gewaehlt[z].load());
        const int g = ganz(stufenIndex(z, s, fGate), 0, 3);
        if (g == 0)
            continue;
        int64_t laenge;
        if (ganz(zonenIndex(z, kMode), 0, 1) == 1)
            laenge = 1000000;
        else
            laenge = std::max<int64_t>(1, ticksProStufe(z) * (g == 2 ? ganz(stufenIndex(z, s, fPulse), 1, 8) : 1));
        const int alt = b.stufe;
        b.stufe = s;
        ausloesen(z, std::max<int64_t>(aktuellerTick, 0), laenge);
        b.stufe = alt;
        b.tastenNote = true;
    }
}

} // namespace grebbin
