/*
 * Turns a tiling of pulses, a chord and a scale into MIDI events, block by block. The setters hold
 * the transport, scale and chord; renderEreignisse builds the grid, works out which pulses fall
 * into the block and hands each to spielen, which fills a list that is sorted and copied out at
 * the end. Nine slots, eight voices and a filler, remember sounding notes across blocks, so a
 * note-off can come much later than its note-on. Pulse times come from one reference (refPpq,
 * refTempo, refProbe), so transport has to be called before the block it describes. Parameters and
 * the page's counters are atomics; scale, chord and slots are plain members.
 */
#include "TesselkMotor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <tuple>
#include "modul/JsonText.h"

namespace vyxmuster
{
namespace
{
using vyxquib::ParamInfo;

// Rows stand in the order of enum Param, since the parameter index picks the row directly; preset
// rows and saved states rely on the same order. Moving a row means moving its enum entry and
// breaks stored states.
constexpr ParamInfo zeilenTabelle[TesselkMotor::paramZahl] = {
    {"tiling", "Tiling", 0, 99, 0, 1, ""},
    {"rate", "Rate", 0, 6, 2, 1, ""},
    {"rot", "Rotate", 0, 71, 0, 1, ""},
    {"mirror", "Mirror", 0, 1, 0, 1, ""},
    {"twist", "Twist", 0, 23, 0, 1, ""},
    {"weave", "Weave", 0, 100, 100, 1, "%"},
    {"length", "Length", 5, 100, 80, 1, "%"},
    {"swing", "Swing", 0, 60, 0, 1, "%"},
    {"build", "Build", 0, 8, 0, 1, ""},
    {"fill", "Filler", 0, 100, 0, 1, "%"},
    {"fillreg", "Filler Reg", -2, 2, 1, 1, ""},
    {"seed", "Seed", 0, 999, 1, 1, ""},
    {"human", "Human", 0, 100, 0, 1, "%"},
    {"roles", "Roles", 0, 4, 0, 1, ""},
    {"out", "Output", 0, 2, 0, 1, ""},
    {"oct", "Octave", -2, 2, 0, 1, ""},
    {"vel", "Velocity", 20, 127, 96, 1, ""},
    {"accent", "Accent", 0, 100, 50, 1, "%"},
    {"walk", "Walk", -3, 3, 0, 1, ""},
    {"pull1", "Pull 1", 0, 1, 0, 1, ""},
    {"pull2", "Pull 2", 0, 1, 0, 1, ""},
    {"pull3", "Pull 3", 0, 1, 0, 1, ""},
    {"pull4", "Pull 4", 0, 1, 0, 1, ""},
    {"pull5", "Pull 5", 0, 1, 0, 1, ""},
    {"pull6", "Pull 6", 0, 1, 0, 1, ""},
    {"pull7", "Pull 7", 0, 1, 0, 1, ""},
    {"pull8", "Pull 8", 0, 1, 0, 1, ""},
    {"lift1", "Lift 1", 0, 100, 0, 1, "%"},
    {"lift2", "Lift 2", 0, 100, 0, 1, "%"},
    {"lift3", "Lift 3", 0, 100, 0, 1, "%"},
    {"lift4", "Lift 4", 0, 100, 0, 1, "%"},
    {"lift5", "Lift 5", 0, 100, 0, 1, "%"},
    {"lift6", "Lift 6", 0, 100, 0, 1, "%"},
    {"lift7", "Lift 7", 0, 100, 0, 1, "%"},
    {"lift8", "Lift 8", 0, 100, 0, 1, "%"},
    {"reg1", "Register 1", -2, 2, 0, 1, ""},
    {"reg2", "Register 2", -2, 2, 0, 1, ""},
    {"reg3", "Register 3", -2, 2, 0, 1, ""},
    {"reg4", "Register 4", -2, 2, 0, 1, ""},
    {"reg5", "Register 5", -2, 2, 0, 1, ""},
    {"reg6", "Register 6", -2, 2, 0, 1, ""},
    {"reg7", "Register 7", -2, 2, 0, 1, ""},
    {"reg8", "Register 8", -2, 2, 0, 1, ""},
};
// Ticks per pulse at 960 ticks to the quarter, indexed by the rate parameter: 240 is a sixteenth,
// 160 its triplet. The order has to match the rate labels in auswahl.
constexpr int pulsTicks[7] = {120, 160, 240, 320, 480, 640, 960};
constexpr const char kopf[] = "tesselk1;";

// Kinds at one sample: note-offs first so a note can end and start again there.
enum Art : int32_t { artAus = 0, artRegler = 1, artBend = 2, artAn = 3 };

// Rounds towards minus infinity where plain division rounds towards zero: step -1 of 12 gives -1,
// not 0. With positivMod, which gives 11 there, steps below the root land in the period beneath
// it.
int64_t bodenDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t positivMod(int64_t a, int64_t b) { return ((a % b) + b) % b; }

// Mixes the bits of a 64-bit number; the products overflow on purpose, which is well defined for
// unsigned types.
uint64_t splitMix(uint64_t z)
{
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    z ^= z >> 31;
    return z;
}

// Positions and tick counts beyond these are no timeline a host plays; the block is then
// left silent so no conversion to whole numbers leaves its range.
constexpr double weitesteTicks = 1.0e15;
constexpr int64_t hoechstePulse = 4096;
} // namespace

const ParamInfo* TesselkMotor::zeilen() { return zeilenTabelle; }

// A draw without state: the same a, b and s give the same number, so a pulse gets the same result
// after a jump or a repeat. Callers keep their draws apart by different constants in a or b.
uint64_t TesselkMotor::zufall(int64_t a, int64_t b, int64_t s)
{
    constexpr uint64_t G = 0x9E3779B97F4A7C15ull;
    uint64_t z = splitMix((uint64_t) a + G) ^ ((uint64_t) b * 2654435761ull);
    z = splitMix(z + G) ^ ((uint64_t) s * 0x100000001B3ull);
    return splitMix(z + G);
}

TesselkMotor::TesselkMotor()
{
    // The scale starts as twelve equal steps, counted in thousandths of a cent (100000 is a
    // semitone). akkordRechnen reads scale and chord, so it comes last.
    for (int i = 0; i < paramZahl; ++i)
        werte[i].store(zeilenTabelle[i].standard, std::memory_order_relaxed);
    for (int i = 0; i < 12; ++i)
        stufen[i] = i * 100000;
    for (auto& t : treffZahl)
        t.store(0, std::memory_order_relaxed);
    akkordRechnen();
}

void TesselkMotor::setzeRate(double r) { rate = r > 1000.0 && std::isfinite(r) ? std::min(r, 4.0e6) : 48000.0; }

void TesselkMotor::setzeParam(int i, float v)
{
    if (i < 0 || i >= paramZahl || !std::isfinite(v))
        return;
    // The table's limits are whole numbers, so the stored value stays whole and the cast to int in
    // p() loses nothing.
    v = std::clamp(std::round(v), zeilenTabelle[i].min, zeilenTabelle[i].max);
    werte[i].store(v, std::memory_order_relaxed);
    // Counts up for the parameters that change which pulses are drawn or which voices are pulled.
    // The page gets the count as "mv"; a setting that repeats the old value counts too.
    if (i == pTiling || (i >= pRot && i <= pWeave) || (i >= pPull1 && i < pPull1 + 8))
        version.fetch_add(1, std::memory_order_relaxed);
}

void TesselkMotor::transport(bool l, double bpm, double ppq, double vpt)
{
    laeuft = l;
    tempo = bpm > 1.0 && std::isfinite(bpm) ? std::min(bpm, 1.0e4) : 120.0;
    // hostPpq is the position, in quarters, of the coming block's first sample. The limit of 1e10
    // quarters is 9.6e12 ticks, well inside weitesteTicks.
    hostPpq = std::isfinite(ppq) ? std::clamp(ppq, -1.0e10, 1.0e10) : 0.0;
    viertelProTakt = vpt > 0.1 && std::isfinite(vpt) ? std::min(vpt, 1.0e6) : 4.0;
}

void TesselkMotor::setzeSkala(int g, const float* cent, int zahl, float periodeCent, double a4Hz)
{
    if (cent == nullptr || zahl < 1)
        return;
    // Offsets and periods beyond a million cents are no scale a note could come from.
    auto tausendstel = [](double c) { return std::isfinite(c) ? std::llround(std::clamp(c, -1.0e6, 1.0e6) * 1000.0) : 0; };
    // The array stufen has 72 places, so longer scales are cut there. stufenZahl stays at least 1,
    // which the divisions in tonhoehe need.
    stufenZahl = std::min(zahl, 72);
    for (int i = 0; i < stufenZahl; ++i)
        stufen[i] = tausendstel(cent[i]);
    periode = periodeCent > 10.0f && std::isfinite(periodeCent) ? tausendstel(periodeCent) : 1200000;
    const double a4 = a4Hz > 100.0 && a4Hz < 1000.0 ? a4Hz : 440.0;
    // Offset from 440 Hz, rounded to tenths of a cent: for 442 Hz the logarithm gives 78.5 tenths,
    // so 79 and a stimmung of 7900.
    stimmung = std::llround(std::log2(a4 / 440.0) * 1200000.0 / 100.0) * 100;
    grundton = std::clamp(g, 0, 127);
    // The chord is held as step indices of the scale, so a new scale makes the old indices
    // meaningless.
    akkordRechnen();
}

void TesselkMotor::setzeAkkord(const uint8_t* noten, int anzahl, int oktave)
{
    const int n = noten == nullptr ? 0 : std::clamp(anzahl, 0, 8);
    int neu[8];
    for (int i = 0; i < n; ++i)
        neu[i] = noten[i] & 0x7F;
    int okt = std::clamp(oktave, -3, 3);
    bool stufe = stufenModus;
    // Without notes a major triad stands in. Its numbers are MIDI notes, so step mode and the
    // octave shift must not apply to them.
    if (n == 0)
    {
        neu[0] = 60, neu[1] = 64, neu[2] = 67;
        okt = 0;
        stufe = false;
    }
    const int m = n == 0 ? 3 : n;
    // The host hands the chord over every block; only a change needs the step search.
    if (m == akkordAnzahl && okt == akkordOktave && stufe == stufenModus && std::equal(neu, neu + m, akkordNoten))
        return;
    std::copy(neu, neu + m, akkordNoten);
    akkordAnzahl = m;
    akkordOktave = okt;
    stufenModus = stufe;
    akkordRechnen();
}

void TesselkMotor::setzeStufenAkkord(bool s) { stufenModus = s; }

// Copies all that tonhoehe, rolle and akkordStufe read of scale and chord. A new member of that
// kind belongs here and in standSetzen, or a change inside a block would mix old and new.
TesselkMotor::LeiterStand TesselkMotor::standLesen() const
{
    LeiterStand s{};
    s.stufenZahl = stufenZahl;
    std::copy(std::begin(stufen), std::end(stufen), s.stufen);
    s.periode = periode;
    s.stimmung = stimmung;
    s.grundton = grundton;
    std::copy(std::begin(akkordNoten), std::end(akkordNoten), s.akkordNoten);
    s.akkordAnzahl = akkordAnzahl;
    s.akkordOktave = akkordOktave;
    s.stufenModus = stufenModus;
    std::copy(std::begin(akkordStufen), std::end(akkordStufen), s.akkordStufen);
    return s;
}

// The chord's step indices are copied along, so swapping states in the middle of a block needs no
// new step search.
void TesselkMotor::standSetzen(const LeiterStand& s)
{
    stufenZahl = s.stufenZahl;
    std::copy(std::begin(s.stufen), std::end(s.stufen), stufen);
    periode = s.periode;
    stimmung = s.stimmung;
    grundton = s.grundton;
    std::copy(std::begin(s.akkordNoten), std::end(s.akkordNoten), akkordNoten);
    akkordAnzahl = s.akkordAnzahl;
    akkordOktave = s.akkordOktave;
    stufenModus = s.stufenModus;
    std::copy(std::begin(s.akkordStufen), std::end(s.akkordStufen), akkordStufen);
}

// Pitch in thousandths of a cent above MIDI note 0. In the default scale with root 60, step -1 is
// 1100000 - 1200000 + 6000000 = 5900000, which is note 59.
int64_t TesselkMotor::tonhoehe(int64_t s) const
{
    return stufen[positivMod(s, stufenZahl)] + bodenDiv(s, stufenZahl) * periode + (int64_t) grundton * 100000 + stimmung;
}

void TesselkMotor::akkordRechnen()
{
    for (int i = 0; i < 8; ++i)
    {
        if (i >= akkordAnzahl)
        {
            akkordStufen[i] = 0;
            continue;
        }
        const int note = akkordNoten[i];
        if (stufenModus)
        {
            // In step mode a note counts steps up from the root, and notes below the root become
            // step 0. The octave moves by whole scale periods, not by twelve semitones as below.
            akkordStufen[i] = std::max(0, note - grundton) + stufenZahl * akkordOktave;
            continue;
        }
        const int64_t ziel = (int64_t) std::clamp(note + 12 * akkordOktave, 0, 127) * 100000;
        int beste = 0;
        int64_t abstand = INT64_MAX;
        // Tries 14 periods either way and keeps the step nearest to the note. On a tie the lower
        // index wins, because only a smaller distance replaces the best. With 72 steps this is
        // 2017 tries per tone, hence the check for changes in setzeAkkord.
        for (int j = -14 * stufenZahl; j <= 14 * stufenZahl; ++j)
        {
            const int64_t d = std::llabs(tonhoehe(j) - ziel);
            if (d < abstand)
            {
                abstand = d;
                beste = j;
            }
        }
        akkordStufen[i] = beste;
    }
}

void TesselkMotor::zuruecksetzen()
{
    // With warAktiv cleared, the next running block takes the host's position as its new reference
    // instead of comparing it with the old one.
    warAktiv = false;
    hatGespielt = false;
    bendGesendet = false;
    for (auto& s : plaetze)
        s.klingt = false;
    position.store(-1, std::memory_order_relaxed);
}

Gitter TesselkMotor::gitter() const
{
    const auto& t = parkett(p(pTiling));
    Gitter g;
    g.n = std::clamp(t.n, 1, 72);
    g.nv = std::clamp(t.nv, 0, 8);
    int einheiten[80];
    int c = 0;
    // Collects the factors that share no divisor with n. Multiplying by one of them only reorders
    // the pulses, so a full cover stays full. For n = 8 they are 1, 3, 5 and 7, and twist 5 picks
    // entry 5 % 4 = 1, the factor 3. The bound of at least 2 lets n = 1 find the factor 1.
    for (int u = 1; u < std::max(g.n, 2) && c < 80; ++u)
        if (std::gcd(u, g.n) == 1)
            einheiten[c++] = u;
    const int m = c > 0 ? einheiten[p(pTwist) % c] : 1;
    const int weave = p(pWeave), rot = p(pRot) % g.n;
    const bool spiegel = p(pMirror) == 1;
    for (int v = 0; v < g.nv; ++v)
    {
        // Weave scales the entry offset, rounded to the nearest pulse: offset 3 at 50 % becomes
        // (150 + 50) / 100 = 2. At 100 the offsets are the table's own; below that voices may meet
        // on a pulse and leave others free for the filler.
        const int verschub = (weave * t.b[v] + 50) / 100;
        for (int i = 0; i < std::clamp(t.aZahl, 0, 24); ++i)
        {
            int q = (int) positivMod((int64_t) t.k[v] * t.a[i] + verschub, g.n);
            if (spiegel)
                q = (g.n - q) % g.n;
            g.an[v][(m * q + rot) % g.n] = true;
        }
    }
    return g;
}

// Deals chord tones to voices; once the tones run out the next voice starts again an octave
// higher. With three tones and the default role, voice 4 gets tone 1 and octave 1.
void TesselkMotor::rolle(int i, int& ton, int& oktave) const
{
    const int u = std::max(1, akkordAnzahl);
    int h = i;
    switch (p(pRoles))
    {
    case 1:
        ton = u - 1 - i % u;
        oktave = i / u;
        return;
    case 2:
        ton = 0;
        oktave = 0;
        return;
    case 3:
    {
        int perm[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        const int nv = parkett(p(pTiling)).nv;
        // Shuffles the tiling's voices with draws that depend on the seed alone, so the dealing
        // stays the same from block to block.
        for (int k = std::min(nv, 8) - 1; k >= 1; --k)
            std::swap(perm[k], perm[zufall(12345 + k, 901, p(pSeed)) % (uint64_t) (k + 1)]);
        h = perm[i & 7];
        break;
    }
    case 4:
        h = i / 2;
        break;
    default:
        break;
    }
    ton = h % u;
    oktave = h / u;
}

void TesselkMotor::anhaengen(int64_t zeit, int art, int schluessel, int status, int d1, int d2)
{
    // A full list drops further events. The running number stored as folge keeps events in the
    // order they were added when all other sort keys are equal.
    if (zahl >= platz)
        return;
    liste[zahl] = {zeit, art, schluessel, zahl, status, d1, d2};
    ++zahl;
}

void TesselkMotor::loesen(int slot, int64_t zeit)
{
    auto& s = plaetze[slot];
    // Uses the channel kept in the slot, as the output mode may have changed since the note began.
    anhaengen(zeit, artAus, slot, 0x80 | (s.kanal & 15), s.note, 0);
    s.klingt = false;
}

void TesselkMotor::spielen(const Gitter& g, int w, int64_t stufe, int64_t k, int r, int64_t o, int64_t nTick,
                           int64_t ticks, int maxLift)
{
    const int64_t hoehe = tonhoehe(stufe);
    // Rounds to the nearest semitone; the rest, -50000 to 49999, goes into the bend. A pitch
    // outside 0 to 127 returns before the slot is touched, so a note still sounding there keeps
    // its own end.
    const int64_t note = bodenDiv(hoehe + 50000, 100000);
    if (note < 0 || note > 127)
        return;
    const int64_t verstimmung = hoehe - note * 100000;

    const int vel = p(pVel), human = p(pHuman);
    int64_t staerke;
    if (w < 8)
    {
        const int lift = p(pLift1 + w), accent = p(pAccent);
        // Loudness in thousandths: a voice's own lift raises it, and the highest lift of all
        // voices lowers those with less. With accent 50, velocity 96 and a highest lift of 100, a
        // voice at lift 100 gets 1200 and so 115; one at lift 0 gets 985 and so 94.
        const int64_t basis = std::max<int64_t>(100, 1000 + (accent * lift) / 25 - ((100 - lift) * accent * maxLift) / 33333);
        staerke = basis * vel / 1000;
    }
    else
        staerke = p(pFill) * vel / 100;
    if (human > 0)
        staerke += ((int64_t) (zufall(12350 + w, k, p(pSeed)) % 201u) * human) / 400 - human / 8;
    // At least 1, since a note-on with velocity 0 counts as a note-off in MIDI.
    staerke = std::clamp<int64_t>(staerke, 1, 127);

    int luecke = 1;
    // Looks for the voice's next pulse, round the cycle if need be; a voice with a single pulse
    // finds itself at d = n. A gap of 3 at 240 ticks and length 80 % lasts 576 ticks. The filler
    // keeps a gap of one pulse.
    if (w < 8)
        for (int d = 1; d <= g.n; ++d)
            if (g.an[w][(r + d) % g.n])
            {
                luecke = d;
                break;
            }
    const int64_t dauer = std::max<int64_t>(1, (int64_t) luecke * p(pLength) * ticks / 100);
    const double q = refTempo / 60.0 / rate;
    // The end is worked out from ticks and the reference, like the start, so rounding does not add
    // up. At 120 bpm and 48000 Hz, 576 ticks are 14400 samples. One sample is the least length.
    const int64_t aus = std::max<int64_t>(
        o + 1, (int64_t) std::floor(0.5 + ((double) (nTick + dauer) / 960.0 - refPpq) / q) + refProbe);

    auto& s = plaetze[w];
    // A slot holds one note, so the old one ends here at the latest. At the same sample its
    // note-off is sorted ahead of the new note-on.
    if (s.klingt)
    {
        anhaengen(std::min(o, s.aus), artAus, w, 0x80 | (s.kanal & 15), s.note, 0);
        s.klingt = false;
    }
    // In single mode all slots share one channel. If another slot held the same note, its later
    // note-off would cut the new one, so it is released first.
    if (modus == 2)
        for (int z = 0; z < 9; ++z)
            if (z != w && plaetze[z].klingt && plaetze[z].note == note)
                loesen(z, o);
    // MPE leaves channel 0 to the zone's master and gives slot w channel w + 1, so each note can
    // bend alone. The other modes send no bend and play the nearest semitone.
    const int kanal = modus == 0 ? w + 1 : modus == 1 ? w : 0;
    if (modus == 0)
    {
        // Centre 8192, with 48 semitones (4800000) to each side. A quarter semitone sharp, 25000,
        // gives 8192 + 43 = 8235, sent as low part 43 and high part 64.
        const int bend = (int) std::clamp<double>(8192.0 + std::round((double) verstimmung * 8192.0 / 4800000.0), 0, 16383);
        anhaengen(o, artBend, w, 0xE0 | kanal, bend & 127, (bend >> 7) & 127);
    }
    anhaengen(o, artAn, w, 0x90 | kanal, (int) note, (int) staerke);
    s = {true, (int) note, kanal, aus};
    treffZahl[w].fetch_add(1, std::memory_order_relaxed);
}

int TesselkMotor::renderEreignisse(vyxvst::KernEreignis* aus, int max, int64_t s0, int n)
{
    zahl = 0;
    // A change inside the block: the pulses before its sample play the scale and chord before it.
    const auto setzen = [this](const LeiterStand& s) { standSetzen(s); };
    wechsel.beginnen([this] { return standLesen(); }, setzen);
    if (n < 1 || max < 1)
    {
        wechsel.nehmen(setzen);
        return 0;
    }
    blockAnfang = s0;
    blockEnde = s0 + n;
    if (!laeuft)
    {
        // The note-offs go out once when play stops; later stopped blocks find hatGespielt
        // cleared.
        if (hatGespielt)
        {
            for (int w = 0; w < 9; ++w)
                if (plaetze[w].klingt)
                    loesen(w, s0);
            hatGespielt = false;
        }
        warAktiv = false;
        bendGesendet = false;
        position.store(-1, std::memory_order_relaxed);
    }
    else
    {
        bool neu = !warAktiv;
        if (warAktiv)
        {
            const double q = refTempo / 60.0 / rate;
            const double erwartet = refPpq + (double) (s0 - refProbe) * q;
            // More than four samples away from where the reference expects the block counts as a
            // jump; smaller differences are taken as rounding. The expectation uses the old tempo,
            // since that was in force up to this block.
            neu = std::fabs(hostPpq - erwartet) > 4.0 * q;
        }
        if (neu)
        {
            for (int w = 0; w < 9; ++w)
                if (plaetze[w].klingt)
                    loesen(w, s0);
            bendGesendet = false;
        }
        // A change of tempo moves the reference too but leaves notes sounding; only a jump or a
        // start releases them above.
        if (neu || tempo != refTempo)
        {
            refPpq = hostPpq;
            refTempo = tempo;
            refProbe = s0;
            warAktiv = true;
        }
        hatGespielt = true;

        const Gitter g = gitter();
        const int64_t ticks = pulsTicks[std::clamp(p(pRate), 0, 6)];
        // At most 60 / 150, so an odd pulse comes up to 40 % of a pulse late: 96 ticks of 240.
        const int64_t swingTicks = ticks * std::clamp(p(pSwing), 0, 60) / 150;
        modus = std::clamp(p(pOut), 0, 2);
        if (modus == 0)
        {
            if (!bendGesendet)
            {
                bendGesendet = true;
                // Controllers 101, 100 and 6 set the pitch bend range to 48 semitones on the nine
                // note channels, the range spielen reckons with. They share art and schluessel, so
                // folge keeps them in this order, which the receiver needs. A start, a jump or a
                // switch to this mode sends them again.
                for (int k = 1; k <= 9; ++k)
                {
                    anhaengen(s0, artRegler, k - 1, 0xB0 | k, 101, 0);
                    anhaengen(s0, artRegler, k - 1, 0xB0 | k, 100, 0);
                    anhaengen(s0, artRegler, k - 1, 0xB0 | k, 6, 48);
                }
            }
        }
        else
            bendGesendet = false;

        int ton[8], okt[8], maxLift = 0;
        for (int i = 0; i < 8; ++i)
            rolle(i, ton[i], okt[i]);
        for (int v = 0; v < g.nv; ++v)
            maxLift = std::max(maxLift, p(pLift1 + v));

        const double q = refTempo / 60.0 / rate;
        const double e = (refPpq + (double) (s0 - refProbe) * q) * 960.0;
        const double eEnde = (refPpq + (double) (s0 + n - refProbe) * q) * 960.0;
        if (std::isfinite(e) && std::isfinite(eEnde) && std::fabs(e) < weitesteTicks && std::fabs(eEnde) < weitesteTicks)
        {
            const int64_t taktTicks = std::max<int64_t>(1, std::llround(viertelProTakt * 960.0));
            const int build = p(pBuild);
            position.store((int32_t) positivMod(std::max<int64_t>(0, (int64_t) std::floor(e / ticks)), g.n),
                           std::memory_order_relaxed);
            const int64_t taktJetzt = std::max<int64_t>(0, (int64_t) std::floor(e)) / taktTicks;
            uint32_t m = 0;
            // With build on, voice v enters at bar v * build: at build 2, voice 3 starts in bar 6,
            // counted from 0. This mask is for the page; the loop below tests each pulse by its
            // own bar.
            for (int v = 0; v < g.nv; ++v)
                if (p(pPull1 + v) == 0 && (build == 0 || taktJetzt >= (int64_t) v * build))
                    m |= 1u << v;
            maske.store(m, std::memory_order_relaxed);

            int u = std::max(1, akkordAnzahl);
            const int oct = p(pOct), walk = p(pWalk);
            // The range is taken wide, a swing and a pulse early and a pulse late, because the
            // test of o decides. As o comes from the fixed reference, neighbouring blocks agree on
            // which of them a pulse belongs to. Pulses before position 0 are left out.
            const int64_t erster = std::max<int64_t>(0, (int64_t) std::floor((e - swingTicks) / ticks) - 1);
            const int64_t letzter = std::min<int64_t>((int64_t) std::ceil(eEnde / ticks) + 1, erster + hoechstePulse);
            for (int64_t k = erster; k <= letzter; ++k)
            {
                const int r = (int) (k % g.n);
                // Swing goes by the place in the cycle, not by the absolute pulse: with n = 9 both
                // pulse 8 and the following pulse 0 are straight.
                const int64_t nTick = k * ticks + (r % 2 == 1 ? swingTicks : 0);
                const int64_t o = (int64_t) std::floor(0.5 + ((double) nTick / 960.0 - refPpq) / q) + refProbe;
                if (o < s0 || o >= s0 + n)
                    continue;
                // The chord may now have another number of tones, so the dealing of tones and u
                // have to be worked out again before this pulse plays.
                if (wechsel.nehmenBis(o - s0, setzen))
                {
                    for (int i = 0; i < 8; ++i)
                        rolle(i, ton[i], okt[i]);
                    u = std::max(1, akkordAnzahl);
                }
                const int64_t zyklus = k / g.n, takt = nTick / taktTicks;
                // Shifts the figure by walk steps per cycle and starts over after four: walk 2
                // gives 0, 2, 4, 6, then 0.
                const int64_t gang = (int64_t) walk * (zyklus % 4);
                bool belegt = false;
                for (int v = 0; v < g.nv; ++v)
                {
                    if (!g.an[v][r] || p(pPull1 + v) != 0 || (build != 0 && takt < (int64_t) v * build))
                        continue;
                    // Set even if spielen then rejects the pitch, so the filler stays off that
                    // pulse. Pulled voices and those not yet entered do leave it free.
                    belegt = true;
                    const int64_t stufe = akkordStufe(ton[v]) + (int64_t) stufenZahl * (p(pReg1 + v) + okt[v] + oct) + gang;
                    spielen(g, v, stufe, k, r, o, nTick, ticks, maxLift);
                }
                if (!belegt && p(pFill) >= 1)
                {
                    const int t = (int) (zufall(12422, k, p(pSeed)) % (uint64_t) u);
                    const int64_t stufe = akkordStufe(t) + (int64_t) stufenZahl * (oct + p(pFillreg)) + gang;
                    spielen(g, 8, stufe, k, r, o, nTick, ticks, maxLift);
                }
            }
        }
        // Runs after the pulses, so notes begun in this block can end in it as well. Ends beyond
        // the block stay in their slots for a later one.
        for (int w = 0; w < 9; ++w)
            if (plaetze[w].klingt && plaetze[w].aus < s0 + n)
                loesen(w, std::max(plaetze[w].aus, s0));
    }

    // The loop takes a waiting change only at a pulse inside the block, so a block without a
    // fitting pulse relies on this call.
    wechsel.nehmen(setzen);
    std::sort(liste, liste + zahl, [](const Ereignis& a, const Ereignis& b)
              { return std::tie(a.zeit, a.art, a.schluessel, a.folge) < std::tie(b.zeit, b.art, b.schluessel, b.folge); });
    int k = 0;
    const int64_t letzte = std::max(0, n - 1);
    for (int i = 0; i < zahl && k < max; ++i)
    {
        const auto& x = liste[i];
        // With little room left only note-offs go out, so no note is left hanging.
        if (x.art != artAus && max - k <= 9)
            continue;
        aus[k++] = {x.status, x.daten1, x.daten2, (int32_t) std::clamp<int64_t>(x.zeit - s0, 0, letzte)};
    }
    return k;
}

void TesselkMotor::presetAnwenden(int index)
{
    const auto& l = presets();
    if (l.empty())
        return;
    // Going through setzeParam keeps the limits and the version count; a row with fewer values
    // leaves the remaining parameters alone.
    const auto& w = l[(size_t) presetIndex(l, index)].werte;
    for (int i = 0; i < paramZahl && i < (int) w.size(); ++i)
        setzeParam(i, w[(size_t) i]);
}

// Reads atomics and the constant tiling table, not the slots or the chord. The loads are relaxed
// and separate, so position, mask and hits may stem from different blocks.
std::string TesselkMotor::anzeigeJson() const
{
    using namespace vyxquib;
    const Gitter g = gitter();
    std::string s = "{\"mv\":";
    json::ganz(s, kartenVersion());
    s += ",\"n\":";
    json::ganz(s, g.n);
    s += ",\"nv\":";
    json::ganz(s, g.nv);
    s += ",\"art\":";
    json::ganz(s, parkett(p(pTiling)).art);
    s += ",\"pos\":";
    json::ganz(s, position.load(std::memory_order_relaxed));
    s += ",\"act\":";
    json::ganz(s, aktivMaske());
    s += ",\"hit\":[";
    for (int w = 0; w < 9; ++w)
    {
        if (w) s += ',';
        json::ganz(s, treffer(w));
    }
    s += "],\"sets\":[";
    for (int v = 0; v < g.nv; ++v)
    {
        if (v) s += ',';
        s += '[';
        bool erstes = true;
        for (int q = 0; q < g.n; ++q)
            if (g.an[v][q])
            {
                if (!erstes) s += ',';
                erstes = false;
                json::ganz(s, q);
            }
        s += ']';
    }
    s += "]}";
    return s;
}

std::string TesselkMotor::zustandText() const
{
    std::string s = kopf;
    char feld[12];
    for (int i = 0; i < paramZahl; ++i)
    {
        // Writes the float's bits, so a value comes back exactly and no decimal format matters: 96
        // becomes 42c00000. Comma, eight digits and the closing zero need ten of the twelve
        // characters.
        std::snprintf(feld, sizeof feld, i ? ",%08x" : "%08x", std::bit_cast<uint32_t>(param(i)));
        s += feld;
    }
    return s;
}

bool TesselkMotor::zustandLaden(const std::string& text)
{
    constexpr size_t k = sizeof kopf - 1;
    if (text.compare(0, k, kopf) != 0)
        return false;
    auto hex = [](char c) -> int
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    size_t pos = k;
    // Each field takes eight digits and a separator, which is skipped unchecked. A shorter text
    // leaves the later parameters as they are and still counts as loaded.
    for (int i = 0; i < paramZahl && text.size() - pos >= 8; ++i, pos += 9)
    {
        uint32_t bits = 0;
        for (size_t z = 0; z < 8 && hex(text[pos + z]) >= 0; ++z)
            bits = bits << 4 | (uint32_t) hex(text[pos + z]);
        // A pattern that is no number (NaN, infinity) leaves its parameter as it is.
        setzeParam(i, std::bit_cast<float>(bits));
        // Stops before pos can pass the end, where the unsigned size() - pos would wrap to a huge
        // number.
        if (pos + 9 > text.size())
            break;
    }
    return true;
}

} // namespace vyxmuster
