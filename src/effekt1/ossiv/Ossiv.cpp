/*
 * Runs the four-voice resonator effect around a per-sample block. Control calls leave parameters,
 * scale and transport in atomics; blockAnfang picks them up at the start of each piece of audio,
 * and eingaengeSetzen turns them into the block's inputs. rechneStueck then steps the block sample
 * by sample, keeps the beat clock between transport messages and publishes the display values. A
 * scale must have been taken over before inputs can be computed, which is why the constructor
 * stores one itself.
 */
#include "Ossiv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "modul/DenormalSperre.h"

namespace vyxquib
{
namespace
{
// One resonator material: 16 partial ratios that zugZurSkala may pull towards the scale, and two
// factors copied unchanged into the voice.
struct OssivTyp
{
    const char* label;
    double verhaeltnis[16];
    double neigung;
    double daempfungsFaktor;
};

// The values stand in the order of the parameter rows, since presetLaden writes value k to row k.
struct OssivPreset
{
    const char* name;
    const char* kategorie;
    float werte[Ossiv::presetWerteZahl];
};

const OssivTyp* typen()
{
    // Built on the first call and shared by all instances from then on.
    static const auto tabelle = [] {
        struct Tabelle { OssivTyp t[12]; } tab = {{
#include "OssivTypen.inc"
        }};
        // Entry 3, "String", is computed: harmonics stretched the way a stiff string does it,
        // normalised so that the first stays exactly 1. The 16th lands at 16 * sqrt(1.1024 /
        // 1.0004), about 16.80 instead of 16.
        for (int n = 1; n <= 16; ++n)
            tab.t[3].verhaeltnis[n - 1] = n * std::sqrt((1.0 + 0.0004 * n * n) / 1.0004);
        return tab;
    }();
    return tabelle.t;
}

const OssivPreset presetTabelle[] = {
#include "OssivPresets.inc"
};
constexpr int presetZahl = (int) (sizeof(presetTabelle) / sizeof(presetTabelle[0]));
static_assert(presetZahl == 72);

// Same order as the entries of typen(), as the type value indexes both.
const char* const typNamen[] = {"Skin", "Plate", "Bar", "String", "Oak", "Ceramic", "Bronze",
                                "Glass", "Marimba", "Vibraphone", "Tube", "Frame", nullptr};
const char* const anAus[] = {"Off", "On", nullptr};
const char* const modusNamen[] = {"Wrap", "Bounce", "Reset", nullptr};
const char* const trigNamen[] = {"Off", "Hit", "Grid", nullptr};
const char* const rateNamen[] = {"1/16", "1/8", "1/4", "1/2", "1 Bar", nullptr};

constexpr int ganz = 0, stetig = 1, wahl = 2;

// The row position is the parameter index and also the position in a preset, so a new row in the
// middle would shift the presets. The constructor finds rows by id; an id changed here must be
// changed there too, or the lookup yields -1.
const OssivParam parameter[Ossiv::paramZahl] = {
    {{"va_type", "A Type", 0, 11, 0, 1, ""}, wahl, 0, typNamen},
    {{"va_step", "A Step", 1, 16, 1, 1, ""}, ganz, 0, nullptr},
    {{"va_oct", "A Oct", -2, 2, 0, 1, ""}, ganz, 0, nullptr},
    {{"va_level", "A Level", 0, 1, 1, 1, ""}, stetig, 0, nullptr},
    {{"va_on", "A On", 0, 1, 1, 1, ""}, wahl, 0, anAus},
    {{"vb_type", "B Type", 0, 11, 1, 1, ""}, wahl, 0, typNamen},
    {{"vb_step", "B Step", 1, 16, 3, 1, ""}, ganz, 0, nullptr},
    {{"vb_oct", "B Oct", -2, 2, 0, 1, ""}, ganz, 0, nullptr},
    {{"vb_level", "B Level", 0, 1, 0.8f, 1, ""}, stetig, 0, nullptr},
    {{"vb_on", "B On", 0, 1, 1, 1, ""}, wahl, 0, anAus},
    {{"vc_type", "C Type", 0, 11, 3, 1, ""}, wahl, 0, typNamen},
    {{"vc_step", "C Step", 1, 16, 5, 1, ""}, ganz, 0, nullptr},
    {{"vc_oct", "C Oct", -2, 2, 0, 1, ""}, ganz, 0, nullptr},
    {{"vc_level", "C Level", 0, 1, 0.7f, 1, ""}, stetig, 0, nullptr},
    {{"vc_on", "C On", 0, 1, 1, 1, ""}, wahl, 0, anAus},
    {{"vd_type", "D Type", 0, 11, 6, 1, ""}, wahl, 0, typNamen},
    {{"vd_step", "D Step", 1, 16, 8, 1, ""}, ganz, 0, nullptr},
    {{"vd_oct", "D Oct", -2, 2, 0, 1, ""}, ganz, 0, nullptr},
    {{"vd_level", "D Level", 0, 1, 0.6f, 1, ""}, stetig, 0, nullptr},
    {{"vd_on", "D On", 0, 1, 1, 1, ""}, wahl, 0, anAus},
    {{"decay", "Decay", 30, 4000, 600, 1, "ms"}, stetig, 0, nullptr},
    {{"damp", "Damp", 0, 1, 0.35f, 1, ""}, stetig, 0, nullptr},
    {{"tone", "Tone", 0, 1, 0.5f, 1, ""}, stetig, 0, nullptr},
    {{"point", "Point", 0, 1, 0.3f, 1, ""}, stetig, 0, nullptr},
    {{"pull", "Pull", 0, 1, 0.3f, 1, ""}, stetig, 0, nullptr},
    {{"body", "Body", 0, 1, 0.3f, 1, ""}, stetig, 0, nullptr},
    {{"spread", "Spread", 0, 1, 0.5f, 1, ""}, stetig, 0, nullptr},
    {{"beef", "Beef", 0, 100, 0, 1, "%"}, stetig, 0, nullptr},
    {{"xmod", "XMod", 0, 100, 0, 1, "%"}, stetig, 0, nullptr},
    {{"va_acc", "A Acc Step", -7, 7, 0, 1, ""}, ganz, 0, nullptr},
    {{"vb_acc", "B Acc Step", -7, 7, 0, 1, ""}, ganz, 0, nullptr},
    {{"vc_acc", "C Acc Step", -7, 7, 0, 1, ""}, ganz, 0, nullptr},
    {{"vd_acc", "D Acc Step", -7, 7, 0, 1, ""}, ganz, 0, nullptr},
    {{"acc_range", "Acc Range", 1, 16, 4, 1, ""}, ganz, 0, nullptr},
    {{"acc_mode", "Acc Mode", 0, 2, 0, 1, ""}, wahl, 0, modusNamen},
    {{"acc_trig", "Acc Trigger", 0, 2, 0, 1, ""}, wahl, 0, trigNamen},
    {{"acc_rate", "Acc Rate", 0, 4, 2, 1, ""}, wahl, 0, rateNamen},
    {{"acc_sens", "Acc Sens", 0, 100, 50, 1, "%"}, stetig, 0, nullptr},
    {{"acc_glide", "Acc Glide", 0, 500, 5, 1, "ms"}, stetig, 0, nullptr},
    {{"gong_bend", "Gong Bend", 0, 100, 0, 1, "%"}, stetig, 0, nullptr},
    {{"gong_shim", "Gong Shimmer", 0, 100, 0, 1, "%"}, stetig, 0, nullptr},
    {{"mix", "Mix", 0, 100, 50, 1, "%"}, stetig, 0, nullptr},
    {{"gain", "Gain", -24, 24, 0, 1, "dB"}, stetig, 0, nullptr},
};

// A NaN fails both comparisons and comes back unchanged, so it has to be kept out earlier, as
// setzeParam does.
inline double klemme(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Halves go up on both sides of zero: 2.5 becomes 3 and -2.5 becomes -2.
inline double runde(double v) { return std::floor(v + 0.5); }

// Step list of a scale: 0 first, then rising values only; a leading 0 and a trailing
// period are dropped because the list holds them already. Non-finite values are skipped.
template <class Lesen>
int stufenFiltern(double* liste, int anzahl, double periode, Lesen lesen)
{
    // With period 1200 the steps 200, 400, 500, 700, 900, 1100, 1200 give 0, 200, 400, 500, 700,
    // 900, 1100, so n is 7. The result is at least 1, which later divisions by the step count rely
    // on, and at most 128, the size of the callers' lists.
    int n = 0;
    liste[n++] = 0;
    for (int i = 0; i < anzahl && n < 128; ++i)
    {
        const double v = lesen(i);
        if (!std::isfinite(v)) continue;
        if (i == 0 && std::fabs(v) < 0.5) continue;
        if (i == anzahl - 1 && std::fabs(v - periode) <= 0.5) continue;
        if (v > liste[n - 1]) liste[n++] = v;
    }
    return n;
}

const float dur48[7] = {200, 400, 500, 700, 900, 1100, 1200};
} // namespace

Ossiv::Ossiv()
{
    for (auto& c : einCent) c.store(0.0, std::memory_order_relaxed);
    for (auto& h : grundHz) h.store(0.0, std::memory_order_relaxed);
    for (auto& s : status) s.store(0.0f, std::memory_order_relaxed);
    // The sequence numbers of finished scales are even, so -1 matches none and the first block
    // takes the stored scale over.
    aktiv.sequenz = -1;
    aktiv.grundton = 48;
    aktiv.anzahl = 0;
    aktiv.periodeCent = 1200;
    aktiv.kammerton = 440;
    block.anfangswerte();
    for (int i = 0; i < paramZahl; ++i) werte[i].store(parameter[i].info.standard, std::memory_order_relaxed);
    setzeSkala(48, dur48, 7, 1200);

    const char buchstaben[] = "abcd";
    char id[16];
    // The indices are looked up once here, so that computing the inputs needs no string
    // comparisons. For voice 0 the ids are "va_type", "va_step" and so on up to "va_acc".
    for (int v = 0; v < 4; ++v)
    {
        auto suche = [&](const char* teil) {
            std::snprintf(id, sizeof id, "v%c_%s", buchstaben[v], teil);
            return paramIndex(id);
        };
        iTyp[v] = suche("type");
        iStep[v] = suche("step");
        iOkt[v] = suche("oct");
        iPegel[v] = suche("level");
        iAn[v] = suche("on");
        std::snprintf(id, sizeof id, "v%c_acc", buchstaben[v]);
        iAcc[v] = paramIndex(id);
    }
    iDecay = paramIndex("decay"); iDamp = paramIndex("damp"); iTone = paramIndex("tone");
    iPoint = paramIndex("point"); iPull = paramIndex("pull"); iBody = paramIndex("body");
    iSpread = paramIndex("spread"); iBeef = paramIndex("beef"); iXmod = paramIndex("xmod");
    iRange = paramIndex("acc_range"); iMode = paramIndex("acc_mode"); iTrig = paramIndex("acc_trig");
    iRate = paramIndex("acc_rate"); iSens = paramIndex("acc_sens"); iGlide = paramIndex("acc_glide");
    iBend = paramIndex("gong_bend"); iShim = paramIndex("gong_shim");
    iMix = paramIndex("mix"); iGain = paramIndex("gain");

    vorbereiten(1024);
}

const ParamInfo* Ossiv::paramInfo(int i) { return i >= 0 && i < paramZahl ? &parameter[i].info : nullptr; }

// The block size is ignored because verarbeite cuts its own pieces. Parameters and scale survive;
// the raised flag makes the next block recompute every input and jump the smoothing to its
// targets.
void Ossiv::vorbereiten(int)
{
    block.anfangswerte();
    zurueckgesetzt = true;
    tempo = 120;
    taktLaenge = 4;
    schlag = 0;
    laeuftJetzt = false;
}

// Unlike vorbereiten this leaves tempo and beat position alone, so the clock runs on through a
// clear.
void Ossiv::leeren()
{
    block.anfangswerte();
    zurueckgesetzt = true;
}

void Ossiv::setzeParam(int i, float wert)
{
    if (i < 0 || i >= paramZahl) return;
    if (std::isnan(wert)) return;   // a NaN from automation keeps the last good value
    const ParamInfo& p = parameter[i].info;
    // Infinities end up at the row's limits. The value is stored before the flag is raised with
    // release order, so a block that sees the flag also sees the value.
    werte[i].store(std::clamp(wert, p.min, p.max), std::memory_order_relaxed);
    werteNeu.store(true, std::memory_order_release);
}

float Ossiv::wert(int i) const
{
    if (i < 0 || i >= paramZahl) return std::nanf("");
    return werte[i].load(std::memory_order_relaxed);
}

// Entries 0 to 3 are the voices' cur values, 4 to 7 their acc values, as last published by
// rechneStueck. The return value is the number of words written.
int Ossiv::anzeigeWerte(int32_t* ziel, int kapazitaet)
{
    if (!ziel || kapazitaet <= 0) return 0;
    const int n = std::min(kapazitaet, 8);
    for (int i = 0; i < n; ++i)
    {
        const float f = status[i].load(std::memory_order_relaxed);
        std::memcpy(&ziel[i], &f, sizeof f);
    }
    return n;
}

void Ossiv::setzeTransportGenau(bool laeuft, double bpm, double ppq, double viertelProTakt)
{
    // A host that hands over nonsense must not stop the beat clock for good.
    tLaeuft.store(laeuft, std::memory_order_relaxed);
    tBpm.store(std::isfinite(bpm) && bpm > 0 ? bpm : 120.0, std::memory_order_relaxed);
    tPpq.store(std::isfinite(ppq) ? ppq : 0.0, std::memory_order_relaxed);
    tTakt.store(std::isfinite(viertelProTakt) && viertelProTakt > 0 ? viertelProTakt : 4.0, std::memory_order_relaxed);
    // Raised last with release order: blockAnfang reads the counter first and then finds the
    // values stored above.
    tZaehler.fetch_add(1, std::memory_order_release);
}

int Ossiv::presetAnzahl() { return presetZahl; }
// Out-of-range rows answer neutrally instead of reading past the table.
const char* Ossiv::presetName(int i) { return i >= 0 && i < presetZahl ? presetTabelle[i].name : ""; }
const char* Ossiv::presetKategorie(int i) { return i >= 0 && i < presetZahl ? presetTabelle[i].kategorie : ""; }

const OssivPresetInfo* Ossiv::presetInfo(int i)
{
    if (i < 0 || i >= presetZahl) return nullptr;
    // One copy per thread, so the returned pointer shows this preset only until the same thread
    // asks for another.
    thread_local OssivPresetInfo info{};
    const OssivPreset& p = presetTabelle[i];
    info = {p.name, p.kategorie, p.werte, presetWerteZahl};
    return &info;
}

void Ossiv::presetLaden(int i)
{
    if (i < 0 || i >= presetZahl) return;
    // Going through setzeParam clamps each value to its row and tells the audio side to recompute.
    for (int k = 0; k < presetWerteZahl; ++k) setzeParam(k, presetTabelle[i].werte[k]);
}

int Ossiv::paramIndex(const char* id)
{
    if (!id) return -1;
    for (int i = 0; i < paramZahl; ++i)
        if (std::strcmp(parameter[i].info.id, id) == 0) return i;
    return -1;
}

const char* const* Ossiv::paramWerte(int i)
{
    if (i < 0 || i >= paramZahl) return nullptr;
    return parameter[i].werte;
}

// Publishes a scale without a lock. The sequence number is odd while the fields are being written
// and even again afterwards, for example 4, 5, 6, so blockAnfang can tell a half-written scale and
// leave it. This works for one writer at a time, as the number is loaded and stored in separate
// steps.
void Ossiv::schreibeSkala(int grundtonNote, const double* liste, int anzahl, double periode)
{
    const int32_t seq = einSequenz.load(std::memory_order_relaxed);
    einSequenz.store(seq + 1, std::memory_order_relaxed);
    // Keeps the field writes from becoming visible ahead of the odd number.
    std::atomic_thread_fence(std::memory_order_release);
    einGrundton.store(grundtonNote, std::memory_order_relaxed);
    einPeriode.store(periode, std::memory_order_relaxed);
    einAnzahl.store(anzahl, std::memory_order_relaxed);
    for (int i = 0; i < anzahl; ++i) einCent[i].store(liste[i], std::memory_order_relaxed);
    einSequenz.store(seq + 2, std::memory_order_release);
}

void Ossiv::setzeSkala(int grundtonNote, const float* cent, int anzahl, float periodeCent)
{
    // A NaN, infinite or too small period falls back to the octave. This has to happen before
    // filtering, which compares the last step with the period.
    const double periode = periodeCent > 1.0f && std::isfinite(periodeCent) ? (double) periodeCent : 1200.0;
    double liste[128];
    // Without a step array the scale is the root alone, repeated every period.
    const int n = stufenFiltern(liste, cent ? anzahl : 0, periode, [cent](int i) { return (double) cent[i]; });
    schreibeSkala(grundtonNote, liste, n, periode);
}

int Ossiv::setzeSkalaHalbtoene(int grundtonNote, const int* halbtoene, int anzahl)
{
    double liste[128];
    const int zahl = halbtoene ? std::min(anzahl, 128) : 0;
    // Semitones 0, 3, 7, 12 become 0, 300, 700 cents: the leading 0 and the closing octave are
    // already implied.
    const int n = stufenFiltern(liste, zahl, 1200.0, [halbtoene](int i) { return halbtoene[i] * 100.0; });
    schreibeSkala(grundtonNote, liste, n, 1200.0);
    return einSequenz.load(std::memory_order_relaxed);
}

void Ossiv::setzeKammerton(double hz)
{
    // Values outside the range, NaN included, leave the old pitch standing. No sequence number
    // changes here; blockAnfang notices the new pitch by comparing it with the active one.
    if (hz >= 200.0 && hz <= 880.0) einKammerton.store(hz, std::memory_order_relaxed);
}

// Counts requests instead of setting a flag, so the audio side only compares and never has to
// write back.
void Ossiv::weiterschalten() { schaltAnfrage.fetch_add(1, std::memory_order_release); }

double Ossiv::stimmWert(int stimme)
{
    if (stimme < 0 || stimme > 3) return 0.0;
    return grundHz[stimme].load(std::memory_order_relaxed);
}

// Moves each partial ratio towards the nearest scale pitch by the share z, measured in cents above
// the fundamental. With the major scale, ratio 2.7 is 1719.6 cents and its nearest pitch 1700; z =
// 0.8 gives 1703.9 cents, a ratio of about 2.676.
void Ossiv::zugZurSkala(const double* verhaeltnis, const OssivSkala& skala, double z, double* aus)
{
    const double periode = skala.periodeCent;
    for (int k = 0; k < 16; ++k)
    {
        const double r = verhaeltnis[k];
        // The fundamental must not move, or the voice would leave its own pitch. The test also
        // keeps zero and negative ratios away from the logarithm.
        if (r <= 1.0001 || z <= 0 || skala.anzahl < 1)
        {
            aus[k] = r;
            continue;
        }
        const double c = 1200.0 * std::log2(r);
        const double d = std::floor(c / periode);
        // A negative distance means that no candidate has been looked at yet. The periods below
        // and above are searched too, as the nearest pitch may lie across the boundary.
        double naechster = 0, abstand = -1;
        // Counted by an integer: a double counter stops moving once d is beyond 2^53.
        for (int s = -1; s <= 1; ++s)
        {
            const double e = d + s;
            for (int i = 0; i <= skala.anzahl; ++i)
            {
                const double kand = e * periode + (i < skala.anzahl ? skala.cent[i] : periode);
                const double a = std::fabs(kand - c);
                if (abstand < 0 || a < abstand)
                {
                    abstand = a;
                    naechster = kand;
                }
            }
        }
        aus[k] = std::exp2(((naechster - c) * z + c) / 1200.0);
    }
}

// Translates parameters and the active scale into block inputs: percentages to 0..1, decibels to a
// factor, steps to frequencies. It divides by the step count, so it may run only once blockAnfang
// has accepted a scale.
void Ossiv::eingaengeSetzen(bool neueSkala)
{
    double p[paramZahl];
    for (int i = 0; i < paramZahl; ++i) p[i] = werte[i].load(std::memory_order_relaxed);

    OssivBlock& b = block;
    b.mix = klemme(p[iMix] / 100.0, 0, 1);
    b.decay = klemme(p[iDecay], 30, 4000);
    b.damp = klemme(p[iDamp], 0, 1);
    b.tone = klemme(p[iTone], 0, 1);
    b.point = klemme(p[iPoint], 0, 1);
    b.body = klemme(p[iBody], 0, 1);
    b.spread = klemme(p[iSpread], 0, 1);
    b.gain = std::pow(10.0, klemme(p[iGain], -24, 24) / 20.0);
    b.beef = klemme(p[iBeef] / 100.0, 0, 1);
    b.xmod = klemme(p[iXmod] / 100.0, 0, 1);
    b.gong_bend = klemme(p[iBend] / 100.0, 0, 1);
    b.gong_shim = klemme(p[iShim] / 100.0, 0, 1);
    b.acc_range = klemme(runde(p[iRange]), 1, 16);
    b.acc_mode = klemme(runde(p[iMode]), 0, 2);
    b.acc_trig = klemme(runde(p[iTrig]), 0, 2);
    b.acc_rate = klemme(runde(p[iRate]), 0, 4);
    b.acc_sens = klemme(p[iSens], 0, 100);
    b.acc_glide = klemme(p[iGlide], 0, 500);

    const int n = aktiv.anzahl;
    const double periode = aktiv.periodeCent;
    if (neueSkala || zurueckgesetzt)
        for (int i = 0; i < 32; ++i) b.stufenHoehe[i] = (i / n) * periode + aktiv.cent[i % n];

    // Full pull closes only 80 % of the distance to the scale, so some of the material's own
    // tuning remains; a setting of 0.3 gives 0.24.
    const double zug = klemme(p[iPull], 0, 1) * 0.8;
    const double grundFrequenz = aktiv.kammerton * std::exp2((aktiv.grundton - 69) / 12.0);
    const OssivTyp* tabelle = typen();
    for (int v = 0; v < 4; ++v)
    {
        OssivStimme& st = b.stimme[v];
        const int t = (int) klemme(runde(p[iTyp[v]]), 0, 11);
        // Steps count from 1 for the user and from 0 here. In a 7-step scale, step 8 gives s = 7,
        // rest 0 and one whole period; with root 48 at 440 Hz that is about 261.6 Hz, against
        // 130.8 Hz for step 1.
        const int s = (int) runde(p[iStep[v]]) - 1;
        const int rest = ((s % n) + n) % n;
        const int periodenZahl = (s - rest) / n;   // floored division
        const double hoehe = periodenZahl * periode + aktiv.cent[rest] + 1200.0 * runde(p[iOkt[v]]);
        const double hz = klemme(grundFrequenz * std::exp2(hoehe / 1200.0), 8, 20000);
        st.hz = hz;
        grundHz[v].store(hz, std::memory_order_relaxed);
        // The search over all partials and scale steps is the costly part, so it is repeated only
        // when something it depends on has changed. After a reset it must run regardless, even
        // with the same type and pull.
        if (zurueckgesetzt || neueSkala || t != letzterTyp[v] || zug != letzterZug[v])
        {
            zugZurSkala(tabelle[t].verhaeltnis, aktiv, zug, st.verhaeltnis);
            st.neigung = tabelle[t].neigung;
            st.daempfungsFaktor = tabelle[t].daempfungsFaktor;
            letzterTyp[v] = t;
            letzterZug[v] = zug;
        }
        // A voice that is switched off keeps its tuning and merely gets level 0.
        st.pegel = p[iAn[v]] >= 0.5 ? klemme(p[iPegel[v]], 0, 1) : 0.0;
        st.stufe = klemme(s, 0, 15);
        st.akzentSchritt = klemme(runde(p[iAcc[v]]), -7, 7);
    }
}

// Collects everything the control side left since the last piece: scale, step requests,
// parameters, transport. The scale comes first because the inputs are computed from it.
void Ossiv::blockAnfang()
{
    // Scale take-over: never wait for a writer, try again next call instead.
    bool neueSkala = false;
    const int32_t q = einSequenz.load(std::memory_order_acquire);
    const double kammer = einKammerton.load(std::memory_order_relaxed);
    // An odd number means a write is under way. A scale already active is skipped unless the
    // reference pitch has moved, which alone is enough for a take-over.
    if ((q & 1) == 0 && !(q == aktiv.sequenz && std::fabs(kammer - aktiv.kammerton) < 0.000001))
    {
        OssivSkala neu;
        neu.grundton = einGrundton.load(std::memory_order_relaxed);
        neu.periodeCent = einPeriode.load(std::memory_order_relaxed);
        neu.kammerton = kammer;
        neu.anzahl = einAnzahl.load(std::memory_order_relaxed);
        // The count may stem from a write in progress, so its range is checked before it bounds
        // the copy loop.
        if (neu.anzahl >= 1 && neu.anzahl <= 128)
        {
            for (int i = 0; i < neu.anzahl; ++i) neu.cent[i] = einCent[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            // Only an unchanged number proves that all the fields belong to one scale; otherwise
            // the copy is dropped and the active scale stays.
            if (einSequenz.load(std::memory_order_relaxed) == q)
            {
                neu.sequenz = q;
                aktiv = neu;
                skalaUebernommen = true;
                neueSkala = true;
            }
        }
    }
    if (!skalaUebernommen) return;

    OssivBlock& b = block;
    const uint32_t anfrage = schaltAnfrage.load(std::memory_order_acquire);
    // Several requests since the last piece count as one step.
    if (anfrage != schaltGesehen)
    {
        schaltGesehen = anfrage;
        schaltUebernommen += 1;
    }
    b.schaltZaehler = schaltUebernommen;

    // The block's inputs follow from the rows and the scale alone: they are worked out anew
    // only after one of them changed, as a host at 96 kHz calls this every 32 samples. The
    // flag is cleared before the rows are read, so a row written meanwhile is taken next call.
    if (werteNeu.exchange(false, std::memory_order_acquire) || neueSkala || zurueckgesetzt)
        eingaengeSetzen(neueSkala);

    if (zurueckgesetzt)
    {
        // Must follow eingaengeSetzen, so that the smoothing jumps to the new targets and not to
        // old ones.
        b.glaettungAufZiel();
        zurueckgesetzt = false;
    }

    const uint32_t tz = tZaehler.load(std::memory_order_acquire);
    if (tz != tGesehen)
    {
        tGesehen = tz;
        tempo = tBpm.load(std::memory_order_relaxed);
        taktLaenge = tTakt.load(std::memory_order_relaxed);
        const bool hostSpielt = tLaeuft.load(std::memory_order_relaxed);
        const double ppq = tPpq.load(std::memory_order_relaxed);
        // The own clock is moved only when playback starts or the host is more than 0.02 quarters
        // away, 10 ms at 120 bpm, as after a jump or a loop. Smaller differences are ignored so
        // that the beat does not jitter.
        if (hostSpielt && (!laeuftJetzt || std::fabs(schlag - ppq) > 0.02)) schlag = ppq;
        laeuftJetzt = hostSpielt;
    }
    b.bpm = tempo;
    b.viertelProTakt = taktLaenge;
    b.laeuft = laeuftJetzt ? 1.0 : 0.0;
}

void Ossiv::rechneStueck(float* links, float* rechts, int n)
{
    blockAnfang();
    double aus[2];
    // Quarters per sample. At 120 bpm this is 1/24000, so 24000 samples make one quarter; while
    // stopped the step is 0 and the position stands still.
    const double schlagSchritt = (laeuftJetzt ? tempo : 0.0) / 2880000.0;
    for (int i = 0; i < n; ++i)
    {
        double bruch = 0;
        if (laeuftJetzt)
        {
            // Position 5.25 splits into beat 5 and fraction 0.25. Rounding down keeps the fraction
            // from 0 to below 1 for negative positions too: -0.25 is beat -1 and 0.75.
            const double ganzer = std::floor(schlag);
            block.ganzerSchlag = ganzer;
            bruch = schlag - ganzer;
        }
        // Non-finite input would ring in the filters for ever: it enters as silence.
        const double l = std::isfinite(links[i]) ? (double) links[i] : 0.0;
        const double r = std::isfinite(rechts[i]) ? (double) rechts[i] : 0.0;
        block.schritt(l, r, bruch, aus);
        if (!std::isfinite(aus[0]) || !std::isfinite(aus[1]))
        {
            // Last line of defence: a state that blew up starts again from silence.
            block.anfangswerte();
            block.glaettungAufZiel();
            aus[0] = aus[1] = 0;
        }
        links[i] = (float) aus[0];
        rechts[i] = (float) aus[1];
        schlag += schlagSchritt;
    }
    // Published once per piece, which is enough for a display and keeps atomics out of the sample
    // loop.
    for (int v = 0; v < 4; ++v)
    {
        status[v].store((float) block.stimme[v].cur, std::memory_order_relaxed);
        status[4 + v].store((float) block.stimme[v].acc, std::memory_order_relaxed);
    }
}

// Processes both channels in place. Long buffers are cut so that blockAnfang runs at least every
// 1024 samples: 2500 samples become 1024, 1024 and 452. With a missing channel or no samples,
// nothing is touched.
void Ossiv::verarbeite(float* links, float* rechts, int n)
{
    if (!links || !rechts || n <= 0) return;
    DenormalSperre sperre;
    for (int a = 0; a < n; a += 1024) rechneStueck(links + a, rechts + a, std::min(1024, n - a));
}

} // namespace vyxquib
