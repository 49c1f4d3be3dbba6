// The leader state chunk: magic, version 3 written, versions 1 to 3 read. Every count,
// index and range is checked on load; a group that does not pass keeps its defaults.
#include "TessickProcessor.h"

#include <algorithm>
#include <cmath>

#include "LeiterZustand.h"
#include "skalen/SkalenTabelle.h"

namespace vyxvst
{

namespace
{
constexpr int32_t magie = 0x56595843; // 'VYXC'
constexpr size_t songTextMax = 400000;

float endlich(float v) { return std::isfinite(v) ? v : 0.0f; }

// Cut to at most max code points without splitting a sequence; bytes that are no valid
// UTF-8 make the text unusable.
bool utf8Kappen(std::string& t, size_t max)
{
    size_t i = 0, zeichen = 0;
    while (i < t.size())
    {
        const auto c = static_cast<unsigned char>(t[i]);
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > t.size())
            return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80)
                return false;
        if (zeichen == max)
        {
            t.resize(i);
            return true;
        }
        i += len;
        ++zeichen;
    }
    return true;
}

void normiertSetzen(juce::RangedAudioParameter* p, float v)
{
    // Outside input: a NaN or a value outside 0..1 must not reach the parameter.
    p->setValue(std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : p->getDefaultValue());
}
} // namespace

void TessickProcessor::getStateInformation(juce::MemoryBlock& ziel)
{
    ZustandSchreiber w;
    w.ganz(magie);
    w.ganz(3);
    for (auto* p : {static_cast<juce::RangedAudioParameter*>(pKanal), static_cast<juce::RangedAudioParameter*>(pGrundton),
                    static_cast<juce::RangedAudioParameter*>(pSkala), static_cast<juce::RangedAudioParameter*>(pA4),
                    static_cast<juce::RangedAudioParameter*>(pAkkorde)})
        w.reell(p->getValue());
    w.ganz(mtsAn.load() ? 1 : 0);
    const auto liste = abschnitteHolen();
    const int n = static_cast<int>(std::min<size_t>(liste.size(), abschnittMax));
    w.ganz(n);
    for (int i = 0; i < n; ++i)
    {
        const Abschnitt& a = liste[static_cast<size_t>(i)];
        for (int32_t v : {a.takt, a.grundton, a.skala, a.stufe, a.akkordArt})
            w.ganz(v);
    }
    w.ganz(editorGroesse.load());
    w.text(songTextHolen());
    w.ganz(pMidiKanal->getIndex());
    w.ganz(pOktave->get());
    w.ganz(pLoop->get() ? 1 : 0);
    w.ganz(pLoopStart->get());
    w.ganz(pLoopEnde->get());
    w.ganz(pOverride->getIndex());
    w.ganz(pMosAn->get() ? 1 : 0);
    w.reell(pMosGen->get());
    w.reell(pMosBend->get());
    w.ganz(pMosGroesse->get());
    w.ganz(pMosModus->get());
    w.reell(pMosPeriode->get());
    w.reell(pMosGleiten->get());
    int32_t block[diamantBlockWerte];
    diamantSchreiben(diamantEinstellungHolen(), block);
    w.ganz(diamantTag);
    for (int32_t v : block)
        w.ganz(v);
    TonnetzPlan plan = tonnetzPlanHolen();
    plan.an = pTonnetz->get();
    w.text(tonnetzPlanText(plan));
    w.reell(pStaffel->get());
    w.ganz(pStaffelOrd->getIndex());
    for (auto* g : pGewicht)
        w.reell(g->get());
    ziel.replaceAll(w.daten().data(), w.daten().size());
}

void TessickProcessor::setStateInformation(const void* daten, int groesse)
{
    if (daten == nullptr || groesse < 8)
        return;
    ZustandLeser l(daten, static_cast<size_t>(groesse));
    if (l.ganz() != magie)
        return;
    const int32_t v = l.ganz();
    if (v < 1 || v > 3)
        return;

    const float normiert[5] = {l.reell(), l.reell(), l.reell(), l.reell(), l.reell()};
    normiertSetzen(pKanal, normiert[0]);
    normiertSetzen(pGrundton, normiert[1]);
    normiertSetzen(pSkala, normiert[2]);
    normiertSetzen(pA4, normiert[3]);
    normiertSetzen(pAkkorde, normiert[4]);
    mtsAn.store(l.ganz() != 0);

    const int n = std::clamp(l.ganz(), 0, abschnittMax);
    std::vector<Abschnitt> liste;
    liste.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n && l.hatRest(); ++i)
    {
        Abschnitt a;
        a.takt = l.ganz();
        a.grundton = l.ganz();
        a.skala = l.ganz();
        a.stufe = l.ganz();
        a.akkordArt = l.ganz();
        liste.push_back(a);
    }
    abschnitteSetzen(std::move(liste));

    if (v >= 2 && l.hatRest())
    {
        const int32_t zoom = l.ganz();
        if (zoom == 75 || zoom == 100 || zoom == 125 || zoom == 150)
            editorGroesse.store(zoom);
    }
    int32_t oktave = 0, loop = 0, loopStart = 1, loopEnde = 4, override_ = 0;
    if (v == 3)
    {
        if (l.hatRest())
        {
            std::string text = l.text();
            if (utf8Kappen(text, songTextMax))
                songTextSetzen(std::move(text));
        }
        if (l.hatRest())
        {
            const int32_t k = l.ganz();
            if (k >= 0 && k <= 15)
                *pMidiKanal = k;
        }
        if (l.hatRest())
            oktave = l.ganz();
        if (l.hatRest())
        {
            loop = l.ganz();
            if (l.hatRest())
                loopStart = l.ganz();
            if (l.hatRest())
                loopEnde = l.ganz();
        }
        if (l.hatRest())
            override_ = l.ganz();
    }
    *pOktave = std::clamp(oktave, -3, 3);
    *pLoop = loop != 0;
    *pLoopStart = std::clamp(loopStart, 1, 999);
    *pLoopEnde = std::clamp(loopEnde, 1, 999);
    *pOverride = std::clamp(override_, 0, skalenAnzahl);
    resetRequest.store(true);

    if (v != 3)
        return;
    if (l.rest() >= 28)
    {
        const int32_t an = l.ganz();
        const float gen = endlich(l.reell()), bend = endlich(l.reell());
        const int32_t groesseMos = l.ganz(), modus = l.ganz();
        const float periode = endlich(l.reell()), gleiten = endlich(l.reell());
        *pMosAn = an != 0;
        *pMosGen = std::clamp(gen, 100.0f, 1100.0f);
        *pMosBend = std::clamp(bend, -25.0f, 25.0f);
        *pMosGroesse = std::clamp(groesseMos, 2, 72);
        *pMosModus = std::clamp(modus, 0, 71);
        *pMosPeriode = std::clamp(periode, 600.0f, 2400.0f);
        *pMosGleiten = std::clamp(gleiten, 0.0f, 2000.0f);
    }
    if (l.rest() >= 180)
    {
        const int32_t tag = l.ganz();
        int32_t block[diamantBlockWerte];
        for (auto& b : block)
            b = l.ganz();
        DiamantEinstellung d;
        if (tag == diamantTag && diamantLesen(block, diamantBlockWerte, d))
        {
            *pDiaAn = d.on;
            *pDiaLimit = diamantIndexVonLimit(d.limit);
            *pDiaAchse = static_cast<int>(d.axis);
            *pDiaReihe = static_cast<int>(d.row);
            *pDiaSpalte = static_cast<int>(d.col);
            *pDiaSpanne = std::clamp(d.span, 0, 2);
            *pDiaLage = std::clamp(d.voicing, 0, 2);
            *pDiaTakte = diamantIndexVonTakte(d.bars);
            {
                SperreHalten halten(zustandsSperre);
                rautenZahl = std::clamp(d.zellenZahl, 0, diamantZellenMax);
                std::copy(std::begin(d.zellen), std::end(d.zellen), std::begin(rautenZellen));
            }
            abschnittGeneration.fetch_add(1);
        }
    }
    if (l.rest() >= 4)
    {
        TonnetzPlan plan;
        if (tonnetzPlanLesen(l.text(), plan))
        {
            {
                SperreHalten halten(zustandsSperre);
                tonnetzPlan = plan;
            }
            *pTonnetz = plan.an;
            abschnittGeneration.fetch_add(1);
        }
    }
    if (l.rest() >= 32)
    {
        const float staffel = endlich(l.reell());
        const int32_t ord = l.ganz();
        *pStaffel = std::clamp(staffel, 0.0f, 16.0f);
        *pStaffelOrd = std::clamp(ord, 0, 4);
        for (auto* g : pGewicht)
            *g = std::clamp(endlich(l.reell()), 0.0f, 1.0f);
    }
    abschnittGeneration.fetch_add(1);
}

} // namespace vyxvst
