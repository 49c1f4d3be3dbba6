#include "SeqProfilLeser.h"

#include <charconv>
#include <cmath>
#include <cstdio>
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

// A text as a script string literal.
std::string jsText(const std::string& t)
{
    std::string aus = "\"";
    for (const char c : t)
    {
        if (c == '"' || c == '\\')
            aus += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
        {
            char puffer[8];
            std::snprintf(puffer, sizeof puffer, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            aus += puffer;
            continue;
        }
        aus += c;
    }
    return aus + "\"";
}

// A number as a script literal that reads back as the same value.
std::string zahlText(double x)
{
    if (!std::isfinite(x))
        return "0";
    char puffer[64];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, x);
    return std::string(puffer, r.ptr);
}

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

void seitenWorteLesen(SeqProfil& profil, std::string_view werteSkript, std::string_view vorspann)
{
    if (werteSkript.empty() || profil.parameter.empty())
        return;
    TemporaererKontext t;
    if (t.gruppe == nullptr)
        return;
    JSContextGroupSetExecutionTimeLimit(t.gruppe, profilZeitGrenze, nullptr, nullptr);
    t.kontext = std::make_unique<JsKontext>(t.gruppe, 502, 3, 0);
    JsKontext& k = *t.kontext;
    // The page's table registers itself on the browser's window.
    static constexpr char fenster[] = "var window = globalThis;";
    k.laden(fenster, sizeof fenster - 1, "window");
    if (!vorspann.empty())
        k.laden(vorspann.data(), vorspann.size(), "werte.js prelude");
    if (!k.laden(werteSkript.data(), werteSkript.size(), "werte.js"))
        return;
    // One line per row: its unit, then its words, separated by tabs. The row goes in as the
    // page receives it: the range of its host parameter, whole or not.
    std::string zeilen = "[";
    for (const SeqParameter& p : profil.parameter)
    {
        const float mn = static_cast<float>(p.min);
        float mx = static_cast<float>(p.max);
        if (!(mx > mn))
            mx = mn + 1.0f;
        zeilen += "{id:" + jsText(p.id) + ",min:" + zahlText(mn) + ",max:" + zahlText(mx) + ",typ:" + (p.ganzzahlig ? "1" : "0") + "},";
    }
    zeilen += "]";
    // The program names as the page's head lists them: a row that chooses a program reads as them.
    std::string programme = "[";
    for (const std::string& n : profil.programme)
        programme += jsText(n) + ",";
    programme += "]";
    const std::string antwort = k.auswerten(("(function(z,pr){return z.map(function(p){var w=VyxSeqWerte.wie(" + jsText(profil.kennung)
                                             + ",p,pr);return [w.einheit||''].concat(w.auswahl||[]).join('\\t');}).join('\\n');})("
                                             + zeilen + "," + programme + ")").c_str());
    const auto zeilenText = teilen(antwort, '\n');
    if (zeilenText.size() != profil.parameter.size())
        return;
    for (size_t i = 0; i < zeilenText.size(); ++i)
    {
        const auto felder = teilen(zeilenText[i], '\t');
        SeqParameter& p = profil.parameter[i];
        p.einheit = std::string(felder[0]);
        p.auswahl.assign(felder.begin() + 1, felder.end());
    }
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
