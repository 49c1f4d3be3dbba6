// The rhythmic echo's shell: buffers, parameters, curves, scale and chord records, transport,
// the curve state text and the clearing.
#include <algorithm>
#include <charconv>
#include <new>
#include <cmath>
#include <cstring>
#include "Bondray.h"
#include "effekt2/gemeinsam/ZahlenFolge.h"

namespace bondray
{

namespace
{
// Holds the effect's settings and memory and passes changes to whoever reads them. Parameters and
// curves are arrays of atomics, and a version counter is raised after each curve change. Scale and
// chord each have two records: the setter fills the one not in use, then publishes its index and a
// new version. setzeSkala ends by calling akkordBauen, because chord tones are snapped to the
// current scale. The constructor allocates the buffers and sets defaults before leeren, which
// calls signalLeeren for the sound's state and then brings the gains to their current targets.
constexpr const char* tag2 = "bondray2;";
// Must be as long as tag2, since ladeZustand skips strlen(tag2) characters for either tag.
constexpr const char* tag1 = "bondray1;";
// Powers of two, so that a position can be wrapped with a bit mask. The echo line's 1 << 21 frames
// last about 43 seconds at 48 kHz.
constexpr int64_t verlaufFrames = 1 << 21, fangFrames = 1 << 18, tonFrames = 1 << 14, echoFrames = 1 << 21, bandFrames = 1 << 18;

} // namespace

BondrayEffekt::BondrayEffekt()
{
    for (int i = 0; i < paramZahl; ++i) werte[i].store(paramZeile(i).standard, std::memory_order_relaxed);
    const float* vorgabe = kurvenVorgaben();
    for (int i = 0; i < kurvenWerte; ++i)
    {
        kurven[i].store(vorgabe[i], std::memory_order_relaxed);
        kurvenA[i] = vorgabe[i];
    }
    // calloc hands out zeroed pages lazily: an instance only touches what it plays.
    const size_t floats = (size_t) 2 * (verlaufFrames + fangFrames + tonFrames + echoFrames + 3 * bandFrames);
    speicher.reset(static_cast<float*>(std::calloc(floats, sizeof(float))));
    if (!speicher) throw std::bad_alloc();
    float* p = speicher.get();
    // The buffers are slices of the one block that speicher owns and must not be freed on their
    // own. The order and sizes must add up to the sum above.
    verlauf = p; p += 2 * verlaufFrames;
    fang = p; p += 2 * fangFrames;
    tonPuffer = p; p += 2 * tonFrames;
    echo = p; p += 2 * echoFrames;
    for (auto& b : band) { b = p; p += 2 * bandFrames; }
    // The crossover's second-order low-passes (Q = 1/sqrt 2), two in a row per band edge.
    auto tiefpass = [](double hz, Biquad& b) {
        const double w = 2.0 * M_PI * hz / 48000.0, alpha = std::sin(w) / (2.0 * std::sqrt(0.5)), c = std::cos(w);
        const double a0 = 1.0 + alpha;
        // All coefficients are divided by a0. With b1 twice b0 the gain at 0 Hz comes out as
        // exactly 1.
        b.b0 = b.b2 = (1.0 - c) * 0.5 / a0;
        b.b1 = (1.0 - c) / a0;
        b.a1 = -2.0 * c / a0;
        b.a2 = (1.0 - alpha) / a0;
    };
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2; ++i)
        {
            tiefpass(200.0, tief200[c][i]);
            tiefpass(2500.0, tief2500[c][i]);
        }
    // Builds the default twelve-step scale, and through it an empty chord, so both records are
    // valid before anything reads them.
    setzeSkala(60, nullptr, -1, 0.0);
    leeren();
}

BondrayEffekt::~BondrayEffekt() = default;

const vyxquib::ParamInfo* BondrayEffekt::paramInfo(int i) { return &paramZeile(i); }

void BondrayEffekt::setzeParam(int i, float v)
{
    if (i < 0 || i >= paramZahl) return;
    const auto& z = paramZeile(i);
    // Checked before the clamp, which would pass a NaN on unchanged.
    if (!std::isfinite(v)) v = z.standard;
    werte[i].store(std::clamp(v, z.min, z.max), std::memory_order_relaxed);
}

bool BondrayEffekt::leseParam(int i, float* ziel)
{
    if (i < 0 || i >= paramZahl || !ziel) return false;
    *ziel = werte[i].load(std::memory_order_relaxed);
    return true;
}

// Replaces one curve; w must hold kurvenPunkte(k) values. They are limited to 0..1, and non-finite
// ones become 0.
void BondrayEffekt::setzeKurve(int k, const float* w)
{
    if (k < 0 || k >= kurvenZahl || !w) return;
    const int a = kurvenStart(k);
    for (int i = 0; i < kurvenPunkte(k); ++i)
        kurven[a + i].store(std::isfinite(w[i]) ? std::clamp(w[i], 0.0f, 1.0f) : 0.0f, std::memory_order_relaxed);
    // Raised last and with release order, so a reader that acquires the new version also sees the
    // points stored before it.
    kurvenVersion.fetch_add(1, std::memory_order_release);
}

void BondrayEffekt::leseKurve(int k, float* ziel) const
{
    if (k < 0 || k >= kurvenZahl || !ziel) return;
    const int a = kurvenStart(k);
    for (int i = 0; i < kurvenPunkte(k); ++i) ziel[i] = kurven[a + i].load(std::memory_order_relaxed);
}

void BondrayEffekt::kurvenVorgabe()
{
    const float* v = kurvenVorgaben();
    for (int i = 0; i < kurvenWerte; ++i) kurven[i].store(v[i], std::memory_order_relaxed);
    kurvenVersion.fetch_add(1, std::memory_order_release);
}

std::string BondrayEffekt::zustand() const
{
    std::string t = tag2;
    t.reserve(9 + kurvenWerte * 12);
    char puffer[32];
    for (int i = 0; i < kurvenWerte; ++i)
    {
        if (i > 0) t += ',';
        // Nine significant digits bring every float back exactly, and to_chars ignores the locale,
        // so the decimal point cannot turn into the comma used as separator.
        const auto r = std::to_chars(puffer, puffer + sizeof puffer, (double) kurven[i].load(std::memory_order_relaxed),
                                     std::chars_format::general, 9);
        t.append(puffer, r.ptr);
    }
    return t;
}

bool BondrayEffekt::ladeZustand(const std::string& text)
{
    int anzahl;
    // The tag decides how many numbers must follow: all curve values for tag2, 344 for tag1.
    if (text.rfind(tag2, 0) == 0) anzahl = kurvenWerte;
    else if (text.rfind(tag1, 0) == 0) anzahl = 344;
    else return false;
    // Values the text does not supply stay 0. The numbers are parsed into this copy first, so a
    // text that fails leaves the curves as they were.
    float v[kurvenWerte] = {};
    if (!vyxvst::zahlenFolge(text.c_str() + std::strlen(tag2), text.c_str() + text.size(), v, anzahl)) return false;
    for (int k = 0; k < kurvenZahl; ++k) setzeKurve(k, v + kurvenStart(k));
    return true;
}

void BondrayEffekt::setzeTransport(bool l, double b, double p, double vpt)
{
    laeuft = l;
    // Unusable values keep the previous setting. A tempo of 0 is ignored, while 5 is accepted and
    // raised to 20.
    if (std::isfinite(b) && b > 1.0) bpm = std::clamp(b, 20.0, 999.0);
    if (std::isfinite(vpt) && vpt > 0.0) viertelProTakt = vpt;
    if (std::isfinite(p)) ppq = p;
    transportNeu = true;
}

// Builds the table of scale frequencies. cent lists the steps above the root with the period last:
// 200, 400, 700, 900, 1200 gives the five steps 0, 200, 400, 700, 900 repeating every 1200 cents.
// Without a list the twelve equal semitones are used.
void BondrayEffekt::setzeSkala(int grundton, const float* cent, int anzahl, double versatz)
{
    // Works on the record that is not published, so a reader of the current one is not disturbed.
    const int frei = 1 - skalaIndex.load(std::memory_order_relaxed);
    SkalaSatz& s = skalen[frei];
    float liste[256];
    int n = 0;
    float periode = 1200.0f;
    liste[n++] = 0.0f;
    if (!cent || anzahl < 1)
    {
        for (int i = 1; i < 12; ++i) liste[n++] = 100.0f * (float) i;
        s.gesetzt = false;
    }
    else
    {
        if (std::isfinite(cent[anzahl - 1]) && cent[anzahl - 1] > 1.0f) periode = cent[anzahl - 1];
        // Steps at or below 0, at or above the period, or NaN are left out; the root is already in
        // the list as 0.
        for (int i = 0; i < anzahl - 1 && n < 256; ++i)
            if (cent[i] > 0.0f && cent[i] < periode) liste[n++] = cent[i];
        s.gesetzt = true;
    }
    if (!std::isfinite(versatz)) versatz = 0.0;
    // Note 69 is 440 Hz and versatz shifts it in cents: note 60 without a shift gives 261.63 Hz.
    const double grund = 440.0 * std::exp2((grundton - 69) / 12.0) * std::exp2(versatz / 1200.0);
    s.zahl = 0;
    // Lays the steps out over 25 periods and keeps what lies in 20..20000 Hz. Twelve steps an
    // octave fill about 120 entries; a very dense scale stops at 1024 and then lacks its top.
    for (int p = -12; p <= 12 && s.zahl < 1024; ++p)
        for (int i = 0; i < n && s.zahl < 1024; ++i)
        {
            const double f = grund * std::exp2((liste[i] + p * (double) periode) / 1200.0);
            if (f >= 20.0 && f <= 20000.0) s.hz[s.zahl++] = (float) f;
        }
    // The steps may come in any order, but the search in akkordBauen and the stepping by index
    // need rising frequencies.
    std::sort(s.hz, s.hz + s.zahl);
    s.grundHz = (float) grund;
    s.stufenZahl = n;
    // The index first: a reader that sees the new version then also sees the new record.
    skalaIndex.store(frei, std::memory_order_release);
    skalaVersion.fetch_add(1, std::memory_order_release);
    std::copy(liste, liste + n, stufenCent);
    stufenZahl = n;
    periodeCent = periode;
    grundtonNote = grundton;
    versatzCent = versatz;
    // Comes last because it reads the record just published as well as the step list, period, root
    // and offset copied above.
    akkordBauen();
}

// Takes at most eight notes, each cut to 7 bits. A null pointer or a count below 1 clears the
// chord.
void BondrayEffekt::setzeAkkord(const uint8_t* noten, int anzahl, int oktave)
{
    akkordZahl = noten && anzahl > 0 ? std::min(anzahl, 8) : 0;
    for (int i = 0; i < akkordZahl; ++i) akkordNoten[i] = noten[i] & 0x7f;
    akkordOktave = std::clamp(oktave, -3, 3);
    akkordBauen();
}

// Turns the held notes into a table of chord frequencies across the whole range. Each note is
// snapped to the scale and folded into the first period above the root, duplicates are dropped,
// and the rest is repeated in every period. With no chord, or fewer than two table entries, an
// empty record is published.
void BondrayEffekt::akkordBauen()
{
    const int frei = 1 - akkordIndex.load(std::memory_order_relaxed);
    AkkordSatz& a = akkorde[frei];
    const SkalaSatz& s = skalen[skalaIndex.load(std::memory_order_relaxed)];
    a.zahl = a.tonZahl = 0;
    a.tiefsterHz = 0.0f;
    if (akkordZahl > 0 && s.zahl >= 2)
    {
        const double r = std::exp2(periodeCent / 1200.0);
        const double g = s.grundHz;
        double toene[8];
        int behalten = 0;
        double tiefster = 1e30;
        for (int k = 0; k < akkordZahl; ++k)
        {
            const int n = akkordNoten[k];
            double f;
            if (stufenAkkord && s.gesetzt && stufenZahl > 0)
            {
                // Here notes count scale steps from the root, and notes below it are treated as
                // the root. With seven steps, the note 9 above the root is step 2, one period up.
                const int i = std::max(0, n - grundtonNote);
                f = g * std::exp2((stufenCent[i % stufenZahl] + (i / stufenZahl + akkordOktave) * (double) periodeCent) / 1200.0);
            }
            else f = 440.0 * std::exp2((n + 12 * akkordOktave - 69) / 12.0 + versatzCent / 1200.0);
            // Written as a negation so that a NaN is skipped as well.
            if (!(f > 20.0 && f < 20000.0)) continue;
            // Snap onto the scale: the upper neighbour when it is at least as close in ratio.
            const float* hz = s.hz;
            const int z = s.zahl;
            double t;
            if (f <= hz[0]) t = hz[0];
            else if (f >= hz[z - 1]) t = hz[z - 1];
            else
            {
                const int o = (int) (std::lower_bound(hz, hz + z, (float) f) - hz);
                // The search uses f rounded to float, which can equal the first entry and give o =
                // 0; the max keeps the lower neighbour inside the table.
                const double oben = hz[o], unten = hz[std::max(0, o - 1)];
                t = oben / f <= f / unten ? oben : unten;
            }
            // Taken before the folding, so it is the chord's lowest tone in the octave actually
            // played.
            tiefster = std::min(tiefster, t);
            // Brings the tone into the period from g up to g * r. The loops are capped at 64
            // turns.
            for (int w = 0; w < 64 && t >= g * r; ++w) t /= r;
            for (int w = 0; w < 64 && t < g; ++w) t *= r;
            bool doppelt = false;
            for (int j = 0; j < behalten; ++j)
                if (std::fabs(toene[j] - t) <= 1e-4 * toene[j]) doppelt = true;
            if (!doppelt && behalten < 8) toene[behalten++] = t;
        }
        float hz[1024];
        int n = 0;
        for (int j = 0; j < behalten; ++j)
            for (int p = -12; p <= 12 && n < 1024; ++p)
            {
                const double f = toene[j] * std::pow(r, p);
                if (f >= 20.0 && f <= 20000.0) hz[n++] = (float) f;
            }
        std::sort(hz, hz + n);
        int m = 0;
        for (int i = 0; i < n; ++i)
            if (m == 0 || hz[i] - a.hz[m - 1] > 1e-4f * a.hz[m - 1]) a.hz[m++] = hz[i];
        // A single frequency offers no step to go to, and akkordVerhaeltnis wants at least two.
        if (m > 1)
        {
            a.zahl = m;
            a.tonZahl = behalten;
            a.tiefsterHz = (float) tiefster;
        }
    }
    // Published even when empty, so that releasing the chord also reaches the reader.
    akkordIndex.store(frei, std::memory_order_release);
    akkordVersion.fetch_add(1, std::memory_order_release);
}

// Copies up to max frequencies and returns their count; ziel needs room for max, and a negative
// max copies nothing.
int BondrayEffekt::skalaFrequenzen(float* ziel, int max) const
{
    const SkalaSatz& s = skalen[skalaIndex.load(std::memory_order_acquire)];
    const int n = std::clamp(s.zahl, 0, std::max(0, max));
    std::copy(s.hz, s.hz + n, ziel);
    return n;
}

int BondrayEffekt::akkordFrequenzen(float* ziel, int max, int* tonZahl) const
{
    const AkkordSatz& a = akkorde[akkordIndex.load(std::memory_order_acquire)];
    const int n = std::clamp(a.zahl, 0, std::max(0, max));
    std::copy(a.hz, a.hz + n, ziel);
    if (tonZahl) *tonZahl = a.tonZahl;
    return n;
}

void BondrayEffekt::signalLeeren()
{
    // Buffers are written at counters that start at 0 here, so only the frames written since
    // the last clearing can hold anything.
    const int64_t n = std::max<int64_t>(jetzt, fangPos) + 4;
    auto nullen = [n](float* b, int64_t frames) { std::memset(b, 0, sizeof(float) * 2 * (size_t) std::min(n, frames)); };
    nullen(verlauf, verlaufFrames);
    nullen(echo, echoFrames);
    nullen(fang, fangFrames);
    nullen(tonPuffer, tonFrames);
    for (auto* b : band) nullen(b, bandFrames);
    jetzt = 0;
    fangPos = fangVorrat = 0;

    for (auto& l : leser) l = Leser{};
    leser[0].gewicht = 1.0f;
    aktLeser = 0;
    sliceAktiv = einmalRueck = sliceRoll = fangGestoppt = false;
    sliceStart = 0;
    grundLaenge = laenge = zaehler = wiederholung = 0;
    minLaenge = 256;
    rueckAnteil = 0.0f;
    faktor = 1.0f;
    sliceSchieber = Schieber{};
    spitzeF = 0.0f;
    duckHuelle = 0.0f;

    rueckPhase = 0.0f;
    taps = Abgriffe{};
    // Lets echoSchritt try the vector path on the very first sample.
    schlichtPause = 0;
    wowPhase1 = wowPhase2 = 0.0;
    for (int c = 0; c < 2; ++c) fbLp[c] = fbLpVor[c] = fbB[c] = 0.0f;
    freezeMenge = 0.0f;
    schleifenLaenge = 0;

    std::fill(std::begin(ring24), std::end(ring24), 0.0f);
    std::fill(std::begin(tonhoehen), std::end(tonhoehen), 0.0f);
    ringPos = hopZaehler = 0;
    paar = hopBereit = analyseLaeuft = false;
    paarWert = 0.0f;
    hopNr = analyseHop = 0;
    // With -1 tonhoeheBei returns 0 until a first hop has been dealt with.
    letzterHop = -1;
    letzteTonhoehe = 0.0f;
    naechsterLag = 1;

    ereignisseLeeren();
    modus = 0;
    menge = mengeZiel = 0.0f;
    // Only the filters' memory is cleared; the coefficients computed in the constructor must
    // survive.
    for (auto& k : tief200)
        for (auto& b : k) b.z1 = b.z2 = 0.0;
    for (auto& k : tief2500)
        for (auto& b : k) b.z1 = b.z2 = 0.0;
    std::memset(baenderJetzt, 0, sizeof baenderJetzt);
    klickAnfrage = false;
    for (int c = 0; c < 2; ++c) ausVor[c] = ausVorVor[c] = klick[c] = 0.0f;
}

void BondrayEffekt::leeren()
{
    signalLeeren();
    kurvenVeraltet = true;
    skalaVeraltet = true;
    // Positions restart at 0, so an old change position would make tapZiele take all new material
    // for sound from before the change.
    akkordWechsel = -1;

    naechsterSchritt = 1e18;
    spielPpq = 0.0;
    laeuftIntern = false;
    resync = true;
    uebersprungen = false;
    seitStart = 0;
    holdVor = false;

    auto w = [this](int i) { return werte[i].load(std::memory_order_relaxed); };
    // Current value and target are set together, so playback starts at the present settings
    // instead of gliding there from older ones.
    gMix = zielMix = w(pMix) * 0.01f;
    // Decibels to a factor: -6 dB gives about 0.5.
    gOutput = zielOutput = std::pow(10.0f, w(pOutput) / 20.0f);
    gEchoMix = zielEchoMix = w(pEchoMix) * 0.01f;
    gSpread = zielSpread = w(pSpread) * 0.01f;
    gSliceMix = zielSliceMix = w(pSliceMix) * 0.01f;
    gDrive = 1.0f;
    gDuck = 0.0f;
    gGate = gSend = zielGate = zielSend = 1.0f;
    tickZaehler = 0;
    abstandSpringen = true;
    sliceUeberblend = 128.0f;
    sliceFenster = 960.0f;
}

} // namespace bondray
