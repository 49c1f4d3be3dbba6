/*
 * Turns a compiled-in list of drum sounds into table rows and answers lookups over them. The list
 * is expanded into full KlangSatz records on the first call of klangTabelle(), with fixed values
 * for the fields a row does not carry. Lookups by id search the source list directly, and since
 * the rows are built in the same order, an index from there fits the table. The page's list
 * combines each row with the drum kind derived from its id.
 */
#include "KlangTabelle.h"

#include <cstdio>
#include <vector>
#include "modul/JsonText.h"

namespace moffra
{
namespace
{
struct Quelle
{
    const char* id;
    const char* name;
    const char* gruppe;
    int modell;
    float werte[10];   // tune, body, hit, material, snap, level, metal drive, scatter, spacing, form
    uint32_t saat;
};

constexpr Quelle quellen[] = {
#include "KlangTabelle.inc"
};
// The loops run up to klangZahl, so adding or removing a row means changing that constant too.
static_assert(std::size(quellen) == klangZahl);

std::vector<KlangZeile> bauen()
{
    std::vector<KlangZeile> z;
    for (const auto& q : quellen)
    {
        KlangSatz k;
        k.modell = q.modell;
        k.tune = q.werte[0];
        k.body = q.werte[1];
        k.hit = q.werte[2];
        k.material = q.werte[3];
        k.snap = q.werte[4];
        k.level = q.werte[5];
        k.metallTrieb = q.werte[6];
        k.metallStreuung = q.werte[7];
        k.metallAbstand = q.werte[8];
        k.form = q.werte[9];
        k.saat = q.saat;
        k.frequenz = 0;
        k.sampleGewicht = 1;
        k.anregungsAbzug = 0;
        k.pan = 0;
        k.couple = 1;
        k.chokeGruppe = -1;
        k.frei = 0.5f;
        z.push_back({ q.id, q.name, k, q.gruppe });
    }
    return z;
}
} // namespace

const KlangZeile* klangTabelle()
{
    // The vector never changes after it is built, so the returned pointer stays valid while the
    // program runs.
    static const std::vector<KlangZeile> tabelle = bauen();
    return tabelle.data();
}

int klangIndex(std::string_view id)
{
    for (int i = 0; i < klangZahl; ++i)
        if (id == quellen[i].id)
            return i;
    return -1;
}

int trommelArt(std::string_view id)
{
    // The first match wins, so order matters: "ohat" must precede "hat", which it contains, or
    // open hats would get kind 3.
    static const struct { const char* wort; int art; } regeln[] = {
        { "ohat", 4 }, { "hat_offen", 4 }, { "hat", 3 }, { "kick", 0 }, { "snare", 1 }, { "clap", 2 }, { "ride", 5 },
        { "becken", 5 }, { "shaker", 8 }, { "tom", 6 }, { "membran", 6 }, { "floeten", 6 }, { "holz", 6 } };
    for (const auto& r : regeln)
        if (id.find(r.wort) != std::string_view::npos)
            return r.art;
    return 7;
}

std::string klangListeJson()
{
    std::string s = "[";
    const KlangZeile* t = klangTabelle();
    for (int i = 0; i < klangZahl; ++i)
    {
        const auto& z = t[i];
        s += i ? ",{\"id\":\"" : "{\"id\":\"";
        // Ids, names and groups go in unescaped, so the list must not contain quotes or
        // backslashes.
        s += z.id;
        s += "\",\"name\":\"";
        s += z.name;
        s += "\",\"group\":\"";
        s += z.gruppe;
        s += "\",\"ct\":";
        vyxquib::json::ganz(s, trommelArt(z.id));
        const struct { const char* n; float v; } werte[] = { { "tune", z.satz.tune }, { "body", z.satz.body }, { "hit", z.satz.hit },
                                                             { "material", z.satz.material }, { "snap", z.satz.snap }, { "form", z.satz.form } };
        for (const auto& w : werte)
        {
            s += ",\"";
            s += w.n;
            s += "\":";
            vyxquib::json::fest(s, w.v, 4);
        }
        s += '}';
    }
    return s + "]";
}

} // namespace moffra
