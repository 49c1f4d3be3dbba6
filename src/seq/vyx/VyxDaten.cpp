/*
 * Builds the JavaScript text that defines the global __SD, from which the main sequencer's script
 * takes presets, scales and initial values. bauen puts the embedded JSON in first and then assigns
 * the parts that come from the C++ tables, so on a clash of keys the tables win. The helpers
 * append to one string by hand, so every comma and brace has to balance or the script text no
 * longer parses.
 */
#include "VyxDaten.h"

#include <algorithm>
#include <cmath>

#include "VyxParameter.h"
#include "modul/JsonText.h"
#include "script/EingebetteteSkripte.h"
#include "skalen/SkalenTabelle.h"

namespace vyxvst
{
namespace
{
namespace json = vyxquib::json;

// Scales per category in table order; the table lists the categories one after another.
constexpr int katGroessen[] = {64, 39, 11, 30, 25, 33, 5, 1, 6, 181, 14};

// Compares index with the running end of each category: 103 is not below 64 or 103 but is below
// 114, so it gives 2. The sizes add up to 409, and an index past that falls into the last
// category.
int kategorieVon(int index)
{
    int bis = 0;
    for (int k = 0; k < static_cast<int>(std::size(katGroessen)); ++k)
        if (index < (bis += katGroessen[k]))
            return k;
    return static_cast<int>(std::size(katGroessen)) - 1;
}

// Designed unfamiliarity 4..100: how far the steps lie from 12-tone keys, how far the
// period is from the octave and how crowded the scale is.
int fremdheit(const SkalenEintrag& s)
{
    double abweichung = 0.0;
    for (int i = 0; i < s.stufenZahl; ++i)
    {
        const double c = s.stufenCent[i];
        abweichung = std::max(abweichung, std::fabs(c - 100.0 * std::round(c / 100.0)));
    }
    // Seven steps with one at 350 cents lie 50 off the nearest hundred, so 4 + 60 = 64; a period
    // away from 1200 makes that 104, which the clamp cuts to 100.
    double w = 4.0 + abweichung * 1.2 + std::max(0, s.stufenZahl - 8) * 1.5;
    if (std::fabs(s.periodeCent - 1200.0f) > 0.5f)
        w += 40.0;
    return static_cast<int>(std::clamp(std::round(w), 4.0, 100.0));
}

void skalenAnhaengen(std::string& t)
{
    t += "{\"namen\":[";
    for (int i = 0; i < skalenAnzahl; ++i)
    {
        if (i)
            t += ',';
        json::text(t, skalenTabelle[i].name);
    }
    t += "],\"katVon\":[";
    for (int i = 0; i < skalenAnzahl; ++i)
    {
        if (i)
            t += ',';
        json::ganz(t, kategorieVon(i));
    }
    t += "],\"wVon\":[";
    for (int i = 0; i < skalenAnzahl; ++i)
    {
        if (i)
            t += ',';
        json::ganz(t, fremdheit(skalenTabelle[i]));
    }
    t += ']';
    for (int i = 0; i < skalenAnzahl; ++i)
    {
        const SkalenEintrag& s = skalenTabelle[i];
        t += ",\"" + std::to_string(i) + "\":{\"n\":";
        json::text(t, s.name);
        t += ",\"b\":";
        const std::string b = std::to_string(s.stufenZahl) + " steps, period "
                              + std::to_string(static_cast<int>(std::lround(s.periodeCent))) + " cents";
        json::text(t, b);
        // Steps above the root with the period last, as the engine reads them.
        t += ",\"c\":[";
        for (int k = 1; k < s.stufenZahl; ++k)
        {
            json::zahl(t, s.stufenCent[k], 3);
            t += ',';
        }
        json::zahl(t, s.periodeCent, 3);
        t += "]}";
    }
    t += '}';
}

void werteAnhaengen(std::string& t, bool mitOktave)
{
    t += '{';
    bool erstes = true;
    for (const auto& z : vyxParameterTabelle())
    {
        if (!mitOktave && z.id == "vyx_device_octave")
            continue;
        // A flag and not the row index decides about the comma, because the octave row may be
        // skipped.
        if (!erstes)
            t += ',';
        erstes = false;
        json::text(t, z.id);
        t += ':';
        json::zahl(t, z.init);
    }
    t += '}';
}

std::string bauen()
{
    const std::string_view daten = eingebettetesSkript("/vyx/vyx_daten.json");
    std::string t = "var __SD = ";
    // With no embedded text an empty object keeps the assignment valid, and the || {} defaults
    // below then create the missing members.
    t.append(daten.empty() ? std::string_view("{}") : daten);
    t += ";\n__SD.skalen = __SD.skalen || {};\n(function(s){for (var k in s) __SD.skalen[k] = s[k];})(";
    skalenAnhaengen(t);
    t += ");\n__SD.presets = __SD.presets || {};\n__SD.init = ";
    werteAnhaengen(t, true);
    t += ";\n__SD.presets.std = ";
    werteAnhaengen(t, false);
    t += ";\n";
    return t;
}
} // namespace

int vyxSkalenKategorie(int skala) { return kategorieVon(skala); }

const std::string& vyxDatenSkript()
{
    static const std::string text = bauen();
    return text;
}

} // namespace vyxvst
