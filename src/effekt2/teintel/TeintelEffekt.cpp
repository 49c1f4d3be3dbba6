// The resonator's shell: parameters, scale, chord, lanes, transport, state text, status and
// the block outline that runs the voice plan and the signal chain in 32-sample sub-blocks.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "Teintel.h"
#include "modul/DenormalSperre.h"

namespace teintel
{

namespace
{
constexpr int teilblock = 32;
// zustand() writes this prefix and ladeZustand() refuses text without it, so changing it turns
// away state saved before.
constexpr const char* tag = "teintel1;";

// The marker leer is let through ahead of the clamp, so an empty step stays empty; other values
// are held to -7..14, so 20 becomes 14.
int spurWert(int v) { return v == leer ? leer : std::clamp(v, -7, 14); }
} // namespace

TeintelEffekt::TeintelEffekt()
{
    for (int i = 0; i < paramZahl; ++i) werte[i].store(paramZeile(i).standard, std::memory_order_relaxed);
    for (int i = 0; i < paramZahl; ++i) p[i] = paramZeile(i).standard;
    for (auto& n : akkordNoten) n.store(0, std::memory_order_relaxed);
    for (auto& s : spuren)
        for (auto& v : s) v.store(leer, std::memory_order_relaxed);
    for (auto& s : statusWerte) s.store(0.0f, std::memory_order_relaxed);
    // One block holds 8 voices x 2 channels x 3 lines x 4096 samples, zeroed by make_unique.
    // kammLinien is only a view of it, indexed [voice][channel][line][sample], and must not
    // outlive or free it. The length 4096 is tied to the & 4095 wrap of kammPos in sample().
    kammSpeicher = std::make_unique<float[]>((size_t) 8 * 2 * 3 * 4096);
    kammLinien = reinterpret_cast<float (*)[2][3][4096]>(kammSpeicher.get());
    spektral = std::make_unique<TeintelSpektral>();
    kOtt88 = SvfKoeffizienten::mache(88.0, butterworthK);
    kOtt2500 = SvfKoeffizienten::mache(2500.0, butterworthK);
    kTracker = SvfKoeffizienten::mache(2500.0, butterworthK);
    // Octave centres run from 88.4 Hz (k = 0) to about 11314 Hz (k = 7), each the geometric middle
    // of a band such as 62.5..125 Hz.
    for (int k = 0; k < 8; ++k) kOktave[k] = SvfKoeffizienten::mache(62.5 * std::sqrt(2.0) * std::exp2((double) k), 1.0 / 1.2);
    for (int k = 0; k < 24; ++k)
    {
        // The 24 centres are spaced evenly in pitch from 80 Hz to 80 x 150 = 12000 Hz, each with Q
        // = 5.
        kVocoder[k] = SvfKoeffizienten::mache(80.0 * std::pow(150.0, k / 23.0), 0.2);
        // These arrays repeat the coefficients of kVocoder and must change together with it.
        vocA1[k] = kVocoder[k].a1, vocA2[k] = kVocoder[k].a2, vocA3[k] = kVocoder[k].a3;
    }
    stimmZahl = 4;
    // The reset comes last because it clears the comb memory and calls into spektral, both of
    // which have to exist by then.
    leeren();
}

TeintelEffekt::~TeintelEffekt() = default;

const vyxquib::ParamInfo* TeintelEffekt::paramInfo(int i) { return &paramZeile(i); }

const TeintelPreset* TeintelEffekt::presetInfo(int zeile) { return &presetZeile(zeile); }

void TeintelEffekt::setzeParam(int i, float v)
{
    // A NaN has to be turned away here, since the comparisons inside clamp would let it through
    // into the stored value.
    if (i < 0 || i >= paramZahl || !std::isfinite(v)) return;
    const auto& z = paramZeile(i);
    werte[i].store(std::clamp(v, z.min, z.max), std::memory_order_relaxed);
}

// Clears the state of engine m so that it does not start with what it held when last heard. A mode
// change calls it for the engine being entered, while leeren() calls it for all four.
void TeintelEffekt::modusBetreten(int m)
{
    switch (m)
    {
    case 0:
        for (int v = 0; v < 8; ++v) reso.stimmeLeeren(v);
        break;
    case 1:
        for (auto& s : stimmen) kammLeeren(s, false);
        break;
    case 2:
        for (int v = 0; v < 8; ++v)
        {
            vocPhase[0][v] = 0.0; vocPhase[1][v] = 0.37;
            vocPhaseDetune[0][v] = 0.21; vocPhaseDetune[1][v] = 0.58;
        }
        for (auto& b : vocTraeger) b.leeren();
        break;
    default:
        spektral->setzeZiel(param(pSnap) / 100.0f);
        spektral->leeren();
        break;
    }
}

void TeintelEffekt::kammLeeren(TeintelStimme& s, bool nurDetune)
{
    const int v = (int) (&s - stimmen);
    for (int c = 0; c < 2; ++c)
    {
        for (int l = nurDetune ? 2 : 0; l < 3; ++l)
        {
            std::memset(kammLinien[v][c][l], 0, sizeof(float) * 4096);
            s.kamm[c].tief[l] = 0.0f;
        }
    }
}

// Puts the whole signal path back to silence. The parameters are read first because the mode and
// the smoothed gains below are derived from p. It runs from the constructor and also from
// teilblockEnde() when the measured levels are no longer finite.
void TeintelEffekt::leeren()
{
    for (int i = 0; i < paramZahl; ++i) p[i] = param(i);
    // With both modes equal and blende at 1, no crossfade is pending after a reset.
    modus = vorModus = std::clamp((int) p[pEngine], 0, 3);
    blende = 1.0f;
    for (int m = 0; m < 4; ++m) modusBetreten(m);
    reso = {};
    for (auto& s : stimmen)
    {
        s.aktiv = false;
        s.laufend = false;
        s.springen = true;
        s.gain = s.gate = 0.0f;
        s.bandGain = 1.0f;
        s.resoZahl = 0;
    }
    split.leeren(); ott88.leeren(); ott2500.leeren(); ottAllpass.leeren(); ausHoch.leeren();
    for (int c = 0; c < 2; ++c)
    {
        air[c].leeren(); airAllpass[c].leeren();
        wobbleLp[c].leeren(); vokal[c][0].leeren(); vokal[c][1].leeren(); crushLp[c].leeren(); trackerLp[c].leeren();
        driveVor[c] = driveF[c] = 0.0f;
        crushWert[c] = 0.0f;
        shiftBVor[c] = 0.0f;
    }
    std::memset(shiftA, 0, sizeof shiftA);
    std::memset(shiftB, 0, sizeof shiftB);
    shiftPhase = 0.0;
    for (auto& f : oktavBand) f.leeren();
    vocMod.leeren();
    std::fill(std::begin(vocHuelle), std::end(vocHuelle), 0.0f);
    std::fill(std::begin(oktavHuelle), std::end(oktavHuelle), 0.0f);
    std::fill(std::begin(ottHuelle), std::end(ottHuelle), 0.0f);
    tFast = tSlow = transient = hbFast = hbSlow = 0.0f;
    exHuelle = burst = 0.0f;
    scharf = true;
    crushZaehler = 0.0f;
    leistungEin = leistungAus = summeEin = summeAus = 0.0f;
    autoGain = 1.0f;
    std::fill(std::begin(trackerRing), std::end(trackerRing), 0.0f);
    trackerPos = trackerNeu = trackerTakt = 0;
    kandidat = -1;
    bestaetigt = 0;
    trackerGueltig = false;
    spurSchritt = -1;
    voxSchritt = leer;
    bassPhase = 0.0;
    bassHuelle = bassGate = bassGateZiel = 0.0f;
    spektral->leeren();
    spektral->trockenLeeren();
    resoStimmenMerken();
    // The smoothed gains are set straight onto their targets, so the first samples after a reset
    // do not glide in from old values. The formulas must match the targets used by
    // blockKoeffizienten() and glaetten().
    gDrive = std::pow(10.0f, p[pDrive] / 20.0f);
    gOutput = std::pow(10.0f, p[pOutput] / 20.0f);
    gMix = p[pMix] / 100.0f; gSub = p[pSub] / 100.0f; gOtt = p[pOtt] / 100.0f;
    gFollow = p[pFollow] / 100.0f; gTrack = p[pTrackbands] / 100.0f; gExcite = p[pExcite] / 100.0f;
    gDetune = p[pDetune] / 100.0f; gVowel = p[pVowel] / 100.0f; gCrush = p[pCrush] / 100.0f;
    gWobble = p[pWobble] / 100.0f;
    gShift = std::fabs(p[pShift]) > 0.05f ? 1.0f : 0.0f;
    kammPos = 0;
    teilblockPos = 0;
    // Makes the next sub-block read the parameters and plan the voices again, even when the reset
    // happened in the middle of a call.
    aufrufNeu = true;
}

void TeintelEffekt::setzeAkkord(const uint8_t* noten, int anzahl, int oktave)
{
    const int n = noten ? std::clamp(anzahl, 0, 8) : 0;
    for (int i = 0; i < n; ++i) akkordNoten[i].store(noten[i], std::memory_order_relaxed);
    akkordOktave.store(oktave, std::memory_order_relaxed);
    // The count is stored last with release order, so a reader that loads it with acquire also
    // sees the notes and octave written before it. Null notes give a count of 0, and counts above
    // 8 are cut to 8.
    akkordZahl.store(n, std::memory_order_release);
}

void TeintelEffekt::setzeSpur(int spur, const int* stufen)
{
    if (spur < 0 || spur > 1 || !stufen) return;
    for (int i = 0; i < 16; ++i) spuren[spur][i].store(spurWert(stufen[i]), std::memory_order_relaxed);
    // The counter rises after the 16 steps are stored, so a reader can tell from its value that a
    // lane was set.
    spurStand.fetch_add(1, std::memory_order_release);
}

// ziel needs room for 16 values; an unknown lane fills it with leer.
void TeintelEffekt::spurLesen(int spur, int* ziel) const
{
    if (!ziel) return;
    for (int i = 0; i < 16; ++i)
        ziel[i] = (spur < 0 || spur > 1) ? leer : spuren[spur][i].load(std::memory_order_relaxed);
}

// Builds the new scale in the slot that is not current and then publishes it by flipping the
// index. The last entry of cent is the period, not a degree: {200, 400, 1200} gives period 1200
// and the degrees 0, 200, 400.
void TeintelEffekt::setzeSkala(int grundtonNote, const float* cent, int anzahl, double versatz)
{
    TeintelSkala& s = skalen[1 - skalaIndex.load(std::memory_order_relaxed)];
    if (!std::isfinite(versatz)) versatz = 0.0;
    if (cent && anzahl > 0)
    {
        const float letzte = cent[anzahl - 1];
        s.periode = (std::isfinite(letzte) && letzte > 1.0f) ? letzte : 1200.0f;
        s.cent[0] = 0.0f;
        int n = 1;
        // Only degrees that rise strictly and stay below the period are kept: from {200, 150,
        // 1200} the 150 is dropped. A NaN fails the comparisons and is dropped as well. The
        // leading 0 counts toward the limit of 128.
        for (int i = 0; i < anzahl - 1 && n < 128; ++i)
            if (cent[i] > s.cent[n - 1] && cent[i] < s.periode) s.cent[n++] = cent[i];
        s.anzahl = n;
    }
    else
    {
        // Without a scale the defaults apply, and the caller's root note and offset are ignored.
        s = TeintelSkala{};
        grundtonNote = 60;
        versatz = 0.0;
    }
    s.grundtonNote = grundtonNote;
    // Note 60 without an offset gives 440 x 2^(-9/12), about 261.63 Hz.
    s.f0 = (float) (440.0 * std::exp2((grundtonNote - 69) / 12.0) * std::exp2(versatz / 1200.0));
    versatzCent = versatz;
    skalaIndex.store(1 - skalaIndex.load(std::memory_order_relaxed), std::memory_order_release);
}

int TeintelEffekt::skalaKopie(float* ziel, int max, float* f0Hz, float* periodeCent) const
{
    const TeintelSkala& s = skala();
    // A negative max gives 0. The count is also returned when ziel is null.
    const int n = std::max(0, std::min({(int) s.anzahl, max, 128}));
    if (ziel)
        for (int i = 0; i < n; ++i) ziel[i] = s.cent[i];
    if (f0Hz) *f0Hz = s.f0;
    if (periodeCent) *periodeCent = s.periode;
    return n;
}

void TeintelEffekt::setzeTransportGenau(bool l, double b, double q, double v)
{
    // The negated test also catches NaN; unusable tempos become 120 before the range 20..400 is
    // applied.
    if (!(b > 0.0) || !std::isfinite(b)) b = 120.0;
    b = std::clamp(b, 20.0, 400.0);
    if (b != bpm)
    {
        // The quarters run so far are banked at the old tempo, so this has to happen before bpm is
        // replaced. After 48000 samples at 120 bpm the free clock stands at 2 quarters; without
        // this step a change to 60 bpm would throw it back to 1.
        freiBasis += (double) freiProben * bpm / 60.0 / 48000.0;
        freiProben = 0;
    }
    bpm = b;
    viertelProTakt = (v > 0.0 && std::isfinite(v)) ? v : 4.0;
    ppq = std::isfinite(q) ? q : 0.0;
    laeuft = l;
}

// At 120 bpm a distance of 24000 samples takes one quarter off ppq. While stopped, the position
// comes from the free clock and ppq is left alone.
void TeintelEffekt::setzeTransportAbstand(double proben)
{
    // Playing, the position moves with the samples: the next one lies that far before it.
    if (laeuft && std::isfinite(proben)) ppq -= proben * bpm / 60.0 / 48000.0;
}

// Writes the tag and then 32 comma-separated numbers, lane 0 before lane 1. Parameters, chord and
// scale are not part of this text.
std::string TeintelEffekt::zustand() const
{
    std::string t = tag;
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 16; ++i)
        {
            if (s > 0 || i > 0) t += ',';
            t += std::to_string(spuren[s][i].load(std::memory_order_relaxed));
        }
    return t;
}

// The 32 numbers are parsed completely before either lane is set, so text that breaks off early
// returns false and leaves both lanes as they were.
bool TeintelEffekt::ladeZustand(const std::string& text)
{
    if (text.rfind(tag, 0) != 0) return false;
    int v[32];
    const char* c = text.c_str() + std::strlen(tag);
    for (int i = 0; i < 32; ++i)
    {
        char* ende = nullptr;
        const long x = std::strtol(c, &ende, 10);
        if (ende == c) return false;
        // Limiting the long before the cast keeps huge numbers from wrapping in int; setzeSpur()
        // then applies the lane's own range. The marker leer has to lie within these limits to
        // survive a round trip.
        v[i] = (int) std::clamp(x, -1000L, 1000L);
        c = ende;
        // The comma is optional, as strtol also skips blanks; anything after the 32nd number is
        // ignored.
        if (*c == ',') ++c;
    }
    setzeSpur(0, v);
    setzeSpur(1, v + 16);
    return true;
}

int TeintelEffekt::status(float* ziel, int max) const
{
    const int n = std::clamp(max, 0, statusZahl);
    for (int i = 0; i < n; ++i) ziel[i] = statusWerte[i].load(std::memory_order_relaxed);
    return n;
}

int TeintelEffekt::anzeigeWerte(int32_t* ziel, int max)
{
    float w[statusZahl];
    const int n = status(w, max);
    // The float bits are copied unchanged into the integers, so 1.0 arrives as 1065353216 and the
    // receiver has to reinterpret them, not convert them.
    std::memcpy(ziel, w, sizeof(float) * (size_t) n);
    return n;
}

// Position in quarters, versatz samples into the current call. Stopped, it is the banked quarters
// plus the samples counted since the last tempo change.
double TeintelEffekt::position(int versatz) const
{
    if (laeuft) return ppq + (double) versatz * bpm / 60.0 / 48000.0;
    return freiBasis + (double) (freiProben + versatz) * bpm / 60.0 / 48000.0;
}

void TeintelEffekt::verarbeite(float* links, float* rechts, int n)
{
    if (n < 1 || !links || !rechts) return;
    vyxquib::DenormalSperre sperre;
    aufrufNeu = true;
    // The sub-blocks lie on the engine's own clock, every 32 samples from the last reset,
    // not on the call's start: a call that ends inside one leaves the rest of it to the
    // next, so the per-sub-block steps (glide, gates, auto-gain, the plan) fall on the same
    // samples however the host cuts its blocks.
    for (int j = 0; j < n;)
    {
        if (teilblockPos == 0) teilblockBeginnen(j);
        // Ends the piece at the sub-block's or the call's end, whichever is nearer. With 20
        // samples already done and n = 48, the pieces are 12, 32 and 4 samples, and the next call
        // starts at teilblockPos 4.
        const int bis = std::min(n, j + teilblock - teilblockPos);
        teilblockPos += bis - j;
        for (; j < bis; ++j) sample(links[j], rechts[j]);
        if (teilblockPos == teilblock)
        {
            teilblockEnde(teilblock);
            teilblockPos = 0;
        }
    }
    // The own clock runs on between transports: the host sends one per host block, which the
    // slot may run as many kernel blocks, or as pieces.
    if (laeuft) ppq += (double) n * bpm / 60.0 / 48000.0;
    else
    {
        freiProben += n;
        // The free clock starts over at 0 after a million quarters, about 139 hours at 120 bpm.
        if (position(0) > 1000000.0) freiBasis = 0.0, freiProben = 0;
    }
    statusSchreiben();
}

void TeintelEffekt::teilblockBeginnen(int versatz)
{
    // The parameters, the mode, the chord and the tracked pitch a sub-block hears are those
    // in force at its first sample, whichever call it starts in. They change only between
    // calls (and the tracked pitch at a sub-block's end), so the plan, a function of them,
    // is made again only then.
    if (aufrufNeu)
    {
        aufrufNeu = false;
        for (int i = 0; i < paramZahl; ++i) p[i] = param(i);
        const int m = std::clamp((int) p[pEngine], 0, 3);
        if (m != modus)
        {
            // The engine being left is remembered and blende restarts at 0, so sample() fades from
            // it to the new one. A further change during a fade drops the older of the two at
            // once.
            vorModus = modus;
            modus = m;
            blende = 0.0f;
            modusBetreten(m);
        }
        spektral->setzeZiel(p[pSnap] / 100.0f);
        blockKoeffizienten();
        spurSchritt = -1;
        teilblockSpur(versatz, false);
        planNoetig = true;
    }
    if (planNoetig)
    {
        planNoetig = false;
        stimmenPlanen();
    }
    wobStatus = 0.0f;
    teilblockAnfang(versatz, teilblock);
    // Tested after the plan and the sub-block's start have run; when true, sample() skips
    // glaetten() for this whole sub-block.
    glaetterRuhig = glaetterStehen();
    summeEin = summeAus = 0.0f;
}

void TeintelEffekt::statusSchreiben()
{
    float s[statusZahl] = {};
    const TeintelSkala& sk = skala();
    for (int i = 0; i < 8; ++i)
    {
        const TeintelStimme& v = stimmen[i];
        // The pitch is held as a base-2 logarithm, so exp2 makes it linear; 0 marks a voice that
        // is inactive or nearly silent.
        s[i] = (v.aktiv && v.gain > 0.01f) ? (float) std::exp2(v.aktuell) : 0.0f;
        s[8 + i] = v.aktiv ? std::clamp(v.gain, 0.0f, 1.0f) : 0.0f;
        s[16 + i] = i < stimmZahl ? (float) v.status : -1.0f;
    }
    (void) sk;
    s[24] = transient;
    s[25] = wobStatus;
    s[26] = (float) stimmZahl;
    s[27] = (float) modus;
    s[28] = p[pSnap];
    // The step is reported only while at least one of the two lanes is on, otherwise -1.
    s[29] = (p[pVoxLane] > 0.5f || p[pBassLane] > 0.5f) ? (float) spurSchritt : -1.0f;
    s[30] = bassGate > 0.5f ? (float) std::exp2(bassPitch) : 0.0f;
    for (int i = 0; i < statusZahl; ++i) statusWerte[i].store(s[i], std::memory_order_relaxed);
}

} // namespace teintel
