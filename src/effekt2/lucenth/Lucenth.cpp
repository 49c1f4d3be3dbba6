/*
 * Turns a stereo signal into overlapping spectra, lets up to four stones alter them in turn and
 * adds the results back into sound. Samples enter rings one by one, and after every quarter of the
 * FFT size a frame is taken from the latest samples, processed and written ahead into the output
 * ring. Parameters, curves, scale and chord are only stored by their setters; the frame step picks
 * them up and rebuilds the tables that depend on them. Smoothed gains run per sample, slot values
 * per frame. The ring positions and the hop counter tie both halves together, so they must be
 * reset together.
 */
#include "Lucenth.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "modul/DenormalSperre.h"
#include "modul/VektorKlone.h"

namespace lucenth
{

namespace
{
// LFO periods in bars, later multiplied by the quarter notes per bar: index 4 in a bar of four
// quarters gives a period of 4 quarter notes.
constexpr float lfoTakte[9] = {1.0f / 16, 1.0f / 8, 1.0f / 4, 1.0f / 2, 1, 2, 4, 8, 16};

// Rounds halves up for values from zero upwards, 1.5 becoming 2, and then clamps, so the result
// can serve as a table index or shift count.
int gerundet(float v, int lo, int hi) { return std::clamp((int) (v + 0.5f), lo, hi); }

// The N samples of a 4096-sample ring that start at start, windowed: two straight runs
// around the ring's end, so each runs as vector steps.
VYX_INLINE void fensterLesen(const float* __restrict ring, int start, int N, const float* __restrict fenster,
                             float* __restrict ziel)
{
    // With start 3584 and N 1024 the first run takes 512 samples up to the ring's end, and the
    // second continues at ring[0].
    const int erste = std::min(N, 4096 - start);
    for (int i = 0; i < erste; ++i) ziel[i] = ring[start + i] * fenster[i];
    for (int i = erste; i < N; ++i) ziel[i] = ring[start + i - 4096] * fenster[i];
}

// A state of zero would stay zero for good, so both seeds in the class are non-zero.
uint32_t xorshift(uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}
} // namespace

LucenthEffekt::LucenthEffekt()
{
    for (int i = 0; i < paramZahl; ++i) param[i] = paramZeile(i).standard;
    for (auto& n : akkordNoten) n.store(0, std::memory_order_relaxed);
    kurvenVorgabe();
    // Each slot owns its own stone of every type, so the same type in two slots shares no state.
    // Index 0 stays null and means an empty slot.
    for (int s = 0; s < 4; ++s)
        for (int t = 1; t <= 16; ++t)
        {
            steine[s][t] = macheStein(t);
            if (steine[s][t]) steine[s][t]->vorbereiten();
        }
    std::fill(std::begin(anzeige), std::end(anzeige), -120.0f);
    setzeSkala(60, nullptr, -1, 0.0);
    // Comes after the parameter defaults and the stones, because it derives the FFT size, gains
    // and slot values from the first and clears the second.
    leeren();
}

LucenthEffekt::~LucenthEffekt() = default;

const vyxquib::ParamInfo* LucenthEffekt::paramInfo(int i) { return &paramZeile(std::clamp(i, 0, paramZahl - 1)); }

void LucenthEffekt::setzeParam(int i, float v)
{
    // The finite test is needed because clamping would let a NaN through.
    if (i < 0 || i >= paramZahl || !std::isfinite(v)) return;
    const auto& z = paramZeile(i);
    param[i] = std::clamp(v, z.min, z.max);
}

bool LucenthEffekt::leseParam(int i, float* wert)
{
    if (i < 0 || i >= paramZahl || !wert) return false;
    *wert = param[i];
    return true;
}

void LucenthEffekt::kurvenVorgabe()
{
    for (int j = 0; j < kurvenZahl; ++j)
        for (int p = 0; p < kurvenPunkte; ++p) kurven[j][p].store(j == 0 ? 0.35f : 0.5f, std::memory_order_relaxed);
    // The release increment publishes the relaxed point stores before it: a frame that sees the
    // new version also sees these points. One that caught a half-written curve rebuilds once the
    // version moves.
    kurvenVersion.fetch_add(1, std::memory_order_release);
}

void LucenthEffekt::setzeKurve(int kurve, const float* werte)
{
    if (kurve < 0 || kurve >= kurvenZahl || !werte) return;
    for (int p = 0; p < kurvenPunkte; ++p)
    {
        const float v = werte[p];
        // A non-finite point becomes 0 while the rest of the curve is still taken; the caller must
        // supply all 64 values.
        kurven[kurve][p].store(std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f, std::memory_order_relaxed);
    }
    kurvenVersion.fetch_add(1, std::memory_order_release);
}

void LucenthEffekt::leseKurve(int kurve, float* ziel) const
{
    if (kurve < 0 || kurve >= kurvenZahl || !ziel) return;
    for (int p = 0; p < kurvenPunkte; ++p) ziel[p] = kurven[kurve][p].load(std::memory_order_relaxed);
}

void LucenthEffekt::setzeSkala(int grundtonNote, const float* stufen, int anzahl, double versatz)
{
    // Works on the table that is not current; the index flip at the end makes it the current one,
    // after all its fields are filled.
    Skala& s = skalen[1 - skalaIndex.load(std::memory_order_relaxed)];
    float schritte[256];
    int zahl = 0;
    float periode = 1200.0f;
    const bool liste = stufen && anzahl >= 1;
    if (!liste)
        for (int i = 0; i < 12; ++i) schritte[zahl++] = 100.0f * (float) i;
    else
    {
        const float letzte = stufen[anzahl - 1];
        // The last entry is the period, not a step: 200, 400, 700, 900, 1200 gives the steps 0,
        // 200, 400, 700, 900 and a period of 1200. A period of 1 cent or less, or a non-finite
        // one, falls back to 1200.
        periode = (std::isfinite(letzte) && letzte > 1.0f) ? letzte : 1200.0f;
        schritte[zahl++] = 0.0f;
        // Steps at or below the root, at or above the period, or NaN fail the comparison and are
        // dropped, since the root was already entered as step 0.
        for (int i = 0; i < anzahl - 1 && zahl < 256; ++i)
            if (stufen[i] > 0.0f && stufen[i] < periode) schritte[zahl++] = stufen[i];
    }
    if (!std::isfinite(versatz)) versatz = 0.0;
    // Note 60 without an offset gives 440 times 2 to the power of -9/12, about 261.63 Hz.
    s.grundtonHz = (float) (440.0 * std::exp2((grundtonNote - 69) / 12.0) * std::exp2(versatz / 1200.0));
    s.hzZahl = 0;
    // Lists the pitches of 25 periods from the lowest up, keeping 20 Hz to 20 kHz. If the 1024
    // places run out, the top is cut. A short period covers less: one of 100 cents reaches only
    // about an octave either way.
    for (int p = -12; p <= 12; ++p)
        for (int i = 0; i < zahl && s.hzZahl < 1024; ++i)
        {
            const float f = s.grundtonHz * (float) std::exp2((schritte[i] + (double) p * periode) / 1200.0);
            if (f >= 20.0f && f <= 20000.0f) s.hz[s.hzZahl++] = f;
        }
    // The search in aufSkala needs ascending order, and the given steps need not rise.
    std::sort(s.hz, s.hz + s.hzZahl);
    s.stufenZahl = zahl;
    s.periodeCent = periode;
    s.grundtonNote = grundtonNote;
    std::copy(schritte, schritte + zahl, s.stufenCent);
    s.gesetzt = liste;
    // Kept outside the table because akkordBauen also applies the tuning offset to plain notes,
    // which do not start from the root.
    versatzCent = versatz;
    skalaIndex.store(1 - skalaIndex.load(std::memory_order_relaxed), std::memory_order_release);
}

void LucenthEffekt::setzeAkkord(const uint8_t* noten, int anzahl, int oktave)
{
    // A null or empty list makes the count 0, which later selects the substitute triad. Notes past
    // the eighth are ignored.
    const int n = (noten && anzahl > 0) ? std::min(anzahl, 8) : 0;
    for (int i = 0; i < n; ++i) akkordNoten[i].store(noten[i] & 0x7F, std::memory_order_relaxed);
    akkordOktave.store(std::clamp(oktave, -3, 3), std::memory_order_relaxed);
    // Stored last with release, so the frame that acquires this count also sees the notes and
    // octave written before it.
    akkordEingang.store(n, std::memory_order_release);
}

// Unusable tempo or bar values leave the previous ones in force. The position is taken only while
// playing; when stopped, verarbeite keeps advancing the old one, so the LFOs go on moving.
void LucenthEffekt::setzeTransport(bool l, double b, double p, double v)
{
    if (std::isfinite(b) && b > 1.0) bpm = std::clamp(b, 20.0, 999.0);
    if (std::isfinite(v) && v > 0.0) viertelProTakt = v;
    laeuft = l;
    if (l && std::isfinite(p)) ppq = p;
}

void LucenthEffekt::fensterRechnen()
{
    const int N = fftGroesseAktiv;
    // Dividing by N, not N - 1, makes the window periodic. Applied at analysis and again at
    // synthesis with a hop of N/4, its squares sum to a constant 1.5.
    for (int i = 0; i < N; ++i) fenster[i] = 0.5f - 0.5f * (float) std::cos(2.0 * M_PI * i / N);
}

void LucenthEffekt::alleSteineLeeren()
{
    for (auto& slot : steine)
        for (auto& st : slot)
            if (st) st->leeren();
}

// Brings audio, phases and stones back to rest and sets the smoothed values straight to their
// targets, so nothing glides in from an earlier setting. Curves, scale, chord and transport are
// kept.
void LucenthEffekt::leeren()
{
    std::memset(analyseRing, 0, sizeof analyseRing);
    std::memset(trockenRing, 0, sizeof trockenRing);
    std::memset(olaRing, 0, sizeof olaRing);
    std::memset(ausgangRing, 0, sizeof ausgangRing);
    std::memset(vorPhase, 0, sizeof vorPhase);
    std::memset(synthPhase, 0, sizeof synthPhase);
    std::memset(betrag, 0, sizeof betrag);
    std::memset(phase, 0, sizeof phase);
    std::memset(frequenz, 0, sizeof frequenz);
    schreibPos = olaPos = ausgangPos = hopZaehler = 0;
    rahmenZaehler = 0;
    fftGroesseAktiv = fftGroesseWunsch = 1024 << gerundet(param[20], 0, 2);
    fensterRechnen();
    // A size of 0 matches no FFT size, so the next frame must rebuild the curve tables; the tilt
    // flag does the same for the tilt table.
    kurvenN = 0;
    tiltUngueltig = true;
    for (int s = 0; s < 4; ++s)
    {
        slotTyp[s] = gerundet(param[5 * s], 0, 16);
        for (int j = 0; j < 4; ++j) slotGlatt[s][j] = param[5 * s + 1 + j] / 100.0f;
    }
    alleSteineLeeren();
    driveGain = std::pow(10.0f, param[22] / 20.0f);
    mixGlatt = param[23] / 100.0f;
    ausgangGain = std::pow(10.0f, param[24] / 20.0f);
    std::fill(std::begin(anzeige), std::end(anzeige), -120.0f);
}

// Copies float bits into the integer slots, which the reader must copy back the same way. The FFT
// size follows only when there is room for a 97th value.
int LucenthEffekt::anzeigeWerte(int32_t* ziel, int max)
{
    if (!ziel || max <= 0) return 0;
    const int n = std::min(max, 96);
    std::memcpy(ziel, anzeige, sizeof(float) * (size_t) n);
    if (max > 96)
    {
        const float g = (float) fftGroesseAktiv;
        std::memcpy(ziel + 96, &g, sizeof g);
        return 97;
    }
    return n;
}

void LucenthEffekt::traegerSample()
{
    // The A value fades through three sounds: 0 is a saw, 0.5 a square and 1 pure noise. At 0.25
    // blend is 0.5 and the noise share is 0.
    const float m = 2.0f * traegerA;
    const float blend = std::min(m, 1.0f), rauschen = std::max(m - 1.0f, 0.0f);
    // Rounds off the saw's jump within one sample on either side of the wrap. At t = 0 it returns
    // -1, which lifts the raw saw value of -1 to 0, halfway through the jump.
    auto blep = [](double t, double dt) {
        if (t < dt)
        {
            const double x = t / dt;
            return 2.0 * x - x * x - 1.0;
        }
        if (t > 1.0 - dt)
        {
            const double x = (t - 1.0) / dt;
            return x * x + 2.0 * x + 1.0;
        }
        return 0.0;
    };
    double summe = 0.0;
    for (int i = 0; i < traegerTonZahl; ++i)
        for (int o = 0; o < 2; ++o)
        {
            // Two voices per tone, about 7 cents below and above it.
            const double f = traegerHz[i] * (o == 0 ? 0.99597 : 1.00405);
            const double dt = f / 48000.0;
            double& p = traegerPhasen[i][o];
            double q = p + 0.5;
            if (q >= 1.0) q -= 1.0;
            const double saw = 2.0 * p - 1.0 - blep(p, dt);
            const double saw2 = 2.0 * q - 1.0 - blep(q, dt);
            // A saw minus the same saw half a period later is a square wave, so blend moves from
            // one to the other.
            summe += (saw - saw2) * blend + (1.0 - blend) * saw;
            p += dt;
            // One subtraction is enough: tones are capped at 21600 Hz, which keeps dt below 0.46.
            if (p >= 1.0) p -= 1.0;
        }
    // The upper 24 random bits are scaled to the range from -1 up to but not including 1.
    const float weiss = (float) (xorshift(rauschZustand) >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
    // Shares the write position of the input rings, so it must run before that position advances;
    // carrier and input frames then cover the same moments.
    traegerRing[schreibPos] = (float) (((1.0f - rauschen) * summe + 2.0f * rauschen * weiss) * 0.15);
}

void LucenthEffekt::verarbeite(float* links, float* rechts, int n)
{
    if (!links || !rechts || n <= 0) return;
    vyxquib::DenormalSperre sperre;
    const float driveZiel = std::pow(10.0f, param[22] / 20.0f);
    const float ausgangZiel = std::pow(10.0f, param[24] / 20.0f);
    const float mixZiel = param[23] / 100.0f;
    fftGroesseWunsch = 1024 << gerundet(param[20], 0, 2);
    const double schritt = bpm / 60.0 / 48000.0;
    // Each sample's position is computed from the block start instead of summed up, which keeps
    // rounding errors from growing within the block.
    const double start = ppq;
    ppq += n * schritt;
    float* kanaele[2] = {links, rechts};
    for (int i = 0; i < n; ++i)
    {
        samplePosition = start + (i + 1) * schritt;
        if (traegerAktiv) traegerSample();
        // Moves 0.2 percent of the remaining distance per sample, a time constant of about 500
        // samples or 10 ms, so parameter jumps do not click.
        driveGain += (driveZiel - driveGain) * 0.002f;
        mixGlatt += (mixZiel - mixGlatt) * 0.002f;
        ausgangGain += (ausgangZiel - ausgangGain) * 0.002f;
        clipMenge += (clipZiel - clipMenge) * 0.002f;
        for (int c = 0; c < 2; ++c)
        {
            float x = kanaele[c][i];
            if (!std::isfinite(x)) x = 0.0f;
            // Read before the new input overwrites it, this sample is exactly 4096 samples old,
            // the same age as the wet signal from the overlap ring.
            const float d = trockenRing[c][schreibPos];
            float w = olaRing[c][olaPos];
            // The place must be empty before the ring comes round again, because frames add to it
            // instead of overwriting.
            olaRing[c][olaPos] = 0.0f;
            trockenRing[c][schreibPos] = x;
            analyseRing[c][schreibPos] = x * driveGain;
            w *= ausgangGain;
            const float aw = std::abs(w);
            if (aw > 0.8f && clipMenge > 0.0001f)
            {
                // Bends only the part above 0.8 and stays below 0.989: a level of 1.0 comes out
                // near 0.948. clipMenge fades the bend in and out, and the dry signal is not bent.
                const float k = std::copysign(0.8f + 0.189f * std::tanh((aw - 0.8f) / 0.189f), w);
                w += (k - w) * clipMenge;
            }
            // Reading before writing delays the mix by 64 more samples, which with the 4096 of the
            // rings makes the reported 4160.
            kanaele[c][i] = ausgangRing[c][ausgangPos];
            ausgangRing[c][ausgangPos] = ausgangGain * d * (1.0f - mixGlatt) + mixGlatt * w;
        }
        ausgangPos = (ausgangPos + 1) & 63;
        schreibPos = (schreibPos + 1) & 4095;
        olaPos = (olaPos + 1) & 8191;
        // The hop is a quarter of the active size, 256 samples at 1024. The frame runs after all
        // positions have advanced, so they point just past the newest sample.
        if (++hopZaehler >= fftGroesseAktiv / 4)
        {
            hopZaehler = 0;
            rahmen();
        }
    }
}

// Finds the nearest scale pitch by ratio, not by distance in Hz. Values beyond the table take its
// first or last pitch, and an empty table returns the input unchanged.
float LucenthEffekt::aufSkala(float f, const Skala& s) const
{
    if (s.hzZahl <= 0) return f;
    if (f <= s.hz[0]) return s.hz[0];
    if (f >= s.hz[s.hzZahl - 1]) return s.hz[s.hzZahl - 1];
    // The loop keeps hz[lo] <= f < hz[hi] until the two are neighbours; the early returns above
    // make this true at the start.
    int lo = 0, hi = s.hzZahl - 1;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        if (f < s.hz[mid]) hi = mid;
        else lo = mid;
    }
    // For 450 between 400 and 500 the ratios are 1.111 up and 1.125 down, so 500 wins; a tie also
    // goes up.
    return s.hz[hi] / f <= f / s.hz[lo] ? s.hz[hi] : s.hz[lo];
}

void LucenthEffekt::akkordBauen()
{
    const Skala& s = skalen[skalaIndex.load(std::memory_order_acquire)];
    const int eingang = akkordEingang.load(std::memory_order_acquire);
    const int oktave = akkordOktave.load(std::memory_order_relaxed);
    const bool stufen = stufenAkkord.load(std::memory_order_relaxed);
    float liste[8];
    int zahl = 0;
    // Snaps a pitch to the scale before comparing, so two notes that land on the same pitch count
    // once. The negated range test also turns NaN away.
    auto hinzu = [&](float f) {
        f = aufSkala(f, s);
        if (!(f > 20.0f && f < 20000.0f) || zahl >= 8) return;
        for (int i = 0; i < zahl; ++i)
            if (std::abs(liste[i] / f - 1.0f) < 0.0001f) return;
        liste[zahl++] = f;
    };
    for (int i = 0; i < eingang; ++i)
    {
        const int note = akkordNoten[i].load(std::memory_order_relaxed);
        float f;
        if (stufen && s.gesetzt && s.stufenZahl >= 1)
        {
            // Notes count scale steps from the root: nine keys above it in a seven-step scale is
            // one period plus step 2. Notes below the root are held at the root.
            const int d = std::max(0, note - s.grundtonNote);
            f = s.grundtonHz * (float) std::exp2((s.periodeCent * (float) (d / s.stufenZahl + oktave) + s.stufenCent[d % s.stufenZahl]) / 1200.0);
        }
        else
        {
            const int m = note + 12 * oktave;
            f = (float) (440.0 * std::exp2((m - 69) / 12.0 + versatzCent / 1200.0));
        }
        hinzu(f);
    }
    // Without a usable note the chord is a major triad of 0, 386 and 702 cents on the root,
    // snapped to the scale. With no input notes akkordGesetzt stays false, so stones can tell the
    // two apart.
    if (zahl == 0)
        for (float c : {0.0f, 386.0f, 702.0f}) hinzu(s.grundtonHz * std::exp2(c / 1200.0f));
    std::sort(liste, liste + zahl);
    std::copy(liste, liste + zahl, umfeld.akkordHz);
    umfeld.akkordZahl = zahl;
    umfeld.akkordGesetzt = eingang >= 1 && zahl > 0;
}

void LucenthEffekt::traegerAnalyse(int slot)
{
    const int N = fftGroesseAktiv, B = N / 2 + 1, H = N / 4;
    const float omega = 2.0f * 3.1415927f * (float) H / (float) N;
    // Starts a newly needed carrier from silence, since the ring and phases still hold whatever an
    // earlier use left there.
    if (!traegerAktiv)
    {
        std::fill(std::begin(traegerRing), std::end(traegerRing), 0.0f);
        std::fill(std::begin(traegerVorPhase), std::end(traegerVorPhase), 0.0f);
        traegerAktiv = true;
    }
    // Level mix and tones set here shape the samples generated until the next frame; the spectrum
    // taken below comes from samples already in the ring.
    traegerA = slotA[slot];
    // Maps the third slot value to whole octaves: 0 is two down, 0.5 none and 1 two up.
    const float faktor = std::exp2((float) std::clamp((int) std::lround(slotGlatt[slot][2] * 4.0f) - 2, -2, 2));
    traegerTonZahl = umfeld.akkordZahl;
    for (int i = 0; i < traegerTonZahl; ++i) traegerHz[i] = std::min(21600.0f, faktor * umfeld.akkordHz[i]);
    fensterLesen(traegerRing, (schreibPos - N + 4096) & 4095, N, fenster, zeit);
    fft.vorwaerts(zeit, N, traegerBetrag, traegerPhase);
    for (int k = 0; k < B; ++k)
    {
        const float d = phaseWickeln(traegerPhase[k] - traegerVorPhase[k] - (float) k * omega);
        traegerFrequenz[k] = (float) k + d / omega;
        traegerVorPhase[k] = traegerPhase[k];
    }
    umfeld.traegerBetrag = traegerBetrag;
    umfeld.traegerPhase = traegerPhase;
    umfeld.traegerFrequenz = traegerFrequenz;
}

// Built per vector unit (AVX-512, AVX2, plain) for its bin loops; the same operations in
// the same order at any width.
VYX_KLONE void LucenthEffekt::rahmen()
{
    // A new size takes effect only here, so a frame is built with one size throughout. Old phases
    // belong to other bin frequencies and must go; the overlap ring stays, letting earlier frames
    // fade out.
    if (fftGroesseWunsch != fftGroesseAktiv)
    {
        fftGroesseAktiv = fftGroesseWunsch;
        fensterRechnen();
        std::memset(vorPhase, 0, sizeof vorPhase);
        std::memset(synthPhase, 0, sizeof synthPhase);
        std::fill(std::begin(traegerVorPhase), std::end(traegerVorPhase), 0.0f);
        alleSteineLeeren();
        kurvenN = 0;
        tiltUngueltig = true;
    }
    const int N = fftGroesseAktiv, B = N / 2 + 1;
    // Loaded before the points and remembered afterwards, so a write during the rebuild leaves a
    // newer version behind and triggers another rebuild.
    const uint32_t version = kurvenVersion.load(std::memory_order_acquire);
    if (version != kurvenAngewandt || kurvenN != N)
    {
        for (int j = 0; j < kurvenZahl; ++j)
        {
            float punkte[kurvenPunkte];
            for (int p = 0; p < kurvenPunkte; ++p) punkte[p] = kurven[j][p].load(std::memory_order_relaxed);
            for (int k = 0; k < B; ++k)
            {
                const float f = std::max(20.0f, (float) k * 48000.0f / (float) N);
                // Spreads the 64 points evenly over the logarithm of 20 Hz to 20 kHz. At 632 Hz x
                // is 0.5 and p 31.5, halfway between points 31 and 32. Capping i at 62 keeps i + 1
                // inside the curve.
                const float x = std::clamp(std::log(f / 20.0f) / std::log(1000.0f), 0.0f, 1.0f);
                const float p = x * 63.0f;
                const int i = std::min((int) p, 62);
                binKurven[j][k] = punkte[i] + (punkte[i + 1] - punkte[i]) * (p - (float) i);
            }
        }
        kurvenAngewandt = version;
        kurvenN = N;
    }
    if (tiltUngueltig || std::abs(param[21] - tiltTabelle) > 0.0001f)
    {
        // Parameter 21 is a slope in dB per octave around 1 kHz: at 3, 2 kHz gains 3 dB and 500 Hz
        // loses 3 dB. Below 20 Hz the gain stays at its 20 Hz value.
        for (int k = 0; k < B; ++k)
            tiltGain[k] = std::pow(10.0f, std::log2(std::max(20.0f, (float) k * 48000.0f / (float) N) / 1000.0f) * param[21] / 20.0f);
        tiltTabelle = param[21];
        tiltUngueltig = false;
    }
    for (int s = 0; s < 4; ++s)
    {
        const int t = gerundet(param[5 * s], 0, 16);
        if (t != slotTyp[s])
        {
            slotTyp[s] = t;
            // The stone may hold state from the last time this slot used it, so it is cleared
            // before it runs again.
            if (steine[s][t]) steine[s][t]->leeren();
        }
        // Covers 35 percent of the remaining distance per frame, so a step from 0 to 1 goes 0.35,
        // then 0.58.
        for (int j = 0; j < 4; ++j) slotGlatt[s][j] += (param[5 * s + 1 + j] / 100.0f - slotGlatt[s][j]) * 0.35f;
    }
    const Skala& sk = skalen[skalaIndex.load(std::memory_order_acquire)];
    umfeld.skalaHz = sk.hz;
    umfeld.skalaHzZahl = sk.hzZahl;
    umfeld.stufenZahl = sk.stufenZahl;
    umfeld.periodeCent = sk.periodeCent;
    umfeld.skalaGesetzt = sk.gesetzt;
    umfeld.grundtonHz = sk.grundtonHz;
    for (int j = 0; j < kurvenZahl; ++j) umfeld.kurve[j] = binKurven[j];
    umfeld.zufall = xorshift(zufallZustand) | 1u;
    umfeld.rahmenNummer = rahmenZaehler++;
    akkordBauen();
    umfeld.laeuft = laeuft;
    umfeld.bpm = bpm;
    // Refers to the middle of the frame, N/2 samples back: at 120 bpm and N 2048 about 0.043
    // quarter notes earlier.
    umfeld.position = samplePosition - (double) (N / 2) / 48000.0 * bpm / 60.0;

    for (int s = 0; s < 4; ++s)
    {
        float& tiefe = lfoTiefe[s];
        tiefe += (param[26 + 2 * s] / 100.0f - tiefe) * 0.35f;
        // The smoothing only approaches zero, so a tiny rest is cut off and the LFO really drops
        // out.
        if (std::abs(tiefe) < 0.00001f) tiefe = 0.0f;
        float a = slotGlatt[s][0];
        if (tiefe != 0.0f)
        {
            const double periode = lfoTakte[gerundet(param[25 + 2 * s], 0, 8)] * viertelProTakt;
            const double x = umfeld.position / periode;
            // Subtracting the floor keeps the phase from 0 to 1 even at negative song positions.
            const double phi = x - std::floor(x);
            // The LFO moves only the first slot value, by at most half the depth either way: 0.5
            // at full depth sweeps from 0 to 1.
            a = std::clamp(a + 0.5f * tiefe * (float) std::sin(2.0 * M_PI * phi), 0.0f, 1.0f);
        }
        slotA[s] = a;
    }

    // There is a single carrier, so the first slot with type 14 and an audible mix determines its
    // settings.
    int traegerSlot = -1;
    for (int s = 0; s < 4 && traegerSlot < 0; ++s)
        if (slotTyp[s] == 14 && slotGlatt[s][3] > 0.001f) traegerSlot = s;
    if (traegerSlot < 0)
    {
        traegerAktiv = false;
        umfeld.traegerBetrag = umfeld.traegerPhase = umfeld.traegerFrequenz = nullptr;
    }
    else traegerAnalyse(traegerSlot);

    float band[96] = {};
    bool schlecht = false;
    for (int c = 0; c < 2; ++c)
    {
        kanalAnalyse(c);
        // The spectrum points at the channel's own arrays, so each stone works in place on what
        // the one before left.
        Spektrum sp;
        sp.fftGroesse = N;
        sp.binZahl = B;
        sp.kanal = c;
        sp.hopSekunden = (float) (N / 4) / 48000.0f;
        sp.binHz = 48000.0f / (float) N;
        sp.betrag = betrag[c];
        sp.phase = phase[c];
        sp.frequenz = frequenz[c];
        sp.umfeld = &umfeld;
        bool lief = false;
        for (int s = 0; s < 4; ++s)
        {
            Stein* st = steine[s][slotTyp[s]].get();
            if (slotTyp[s] == 0 || !st) continue;
            const float mix = std::clamp(slotGlatt[s][3], 0.0f, 1.0f);
            if (mix <= 0.001f) continue;
            lief = true;
            // The dry copy is needed only for a partial mix; from 0.999 up the stone's result
            // stands as it is.
            const bool teil = mix < 0.999f;
            const bool vorher = sp.frequenzGeaendert;
            if (teil)
            {
                std::copy(betrag[c], betrag[c] + B, trockenBetrag);
                std::copy(phase[c], phase[c] + B, trockenPhase);
                std::copy(frequenz[c], frequenz[c] + B, trockenFrequenz);
            }
            st->rechne(sp, slotA[s], slotGlatt[s][1], slotGlatt[s][2]);
            if (teil)
            {
                for (int k = 0; k < B; ++k)
                {
                    // Magnitudes are blended, but phase and frequency come whole from the stronger
                    // side, as averaging wrapped phases would give a false angle. Mix 0.25 with
                    // wet 1.0 and dry 0.6 compares 0.25 to 0.45: the sum is 0.70 with the dry
                    // phase.
                    const float nass = mix * betrag[c][k], trocken = (1.0f - mix) * trockenBetrag[k];
                    betrag[c][k] = nass + trocken;
                    if (nass < trocken)
                    {
                        phase[c][k] = trockenPhase[k];
                        frequenz[c][k] = trockenFrequenz[k];
                    }
                }
                // Part of the earlier spectrum remains in the mix, so a change flagged by an
                // earlier stone must remain flagged.
                sp.frequenzGeaendert = sp.frequenzGeaendert || vorher;
            }
        }
        // Reset only on the first channel, so a stone that ran on either channel switches the soft
        // limit on for both.
        if (c == 0) clipZiel = 0.0f;
        const float omega = 2.0f * 3.1415927f * (float) (N / 4) / (float) N;
        if (lief)
        {
            clipZiel = 1.0f;
            // Silences everything under 20 Hz, at N 4096 bins 0 and 1, and then the topmost bin,
            // but only if a stone ran.
            for (int k = 0; k < B && (float) k * 48000.0f / (float) N < 20.0f; ++k) betrag[c][k] = 0.0f;
            betrag[c][B - 1] = 0.0f;
        }
        {
            // A bin with a non-finite part starts again from rest; every choice is a select.
            float* __restrict be = betrag[c];
            float* __restrict fr = frequenz[c];
            float* __restrict ph = phase[c];
            float* __restrict sy = synthPhase[c];
            const bool fortlaufend = sp.frequenzGeaendert;
            int fehler = 0;
            for (int k = 0; k < B; ++k)
            {
                const bool gut = std::isfinite(be[k]) & std::isfinite(fr[k]) & std::isfinite(ph[k]);
                fehler |= (int) !gut;
                const float b = wahl(gut, be[k], 0.0f), f = wahl(gut, fr[k], (float) k), p = wahl(gut, ph[k], 0.0f);
                be[k] = wahl(b < 0.0f, -b, b);
                fr[k] = f;
                ph[k] = p;
                // Once frequencies were changed the phase has to be carried on hop by hop from
                // them. Otherwise the analysed phase is taken over, which also gives a later
                // accumulation its starting point.
                sy[k] = wahl(fortlaufend, phaseWickeln(sy[k] + omega * f), p);
            }
            schlecht = schlecht || fehler != 0;
        }
        if (bandN != N)
        {
            // Each bin's display band, -1 outside the audible range; renewed with the size.
            for (int k = 0; k < B; ++k)
            {
                // Splits 20 Hz to 20 kHz into 96 bands of equal ratio: 1 kHz lands in band 54.
                const float f = (float) k * 48000.0f / (float) N;
                bandVonBin[k] = (k < 1 || f < 20.0f || f > 20000.0f)
                                    ? -1 : std::clamp((int) (std::log(f / 20.0f) / std::log(1000.0f) * 96.0f), 0, 95);
            }
            bandN = N;
        }
        for (int k = 1; k < B; ++k)
        {
            const int b = bandVonBin[k];
            if (b < 0) continue;
            // Each band keeps the strongest bin of both channels, scaled so that a magnitude of
            // N/4 reads as 0 dB.
            band[b] = std::max(band[b], 4.0f / (float) N * betrag[c][k]);
        }
        fft.rueckwaerts(betrag[c], synthPhase[c], N, zeit);
        // Overlap-add into the 8192-sample ring in two straight runs around its end.
        const int olaStart = (olaPos - N + 4096) & 8191, olaErste = std::min(N, 8192 - olaStart);
        float* __restrict ola = olaRing[c];
        // The frame ends 4096 samples ahead of the read position whatever N is, so the delay does
        // not change with the size. The factor 2/3 cancels the 1.5 that the overlapping squared
        // windows add up to.
        for (int i = 0; i < olaErste; ++i) ola[olaStart + i] += zeit[i] * fenster[i] * 0.6666667f;
        for (int i = olaErste; i < N; ++i) ola[olaStart + i - 8192] += zeit[i] * fenster[i] * 0.6666667f;
    }
    // A stone may have kept the non-finite value in its own state and would return it every frame,
    // so all are cleared, after both channels are done.
    if (schlecht) alleSteineLeeren();
    for (int b = 0; b < 96; ++b)
    {
        const float db = band[b] > 1e-6f ? 20.0f * std::log10(band[b]) : -120.0f;
        // Rises at once and falls by a quarter of the gap per frame, so short peaks stay visible.
        anzeige[b] = db > anzeige[b] ? db : anzeige[b] + (db - anzeige[b]) * 0.25f;
    }
}

VYX_KLONE void LucenthEffekt::kanalAnalyse(int c)
{
    const int N = fftGroesseAktiv, B = N / 2 + 1;
    const float omega = 2.0f * 3.1415927f * (float) (N / 4) / (float) N;
    fensterLesen(analyseRing[c], (schreibPos - N + 4096) & 4095, N, fenster, zeit);
    fft.vorwaerts(zeit, N, betrag[c], phase[c]);
    float* __restrict be = betrag[c];
    float* __restrict fr = frequenz[c];
    float* __restrict vp = vorPhase[c];
    const float* __restrict ph = phase[c];
    for (int k = 0; k < B; ++k)
    {
        // Compares the phase step since the last hop with the step a tone exactly on bin k would
        // make. omega is a quarter turn per bin, so at bin 10 an excess of an eighth of a turn
        // means a true frequency of 10.5 bins.
        const float d = phaseWickeln(ph[k] - vp[k] - (float) k * omega);
        fr[k] = (float) k + d / omega;
        vp[k] = ph[k];
        // The tilt touches only the magnitudes, so phases and frequencies stay as measured.
        be[k] *= tiltGain[k];
    }
}

} // namespace lucenth
