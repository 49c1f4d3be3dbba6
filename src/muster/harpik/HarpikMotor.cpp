/*
 * Turns a simulated string into notes on a tick grid. renderEreignisse fixes tick length and
 * strike period for the block, and imSpiel moves queued notes and the page's request into a sorted
 * strike list. fensterErzeugen finds the ticks of a window; tickSpielen plays each, asking bild
 * for the string's picture and abnehmer for a voice's pitch and whether it sounds. Pictures are
 * simulated tick by tick from the latest strike and kept in a ring of 32, which a new strike
 * invalidates. The page's requests and status values cross over in atomics.
 */
#include "HarpikMotor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include "gemeinsam/ParamGrenze.h"
#include "modul/JsonText.h"
#include "modul/TextZahl.h"

namespace vyxmuster
{
namespace
{
using vyxquib::ParamInfo;

// Rows are found by Param value, so their order must match the enum.
constexpr ParamInfo zeilenTabelle[HarpikMotor::paramZahl] = {
    {"every", "Harpik Every", 0, 16, 2, 1, "bars"},
    {"pos", "Harpik Pos", 0, 100, 30, 1, "%"},
    {"str", "Strength", 0, 100, 80, 1, "%"},
    {"shape", "Shape", 0, 5, 0, 1, ""},
    {"width", "Width", 1, 100, 40, 1, "%"},
    {"tension", "Tension", 5, 400, 100, 1, "%"},
    {"damp", "Damping", 0, 100, 25, 1, "%"},
    {"smooth", "Smoothing", 0, 100, 30, 1, "%"},
    {"pick", "Pickup", 0, 100, 20, 1, "%"},
    {"voices", "Voices", 1, 4, 1, 1, ""},
    {"spread", "Spread", 0, 100, 50, 1, "%"},
    {"cells", "Cells", 4, 32, 16, 1, ""},
    {"rate", "Rate", 0, 5, 1, 1, ""},
    {"range", "Range", 1, 24, 7, 1, "deg"},
    {"rest", "Rest", -12, 12, 0, 1, "deg"},
    {"reg", "Register", -3, 3, 0, 1, "oct"},
    {"snap", "Snap", 0, 100, 100, 1, "%"},
    {"thin", "Thin", 0, 100, 60, 1, "%"},
    {"floor", "Floor", 0, 50, 4, 1, "%"},
    {"repeat", "Repeat", 0, 2, 0, 1, ""},
    {"gate", "Gate", 5, 200, 80, 1, "%"},
    {"vel", "Velocity", 1, 127, 90, 1, ""},
    {"acc", "Accent", 0, 100, 50, 1, "%"},
    {"vary", "Vary", 0, 100, 0, 1, "%"},
    {"seed", "Seed", 1, 999, 1, 1, ""},
    {"vreg", "Voice Oct", -2, 2, 0, 1, "oct"},
    {"in", "Note Harpik", 0, 1, 1, 1, ""},
};
// Tick lengths in beats of the rates 1/4, 1/8, 1/8T, 1/16, 1/16T, 1/32.
constexpr double tickLaengen[6] = {1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};

// The % operator follows the sign of a, so ticks before zero need this: -1 in 16 gives 15, and
// bodenDiv(-1, 16) gives -1.
int64_t positivMod(int64_t a, int64_t n) { return ((a % n) + n) % n; }
int64_t bodenDiv(int64_t a, int64_t b) { return (a - positivMod(a, b)) / b; }
int gerundet(float v) { return (int) std::lround(v); }

// 4 on every sixteenth tick, else the trailing zero bits of the tick within its sixteen.
int gewicht(int64_t t)
{
    // Tick 8 weighs 3, tick 12 weighs 2 and odd ticks weigh 0; zero is handled apart because it
    // has no lowest set bit.
    const auto m = (unsigned) positivMod(t, 16);
    return m == 0 ? 4 : std::countr_zero(m);
}
} // namespace

const ParamInfo* HarpikMotor::zeilen() { return zeilenTabelle; }

HarpikMotor::HarpikMotor()
{
    for (int i = 0; i < paramZahl; ++i)
        werte[i].store(zeilenTabelle[i].standard);
    for (auto& x : uAnzeige)
        x.store(0.0f);
    for (auto& x : dAnzeige)
        x.store(0.0f);
}

bool HarpikMotor::istGanzzahlig(int i) const
{
    // Relies on the enum order: cells to register are one run, and everything from seed on counts
    // as whole.
    return i == pEvery || i == pShape || i == pVoices || (i >= pCells && i <= pReg) || i == pRepeat || i == pVel
        || i >= pSeed;
}

void HarpikMotor::setzeParam(int i, float v)
{
    if (i >= 0 && i < paramZahl && paramBegrenzen(zeilenTabelle[i], istGanzzahlig(i), v))
        werte[i].store(v, std::memory_order_relaxed);
}

double HarpikMotor::tickLaenge() const { return tickLaengen[std::clamp(gerundet(param(pRate)), 0, 5)]; }

// Two bars of 4 quarters at a tick of 0.5 give 16 ticks. Zero means no automatic strikes;
// otherwise at least 1, as letzterSchlag divides by it.
int64_t HarpikMotor::periode(double vpt) const
{
    const int jede = gerundet(param(pEvery));
    if (jede < 1)
        return 0;
    return std::max<int64_t>(1, std::llround(jede * vpt / tickLaenge()));
}

void HarpikMotor::midiEin(int64_t position, int status, int daten1, int daten2)
{
    // A note-on with velocity 0 is a note-off and does not strike; notes beyond the 32 places are
    // dropped.
    if ((status & 0xF0) != 0x90 || daten2 <= 0 || param(pIn) < 0.5f || eingangZahl >= 32)
        return;
    eingang[eingangZahl++] = {position, daten1, daten2};
}

void HarpikMotor::seitenBefehl(const std::string& name, const std::string& wert)
{
    if (name != "harpik")
        return;
    const std::string_view s(wert);
    const size_t komma = s.find(',');
    double pos = 0.0, staerke = 100.0;
    if (!vyxquib::zahlLesen(s.substr(0, komma), pos))
        return;
    // A missing or blank strength stays at 100; one that cannot be read drops the whole command.
    if (komma != std::string_view::npos && !vyxquib::trimmen(s.substr(komma + 1)).empty()
        && !vyxquib::zahlLesen(s.substr(komma + 1), staerke))
        return;
    anfrageStaerke.store((int) std::lround(std::clamp(staerke, 0.0, 100.0)), std::memory_order_relaxed);
    // Stored last and with release, so that the exchange in imSpiel that sees the position also
    // sees its strength. Hundredths of a percent keep two decimals in an int: 33.33 becomes 3333.
    anfragePos.store((int) std::lround(std::clamp(pos, 0.0, 100.0) * 100.0), std::memory_order_release);
}

void HarpikMotor::zuruecksetzen()
{
    GlebraGrund::zuruecksetzen();
    eingangZahl = 0;
    schlagZahl = 0;
    ringGueltig = false;
}

void HarpikMotor::neuVerankert()
{
    // Strikes are stored by tick, which counts beats, so a change of tempo alone leaves them and
    // the pictures valid.
    if (nurTempoVerankert)
        return;
    ringGueltig = false;
    schlagZahl = 0;
}

void HarpikMotor::angehalten()
{
    ringGueltig = false;
    schlagZahl = 0;
    eingangZahl = 0;
    phase.store(-1.0, std::memory_order_relaxed);
}

// Automatic strikes are computed from the tick and never stored, so any position gives the same
// result after a jump. With a period of 16, tick 37 belongs to strike 2 at tick 32.
HarpikSchlag HarpikMotor::letzterSchlag(int64_t t) const
{
    HarpikSchlag s;
    if (zyklus > 0)
    {
        const int64_t k = bodenDiv(t, zyklus);
        const auto seed = (uint64_t) (int64_t) param(pSeed);
        // The hash depends on seed and strike number alone, so a strike keeps its variation each
        // time it is looked up.
        const uint64_t h1 = harpikMischen(seed * 0x9E3779B97F4A7C15ull ^ ((uint64_t) k * 0xD6E8FEB86659FD93ull));
        const uint64_t h2 = harpikMischen(h1 + 1);
        const double vary = param(pVary) / 100.0;
        s.tick = zyklus * k;
        s.kennung = k;
        s.position = harpikEinheit(h1) * vary * 0.25 + param(pPos) / 100.0;
        s.staerke = std::clamp((1.0 - (harpikEinheit(h2) * 0.5 + 0.5) * vary * 0.5) * param(pStr) / 100.0, 0.0, 1.0);
        s.gefunden = true;
    }
    // A stored strike wins if it is at least as late as the automatic one: against 32, one at 35
    // replaces it and one at 30 does not. The list is sorted, so the last match is the latest.
    for (int i = 0; i < schlagZahl; ++i)
        if (schlaege[i].tick <= t && (!s.gefunden || schlaege[i].tick >= s.tick))
            s = schlaege[i];
    return s;
}

void HarpikMotor::speichern(int64_t t, double position, double staerke, int note)
{
    // When full, the earliest strike gives way.
    if (schlagZahl == schlagPlatz)
    {
        std::move(schlaege + 1, schlaege + schlagPlatz, schlaege);
        --schlagZahl;
    }
    int ziel = schlagZahl;
    // Equal ticks go behind the ones already there, so the newest of them wins in letzterSchlag.
    while (ziel > 0 && schlaege[ziel - 1].tick > t)
        --ziel;
    std::move_backward(schlaege + ziel, schlaege + schlagZahl, schlaege + schlagZahl + 1);
    schlaege[ziel] = {t, t, position, staerke, note, true, true};
    ++schlagZahl;
    // Pictures at or after t may descend from an older strike and must be simulated again.
    ringGueltig = false;
}

// Moves the string one tick on and files its picture. Calls must come in tick order from a strike
// on, since each step builds on the last.
void HarpikMotor::simSchritt(int64_t t)
{
    const HarpikSchlag s = letzterSchlag(t);
    auto& b = ring[positivMod(t, 32)];
    b = HarpikBild{};
    b.tick = t;
    simTick = t;
    // After 4096 ticks a strike counts as over, which also bounds how far bild has to simulate
    // again.
    if (!s.gefunden || t - s.tick > 4096)
    {
        saiteGueltig = false;
        return;
    }
    const int n = std::clamp(gerundet(param(pCells)), 4, saitenPlatz);
    const double c = std::clamp(param(pTension) / 100.0, 0.05, 4.0);
    const double l = c / harpikTeile(c);
    if (s.tick == t)
    {
        double form[saitenPlatz];
        const auto seed = (uint64_t) (int64_t) param(pSeed);
        harpikForm(gerundet(param(pShape)), n, s.position * n, std::max(0.75, param(pWidth) / 100.0 * 0.5 * n),
                   harpikMischen((uint64_t) s.kennung * 0xA24BAED4963EE407ull ^ seed), form);
        // Both arrays get the same shape, and the cells past n are filled too, so nothing of the
        // previous strike remains.
        for (int i = 0; i < saitenPlatz; ++i)
            u[i] = o[i] = form[i] * s.staerke;
        saitenN = n;
        lambda = l;
        h0 = harpikEnergie(u, o, n, lambda);
        saiteGueltig = true;
        saiteSchlag = s.tick;
    }
    else
    {
        // Without the state that began at this strike there is nothing to continue, so the picture
        // stays silent.
        if (!saiteGueltig || saiteSchlag != s.tick)
        {
            saiteGueltig = false;
            return;
        }
        if (n != saitenN)
        {
            // A ring that grows gets resting cells.
            for (int i = std::min(n, saitenN); i < saitenPlatz; ++i)
                u[i] = o[i] = 0.0;
            saitenN = n;
        }
        if (l != lambda)
        {
            // Rescales the reference energy so that a tension change does not jump the ratio: at
            // energy 2 of 8, a rise to 4 makes the reference 16, still a quarter.
            const double vor = harpikEnergie(u, o, n, lambda), nach = harpikEnergie(u, o, n, l);
            if (vor > 1e-300)
                h0 *= nach / vor;
            lambda = l;
        }
        const double damp = param(pDamp) / 100.0, smooth = param(pSmooth) / 100.0;
        harpikSchritt(u, o, n, c, 0.15 * damp * damp, 0.2 * smooth * smooth);
    }
    const double energie = harpikEnergie(u, o, n, lambda);
    b.stumm = false;
    b.schlagTick = s.tick;
    b.staerke = s.staerke;
    // The square root makes this a ratio of amplitudes: a quarter of the energy gives 0.5. A
    // strike with almost no energy reads 0 instead of dividing by it.
    b.e = h0 > 1e-12 ? std::clamp(std::sqrt(energie / h0), 0.0, 1.0) : 0.0;
    b.n = n;
    for (int i = 0; i < saitenPlatz; ++i)
        b.u[i] = (float) u[i];
    const int stimmen = std::clamp(gerundet(param(pVoices)), 1, 4);
    const double pick = param(pPick) / 100.0, spread = param(pSpread) / 100.0 * 0.25;
    for (int v = 0; v < stimmen; ++v)
    {
        // Pickup 20%, spread 50% and 16 cells put voice 1 at 0.325 * 16 = 5.2, read as 0.8 of cell
        // 5 and 0.2 of cell 6; the last cell blends into cell 0.
        double x = (pick + v * spread) * n;
        for (int k = 0; k < 8 && x >= n; ++k)
            x -= n;
        const double boden = std::floor(x), f = x - boden;
        const int i0 = (int) positivMod((int64_t) boden, n), i1 = (i0 + 1) % n;
        b.lesung[v] = (1.0 - f) * u[i0] + f * u[i1];
    }
}

// Steps forward for a tick shortly ahead, returns a kept picture for one already simulated, and
// otherwise starts again. The reference points into the ring, so later calls can overwrite it.
const HarpikBild& HarpikMotor::bild(int64_t t)
{
    auto& b = ring[positivMod(t, 32)];
    if (ringGueltig && simTick < t && t - simTick <= 64)
    {
        while (simTick < t)
            simSchritt(simTick + 1);
    }
    else if (!(ringGueltig && b.tick == t && t <= simTick))
    {
        // Restart from the strike before t - 1, so that t - 1 is in the ring as well.
        const HarpikSchlag s = letzterSchlag(t - 1);
        // One tick before the strike, so the first step sets the string; with no usable strike,
        // just t - 1 and t are computed.
        simTick = (s.gefunden && (t - 1) - s.tick <= 4096) ? s.tick - 1 : t - 2;
        for (auto& r : ring)
            r.tick = INT64_MIN;
        saiteGueltig = false;
        ringGueltig = true;
        while (simTick < t)
            simSchritt(simTick + 1);
    }
    return b;
}

HarpikMotor::Abnehmer HarpikMotor::abnehmer(const HarpikBild& b, int64_t t, int v) const
{
    Abnehmer a;
    a.wert = std::clamp(param(pRange) * b.lesung[v] + gerundet(param(pRest)), -48.0, 48.0);
    a.stufe = (int) std::lround(a.wert);
    if (b.stumm)
        return a;
    const double thin = param(pThin) / 100.0;
    // The strike's own tick plays whatever the floor and thinning say. Later ones need more weight
    // as the string fades: thin 60% at energy 0.5 gives 1.4997, so 1, and odd ticks drop out. The
    // factor 4.999 keeps the demand at 4 at most, the highest weight there is.
    a.spielt = t == b.schlagTick
            || (b.e * 100.0 >= param(pFloor) && gewicht(t) >= (int) std::floor(thin * (1.0 - b.e) * 4.999));
    return a;
}

int HarpikMotor::renderEreignisse(vyxvst::KernEreignis* aus, int max, int64_t s0, int n)
{
    // Notes queued for an empty block are dropped, not carried into the next.
    if (n < 1 || max < 1)
        eingangZahl = 0;
    tick = tickLaenge();
    zyklus = periode(viertelProTakt >= 1.0 ? viertelProTakt : 4.0);
    blockAnfang = s0;
    return GlebraGrund::renderEreignisse(aus, max, s0, n);
}

void HarpikMotor::imSpiel(double beat)
{
    const double str = param(pStr) / 100.0;
    for (int i = 0; i < eingangZahl; ++i)
    {
        const auto& g = eingang[i];
        const double b = beatVon(std::max(g.position, blockAnfang));
        // Strikes land on the next tick: beat 1.2 at tick 0.5 gives 2.4, so tick 3. The small
        // offset keeps a note already on a tick from slipping to the next. Two octaves span the
        // ring, so note 60 strikes at 0.5.
        speichern((int64_t) std::ceil(b / tick - 1e-9), (double) positivMod(g.note, 24) / 24.0,
                  std::clamp((g.staerke * 0.7 / 127.0 + 0.3) * str, 0.0, 1.0), g.note);
    }
    eingangZahl = 0;
    // Taking the request and putting -1 back in one step makes it strike once.
    const int anfrage = anfragePos.exchange(-1, std::memory_order_acq_rel);
    if (anfrage >= 0)
        speichern((int64_t) std::ceil(beat / tick - 1e-9), anfrage / 10000.0,
                  anfrageStaerke.load(std::memory_order_relaxed) / 100.0, -1);
    const double p = beat / ((double) std::max<int64_t>(1, zyklus) * tick);
    phase.store(p - std::floor(p), std::memory_order_relaxed);
}

void HarpikMotor::fensterErzeugen(int64_t a, int64_t b)
{
    // The margin of four samples covers rounding between beats and samples; the test on an below
    // then decides, so a tick on a boundary belongs to one window.
    const double rand = 4.0 / probenProBeat;
    const int64_t erstes = (int64_t) std::floor((beatVon(a) - rand) / tick);
    const int64_t letztes = (int64_t) std::floor((beatVon(b) + rand) / tick) + 1;
    if (letztes - erstes + 1 > 4097)
        return;
    for (int64_t k = erstes; k <= letztes; ++k)
    {
        const int64_t an = probeVon(k * tick);
        if (an >= a && an < b)
            tickSpielen(k, an);
    }
}

void HarpikMotor::tickSpielen(int64_t k, int64_t an)
{
    // A copy, because the calls of bild below may rewrite the ring.
    const HarpikBild b = bild(k);
    const int stimmen = std::clamp(gerundet(param(pVoices)), 1, 4);
    for (int i = 0; i < saitenPlatz; ++i)
        uAnzeige[i].store(b.u[i], std::memory_order_relaxed);
    eAnzeige.store((float) b.e, std::memory_order_relaxed);
    nAnzeige.store(b.n, std::memory_order_relaxed);
    nvAnzeige.store(stimmen, std::memory_order_relaxed);
    tkAnzeige.store(k, std::memory_order_relaxed);

    const int wiederholen = std::clamp(gerundet(param(pRepeat)), 0, 2);
    const double snap = param(pSnap) / 100.0, gate = param(pGate) / 100.0, acc = param(pAcc) / 100.0;
    const int reg = gerundet(param(pReg)), vreg = gerundet(param(pVreg));
    for (int v = 0; v < stimmen; ++v)
    {
        const Abnehmer z = abnehmer(b, k, v);
        dAnzeige[v].store((float) z.wert, std::memory_order_relaxed);
        if (!z.spielt)
            continue;
        if (wiederholen >= 1)
        {
            const HarpikBild vor = bild(k - 1);
            const Abnehmer zv = abnehmer(vor, k - 1, v);
            // A repeated degree is left out only within one strike; a new strike sounds it again.
            if (zv.spielt && vor.schlagTick == b.schlagTick && zv.stufe == z.stufe)
                continue;
        }
        if (budget < 4)
            return;
        int64_t dauer = 1;
        if (wiederholen == 2)
            for (int64_t j = k + 1; j <= k + 8; ++j)
            {
                const HarpikBild& w = bild(j);
                const Abnehmer zj = abnehmer(w, j, v);
                if (!zj.spielt || w.schlagTick != b.schlagTick || zj.stufe != z.stufe)
                    break;
                ++dauer;
            }
        const auto& sk = skala.aktiv();
        const int zahl = std::max(sk.zahl, 1);
        // Degrees outside the scale move by whole periods: with 7 steps, 9 is step 2 one period up
        // and -1 is step 6 one period down.
        const auto cent = [&](int64_t i)
        { return sk.cent[positivMod(i, zahl)] + (double) bodenDiv(i, zahl) * sk.periode; };
        // Full snap gives the exact degree; at 0 a reading of 2.4 lies 0.4 of the way from degree
        // 2 to 3.
        const double x = z.stufe + (1.0 - snap) * (z.wert - z.stufe);
        const double i0 = std::floor(x), f = x - i0;
        const double c = (1.0 - f) * cent((int64_t) i0) + f * cent((int64_t) i0 + 1) + (reg + vreg * v) * sk.periode;
        const Tonhoehe ton = skala.falten(c / 100.0 + sk.grundton + sk.versatz);

        double staerke = param(pVel) * (0.3 + 0.7 * b.e) * (0.6 + 0.4 * b.staerke) * (1.0 - 0.12 * v);
        // The accent closes part of the gap to 127: 82.8 at 50% becomes 104.9.
        if (k == b.schlagTick)
            staerke += (127.0 - staerke) * acc;
        const int vel = (int) std::clamp<long long>(std::llround(staerke), 1, 127);
        // The gate applies to the last tick held: 3 ticks at 80% end at k + 2.8. A note lasts at
        // least one sample.
        const int64_t aus = std::max(probeVon(((double) (k - 1 + dauer) + gate) * tick), an + 1);
        // Each voice rotates through three numbers of its own, since a gate above 100% lets a note
        // outlast the next tick.
        noteSenden(1 + (int) positivMod(k, 3) + 3 * v, ton, vel, an, aus, false);
    }
}

std::string HarpikMotor::anzeigeJson() const
{
    using namespace vyxquib;
    // The bounds keep the loops below inside their arrays. Values are loaded one by one, so they
    // may stem from different ticks.
    const int n = std::clamp(nAnzeige.load(std::memory_order_relaxed), 4, saitenPlatz);
    const int nv = std::clamp(nvAnzeige.load(std::memory_order_relaxed), 1, 4);
    std::string s = "{\"N\":";
    json::ganz(s, n);
    s += ",\"nv\":"; json::ganz(s, nv);
    s += ",\"e\":"; json::fest(s, eAnzeige.load(std::memory_order_relaxed), 4);
    s += ",\"tk\":"; json::ganz(s, tkAnzeige.load(std::memory_order_relaxed));
    s += ",\"ph\":"; json::fest(s, phase.load(std::memory_order_relaxed), 5);
    s += ",\"u\":[";
    for (int i = 0; i < n; ++i)
    {
        if (i) s += ',';
        json::fest(s, uAnzeige[i].load(std::memory_order_relaxed), 4);
    }
    s += "],\"d\":[";
    for (int v = 0; v < nv; ++v)
    {
        if (v) s += ',';
        json::fest(s, dAnzeige[v].load(std::memory_order_relaxed), 3);
    }
    s += ']';
    skalaJson(s);
    s += ",\"vpt\":"; json::fest(s, taktAnzeige(), 2);
    s += '}';
    return s;
}

} // namespace vyxmuster
