// The leader state chunk: magic, version 3 written, versions 1 to 3 read. The whole chunk
// is read and checked before anything changes: a chunk cut inside a field or a group is
// refused and leaves the leader as it was. Every count, index and range is checked; a
// group whose values do not pass keeps what it had.
#include "TessickProcessor.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "LeiterZustand.h"
#include "host/BinaerLeser.h"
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
    // Outside input: a value outside 0..1 is clamped; one that is no number carries
    // nothing, and the parameter keeps its own.
    if (std::isfinite(v))
        p->setValue(std::clamp(v, 0.0f, 1.0f));
}

// Everything a chunk carries, as read; nothing of it is checked for range yet.
struct Gelesen
{
    int32_t version = 0;
    float normiert[5] {};
    bool mts = false;
    std::vector<Abschnitt> abschnitte;
    int32_t zoom = 0;
    bool mitSong = false;
    std::string song;
    int32_t midiKanal = -1;
    int32_t oktave = 0, loop = 0, loopStart = 1, loopEnde = 4, override_ = 0;
    bool mitMos = false;
    int32_t mosAn = 0, mosGroesse = 0, mosModus = 0;
    float mosGen = 0, mosBend = 0, mosPeriode = 0, mosGleiten = 0;
    bool mitDiamant = false;
    int32_t diamantMarke = 0;
    int32_t diamant[diamantBlockWerte] {};
    bool mitTonnetz = false;
    std::string tonnetz;
    bool mitStaffel = false;
    float staffel = 0;
    int32_t staffelOrd = 0;
    float gewichte[6] {};
};

// Reads a whole chunk; false for one that is foreign, of another version or cut short.
bool chunkLesen(const void* daten, int groesse, Gelesen& g)
{
    if (daten == nullptr || groesse < 8)
        return false;
    BinaerLeser in(daten, groesse);
    const auto ganz = [&in](int32_t& ziel) { return in.ganzesInt32(ziel); };
    const auto reell = [&in](float& ziel)
    {
        int32_t bits = 0;
        if (!in.ganzesInt32(bits))
            return false;
        ziel = std::bit_cast<float>(bits);
        return true;
    };
    int32_t kopf = 0, mts = 0, n = 0;
    if (!ganz(kopf) || kopf != magie || !ganz(g.version) || g.version < 1 || g.version > 3)
        return false;
    for (float& v : g.normiert)
        if (!reell(v))
            return false;
    if (!ganz(mts) || !ganz(n))
        return false;
    g.mts = mts != 0;
    // A count beyond the limit reads the limit's sections and takes what follows as the next fields.
    g.abschnitte.resize(static_cast<size_t>(std::clamp(n, 0, abschnittMax)));
    for (Abschnitt& a : g.abschnitte)
        for (int32_t* feld : {&a.takt, &a.grundton, &a.skala, &a.stufe, &a.akkordArt})
            if (!ganz(*feld))
                return false;
    if (g.version >= 2 && !in.erschoepft() && !ganz(g.zoom))
        return false;
    if (g.version < 3)
        return true;

    // Older builds ended their chunk after any of the fields from the song text to the
    // override, or after a whole group; a field or group begun and not finished is a cut.
    if (in.erschoepft())
        return true;
    if (!in.ganzerText(g.song))
        return false;
    g.mitSong = true;
    for (int32_t* feld : {&g.midiKanal, &g.oktave, &g.loop, &g.loopStart, &g.loopEnde, &g.override_})
    {
        if (in.erschoepft())
            return true;
        if (!ganz(*feld))
            return false;
    }
    if (in.erschoepft())
        return true;
    g.mitMos = ganz(g.mosAn) && reell(g.mosGen) && reell(g.mosBend) && ganz(g.mosGroesse) && ganz(g.mosModus)
               && reell(g.mosPeriode) && reell(g.mosGleiten);
    if (!g.mitMos)
        return false;
    if (in.erschoepft())
        return true;
    g.mitDiamant = ganz(g.diamantMarke);
    for (int32_t& b : g.diamant)
        g.mitDiamant = g.mitDiamant && ganz(b);
    if (!g.mitDiamant)
        return false;
    if (in.erschoepft())
        return true;
    if (!in.ganzerText(g.tonnetz))
        return false;
    g.mitTonnetz = true;
    if (in.erschoepft())
        return true;
    g.mitStaffel = reell(g.staffel) && ganz(g.staffelOrd);
    for (float& w : g.gewichte)
        g.mitStaffel = g.mitStaffel && reell(w);
    return g.mitStaffel;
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
    Gelesen g;
    if (!chunkLesen(daten, groesse, g))
        return;

    juce::RangedAudioParameter* normiert[5] = {pKanal, pGrundton, pSkala, pA4, pAkkorde};
    for (int i = 0; i < 5; ++i)
        normiertSetzen(normiert[i], g.normiert[i]);
    mtsAn.store(g.mts);
    if (g.zoom == 75 || g.zoom == 100 || g.zoom == 125 || g.zoom == 150)
        editorGroesse.store(g.zoom);
    const bool mitSong = g.mitSong && utf8Kappen(g.song, songTextMax);
    if (g.midiKanal >= 0 && g.midiKanal <= 15)
        *pMidiKanal = g.midiKanal;
    *pOktave = std::clamp(g.oktave, -3, 3);
    *pLoop = g.loop != 0;
    *pLoopStart = std::clamp(g.loopStart, 1, 999);
    *pLoopEnde = std::clamp(g.loopEnde, 1, 999);
    *pOverride = std::clamp(g.override_, 0, skalenAnzahl);
    resetRequest.store(true);

    if (g.mitMos)
    {
        *pMosAn = g.mosAn != 0;
        *pMosGen = std::clamp(endlich(g.mosGen), 100.0f, 1100.0f);
        *pMosBend = std::clamp(endlich(g.mosBend), -25.0f, 25.0f);
        *pMosGroesse = std::clamp(g.mosGroesse, 2, 72);
        *pMosModus = std::clamp(g.mosModus, 0, 71);
        *pMosPeriode = std::clamp(endlich(g.mosPeriode), 600.0f, 2400.0f);
        *pMosGleiten = std::clamp(endlich(g.mosGleiten), 0.0f, 2000.0f);
    }
    DiamantEinstellung d;
    const bool mitDiamant = g.mitDiamant && g.diamantMarke == diamantTag && diamantLesen(g.diamant, diamantBlockWerte, d);
    if (mitDiamant)
    {
        *pDiaAn = d.on;
        *pDiaLimit = diamantIndexVonLimit(d.limit);
        *pDiaAchse = static_cast<int>(d.axis);
        *pDiaReihe = static_cast<int>(d.row);
        *pDiaSpalte = static_cast<int>(d.col);
        *pDiaSpanne = std::clamp(d.span, 0, 2);
        *pDiaLage = std::clamp(d.voicing, 0, 2);
        *pDiaTakte = diamantIndexVonTakte(d.bars);
    }
    TonnetzPlan plan;
    const bool mitTonnetz = g.mitTonnetz && tonnetzPlanLesen(g.tonnetz, plan);
    if (mitTonnetz)
        *pTonnetz = plan.an;
    if (g.mitStaffel)
    {
        *pStaffel = std::clamp(endlich(g.staffel), 0.0f, 16.0f);
        *pStaffelOrd = std::clamp(g.staffelOrd, 0, 4);
        for (int i = 0; i < 6; ++i)
            *pGewicht[i] = std::clamp(endlich(g.gewichte[i]), 0.0f, 1.0f);
    }

    // The lists the audio block stages change under one hold, so no block takes the new
    // sections with the old cells or plan.
    abschnitteOrdnen(g.abschnitte);
    {
        SperreHalten halten(zustandsSperre);
        abschnittListe.assign(g.abschnitte.begin(), g.abschnitte.end()); // capacity reserved: no growth
        if (mitSong)
            songText.swap(g.song);
        if (mitDiamant)
        {
            rautenZahl = std::clamp(d.zellenZahl, 0, diamantZellenMax);
            std::copy(std::begin(d.zellen), std::end(d.zellen), std::begin(rautenZellen));
        }
        if (mitTonnetz)
            tonnetzPlan = plan;
    }
    // One step for the section list, one for each group that changed the harmony and one
    // for the end of a version-3 load, as each of them used to bump it on its own.
    abschnittGeneration.fetch_add(1 + (mitDiamant ? 1 : 0) + (mitTonnetz ? 1 : 0) + (g.version == 3 ? 1 : 0));
}

} // namespace vyxvst
