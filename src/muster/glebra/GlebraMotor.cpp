/*
 * Plays a figure three times so that its last note lands exactly on a bar line, and fills the time
 * between such gestures with a quieter ground pattern. For each window fensterErzeugen plays the
 * manual gesture, then the cyclic ones that do not overlap it, then the ground. bauGeste fixes the
 * timing, figurSchritte the steps and gesteSpielen the notes. The page reaches the engine through
 * atomics: a request flag taken once per block, the step line, and published copies of the manual
 * gesture for the display.
 */
#include "GlebraMotor.h"

#include <algorithm>
#include <cmath>
#include "gemeinsam/MusterHash.h"
#include "modul/JsonText.h"

namespace vyxmuster
{
namespace
{
using vyxquib::ParamInfo;

// Rows are addressed by the same indices as werte and the p constants, so a row's position must
// match its constant. The columns clamped against are min and max; standard fills the values at
// construction.
constexpr ParamInfo zeilenTabelle[GlebraMotor::paramZahl] = {
    {"glebra", "Glebra in", 1, 8, 4, 1, "bars"},
    {"every", "Every", 0, 16, 8, 1, "bars"},
    {"phrase", "Phrase", 0, 7, 0, 1, ""},
    {"gap", "Gap", 0, 200, 50, 1, "%"},
    {"steps", "Steps", 2, 16, 5, 1, ""},
    {"dens", "Density", 0, 100, 100, 1, "%"},
    {"vel", "Velocity", 1, 127, 90, 1, ""},
    {"build", "Build", 0, 100, 40, 1, "%"},
    {"rise", "Rise", -7, 7, 0, 1, "deg"},
    {"reg", "Register", -3, 3, 0, 1, "oct"},
    {"hold", "Hold", 0, 16, 0, 1, "beats"},
    {"chord", "Chord", 0, 3, 0, 1, ""},
    {"gate", "Gate", 5, 200, 70, 1, "%"},
    {"acc", "Accent", 0, 100, 70, 1, "%"},
    {"seed", "Seed", 1, 999, 1, 1, ""},
    {"ground", "Ground", 0, 100, 60, 1, "%"},
    {"rate", "Rate", 0, 3, 2, 1, ""},
    {"src", "Source", 0, 1, 0, 1, ""},
};
constexpr int standardLinie[16] = {0, 2, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr double phrasenLaenge[7] = {0.5, 0.75, 1, 1.5, 2, 3, 4};
constexpr double grundRaster[4] = {1, 0.5, 0.25, 0.125};

// Nearest entry of a list; a tie keeps the earlier one.
float einrasten(float v, std::initializer_list<float> stufen)
{
    float beste = *stufen.begin();
    for (float s : stufen)
        if (std::fabs(v - s) < std::fabs(v - beste))
            beste = s;
    return beste;
}

// Gives 0..n-1 for negative a as well, so grid positions before beat 0 continue the pattern: -1
// with n = 5 gives 4. n must be above 0.
int positivMod(int64_t a, int n) { return (int) (((a % n) + n) % n); }
} // namespace

const ParamInfo* GlebraMotor::zeilen() { return zeilenTabelle; }

const char* const* GlebraMotor::auswahl(int i)
{
    // The position in a list is the parameter's value. Phrase entry 0 is Auto, so entry w stands
    // for phrasenLaenge[w - 1].
    static const char* const phrase[] = {"Auto", "1/2", "3/4", "1", "1.5", "2", "3", "4", nullptr};
    static const char* const chord[] = {"Off", "+1", "+2", "+Oct", nullptr};
    static const char* const rate[] = {"1/4", "1/8", "1/16", "1/32", nullptr};
    static const char* const src[] = {"Line", "Host", nullptr};
    switch (i)
    {
        case pPhrase: return phrase;
        case pChord: return chord;
        case pRate: return rate;
        case pSrc: return src;
        default: return nullptr;
    }
}

GlebraMotor::GlebraMotor() : linieDaten(standardLinie)
{
    for (int i = 0; i < paramZahl; ++i)
        werte[i].store(zeilenTabelle[i].standard);
}

bool GlebraMotor::istGanzzahlig(int i) const
{
    // The percentages keep their fractions; the other parameters are rounded to whole numbers in
    // setzeParam.
    return !(i == pGap || i == pDens || i == pBuild || i == pGate || i == pAcc || i == pGround);
}

void GlebraMotor::setzeParam(int i, float v)
{
    if (i < 0 || i >= paramZahl || !std::isfinite(v))
        return;
    const auto& z = zeilenTabelle[i];
    v = std::clamp(v, z.min, z.max);
    if (istGanzzahlig(i))
        v = std::round(v);
    // These two accept only the listed bar counts, and a tie goes to the smaller: 3 becomes 2 for
    // pGlebra, and 6 becomes 4 for either.
    if (i == pGlebra)
        v = einrasten(v, {1, 2, 4, 8});
    else if (i == pEvery)
        v = einrasten(v, {0, 4, 8, 16});
    werte[i].store(v, std::memory_order_relaxed);
}

void GlebraMotor::presetAnwenden(int index)
{
    const auto& l = presets();
    if (index < 0 || index >= (int) l.size())
        return;
    linieDaten.setzen(l[(size_t) index].muster);
}

void GlebraMotor::midiEin(int64_t position, int status, int daten1, int daten2)
{
    // A note-on with velocity 0 counts as a note-off and is not recorded.
    if ((status & 0xF0) != 0x90 || daten2 <= 0)
        return;
    // Positions in the ring never decrease, so figurSchritte can walk back from the newest entry
    // to find the last notes before a gesture. gespieltZahl keeps counting past 64; only the index
    // wraps.
    if (gespieltZahl > 0 && position < gespielt[(gespieltZahl - 1) % 64].position)
        return;
    gespielt[gespieltZahl % 64] = {position, (int32_t) (daten1 & 0x7F)};
    ++gespieltZahl;
}

Geste GlebraMotor::bauGeste(double start, double ende, int64_t kennung) const
{
    Geste g;
    g.start = start;
    g.ende = ende;
    g.kennung = kennung;
    const double d = ende - start;
    // An empty or reversed span gives an inactive gesture and also keeps the divisions by d
    // elsewhere away from 0.
    g.aktiv = d > 0.0;
    if (!g.aktiv)
        return g;
    const int wahl = (int) std::lround(param(pPhrase));
    if (wahl >= 1 && wahl <= 7)
    {
        // A chosen phrase length is fixed and the two gaps take up the rest: 16 beats with a
        // phrase of 2 leave gaps of (16 - 6) / 2 = 5. A phrase too long for three repeats shrinks
        // to a third, with no gap.
        g.p = phrasenLaenge[wahl - 1];
        if (3.0 * g.p > d)
            g.p = d / 3.0;
        g.g = (d - 3.0 * g.p) / 2.0;
    }
    else
    {
        // In Auto the gap is a share of the phrase, and p solves 3p + 2fp = d: 16 beats with a gap
        // of 50% give p = 4 and g = 2.
        const double f = param(pGap) / 100.0;
        g.p = d / (3.0 + 2.0 * f);
        g.g = f * g.p;
    }
    return g;
}

// Exchanging the flag merges several requests into one and consumes it for this block; one that
// imSpiel does not use is overwritten at the next block's start.
void GlebraMotor::blockBeginn() { anfrageJetzt = anfrage.exchange(false, std::memory_order_acq_rel); }

void GlebraMotor::imSpiel(double beat)
{
    if (!anfrageJetzt)
        return;
    const double vpt = viertelProTakt;
    const double l = std::lround(param(pGlebra));
    // The gesture starts on the next whole beat and ends on a bar line: at beat 4.2 with 4 beats
    // per bar and 4 bars, o is 5 and t is (1 + 4) * 4 = 20.
    const double o = std::ceil(beat);
    double t = (std::floor(o / vpt) + l) * vpt;
    // Fewer than one beat would leave no room for three phrases, so the end moves on by a bar;
    // with 3.5 beats per bar, o = 3 and one bar, 3.5 becomes 7.
    if (t - o < 1.0)
        t += vpt;
    ++anfragen;
    // The offset of a million sets manual identifiers apart from the cycle numbers used by the
    // cyclic gestures, since the identifier feeds both the figure cache and the density hash.
    manuell = bauGeste(o, t, anfragen + 1000000);
    manStart.store(manuell.start, std::memory_order_relaxed);
    manEnde.store(manuell.ende, std::memory_order_relaxed);
    manAktiv.store(manuell.aktiv, std::memory_order_relaxed);
}

// Clears both copies, the one the engine plays from and the one the display reads.
void GlebraMotor::angehalten()
{
    manuell.aktiv = false;
    manAktiv.store(false, std::memory_order_relaxed);
}

int GlebraMotor::figurSchritte(const Geste& g, int8_t* schritte)
{
    // A gesture spans many windows but must keep one figure, so its steps are frozen when first
    // asked for; later changes to the line, step count or source wait for another gesture.
    if (cacheGueltig && cacheKennung == g.kennung && cacheStart == g.start)
    {
        std::copy(cacheSchritte, cacheSchritte + cacheZahl, schritte);
        return cacheZahl;
    }
    const int n = std::clamp((int) std::lround(param(pSteps)), 2, 16);
    int zahl = 0;
    if (std::lround(param(pSrc)) == 1)
    {
        // Only notes before the gesture's start count. They are gathered newest first as distances
        // from note 60, then reversed into playing order: note 64 becomes step 4, and 90 is held
        // to 24.
        const int64_t grenze = probeVon(g.start);
        int8_t rueckwaerts[16];
        for (int64_t k = 0; k < std::min<int64_t>(gespieltZahl, 64) && zahl < n; ++k)
        {
            const auto& e = gespielt[(gespieltZahl - 1 - k) % 64];
            if (e.position < grenze)
                rueckwaerts[zahl++] = (int8_t) std::clamp(e.note - 60, -24, 24);
        }
        for (int k = 0; k < zahl; ++k)
            schritte[k] = rueckwaerts[zahl - 1 - k];
    }
    // Spacing divides by the count less one, so fewer than two recorded notes fall back to the
    // step line.
    if (zahl < 2)
    {
        zahl = n;
        for (int k = 0; k < n; ++k)
            schritte[k] = (int8_t) linie(k);
    }
    cacheGueltig = true;
    cacheKennung = g.kennung;
    cacheStart = g.start;
    cacheZahl = zahl;
    std::copy(schritte, schritte + zahl, cacheSchritte);
    return zahl;
}

void GlebraMotor::gesteSpielen(const Geste& g, double von, double bis)
{
    if (!g.aktiv || g.ende < von || g.start > bis)
        return;
    int8_t schritte[16];
    const int c = figurSchritte(g, schritte);
    if (c < 2)
        return;
    const double dens = param(pDens), build = param(pBuild), acc = param(pAcc), gate = param(pGate);
    const double vel = param(pVel);
    const int rise = (int) std::lround(param(pRise)), reg = (int) std::lround(param(pReg));
    const int hold = (int) std::lround(param(pHold)), chord = (int) std::lround(param(pChord));
    const auto seed = (uint64_t) (int64_t) param(pSeed);
    for (int v = 0; v < 3; ++v)
    {
        // Density rises over the three repeats towards 100 and velocity climbs to its full value:
        // density 40 with build 50 gives 40, 55 and 70, and build 40 gives factors 0.8, 0.9 and 1.
        const double schwelle = dens + (100.0 - dens) * build / 100.0 * v * 0.5;
        const double faktor = 1.0 - (2 - v) * build / 100.0 * 0.25;
        for (int i = 0; i < c; ++i)
        {
            const bool ankunft = v == 2 && i == c - 1;
            double zeit;
            // The arrival takes the end itself rather than a sum that could be off by rounding.
            // Without gaps, the last note of an earlier repeat falls on the first note of the next
            // and is left out.
            if (ankunft)
                zeit = g.ende;
            else if (i == c - 1 && g.g <= 0.0)
                continue;
            else
                zeit = g.start + v * (g.p + g.g) + i * g.p / (c - 1);
            if (zeit < von || zeit > bis)
                continue;
            // The beat limits are only a coarse filter with a small margin; this half-open sample
            // test decides, so a note on a border is not played in two adjoining windows.
            const int64_t an = probeVon(zeit);
            if (an < fensterA || an >= fensterB)
                continue;
            int stufe = schritte[i];
            if (stufe == rest)
            {
                if (!ankunft)
                    continue;
                // The arrival sounds even where the line has a rest; it then takes step 0.
                stufe = 0;
            }
            if (i != 0 && !ankunft)
            {
                // The draw depends only on seed, gesture and place in the figure, so it does not
                // change with the block size. v * 32 + i is unique because i stays below 16. The
                // first note of each repeat and the arrival are not thinned.
                const uint64_t h = ((uint64_t) (v * 32 + i) * 0x2545F4914F6CDD1Dull)
                                 ^ (seed * 0x9E3779B97F4A7C15ull) ^ ((uint64_t) g.kennung * 0xD6E8FEB86659FD93ull);
                if (hashZehntausend(h) >= schwelle * 100.0)
                    continue;
            }
            const int wert = stufe + v * rise;
            double staerke = vel * faktor;
            // Accent moves the velocity part of the way to 127: 90 with accent 70 arrives at 90 +
            // 37 * 0.7, about 116. The first note of a repeat gets a quarter of that push.
            if (ankunft)
                staerke += (127.0 - staerke) * acc / 100.0;
            else if (i == 0)
                staerke += (127.0 - staerke) * acc / 100.0 * 0.25;
            const int p = (int) std::clamp<long long>(std::llround(staerke), 1, 127);
            // Gate scales the spacing between notes, capped at two beats; p = 4 with five steps
            // and gate 70 gives 0.7 beats. A hold above 0 replaces this for the arrival.
            double ausBeat = zeit + gate / 100.0 * std::min(2.0, g.p / (c - 1));
            if (ankunft && hold > 0)
                ausBeat = g.ende + hold;
            const int64_t aus = probeVon(ausBeat);
            if (!ankunft)
            {
                // The first argument rotates through 4..8 here, while the arrival and its chord
                // use 9..12 and the ground 1..3, so the three groups never share a number.
                noteSenden(4 + (v * c + i) % 5, wert, reg, p, an, aus, false);
                continue;
            }
            noteSenden(9, wert, reg, p, an, aus, true);
            const int neben = std::max(p - 10, 1);
            if (chord >= 1)
                noteSenden(10, wert + 2, reg, neben, an, aus, true);
            if (chord >= 2)
                noteSenden(11, wert + 4, reg, neben, an, aus, true);
            // Adding the scale's step count raises the note by one whole period, whatever the
            // scale.
            if (chord >= 3)
                noteSenden(12, wert + skala.aktiv().zahl, reg, neben, an, aus, true);
        }
    }
}

void GlebraMotor::grundSpielen(double von, double bis)
{
    const double ground = param(pGround);
    if (ground <= 0.0)
        return;
    const double raster = grundRaster[std::clamp((int) std::lround(param(pRate)), 0, 3)];
    const int n = std::clamp((int) std::lround(param(pSteps)), 2, 16);
    const int e = (int) std::lround(param(pEvery)), l = (int) std::lround(param(pGlebra));
    const double zyklus = e * viertelProTakt, spanne = std::min(e, l) * viertelProTakt;
    const double dens = param(pDens), vel = param(pVel), gate = param(pGate);
    const int reg = (int) std::lround(param(pReg));
    const auto seed = (uint64_t) (int64_t) param(pSeed);
    // Ticks are counted from beat 0 and not from the window, so pattern position and hash stay the
    // same however the time is divided.
    const int64_t erstes = (int64_t) std::ceil(von / raster), letztes = (int64_t) std::floor(bis / raster);
    for (int64_t j = erstes; j <= letztes && j < erstes + 4096; ++j)
    {
        const double t = j * raster;
        if (manuell.aktiv && manuell.start <= t && t <= manuell.ende)
            continue;
        if (e >= 1)
        {
            const double e0 = std::floor(t / zyklus) * zyklus, e1 = e0 + zyklus;
            // Both ends are included so that no ground note doubles an arrival. With a cycle of 32
            // beats and a span of 16, beats 16 to 32 are silent; beat 32 already belongs to the
            // next cycle, which is why e0 is tested too.
            if ((e0 - spanne <= t && t <= e0) || (e1 - spanne <= t && t <= e1))
                continue;
        }
        const int64_t an = probeVon(t);
        if (an < fensterA || an >= fensterB)
            continue;
        const int k = positivMod(j, n);
        const int w = linie(k);
        if (w == rest)
            continue;
        if (k != 0)
        {
            const uint64_t h = (seed * 0x9E3779B97F4A7C15ull) ^ ((uint64_t) j * 0xA24BAED4963EE407ull);
            if (hashZehntausend(h) >= dens * 100.0)
                continue;
        }
        // The pattern's first step is stronger: velocity 90 with ground 60 gives 54 there and 43
        // on the others.
        const int staerke = (int) std::clamp<long long>(std::llround(vel * ground / 100.0 * (k == 0 ? 1.0 : 0.8)), 1, 127);
        noteSenden(1 + positivMod(j, 3), w, reg, staerke, an, probeVon(t + gate / 100.0 * raster), false);
    }
}

void GlebraMotor::fensterErzeugen(int64_t a, int64_t b)
{
    // Four samples of margin on each side keep a note from being lost when beats are rounded to
    // samples.
    const double von = beatVon(a) - 4.0 / probenProBeat, bis = beatVon(b) + 4.0 / probenProBeat;
    if (manuell.aktiv)
        gesteSpielen(manuell, von, bis);
    const int e = (int) std::lround(param(pEvery)), l = (int) std::lround(param(pGlebra));
    if (e >= 1)
    {
        const double zyklus = e * viertelProTakt, spanne = std::min(e, l) * viertelProTakt;
        // Starts one cycle early because an arrival exactly on a cycle border belongs to the cycle
        // before: at beat 32 with a cycle of 32, gesture 0 is still due.
        const int64_t erster = (int64_t) std::floor(von / zyklus) - 1, letzter = (int64_t) std::floor(bis / zyklus);
        for (int64_t k = erster; k <= letzter && k < erster + 8; ++k)
        {
            const double ende = (k + 1) * zyklus;
            const Geste g = bauGeste(ende - spanne, ende, k);
            if (manuell.aktiv && manuell.start <= g.ende && g.start <= manuell.ende)
                continue;
            gesteSpielen(g, von, bis);
        }
    }
    grundSpielen(von, bis);
}

std::string GlebraMotor::anzeigeJson() const
{
    const double vpt = std::max(1.0, (double) taktAnzeige());
    const double beat = aktuellerBeatAnzeige();
    const int e = (int) std::lround(param(pEvery)), l = (int) std::lround(param(pGlebra));
    // The display rebuilds the gesture from the published atomics and does not touch manuell,
    // which the engine changes while playing.
    Geste g;
    const bool man = manAktiv.load(std::memory_order_relaxed);
    const double mEnde = manEnde.load(std::memory_order_relaxed);
    if (man && mEnde > beat)
        g = bauGeste(manStart.load(std::memory_order_relaxed), mEnde, 0);
    else if (e >= 1)
    {
        const double zyklus = e * vpt, spanne = std::min(e, l) * vpt;
        int64_t k = beat >= 0.0 ? (int64_t) std::floor(beat / zyklus) : 0;
        // Guards against rounding in the division, so a cycle that has already ended is not shown.
        if (beat >= 0.0 && (k + 1) * zyklus <= beat)
            ++k;
        g = bauGeste((k + 1) * zyklus - spanne, (k + 1) * zyklus, k);
    }
    else
        g = bauGeste(0.0, l * vpt, 0);
    // A phase of -1 tells the page that there is no position to show.
    double ph = -1.0, rest = 0.0;
    if (beat >= 0.0 && g.aktiv)
    {
        ph = std::clamp((beat - g.start) / (g.ende - g.start), 0.0, 1.0);
        rest = std::max(0.0, g.ende - beat);
    }
    using namespace vyxquib;
    std::string s = "{\"lv\":";
    json::ganz(s, linienVersion());
    s += ",\"D\":"; json::fest(s, g.ende - g.start, 4);
    s += ",\"p\":"; json::fest(s, g.p, 4);
    s += ",\"g\":"; json::fest(s, g.g, 4);
    s += ",\"ph\":"; json::fest(s, ph, 5);
    s += ",\"left\":"; json::fest(s, rest, 4);
    s += ",\"vpt\":"; json::fest(s, taktAnzeige(), 2);
    s += ",\"man\":"; json::ganz(s, man && mEnde > beat ? 1 : 0);
    s += ",\"line\":";
    linieDaten.json(s);
    skalaJson(s);
    s += '}';
    return s;
}

void GlebraMotor::seitenBefehl(const std::string& name, const std::string& wert)
{
    // A malformed line leaves the old one in place, and an unknown name does nothing. The request
    // is only flagged here and takes effect at a later blockBeginn.
    if (name == "line")
        linieDaten.befehl(wert);
    else if (name == "glebra")
        anfrage.store(true, std::memory_order_release);
}

std::string GlebraMotor::zustandText() const { return linieDaten.text("glebra1;"); }

// The prefix must equal the one zustandText writes, or a stored line is refused.
bool GlebraMotor::zustandLaden(const std::string& text) { return linieDaten.laden(text, "glebra1;"); }

} // namespace vyxmuster
