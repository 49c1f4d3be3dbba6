// Notes of the vocal engine: note on and off, deferred releases, the seeded per-note
// random streams, voice allocation and stealing, and the control words of a voice start.
#include "Purlo.h"

#include <algorithm>
#include <cmath>

namespace vyxquib
{
namespace
{
constexpr double pi = 3.14159265358979323846;

uint32_t basisHash(uint32_t n) { return (n + 0x632BE5ABu) * 0x85EBCA77u; }

uint32_t mischen(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    return x;
}

uint32_t endMischen(uint32_t y)
{
    y = mischen(y);
    return y ^ (y >> 16);
}
} // namespace

double mulberry(uint32_t& s)
{
    s += 0x6D2B79F5u;
    uint32_t t = (s ^ (s >> 15)) * (s | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return (double) (t ^ (t >> 14)) / 4294967296.0;
}

uint32_t purloBasisHash(uint32_t n) { return basisHash(n); }
uint32_t purloMischen(uint32_t x) { return mischen(x); }

uint32_t Purlo::wirksameSaat() const
{
    uint32_t S = (uint32_t) rund(std::clamp(a(pSeed), 1.0, 999.0));
    if (rund(a(pLock)) != 1) S ^= instanzZufall;
    return S;
}

uint32_t Purlo::saatAus(uint32_t h) const
{
    const uint32_t m = mischen(h);
    return endMischen((wirksameSaat() * 0x9E3779B1u) ^ (m >> 16) ^ m);
}

double Purlo::zufall(int k, uint32_t salz)
{
    if (!stromBereit[k])
    {
        const uint32_t s = salz ? salz : (uint32_t) (k + 1) * 0xC2B2AE3Du;
        stromZustand[k] = saatAus(basisHash(notenZahl) ^ s);
        stromBereit[k] = 1;
    }
    return mulberry(stromZustand[k]);
}

uint8_t Purlo::satzBBereit() const
{
    const auto& B = *schichten[1];
    const int sb = wirksam(pSetb);
    return (B.zugeordnet && B.bereit && B.satzCode == sb && sb != wirksam(pSatz)) ? 1 : 0;
}

bool Purlo::beschaeftigt(const PurloStimme& s, double t) const
{
    if (s.gehalten) return true;
    if (s.endeMs > 0) return t < s.endeMs;
    const double W = std::clamp(a(pRelease), 10.0, 15000.0) * 1.2 + 50.0;
    return t - s.loslassMs <= W;
}

void Purlo::stimmeLoslassen(PurloStimme& s)
{
    const double jetzt = jetztMs();
    if (s.schlampVerzug > 0 && aufschubZahl < 256)
    {
        s.gehalten = 0;
        s.endeMs = 0;
        s.loslassMs = jetzt + s.schlampVerzug;
        aufschub[aufschubZahl++] = { s.schicht, s.index, s.startZaehler, s.loslassMs };
        aufschubPruefen();
        return;
    }
    worte(s.schicht, s.index)[StimmSteuerung::gehalten] = 0.0f;
    s.loslassMs = jetzt;
    s.gehalten = 0;
    s.endeMs = 0;
}

void Purlo::tasteAbmelden(int taste)
{
    if (taste < 0 || taste >= 128 || !gedrueckt[taste]) return;
    gedrueckt[taste] = 0;
    int j = 0;
    for (int i = 0; i < gehaltenZahl; ++i)
        if (gehaltenListe[i] != taste) gehaltenListe[j++] = gehaltenListe[i];
    gehaltenZahl = j;
}

void Purlo::noteAus(int taste)
{
    for (auto& l : schichten)
        for (int i = 0; i < l->stimmenZahl; ++i)
        {
            auto& s = l->stimmen[i];
            if (s.gehalten && s.taste == taste) stimmeLoslassen(s);
        }
    tasteAbmelden(taste);
    if (rund(a(pLretrig)) == 2) lfoNeustart();
}

void Purlo::aufschubPruefen()
{
    const double jetzt = jetztMs();
    int j = 0;
    double kleinste = 1e300;
    for (int i = 0; i < aufschubZahl; ++i)
    {
        const auto e = aufschub[i];
        if (e.zeitMs <= jetzt)
        {
            auto& s = schichten[e.schicht]->stimmen[e.index];
            if (s.startZaehler == e.startZaehler && !s.gehalten) worte(e.schicht, e.index)[StimmSteuerung::gehalten] = 0.0f;
            continue;
        }
        kleinste = std::min(kleinste, e.zeitMs);
        aufschub[j++] = e;
    }
    aufschubZahl = j;
    zeitpunkt[0] = j > 0 ? std::max((int64_t) std::ceil(kleinste * 48.0), uhr + 1) : -1;
}

void Purlo::allesLoslassen()
{
    const double jetzt = jetztMs();
    for (auto& l : schichten)
        for (int i = 0; i < l->stimmenZahl; ++i)
        {
            auto& s = l->stimmen[i];
            if (!s.gehalten) continue;
            worte(s.schicht, s.index)[StimmSteuerung::gehalten] = 0.0f;
            s.gehalten = 0;
            s.endeMs = 0;
            s.loslassMs = jetzt;
        }
    for (int i = 0; i < aufschubZahl; ++i)
    {
        const auto& e = aufschub[i];
        if (schichten[e.schicht]->stimmen[e.index].startZaehler == e.startZaehler)
            worte(e.schicht, e.index)[StimmSteuerung::gehalten] = 0.0f;
    }
    aufschubZahl = 0;
    zeitpunkt[0] = -1;
    gehaltenZahl = 0;
    std::fill(std::begin(gedrueckt), std::end(gedrueckt), (uint8_t) 0);
    probeGeaendert.store(1);
}

void Purlo::stimmeAusblenden(PurloStimme& s, double ms, double jetzt)
{
    s.ausblendZaehler = (s.ausblendZaehler + 1) % 1000000;
    float* w = worte(s.schicht, s.index);
    w[StimmSteuerung::ausblendMs] = (float) ms;
    w[StimmSteuerung::ausblendZaehler] = (float) s.ausblendZaehler;
    s.gehalten = 0;
    s.taste = -1;
    s.loslassMs = jetzt - 10000000.0;
}

PurloStimme* Purlo::stimmeHolen(int schicht, double t, const PurloStimme* ausser, bool nurFrei)
{
    const auto frei = [&](PurloSchicht& l) -> PurloStimme* {
        PurloStimme* beste = nullptr;
        for (int i = 0; i < l.stimmenZahl; ++i)
        {
            auto& s = l.stimmen[i];
            if (&s == ausser || s.gehalten || beschaeftigt(s, t)) continue;
            if (!beste || s.loslassMs < beste->loslassMs) beste = &s;
        }
        return beste;
    };
    const auto raub = [&](PurloSchicht* const* ls, int n) -> PurloStimme* {
        PurloStimme* losgelassen = nullptr;
        PurloStimme* alt = nullptr;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < ls[j]->stimmenZahl; ++i)
            {
                auto& s = ls[j]->stimmen[i];
                if (&s == ausser || !beschaeftigt(s, t) || s.endeMs > 0) continue;
                if (!s.gehalten)
                {
                    if (!losgelassen || s.loslassMs < losgelassen->loslassMs) losgelassen = &s;
                }
                else if (!alt || s.startNummer < alt->startNummer) alt = &s;
            }
        if (losgelassen) return losgelassen;
        return nurFrei ? nullptr : alt;
    };
    const auto aeltester = [&](PurloSchicht& l) -> PurloStimme* {
        PurloStimme* beste = nullptr;
        for (int i = 0; i < l.stimmenZahl; ++i)
        {
            auto& s = l.stimmen[i];
            if (&s == ausser) continue;
            if (!beste || s.loslassMs < beste->loslassMs) beste = &s;
        }
        return beste;
    };
    auto& l = *schichten[schicht];
    if (schicht == 2)
    {
        if (auto* s = frei(l)) return s;
        PurloSchicht* ls[1] = { &l };
        if (auto* s = raub(ls, 1)) return s;
        if (!nurFrei)
            if (auto* s = aeltester(l)) return s;
        return &l.stimmen[0];
    }
    int belegt = 0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < schichten[j]->stimmenZahl; ++i)
        {
            const auto& s = schichten[j]->stimmen[i];
            if (beschaeftigt(s, t) && s.endeMs <= 0) ++belegt;
        }
    if (belegt >= 32)
    {
        PurloSchicht* ls[2] = { schichten[0].get(), schichten[1].get() };
        PurloStimme* k = raub(ls, 2);
        if (k && k->schicht == schicht) return k;
        if (k)
        {
            stimmeAusblenden(*k, 8.0, t);
            k->endeMs = t + 13.0;
        }
        else if (nurFrei) return nullptr;
    }
    if (auto* s = frei(l)) return s;
    PurloSchicht* ls[1] = { &l };
    if (auto* s = raub(ls, 1)) return s;
    return nurFrei ? nullptr : aeltester(l);
}

void Purlo::stimmeStarten(PurloSchicht& l, PurloStimme& s, const PurloTon& ton, const Startwerte& w, int partner)
{
    using namespace StimmSteuerung;
    const double jetzt = jetztMs();
    if (l.nummer > 0)
    {
        l.letzterStart = jetzt;
        if (l.schlaeft)
        {
            steuerWorte[l.nummer][schlafen] = 0.0f;
            l.schlaeft = 0;
        }
        zeitpunkt[5] = uhr + 72000;
    }
    s.startZaehler = (s.startZaehler + 1) % 1000000;
    float* c = worte(l.nummer, s.index);
    c[StimmSteuerung::partner] = (float) partner;
    c[endBlendMs] = (float) w.endBlendMs;
    positionSchreiben(c, tonStart, tonStartRest, ton.anfang);
    positionSchreiben(c, tonLaenge, tonLaengeRest, ton.laenge);
    positionSchreiben(c, schleifenStart, schleifenStartRest, ton.schleifenStart);
    c[halbtoene] = (float) w.halbtoene;
    c[gehalten] = 1.0f;
    c[pegel] = (float) w.pegel;
    c[verzoegerungMs] = (float) w.verzoegerungMs;
    const SatzBeschreibung* b = beschreibungVon(l);
    const double rate = (b && b->rate > 0) ? b->rate : 48000.0;
    c[periode] = (float) (ton.periode > 1 ? ton.periode : rate / (440.0 * std::pow(2.0, (ton.note - 69) / 12.0)));
    c[driftTiefe] = (float) w.driftTiefe;
    c[pan] = (float) w.pan;
    c[rueckwaerts] = (float) w.rueckwaerts;
    positionSchreiben(c, startVersatz, startVersatzRest, w.startVersatz);
    c[einblendMs] = (float) w.einblendMs;
    c[startHuelle] = (float) w.startHuelle;
    c[einmal] = (float) w.einmal;
    c[saat] = (float) w.saat;
    c[ausblendMs] = 0.0f;
    c[ausloeser] = (float) s.startZaehler;
    stimmStart += 1;
    s.startNummer = stimmStart;
    s.gehalten = 1;
    s.endeMs = 0;
    s.gestartet = 1;
    s.start = w;
}

void Purlo::noteAn(int taste, int anschlag)
{
    auto& A = *schichten[0];
    auto& B = *schichten[1];
    if (!ersterBlockFertig || !A.zugeordnet || taste < 0 || taste > 127) return;
    const double jetzt = jetztMs();
    for (auto& l : schichten)
        for (int i = 0; i < l->stimmenZahl; ++i)
        {
            auto& s = l->stimmen[i];
            if (s.gehalten && s.taste == taste) stimmeLoslassen(s);
        }
    tasteAbmelden(taste);
    notenZahl += 1;
    std::fill(std::begin(stromBereit), std::end(stromBereit), (uint8_t) 0);
    if (rund(a(pLretrig)) >= 1) lfoNeustart();
    const double Bl = std::clamp(a(pBlend) / 100.0, 0.0, 1.0);
    const bool bBereit = satzBBereit() & 1;
    int schicht = 0;
    if (Bl > 0)
    {
        const double r = zufall(6);
        if (Bl > r && bBereit) schicht = 1;
    }
    const double J = std::clamp(a(pJump) / 100.0, 0.0, 1.0);
    int gespielt = taste;
    if (J > 0 && J > zufall(8))
    {
        const int jm = rund(a(pJmode));
        const bool beide = jm >= 2;
        const int liste[2] = { jm == 1 ? 7 : 12, 7 };
        const int intervall = liste[std::min((int) std::floor(zufall(8) * (beide ? 2.0 : 1.0)), beide ? 1 : 0)];
        const bool ab = zufall(8) < 0.5;
        gespielt = std::clamp(taste + (ab ? -intervall : intervall), 0, 127);
    }
    {
        auto* l = schichten[schicht].get();
        if (!l->zugeordnet || !l->karte || !l->karte->belegt[gespielt])
        {
            auto* anders = schicht == 1 ? &A : (bBereit ? &B : nullptr);
            if (anders && anders->zugeordnet && anders->karte && anders->karte->belegt[gespielt]) schicht = anders->nummer;
        }
    }
    auto& L = *schichten[schicht];
    const double R = a(pRev) / 100.0;
    const double rueck = (R > 0 && std::clamp(R, 0.0, 1.0) > zufall(10)) ? 1.0 : 0.0;
    const double Lv = a(pLvl) / 100.0;
    const double pegelG = Lv > 0 ? std::pow(10.0, -zufall(12) * std::clamp(Lv, 0.0, 1.0) * 12.0 / 20.0) : 1.0;
    const double anschlagG = std::pow(10.0, (1.0 - std::clamp(anschlag, 1, 127) / 127.0) * -24.0 / 20.0);
    const double M = a(pSpmix) / 100.0;
    const bool sprache = M > 0 && sprachBereit();
    const double sprachBlende = sprache ? std::cos(std::clamp(M, 0.0, 1.0) * pi / 2.0) : 1.0;

    TastenZustand z;
    z.taste = taste;
    z.gespielt = gespielt;
    z.schicht = schicht;
    TonListe* listen = arbeit;
    double gewichte[2] = { 1, 1 };
    const int listenZahl = L.karte ? vokalListen(L, gespielt, z, listen, gewichte) : 0;
    const int N = std::clamp(rund(a(pChoir)), 1, 4);
    const double C = std::clamp(a(pScatter) / 100.0, 0.0, 1.0);
    const double Q = std::clamp(a(pSloppy) / 100.0, 0.0, 1.0);
    const double P = std::clamp(a(pSpan) / 100.0, 0.0, 1.0);
    const double T = std::clamp(a(pSstart) / 100.0, 0.0, 1.0);
    const bool schnell = jetzt - letzterAnschlagMs < 25.0;
    letzterAnschlagMs = jetzt;
    const bool streuen = L.saengerGueltig && C > 0 && C > zufall(4);
    const bool jeAnschlag = rund(a(pSmode)) == 1;
    notenNummer += 1;
    z.vokalZeit = jetzt;
    z.notenZahl = notenZahl;
    z.wechselZahl = 0;
    z.anschlagGain = anschlagG;
    z.pegelGain = pegelG;
    z.sprachArt = -1;
    z.sprachStimme = -1;
    z.sprachAn = sprache ? 1 : 0;
    z.sprachZufall = sprache ? saatAus(basisHash(notenZahl) ^ 0xA5C58756u) : 0;
    z.naechsterSprachMs = 0;
    z.letzterSprachTon = -1;
    z.vokalFreiAb = 0;
    z.notenNummer = notenNummer;

    // Consonant lead-in.
    double G = 0, H = 0;
    Startwerte konsonant;
    bool konsGewaehlt = false;
    if (sprache && rund(a(pSpsrc)) >= 4)
    {
        konsGewaehlt = sprachTonWaehlen(z, konsonant);
        const auto& Sp = *schichten[2];
        if (konsGewaehlt && std::clamp(M, 0.0, 1.0) < 0.999 && L.karte && L.karte->belegt[gespielt] && Sp.satz)
        {
            const PurloTon& c = Sp.satz->toene[(size_t) konsonant.ton];
            const double rate = Sp.satz->beschreibung.rate > 0 ? Sp.satz->beschreibung.rate : 48000.0;
            const double I = c.laenge * 1000.0 / rate;
            if (I > 0 && std::isfinite(I))
            {
                const double Jl = a(pSpdecay) >= 10000.0 ? I : std::min(a(pSpdecay) * 0.1 + 3.0, I);
                const int klasse = (size_t) konsonant.ton < Sp.satz->konsGruppe.size() ? Sp.satz->konsGruppe[(size_t) konsonant.ton] : 255;
                const double vor[4] = { 16, 35, 40, 35 };
                const double av = klasse <= 3 ? vor[klasse] : 30.0;
                const double G0 = std::min(std::max(Jl - std::min(Jl * 0.45, av), 0.0), 100.0);
                const double y = std::clamp(2.0 * std::clamp(M, 0.0, 1.0), 0.0, 1.0);
                G = G0 * y;
                H = (Jl - G0) * y;
            }
        }
    }
    bool gestartet = false;
    if (!(sprache && std::clamp(M, 0.0, 1.0) >= 0.999))
    {
        const PurloTon* toene = tonFeld(L);
        int ersterSaenger = -1;
        for (int li = 0; li < listenZahl && toene; ++li)
        {
            TonListe& kopien = arbeit[2 + li];
            kopien.leeren();
            if (streuen)
            {
                if (jeAnschlag) saengerJeAnschlag(L, gespielt, listen[li], N, kopien);
                else saengerJeTaste(L, gespielt, listen[li].vokal, listen[li], N, kopien);
            }
            else toeneWaehlen(L, listen[li], listen[li].vokal + 8 * gespielt, N, kopien);
            const int n = streuen ? std::max(kopien.anzahl, 1) : N;
            const double gain = anschlagG / std::sqrt((double) n) * gewichte[li] * pegelG * L.satzGain * sprachBlende;
            for (int i = 0; i < kopien.anzahl; ++i)
            {
                const PurloTon& t = toene[kopien.ton[i]];
                double detune = 0, chorVerzug = 0, schlamp = 0;
                if (i > 0)
                {
                    detune = (2.0 * zufall(2, 0x48180AB7u) - 1.0) * 8.0;
                    chorVerzug = zufall(2, 0x48180AB7u) * 30.0;
                }
                if (Q > 0)
                {
                    detune += (2.0 * zufall(3, 0x0ACAB8F4u) - 1.0) * 15.0 * Q;
                    if (schnell || i > 0) schlamp = zufall(3, 0x0ACAB8F4u) * 60.0 * Q;
                }
                Startwerte w;
                w.ton = kopien.ton[i];
                w.halbtoene = detune / 100.0 + kopien.versatz[i];
                w.verstimmungCent = detune;
                w.pan = P > 0 ? (2.0 * zufall(7, 0x159571E8u) - 1.0) * P : 0.0;
                w.startVersatz = T > 0 ? std::floor(zufall(9, 0x9AFACE62u) * T * t.laenge * 0.5) : 0.0;
                w.saat = std::floor(zufall(15) * 16777214.0) + 1.0;
                w.saenger = L.saengerGueltig ? t.saenger : -1;
                w.pegel = gain;
                w.verzoegerungMs = schlamp + chorVerzug + G;
                w.driftTiefe = 4.0 * Q;
                w.rueckwaerts = rueck;
                w.einblendMs = H;
                PurloStimme* s = stimmeHolen(schicht, jetzt, nullptr, false);
                if (!s) continue;
                stimmeStarten(L, *s, t, w, 0);
                s->taste = taste;
                s->schlampVerzug = schlamp;
                s->startMs = jetzt + w.verzoegerungMs;
                s->ueberlappEndeMs = H > 0 ? s->startMs + H : 0.0;
                z.vokalFreiAb = std::max(z.vokalFreiAb, s->ueberlappEndeMs);
                if (ersterSaenger < 0 && w.saenger >= 0) ersterSaenger = w.saenger;
                gestartet = true;
            }
        }
        if (L.saengerGueltig && ersterSaenger >= 0) letzterSaenger = ersterSaenger;
    }
    const int vorher = gehaltenZahl;
    (void) vorher;
    tasten[taste] = z;
    gedrueckt[taste] = 1;
    if (gehaltenZahl < 128) gehaltenListe[gehaltenZahl++] = taste;
    if (sprache)
    {
        auto& K = tasten[taste];
        Startwerte w;
        if (konsGewaehlt) w = konsonant;
        if (konsGewaehlt || sprachTonWaehlen(K, w)) sprachStimmeStarten(K, jetzt, w);
        K.naechsterSprachMs = jetzt + sprachAbstand();
    }
    if (vokalLfoAktiv() || (sprache && sprachAbstand() > 0)) taktStarten();
    if (gestartet || sprache) probeGeaendert.store(1);
    else tasteAbmelden(taste);
}

} // namespace vyxquib
