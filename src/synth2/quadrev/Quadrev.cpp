// The Walsh synth engine: parameter store, event queue, voice allocation, pitch and the
// block procedure around the sound core.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include "modul/DenormalSperre.h"
#include "QuadrevKlang.h"
#include "QuadrevParameter.h"
#include "QuadrevPresets.h"
#include "QuadrevStimme.h"

namespace vyxquib
{
namespace
{

// A note event waiting for the next rechne; versatz is its sample position counted from the start
// of that block.
struct WarteEreignis
{
    int32_t versatz;
    NotenEreignis e;
};

constexpr int queueGroesse = 512;
constexpr size_t textGrenze = 4096;

// Setters store what the host asks for, and blockAnfang carries it over to the core and to the
// ...Aktiv fields once per block. Notes wait in the queue until vorSample reaches their sample;
// rechne passes this object to the core for that callback.
class Quadrev final : public QuadrevInstrument, public LaufendBend, private QuadrevZufuhr
{
public:
    Quadrev()
    {
        const QuadrevParam* p = quadrevParameter();
        for (int i = 0; i < quadrevParamZahl; ++i) werte[i] = p[i].standard;
        rowVoices = paramIndex("voices");
        rowOctave = paramIndex("octave");
        rowFollow = paramIndex("follow");
        rowBend = paramIndex("bend");
        rowOrder = paramIndex("order");
        rowArel = paramIndex("arel");
        rowEnvspeed = paramIndex("envspeed");
        for (int k = 0; k < 64; ++k)
        {
            // Neighbouring Gray codes differ in one bit. For k = 3 the code is 3 ^ 1 = 2, so the
            // three orders hold bitrev6(2) = 16, bitrev6(3) = 48 and plain 3.
            const int g = k ^ (k >> 1);
            gray[k] = g;
            ordnungen[0][k] = bitrev6(g);
            ordnungen[1][k] = bitrev6(k);
            ordnungen[2][k] = k;
        }
        klang = std::make_unique<QuadrevKlang>();
        zuruecksetzen();
    }

    const char* name() override { return "Vyx Quadrev"; }
    int paramAnzahl() override { return quadrevParamZahl; }
    // Callers pass valid rows; anything else gets no row instead of a stray read.
    const ParamInfo* paramInfo(int i) override
    {
        return (i < 0 || i >= quadrevParamZahl) ? nullptr : &quadrevParameter()[i];
    }

    // The sample rate is ignored, as the clock assumes 48 kHz. The new core is built before the
    // old one is given up, so a failed allocation leaves the engine as it was. Parameter rows,
    // wheel, pedal and text survive.
    void vorbereiten(int) override
    {
        auto neu = std::make_unique<QuadrevKlang>();
        std::swap(klang, neu);
        neu.reset();
        zuruecksetzen();
    }

    void setzeParam(int i, float v) override
    {
        if (i < 0 || i >= quadrevParamZahl) return;
        if (!std::isfinite(v)) return;   // keep the last sound value rather than poison the core
        const QuadrevParam& p = quadrevParameter()[i];
        // The finite test has to come first, because std::clamp lets a NaN through. The new value
        // reaches the core at the next blockAnfang.
        werte[i] = std::clamp(v, p.min, p.max);
        werteNeu = 1;
    }

    // Inserts by offset, and the strict comparison keeps events of equal offset in order of
    // arrival. With 0, 10, 10 waiting, a 5 goes in after the 0 and another 10 goes last. Were
    // equal offsets swapped, a release followed by a strike of the same key would end the new
    // note. When the queue is full the event is dropped.
    void ereignis(const NotenEreignis& e, int versatz) override
    {
        if (anzahlWarte >= queueGroesse) return;
        int pos = anzahlWarte;
        while (pos > 0 && warte[pos - 1].versatz > versatz)
        {
            warte[pos] = warte[pos - 1];
            --pos;
        }
        warte[pos] = {versatz, e};
        ++anzahlWarte;
    }

    void rechne(float* links, float* rechts, int n) override;

    // Drops waiting events and frees the voices; the core learns of it through resetPuls at the
    // next sample.
    void allesAus() override
    {
        anzahlWarte = 0;
        for (auto& s : stimmen)
        {
            s.taste = -1;
            s.pedalGehalten = 0;
            // A release this far back makes the tail count as over, so noteAn can take the voice
            // at once.
            s.loslassMs = -1e18;
            s.tonTaste = -1;
        }
        resetPuls = 1;
        // If the pedal is still down, the next blockAnfang sees the difference and makes it active
        // again.
        pedalAktiv = 0;
        haltende = 0;
        for (int v = 0; v < 8; ++v) bendIst[v] = bendSoll[v] = 0;
        bendGeaendert = 0;
    }

    // Each int32 carries the bits of a float, not a rounded number: 1.0f arrives as 0x3F800000.
    int anzeigeWerte(int32_t* out, int kapazitaet) override
    {
        if (kapazitaet <= 0 || !out) return 0;
        const int n = std::min(kapazitaet, QuadrevKlang::anzeigeZahl);
        std::memcpy(out, anzeige, sizeof(int32_t) * (size_t) n);
        return n;
    }
    bool brauchtEingang() override { return false; }
    bool leseParam(int i, float* out) override
    {
        if (i < 0 || i >= quadrevParamZahl) return false;
        if (out) *out = werte[i];
        return true;
    }

    int presetAnzahl() override { return quadrevPresetZahl(); }
    const char* presetName(int row) override
    {
        const PresetInfo* p = quadrevPreset(row);
        return p ? p->name : "";
    }
    const PresetInfo* presetInfo(int row) override
    {
        // The copy is shared by all calls on one thread, so the returned pointer shows the new row
        // after the next call. An unknown row gives an empty record, not null.
        thread_local PresetInfo kopie{};
        const PresetInfo* p = quadrevPreset(row);
        kopie = p ? *p : PresetInfo{};
        return &kopie;
    }
    void presetLaden(int row) override
    {
        const PresetInfo* p = quadrevPreset(row);
        if (!p || !p->werte) return;
        const QuadrevParam* t = quadrevParameter();
        for (int i = 0; i < quadrevPresetWerte; ++i) werte[i] = std::clamp(p->werte[i], t[i].min, t[i].max);
        werteNeu = 1;
    }
    int paramIndex(const char* id) override { return paramSuchen(id, quadrevParameter(), quadrevParamZahl); }
    int paramArt(int i) override { return (i < 0 || i >= quadrevParamZahl) ? 0 : quadrevParameter()[i].art; }
    const char* const* paramWerte(int i) override
    {
        return (i < 0 || i >= quadrevParamZahl) ? nullptr : quadrevParameter()[i].auswahl;
    }
    void setzeTonhoehenrad(double wert) override { rad = std::isfinite(wert) ? std::clamp(wert, -1.0, 1.0) : 0.0; }
    void setzeHaltepedal(bool unten) override { pedal = unten ? 1 : 0; }
    // NaN fails both comparisons and so falls back to 440 as well.
    void setzeKammerton(double hz) override { kammerton = (hz >= 300.0 && hz <= 600.0) ? hz : 440.0; }
    // Counts voices held by key or pedal; a released voice that is still fading is not included.
    int aktiveStimmen() override { return haltende; }
    std::string zustandText() override
    {
        std::lock_guard<std::mutex> l(textMutex);
        return text;
    }
    bool zustandLaden(const std::string& t) override
    {
        // The limit is in bytes, and exactly 4096 still pass. A refused text leaves the old one in
        // place.
        if (t.size() > textGrenze) return false;
        std::lock_guard<std::mutex> l(textMutex);
        text = t;
        return true;
    }

    // Acts at once instead of through the queue, and reaches only voices that hold the key now. It
    // sets the target; bendTick moves the pitch there.
    void notenBend(int taste, double halbtoene) override
    {
        const double x = std::isfinite(halbtoene) ? std::clamp(halbtoene, -96.0, 96.0) : 0.0;
        for (int v = 0; v < 8; ++v)
            if (stimmen[v].taste == taste) bendSoll[v] = x;
        bendGeaendert = 1;
    }
    void notenDruck(int, double) override {}

private:
    // Mirrors the lower six bits: 1 becomes 32, and 6 (000110) becomes 24 (011000). Applying it
    // twice gives k back.
    static int bitrev6(int k)
    {
        int r = 0;
        for (int b = 0; b < 6; ++b)
            if (k & (1 << b)) r |= 1 << (5 - b);
        return r;
    }

    void zuruecksetzen()
    {
        werteNeu = 1;   // a new core holds its own defaults until it is given the rows
        ersterBlock = 1;
        resetPuls = 0;
        pedalAktiv = 0;
        anzahlWarte = 0;
        uhr = 0;
        for (auto& s : stimmen) s = QuadrevStimme{};
        haltende = 0;
        std::memset(anzeige, 0, sizeof anzeige);
    }

    // Milliseconds at 48 samples each: clock 480 is 10 ms.
    double jetzt() const { return uhr / 48.0; }
    // How long in milliseconds a released voice counts as sounding. With relMax 2000, envspeed 0.5
    // and arel 300 it is 1300 ms.
    double schwanz() const { return envspeedAktiv * relMax + arelAktiv; }
    // Sums everything in semitones around key 69. Key 69 with a bend range of 2 and the wheel at
    // 0.5 lies one semitone up, about 466.2 Hz at a reference of 440.
    double tonhoehe(int v) const
    {
        const QuadrevStimme& s = stimmen[v];
        return kammertonAktiv *
               std::exp2((s.tonTaste + s.anschlagBend + bendIst[v] + 12.0 * oktaveAktiv + bendAktiv * radAktiv - 69.0) / 12.0);
    }
    // tonTaste stays set so that the fading tail still follows wheel, octave and reference pitch.
    // Callers run zaehlen afterwards.
    void loslassen(int v)
    {
        stimmen[v].taste = -1;
        stimmen[v].pedalGehalten = 0;
        stimmen[v].loslassMs = jetzt();
        klang->gate[v] = 0;
    }
    void zaehlen()
    {
        int n = 0;
        for (auto& s : stimmen)
            if (s.taste >= 0) ++n;
        haltende = n;
    }
    void stimmenNachziehen()
    {
        const double t = jetzt(), sw = schwanz();
        for (int v = 0; v < 8; ++v)
        {
            const QuadrevStimme& s = stimmen[v];
            // The exact opposite of noteAn's test for a finished voice; keep the two in step.
            if (s.tonTaste >= 0 && (s.taste >= 0 || t - s.loslassMs < sw)) klang->frequenz[v] = tonhoehe(v);
        }
    }
    void blockAnfang();
    void anwenden(const NotenEreignis& e);
    void noteAn(int taste, int vel, double bend);
    void noteAus(int taste);
    void bendTick();
    void vorSample(int i) override;

    float werte[quadrevParamZahl];
    uint8_t werteNeu = 1;   // a row changed since the core was last given them
    int rowVoices, rowOctave, rowFollow, rowBend, rowOrder, rowArel, rowEnvspeed;
    int ordnungen[3][64];
    int gray[64];
    double rad = 0, kammerton = 440;
    // Per-voice bend in semitones: the value sounding now and the one it glides to.
    double bendIst[8] = {}, bendSoll[8] = {};
    uint8_t bendGeaendert = 0;
    int32_t bendTakt = 0;
    uint8_t pedal = 0;
    int32_t anzahlWarte = 0;
    WarteEreignis warte[queueGroesse];
    QuadrevStimme stimmen[8];
    // uhr counts samples, while the voices' strike and release times are in milliseconds from
    // jetzt().
    double uhr = 0, kammertonAktiv = 440, radAktiv = 0, bendAktiv = 2, relMax = 0, arelAktiv = 300, envspeedAktiv = 1;
    int32_t oktaveAktiv = 0, stimmenAktiv = 8;
    uint8_t ersterBlock = 1, resetPuls = 0, pedalAktiv = 0;
    int32_t haltende = 0;
    std::mutex textMutex;
    std::string text;
    int32_t anzeige[QuadrevKlang::anzeigeZahl] = {};
    std::unique_ptr<QuadrevKlang> klang;
    // The running block: the clock at its start, the next queued event, the first sample of
    // the piece the core plays, the core's output.
    double uhrAnfang = 0;
    int naechstes = 0, stueckAnfang = 0;
    // The size must match the piece length used in rechne.
    double ausL[1024], ausR[1024];
};

void Quadrev::blockAnfang()
{
    // The core's copy of the rows, and what follows from them alone, is renewed only after
    // a row changed: at 96 kHz in a host this runs every 32 samples.
    if (werteNeu)
    {
        werteNeu = 0;
        QuadrevKlang& k = *klang;
        for (int i = 0; i < qpAnzahl; ++i) k.param[i] = werte[i];
        for (int c = 0; c < quadrevZellenZahl; ++c) k.zellen[c] = werte[quadrevZellenAnfang + c];
        // Rounds to the nearest whole number, so 1.4 gives 1 and 1.5 gives 2; the clamp keeps the
        // index inside the three orders.
        const int ord = std::clamp((int) std::floor(werte[rowOrder] + 0.5f), 0, 2);
        std::memcpy(k.ordnung, ordnungen[ord], sizeof k.ordnung);
        std::memcpy(k.gray, gray, sizeof k.gray);

        double rm = 0;
        // The longest release time among the 64 steps, used by schwanz as the worst case for every
        // voice.
        for (int s = 0; s < 64; ++s) rm = std::max(rm, (double) werte[quadrevZellenAnfang + 64 * qfRelT + s]);
        relMax = rm;
        arelAktiv = werte[rowArel];
        envspeedAktiv = werte[rowEnvspeed];
    }

    const double A = (kammerton >= 300.0 && kammerton <= 600.0 && werte[rowFollow] >= 0.5f) ? kammerton : 440.0;
    const int O = (int) std::floor(werte[rowOctave] + 0.5f);
    const double B = std::floor(werte[rowBend] + 0.5f);
    const int N = std::clamp((int) std::floor(werte[rowVoices] + 0.5f), 1, 8);
    const double W = rad;

    if (ersterBlock)
    {
        // After a reset there is no earlier pitch to compare with and no voice to retune, so the
        // values are simply taken over.
        kammertonAktiv = A; radAktiv = W; bendAktiv = B; oktaveAktiv = O; stimmenAktiv = N;
        ersterBlock = 0;
    }
    else
    {
        bool nachziehen = false;
        if (A != kammertonAktiv || O != oktaveAktiv || W != radAktiv || B != bendAktiv)
        {
            kammertonAktiv = A; oktaveAktiv = O; radAktiv = W; bendAktiv = B;
            nachziehen = true;
        }
        if (N != stimmenAktiv)
        {
            stimmenAktiv = N;
            // Voices beyond the new count are released, not cut, even if the pedal holds them.
            for (int v = N; v < 8; ++v)
                if (stimmen[v].taste >= 0) loslassen(v);
            zaehlen();
        }
        if (nachziehen) stimmenNachziehen();
    }

    if (pedal != pedalAktiv)
    {
        pedalAktiv = pedal;
        if (!pedalAktiv)
        {
            // Lifting the pedal releases only voices whose key is already up; keys still pressed
            // play on.
            for (int v = 0; v < 8; ++v)
                if (stimmen[v].taste >= 0 && stimmen[v].pedalGehalten) loslassen(v);
            zaehlen();
        }
    }
}

// Picks a voice in four passes: one already holding this key, one whose tail is over, the one
// released longest ago, and last the one struck longest ago. With two voices released 100 and 200
// ms ago and a tail of 300 ms, the third pass takes the second voice. Ties go to the lower index.
void Quadrev::noteAn(int taste, int vel, double bend)
{
    vel = std::clamp(vel, 1, 127);
    if (!std::isfinite(bend)) bend = 0.0;
    const int N = stimmenAktiv;
    const double t = jetzt(), sw = schwanz();
    int wahl = -1;
    for (int v = 0; v < N && wahl < 0; ++v)
        if (stimmen[v].taste == taste) wahl = v;
    for (int v = 0; v < N && wahl < 0; ++v)
        if (stimmen[v].taste == -1 && t - stimmen[v].loslassMs >= sw) wahl = v;
    if (wahl < 0)
        for (int v = 0; v < N; ++v)
            if (stimmen[v].taste == -1 && (wahl < 0 || stimmen[v].loslassMs < stimmen[wahl].loslassMs)) wahl = v;
    if (wahl < 0)
        for (int v = 0; v < N; ++v)
            if (wahl < 0 || stimmen[v].anschlagMs < stimmen[wahl].anschlagMs) wahl = v;

    QuadrevStimme& s = stimmen[wahl];
    s.anschlagMs = t;
    s.anschlagBend = bend;
    s.taste = s.tonTaste = taste;
    s.pedalGehalten = 0;
    // Changes with every strike, so the core gets a new value even when the same key returns at
    // the same velocity.
    s.anschlagZaehler += 1.0;
    // Must precede tonhoehe, or the new note would start with the bend of the voice's previous
    // one.
    bendIst[wahl] = bendSoll[wahl] = 0;
    klang->frequenz[wahl] = tonhoehe(wahl);
    klang->gate[wahl] = vel / 127.0;
    klang->zaehler[wahl] = s.anschlagZaehler;
    zaehlen();
}

void Quadrev::noteAus(int taste)
{
    // Searches all eight voices, not just the active count. Under the pedal a voice is only
    // marked, and blockAnfang releases it later.
    for (int v = 0; v < 8; ++v)
    {
        QuadrevStimme& s = stimmen[v];
        if (s.taste != taste || s.pedalGehalten) continue;
        if (pedalAktiv) s.pedalGehalten = 1;
        else loslassen(v);
    }
    zaehlen();
}

void Quadrev::anwenden(const NotenEreignis& e)
{
    // A strike with velocity 0 is played at 1, not treated as a release as MIDI does.
    if (e.typ == 0) noteAus(e.a);
    else noteAn(e.a, e.b == 0 ? 1 : e.b, (double) e.wert);
}

// Every 16th call closes 6.45 % of the remaining gap, a time constant of about 15 steps or 5 ms. A
// jump of 2 semitones starts with a step of 0.129. The snap below 0.0001 ends the glide, so that
// bendGeaendert can clear and the calls stop.
void Quadrev::bendTick()
{
    ++bendTakt;
    if (bendTakt % 16 != 0) return;
    bool offen = false;
    for (int v = 0; v < 8; ++v)
    {
        if (bendIst[v] == bendSoll[v]) continue;
        const double d = bendSoll[v] - bendIst[v];
        if (std::fabs(d) < 0.0001) bendIst[v] = bendSoll[v];
        else bendIst[v] += 0.0645 * d;
        if (stimmen[v].tonTaste >= 0) klang->frequenz[v] = tonhoehe(v);
        if (bendIst[v] != bendSoll[v]) offen = true;
    }
    bendGeaendert = offen ? 1 : 0;
}

// Before sample i: the clock stands at i, the events due by then are applied, the reset
// pulse lasts one sample and bends glide.
void Quadrev::vorSample(int i)
{
    // The core counts from the start of its piece, the queue from the start of the block: sample
    // 10 of the second piece is 1034. The clock is set before the events because noteAn and
    // loslassen take their times from it.
    i += stueckAnfang;
    uhr = uhrAnfang + i;
    while (naechstes < anzahlWarte && warte[naechstes].versatz <= i) anwenden(warte[naechstes++].e);
    klang->resetEingang = resetPuls ? 1.0 : 0.0;
    resetPuls = 0;
    if (bendGeaendert) bendTick();
}

void Quadrev::rechne(float* links, float* rechts, int n)
{
    DenormalSperre sperre;
    blockAnfang();
    QuadrevKlang& k = *klang;
    naechstes = 0;
    uhrAnfang = uhr;
    for (stueckAnfang = 0; stueckAnfang < n; stueckAnfang += 1024)
    {
        // Blocks are at most 1024 samples; a longer one is played in pieces.
        const int laenge = std::min(n - stueckAnfang, 1024);
        k.block(ausL, ausR, laenge, this);
        for (int i = 0; i < laenge; ++i)
        {
            const float l = (float) (0.71 * ausL[i]), r = (float) (0.71 * ausR[i]);
            links[stueckAnfang + i] = std::isfinite(l) ? l : 0.0f;
            rechts[stueckAnfang + i] = std::isfinite(r) ? r : 0.0f;
        }
    }
    // The last callback left the clock one sample short of the block's end. Events with an offset
    // of n or more are applied here at the end time, so none carries an outdated offset into the
    // next block.
    uhr = uhrAnfang + std::max(n, 0);
    while (naechstes < anzahlWarte) anwenden(warte[naechstes++].e);
    anzahlWarte = 0;
    for (int i = 0; i < QuadrevKlang::anzeigeZahl; ++i)
    {
        const float f = (float) k.anzeige[i];
        std::memcpy(&anzeige[i], &f, sizeof f);
    }
}

} // namespace

std::unique_ptr<QuadrevInstrument> quadrevErzeugen() { return std::make_unique<Quadrev>(); }

} // namespace vyxquib
