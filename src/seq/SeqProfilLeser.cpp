#include "SeqProfilLeser.h"

#include <cmath>
#include <memory>

#include "SeqText.h"
#include "script/JsKontext.h"
#include "script/jsersatz.h"

namespace vyxvst
{
namespace
{
constexpr double profilZeitGrenze = 1.5;   // CPU seconds per outermost call

std::vector<std::string_view> teilen(std::string_view text, char trenner)
{
    std::vector<std::string_view> teile;
    size_t anfang = 0;
    while (true)
    {
        const size_t ende = text.find(trenner, anfang);
        teile.push_back(text.substr(anfang, ende == std::string_view::npos ? std::string_view::npos : ende - anfang));
        if (ende == std::string_view::npos)
            break;
        anfang = ende + 1;
    }
    return teile;
}

bool fastGanz(double x) { return std::fabs(x - std::round(x)) < 1e-9; }

// Releases the temporary context before its group.
struct TemporaererKontext
{
    JSContextGroupRef gruppe = JSContextGroupCreate();
    std::unique_ptr<JsKontext> kontext;
    ~TemporaererKontext()
    {
        kontext.reset();
        if (gruppe)
            JSContextGroupRelease(gruppe);
    }
};
} // namespace

std::vector<SeqParameter> parameterZeilen(std::string_view text)
{
    std::vector<SeqParameter> zeilen;
    for (std::string_view zeile : teilen(text, '\n'))
    {
        if (zeile.empty())
            continue;
        const auto felder = teilen(zeile, '\t');
        if (felder.size() < 5)
            continue;
        SeqParameter p;
        p.id = std::string(felder[0]);
        p.name = std::string(felder[1]);
        p.min = fuehrendeZahl(felder[2]);
        p.max = fuehrendeZahl(felder[3]);
        p.init = fuehrendeZahl(felder[4]);
        p.ganzzahlig = fastGanz(p.min) && fastGanz(p.max) && fastGanz(p.init);
        p.gruppe = parameterGruppe(p.id);
        zeilen.push_back(std::move(p));
    }
    return zeilen;
}

std::vector<std::string> programmZeilen(std::string_view text)
{
    std::vector<std::string> namen;
    for (std::string_view zeile : teilen(text, '\n'))
        if (!zeile.empty())
            namen.emplace_back(zeile);
    return namen;
}

SeqProfil baueProfilAus(const ProfilSkripte& s, const char* kennung, const char* anzeigeName)
{
    SeqProfil profil;
    profil.kennung = kennung != nullptr ? kennung : "";
    profil.anzeigeName = anzeigeName != nullptr ? anzeigeName : "";
    profil.grundSenden = true;

    TemporaererKontext t;
    if (t.gruppe == nullptr)
        return profil;
    JSContextGroupSetExecutionTimeLimit(t.gruppe, profilZeitGrenze, nullptr, nullptr);
    t.kontext = std::make_unique<JsKontext>(t.gruppe, 501, 3, 0);
    JsKontext& k = *t.kontext;

    if (!s.shim.empty())
        k.laden(s.shim.data(), s.shim.size(), "shim.js");
    k.setzeZahl("__rs", 1.0);
    if (!s.vorspann.empty())
        k.laden(s.vorspann.data(), s.vorspann.size(), (s.quellName + " prelude").c_str());
    if (!s.skript.empty())   // a load error does not stop the reader
        k.laden(s.skript.data(), s.skript.size(), s.quellName.c_str());

    const char* tabelle = s.pdefTabelle
                              ? "PDEF.map(function(q){return [q.k,q.n,q.mn,q.mx,q.d].join('\\t');}).join('\\n')"
                              : "PARAMS.map(function(q){return [q.id,q.name,q.min,q.max,q.init].join('\\t');}).join('\\n')";
    profil.parameter = parameterZeilen(k.auswerten(tabelle));
    if (!s.programmAusdruck.empty())
        profil.programme = programmZeilen(k.auswerten(s.programmAusdruck.c_str()));
    return profil;
}

} // namespace vyxvst
