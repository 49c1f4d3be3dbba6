// Construction, parameters, notes and the per-sample voice rendering.
#include "ColvaneMotor.h"
#include "ColvaneVektoren.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "modul/DenormalSperre.h"
#include "modul/KosinusSinus.h"
#include "modul/Naeherung.h"
#include "modul/VektorKlone.h"
#include "mts/MtsBibliothek.h"

namespace colvane
{
namespace
{
constexpr float zweiPi = 6.283185307179586f;
constexpr double zweiPiD = 6.283185307179586;
constexpr float wurzel2 = 1.41421356f;
using D4 = double __attribute__((vector_size(32)));

// Parameter values are stored in percent; this scales by 0.01, so 50 reads as 0.5.
float prozent(const std::atomic<float>& w) { return w.load(std::memory_order_relaxed) * 0.01f; }

// Wraps an angle into one turn, negative ones included: -1 gives floor(-0.159) = -1, so one full
// turn is added and 5.283 comes back. Angles already inside pass through without the division.
double umlauf(double p)
{
    if (p >= zweiPiD || p < 0.0) p -= std::floor(p / zweiPiD) * zweiPiD;
    return p;
}

} // namespace

VYX_KLONE void kosinusSinus(const double* w, int n, float* kosinus, float* sinus)
{
    vyxquib::kosinusSinusMal(w, nullptr, n, kosinus, sinus);
}

void SvfKoeff::setzen(float hz, float q, float& merkHz, float& merkTan)
{
    // The upper limit stays below half of the 48 kHz rate, where the tangent below would run off
    // to infinity.
    const float f = std::clamp(hz, 35.0f, 21120.0f);
    // The voices start their remembered frequency at -1, which no clamped frequency can equal, so
    // the first call computes the tangent.
    if (!(f == merkHz))
    {
        merkHz = f;
        merkTan = std::tan(3.14159265f * f / abtastRate);
    }
    const float g = merkTan;
    // The damping is the reciprocal of Q; the floor of 0.5 limits it to 2 and rules out a division
    // by zero.
    const float k = 1.0f / std::max(q, 0.5f);
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

ColvaneMotor::ColvaneMotor(vyxvst::MtsBibliothek* bibliothek) : mts(bibliothek)
{
    // Defaults go in first, so each parameter holds a defined value before anything reads it.
    for (int i = 0; i < paramZahl; ++i) werte[i].store(colvaneParameter[i].standard);
    for (int k = 0; k < teiltonZahl; ++k)
    {
        gitterDbA[k].store(0.0f);
        gitterPinA[k].store(0);
        gitterLin[k] = 1.0f;
    }
    // The tables are indexed by the partial number itself, not by number minus one, and entries 0
    // to 2 stay zero. Starting at 3 also keeps the base k - 2 positive.
    for (int k = 3; k <= teiltonZahl; ++k)
    {
        const float kf = (float) k;
        potenzGrund[k] = std::pow(kf, -0.9f);
        potenzBronze[k] = std::pow(kf, -0.7f);
        potenzAbkling[k] = std::pow(kf - 2.0f, 0.78f);
    }
    ladeEigeneSkala();
    if (mts != nullptr) mtsAngemeldet = mts->klientAnmelden();
    // The preset raises neuStart and the reset after it lowers it again, so a new engine starts
    // without a pending latch release.
    presetWaehlen(0);
    zuruecksetzen();
}

ColvaneMotor::~ColvaneMotor()
{
    // The flag is set only when the library pointer was not null, so it also covers the pointer.
    if (mtsAngemeldet) mts->klientAbmelden();
}

const vyxquib::ParamInfo* ColvaneMotor::paramInfo(int index)
{
    return &colvaneParameter[std::clamp(index, 0, paramZahl - 1)];
}

// Non-finite values are refused before the clamp because a NaN would pass through std::clamp
// unchanged and reach the sound. Presets go through here too, so their values obey the same
// ranges.
void ColvaneMotor::setzeParam(int index, float wert)
{
    if (index < 0 || index >= paramZahl || !std::isfinite(wert)) return;
    const auto& p = colvaneParameter[index];
    werte[index].store(std::clamp(wert, p.min, p.max), std::memory_order_relaxed);
}

void ColvaneMotor::presetWaehlen(int index)
{
    const auto& p = colvanePreset(index);
    for (int i = 0; i < paramZahl; ++i) setzeParam(i, p.werte[i]);
    // Decibels become a linear factor: 6 dB gives about 1.995, 0 dB gives 1.
    ausgabeFaktor.store(std::pow(10.0f, p.gainDb / 20.0f));
    gitterVorgabe(p.gitterArt);
    {
        std::lock_guard<std::mutex> l(sperre);
        fitZustand = 0;
        fitText.clear();
        feinHalbtoene.store(0.0f);
    }
    // The latches belong to the audio thread, so only a flag is raised here; the next ereignis or
    // rechne takes it and calls rastenLoesen.
    neuStart.store(true);
}

// Xorshift generator: the 32 bits are read as a signed number and scaled by 2^-31 to about -1..1.
// A state of zero would stay zero for good, so the seed must not be zero.
float ColvaneMotor::rauschen()
{
    uint32_t x = rauschZustand;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rauschZustand = x;
    return (float) (int32_t) x * 4.656612873e-10f;
}

void ColvaneMotor::stimmeZurueck(ColvaneStimme& v) { v = ColvaneStimme {}; }

void ColvaneMotor::zuruecksetzen()
{
    neuStart.store(false);
    ausdruck = 0;
    vorherGespielt = false;
    letzterTreffer = 0;
    radBend = 0;
    gemeinsam = Schleife {};
    // The fixed seeds make each reset draw the same voice phases and detunings, so renders after a
    // reset can be repeated.
    rauschZustand = 0x13579bdf;
    lfoZufall = 0x2545f491;
    // Moving the read position up to the write position drops page commands still waiting in the
    // ring.
    befehlLese.store(befehlSchreib.load(std::memory_order_acquire), std::memory_order_release);
    // At zero the next rechne begins with a control tick instead of finishing an old period.
    steuerZaehler = 0;
    dcX[0] = dcX[1] = dcY[0] = dcY[1] = 0;
    lfoPh = 0;
    lfoW = lfoGehalten = 0;
    lfoFarbe = lfoVokal = lfoDaempf = 0;
    std::fill(std::begin(choL), std::end(choL), 0.0f);
    std::fill(std::begin(choR), std::end(choR), 0.0f);
    choIndex = 0;
    choPh = 0;
    hallLeeren();
    for (auto& v : stimmen)
    {
        stimmeZurueck(v);
        for (int k = 0; k < teiltonZahl; ++k)
        {
            // The noise is shifted from -1..1 to 0..1 and then to one turn, so partials and
            // partners start scattered instead of peaking together.
            v.phase[k] = (rauschen() * 0.5 + 0.5) * zweiPiD;
            v.partner[k] = (rauschen() * 0.5 + 0.5) * zweiPiD;
            if (k >= 2) v.verstimm[k] = rauschen() * 1.35f;
        }
        v.rausch = (uint32_t) (rauschen() * 2147483647.0f) | 1u;
    }
}

// Clears level and latch flag only. zustand and wut, which stimmeVorbereiten reads for the sound,
// keep their values here.
void ColvaneMotor::rastenLoesen()
{
    gemeinsam.pegel = 0;
    gemeinsam.gerastet = false;
    for (auto& v : stimmen)
    {
        v.schleife.pegel = 0;
        v.schleife.gerastet = false;
    }
}

// Stores where the partials of a voice really stand, deviations included, as the start points for
// the next note's cascade in notiereAn.
void ColvaneMotor::teiltoeneMerken(const ColvaneStimme& v)
{
    vorherGrund = v.freq;
    for (int k = 0; k < teiltonZahl; ++k)
        vorherTeil[k] = (float) (k + 1) * v.freq * std::exp2(v.abw[k] / 1200.0f);
}

// Keeps the envelope level at the moment of release and restarts the release clock; the voice
// stays active, so it can still fade out.
void ColvaneMotor::loslassen(ColvaneStimme& v)
{
    v.loslassPegel = v.huelle;
    v.gehalten = false;
    v.loslassZeit = 0;
}

void ColvaneMotor::treffer(Schleife& s, float h, bool neuStarten)
{
    const float trip = prozent(werte[pTrip]), hold = prozent(werte[pHold]);
    const float wut = prozent(werte[pFury]) * 0.95f;
    const float halte = 0.14f * hold + (1.0f - 0.86f * hold) * trip + 0.18f * h;
    // A fresh start forgets the old level unless the state is latched; a latch outlives new notes.
    if (neuStarten && !s.gerastet) s.pegel = 0;
    if (h >= trip)
    {
        s.pegel = std::max(s.pegel, h);
        if (!s.gerastet)
        {
            s.gerastet = true;
            s.wut = std::max(s.wut, wut);
        }
    }
    else if (s.gerastet && hold > 0.04f)
        s.pegel = std::max(s.pegel, halte);
    else
        s.pegel = std::max(h, 0.55f * s.pegel);
}

void ColvaneMotor::ereignis(const vyxquib::NotenEreignis& e)
{
    // A preset change must release the old latches before this event can set new ones.
    if (neuStart.exchange(false)) rastenLoesen();
    switch (e.typ)
    {
        case 4:
            // The two 7-bit halves form a 14-bit value centred on 8192, with a range of two
            // semitones each way: b = 96, a = 0 is 12288, which gives +1 semitone.
            radBend = (float) (((e.b << 7) | e.a) - 8192) / 8192.0f * 2.0f;
            return;
        case 5:
            // Mod wheel and controller 74 write the same value, so the last one moved wins.
            if (e.a == 1 || e.a == 74) ausdruck = (float) e.b / 127.0f;
            return;
        case 0:
            // Releases each held voice on this key, whatever its channel; voices already in
            // release keep their running fade.
            for (auto& v : stimmen)
                if (v.aktiv && v.gehalten && v.taste == e.a)
                {
                    teiltoeneMerken(v);
                    loslassen(v);
                }
            return;
        default:
            // Types not handled above count as note-on. A non-finite detune becomes 0, so it
            // cannot reach the pitch.
            notiereAn(e.a, e.kanal, e.b, std::isfinite(e.wert) ? std::clamp(e.wert, -48.0f, 48.0f) : 0.0f);
    }
}

// Picks a voice, sets its pitch target and attack, prepares the cascade from the previous note's
// partials and feeds the hit to both latches. The partial memory is read before it is overwritten
// near the end, and that order has to stay.
void ColvaneMotor::notiereAn(int taste, int kanal, int vel, float versatz)
{
    const float anschlag = std::clamp((float) vel / 127.0f, 0.04f, 1.0f);
    const float f = tonhoehe(taste, kanal, versatz);
    int wahl = 0;
    bool legato = false;
    if (param(pMono) >= 0.5f)
    {
        // Mono always plays on voice 0, and a key still held there makes the new note legato.
        // Other held voices, left over from poly playing, are released.
        legato = stimmen[0].aktiv && stimmen[0].gehalten;
        for (int i = 1; i < stimmenZahl; ++i)
            if (stimmen[(size_t) i].gehalten) loslassen(stimmen[(size_t) i]);
    }
    else
    {
        // Takes the first free voice; if all eight sound, the one with the lowest envelope is
        // replaced, the lower index winning a tie.
        wahl = -1;
        for (int i = 0; i < stimmenZahl && wahl < 0; ++i)
            if (!stimmen[(size_t) i].aktiv) wahl = i;
        if (wahl < 0)
        {
            wahl = 0;
            for (int i = 1; i < stimmenZahl; ++i)
                if (stimmen[(size_t) i].huelle < stimmen[(size_t) wahl].huelle) wahl = i;
        }
    }
    auto& v = stimmen[(size_t) wahl];
    // The voice about to be overwritten still sounds, so its real partials become the cascade's
    // starting point.
    if (v.aktiv && v.huelle > 0.01f) teiltoeneMerken(v);
    v.aktiv = v.gehalten = true;
    v.taste = taste;
    v.kanal = kanal;
    v.note = (float) taste + versatz;
    v.ziel = f;
    v.anschlag = anschlag;
    v.bend = 0;
    v.t.neu = true;
    // Legato moves only the target: freq keeps the old pitch and the time runs on, with a softer
    // push. A separate note jumps to its pitch and restarts both clocks.
    if (legato)
        v.stoss = 0.35f * anschlag;
    else
    {
        v.freq = f;
        v.zeit = v.loslassZeit = 0;
        v.stoss = anschlag;
    }

    const float kask = prozent(werte[pCascade]);
    const float c = kaskadenZeit(0.088f);
    // A cascade needs a previous note more than 12 cents away, so repeating a key starts none. The
    // floor of 16 Hz keeps the ratio finite.
    if (vorherGespielt && kask > 0.02f && std::abs(1200.0f * std::log2(f / std::max(vorherGrund, 16.0f))) > 12.0f)
    {
        for (int k = 3; k <= teiltonZahl; ++k)
        {
            // The distance from the old partial to the new one in cents, held to 650. Going from
            // 100 to 150 Hz, partial 3 moves from 300 to 450 Hz: -702 cents is clamped to -650, so
            // it starts at about 309 Hz.
            const float d = std::clamp(1200.0f * std::log2(std::max(vorherTeil[k - 1], 20.0f) / ((float) k * f)), -650.0f, 650.0f);
            v.kaskStart[k - 3] = (float) k * f * std::exp2(d / 1200.0f);
            v.abw[k - 1] = d;
        }
        for (int g = 0; g < 6; ++g)
        {
            v.gruppeWartet[g] = true;
            // The waits are staggered: unsynced at 50 percent Cascade c is 0.044 s, so the first
            // group waits 0.044 s and the sixth 0.264 s.
            v.gruppeVerz[g] = (float) (g + 1) * c;
        }
    }
    else if (!legato)
    {
        // Without a cascade a separate note starts free of old deviations; a legato note keeps
        // those it has.
        std::fill(std::begin(v.abw), std::end(v.abw), 0.0f);
        std::fill(std::begin(v.gruppeWartet), std::end(v.gruppeWartet), false);
    }
    vorherGrund = f;
    for (int k = 0; k < teiltonZahl; ++k) vorherTeil[k] = (float) (k + 1) * f;
    vorherGespielt = true;

    // Velocity carries most of the hit: velocity 0.8 and expression 0.5 without sidechain give 0.2
    // + 0.736 = 0.936.
    const float h = std::clamp(0.4f * ausdruck + 0.92f * anschlag + prozent(werte[pScDrive]) * scPegel, 0.0f, 1.0f);
    letzterTreffer = h;
    // Both latches are fed whatever the loop mode, so switching it finds either one up to date.
    // The shared one is never restarted by a single note.
    treffer(gemeinsam, h, false);
    treffer(v.schleife, h, !legato);
}

// Synced, the time is a fraction of a beat scaled from a quarter to full by Cascade: at 120 bpm,
// sync 2 and 100 percent it is 0.5 * 0.125 = 0.0625 s. Unsynced, 0 percent means no wait at all.
float ColvaneMotor::kaskadenZeit(float freiFaktor) const
{
    const float kask = param(pCascade) * 0.01f;
    const int sync = (int) std::lround(param(pCasSync));
    if (sync < 1) return kask * freiFaktor;
    static constexpr float teil[5] = {0.0625f, 0.125f, 0.1666667f, 0.25f, 0.5f};
    return 60.0f / (float) std::clamp(bpm, 30.0, 300.0) * teil[std::min(sync, 5) - 1] * (0.75f * kask + 0.25f);
}

void ColvaneMotor::notenBend(int taste, float halbtoene)
{
    if (!std::isfinite(halbtoene)) halbtoene = 0;
    for (auto& v : stimmen)
        if (v.aktiv && v.taste == taste) v.bend = std::clamp(halbtoene, -96.0f, 96.0f);
}

// Sets the shared expression even when no voice holds the key. Pressure can only set the latches
// here; falling below trip does not release them.
void ColvaneMotor::notenDruck(int taste, float wert)
{
    wert = std::isfinite(wert) ? std::clamp(wert, 0.0f, 1.0f) : 0.0f;
    ausdruck = wert;
    const float trip = prozent(werte[pTrip]);
    for (auto& v : stimmen)
    {
        if (!v.aktiv || v.taste != taste) continue;
        v.druck = wert;
        if (wert >= trip)
        {
            v.schleife.pegel = std::max(v.schleife.pegel, wert);
            v.schleife.gerastet = true;
            gemeinsam.pegel = std::max(gemeinsam.pegel, wert);
            gemeinsam.gerastet = true;
        }
    }
}

void ColvaneMotor::eingang(const float* links, const float* rechts, int n)
{
    // Without an input the follower values stay as the last block left them.
    if (links == nullptr) return;
    for (int i = 0; i < n; ++i)
    {
        float x = rechts != nullptr ? 0.5f * (links[i] + rechts[i]) : links[i];
        if (!std::isfinite(x)) x = 0;
        const float a = std::abs(x);
        // Rises within a few samples but falls slowly, to half in about 385 samples (8 ms), so the
        // level does not ripple with the waveform.
        if (scHuelle < a) scHuelle += 0.08f * (a - scHuelle);
        else scHuelle *= 0.9982f;
        // A slow average, subtracted below so that onsets count for more than a steady level.
        scLangsam += (a - scLangsam) * 0.0006f;
        const float d = std::abs(x - scVorher);
        if (scAenderung < d) scAenderung += 0.06f * (d - scAenderung);
        else scAenderung *= 0.998f;
        scVorher = x;
    }
    scPegel = std::clamp(std::max(scHuelle - 0.85f * scLangsam, 0.0f) * 1.54f + 1.43f * scHuelle, 0.0f, 1.2f);
    // Dividing by the level makes the measure independent of loudness; the floor of 0.015 keeps
    // near silence from blowing it up.
    scTransient = std::clamp(scAenderung / std::max(scHuelle, 0.015f), 0.0f, 1.5f);
}

void ColvaneMotor::transport(bool spielt, double tempo, double ppq)
{
    laeuft = spielt;
    if (std::isfinite(ppq)) taktPos = ppq;
    // A tempo outside the range, NaN included, fails the test and the last good one stays.
    if (tempo > 20.0 && tempo < 400.0) bpm = tempo;
}

void ColvaneMotor::taktWerte()
{
    blockFarbe = std::clamp(prozent(werte[pColor]) + 0.35f * prozent(werte[pScDrive]) * scTransient, 0.0f, 1.0f);
    unisonZahl = std::clamp((int) std::lround(param(pUnison)), 1, 4);
    for (int j = 0; j < unisonZahl; ++j)
    {
        if (unisonZahl == 1)
        {
            unisonVerh[j] = unisonGL[j] = unisonGR[j] = 1.0f;
            break;
        }
        // Spreads the copies evenly over -1..1: three copies sit at -1, 0 and 1. Copy 0 is
        // therefore the lowest for a positive detune, not the centre.
        const float a = 2.0f * (float) j / (float) (unisonZahl - 1) - 1.0f;
        unisonVerh[j] = std::exp2(a * param(pDetune) / 1200.0f);
        // Equal-power panning: the angle runs from 0 to a quarter turn, and the factor of root 2
        // makes the centre gain 1, matching a single copy.
        const float w = (prozent(werte[pSpread]) * a + 1.0f) * 0.785398163f;
        unisonGL[j] = wurzel2 * std::cos(w);
        unisonGR[j] = wurzel2 * std::sin(w);
    }
    taktVokal = std::clamp(prozent(werte[pVowel]) + lfoVokal, 0.0f, 1.0f);
    taktDaempf = std::clamp(prozent(werte[pDamp]) + lfoDaempf, 0.0f, 1.0f);
    // Colour, damping and unison values have changed, so the render values of each voice are
    // marked stale.
    for (auto& v : stimmen) v.t.neu = true;
}

void ColvaneMotor::rechne(float* links, float* rechts, int n)
{
    vyxquib::DenormalSperre denormal;
    if (neuStart.exchange(false)) rastenLoesen();
    std::fill(links, links + n, 0.0f);
    std::fill(rechts, rechts + n, 0.0f);
    if (n <= 0) return;

    gitterUebernehmen();

    int pos = 0;
    // Cuts the block at control ticks. The counter survives the call, so ticks stay 32 samples
    // apart for any block size: 48 samples from a counter of 0 render as 32 and 16, leaving 16 for
    // the next call.
    while (pos < n)
    {
        if (steuerZaehler < 1)
        {
            steuerTakt((float) steuerPeriode / abtastRate);
            steuerZaehler = steuerPeriode;
        }
        const int m = std::min(steuerZaehler, n - pos);
        stimmenRechnen(links + pos, rechts + pos, m);
        steuerZaehler -= m;
        pos += m;
    }

    effekte(links, rechts, n);
    ausgangsStufe(links, rechts, n);
}

VYX_KLONE void ColvaneMotor::ausgangsStufe(float* links, float* rechts, int n)
{
    // the DC blockers of both channels side by side, sample by sample, then the soft clip
    // eight samples at a time
    const float g = std::pow(10.0f, param(pVol) / 20.0f) * ausgabeFaktor.load(std::memory_order_relaxed);
    float* kanal[2] = {links, rechts};
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const float x = g * kanal[c][i];
            // One-pole high-pass with its corner near 18 Hz.
            float y = x - dcX[c] + 0.9976438f * dcY[c];
            // The filter feeds on its own output, so one NaN or infinity would stay in it for
            // good; both memories are cleared instead.
            if (!std::isfinite(y))
            {
                y = 0;
                dcX[c] = 0;
            }
            else
                dcX[c] = x;
            dcY[c] = y;
            kanal[c][i] = y;
        }
    for (float* k : kanal)
    {
        int i = 0;
        for (; i + 8 <= n; i += 8)
        {
            vektor::F y;
            std::memcpy(&y, &k[i], sizeof y);
            y = 0.65f * vektor::weich(1.15f * y);
            std::memcpy(&k[i], &y, sizeof y);
        }
        // The samples left over when n is not a multiple of eight take the scalar curve, which
        // cannot exceed 0.65 after scaling.
        for (; i < n; ++i) k[i] = 0.65f * weichBegrenzen(1.15f * k[i]);
    }
}

// Turns the voice's current state into the fixed values it renders with until the next
// preparation. It first settles the phases for the samples already rendered, then derives weights,
// frequencies, filters and phasors.
VYX_KLONE void ColvaneMotor::stimmeVorbereiten(ColvaneStimme& v)
{
    StimmTakt& tk = v.t;
    // the phases move on by what the previous values rendered
    for (int q = 2; q < teiltonZahl; ++q)
    {
        // Must run before fk, fp, verh0 and gerechnet are overwritten, since these describe the
        // piece just played. A 300 Hz partial over 32 samples moves on by 0.2 of a turn.
        v.phase[q] = umlauf(v.phase[q] + zweiPiD * tk.fk[q] * tk.verh0 / 48000.0 * tk.gerechnet);
        v.partner[q] = umlauf(v.partner[q] + zweiPiD * tk.fp[q] * tk.verh0 / 48000.0 * tk.gerechnet);
    }
    tk.gerechnet = 0;
    tk.verh0 = unisonVerh[0];
    tk.neu = false;
    const float C = blockFarbe, V = taktVokal, D = taktDaempf;
    tk.V = V;
    tk.D = D;
    const float c = farbe(v, C);
    tk.c = c;
    const bool proStimme = param(pLoopPoly) >= 0.5f;
    const Schleife& sl = proStimme ? v.schleife : gemeinsam;
    const float T = prozent(werte[pFury]) * sl.zustand;
    tk.T = T;
    tk.N = sl.wut;
    const float bronze = prozent(werte[pBronze]), comb = prozent(werte[pComb]), chord = prozent(werte[pChord]);
    const float ring = prozent(werte[pRing]), fold = prozent(werte[pFold]), reso = prozent(werte[pReso]);
    const float sub = prozent(werte[pSub]), drive = prozent(werte[pDrive]);
    const float B = (0.6f * c + 0.4f) * 0.0042f * bronze + 0.0036f * T;

    // partial weights and amplitudes of the piece; the comb's cosines are kept while the colour stays
    if (comb > 0.01f && !(c == v.merkKammFarbe))
    {
        // The cosines depend on the colour alone; the comb amount is applied later, so changing it
        // does not require new ones.
        v.merkKammFarbe = c;
        for (int k = 3; k <= teiltonZahl; ++k) v.merkKamm[k - 1] = std::abs(std::cos((float) k * 1.57079633f * (0.65f * c + 0.85f)));
    }
    const float* kammFaktor = v.merkKamm;
    float A[teiltonZahl] {};
    float summe = 0;
    for (int k = 3; k <= teiltonZahl; ++k)
    {
        const float kf = (float) k;
        float w = potenzGrund[k];
        if (bronze > 0.01f) w = bronze * (0.7f * std::abs(std::sin(2.07f * kf + 1.9f * c)) + 0.5f) * potenzBronze[k] + (1.0f - bronze) * w;
        if (comb > 0.01f) w *= 0.95f * comb * kammFaktor[k - 1] + 1.0f - 0.78f * comb;
        if (chord > 0.01f)
        {
            const bool halo = k == 3 || k == 4 || k == 5 || k == 6 || k == 7 || k == 9 || k == 12 || k == 15;
            w *= halo ? 1.0f + 1.35f * chord : 1.0f - 0.65f * chord;
        }
        // The latch lifts high partials most: at T = 1 partial 3 gains a factor of 1.48, and from
        // partial 10 on it stays at 8.2.
        A[k - 1] = (1.0f + 4.8f * T * std::clamp((kf - 2.5f) / 5.0f, 0.0f, 1.5f)) * w * gitterLin[k - 1];
        summe += A[k - 1] * A[k - 1];
    }
    // Divides by the root of the summed squares, so weights and lattice gains shift the balance
    // rather than the total level. The small constant keeps a fully muted lattice from dividing by
    // zero.
    const float norm = (0.48f + 0.46f * T) / std::sqrt(1e-6f + summe);
    const float f = v.freq;
    float* U = tk.U;
    float* fk = tk.fk;
    float* fp = tk.fp;
    std::fill(U, U + teiltonZahl, 0.0f);
    std::fill(fk, fk + teiltonZahl, 0.0f);
    std::fill(fp, fp + teiltonZahl, 0.0f);
    const float t = v.zeit;
    for (int k = 3; k <= teiltonZahl; ++k)
    {
        const float kf = (float) k;
        // Stretches the series upward, with none at k = 2. For f = 100 Hz, B = 0.0042 and k = 10
        // the factor is 1.185, giving 1185 Hz instead of 1000.
        fk[k - 1] = kf * f * std::sqrt(1.0f + B * std::max(kf * kf - 4.0f, 0.0f)) * abweichFaktor(v, k - 1);
        // Partials near half the sample rate would fold back, so they keep amplitude 0. The
        // negated test also catches NaN.
        if (!(fk[k - 1] < 22320.0f)) continue;
        // Maps 22 partials onto the six cascade groups by integer division: 3 to 6 fall in group
        // 0, 7 to 10 in group 1, and 24 in group 5.
        const int gruppe = std::min((6 * (k - 3)) / 22, 5);
        U[k - 1] = A[k - 1] * norm * (1.0f + 3.6f * v.ping[gruppe])
                   * std::exp(-0.35f * potenzAbkling[k] * (0.15f + 1.35f * D) * t * (1.0f - 0.55f * T));
        // The partner lies a little above its partial, 26.5 Hz for partial 3 at T = 0, and is
        // capped below half the sample rate.
        fp[k - 1] = std::min(fk[k - 1] + (1.0f + 0.035f * kf) * (24.0f + 22.0f * T), 22560.0f);
    }
    const int u = unisonZahl;
    if (u > 1 && !v.unisonGesetzt)
    {
        // Golden-ratio steps scatter the start phases of the extra copies without random numbers.
        // They are set once, since setting them again would make a sounding voice click.
        for (int j = 1; j <= 3; ++j)
            for (int i = 0; i < teiltonZahl; ++i)
            {
                const double x = (1.0 + 7.0 * j + i) * 0.6180339887;
                v.unisonPhase[j - 1][i] = (x - std::floor(x)) * zweiPiD;
            }
        v.unisonGesetzt = true;
    }

    // body and filters of the piece
    const double ink4[4] = {zweiPiD * 0.5 * f / 96000.0, zweiPiD * f / 96000.0, zweiPiD * 2.0 * f / 96000.0,
                           zweiPiD * (c > 0.5f ? 1.5 : 0.5) * f / 96000.0};
    // Steps per half sample, because the body runs at 96 kHz. The fourth changes from half to one
    // and a half times the pitch once colour passes 0.5.
    std::copy(ink4, ink4 + 4, tk.ink);
    tk.K = std::min(0.92f * drive + 0.42f + 0.58f * T, 1.52f);
    tk.Q = 0.35f * T + 0.32f * drive;
    tk.S = 0.45f * T + 0.18f;
    // One period of (1 + c) * f in samples: 480 for 100 Hz at c = 0. The cap of 1800 stays inside
    // the 2048-sample line.
    tk.kammVerz = std::clamp(abtastRate / std::max((1.0f + c) * f, 28.0f), 8.0f, 1800.0f);
    tk.kammRueck = 0.44f * reso + 0.42f;
    const float fq = 10.5f * reso + 2.8f + 4.0f * T;
    SvfKoeff fk3[3];
    const float fqs[3] = {0.85f * fq, fq, 1.1f * fq};
    for (int i = 0; i < 3; ++i) fk3[i].setzen(v.formant[i], fqs[i], v.merkFormantHz[i], v.merkFormantTan[i]);
    for (int i = 0; i < 3; ++i)
    {
        tk.f3[i][0] = fk3[i].a1;
        tk.f3[i][1] = fk3[i].a2;
        tk.f3[i][2] = fk3[i].a3;
    }
    tk.faltTrieb = 4.8f * fold + 1.4f + 3.2f * T;
    const float J = 0.52f * T;
    tk.J = J;
    // Chosen so that the squares of J and Kp add up to 1; the max guards the root against a
    // negative argument.
    tk.Kp = std::sqrt(std::max(1.0f - J * J, 0.0f));
    const float H = std::max(1.0f + 1.4f * sub, 0.25f);
    const float wH = std::sqrt(H);
    tk.H = H;
    tk.wH = wH;
    SvfKoeff regalK;
    {
        const float g = std::tan(3.14159265f * 105.0f / abtastRate) / std::sqrt(wH);
        regalK.a1 = 1.0f / (1.0f + g * (g + wurzel2));
        regalK.a2 = g * regalK.a1;
        regalK.a3 = g * regalK.a2;
        tk.regal[0] = regalK.a1;
        tk.regal[1] = regalK.a2;
        tk.regal[2] = regalK.a3;
    }
    const float G1 = gitterLin[0], G2 = gitterLin[1];
    tk.subMisch = 0.5f * sub + (0.65f * sub + 0.35f) * 0.38f * T;
    tk.grundMisch = (0.34f * sub + 0.64f) * G1;
    tk.zweitMisch = (0.28f * drive + 0.28f) * G2;
    tk.attackS = param(pAttack) / 1000.0f;
    tk.decayS = param(pDecay) / 1000.0f;
    tk.sus = prozent(werte[pSustain]);
    tk.loslassTau = std::max(0.38f * tk.decayS, 0.025f);
    tk.faltMenge = std::clamp(0.45f * T + fold, 0.0f, 1.0f);
    tk.ringFalt = ring > 0.005f || fold > 0.005f || T > 0.05f;
    tk.parallel = param(pRouting) >= 0.5f;
    tk.vokalTrieb = 1.25f * reso + 0.85f;
    tk.pegelBasis = (0.62f * v.anschlag + 0.38f) * 0.22f;

    // oscillators of the partials as rotating phasors over the piece
    float* sn = tk.sn; float* cs = tk.cs; float* dr = tk.dr; float* di = tk.di;
    float* psn = tk.psn; float* pcs = tk.pcs; float* pdr = tk.pdr; float* pdi = tk.pdi;
    float* aL = tk.aL; float* aR = tk.aR;
    int* aktiv = tk.aktiv;
    int zahl = 0;
    const bool partnerMisch = J > 0.02f;
    tk.partnerMisch = partnerMisch;
    const float uFaktor = tk.uFaktor = u > 1 ? 1.0f / std::sqrt((float) u) : 1.0f;
    alignas(32) double phasen[2][teiltonZahl] {};
    // the steps whose cosine and sine are due, partials' and partners' in one list: where the
    // result goes and the step
    float* neuCos[2 * teiltonZahl];
    float* neuSin[2 * teiltonZahl];
    double neuW[2 * teiltonZahl];
    int neuZahl = 0;
    for (int k = 3; k <= teiltonZahl; ++k)
    {
        const int i = k - 1;
        // Inaudible partials are left out of the packed list, but their phases still move on, so
        // they return in step.
        if (U[i] <= 1e-6f) continue;
        // packed in the order of aktiv, so the rendering loop steps them side by side
        const int z = zahl++;
        aktiv[z] = i;
        // Uses the same pitch ratio that was stored in verh0 above, so the next phase update
        // matches what was rendered.
        const double w = zweiPiD * fk[i] * unisonVerh[0] / 48000.0;
        phasen[0][z] = v.phase[i];
        // Only steps that changed need a new cosine and sine; the remembered -1 never matches a
        // real step, so a fresh voice computes its own.
        if (w != v.merkW[i])
        {
            v.merkW[i] = w;
            neuCos[neuZahl] = &v.merkDr[i];
            neuSin[neuZahl] = &v.merkDi[i];
            neuW[neuZahl++] = w;
        }
        if (partnerMisch)
        {
            const double wp = zweiPiD * fp[i] * unisonVerh[0] / 48000.0;
            phasen[1][z] = v.partner[i];
            if (wp != v.merkWp[i])
            {
                v.merkWp[i] = wp;
                neuCos[neuZahl] = &v.merkPdr[i];
                neuSin[neuZahl] = &v.merkPdi[i];
                neuW[neuZahl++] = wp;
            }
        }
        aL[z] = U[i] * uFaktor * panL[i] * unisonGL[0];
        aR[z] = U[i] * uFaktor * panR[i] * unisonGR[0];
    }
    tk.zahl = zahl;
    // the new steps' cosines and sines
    {
        float kosinus[2 * teiltonZahl], sinus[2 * teiltonZahl];
        // Has to come before the copy below, which reads the remembered values for changed and
        // unchanged steps alike.
        kosinusSinus(neuW, neuZahl, kosinus, sinus);
        for (int j = 0; j < neuZahl; ++j)
        {
            *neuCos[j] = kosinus[j];
            *neuSin[j] = sinus[j];
        }
    }
    for (int z = 0; z < zahl; ++z)
    {
        const int i = aktiv[z];
        dr[z] = v.merkDr[i];
        di[z] = v.merkDi[i];
        if (partnerMisch)
        {
            pdr[z] = v.merkPdr[i];
            pdi[z] = v.merkPdi[i];
        }
    }
    // the phasors' start from the phases, four at a time (cosine a quarter turn on)
    for (int a = 0; a < (partnerMisch ? 2 : 1); ++a)
        for (int z = 0; z < zahl; z += 4)
        {
            // The last group may reach past zahl. At most 22 partials are packed and the arrays
            // hold 24, so it reads zeroed phases and writes entries the count leaves out.
            D4 t;
            std::memcpy(&t, &phasen[a][z], sizeof t);
            // Radians become turns, the unit in which the quarter added below gives the cosine.
            t *= 0.15915494309189535;
            const D4 sinus = vyxquib::Naeherung::sinZweiPiBahnen(t), kosinus = vyxquib::Naeherung::sinZweiPiBahnen(t + 0.25);
            float* zs = a == 0 ? sn : psn;
            float* zc = a == 0 ? cs : pcs;
            for (int l = 0; l < 4; ++l)
            {
                zs[z + l] = (float) sinus[l];
                zc[z + l] = (float) kosinus[l];
            }
        }
    tk.comb = comb;
    tk.ring = ring;
    tk.chord = chord;
    tk.bronze = bronze;

    v.amp[0] = std::clamp((0.55f + 0.45f * sub) * v.huelle * G1, 0.0f, 1.0f);
    v.amp[1] = std::clamp((0.35f + 0.45f * drive) * v.huelle * G2, 0.0f, 1.0f);
    for (int k = 2; k < teiltonZahl; ++k) v.amp[k] = std::clamp(2.5f * U[k] * v.huelle, 0.0f, 1.0f);
}

} // namespace colvane
