// Factory presets, posted parameter sets with their glide over bars, and undo.
#include "GrebbinImpl.h"
#include "GrebbinPresetTabelle.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace grebbin
{
namespace
{
// A set covers rows 0 to 404, up to and including gTuning. The rows from nAuto on, among them all
// locks and the preview rows, can't be changed by a set.
constexpr int satzZahl = 405;

struct Paar { int index; float wert; };

// A parsed preset: a value for each row of the set, plus the pairs written separately after it.
struct Gelesen
{
    float werte[satzZahl];
    std::vector<Paar> paare;
};

// Expands the wildcards of one "id=value" token into its parameter indices.
void ziele(const std::string& id, std::vector<int>& aus)
{
    // The zone wildcard is resolved first and each result goes through this function again, so
    // "a*_s*_pos" yields 4 times 8, that is 32 indices.
    if (id.size() > 2 && id[0] == 'a' && id[1] == '*')
    {
        for (int z = 0; z < 4; ++z)
            ziele("a" + std::to_string(z) + id.substr(2), aus);
        return;
    }
    if (const auto st = id.find("_s*_"); st != std::string::npos)
    {
        for (int s = 1; s <= 8; ++s)
            ziele(id.substr(0, st) + "_s" + std::to_string(s) + "_" + id.substr(st + 4), aus);
        return;
    }
    // An id that isn't in the table is dropped silently.
    const int i = indexVon(id.c_str());
    if (i >= 0)
        aus.push_back(i);
}

// Splits the text at blanks into id and value. Null text gives an empty list and a token without
// "=" is skipped. Values are not limited to the row's range here.
std::vector<Paar> lesen(const char* text)
{
    std::vector<Paar> aus;
    std::istringstream ein(text ? text : "");
    std::string wort;
    while (ein >> wort)
    {
        const auto gleich = wort.find('=');
        if (gleich == std::string::npos)
            continue;
        std::vector<int> idx;
        ziele(wort.substr(0, gleich), idx);
        const float v = std::strtof(wort.c_str() + gleich + 1, nullptr);
        for (int i : idx)
            aus.push_back({ i, v });
    }
    return aus;
}

// Parses all presets on the first call and keeps them, so later loads only read.
const std::vector<Gelesen>& gelesen()
{
    static const std::vector<Gelesen> alle = [] {
        std::vector<Gelesen> v(presetZahl);
        for (int r = 0; r < presetZahl; ++r)
        {
            // Starting from the defaults means a preset also resets the rows it doesn't mention.
            for (int i = 0; i < satzZahl; ++i)
                v[size_t(r)].werte[i] = zeile(i).standard;
            // Pairs apply in text order, so the later one wins: "a*_vol=50 a1_vol=70" leaves zone
            // B at 70. The index check keeps writes inside the array of 405.
            for (const Paar& p : lesen(presetZeilen[r].werte))
                if (p.index < satzZahl)
                    v[size_t(r)].werte[p.index] = p.wert;
            v[size_t(r)].paare = lesen(presetZeilen[r].paare);
        }
        return v;
    }();
    return alle;
}

// Tells whether a set must leave row i alone. Locks are read from w, which callers fill with the
// current values, so the user's present locks count and not those of a preset.
bool ausgenommen(int i, const float* w)
{
    return i == gVol || i == gTasten || i == gGleiten || i == gNolm || i == gTuning || i >= satzZahl || istGesperrt(i, w);
}
} // namespace

int GrebbinImpl::presetAnzahl() { return presetZahl; }

// The pointer refers to one buffer per thread, so the next call on the same thread overwrites it.
// The row must be 0 to 89, as it isn't checked here.
const GrebbinPresetTexte* GrebbinImpl::presetTexte(int row)
{
    thread_local GrebbinPresetTexte t;
    const PresetZeile& z = presetZeilen[row];
    t = { z.nameDe, z.nameEn, "", z.beschreibungEn };
    return &t;
}

void GrebbinImpl::presetLaden(int row)
{
    if (row < 0 || row >= presetZahl)
        return;
    const Gelesen& g = gelesen()[size_t(row)];
    float jetzt[paramZahl];
    alleWerte(jetzt);
    float w[paramZahl] = {};
    bool m[paramZahl] = {};
    for (int i = 0; i < satzZahl; ++i)
    {
        m[i] = !ausgenommen(i, jetzt);
        w[i] = g.werte[i];
    }
    // Posting with true saves the present values for undo before anything changes.
    satzPosten(w, m, true);
    // These pairs are written at once, without glide, mask or lock check.
    for (const Paar& p : g.paare)
        pSetzen(p.index, p.wert);
}

// Swaps the current values with the saved ones, so a second call brings back what the first one
// undid.
void GrebbinImpl::rueckgaengig()
{
    if (!undoGueltig)
        return;
    float jetzt[paramZahl];
    alleWerte(jetzt);
    float w[paramZahl];
    bool m[paramZahl] = {};
    for (int i = 0; i < paramZahl; ++i)
    {
        // The saved values have to be copied out before the buffer is overwritten below.
        w[i] = undo[i];
        m[i] = !ausgenommen(i, jetzt);
    }
    std::copy(jetzt, jetzt + paramZahl, undo);
    satzPosten(w, m, false);
}

// Writes the masked rows at once, or hands them to the audio block as a glide when the clock runs
// and a glide length is set.
void GrebbinImpl::satzPosten(const float* w, const bool* maske, bool merken)
{
    if (merken)
    {
        alleWerte(undo);
        undoGueltig = true;
    }
    const float gf = p(gGleiten);
    const double gl = std::isfinite(gf) ? std::clamp(std::floor(double(gf) + 0.5), 0.0, 8.0) : 0.0;
    // 768 ticks are one bar of four quarters at 192 ticks each; a setting of 2 gives 1536.
    const int64_t gleitTicks = std::llround(gl * 768.0);
    // Set on both paths, so that blockBeginn can drop an older glide when this set is written
    // directly.
    satzGepostet.store(true);
    if (uhrLaeuft.load() && gleitTicks > 0)
    {
        // The counter is odd while satz is being written and even once it is complete. This needs
        // one poster at a time, as two overlapping posts would make it even in the middle of a
        // write.
        satzZaehler.fetch_add(1, std::memory_order_acq_rel);
        alleWerte(satz.alt);
        for (int i = 0; i < paramZahl; ++i)
        {
            satz.neu[i] = i < satzZahl ? w[i] : 0.0f;
            satz.maske[i] = i < satzZahl && maske[i];
        }
        satz.gleitTicks = gleitTicks;
        satzZaehler.fetch_add(1, std::memory_order_release);
        return;
    }
    for (int i = 0; i < satzZahl; ++i)
        if (maske[i])
            pSetzen(i, w[i]);
}

// Takes over a posted glide without waiting: it copies the set and accepts the copy only if the
// counter was even and didn't move meanwhile.
void GrebbinImpl::satzUebernehmen()
{
    const uint32_t c = satzZaehler.load(std::memory_order_acquire);
    if ((c & 1u) != 0 || c == satzAngewandt)
        return;
    satzKopie = satz;
    std::atomic_thread_fence(std::memory_order_acquire);
    if (satzZaehler.load(std::memory_order_relaxed) != c)
        return;   // torn: taken at a later block
    satzAngewandt = c;
    // A glide still running lands on its targets first; otherwise rows the new set doesn't touch
    // would stay halfway.
    if (gleitet)
        gleitenBeenden();
    gleitet = true;
    gleitLaenge = satzKopie.gleitTicks;
    gleitGestartet = true;
    // The tick is -1 while the clock stands, hence the lower bound of 0.
    gleitStart = gleitLetzter = std::max<int64_t>(aktuellerTick, 0);
    for (int i = 0; i < paramZahl; ++i)
    {
        gleitStetigF[i] = gleitSchalter[i] = false;
        if (satzKopie.maske[i] && satzKopie.alt[i] != satzKopie.neu[i])
        {
            gleitVon[i] = satzKopie.alt[i];
            gleitZiel[i] = satzKopie.neu[i];
            (gleitetStetig(i) ? gleitStetigF : gleitSchalter)[i] = true;
        }
    }
}

// Moves the gliding rows along a straight line to tick t.
void GrebbinImpl::gleitSchritt(int64_t t)
{
    if (!gleitet)
        return;
    const int64_t d = t - gleitStart;
    // Writes at most once every 24 ticks, an eighth of a quarter note, except that the end is
    // acted on as soon as it is reached.
    if (!(d >= (gleitLetzter - gleitStart) + 24 || d >= gleitLaenge))
        return;
    gleitLetzter = t;
    if (d >= gleitLaenge)
    {
        gleitenBeenden();
        return;
    }
    const double f = double(d) / double(gleitLaenge);
    for (int i = 0; i < paramZahl; ++i)
        if (gleitStetigF[i])
        {
            double v = gleitVon[i] + f * (double(gleitZiel[i]) - gleitVon[i]);
            // Rows of a kind other than 0 take whole numbers. Volume going from 80 to 40 over 768
            // ticks is 78.75 at tick 24 and is written as 79.
            if (paramArt(i) != 0)
                v = std::floor(v + 0.5);
            pSetzen(i, float(v));
        }
}

// Writes the exact targets, which for the switching rows is their first and only change in the
// glide.
void GrebbinImpl::gleitenBeenden()
{
    gleitet = false;
    for (int i = 0; i < paramZahl; ++i)
        if (gleitStetigF[i] || gleitSchalter[i])
            pSetzen(i, gleitZiel[i]);
}

} // namespace grebbin
