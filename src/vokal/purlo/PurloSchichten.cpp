// Layers of the vocal engine: which set each layer wants, how that resolves against the
// installed sets, click-free switching (fade, then switch), the banks' audio sources and
// the sleep of idle banks.
#include "Purlo.h"

#include <algorithm>
#include <cmath>

namespace vyxquib
{
namespace
{
// Factory set number of a "satz" choice that names a factory set.
int werkNummer(int wahl)
{
    // Choices without a case, 4 among them, give set 0. satzAufloesen handles 1 and 10 to 12
    // before calling this, as those name installed sets.
    switch (wahl)
    {
    case 2: return 1;
    case 3: return 2;
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    case 8: return 6;
    case 9: return 7;
    default: return 0;
    }
}
} // namespace

// Layers 0 and 1 return their choice unchanged. Layer 2 returns -1 for the factory speech set, 1
// for slot 0, 1000 + k for slot 3 + k, and plain 1000 when it finds no filled slot.
int Purlo::satzCode(int schicht) const
{
    if (schicht == 0) return wirksam(pSatz);
    if (schicht == 1) return wirksam(pSetb);
    const int s = std::clamp(rund(a(pSpsrc)), 0, 4);
    if (s <= 2) return -1;
    if (s == 3) return 1;
    const int sa = wirksam(pSatz);
    int k = 0;
    if (sa == 1) k = 1;
    else if (sa >= 10 && sa <= 12) k = sa - 8;
    // An installed set chosen for layer 0 ties layer 2 to its partner slot: 11 gives k = 3, slot 6
    // and code 1003. If that slot is empty, the others are not tried; the search below is for
    // factory choices.
    if (k > 0) return satzPlatz[3 + k].load() ? 1000 + k : 1000;
    for (int j = 1; j <= 4; ++j)
        if (satzPlatz[3 + j].load()) return 1000 + j;
    return 1000;
}

// Numbers in n: 0 to 8 factory sets, 9 to 12 slots 0 to 3, 13 to 16 slots 4 to 7, -1 none.
// rueckfall is 0 when the wish is met, 1 when factory set 0 steps in, 2 or 3 when layer 2 stays
// without a set. Slots are loaded again here, so one emptied since satzCode counts as missing.
void Purlo::satzAufloesen(int schicht, int& n, const PurloSatz*& s, int& rueckfall) const
{
    const int c = satzCode(schicht);
    s = nullptr;
    rueckfall = 0;
    if (schicht < 2)
    {
        if (c == 1 || (c >= 10 && c <= 12))
        {
            const int u = c == 1 ? 1 : c - 8;
            if (const PurloSatz* p = satzPlatz[u - 1].load())
            {
                n = 8 + u;
                s = p;
                return;
            }
            n = 0;
            rueckfall = 1;
            return;
        }
        n = werkNummer(c);
        return;
    }
    if (c == -1)
    {
        n = 8;
        return;
    }
    if (c == 1)
    {
        if (const PurloSatz* p = satzPlatz[0].load())
        {
            n = 9;
            s = p;
            return;
        }
        n = -1;
        rueckfall = 3;
        return;
    }
    const int k = c - 1000;
    if (k >= 1 && k <= 4)
        if (const PurloSatz* p = satzPlatz[3 + k].load())
        {
            n = 12 + k;
            s = p;
            return;
        }
    n = -1;
    rueckfall = 2;
}

bool Purlo::schichtGewuenscht(int schicht) const
{
    if (schicht == 0) return true;
    // Layer 1 is not wanted while it would only double the set of layer 0.
    if (schicht == 1) return a(pBlend) > 0 && wirksam(pSetb) != wirksam(pSatz);
    return a(pSpmix) > 0;
}

bool Purlo::schichtAktuell(int schicht) const
{
    const auto& l = *schichten[schicht];
    if (satzCode(schicht) != l.satzCode) return false;
    int n = -1, r = 0;
    const PurloSatz* s = nullptr;
    satzAufloesen(schicht, n, s, r);
    // The pointer is compared too, because a newly installed set in the same slot keeps its
    // number.
    if (n >= 0) return l.zugeordnet && l.satzNummer == n && l.satz == s && l.rueckfall == r;
    return !l.zugeordnet && l.satzNummer == -1 && l.rueckfall == r;
}

void Purlo::schichtAusblenden(int schicht, double ms)
{
    auto& l = *schichten[schicht];
    const double jetzt = jetztMs();
    for (int i = 0; i < l.stimmenZahl; ++i)
    {
        auto& s = l.stimmen[i];
        if (!s.gehalten && !beschaeftigt(s, jetzt)) continue;
        stimmeAusblenden(s, ms, jetzt);
        // Five milliseconds beyond the fade: with ms = 8 the voice ends 13 ms from now.
        s.endeMs = jetzt + ms + 5.0;
    }
}

void Purlo::schichtWechseln(int schicht)
{
    if (!spielbereit || !schichtGewuenscht(schicht) || schichtAktuell(schicht)) return;
    const bool hatte = schichten[schicht]->zugeordnet;
    schichtAusblenden(schicht, 8.0);
    // uhr counts 48 per millisecond, so a layer with a set waits 7200 and one without 48, leaving
    // the 8 ms fade time to finish. Another call while the layer is still out of date starts the
    // wait again.
    zeitpunkt[1 + schicht] = uhr + std::max<int64_t>((int64_t) std::llround((hatte ? 150.0 : 1.0) * 48.0), 1);
}

void Purlo::schichtenPruefen()
{
    if (saetzeGeaendert.exchange(0)) probeGeaendert.store(1);
    if (!spielbereit) return;
    for (int i = 0; i < 3; ++i)
    {
        const auto& l = *schichten[i];
        bool ansehen = false;
        // Layer 2 is examined even when unassigned, since it can be without a set until a slot is
        // filled; layers 0 and 1 always resolve to some set.
        if (i == 0) ansehen = l.zugeordnet;
        else if (i == 1) ansehen = a(pBlend) > 0 && wirksam(pSetb) != wirksam(pSatz) && l.zugeordnet;
        else ansehen = a(pSpmix) > 0 && l.satzCode != -9;
        // A negative time means that no switch is pending. Without this test each call would push
        // a pending switch further back.
        if (ansehen && zeitpunkt[1 + i] < 0 && !schichtAktuell(i) && schichtGewuenscht(i))
        {
            const bool hatte = l.zugeordnet;
            schichtAusblenden(i, 8.0);
            zeitpunkt[1 + i] = uhr + std::max<int64_t>((int64_t) std::llround((hatte ? 150.0 : 1.0) * 48.0), 1);
        }
    }
}

void Purlo::schichtBelegen(int schicht)
{
    if (!schichtGewuenscht(schicht)) return;
    auto& l = *schichten[schicht];
    l.satzCode = satzCode(schicht);
    int n = -1, r = 0;
    const PurloSatz* s = nullptr;
    satzAufloesen(schicht, n, s, r);
    if (n < 0)
    {
        schichtAusblenden(schicht, 8.0);
        l.satz = nullptr;
        l.satzNummer = -1;
        l.rueckfall = r;
        inBenutzung[schicht].store(nullptr);
        l.zugeordnet = l.bereit = 0;
        l.karte = nullptr;
        l.folgenBereit = 0;
    }
    else if (n != l.satzNummer || !l.zugeordnet || s != l.satz || r != l.rueckfall)
    {
        schichtAusblenden(schicht, 8.0);
        // karte points into the set itself, so the set has to outlive this assignment.
        l.karte = s ? &s->karte : &werkTabellen().karten[n];
        l.satzNummer = n;
        l.satz = s;
        l.rueckfall = r;
        inBenutzung[schicht].store(s);
        l.zugeordnet = 1;
        l.bereit = 0;
        // Both tables need at least 66688 entries; clearing them keeps values gathered with the
        // old set from affecting the new one.
        std::fill(l.zyklus.get(), l.zyklus.get() + 66688, (int16_t) 0);
        std::fill(l.zuletzt.get(), l.zuletzt.get() + 66688, (int16_t) 0);
        l.folgenBereit = 0;
        l.saengerGueltig = l.karte->saengerGueltig ? 1 : 0;
        l.satzGain = l.karte->satzGain;
        if (schicht == 0) letzterSaenger = -1;
        const int rate = l.karte->beschreibung ? l.karte->beschreibung->rate : 48000;
        banken[schicht]->quellRate = rate > 0 ? rate : 48000.0;
    }
    probeGeaendert.store(1);
}

void Purlo::quellenSetzen()
{
    for (int k = 0; k < 3; ++k)
    {
        auto& l = *schichten[k];
        bool bereit = false;
        StimmBank::Audio quelle;
        if (l.zugeordnet)
        {
            if (l.satz)
            {
                bereit = true;
                quelle = { l.satz->audio.data(), (int64_t) l.satz->audio.size() };
            }
            else if (l.satzNummer >= 0 && l.satzNummer <= 8)
            {
                const SampleDaten* d = fachBlock[l.satzNummer];
                // Tone positions in the description fit only the audio generated with it, so a
                // block of another length leaves the layer not ready and its bank with an empty
                // source.
                if (d && d->links && d->frames == werkBeschreibung(l.satzNummer).frames)
                {
                    bereit = true;
                    quelle = { d->links, d->frames };
                }
            }
        }
        if (bereit != (bool) l.bereit)
        {
            l.bereit = bereit ? 1 : 0;
            probeGeaendert.store(1);
        }
        banken[k]->audio = bereit ? quelle : StimmBank::Audio {};
    }
}

void Purlo::ruhePruefen()
{
    const double jetzt = jetztMs();
    bool beschaeftigtIrgend = false;
    for (int k = 1; k < 3; ++k)
    {
        auto& l = *schichten[k];
        if (l.schlaeft) continue;
        // A layer counts as busy for 1.5 s after its last start, even with no active voice. Layer
        // 0 is outside the loop and is not put to sleep here.
        bool b = l.aktivStimmen > 0 || jetzt - l.letzterStart < 1500.0;
        for (int i = 0; i < l.stimmenZahl && !b; ++i) b = beschaeftigt(l.stimmen[i], jetzt);
        if (b) beschaeftigtIrgend = true;
        else
        {
            steuerWorte[k][StimmSteuerung::schlafen] = 1.0f;
            l.schlaeft = 1;
        }
    }
    // Looks again after 24000 counts, half a second, while a layer is busy; -1 ends the checks.
    zeitpunkt[5] = beschaeftigtIrgend ? uhr + 24000 : -1;
}

} // namespace vyxquib
