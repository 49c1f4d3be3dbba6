/*
 * Turns host changes of rows into further row writes and then has the engine render. Values,
 * presets and saved state come in through the setters, which store them and raise atomic counters.
 * The block call compares those counters with the ones it saw last, takes the new values over and
 * notes which rows the host really moved. Moved macro rows pull their targets along, a moved pad
 * position blends everything between four vertices, and the orbit moves that position by itself.
 * Whatever results is written to the engine and echoed before the block is rendered, so it already
 * counts for that block.
 */
#include "K_stoquin.h"
#include "modul/SkalaForm.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace vyxvst
{
namespace
{
// One line per pad vertex, in the order of the weights in morph: (0,0), (1,0), (0,1), (1,1). The
// first four columns feed the macro rows 42 to 45, the fifth the row pPoints.
constexpr float standardEcken[4][5] = {
    {0.08f, 0.72f, 0.15f, 0.25f, 0.2f},
    {0.95f, 0.66f, 0.4f, 0.3f, 0.9f},
    {0.5f, 0.5f, 0.95f, 0.15f, 0.45f},
    {0.6f, 0.63f, 0.5f, 1.0f, 0.6f},
};

// One row driven by a macro: p is its index, von and bis the normalised values at macro 0 and 1.
// von may lie above bis, as for row 20, which falls from 0.85 to 0.05.
struct Ziel
{
    int p;
    double von, bis;
};
// Four targets per macro, in that target's normalised scale.
constexpr Ziel makroZiele[4][4] = {
    {{1, 0.04, 0.95}, {2, 0.04, 0.85}, {3, 0.25, 1.0}, {35, 0.0, 0.6}},
    {{23, 0.2, 1.0}, {24, 0.05, 0.55}, {21, 0.0, 0.75}, {20, 0.85, 0.05}},
    {{9, 0.0, 0.85}, {10, 0.05, 0.95}, {6, 0.0, 0.9}, {15, 0.0, 0.7}},
    {{18, 0.0, 1.0}, {19, 0.0, 0.85}, {30, 0.15, 1.0}, {31, 0.0, 0.35}},
};
// Pad vertex values (normalised) of the three parameters the pad drives directly.
struct FesteEcken
{
    int p;
    double e[4];
};
// The four values follow the same vertex order as the weights in morph. In the middle of the pad
// row 8 gets (1.0 + 0.55 + 0.75 + 0.7) / 4 = 0.75.
constexpr FesteEcken festeEcken[3] = {
    {8, {1.0, 0.55, 0.75, 0.7}},
    {7, {1.0, 0.0, 0.5, 0.25}},
    {4, {0.3, 0.8, 0.4, 0.6}},
};
constexpr int pPoints = 0, pXyx = 46, pXyy = 47, pOrate = 48, pOrbit = 49;
// Marks a row without an own write awaiting its return. NaN equals nothing, not even itself, so it
// has to be tested with isnan.
constexpr float keinWert = std::numeric_limits<float>::quiet_NaN();

bool leer(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Locale-independent number: sign, digits, fraction, exponent (capped at 999).
bool zahlLesen(const std::string& s, size_t& i, double& aus)
{
    // Reads on a copy of the position; i and aus change only once the whole number has proved
    // valid.
    size_t j = i;
    bool negativ = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) { negativ = s[j] == '-'; ++j; }
    const size_t start = j;
    int ziffern = 0;
    while (j < s.size() && std::isdigit((unsigned char) s[j])) { ++j; ++ziffern; }
    if (j < s.size() && s[j] == '.')
    {
        ++j;
        while (j < s.size() && std::isdigit((unsigned char) s[j])) { ++j; ++ziffern; }
    }
    // Digits count on either side of the point, so "5." and ".5" pass while a lone "." or sign
    // fails.
    if (ziffern == 0) return false;
    double mantisse = 0.0;
    // The sign was taken off before because from_chars accepts no plus, and the fixed format
    // leaves the exponent to the code below.
    const auto r = std::from_chars(s.data() + start, s.data() + j, mantisse, std::chars_format::fixed);
    if (r.ec != std::errc()) return false;
    int exponent = 0;
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E'))
    {
        size_t k = j + 1;
        bool eneg = false;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) { eneg = s[k] == '-'; ++k; }
        int ez = 0;
        while (k < s.size() && std::isdigit((unsigned char) s[k]))
        {
            // The cap keeps a long exponent from overflowing the int. "1e99999" becomes 1e999,
            // which is infinite as a double and is refused by the isfinite test below.
            exponent = std::min(exponent * 10 + (s[k] - '0'), 999);
            ++k; ++ez;
        }
        if (ez == 0) return false;
        if (eneg) exponent = -exponent;
        j = k;
    }
    double v = mantisse * std::pow(10.0, (double) exponent);
    if (negativ) v = -v;
    if (!std::isfinite(v)) return false;
    aus = v;
    i = j;
    return true;
}
} // namespace

K_stoquin::K_stoquin() : KernInstrumentT(vyxquib::stoquinErzeugen())
{
    for (int i = 0; i < zahl; ++i)
    {
        werte[i] = angewandt[i] = dsp->paramInfo(i)->standard;
        aenderungen[i].store(0, std::memory_order_relaxed);
        eigeneWerte[i] = keinWert;
        gesehen[i] = 0;
    }
    std::copy(&standardEcken[0][0], &standardEcken[0][0] + 20, &ecken[0][0]);
}

// Maps a value to 0..1 and is the inverse of wertAus. With a range of 0 to 100 and a skew of 2, 25
// gives 0.25^(1/2) = 0.5, and wertAus turns 0.5 back into 25. An empty range gives 0 instead of a
// division by zero.
double K_stoquin::normal(int p, double v) const
{
    const auto* r = dsp->paramInfo(p);
    const double spanne = (double) r->max - r->min;
    if (!(spanne > 0.0)) return 0.0;
    const double s = r->skew > 0.0f ? r->skew : 1.0;
    return std::pow(std::clamp((v - r->min) / spanne, 0.0, 1.0), 1.0 / s);
}

double K_stoquin::wertAus(int p, double n) const
{
    const auto* r = dsp->paramInfo(p);
    const double s = r->skew > 0.0f ? r->skew : 1.0;
    const double v = r->min + ((double) r->max - r->min) * std::pow(std::clamp(n, 0.0, 1.0), s);
    return std::clamp(v, (double) r->min, (double) r->max);
}

// Decides whether a write is worthwhile: stepped rows must differ as whole numbers, continuous
// ones by at least a thousandth of their normalised range. This keeps tiny moves from flooding the
// host with echoes.
bool K_stoquin::verschieden(int p, double a, double b) const
{
    if (dsp->paramArt(p) != 0) return std::lround(a) != std::lround(b);
    return std::fabs(normal(p, a) - normal(p, b)) >= 0.001;
}

// Besides writing, this remembers the value in eigeneWerte, so that rechne can tell the host's
// echo of it from a move by the user. werte stays as the host last set it.
void K_stoquin::schreibe(int p, double v)
{
    const float w = dsp->paramArt(p) != 0 ? (float) std::round(v) : (float) wertAus(p, normal(p, v));
    angewandt[p] = w;
    eigeneWerte[p] = w;
    dsp->setzeParam(p, w);
    if (parameterEcho) parameterEcho(p, w);
}

void K_stoquin::vorbereiten(int n)
{
    dsp->vorbereiten(n);
    bahnPhase = 0.0;
    bahnZaehler = 0;
}

void K_stoquin::setzeParam(int i, float w)
{
    // NaN has to be stopped here, since clamp would let it through.
    if (i < 0 || i >= zahl || std::isnan(w)) return;
    const auto* r = dsp->paramInfo(i);
    w = std::clamp(w, r->min, r->max);
    werte[i] = w;
    // The value is stored first, then the row's counter and last the total are raised with
    // release. rechne reads them the other way round, so a new total also shows it the new row
    // counter.
    aenderungen[i].fetch_add(1, std::memory_order_release);
    aenderungenGesamt.fetch_add(1, std::memory_order_release);
    dsp->setzeParam(i, w);
}

void K_stoquin::presetGewaehlt(int row)
{
    // The engine's table has no rows beyond its count; reading one would run off it.
    if (row < 0 || row >= dsp->presetAnzahl()) return;
    dsp->presetLaden(row);
    int n = 0;
    // The row counters are left alone on purpose of the preset path: rechne takes the preset over
    // without marking rows, so no macro runs over the preset's own targets.
    const float* w = presetWerte(row, &n);
    for (int i = 0; w && i < std::min(n, zahl); ++i)
        if (std::isfinite(w[i])) werte[i] = w[i];
    // The row number is stored before the counter is raised with release, which is why a relaxed
    // load is enough once rechne has seen the new count.
    presetZeile.store(row, std::memory_order_relaxed);
    presetZaehler.fetch_add(1, std::memory_order_release);
}

// Looks for the key "ecke" and reads four lists of five numbers after it, ignoring the rest of the
// text. Empty text brings back the standard vertices; a missing key or a malformed list leaves the
// present ones.
void K_stoquin::eckenLesen(const std::string& text)
{
    if (text.empty())
    {
        std::copy(&standardEcken[0][0], &standardEcken[0][0] + 20, &ecken[0][0]);
        return;
    }
    size_t i = text.find("\"ecke\"");
    if (i == std::string::npos) return;
    i += 6;
    auto blanks = [&] { while (i < text.size() && leer(text[i])) ++i; };
    auto zeichen = [&](char c) {
        blanks();
        if (i < text.size() && text[i] == c) { ++i; return true; }
        return false;
    };
    if (!zeichen(':') || !zeichen('[')) return;
    // Filled completely before anything is copied, so a list that breaks off halfway cannot leave
    // mixed vertices.
    float neu[4][5];
    for (int e = 0; e < 4; ++e)
    {
        if (e > 0 && !zeichen(',')) return;
        if (!zeichen('[')) return;
        for (int k = 0; k < 5; ++k)
        {
            if (k > 0 && !zeichen(',')) return;
            blanks();
            double v = 0.0;
            if (!zahlLesen(text, i, v)) return;
            neu[e][k] = (float) std::clamp(v, 0.0, 1.0);
        }
        if (!zeichen(']')) return;
    }
    std::copy(&neu[0][0], &neu[0][0] + 20, &ecken[0][0]);
}

void K_stoquin::ladeZustand(const std::string& text)
{
    {
        std::lock_guard<std::mutex> sperre(zustandSperre);
        uiZustand = text;
        eckenLesen(uiZustand);
    }
    // Tells rechne to take over all rows as they stand, without treating them as moves.
    zustandsZaehler.fetch_add(1, std::memory_order_release);
}

// Replaces the text and the vertices like ladeZustand but raises no counter, so the rows are not
// taken over anew. The new vertices show at the next morph.
void K_stoquin::extra(const std::string& name, const std::string& wert)
{
    if (name != "uizustand") return;
    std::lock_guard<std::mutex> sperre(zustandSperre);
    uiZustand = wert;
    eckenLesen(uiZustand);
}

std::string K_stoquin::zustand()
{
    std::lock_guard<std::mutex> sperre(zustandSperre);
    return uiZustand;
}

void K_stoquin::transport(bool laeuft, double bpm, double ppq, double viertelProTakt)
{
    dsp->setzeTransportGenau(laeuft, bpm, ppq, viertelProTakt);
}

void K_stoquin::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
{
    // The engine reads the last entry as the period, so it is appended here.
    float liste[64];
    const int n = vyxquib::skalaMitPeriode(stufenCent, stufenZahl, periodeCent, liste, 64);
    // Without a usable list the engine keeps its scale, while the reference pitch is passed on
    // either way.
    if (n > 0) dsp->setzeSkala(grundtonNote, liste, n, liste[n - 1]);
    dsp->setzeKammerton(a4Hz);
}

// Writes every row that depends on the pad position, except those in marken, which the host moved
// in this same block. A null marken spares none.
void K_stoquin::morph(const bool* marken, bool kreisend)
{
    auto markiert = [&](int p) { return marken && marken[p]; };
    const double x = std::clamp(angewandt[pXyx] / 100.0, 0.0, 1.0);
    const double y = std::clamp(angewandt[pXyy] / 100.0, 0.0, 1.0);
    // Bilinear weights that add up to 1. For x = 0.25 and y = 0.5 they are 0.375, 0.125, 0.375 and
    // 0.125.
    const double w[4] = {(1 - x) * (1 - y), x * (1 - y), (1 - x) * y, x * y};
    double c[5];
    for (int k = 0; k < 5; ++k) c[k] = w[0] * ecken[0][k] + w[1] * ecken[1][k] + w[2] * ecken[2][k] + w[3] * ecken[3][k];

    // Holds a stepped row until the target is about 0.8 steps away, so it does not flicker at a
    // rounding edge. From 4, a target of 4.6 stays at 4 and 4.85 goes to 5. While the pad circles,
    // stepped rows stay where they are.
    auto gestuft = [&](int p, double n) {
        const auto* r = dsp->paramInfo(p);
        double s = r->min + ((double) r->max - r->min) * std::clamp(n, 0.0, 1.0);
        if (std::fabs(s - angewandt[p]) < 0.7999 || kreisend) s = angewandt[p];
        return std::round(s);
    };

    for (int k = 0; k < 4; ++k)
    {
        const int m = 42 + k;
        if (!markiert(m))
        {
            const auto* r = dsp->paramInfo(m);
            const double v = std::clamp(c[k] * 100.0, (double) r->min, (double) r->max);
            if (verschieden(m, v, angewandt[m])) schreibe(m, v);
        }
        // The targets follow the blended c[k] and not the macro row, so they still move with the
        // pad when the host has set the macro itself in this block.
        for (const auto& z : makroZiele[k])
        {
            if (markiert(z.p)) continue;
            const double n = z.von + (z.bis - z.von) * c[k];
            if (dsp->paramArt(z.p) != 0)
            {
                const double s = gestuft(z.p, n);
                if (verschieden(z.p, s, angewandt[z.p])) schreibe(z.p, s);
            }
            else
            {
                const double v = wertAus(z.p, n);
                if (verschieden(z.p, v, angewandt[z.p])) schreibe(z.p, v);
            }
        }
    }
    if (!markiert(pPoints))
    {
        const double s = gestuft(pPoints, c[4]);
        if (std::lround(s) != std::lround(angewandt[pPoints])) schreibe(pPoints, s);
    }
    for (const auto& f : festeEcken)
    {
        if (markiert(f.p)) continue;
        const double n = w[0] * f.e[0] + w[1] * f.e[1] + w[2] * f.e[2] + w[3] * f.e[3];
        const double v = wertAus(f.p, n);
        if (verschieden(f.p, v, angewandt[f.p])) schreibe(f.p, v);
    }
}

void K_stoquin::rechne(float* links, float* rechts, int n)
{
    const int32_t zz = zustandsZaehler.load(std::memory_order_acquire);
    const int32_t pz = presetZaehler.load(std::memory_order_acquire);
    // A loaded state wins over everything pending: the preset counter and all row counters count
    // as seen and awaited echoes are dropped, so nothing gets marked and no macro alters the
    // loaded values.
    if (zz != gesehenZustand)
    {
        gesehenZustand = zz;
        gesehenPreset = pz;
        for (int p = 0; p < zahl; ++p)
        {
            gesehen[p] = aenderungen[p].load(std::memory_order_acquire);
            angewandt[p] = werte[p];
            eigeneWerte[p] = keinWert;
        }
        // An orbit that was saved switched on counts as already running, which avoids the
        // immediate first step below.
        bahnLaeuft = angewandt[pOrbit] >= 0.5f;
    }
    else if (pz != gesehenPreset)
    {
        gesehenPreset = pz;
        // Straight from the static table: the per-thread copy behind presetInfo is not
        // something the audio thread should touch.
        const int zeile = presetZeile.load(std::memory_order_relaxed);
        if (zeile >= 0 && zeile < vyxquib::stoquinPresetZahl)
        {
            const float* w = vyxquib::stoquinPreset(zeile).werte;
            for (int i = 0; i < vyxquib::stoquinPresetWerte; ++i)
                if (std::isfinite(w[i])) { angewandt[i] = w[i]; eigeneWerte[i] = keinWert; }
        }
    }

    bool marken[zahl] = {};
    // The rows are looked through only when one was written since the last call.
    const int32_t gesamt = aenderungenGesamt.load(std::memory_order_acquire);
    const bool geschrieben = gesamt != gesehenGesamt;
    gesehenGesamt = gesamt;
    for (int p = 0; geschrieben && p < zahl; ++p)
    {
        const int32_t a = aenderungen[p].load(std::memory_order_acquire);
        if (a == gesehen[p]) continue;
        gesehen[p] = a;
        const float v = werte[p];
        // The remembered value is used up by the first change that arrives. If that change differs
        // from it, it counts as a host move.
        if (!std::isnan(eigeneWerte[p]))
        {
            const float alt = eigeneWerte[p];
            eigeneWerte[p] = keinWert;
            if (std::fabs(normal(p, v) - normal(p, alt)) < 0.0001)
            {
                angewandt[p] = v;   // our own write coming back from the host
                continue;
            }
        }
        // Sending the same value again marks nothing and so sets off no macro.
        if (std::fabs(normal(p, v) - normal(p, angewandt[p])) > 0.000001) marken[p] = true;
        angewandt[p] = v;
    }

    // A moved pad takes precedence, since morph already writes the macros' targets. Otherwise each
    // moved macro pulls its own: row 42 at 50 puts row 1 at 0.04 + 0.91 * 0.5 = 0.495 normalised.
    if (marken[pXyx] || marken[pXyy]) morph(marken, false);
    else
        for (int k = 0; k < 4; ++k)
        {
            const int m = 42 + k;
            if (!marken[m]) continue;
            const double g = std::clamp(angewandt[m] / 100.0, 0.0, 1.0);
            for (const auto& z : makroZiele[k])
            {
                if (marken[z.p]) continue;
                const double v = wertAus(z.p, z.von + (z.bis - z.von) * g);
                if (verschieden(z.p, v, angewandt[z.p])) schreibe(z.p, v);
            }
        }

    if (angewandt[pOrbit] >= 0.5f)
    {
        double e = 0.0;
        bool weiter = true;
        if (!bahnLaeuft)
        {
            bahnLaeuft = true;
            // Switching on moves the pad at once, as if 4800 samples had passed; after that, steps
            // wait until that many have been counted.
            e = 4800.0;
        }
        else
        {
            bahnZaehler += n;
            if (bahnZaehler < 4800) weiter = false;
            else e = bahnZaehler;
        }
        if (weiter)
        {
            bahnZaehler = 0;
            // The speed runs from 0.3 to 2.5 radians per 48000 samples. With pOrate at 50 and 4800
            // samples the step is 1.4 * 0.1 = 0.14; the limit of 0.5 bounds the jump after a very
            // long block.
            bahnPhase += (std::clamp(angewandt[pOrate] / 100.0, 0.0, 1.0) * 2.2 + 0.3) * std::min(e / 48000.0, 0.5);
            // Both coordinates swing between 17 and 83. The factor 1.3 on y makes the path wander
            // instead of repeating one circle.
            const double nx = (std::cos(bahnPhase) * 0.33 + 0.5) * 100.0;
            const double ny = (std::sin(bahnPhase * 1.3) * 0.33 + 0.5) * 100.0;
            if (std::fabs(normal(pXyx, nx) - normal(pXyx, angewandt[pXyx])) >= 0.0005) schreibe(pXyx, nx);
            if (std::fabs(normal(pXyy, ny) - normal(pXyy, angewandt[pXyy])) >= 0.0005) schreibe(pXyy, ny);
            // Has to follow the two writes above, because morph reads the position from angewandt.
            morph(nullptr, true);
        }
    }
    else
    {
        // Clearing these makes the next switch-on step at once. The phase is kept, so the path
        // goes on where it stopped.
        bahnLaeuft = false;
        bahnZaehler = 0;
    }

    dsp->rechne(links, rechts, n);
}

std::unique_ptr<Kern> stoquinKernErzeugen() { return std::make_unique<K_stoquin>(); }

} // namespace vyxvst
