// copelle's player: the walk through the memory with jumps along the oracle, its timing
// on the host transport and loop, the mapping of steps to notes and bends, the voices,
// and the incoming notes it learns and passes through.
#include "CopelleMotor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include "gemeinsam/BendBereich.h"
#include "gemeinsam/ParamGrenze.h"

namespace vyxmuster
{
namespace
{
using vyxquib::ParamInfo;

// The row position is the parameter index: setzeParam looks up its limits here and schnappschuss
// fills CopelleWerte in the same order, so a moved or inserted row must move in both.
constexpr ParamInfo zeilenTabelle[CopelleMotor::paramZahl] = {
    {"phrase", "Phrase", 0, 31, 0, 1, ""},
    {"memory", "Memory", 0, 5, 3, 1, ""},
    {"learn", "Learn", 0, 2, 1, 1, ""},
    {"jump", "Jump", 0, 100, 25, 1, "%"},
    {"run", "Run", 1, 32, 4, 1, ""},
    {"ctx", "Context", 1, 16, 2, 1, ""},
    {"bias", "Bias", -100, 100, 0, 1, "%"},
    {"speed", "Speed", 0, 4, 2, 1, ""},
    {"grid", "Grid", 0, 4, 2, 1, ""},
    {"gate", "Gate", 5, 200, 100, 1, "%"},
    {"vel", "Velocity", 20, 127, 96, 1, ""},
    {"dyn", "Dynamics", 0, 100, 60, 1, "%"},
    {"oct", "Octave", -2, 2, 0, 1, "oct"},
    {"range", "Range", 3, 36, 24, 1, "st"},
    {"fold", "Fold", 0, 2, 0, 1, ""},
    {"root", "Root", -12, 12, 0, 1, "st"},
    {"rests", "Rests", 0, 90, 0, 1, "%"},
    {"seed", "Seed", 0, 999, 1, 1, ""},
    {"human", "Human", 0, 50, 0, 1, "%"},
    {"start", "Start", 0, 255, 0, 1, ""},
    {"thru", "Thru", 0, 1, 0, 1, ""},
    {"out", "Out", 0, 1, 0, 1, ""},
};

// End time of a voice held by a key; the release lowers it with std::min.
constexpr int64_t keinEnde = std::numeric_limits<int64_t>::max();
// Scale pitches are in sixteenths of a cent: 3200 is 200 cents, and the octave in periode is
// 19200.
constexpr int64_t durBiss[7] = {0, 3200, 6400, 8000, 11200, 14400, 17600};

// Floor division for positive b. Plain division cuts toward zero, so -1 / 7 would give 0, whereas
// steps below the root need -1.
int64_t abrunden(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Whole number of a double far inside int64, for positions a hostile host may send.
int64_t ganzBegrenzt(double v)
{
    if (!std::isfinite(v)) return 0;
    return (int64_t) std::clamp(v, -1.0e15, 1.0e15);
}

int runden(float v) { return (int) std::lround(std::clamp(v, -1.0e9f, 1.0e9f)); }

uint32_t mischen(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x;
}

uint32_t verbinden(uint32_t a, uint32_t b)
{
    const uint32_t v = a ^ b;
    return v ^ (v >> 16);
}
} // namespace

const ParamInfo* CopelleMotor::zeilen() { return zeilenTabelle; }

// Each list ends with a null pointer and its order follows the parameter's values; parameters
// without named choices return null.
const char* const* CopelleMotor::auswahl(int i)
{
    static const char* const memory[] = {"16", "32", "64", "128", "256", "512", nullptr};
    static const char* const learn[] = {"Off", "On", "Freeze", nullptr};
    static const char* const speed[] = {"x1/2", "x2/3", "x1", "x3/2", "x2", nullptr};
    static const char* const grid[] = {"Free", "1/32", "1/16", "1/8T", "1/8", nullptr};
    static const char* const fold[] = {"Mirror", "Wrap", "Clip", nullptr};
    static const char* const thru[] = {"Off", "Thru", nullptr};
    static const char* const out[] = {"MPE", "Single", nullptr};
    switch (i)
    {
        case pPhrase:
        {
            static const auto namen = []
            {
                // One entry more than the 32 names: the zero-initialised last one is the
                // terminator.
                std::array<const char*, 33> n{};
                for (int k = 0; k < 32; ++k)
                    n[(size_t) k] = phraseName(k);
                return n;
            }();
            return namen.data();
        }
        case pMemory: return memory;
        case pLearn: return learn;
        case pSpeed: return speed;
        case pGrid: return grid;
        case pFold: return fold;
        case pThru: return thru;
        case pOut: return out;
        default: return nullptr;
    }
}

// The exceptions are the percent parameters. schnappschuss rounds these too, so the player itself
// works with whole percents.
bool CopelleMotor::istGanzzahlig(int i)
{
    return i >= 0 && i < paramZahl && i != pJump && i != pBias && i != pGate && i != pDyn && i != pRests && i != pHuman;
}

// Keeps no generator state: the same four arguments give the same number, whatever was drawn
// before. salz separates draws that belong to the same step.
uint32_t CopelleMotor::zufallsHash(uint32_t seed, uint32_t takt, uint32_t schritt, uint32_t salz)
{
    const uint32_t h0 = seed * 0x9E3779B1u - salz * 0x3D4D51CBu + 0x01234567u;
    const uint32_t t3 = mischen(verbinden(mischen(h0), mischen(schritt + 0x7F4A7C15u)));
    const uint32_t r = mischen(verbinden(t3, mischen(takt + 0x2545F491u)));
    return r ^ (r >> 16);
}

CopelleMotor::CopelleMotor()
{
    for (int i = 0; i < paramZahl; ++i)
        werte[i].store(zeilenTabelle[i].standard, std::memory_order_relaxed);
    for (auto& s : spruenge) s.store(0, std::memory_order_relaxed);
    std::fill(std::begin(tastenIndex), std::end(tastenIndex), -1);
    std::fill(std::begin(tasteStimme), std::end(tasteStimme), (int8_t) -1);
    // Order matters in these lines: the oracle needs its state 0 before a note is added, and
    // schnappschuss reads the parameter values stored above.
    orakelLeeren();
    grundskalaSetzen(60);
    w = schnappschuss();
}

void CopelleMotor::setzeParam(int index, float wert)
{
    if (index < 0 || index >= paramZahl)
        return;
    if (paramBegrenzen(zeilenTabelle[index], false, wert))
        werte[index].store(wert, std::memory_order_relaxed);
}

// Reads the parameters once into whole numbers, so a block works with one set while other threads
// go on writing. Values used as table indices are clamped again, and range stays at 3 or more
// because spieleSchritt divides by it.
CopelleWerte CopelleMotor::schnappschuss() const
{
    int v[paramZahl];
    for (int i = 0; i < paramZahl; ++i)
        v[i] = runden(param(i));
    CopelleWerte r{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                   v[11], v[12], v[13], v[14], v[15], v[16], v[17], v[18], v[19], v[20], v[21]};
    r.phrase = std::clamp(r.phrase, 0, 31);
    r.memory = std::clamp(r.memory, 0, 5);
    r.learn = std::clamp(r.learn, 0, 2);
    r.speed = std::clamp(r.speed, 0, 4);
    r.grid = std::clamp(r.grid, 0, 4);
    r.fold = std::clamp(r.fold, 0, 2);
    r.range = std::max(r.range, 3);
    return r;
}

void CopelleMotor::setzeRate(double r)
{
    // Above 1 MHz no audio host runs; such a value would only overflow the sample sums.
    rate = std::isfinite(r) && r > 8000.0 && r <= 1.0e6 ? r : 48000.0;
}

// Replaces unusable host values: tempo falls back to 120, position to 0 and bar length to 4
// quarters. Tempo and bar length stay above zero because later code divides by them.
void CopelleMotor::transport(bool l, double b, double q, double vpt)
{
    spielt = l;
    bpm = std::isfinite(b) && b > 1.0 ? std::min(b, 1.0e5) : 120.0;
    ppq = std::isfinite(q) ? std::clamp(q, -1.0e12, 1.0e12) : 0.0;
    viertelProTakt = std::isfinite(vpt) && vpt > 0.0 ? std::clamp(vpt, 1.0e-3, 1.0e6) : 4.0;
    ppqAnzeige.store(ppq, std::memory_order_relaxed);
    spieltAnzeige.store(l, std::memory_order_relaxed);
}

void CopelleMotor::setzeSchleife(bool aktiv, double anfang, double ende)
{
    const bool gut = std::isfinite(anfang) && std::isfinite(ende);
    schleifeAnfang = gut ? anfang : 0.0;
    schleifeEnde = gut ? ende : 0.0;
    schleifeAktiv = aktiv && gut && anfang < ende;
}

void CopelleMotor::grundskalaSetzen(int grundtonNote)
{
    std::copy(std::begin(durBiss), std::end(durBiss), skala);
    stufen = 7;
    periode = 19200;
    grundton = grundtonNote;
    versatz = 0;
    anzeigeStufen.store(7, std::memory_order_relaxed);
}

// The double modulo also folds negative input: g = -1 becomes 11 and the root 71. The scale is set
// at once unless wechsel keeps it for later.
void CopelleMotor::setzeGrundskala(int g)
{
    const int grundtonNote = 60 + (int) ((g % 12 + 12) % 12);
    if (!wechsel.grundMerken(true, grundtonNote))
        grundskalaSetzen(grundtonNote);
}

void CopelleMotor::setzeSkala(int grundtonNote, const float* cent, int zahl, float periodeCent, double a4Hz)
{
    if (!wechsel.skalaMerken(grundtonNote, cent, zahl, periodeCent, a4Hz))
        skalaSetzen(grundtonNote, cent, zahl, periodeCent, a4Hz);
}

void CopelleMotor::wechselAnwenden(const SkalaWechsel::Eintrag& e)
{
    if (e.eigene)
        grundskalaSetzen(e.grundton);
    else
        skalaSetzen(e.grundton, e.ohneStufen ? nullptr : e.cent, e.zahl, e.periode, e.a4);
}

// Stores the scale in sixteenths of a cent, starting with 0 for the root. Without steps it falls
// back to the major scale on the root's pitch class, placed at 60..71.
void CopelleMotor::skalaSetzen(int grundtonNote, const float* cent, int zahl, float periodeCent, double a4Hz)
{
    if (cent == nullptr || zahl < 1)
    {
        const int64_t g = (int64_t) grundtonNote - 60;
        grundskalaSetzen(60 + (int) (((g % 12) + 12) % 12));
        return;
    }
    const double P = std::isfinite(periodeCent) && periodeCent > 10.0f ? periodeCent : 1200.0;
    int n = 1;
    skala[0] = 0;
    double letzter = 0.0;
    for (int i = 0; i < zahl && n < 128; ++i)
    {
        const double c = cent[i];
        // Drops values that are not finite, too close to the root or the period, or not above the
        // last one kept, so skala rises strictly within one period.
        if (!std::isfinite(c) || c < 0.5 || c > P - 0.5 || !(c > letzter + 0.01))
            continue;
        skala[n++] = std::llround(c * 16.0);
        letzter = c;
    }
    stufen = n;
    grundton = std::clamp(grundtonNote, 0, 127);
    periode = std::llround(std::min(P, 1.0e7) * 16.0);
    // Offset of the reference pitch in the same unit: 432 Hz gives about -31.77 cents, stored as
    // -508. A reference outside 100..1000 Hz counts as 440.
    versatz = std::isfinite(a4Hz) && a4Hz > 100.0 && a4Hz < 1000.0 && std::abs(a4Hz - 440.0) > 1e-6
                  ? std::llround(std::log2(a4Hz / 440.0) * 1200.0 * 16.0)
                  : 0;
    anzeigeStufen.store(n, std::memory_order_relaxed);
}

// Splits the step into period and scale degree, then the pitch into the nearest semitone and a
// remainder for the bend. For a degree stored as 6181 (386.31 cents) l is 4 and r is -219, so the
// note is the root plus 4 and the bend 8169.
void CopelleMotor::stufeZuNote(int s, int oktave, bool single, int& note, int& bend) const
{
    const int64_t N = std::max(1, stufen);
    const int64_t f = (int64_t) s + (int64_t) oktave * N;
    const int64_t g = abrunden(f, N);
    int64_t c = g * periode + skala[f - g * N];
    // Single output carries no bend, so the reference offset has to take part in choosing the
    // note; otherwise it goes into the bend below.
    if (single) c += versatz;
    const int64_t l = abrunden(2 * c + 1600, 3200);
    int64_t n = grundton + l;
    const int64_t r = c - 1600 * l;
    // Notes outside 0..127 move by octaves and keep their pitch class: 128 becomes 116 and -1
    // becomes 11.
    if (n > 127) n = 116 + ((n - 128) % 12 + 12) % 12;
    if (n < 0) n = (n % 12 + 12) % 12;
    note = (int) n;
    // The 16384 bend values span 153600 units, which is 48 semitones to either side of the centre
    // 8192.
    bend = (int) std::clamp<int64_t>(abrunden((r + (single ? 0 : versatz)) * 16384 + 76800, 153600) + 8192, 0, 16383);
}

void CopelleMotor::midiEin(int64_t zeit, int status, int d1, int d2)
{
    // Takes note-on, note-off and the controllers 120 and 123 that silence sounds or notes.
    // abarbeiten reads from the front and stops at the first event not yet due, so calls must come
    // in time order.
    const int typ = status & 0xF0;
    if (!(typ == 0x80 || typ == 0x90 || (typ == 0xB0 && (d1 == 120 || d1 == 123))))
        return;
    // A full queue first moves its unread part to the front; if nothing has been read yet, the new
    // event is dropped.
    if (eingangZahl >= 256)
    {
        if (leseIndex == 0)
            return;
        std::move(eingaenge + leseIndex, eingaenge + eingangZahl, eingaenge);
        eingangZahl -= leseIndex;
        leseIndex = 0;
    }
    eingaenge[eingangZahl++] = {zeit, status, d1, d2};
}

int64_t CopelleMotor::ticksZuProben(double ticks) const
{
    // 96 ticks make a quarter: at 48 kHz, 120 bpm and a speed ratio of 1, spq is 24000 and 24
    // ticks are 6000 samples.
    return std::llround(ticks * spq * tempoZaehler[w.speed] / (tempoNenner[w.speed] * 96.0));
}

// Asked before a note starts, because one note can add note-offs, a bend and its note-on; a note
// that might not fit is left out whole.
bool CopelleMotor::platzFuerNote() const
{
    return std::min(maxAktuell, WarteListe::platz) - liste.anzahl() >= 19;
}

// Renders the block of samples a to a + n: first the parameters and pending memory changes, then
// the steps and input in time order, last the due note-offs, the image and the sorted output.
int CopelleMotor::renderEreignisse(vyxvst::KernEreignis* ziel, int max, int64_t a, int n)
{
    liste.leeren();
    maxAktuell = max;
    const auto anwenden = [this](const SkalaWechsel::Eintrag& x) { wechselAnwenden(x); };
    if (max <= 0 || n <= 0)
    {
        wechsel.abschliessen(anwenden);
        return 0;
    }
    w = schnappschuss();
    const int64_t e = a + n;
    blockA = a;
    blockE = e;
    spq = rate * 60.0 / bpm;
    schritteImBlock = 0;
    bool geaendert = false;

    int32_t erwartet = 2;
    // Claims a handed-over memory by moving 2 to 3, so it is taken once; the release store of 0
    // comes after the copy, when the buffer is no longer read.
    if (uebergabe.compare_exchange_strong(erwartet, 3, std::memory_order_acq_rel))
    {
        ladeGedaechtnis(uebergabeNoten, uebergabeZahl);
        // Marks the current phrase as loaded, or the check below would overwrite the memory just
        // taken over.
        geladenePhrase = w.phrase;
        uebergabe.store(0, std::memory_order_release);
        geaendert = true;
    }
    const bool neu = neustart.exchange(0, std::memory_order_acq_rel) != 0;
    if (phraseNeu.exchange(0, std::memory_order_acq_rel) != 0)
        geladenePhrase = -1;
    if (w.phrase != geladenePhrase)
    {
        // Freeze keeps a memory that has notes. The phrase still counts as loaded, so leaving
        // Freeze later does not bring it in.
        if (!(w.learn == 2 && L > 0))
        {
            phraseLaden(w.phrase);
            geaendert = true;
        }
        geladenePhrase = w.phrase;
    }
    if (loeschWunsch.exchange(0, std::memory_order_acq_rel) != 0)
    {
        gedaechtnisLeeren();
        geaendert = true;
    }

    // Single output leaves a mark, and the first block back in MPE sends the bend ranges once; it
    // waits for a block with room for at least 64 events.
    if (w.out == 1)
        mpeAusstehend = 1;
    else if (mpeAusstehend && max >= 64)
    {
        mpeAusstehend = 0;
        bendBereichJeKanal(liste, a, 1, 15);
    }

    bool resync = neu || geaendert || !(warSpielend && einmalGerendert);
    if (neu)
        alleNotenAus(a);

    if (spielt)
    {
        // Tolerated drift in samples between expected and reported position: 12.24 after a block
        // of 512. Beyond it the host has jumped, so sounding notes end and the player starts anew.
        const double toleranz = std::max(3.0, 0.02 * letzteLaenge + 2.0);
        if (resync || std::abs(ppq - erwarteterPpq) * spq > toleranz)
        {
            resync = true;
            if (warSpielend) alleNotenAus(a);
        }
        double m = ppq;
        int64_t t = n, o = 0;
        // A loop shorter than the block wraps several times within it; up to six passes are
        // played.
        for (int seg = 0; seg < 6 && t > 0; ++seg)
        {
            int64_t breite = t;
            bool wickelt = false;
            if (schleifeAktiv && schleifeAnfang - 1e-9 <= m && m < schleifeEnde - 1e-9)
            {
                const double A = (schleifeEnde - m) * spq;
                if ((double) t > A)
                {
                    // Samples up to the loop end, rounded up; the small epsilon keeps an exact end
                    // from gaining a sample. At least 1, so each pass moves forward.
                    breite = std::max<int64_t>(1, (int64_t) std::ceil(A - 1e-6));
                    wickelt = breite < t;
                }
            }
            segmentPpq = m;
            const int64_t S = a + o;
            segmentStart = S;
            if (resync)
            {
                generatorStarten(S);
                resync = false;
            }
            else if (!laeuft && L > 0)
                generatorStarten(S);
            // The steps before a section change of the block play the scale before it.
            wechsel.teilen(S, S + breite, a, [this](int64_t, int64_t bis) { abarbeiten(bis, true); }, anwenden);
            if (wickelt)
            {
                // Notes end at the seam, and the next pass starts the player anew at the loop
                // start.
                alleNotenAus(S + breite);
                m = schleifeAnfang;
                o += breite;
                t -= breite;
                resync = true;
            }
            else
            {
                erwarteterPpq = m + (double) t / spq;
                t = 0;
            }
        }
        letzteLaenge = n;
        warSpielend = einmalGerendert = true;
    }
    else
    {
        if (warSpielend) alleNotenAus(a);
        segmentPpq = ppq;
        warSpielend = einmalGerendert = false;
        laeuft = false;
        segmentStart = a;
        // With the transport stopped no steps are made, but input is still learned and passed
        // through.
        abarbeiten(e, false);
    }
    wechsel.abschliessen(anwenden);
    // Note-offs due within this block go out now; later ones stay in their voices for a following
    // block.
    faelligeNotenAus(e - 1);
    bandVeroeffentlichen();
    liste.sortierenNachArt();
    return liste.ausgeben(ziel, max, a, n);
}

void CopelleMotor::generatorStarten(int64_t S)
{
    schritt = 0;
    lauf = 0;
    const double c = (double) (S - segmentStart) / spq + segmentPpq;
    takt = ganzBegrenzt(std::floor(c / viertelProTakt));
    if (L == 0)
    {
        laeuft = false;
        return;
    }
    // start may exceed the memory and wraps: 20 with 16 notes begins at note 5.
    p = w.start % L + 1;
    // Starts on the next sixteenth: c = 1.10 gives q = 1.25, which is 3600 samples ahead at 24000
    // per quarter. The epsilon keeps a position already on the grid from slipping to the next.
    const double q = std::ceil(4.0 * c - 1e-6) / 4.0;
    nominal = tatsaechlich = S + ganzBegrenzt(std::ceil((q - c) * spq - 1e-6));
    laeuft = true;
    letzterAbstand = noten[p].abstand;
}

// Merges two time-ordered streams, queued input and the player's own steps, up to but not
// including ende. At equal times input goes first, so a note learned at that sample is already
// known to the step.
void CopelleMotor::abarbeiten(int64_t ende, bool erzeugen)
{
    for (;;)
    {
        const bool eingangFaellig = leseIndex < eingangZahl && eingaenge[leseIndex].zeit < ende;
        // A memory of chords only never moves on in time: its steps are bounded per block.
        const bool schrittFaellig = erzeugen && laeuft && tatsaechlich < ende && schritteImBlock < 2048;
        if (eingangFaellig && (!schrittFaellig || tatsaechlich >= eingaenge[leseIndex].zeit))
        {
            const Eingang x = eingaenge[leseIndex++];
            eingangVerarbeiten(x);
            // The first note learned into an empty memory sets the player going, not before the
            // current segment.
            if (erzeugen && !laeuft && L > 0)
                generatorStarten(std::max(x.zeit, segmentStart));
        }
        else if (schrittFaellig)
        {
            ++schritteImBlock;
            spieleSchritt();
        }
        else
            break;
    }
    if (leseIndex >= eingangZahl)
        leseIndex = eingangZahl = 0;
}

void CopelleMotor::eingangVerarbeiten(const Eingang& x)
{
    // An event stamped before this block is moved to its start.
    const int64_t t = std::max(x.zeit, blockA);
    const int typ = x.status & 0xF0;
    if (typ == 0xB0)
    {
        alleNotenAus(t);
        std::fill(std::begin(tastenIndex), std::end(tastenIndex), -1);
        return;
    }
    const int k = x.daten1 & 0x7F;
    // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
    if (typ == 0x80 || x.daten2 <= 0)
    {
        if (w.learn == 1 && tastenIndex[k] >= 0)
        {
            dauerSetzen(tastenIndex[k], t);
            tastenIndex[k] = -1;
        }
        const int v = tasteStimme[k];
        if (v >= 0 && stimmen[v].aktiv)
            stimmen[v].aus = std::min(stimmen[v].aus, t);
        return;
    }
    // Rounds the key's distance from the root to scale steps, (k - grundton) * stufen / 12. With 7
    // steps and root 60, key 67 gives 110 / 24 = step 4, and keys 61 and 62 both give step 1.
    const int stufe = (int) std::clamp<int64_t>(abrunden(((int64_t) k - grundton) * std::max(stufen, 1) * 2 + 12, 24), -127, 127);
    if (w.learn == 1)
    {
        // A key struck again without a release first closes the length of its earlier note.
        if (tastenIndex[k] >= 0)
            dauerSetzen(tastenIndex[k], t);
        lerneNote(stufe, x.daten2, t);
        // Taken after lerneNote, since a trim inside it changes both basis and L.
        tastenIndex[k] = basis + L;
    }
    if (w.thru == 0 || !platzFuerNote())
        return;
    if (tasteStimme[k] >= 0)
    {
        auto& s = stimmen[tasteStimme[k]];
        s.aus = std::min(s.aus, t);
        // Ends the key's old voice now, so its entry in tasteStimme is cleared before the new
        // voice takes it.
        faelligeNotenAus(t);
    }
    const bool single = w.out == 1;
    int note = 0, bend = 8192;
    stufeZuNote(stufe + w.root, w.oct, single, note, bend);
    const int v = stimmeHolen(t, note);
    auto& s = stimmen[v];
    // In MPE each voice has its own channel, v + 1, so its bend touches no other note; Single puts
    // everything on channel 0.
    s = {true, keinEnde, t, (uint8_t) note, (uint8_t) (single ? 0 : v + 1), k};
    tasteStimme[k] = (int8_t) v;
    // The bend goes ahead of the note-on on the same channel, so the note starts at its pitch.
    if (!single)
        liste.anhaengen(t, artBend, 0xE0 | s.kanal, bend & 0x7F, (bend >> 7) & 0x7F);
    liste.anhaengen(t, artNoteAn, 0x90 | s.kanal, note, std::clamp(x.daten2, 1, 127));
}

// Plays the note at p and moves on. A rest, or a lack of room, only leaves out the sound;
// position, counters and timing advance the same.
void CopelleMotor::spieleSchritt()
{
    const int64_t t = tatsaechlich;
    const int b = p;
    const GedaechtnisNote x = noten[b];
    faelligeNotenAus(t);
    const bool pause = w.rests >= 1 && (int) ((hash(1) >> 8) % 1000) < w.rests * 10;
    if (!pause && platzFuerNote())
    {
        // Folds the step into R scale steps around 0. With R = 24, step 13 gives c = 25: Mirror
        // turns it into 10, Wrap into -11 and Clip into 11.
        const int R = w.range, h = R / 2, c = x.stufe + h;
        int q = 0;
        if (w.fold == 0)
        {
            q = ((c % (2 * R)) + 2 * R) % (2 * R);
            if (q >= R) q = 2 * R - 1 - q;
        }
        else if (w.fold == 1)
            q = ((c % R) + R) % R;
        else
            q = std::clamp(c, 0, R - 1);
        const bool single = w.out == 1;
        int note = 0, bend = 8192;
        stufeZuNote(w.root + q - h, w.oct, single, note, bend);
        // dyn blends from the fixed velocity at 0 to the recorded one at 100: vel 96, dyn 60 and a
        // recorded 118 give 109.
        int64_t o = ((int64_t) (100 - w.dyn) * w.vel + (int64_t) w.dyn * x.velocity) / 100;
        if (w.human > 0)
        {
            // d lies in -32768..32767, so the largest human value, 50, shifts the velocity by up
            // to an eighth either way.
            const int64_t d = (int64_t) (hash(8) >> 16) - 32768;
            o = o + (int64_t) w.human * d * o / 13107200;
        }
        o = std::clamp<int64_t>(o, 1, 127);
        const int64_t laenge = std::llround((double) x.dauer * spq * tempoZaehler[w.speed]
                                            / (tempoNenner[w.speed] * 96.0) * w.gate / 100.0);
        const int v = stimmeHolen(t, note);
        auto& s = stimmen[v];
        // At least one sample long, so the note-off never falls on its own note-on. -1 marks a
        // voice that no key holds.
        s = {true, t + std::max<int64_t>(1, laenge), t, (uint8_t) note, (uint8_t) (single ? 0 : v + 1), -1};
        if (!single)
            liste.anhaengen(t, artBend, 0xE0 | s.kanal, bend & 0x7F, (bend >> 7) & 0x7F);
        liste.anhaengen(t, artNoteAn, 0x90 | s.kanal, note, (int) o);
    }
    anzeigePos.store(b, std::memory_order_relaxed);
    zaehler.fetch_add(1, std::memory_order_relaxed);
    ++schritt;
    naechsterSchritt();
}

// Chooses the next note and its time. Inside the memory a jump needs run steps since the last one
// and a draw below jump; at the end, jump 0 loops to note 1, and any other value tries a jump and
// falls back to a random note.
void CopelleMotor::naechsterSchritt()
{
    const int b = p;
    ++lauf;
    int d = b + 1;
    bool versuch = false;
    if (b < L)
        versuch = w.jump > 0 && lauf >= w.run && (int) ((hash(2) >> 8) % 1000) < w.jump * 10;
    else if (w.jump == 0)
    {
        lauf = 0;
        d = 1;
    }
    else
        versuch = true;
    if (versuch)
    {
        const int j = sprungZiel(b);
        if (j >= 0)
        {
            lauf = 0;
            // j ends with the same steps as b, so the walk continues with the note after j, as if
            // it had come from there.
            d = j + 1;
            const int32_t k = nj.load(std::memory_order_relaxed);
            // A ring of the last 24 jumps, source in the upper half and target in the lower.
            spruenge[(uint32_t) k % 24].store(((uint32_t) b << 16) | (uint32_t) d, std::memory_order_relaxed);
            nj.store(k + 1, std::memory_order_relaxed);
        }
        else if (b >= L)
        {
            lauf = 0;
            d = (int) ((hash(4) >> 8) % (uint32_t) std::max(1, L)) + 1;
        }
    }
    if (d > L) d = 1;
    const int f = noten[d].abstand;
    // nominal adds up the plain gaps and tatsaechlich gets the human shift on top, so shifts do
    // not accumulate.
    nominal += ticksZuProben(f);
    int64_t versatzProben = 0;
    if (w.human > 0 && f > 0 && letzterAbstand > 0)
    {
        // The shift is bounded by the smaller neighbouring gap: human 50 with gaps of 24 ticks
        // allows 6 ticks either way, a quarter of the gap.
        const int64_t basisTicks = (int64_t) w.human * std::min(letzterAbstand, f) / 200;
        const int64_t ticks = basisTicks * ((int64_t) (hash(7) >> 16) - 32768) / 32768;
        versatzProben = ticksZuProben((double) ticks);
    }
    tatsaechlich = nominal + versatzProben;
    p = d;
    letzterAbstand = f;
}

// Finds a note whose preceding steps match those before b in at least ctx places, or returns -1.
// Candidates come from the oracle: up to 12 suffix links from b and the states linking to each of
// them, then those linking to b.
int CopelleMotor::sprungZiel(int b)
{
    // besuch stores the call number of the last visit, so the array needs clearing only when the
    // counter wraps to 0.
    if (++besuchGeneration == 0)
    {
        std::fill(std::begin(besuch), std::end(besuch), 0u);
        besuchGeneration = 1;
    }
    struct Kandidat
    {
        int x, c;
    };
    Kandidat kandidaten[64];
    int zahl = 0;
    auto pruefen = [&](int x)
    {
        // x must lie below L because the walk lands on x + 1.
        if (zahl >= 64 || x <= 0 || x >= L || x == b || besuch[x] == besuchGeneration)
            return;
        besuch[x] = besuchGeneration;
        const int c = gemeinsamesEnde(x, b);
        if (c >= w.ctx)
            kandidaten[zahl++] = {x, c};
    };
    int s = link[b];
    for (int i = 0; s > 0 && i < 12; ++i)
    {
        pruefen(s);
        for (int r = rueckKopf[s]; r != 0; r = rueckNaechst[r])
            pruefen(r);
        s = link[s];
    }
    for (int r = rueckKopf[b]; r != 0; r = rueckNaechst[r])
        pruefen(r);
    if (zahl == 0)
        return -1;
    int gewicht[64];
    uint32_t summe = 0;
    for (int i = 0; i < zahl; ++i)
    {
        // Bias 0 weighs candidates equally at 16. At bias 50 a match of 8 weighs 80, while a match
        // of 2 would reach -16 and is raised to 1; so summe is never 0.
        gewicht[i] = std::clamp(16 + (kandidaten[i].c - 4) * w.bias * 16 / 50, 1, 4096);
        summe += (uint32_t) gewicht[i];
    }
    // Draws a point in the summed weights and walks through them until it falls into a candidate's
    // share.
    uint32_t r = (hash(3) >> 8) % summe;
    for (int i = 0; i < zahl; ++i)
    {
        if (r < (uint32_t) gewicht[i])
            return kandidaten[i].x;
        r -= (uint32_t) gewicht[i];
    }
    return kandidaten[zahl - 1].x;
}

int CopelleMotor::stimmeHolen(int64_t t, int note)
{
    faelligeNotenAus(t);
    if (w.out == 1)
        for (int v = 0; v < stimmenZahl; ++v)
            if (stimmen[v].aktiv && stimmen[v].note == note)
                stimmeBeenden(v, t);
    // The search starts after the voice given out last, so a freed voice and its channel rest as
    // long as possible before a new bend reaches them.
    for (int i = 0; i < stimmenZahl; ++i)
    {
        const int v = (naechsteStimme + i) % stimmenZahl;
        if (!stimmen[v].aktiv)
        {
            naechsteStimme = (v + 1) % stimmenZahl;
            return v;
        }
    }
    // With no voice free, the one that started earliest is ended and reused.
    int alt = 0;
    for (int v = 1; v < stimmenZahl; ++v)
        if (stimmen[v].an < stimmen[alt].an)
            alt = v;
    stimmeBeenden(alt, t);
    naechsteStimme = (alt + 1) % stimmenZahl;
    return alt;
}

void CopelleMotor::stimmeBeenden(int v, int64_t t)
{
    auto& s = stimmen[v];
    liste.anhaengen(std::max(t, blockA), artNoteAus, 0x80 | s.kanal, s.note, 64);
    s.aktiv = false;
    // Cleared only if the key still points at this voice, since a newer one may have taken its
    // place.
    if (s.eingang >= 0 && tasteStimme[s.eingang] == v)
        tasteStimme[s.eingang] = -1;
}

void CopelleMotor::faelligeNotenAus(int64_t t)
{
    for (int v = 0; v < stimmenZahl; ++v)
        if (stimmen[v].aktiv && stimmen[v].aus <= t)
            stimmeBeenden(v, stimmen[v].aus);
}

void CopelleMotor::alleNotenAus(int64_t t)
{
    for (int v = 0; v < stimmenZahl; ++v)
        if (stimmen[v].aktiv)
            stimmeBeenden(v, t);
}

} // namespace vyxmuster
