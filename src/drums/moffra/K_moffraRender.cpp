// moffra's audio thread: the render, hits, sample voices, live auditions and MIDI out.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "K_moffra.h"
#include "modul/DenormalSperre.h"
#include "modul/VektorKlone.h"

namespace vyxvst
{
using namespace moffra;

namespace
{
constexpr int notenLaenge = 1920;   // a hit's note-off follows 1919 samples after its note-on
constexpr int midiZeitMax = 1 << 30;
} // namespace

void K_moffra::midiAnhaengen(int status, int d1, int d2, int versatz)
{
    if (midiZahl >= maxMidi)
        return;
    midiAus[midiZahl++] = { status, d1 & 0x7F, d2 & 0x7F, std::max(versatz, 0) };
}

void K_moffra::notenEndenJetzt()
{
    for (int t = 0; t < spuren; ++t)
        if (notenEnde[t] > 0)
        {
            midiAnhaengen(0x80, 36 + t, 0, std::max(midiZeit, 0));
            notenEnde[t] = 0;
        }
}

void K_moffra::transport(bool laeuft, double neuBpm, double ppq, double)
{
    // A host block begins: when the last one's MIDI was never collected, count the miss.
    if (midiZahl > 0)
        ++verpassteAbholungen;
    transportLaeuft = laeuft;
    if (neuBpm > 0 && std::isfinite(neuBpm))
        bpm = neuBpm;
    transportPpq = ppq;
    seitTransport = 0;
}

void K_moffra::setzeSchleife(bool aktiv, double anfang, double ende)
{
    schleifeAnfang = anfang;
    schleifeEnde = ende;
    schleifeAktiv = aktiv && ende > anfang;
}

void K_moffra::ereignis(const NotenEreignis& e)
{
    // Track notes 36..40 in every octave the leader can shift by (-3..3): a pattern device
    // lowers its notes for following instruments, and moffra follows no leader to raise them.
    const int d = (int) e.a - 36;
    const int oktave = d >= 0 ? d / 12 : -((11 - d) / 12);
    const int t = d - 12 * oktave;
    if (e.typ == 1 && t <= 4 && oktave >= -3 && oktave <= 3)
        spur[t].vorhoerStaerke = std::max(1, (int) e.b * 1000 / 127);
}

void K_moffra::allesAus()
{
    stimmen->zuruecksetzen();
    for (auto& v : sampleStimmen)
        v.aktiv = false;
    planer->anhalten();
    notenEndenJetzt();
}

void K_moffra::planerSchlag(int t, int versatz, float staerke, float platz, uint32_t saat, const moffraseq::TrefferWerte* werte)
{
    if (t < 0 || t >= spuren || !hoerbar(t))
        return;
    versatz = std::clamp(versatz, 0, std::max(blockLaenge - 1, 0));
    schlagAusloesen(t, versatz, staerke, platz, saat, werte);
    if (notenEnde[t] > 0)
        midiAnhaengen(0x80, 36 + t, 0, midiZeit + versatz);
    const int vel = std::clamp((int) std::lround(staerke * 127.0f), 1, 127);
    midiAnhaengen(0x90, 36 + t, vel, midiZeit + versatz);
    notenEnde[t] = versatz + notenLaenge;
}

void K_moffra::schlagAusloesen(int t, int versatz, float staerke, float platz, uint32_t saat, const moffraseq::TrefferWerte* werte)
{
    auto& s = spur[t];
    if (!std::isfinite(staerke))
        staerke = 0;
    if (s.choke)
        for (auto& v : sampleStimmen)
            if (v.aktiv && v.spur != t && spur[v.spur].choke && v.ausblenden < 0)
                v.ausblenden = std::max(versatz, 0) + 384;

    float b = std::clamp(s.blend.load(), 0.0f, 1.0f);
    if (!std::isfinite(b))
        b = 0;
    const int k = std::min(s.kitZahl.load(), kitGroesse);
    if (werte)
    {
        b = std::clamp(b + werte->bl, 0.0f, 1.0f);
        if ((werte->sk >= 0 || werte->sw) && b <= 0 && k > 0)
            b = 1;
    }
    const Smp* smp = nullptr;
    if (b > 0)
    {
        int fach = -1;
        if (werte && werte->sk >= 0 && k > 0)
            fach = werte->sk % k;
        else if (werte && werte->sw && k > 0)
            fach = (int) (mischen(werte->ws) % (uint32_t) k);
        else if (s.perHit && k > 0)
            fach = (int) (mischen(saat) % (uint32_t) k);
        if (fach >= 0)
            smp = s.kit[(size_t) fach].load();
        if (smp == nullptr)
            smp = s.smp.load();
        if (smp != nullptr && smp->daten.size() < 2)
            smp = nullptr;
    }
    SchlagWerte sw;
    if (werte)
        sw = { werte->tn, werte->bd, werte->ht, werte->mt, werte->sn, werte->fm, werte->pn };
    if (smp == nullptr)
    {
        stimmen->schlag(t, versatz, staerke, platz, saat, werte ? &sw : nullptr);
        return;
    }
    if (b < 1)
        stimmen->schlag(t, versatz, staerke * std::sqrt(1 - b), platz, saat, werte ? &sw : nullptr);

    int wahl = -1;
    for (int i = 0; i < sampleStimmenZahl && wahl < 0; ++i)
        if (!sampleStimmen[i].aktiv)
            wahl = i;
    if (wahl < 0)
    {
        wahl = 0;
        for (int i = 1; i < sampleStimmenZahl; ++i)
            if (sampleStimmen[i].gespielt > sampleStimmen[wahl].gespielt)
                wahl = i;
    }
    SampleStimme& v = sampleStimmen[wahl];
    const float sp = werte ? werte->sp : 0.0f, dc = werte ? werte->dc : 0.0f, pn = werte ? werte->pn : 0.0f;
    const float u = std::clamp(s.stune + 0.5f * sp, 0.0f, 1.0f);
    v.sample = smp;
    v.schritt = std::pow(2.0, (u - 0.5) * 4.0);
    const float d = std::max(std::clamp(s.sdecay + dc, 0.0f, 1.0f), 0.01f);
    v.maxLaenge = d < 1 ? d * smp->dauer / v.schritt * 48000.0 : 0.0;
    v.gain = std::sqrt(b) * staerke * 0.70710677f * pegelKurve(s.level);
    const float q = std::clamp(panPosition(s.pan) + pn, -1.0f, 1.0f);
    if (q == 0)
        v.gainL = v.gainR = 1;
    else
    {
        v.gainL = (float) (std::sqrt(2.0) * std::cos((q + 1) * pi / 4));
        v.gainR = (float) (std::sqrt(2.0) * std::sin((q + 1) * pi / 4));
    }
    v.pos = 0;
    v.gespielt = 0;
    v.verzoegerung = std::max(versatz, 0);
    v.spur = t;
    v.ausblenden = -1;
    v.aktiv = true;
}

VYX_KLONE void K_moffra::sampleStimmenRechnen(float* l, float* r, int n)
{
    for (auto& v : sampleStimmen)
    {
        if (!v.aktiv)
            continue;
        const float* s = v.sample->daten.data();
        const double laenge = (double) v.sample->daten.size();
        int i = 0;
        if (v.verzoegerung > 0)
        {
            i = std::min(v.verzoegerung, n);
            v.verzoegerung -= i;
        }
        // At full gain (no fade by length or by choke yet) the voice only reads and adds.
        if (v.ausblenden < 0)
        {
            const bool begrenzt = v.maxLaenge > 0;
            const double schwelle = 0.6 * v.maxLaenge;
            const float g = v.gain, gL = v.gainL, gR = v.gainR;
            const double schritt = v.schritt;
            double pos = v.pos, gespielt = v.gespielt;
            // Four samples a step while all four lie inside the sample and before the fade:
            // the positions are added one by one as below, the rest runs in lanes.
            using D4 = double __attribute__((vector_size(32)));
            using F4 = float __attribute__((vector_size(16)));
            using I4 = int __attribute__((vector_size(16)));
            for (; i + 4 <= n; i += 4)
            {
                const double p1 = pos + schritt, p2 = p1 + schritt, p3 = p2 + schritt;
                if (p3 + 1 >= laenge || (begrenzt && gespielt + 3 > schwelle))
                    break;
                const D4 p = { pos, p1, p2, p3 };
                const I4 j = __builtin_convertvector(p, I4);
                const F4 t = __builtin_convertvector(p - __builtin_convertvector(j, D4), F4);
                const F4 a = { s[j[0]], s[j[1]], s[j[2]], s[j[3]] };
                const F4 b = { s[j[0] + 1], s[j[1] + 1], s[j[2] + 1], s[j[3] + 1] };
                const F4 x = (a + t * (b - a)) * g;
                F4 li, ri;
                std::memcpy(&li, l + i, sizeof li);
                std::memcpy(&ri, r + i, sizeof ri);
                li += x * gL;
                ri += x * gR;
                std::memcpy(l + i, &li, sizeof li);
                std::memcpy(r + i, &ri, sizeof ri);
                pos = p3 + schritt;
                gespielt += 4;
            }
            for (; i < n; ++i)
            {
                if (pos + 1 >= laenge)
                {
                    v.aktiv = false;
                    break;
                }
                if (begrenzt && gespielt > schwelle)
                    break;
                const int j = (int) pos;
                const float x = (s[j] + (float) (pos - j) * (s[j + 1] - s[j])) * g;
                l[i] += x * gL;
                r[i] += x * gR;
                pos += schritt;
                gespielt += 1;
            }
            v.pos = pos;
            v.gespielt = gespielt;
            if (!v.aktiv)
                continue;
        }
        for (; i < n; ++i)
        {
            if (v.pos + 1 >= laenge)
            {
                v.aktiv = false;
                break;
            }
            float g = v.gain;
            if (v.maxLaenge > 0)
            {
                if (v.gespielt >= v.maxLaenge)
                {
                    v.aktiv = false;
                    break;
                }
                if (v.gespielt > 0.6 * v.maxLaenge)
                    g *= (float) ((v.maxLaenge - v.gespielt) / (0.4 * v.maxLaenge));
            }
            if (v.ausblenden >= 0)
            {
                if (v.ausblenden <= 384)
                    g *= v.ausblenden / 384.0f;
                if (--v.ausblenden <= 0)
                {
                    v.aktiv = false;
                    break;
                }
            }
            const int j = (int) v.pos;
            const float x = (s[j] + (float) (v.pos - j) * (s[j + 1] - s[j])) * g;
            l[i] += x * v.gainL;
            r[i] += x * v.gainR;
            v.pos += v.schritt;
            v.gespielt += 1;
        }
    }
}

void K_moffra::rechne(float* links, float* rechts, int n)
{
    vyxquib::DenormalSperre sperre;
    if (verpassteAbholungen >= 2)
    {
        // Nobody collects this kernel's MIDI: drop what piled up.
        midiZahl = 0;
        midiZeit = 0;
        verpassteAbholungen = 0;
    }
    if (!transportLaeuft)
        notenEndenJetzt();
    if (klaengeGeaendert.exchange(false))
        klaengeAnwenden();
    const int maske = stummMaske.exchange(0);
    for (int t = 0; t < spuren; ++t)
        if (maske & (1 << t))
        {
            stimmen->abwuergen(t, 0);
            for (auto& v : sampleStimmen)
                if (v.aktiv && v.spur == t && v.ausblenden < 0)
                    v.ausblenden = 384;
            if (notenEnde[t] > 0)
            {
                midiAnhaengen(0x80, 36 + t, 0, midiZeit);
                notenEnde[t] = 0;
            }
        }
    for (int t = 0; t < spuren; ++t)
    {
        const int v = spur[t].vorhoerStaerke.exchange(0);
        if (v > 0)
        {
            vorhoerSaat += 0x9E3779B1u;
            schlagAusloesen(t, 0, v / 1000.0f, 0.5f, vorhoerSaat, nullptr);
        }
    }
    while (true)
    {
        auto& e = vorhoerRing[vorhoerLese & 15];
        if (e.bereit.load() != 1)
            break;
        if (e.spur >= 0 && e.spur < spuren)
            schlagAusloesen(e.spur, 0, e.staerke, e.platz, e.saat, e.hatWerte ? &e.werte : nullptr);
        e.bereit = 0;
        ++vorhoerLese;
    }

    blockLaenge = n;
    double p = transportPpq + bpm * seitTransport / 2880000.0;
    // A host block that holds more than one render piece runs on past the loop's end: the
    // later pieces start where the loop took the earlier ones.
    if (schleifeAktiv && transportPpq >= schleifeAnfang && transportPpq < schleifeEnde && p >= schleifeEnde)
        p = schleifeAnfang + std::fmod(p - schleifeAnfang, schleifeEnde - schleifeAnfang);
    planer->planeBlock(p, bpm, bpm, n, 48000, transportLaeuft, schleifeAktiv ? schleifeAnfang : 0.0,
                       schleifeAktiv ? schleifeEnde : 0.0, *this);

    for (int t = 0; t < spuren; ++t)
    {
        int& rest = notenEnde[t];
        if (rest <= 0)
            continue;
        if (rest <= n)
        {
            midiAnhaengen(0x80, 36 + t, 0, midiZeit + std::max(0, rest - 1));
            rest = 0;
        }
        else
            rest -= n;
    }
    midiZeit = std::min(midiZeit + n, midiZeitMax);
    seitTransport += n;
    stimmen->rendern(links, rechts, n);
    sampleStimmenRechnen(links, rechts, n);
}

int K_moffra::midiAbholen(KernEreignis* ziel, int max, int n)
{
    const int k = std::clamp(std::min(max, midiZahl), 0, maxMidi);
    for (int i = 0; i < k; ++i)
    {
        ziel[i] = midiAus[i];
        ziel[i].versatz = midiZeit > 0 ? (int) std::clamp((int64_t) midiAus[i].versatz * n / midiZeit, (int64_t) 0,
                                                          (int64_t) std::max(n - 1, 0))
                                       : 0;
    }
    midiZahl = 0;
    midiZeit = 0;
    verpassteAbholungen = 0;
    return k;
}

} // namespace vyxvst
