// The audio block of the vocal engine: parameter application, rerolls, transport, timers
// and note events cut into sub-blocks, the per-sample sum of the banks through the reverb
// and the output stage, and the status published after the block.
#include "Purlo.h"

#include <algorithm>
#include <cmath>
#include "modul/DenormalSperre.h"

namespace vyxquib
{

uint32_t purloZufallSchritt();

namespace
{
bool skaliert(int i)
{
    switch (i)
    {
    case pSustain: case pReso: case pEnvamt: case pSize: case pDamp: case pMix: case pScatter: case pSloppy: case pBlend:
    case pSpan: case pJump: case pSstart: case pRev: case pDrop: case pLvl: case pLdepth: case pLspread: case pSpmix:
        return true;
    default: return false;
    }
}
} // namespace

int Purlo::wirksam(int i) const
{
    const int c = rund(a(i));
    return c == 4 ? 0 : c;
}

void Purlo::ereignis(const NotenEreignis& e, int versatz)
{
    if (schlangeZahl >= 1024) return;
    const int64_t faellig = uhr + std::max(versatz, 0);
    int stelle = schlangeZahl;
    while (stelle > 0 && schlange[stelle - 1].faellig > faellig)
    {
        schlange[stelle] = schlange[stelle - 1];
        --stelle;
    }
    schlange[stelle] = { faellig, e };
    ++schlangeZahl;
}

void Purlo::bankEinstellen(int welche)
{
    const auto s = [this](int i) { return skaliert(i) ? a(i) / 100.0 : a(i); };
    if (welche == 0)
        for (int b = 0; b < 2; ++b)
        {
            auto& k = *banken[b];
            k.attack = s(pAttack);
            k.decay = s(pDecay);
            k.sustain = s(pSustain);
            k.release = s(pRelease);
            k.ftype = s(pFtype);
            k.cutoff = s(pCutoff);
            k.reso = s(pReso);
            k.envamt = s(pEnvamt);
        }
    auto& sp = *banken[2];
    const bool filt = a(pSpfilt) >= 0.5;
    sp.ftype = filt ? s(pFtype) : 0.0;
    sp.cutoff = filt ? s(pCutoff) : 20000.0;
    sp.reso = filt ? s(pReso) : 0.0;
    sp.envamt = filt ? s(pEnvamt) : 0.0;
    const bool lang = a(pSpdecay) >= 10000.0;
    sp.decay = lang ? 100.0 : a(pSpdecay);
    sp.sustain = lang ? 1.0 : 0.0;
    sp.release = a(pSprelease);
}

void Purlo::paramAnwenden(int i, double x)
{
    const double alt = aktiv[i];
    aktiv[i] = x;
    const bool geaendert = rund(alt) != rund(x);
    switch (i)
    {
    case pAttack: case pDecay: case pSustain: case pRelease: case pFtype: case pCutoff: case pReso: case pEnvamt:
    case pSpfilt: case pSpdecay: case pSprelease:
        if (spielbereit) bankEinstellen(i == pSpfilt || i == pSpdecay || i == pSprelease ? 1 : 0);
        break;
    case pSize: case pDamp: case pPredelay: case pMix:
        if (spielbereit) hall->setzeRaum(a(pSize), a(pDamp), a(pPredelay), a(pMix));
        break;
    case pVol:
        if (spielbereit) zielDb = x;
        break;
    case pSatz:
        if (geaendert)
        {
            schichtWechseln(0);
            schichtWechseln(1);
            schichtWechseln(2);
            probeGeaendert.store(1);
        }
        break;
    case pSetb:
        if (geaendert)
        {
            schichtWechseln(1);
            probeGeaendert.store(1);
        }
        break;
    case pBlend:
        if (x > 0 && !(alt > 0)) schichtWechseln(1);
        probeGeaendert.store(1);
        break;
    case pSpmix:
        if (x > 0 && !(alt > 0)) schichtWechseln(2);
        taktStarten();
        probeGeaendert.store(1);
        break;
    case pSpsrc: case pSpcons:
        if (geaendert)
        {
            schichtWechseln(2);
            probeGeaendert.store(1);
        }
        break;
    case pSeed:
        if (geaendert)
        {
            for (auto& l : schichten) l->folgenBereit = 0;
            probeGeaendert.store(1);
        }
        break;
    case pScatter: case pSmode: probeGeaendert.store(1); break;
    case pVowel: case pWalk: case pLdepth:
        if (i == pLdepth) taktStarten();
        wanderZaehler = -1;
        if (vokalLfoAktiv()) taktStarten();
        else vokalAnzeige.store(-1.0f);
        break;
    case pLrate: case pLsync: lfoNeuAnkern(); break;
    case pSprate: case pSpsync: taktStarten(); break;
    default: break;
    }
}

void Purlo::ersterBlock()
{
    ersterBlockFertig = 1;
    for (int i = 0; i < purloParamZahl; ++i)
    {
        angewandt[i] = werte[i].load(std::memory_order_relaxed);
        aktiv[i] = angewandt[i];
    }
    rerollGesehen = rerollZaehler.load();
    banken[2]->attack = 3.0;
    bankEinstellen(0);
    hall->festeWerte();
    hall->setzeRaum(a(pSize), a(pDamp), a(pPredelay), a(pMix));
    zielDb = a(pVol);
    spielbereit = 1;
    lfoNeuAnkern();
    schichtBelegen(0);
    if (a(pBlend) > 0 && wirksam(pSetb) != wirksam(pSatz)) schichtBelegen(1);
    if (a(pSpmix) > 0) schichtBelegen(2);
    if (vokalLfoAktiv() || (a(pSpmix) > 0 && gehaltenZahl > 0)) taktStarten();
    probeGeaendert.store(1);
}

void Purlo::zeitpunkteAbarbeiten()
{
    const auto faellig = [this](int t) {
        if (zeitpunkt[t] >= 0 && zeitpunkt[t] <= uhr)
        {
            zeitpunkt[t] = -1;
            return true;
        }
        return false;
    };
    if (faellig(0)) aufschubPruefen();
    for (int k = 0; k < 3; ++k)
        if (faellig(1 + k)) schichtBelegen(k);
    if (faellig(4)) takt();
    if (faellig(5)) ruhePruefen();
    while (schlangeZahl > 0 && schlange[0].faellig <= uhr)
    {
        const NotenEreignis e = schlange[0].e;
        for (int i = 1; i < schlangeZahl; ++i) schlange[i - 1] = schlange[i];
        --schlangeZahl;
        if (e.typ == 0) noteAus(e.a);
        else noteAn(e.a, e.b);
    }
}

void Purlo::rechne(float* links, float* rechts, int n)
{
    DenormalSperre sperre;
    for (int k = 0; k < 9; ++k) fachBlock[k] = fach[k].load();
    if (!ersterBlockFertig) ersterBlock();
    for (int i = 0; i < purloParamZahl; ++i)
    {
        const float w = werte[i].load(std::memory_order_relaxed);
        if (i == pReroll)
        {
            angewandt[i] = w;
            aktiv[i] = w;
            continue;
        }
        if (!(w == angewandt[i]))
        {
            angewandt[i] = w;
            paramAnwenden(i, w);
        }
    }
    while (rerollGesehen != rerollZaehler.load())
    {
        ++rerollGesehen;
        const uint32_t x = purloZufallSchritt();
        const double neu = (double) (x % 999u + 1u);
        const double alt = aktiv[pSeed];
        werte[pSeed].store((float) neu, std::memory_order_relaxed);
        angewandt[pSeed] = (float) neu;
        aktiv[pSeed] = neu;
        if (rund(alt) != rund(neu))
            for (auto& l : schichten) l->folgenBereit = 0;
        probeGeaendert.store(1);
    }
    schichtenPruefen();
    if (tempo > 0 && tempo != letztesTempo)
    {
        letztesTempo = tempo;
        lfoNeuAnkern();
    }
    if (laeuft >= 0)
    {
        if (letzterLaeuft >= 0 && laeuft != letzterLaeuft && rund(a(pLock)) == 1)
        {
            notenZahl = 0;
            std::fill(std::begin(stromBereit), std::end(stromBereit), (uint8_t) 0);
            for (auto& l : schichten)
            {
                std::fill(l->zyklus.get(), l->zyklus.get() + 66688, (int16_t) 0);
                std::fill(l->zuletzt.get(), l->zuletzt.get() + 66688, (int16_t) 0);
            }
            letzterSaenger = -1;
            letzterWanderVokal = 0;
            lfoNeustart();
        }
        letzterLaeuft = laeuft;
    }
    if (allesAusAnfrage.exchange(0))
    {
        schlangeZahl = 0;
        allesLoslassen();
    }
    const int64_t ende = uhr + std::max(n, 0);
    int geschrieben = 0;
    while (uhr < ende)
    {
        quellenSetzen();
        zeitpunkteAbarbeiten();
        int64_t teilEnde = ende;
        for (int64_t t : zeitpunkt)
            if (t > uhr && t < teilEnde) teilEnde = t;
        if (schlangeZahl > 0 && schlange[0].faellig > uhr && schlange[0].faellig < teilEnde) teilEnde = schlange[0].faellig;
        const int laenge = (int) std::max<int64_t>(teilEnde - uhr, 1);
        StimmBankAusgabe ausgabe[3];
        const double g = std::pow(10.0, std::clamp(zielDb, -36.0, 6.0) / 20.0);
        static const double glatt = 1.0 - std::exp(-1.0 / 960.0), loesen = 1.0 - std::exp(-1.0 / 7200.0);
        // The banks render a piece of the chunk at a time, the reverb and output stage follow
        // sample by sample.
        for (int j0 = 0; j0 < laenge && geschrieben < n;)
        {
            const int stueck = std::min({ laenge - j0, n - geschrieben, stueckLaenge });
            for (int k = 0; k < 3; ++k)
            {
                banken[k]->bloecke(bankStueck[k], stueck);
                ausgabe[k] = bankStueck[k][stueck - 1];
            }
            j0 += stueck;
            for (int j = 0; j < stueck; ++j, ++geschrieben)
            {
                const StimmBankAusgabe &a0 = bankStueck[0][j], &a1 = bankStueck[1][j], &a2 = bankStueck[2][j];
                double e[2] = { a0.links + a1.links + a2.links, a0.rechts + a1.rechts + a2.rechts };
                // A non-finite voice sum would stay in the reverb memory for good.
                if (!std::isfinite(e[0]) || !std::isfinite(e[1])) e[0] = e[1] = 0.0;
                double o[2];
                hall->rechneProbe(e, o);
                glattGain += (g - glattGain) * glatt;
                double L = o[0] * glattGain, R = o[1] * glattGain;
                const double p = std::max(std::fabs(L), std::fabs(R));
                const double ziel = p > 0.9441 ? 0.9441 / p : 1.0;
                if (limitGain > ziel) limitGain = ziel;
                else limitGain += (ziel - limitGain) * loesen;
                L *= limitGain;
                R *= limitGain;
                links[geschrieben] = std::isfinite(L) ? (float) L : 0.0f;
                rechts[geschrieben] = std::isfinite(R) ? (float) R : 0.0f;
            }
        }
        uhr += laenge;
        for (int k = 0; k < 3; ++k) schichten[k]->aktivStimmen = ausgabe[k].laufend;
    }
    zustandVeroeffentlichen();
    blockZaehler.fetch_add(1);
}

void Purlo::zustandVeroeffentlichen()
{
    const auto& A = *schichten[0];
    const auto& B = *schichten[1];
    const auto& Sp = *schichten[2];
    if (probeGeaendert.exchange(0))
    {
        tastenAnzeige();
        uint32_t f = 0;
        if (A.zugeordnet) f |= (uint32_t) (A.satzNummer + 1) & 15u;
        if (A.bereit) f |= 1u << 4;
        if (A.saengerGueltig) f |= 1u << 5;
        if (a(pBlend) > 0) f |= 1u << 6;
        if (wirksam(pSatz) == wirksam(pSetb)) f |= 1u << 7;
        if (satzBBereit() & 1) f |= 1u << 8;
        if (a(pSpmix) > 0) f |= 1u << 9;
        if (sprachBereit()) f |= 1u << 10;
        if (a(pScatter) > 0) f |= 1u << 11;
        if (B.zugeordnet) f |= ((uint32_t) (B.satzNummer + 1) & 15u) << 12;
        statusBits.store((statusBits.load() & 0xFFFF0000u) | f);
        uint32_t h = 0;
        if (A.zugeordnet || A.satzCode != -9) h |= (uint32_t) (A.zugeordnet ? A.rueckfall : 0) & 3u;
        if (B.zugeordnet) h |= ((uint32_t) B.rueckfall & 3u) << 2;
        uint32_t hinweis = 0;
        const int quelle = std::clamp(rund(a(pSpsrc)), 0, 4);
        if (quelle == 3 && Sp.rueckfall == 3) hinweis = 3;
        else if (quelle >= 4)
        {
            if (satzCode(2) == 1000) hinweis = 2;
            else if (Sp.satz && rund(a(pSpcons)) >= 1)
            {
                const int g = std::clamp(rund(a(pSpcons)), 0, 4);
                if (Sp.satz->konsIndex[g].toene.empty()) hinweis = 5;
            }
        }
        h |= hinweis << 4;
        h |= (uint32_t) std::clamp(rund(a(pSpcons)), 0, 4) << 7;
        hinweisBits.store(h);
        aktuellerSatzA.store(A.zugeordnet ? A.satzNummer : -1);
    }
    uint64_t m0 = 0, m1 = 0;
    int gehalten = 0;
    for (int k = 0; k < 128; ++k)
        if (gedrueckt[k])
        {
            ++gehalten;
            if (k < 64) m0 |= 1ull << k;
            else m1 |= 1ull << (k - 64);
        }
    gehaltenMaske[0].store(m0);
    gehaltenMaske[1].store(m1);
    gehaltenAnzahlPub.store(gehalten);
    statusBits.store((statusBits.load() & 0xFFFFu) | ((uint32_t) std::min(gehalten, 255) << 16));
    stimmenZahlPub.store(rund(A.aktivStimmen + B.aktivStimmen + Sp.aktivStimmen));
    anzeigeZusatz.store((uint32_t) (satzBBereit() & 1) + (sprachBereit() ? 2u : 0u) + (A.bereit ? 4u : 0u));
    if (!vokalLfoAktiv()) vokalAnzeige.store(-1.0f);
    else if (!taktLaeuft || gehaltenZahl == 0) vokalAnzeige.store((float) anzeigeVokal());
}

void Purlo::tastenAnzeige()
{
    const auto& A = *schichten[0];
    const auto& B = *schichten[1];
    const bool bBereit = satzBBereit() & 1;
    int c = 128, h = -1;
    for (int k = 0; k < 128; ++k)
        if ((A.karte && A.karte->belegt[k]) || (bBereit && B.karte && B.karte->belegt[k]))
        {
            c = std::min(c, k);
            h = std::max(h, k);
        }
    if (h < 0)
    {
        tastenVon.store(0);
        tastenBis.store(-1);
        return;
    }
    const int bis = std::min(h, c + 71);
    const bool streuung = A.saengerGueltig && a(pScatter) > 0;
    const auto abbildung = [](const PurloSchicht& l, int k, uint32_t* vokale) -> uint32_t {
        if (!l.karte || !l.karte->belegt[k]) return 0;
        const int q = l.karte->note[k];
        if (q < 0 || q > 127 || l.karte->anfang[q + 1] == l.karte->anfang[q]) return 0;
        if (vokale)
        {
            const PurloTon* t = l.karte->beschreibung->toene;
            for (int j = l.karte->anfang[q]; j < l.karte->anfang[q + 1]; ++j)
            {
                const int v = t[l.karte->tonListe[(size_t) j]].vokal;
                if (v <= 4) *vokale |= 1u << (2 + v);
            }
        }
        return l.karte->versatz[k] != 0 ? 2u : 1u;
    };
    for (int k = c; k <= bis; ++k)
    {
        uint32_t vokale = 0;
        uint32_t w = abbildung(A, k, &vokale);
        w |= vokale;
        if (streuung)
        {
            uint32_t mark = 0;
            if (rund(a(pSmode)) == 1) mark = 63;
            else if (A.karte)
            {
                auto& l = *schichten[0];
                if (!l.folgenBereit) saengerFolgenBauen(l);
                const int m = A.karte->belegt[k] ? k : A.karte->naechste[k];
                if (m >= 0 && l.saengerZahl[m] > 0) mark = (uint32_t) std::min(l.saengerFolge[m][0] + 1, 62);
            }
            w |= mark << 7;
        }
        if (bBereit) w |= abbildung(B, k, nullptr) << 13;
        const int v = A.karte && A.karte->belegt[k] ? A.karte->versatz[k] : 0;
        w |= (uint32_t) std::clamp(v + 64, 0, 127) << 15;
        tastenWorte[k - c].store((int32_t) w);
    }
    tastenVon.store(c);
    tastenBis.store(bis);
}

} // namespace vyxquib
