/*
 * Turns the parameters into timed notes, block by block. renderEreignisse derives the block's
 * settings into jetzt, imSpiel anchors the free clock and captures the loop when Lock is on, and
 * fensterErzeugen sends the steps that fall into a sample window, taken from SnarrowFolge or from
 * the frozen codes. Parameters, loop and display values are atomics, which the page's status and
 * the saved state read, while jetzt and the playing walk stay with rendering. The loop's length
 * and its frozen flag are separate: a length without the flag is a loop waiting for Lock.
 */
#include "SnarrowMotor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include "gemeinsam/GanzzahlText.h"
#include "gemeinsam/ParamGrenze.h"
#include "modul/JsonText.h"

namespace vyxmuster
{
namespace
{
using vyxquib::ParamInfo;

// Row i describes werte[i], so the order must match the Param enum; preset values are applied by
// the same index.
constexpr ParamInfo zeilenTabelle[SnarrowMotor::paramZahl] = {
    {"rate", "Rate", 0, 7, 4, 1, ""},
    {"sync", "Clock", 0, 1, 0, 1, ""},
    {"free", "Free Rate", 0.5f, 32, 4, 1, "Hz"},
    {"beat", "Beat", 0, 12, 0, 1, ""},
    {"chaos", "Chaos", 2.5f, 4, 3.2f, 1, ""},
    {"seed", "Seed", 1, 999, 1, 1, ""},
    {"taps", "Taps", 0, 255, 0, 1, ""},
    {"steps", "Steps", 3, 16, 8, 1, ""},
    {"off", "Offset", -12, 12, 0, 1, "deg"},
    {"octs", "Octaves", 0, 3, 1, 1, ""},
    {"reg", "Register", -3, 3, 0, 1, "oct"},
    {"span", "Span", 1, 16, 4, 1, "bars"},
    {"renew", "Renew", 0, 8, 1, 1, ""},
    {"thr", "Split", 10, 90, 50, 1, "%"},
    {"lock", "Lock", 0, 1, 0, 1, ""},
    {"loop", "Loop", 2, 32, 8, 1, "steps"},
    {"dens", "Density", 0, 100, 100, 1, "%"},
    {"gate", "Gate", 5, 200, 80, 1, "%"},
    {"vel", "Velocity", 1, 127, 90, 1, ""},
    {"acc", "Accent", 0, 100, 60, 1, "%"},
};
// Steps per beat of the grid rates 1/4, 1/4T, 1/8, 1/8T, 1/16, 1/16T, 1/32, 1/32T.
constexpr double schritteProBeat[8] = {1, 1.5, 2, 3, 4, 6, 8, 12};
// Cross-rhythm ratios a:b of the Beat choice; a = 0 off.
constexpr int verhaeltnis[13][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {1, 1}, {5, 4}, {4, 3},
                                    {3, 2}, {5, 3}, {2, 1}, {5, 2}, {3, 1}, {4, 1}};

int64_t positivMod(int64_t a, int64_t n) { return ((a % n) + n) % n; }
int gerundet(float v) { return (int) std::lround(v); }

// A decoded step code: -1 for a rest, else octave * degree count + degree.
int codeAnzeige(int c, int stufen)
{
    // The rest bit wins over octave and degree, which packen stores for rests too.
    if (c & 1)
        return -1;
    return ((c >> 2) & 7) * stufen + ((c >> 5) - 64);
}

// "<integer>;" at the front of s for a signed 64-bit integer; s advances past it.
bool feldLesen(std::string_view& s, int64_t& aus)
{
    // The end check comes before reading *r.ptr, since a number that ends the text has no
    // character behind it.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), aus);
    if (r.ec != std::errc() || r.ptr == s.data() + s.size() || *r.ptr != ';')
        return false;
    s.remove_prefix((size_t) (r.ptr - s.data()) + 1);
    return true;
}
} // namespace

const ParamInfo* SnarrowMotor::zeilen() { return zeilenTabelle; }

// The atomic arrays have no initialisers in the class, so they are filled here. ableiten reads
// werte and therefore has to come last.
SnarrowMotor::SnarrowMotor()
{
    for (int i = 0; i < paramZahl; ++i)
        werte[i].store(zeilenTabelle[i].standard);
    for (auto& c : codes)
        c.store(0);
    for (auto& r : ring)
        r.store(-1);
    jetzt = ableiten(4.0);
}

bool SnarrowMotor::istGanzzahlig(int i) const
{
    return !(i == pFree || i == pChaos || i == pDens || i == pGate || i == pAcc);
}

// An unknown index is ignored, and so is a value that paramBegrenzen turns down; the old value
// then stays.
void SnarrowMotor::setzeParam(int i, float v)
{
    if (i >= 0 && i < paramZahl && paramBegrenzen(zeilenTabelle[i], istGanzzahlig(i), v))
        werte[i].store(v, std::memory_order_relaxed);
}

// Reads only the parameters and vpt, not jetzt, so anzeigeJson can call it as well as the
// renderer. The clamps also keep the two table lookups in range.
SnarrowMotor::Abgeleitet SnarrowMotor::ableiten(double vpt) const
{
    Abgeleitet d;
    d.synchron = param(pSync) < 0.5f;
    d.proBeat = schritteProBeat[std::clamp(gerundet(param(pRate)), 0, 7)];
    d.frei = param(pFree);
    auto& f = d.folge;
    f.r = param(pChaos);
    f.teilung = param(pThr) / 100.0;
    f.seed = gerundet(param(pSeed));
    f.taps = (uint32_t) std::clamp(gerundet(param(pTaps)), 0, 255);
    const int beat = std::clamp(gerundet(param(pBeat)), 0, 12);
    f.a = verhaeltnis[beat][0];
    f.b = verhaeltnis[beat][1];
    f.stufen = std::clamp(gerundet(param(pSteps)), 3, 16);
    f.oktaven = std::clamp(gerundet(param(pOcts)), 0, 3);
    f.erneuern = std::clamp(gerundet(param(pRenew)), 0, 8);
    const int span = std::clamp(gerundet(param(pSpan)), 1, 16);
    // Span 4 with four beats per bar and 1/16 steps gives 4 * 4 * 4 = 64 steps. One bar of 1/4
    // steps would give 4 and is raised to 8. The free clock has no bars and counts 16 steps for
    // each.
    f.segment = d.synchron ? std::max<int64_t>(8, std::llround(span * vpt * d.proBeat)) : span * 16;
    f.dichte = param(pDens) / 100.0;
    d.versatz = gerundet(param(pOff));
    d.register_ = gerundet(param(pReg));
    d.schleife = std::clamp(gerundet(param(pLoop)), 2, 32);
    d.gate = param(pGate) / 100.0;
    d.akzent = param(pAcc) / 100.0;
    d.staerke = param(pVel);
    return d;
}

// Degree 3 in octave 1 without rest or accent packs to (1 << 2) | (67 << 5) = 2148.
// fensterErzeugen and codeAnzeige unpack the same layout, and saved states contain it, so a change
// here affects all of them.
int SnarrowMotor::packen(const SnarrowSchritt& s)
{
    return (s.pause ? 1 : 0) | (s.akzent ? 2 : 0) | ((s.oktave & 7) << 2) | ((s.stufe + 64) << 5);
}

// Length 0 makes imSpiel capture a new loop if Lock is still on.
void SnarrowMotor::loesen()
{
    gefroren.store(false, std::memory_order_release);
    laenge.store(0, std::memory_order_release);
}

void SnarrowMotor::presetAnwenden(int index)
{
    const auto& l = presets();
    if (index < 0 || index >= (int) l.size())
        return;
    const auto& w = l[(size_t) index].werte;
    for (int i = 0; i < paramZahl && i < (int) w.size(); ++i)
        setzeParam(i, w[(size_t) i]);
    // The old loop came from other settings; a preset with Lock on captures its own.
    loesen();
}

void SnarrowMotor::seitenBefehl(const std::string& name, const std::string&)
{
    if (name == "unlock")
        loesen();
}

void SnarrowMotor::zuruecksetzen()
{
    GlebraGrund::zuruecksetzen();
    freiGestartet = false;
}

// Each position is computed from the step number, so rounding does not add up. At 48000 Hz and 4
// steps per second, step 3 lies 36000 samples after freiStart.
int64_t SnarrowMotor::schrittProbe(int64_t i) const
{
    if (jetzt.synchron)
        return probeVon((double) i / jetzt.proBeat);
    return freiStart + std::llround((double) i * abtastRate / jetzt.frei);
}

// The value is stored before the count is released, so a reader that sees the new count also finds
// the entry.
void SnarrowMotor::ringSchreiben(int wert)
{
    const int64_t k = ringZahl.load(std::memory_order_relaxed);
    ring[k % 32].store(wert, std::memory_order_relaxed);
    ringZahl.store(k + 1, std::memory_order_release);
}

int SnarrowMotor::renderEreignisse(vyxvst::KernEreignis* aus, int max, int64_t s0, int n)
{
    // Derived once per block, so all its steps share one set of settings. A bar length below one
    // beat is replaced by 4.
    jetzt = ableiten(viertelProTakt >= 1.0 ? viertelProTakt : 4.0);
    // Turning Lock off drops the loop here; imSpiel returns early in that case.
    if (param(pLock) < 0.5f && eingefroren())
        loesen();
    blockAnfang = s0;
    return GlebraGrund::renderEreignisse(aus, max, s0, n);
}

// Sets the free clock's start once per run, at the beginning of the current block, and freezes the
// loop when Lock is on. Switching to the grid discards that start, so the free clock begins again
// at step 0 later.
void SnarrowMotor::imSpiel(double beat)
{
    if (jetzt.synchron)
        freiGestartet = false;
    else if (!freiGestartet)
    {
        freiStart = blockAnfang;
        freiGestartet = true;
    }
    if (param(pLock) < 0.5f || eingefroren())
        return;
    // A loop from zustandLaden already has a length and is frozen as it is, not captured anew.
    if (schleifenLaenge() == 0)
    {
        const double m = jetzt.synchron ? beat * jetzt.proBeat
                                        : (double) (blockAnfang - freiStart) * jetzt.frei / abtastRate;
        // The first step not yet due. The small margin keeps a position such as 16.0000000001 at
        // step 16 instead of 17.
        const auto o = (int64_t) std::ceil(m - 1e-9);
        const int l = jetzt.schleife;
        SnarrowFolge eigene;   // the playing walk stays where it is
        // With o = 16 and l = 8 the codes hold steps 8 to 15. Step 16 then plays code 0 and step
        // 23 code 7, so the loop follows on without a gap. Early in the song o - l + j is
        // negative, which schritt accepts.
        for (int j = 0; j < l; ++j)
            codes[j].store(packen(eigene.schritt(o - l + j, jetzt.folge)), std::memory_order_relaxed);
        start.store(o, std::memory_order_relaxed);
        // Length and flag are released last, so a reader that sees them also sees codes and start.
        laenge.store(l, std::memory_order_release);
    }
    gefroren.store(true, std::memory_order_release);
}

// Sends the steps whose sample lies in [a, b). The step range is estimated with some margin on
// either side, and schrittProbe then decides exactly, so a step on the border of two adjoining
// windows sounds in just one of them.
void SnarrowMotor::fensterErzeugen(int64_t a, int64_t b)
{
    double f, t;
    if (jetzt.synchron)
    {
        f = (beatVon(a) - 4.0 / probenProBeat) * jetzt.proBeat;
        t = (beatVon(b) + 4.0 / probenProBeat) * jetzt.proBeat;
    }
    else
    {
        f = (double) (a - freiStart) * jetzt.frei / abtastRate;
        t = (double) (b - freiStart) * jetzt.frei / abtastRate;
    }
    // No step before 0 is played; the loop below also stops after 4096 steps.
    const int64_t erstes = std::max<int64_t>(0, (int64_t) std::floor(f) - 1), letztes = (int64_t) std::ceil(t);
    const int stufen = jetzt.folge.stufen;
    for (int64_t i = erstes; i <= letztes && i < erstes + 4096; ++i)
    {
        const int64_t an = schrittProbe(i);
        if (an < a || an >= b)
            continue;
        SnarrowSchritt z;
        if (eingefroren())
        {
            // At least 1, because positivMod divides by it and loesen can set the length to 0
            // after the flag was read.
            const int l = std::max(schleifenLaenge(), 1);
            const int index = (int) positivMod(i - schleifenStart(), l);
            const int c = code(index);
            z.pause = (c & 1) != 0;
            z.akzent = (c & 2) != 0;
            z.oktave = (c >> 2) & 7;
            z.stufe = (c >> 5) - 64;
            indexAnzeige.store(index, std::memory_order_relaxed);
        }
        else
        {
            z = folge.schritt(i, jetzt.folge);
            indexAnzeige.store(-1, std::memory_order_relaxed);
            xAnzeige.store((float) z.x, std::memory_order_relaxed);
            regAnzeige.store(z.register_, std::memory_order_relaxed);
        }
        zaehler.fetch_add(1, std::memory_order_relaxed);
        // Rests enter the history as -1 and count as steps, so this comes before the rest is
        // skipped.
        ringSchreiben(z.pause ? -1 : z.oktave * stufen + z.stufe);
        if (z.pause)
            continue;
        double staerke = jetzt.staerke;
        if (z.akzent)
            staerke += (127.0 - staerke) * jetzt.akzent;
        // The accent closes part of the distance to 127: velocity 90 at 60 % gives 90 + 37 * 0.6 =
        // 112.2, sent as 112.
        const int v = (int) std::clamp<long long>(std::llround(staerke), 1, 127);
        // The gate scales the distance to the next step: 6000 samples at 80 % last 4800. Above 100
        // % a note overlaps its successor, and the first argument of noteSenden cycles through 1
        // to 4 so that neighbours differ. A note lasts at least one sample.
        const int64_t dauer = std::llround((double) (schrittProbe(i + 1) - an) * jetzt.gate);
        noteSenden(1 + (int) positivMod(i, 4), z.stufe + jetzt.versatz, z.oktave + jetzt.register_, v, an,
                   std::max(an + dauer, an + 1), false);
    }
}

std::string SnarrowMotor::anzeigeJson() const
{
    using namespace vyxquib;
    // Derived afresh because jetzt belongs to the audio thread.
    const int stufen = ableiten(taktAnzeige()).folge.stufen;
    std::string s = "{\"x\":";
    json::fest(s, xAnzeige.load(std::memory_order_relaxed), 5);
    s += ",\"reg\":"; json::ganz(s, regAnzeige.load(std::memory_order_relaxed));
    s += ",\"r\":"; json::fest(s, param(pChaos), 4);
    s += ",\"n\":"; json::ganz(s, zaehler.load(std::memory_order_relaxed));
    s += ",\"idx\":"; json::ganz(s, indexAnzeige.load(std::memory_order_relaxed));
    s += ",\"hist\":[";
    const int64_t zahl = ringZahl.load(std::memory_order_acquire);
    // The ring keeps 32 entries, so older ones are already overwritten; the list runs from oldest
    // to newest.
    const int64_t von = std::max<int64_t>(0, zahl - 32);
    for (int64_t k = von; k < zahl; ++k)
    {
        if (k > von) s += ',';
        json::ganz(s, ring[k % 32].load(std::memory_order_relaxed));
    }
    const int l = std::clamp(schleifenLaenge(), 0, schleifePlatz);
    s += "],\"lock\":"; json::ganz(s, eingefroren() ? 1 : 0);
    s += ",\"L\":"; json::ganz(s, l);
    s += ",\"cap\":[";
    for (int i = 0; i < l; ++i)
    {
        if (i) s += ',';
        json::ganz(s, codeAnzeige(code(i), stufen));
    }
    s += ']';
    skalaJson(s);
    s += ",\"vpt\":"; json::fest(s, taktAnzeige(), 2);
    s += '}';
    return s;
}

// A loop of two codes starting at step 16 reads "snarrow1;2;16;2148,2049". The frozen flag is not
// written, since imSpiel sets it again from the Lock parameter.
std::string SnarrowMotor::zustandText() const
{
    const int l = std::clamp(schleifenLaenge(), 0, schleifePlatz);
    std::string s = "snarrow1;";
    vyxquib::json::ganz(s, l);
    s += ';';
    vyxquib::json::ganz(s, schleifenStart());
    s += ';';
    for (int i = 0; i < l; ++i)
    {
        if (i) s += ',';
        vyxquib::json::ganz(s, code(i));
    }
    return s;
}

// Everything is parsed into locals first, so a bad text leaves the current loop untouched. The
// length is checked before it limits the reading into w.
bool SnarrowMotor::zustandLaden(const std::string& text)
{
    constexpr std::string_view kopf = "snarrow1;";
    if (text.compare(0, kopf.size(), kopf) != 0)
        return false;
    std::string_view rest = std::string_view(text).substr(kopf.size());
    int64_t l = 0, anfang = 0;
    if (!feldLesen(rest, l) || l < 0 || l > schleifePlatz || !feldLesen(rest, anfang))
        return false;
    int w[schleifePlatz];
    if (!ganzzahlenLesen(rest, w, (int) l, true))
        return false;
    for (int i = 0; i < l; ++i)
        if (w[i] < 0 || w[i] > 100000)
            return false;
    // The old loop is withdrawn before its codes are overwritten. The flag stays off; with Lock
    // on, imSpiel freezes the loaded codes, or captures a new loop if the loaded length is 0.
    gefroren.store(false, std::memory_order_release);
    laenge.store(0, std::memory_order_release);
    for (int i = 0; i < l; ++i)
        codes[i].store(w[i], std::memory_order_relaxed);
    start.store(anfang, std::memory_order_relaxed);
    laenge.store((int) l, std::memory_order_release);
    return true;
}

} // namespace vyxmuster
