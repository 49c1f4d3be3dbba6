#include "PurloSatz.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include "PurloSatzDatei.h"

namespace vyxquib
{

double pegelGain(double l)
{
    if (!(l < 0.0)) return 1.0;
    const double d = std::clamp(-11.86 - l, -12.0, 12.0);
    return std::pow(10.0, d / 20.0);
}

template <class Filter>
void TonIndex::bauen(const PurloTon* t, int n, Filter&& filter)
{
    int32_t zahl[128] = {};
    for (int i = 0; i < n; ++i)
        if (t[i].note >= 0 && t[i].note < 128 && filter(i)) ++zahl[t[i].note];
    anfang[0] = 0;
    for (int q = 0; q < 128; ++q) anfang[q + 1] = anfang[q] + zahl[q];
    toene.assign((size_t) anfang[128], 0);
    int32_t stelle[128];
    std::copy(anfang, anfang + 128, stelle);
    for (int i = 0; i < n; ++i)
        if (t[i].note >= 0 && t[i].note < 128 && filter(i)) toene[(size_t) stelle[t[i].note]++] = (int16_t) i;
    noten.clear();
    for (int q = 0; q < 128; ++q)
        if (zahl[q] > 0) noten.push_back(q);
}

void TonIndex::bauen(const PurloTon* t, int n)
{
    bauen(t, n, [](int) { return true; });
}

void TonIndex::bauenGruppe(const PurloTon* t, int n, int g, const std::vector<uint8_t>& konsGruppe)
{
    bauen(t, n, [&](int i) { return g == 0 || ((size_t) i < konsGruppe.size() && konsGruppe[(size_t) i] == g - 1); });
}

void TastenKarte::bauen(TastenKarte& k, const SatzBeschreibung& b, int32_t& tastenZahl)
{
    k = TastenKarte {};
    k.beschreibung = &b;
    std::fill(std::begin(k.naechste), std::end(k.naechste), (int16_t) -1);
    for (int i = 0; i < b.tastenZahl; ++i)
    {
        const auto& e = b.tasten[i];
        if (e.taste < 0 || e.taste > 127) continue;
        k.belegt[e.taste] = 1;
        k.note[e.taste] = e.note;
        k.versatz[e.taste] = e.versatz;
    }
    tastenZahl = 0;
    for (int t = 0; t < 128; ++t) tastenZahl += k.belegt[t];
    for (int t = 0; t < 128; ++t)
    {
        int beste = -1;
        for (int m = 0; m < 128; ++m)
            if (k.belegt[m] && (beste < 0 || std::abs(t - m) < std::abs(t - beste))) beste = m;
        k.naechste[t] = (int16_t) beste;
    }
    TonIndex idx;
    idx.bauen(b.toene, b.tonZahl);
    std::copy(idx.anfang, idx.anfang + 129, k.anfang);
    k.tonListe = std::move(idx.toene);
    bool gueltig = b.saengerZahl >= 1 && b.saengerZahl <= 128;
    for (int i = 0; gueltig && i < b.tonZahl; ++i)
        gueltig = b.toene[i].saenger >= 0 && b.toene[i].saenger < b.saengerZahl;
    k.saengerGueltig = gueltig;
    k.satzGain = pegelGain(b.zielRmsDbfs);
    if (gueltig)
        for (int g = 0; g < b.gruppenZahl; ++g)
            for (int j = 0; j < b.gruppen[g].anzahl; ++j)
            {
                const int i = b.gruppen[g].ids[j];
                if (i < 0 || i > 127) continue;
                k.saengerGain[i] = pegelGain(b.gruppen[g].zielRmsDbfs);
                k.hatSaengerGain[i] = 1;
            }
}

const WerkTabellen& werkTabellen()
{
    static const WerkTabellen tabellen = [] {
        WerkTabellen w;
        for (int i = 0; i < 9; ++i) TastenKarte::bauen(w.karten[i], werkBeschreibung(i), w.tastenZahl[i]);
        const SatzBeschreibung& s = werkBeschreibung(8);
        for (int g = 0; g < 2; ++g)
        {
            bool inGruppe[128] = {};
            if (g < s.gruppenZahl)
                for (int j = 0; j < s.gruppen[g].anzahl; ++j)
                    if (s.gruppen[g].ids[j] >= 0 && s.gruppen[g].ids[j] < 128) inGruppe[s.gruppen[g].ids[j]] = true;
            w.sprache[g].bauen(s.toene, s.tonZahl, [&](int i) {
                const int sg = s.toene[i].saenger;
                return sg >= 0 && sg < 128 && inGruppe[sg];
            });
        }
        w.sprache[2].bauen(s.toene, s.tonZahl);
        return w;
    }();
    return tabellen;
}

PurloSatz* satzBauen(int platz, const std::string& name, const SatzDaten& d, const float* audio, int64_t frames)
{
    auto* s = new PurloSatz;
    s->platz = platz;
    s->name = !name.empty() ? name : (platz < 4 ? "User" : "Cons");
    // The loader converts every file to 48 kHz, so positions written at another rate move too.
    const double f = d.abtastrate > 0 ? 48000.0 / d.abtastrate : 1.0;
    const auto skaliert = [&](int64_t v) { return (int64_t) std::floor((double) v * f); };
    for (const auto& t : d.toene)
    {
        PurloTon p {};
        p.note = t.note;
        int64_t a = skaliert(t.anfang), l = std::max<int64_t>(skaliert(t.laenge), 1);
        a = std::clamp<int64_t>(a, 0, std::max<int64_t>(frames - 1, 0));
        l = std::clamp<int64_t>(l, 1, std::max<int64_t>(frames - a, 1));
        p.anfang = (int32_t) a;
        p.laenge = (int32_t) l;
        p.schleifenStart = (int32_t) std::min<int64_t>(skaliert(t.schleifenStart), 2000000000);
        p.periode = t.periode * f;
        p.vokal = (uint8_t) (t.vokal & 0xFF);
        p.saenger = (int16_t) (t.saenger & 0xFFFF);
        s->toene.push_back(p);
        s->konsGruppe.push_back(t.klasse >= 0 && t.klasse <= 3 ? (uint8_t) t.klasse : (uint8_t) 255);
    }
    for (const auto& e : d.noten) s->tasten.push_back({ (int16_t) e.taste, (int16_t) e.note, (int16_t) e.versatz });
    s->saengerNamen = d.saenger;
    for (const auto& n : s->saengerNamen) s->saengerZeiger.push_back(n.c_str());
    for (const auto& t : d.teile)
    {
        std::vector<int16_t> ids;
        for (int32_t i : t.saenger) ids.push_back((int16_t) i);
        s->gruppenIds.push_back(std::move(ids));
        s->gruppenNamen.push_back(t.name);
    }
    for (size_t g = 0; g < d.teile.size(); ++g)
        s->gruppen.push_back({ s->gruppenNamen[g].c_str(), (int32_t) s->gruppenIds[g].size(), s->gruppenIds[g].data(),
                               d.teile[g].zielRmsDbfs });
    s->beschreibung = { s->name.c_str(), frames, 48000, (int32_t) s->toene.size(), s->toene.data(),
                        (int32_t) s->tasten.size(), s->tasten.data(), (int32_t) s->saengerNamen.size(), d.zielRmsDbfs,
                        (int32_t) s->gruppen.size(), s->gruppen.data(),
                        s->saengerZeiger.empty() ? nullptr : s->saengerZeiger.data() };
    TastenKarte::bauen(s->karte, s->beschreibung, s->tastenZahl);
    s->alleToene.bauen(s->toene.data(), (int) s->toene.size());
    for (int g = 0; g < 5; ++g) s->konsIndex[g].bauenGruppe(s->toene.data(), (int) s->toene.size(), g, s->konsGruppe);
    s->audio.assign(audio, audio + frames);
    return s;
}

} // namespace vyxquib
