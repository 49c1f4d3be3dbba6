/*
 * Forwards parameters and scales to the DSP object and describes its state as JSON text for a
 * display. Next to the DSP it keeps two copies of its own, the parameter values and the last scale
 * applied, and the text is built from these together with the status values read from the DSP.
 * Scales from both setters pass through one function, which updates DSP and copy together.
 */
#include "K_nebbin.h"
#include "modul/JsonText.h"
#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstring>
#include "effekt1/gemeinsam/FolgeSkala.h"
#include "modul/SkalaForm.h"
#include "NebbinSkalen.h"

namespace vyxvst
{

K_nebbin::K_nebbin() : KernEffektT<vyxquib::NebbinEffekt>(std::make_unique<vyxquib::Nebbin>())
{
    // Fills only the copy, so the display has a scale to show before any setter has run.
    merkeSkala(60, FolgeSkala::stufenCent, FolgeSkala::stufenZahl, FolgeSkala::periodeCent);
    idxSkala = dsp->paramIndex("skala");
    idxGrundton = dsp->paramIndex("grundton");
    idxFolgen = dsp->paramIndex("folgen");
}

void K_nebbin::setzeParam(int index, float wert)
{
    dsp->setzeParam(index, wert);
    // Higher indices still reach the DSP, they are just not mirrored.
    if (index >= 0 && index < 16) paramSpiegel[index] = wert;
}

// Switching off hands the DSP an empty scale and leaves the remembered one as it was.
void K_nebbin::setzeFolgeGrundton(bool folgen, int grundton)
{
    if (folgen)
        skalaAnwenden(grundton + 60, FolgeSkala::stufenCent, FolgeSkala::stufenZahl, FolgeSkala::periodeCent, FolgeSkala::a4Hz);
    else
        dsp->setzeSkala(0, nullptr, -1, 0.0);
}

void K_nebbin::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
{
    skalaAnwenden(grundtonNote, stufenCent, stufenZahl, periodeCent, a4Hz);
}

void K_nebbin::skalaAnwenden(int grundtonNote, const float* cent, int anzahl, float periode, double a4Hz)
{
    // An empty scale changes neither the DSP nor the copy.
    if (!cent || anzahl <= 0) return;
    if (!(periode > 1.0f)) periode = 1200.0f;   // NaN too; the status shows it so
    float werte[128];
    const int n = vyxquib::leiterStufenOhneGrund(cent, anzahl, periode, werte, 128);
    const double versatz = vyxquib::a4VersatzCent(a4Hz);
    dsp->setzeSkala(grundtonNote, werte, n, versatz);
    // Keeps the steps as they came in, not the converted ones; the display filters them itself.
    merkeSkala(grundtonNote, cent, anzahl, periode);
}

void K_nebbin::merkeSkala(int grundtonNote, const float* cent, int anzahl, float periode)
{
    const int n = std::clamp(anzahl, 0, 128);
    for (int i = 0; i < n; ++i) merkCent[i] = cent[i];
    merkAnzahl = n;
    merkGrundton = grundtonNote;
    merkPeriode = periode > 1.0f ? periode : 1200.0f;
}

std::string K_nebbin::anzeigeJson()
{
    int32_t roh[vyxquib::Nebbin::statusZahl] = {};
    float status[vyxquib::Nebbin::statusZahl] = {};
    const int n = dsp->anzeigeWerte(roh, vyxquib::Nebbin::statusZahl);
    // The integers carry float bit patterns, so they are copied bytewise, not converted; entries
    // not delivered stay 0.
    std::memcpy(status, roh, sizeof(float) * (size_t) std::clamp(n, 0, vyxquib::Nebbin::statusZahl));

    float stufen[128];
    int stufenZahl = 0;
    int grundton = 60;
    float periode = 1200.0f;
    const bool folgt = idxFolgen >= 0 && idxFolgen < 16 && paramSpiegel[idxFolgen] >= 0.5f;
    if (folgt || idxSkala < 0)
    {
        grundton = merkGrundton;
        periode = merkPeriode;
        // Drops steps within half a cent of the root or the period: of 0, 700 and 1200 with period
        // 1200 only 700 stays.
        for (int i = 0; i < merkAnzahl; ++i)
            if (merkCent[i] > 0.5f && merkCent[i] < periode - 0.5f) stufen[stufenZahl++] = merkCent[i];
    }
    else
    {
        const float s = idxSkala < 16 ? paramSpiegel[idxSkala] : 0.0f;
        const float g = (idxGrundton >= 0 && idxGrundton < 16) ? paramSpiegel[idxGrundton] : 0.0f;
        // Rounds by adding a half and truncating, 2.6 to 3; the limits keep the cast within int,
        // and NaN has to be caught first because clamp lets it through.
        const int zeile = std::isfinite(s) ? (int) std::clamp(s + 0.5f, -1.0f, 1000.0f) : -1;
        grundton = idxGrundton < 0 ? 60 : 60 + (std::isfinite(g) ? (int) std::clamp(g + 0.5f, -1000.0f, 1000.0f) : 0);
        int anzahl = 0;
        const float* c = vyxquib::NebbinSkalen::cent(zeile, &anzahl);
        if (c && anzahl > 0)
        {
            // A row's last entry is its period, so the loop stops before it.
            periode = c[anzahl - 1];
            for (int i = 0; i < anzahl - 1 && stufenZahl < 128; ++i)
                if (c[i] > 0.5f) stufen[stufenZahl++] = c[i];
        }
    }

    std::string t;
    t.reserve(3600);
    auto haenge = [&](int stellen, double v) { vyxquib::json::fest(t, v, stellen); };
    t += "{\"l\":[";
    // Triples fill status 1 to 192, the fourth values 193 to 256.
    for (int i = 0; i < 64; ++i)
    {
        if (i > 0) t += ',';
        haenge(1, status[1 + 3 * i]);
        t += ',';
        haenge(5, status[2 + 3 * i]);
        t += ',';
        haenge(1, status[3 + 3 * i]);
        t += ',';
        haenge(1, status[193 + i]);
    }
    t += "],\"fr\":";
    t += status[257] > 0.5f ? "1" : "0";
    t += ",\"akt\":";
    haenge(3, status[258]);
    t += ",\"ip\":";
    haenge(2, status[356]);
    t += ",\"wp\":";
    haenge(2, status[357]);
    t += ",\"per\":";
    haenge(1, periode);
    t += ",\"root\":";
    // Relative to note 60: 67 is written as 7.
    t += std::to_string(grundton - 60);
    t += ",\"st\":[";
    for (int i = 0; i < stufenZahl; ++i)
    {
        if (i > 0) t += ',';
        haenge(1, stufen[i]);
    }
    t += "]}";
    return t;
}

} // namespace vyxvst
