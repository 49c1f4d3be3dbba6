// The step engine: transport lock, the block pass cut at step, note-end and queued-note
// times, the step with its layers, the note set, the mask and the random pattern.
#include <algorithm>
#include <cmath>
#include "CaddrowInstrument.h"

namespace caddrow
{
namespace
{
// Against the step thresholds of 0.2 and 0.66, all sixteen steps sound and every fourth one, from
// the first, is an accent.
constexpr float vorgabeMaske[16] = {1.0f, 0.5f, 0.5f, 0.5f, 0.8f, 0.5f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 0.8f, 0.5f, 0.5f, 0.5f};
constexpr double eps = 0.000000001;
} // namespace

// Keeps the held keys in arrival order without gaps: typ 1 adds or updates a key, typ 0 removes
// it, typ 4 sets the bend. Nothing sounds here; the next step reads the list.
void CaddrowInstrument::ereignis(const vyxquib::NotenEreignis& e, int)
{
    if (e.typ == 1)
    {
        // A strength of 0 or 1 counts as 100, so typ 1 never acts as a release.
        const float v = e.b < 2 ? 100.0f : (float) e.b;
        const float bend = std::isfinite(e.wert) ? e.wert : 0.0f;
        for (int i = 0; i < gehaltenZahl; ++i)
            if (gehaltenTaste[i] == e.a)
            {
                gehaltenAnschlag[i] = v;
                gehaltenBend[i] = bend;
                return;
            }
        // A 17th key is dropped, and its later release then finds nothing to remove.
        if (gehaltenZahl >= 16) return;
        gehaltenTaste[gehaltenZahl] = e.a;
        gehaltenAnschlag[gehaltenZahl] = v;
        gehaltenBend[gehaltenZahl] = bend;
        ++gehaltenZahl;
    }
    else if (e.typ == 0)
    {
        for (int i = 0; i < gehaltenZahl; ++i)
            if (gehaltenTaste[i] == e.a)
            {
                // Closing the gap by shifting keeps the order, which matters because notenMenge
                // uses only the first eight keys.
                for (int j = i + 1; j < gehaltenZahl; ++j)
                {
                    gehaltenTaste[j - 1] = gehaltenTaste[j];
                    gehaltenAnschlag[j - 1] = gehaltenAnschlag[j];
                    gehaltenBend[j - 1] = gehaltenBend[j];
                }
                --gehaltenZahl;
                return;
            }
    }
    else if (e.typ == 4)
    {
        // Joins two 7-bit halves into 14 bits centred on 8192: a = 0, b = 64 gives 0, and the full
        // range is about 200 cents each way.
        const int w = std::clamp((e.b * 128 + e.a) - 8192, -8192, 8191);
        radCent = (float) (w * 0.0244140625);
    }
}

// Positions are in quarter notes. A value that is not finite or out of range leaves the previous
// one in force, and the sample count restarts from the new position.
void CaddrowInstrument::setzeTransportGenau(bool l, double b, double p, double vpt)
{
    laeuft = l;
    if (std::isfinite(p)) ppq = p;
    if (std::isfinite(b) && b > 1.0) bpm = b;
    if (std::isfinite(vpt) && vpt >= 1.0 && vpt <= 32.0) viertelProTakt = vpt;
    samplesSeitTransport = 0.0;
}

// Call it after setzeTransportGenau, which resets this offset to 0.
void CaddrowInstrument::setzeTransportAbstand(double proben)
{
    // The next sample lies that far before the position (or after it, when negative), so it
    // is counted as that many samples since the position.
    if (std::isfinite(proben)) samplesSeitTransport = -proben;
}

// The loop counts as active only if its start lies before its end, so the wrap in sequenzer always
// moves backwards.
void CaddrowInstrument::setzeSchleife(bool aktiv, double anfang, double ende)
{
    schleifeAnfang = std::isfinite(anfang) ? anfang : 0.0;
    schleifeEnde = std::isfinite(ende) ? ende : 0.0;
    schleifeAktiv = aktiv && schleifeAnfang < schleifeEnde;
}

// Fills whichever of the two scales is not active, then switches the index with release order, so
// a reader sees the finished scale. stufen lists the steps above the root and ends with the
// period: seven values ending in 1200 give seven steps starting at 0. Returns the frequency ratio
// of centVersatz.
double CaddrowInstrument::setzeSkala(int grundtonNote, const float* stufen, int anzahl, double centVersatz)
{
    if (!std::isfinite(centVersatz)) centVersatz = 0.0;
    const int ziel = 1 - skalaAktiv.load(std::memory_order_relaxed);
    CaddrowSkala& s = skalen[ziel];
    if (stufen && anzahl > 0)
    {
        const int m = std::min(anzahl, 128);
        s.cent[0] = 0.0f;
        for (int i = 1; i < m; ++i) s.cent[i] = std::isfinite(stufen[i - 1]) ? stufen[i - 1] : 0.0f;
        s.anzahl = m;
        // The period comes from the last value passed in, even when more than 128 were given and
        // the steps were cut short.
        const float last = stufen[anzahl - 1];
        s.periode = std::isfinite(last) && last > 1.0f ? last : 1200.0f;
    }
    else
    {
        s = CaddrowSkala{};
    }
    s.grundton = grundtonNote;
    // Note 69 is 440 Hz, so root 60 gives about 261.6 Hz before the cent offset.
    s.grundFrequenz = 440.0 * std::pow(2.0, (grundtonNote - 69) / 12.0) * std::pow(2.0, centVersatz / 1200.0);
    skalaAktiv.store(ziel, std::memory_order_release);
    return std::pow(2.0, centVersatz / 1200.0);
}

int CaddrowInstrument::skala(float* ziel, int max, float* grundFrequenz, float* periode) const
{
    const CaddrowSkala& s = skalen[skalaAktiv.load(std::memory_order_acquire)];
    const int n = std::clamp(std::min(max, s.anzahl), 0, 128);
    if (ziel) std::copy(s.cent, s.cent + n, ziel);
    if (grundFrequenz) *grundFrequenz = (float) s.grundFrequenz;
    if (periode) *periode = s.periode;
    return n;
}

// The count drops to 0 before the notes change and is stored last, so whoever reads the new count
// finds its notes written. Null or a count below 1 clears the chord; notes past the eighth are
// ignored.
void CaddrowInstrument::setzeAkkord(const uint8_t* noten, int anzahl, int oktave)
{
    akkordZahl.store(0, std::memory_order_release);
    int n = 0;
    if (noten)
    {
        n = std::min(std::max(anzahl, 0), 8);
        for (int i = 0; i < n; ++i) akkordNoten[i] = noten[i];
    }
    akkordOktave = oktave;
    akkordZahl.store(n, std::memory_order_release);
}

// Returns the notes the latest step worked out, in cents above the scale root and without the
// octave shift.
int CaddrowInstrument::akkordCent(float* ziel, int max) const
{
    const int n = std::clamp(std::min(max, akZahl.load(std::memory_order_acquire)), 0, 8);
    if (ziel) std::copy(akCent, akCent + n, ziel);
    return n;
}

// Null changes nothing, and a value that is not finite becomes 0, a rest. The counter rises after
// the values are in, so it marks a finished change.
void CaddrowInstrument::setzeMaske(const float* w)
{
    if (!w) return;
    for (int i = 0; i < 16; ++i) maskenWerte[i] = std::isfinite(w[i]) ? std::clamp(w[i], 0.0f, 1.0f) : 0.0f;
    maskenZaehler.fetch_add(1, std::memory_order_release);
}

void CaddrowInstrument::maskeVorgabe() { setzeMaske(vorgabeMaske); }

void CaddrowInstrument::maske(float* ziel) const
{
    if (ziel) std::copy(maskenWerte, maskenWerte + 16, ziel);
}

// Builds a mask from the seed alone, so the same saat gives the same pattern. All steps start at
// 0.5, then rests are placed, then accents on steps that still sound.
void wuerfelMaske(uint32_t saat, float* ziel)
{
    uint64_t z = (uint64_t) saat * 0x18E572A2C7DF3AB1ull + 0x434CFD4CA2FBCD6Aull;
    auto schritt = [&z] { z = z * 0x5851F42D4C957F2Dull + 0x14057B7EF767814Full; };
    auto v = [&z] { return z >> 33; };
    std::fill(ziel, ziel + 16, 0.5f);
    // Aims for 4 to 6 rests. The cap on tries ends the loop even if that many can't be placed.
    const int pausenZiel = (int) (v() % 3) + 4;
    int pausen = 0;
    for (int versuch = 0; versuch < 399 && pausen < pausenZiel; ++versuch)
    {
        schritt();
        const int j = (int) (v() % 15) + 1;   // never the first step
        // Even indices are kept in one of three draws, so rests lean towards the odd ones.
        if (j % 2 == 0)
        {
            schritt();
            if (v() % 3 != 0) continue;
        }
        // A step whose two neighbours are both rests stays sounding. The modulo makes step 0 the
        // right neighbour of step 15.
        if (ziel[j] >= 0.2f && (ziel[j - 1] >= 0.2f || ziel[(j + 1) % 16] >= 0.2f))
        {
            ziel[j] = 0.0f;
            ++pausen;
        }
    }
    schritt();
    const int akzentZiel = (int) (v() % 3) + 3;
    int akzente = 0;
    for (int versuch = 0; versuch < 599 && akzente < akzentZiel; ++versuch)
    {
        schritt();
        const uint32_t u = (uint32_t) v();
        const int j = (int) (u % 16);
        // The weight is the chance in sixths: indices 2, 6, 10 and 14 always pass, odd ones half
        // the time, 0 a third, and 4, 8 and 12 a sixth.
        const int gewicht = u % 4 == 2 ? 6 : (u & 1) ? 3 : (j == 0 ? 2 : 1);
        schritt();
        // The lower bound skips rests, the upper one skips steps already accented, so akzente
        // counts distinct steps.
        if ((int) (v() % 6) < gewicht && ziel[j] >= 0.2f && ziel[j] <= 0.6f)
        {
            ziel[j] = u % 4 == 2 ? 1.0f : 0.8f;
            ++akzente;
        }
    }
    // The first step (index 0) always sounds, at least as an accent.
    if (!(ziel[0] > 0.6f)) ziel[0] = 0.8f;
}

// Depends only on seed, step number and salt, so a step replayed after a jump or loop decides the
// same way. The salts 1, 2 and 3 keep chance, ratchet and repeat count from sharing one draw.
uint32_t CaddrowInstrument::schrittHash(int64_t k, uint64_t salz) const
{
    const uint64_t seed = (uint64_t) (int64_t) ganz(pSeed);
    return (uint32_t) mix(salz * 0x158D3FAE5FBEA2A4ull + seed * 0x9E3779B97F4A7C15ull + (uint64_t) k * 0xD6E8FEB86659FD93ull);
}

// Steps run on through all periods. Rounding down keeps the table index valid below the root: with
// 7 steps, i = -1 reads entry 6 one period lower.
double CaddrowInstrument::stufenCent(const CaddrowSkala& s, int i) const
{
    const int n = std::max(s.anzahl, 1);
    const int o = (int) std::floor((double) i / n);
    return s.cent[i - o * n] + (double) o * s.periode;
}

// The inverse of stufenCent. The loop also tries i = n, the next period's root: with steps up to
// 1100 and period 1200, 1190 cents gives step 7, not 6. On a tie the lower step wins.
int CaddrowInstrument::naechsteStufe(const CaddrowSkala& s, double c) const
{
    const int n = std::max(s.anzahl, 1);
    const double o = std::floor(c / s.periode);
    const double r = c - o * s.periode;
    int beste = 0;
    double abstand = 1e300;
    for (int i = 0; i <= n; ++i)
    {
        const double w = i < n ? s.cent[i] : s.periode;
        if (std::fabs(w - r) < abstand)
        {
            abstand = std::fabs(w - r);
            beste = i;
        }
    }
    return beste + n * (int) o;
}

// With stufenAkkord set, the note counts scale steps from the root and stops at 0 below it.
// Otherwise it counts semitones and moves to the nearest step within 50 cents: 400 becomes 386 if
// the scale has that, while a note further off stays put.
double CaddrowInstrument::akkordTonCent(const CaddrowSkala& s, int note, int oktave) const
{
    if (stufenAkkord) return stufenCent(s, std::max(note - s.grundton, 0)) + oktave * (double) s.periode;
    const double c = (note + 12.0 * oktave - s.grundton) * 100.0;
    const double st = stufenCent(s, naechsteStufe(s, c));
    return std::fabs(st - c) <= 50.0 ? st : c;
}

// Fills both arrays from low to high and returns the count. Held keys win over the chord, and the
// chord over notes stacked from the scale. The octave shift goes into frequenz only, so cent stays
// relative to the root.
int CaddrowInstrument::notenMenge(double* frequenz, float* cent, int max) const
{
    const CaddrowSkala& S = skalen[skalaAktiv.load(std::memory_order_acquire)];
    double c[8];
    int n = 0;
    // Notes closer than 30 cents to one already taken are dropped, so doublings don't use up the
    // eight places.
    auto nehmen = [&](double x) {
        if (n >= 8) return;
        for (int i = 0; i < n; ++i)
            if (std::fabs(c[i] - x) < 30.0) return;
        c[n++] = x;
    };
    // The number of scale steps that serves as a third: 2 for 7 steps, 3 for 12, 5 for 19, and at
    // least 1 for very small scales.
    const int g = std::max((int) std::lround(2.0 * S.anzahl / 7.0), 1);
    const int farbe = std::clamp(ganz(pColor), 0, 2);
    const int akkord = akkordZahl.load(std::memory_order_acquire);
    if (gehaltenZahl > 0)
        for (int i = 0; i < std::min(gehaltenZahl, 8); ++i)
            nehmen((gehaltenTaste[i] - S.grundton) * 100.0 + gehaltenBend[i] * 100.0);
    else if (ganz(pSource) == 0 && akkord > 0)
    {
        double roh[8];
        for (int i = 0; i < akkord; ++i) roh[i] = akkordTonCent(S, akkordNoten[i], akkordOktave);
        std::sort(roh, roh + akkord);
        const double L = roh[0];
        for (int i = 0; i < akkord; ++i)
        {
            // Folds the chord into one period above its lowest note. The 1 cent of slack sends an
            // exact octave down onto that note, where nehmen drops it.
            double x = roh[i];
            while (x >= L + S.periode - 1.0) x -= S.periode;
            nehmen(x);
        }
        // Adds further thirds above the lowest note until the colour's count is reached: in a
        // 7-step scale m = 3 is 6 steps up, m = 4 is 8. Subtracting basis keeps them tuned to the
        // real lowest note even if it lies off the scale.
        const int t = naechsteStufe(S, L);
        const double basis = stufenCent(S, t);
        for (int m = 3; m <= 5 && n < farbe + 3; ++m) nehmen(stufenCent(S, t + m * g) - basis + L);
    }
    else
        for (int i = 0; i < farbe + 3; ++i) nehmen(stufenCent(S, i * g));
    // The bass layer relies on the first entry being the lowest note, and the top layer on the
    // last being the highest.
    std::sort(c, c + n);
    n = std::min(n, max);
    const int shift = ganz(pShift);
    for (int i = 0; i < n; ++i)
    {
        cent[i] = (float) c[i];
        frequenz[i] = S.grundFrequenz * std::pow(2.0, c[i] / 1200.0 + shift);
    }
    return n;
}

// Odd steps come late by the swing: at length 0.25 and full swing, step 1 falls on 0.375 instead
// of 0.25.
double CaddrowInstrument::schrittZeit(int64_t k) const
{
    return (double) k * schrittLaenge + ((k & 1) ? swingVersatz * schrittLaenge : 0.0);
}

// Gives the first sample at or after position x. The small slack keeps rounding errors from
// pushing an exact hit to the next sample.
int64_t CaddrowInstrument::probeVon(double x, double e, double q) const
{
    return (int64_t) std::ceil((x - e) / q - 0.000001);
}

// Starts two steps early and walks forward to the first step not before x, since swing moves odd
// steps off the even grid.
void CaddrowInstrument::schrittSuchen(double x)
{
    int64_t k = (int64_t) std::floor(x / schrittLaenge) - 2;
    while (schrittZeit(k) < x - 0.000001) ++k;
    naechsterSchritt = k;
}

// An ende of -1 means no note end is scheduled, so the block loop no longer stops for these
// voices.
void CaddrowInstrument::allesSchneiden()
{
    for (auto& v : stimmen)
        if (v.aktiv)
        {
            v.gate = false;
            v.schnellesEnde = true;
            v.stufe = 2;
            v.ende = -1.0;
        }
}

// Plays one block by rendering up to the next event, handling all that is due there and going on.
// Positions are quarter notes, with sample i at E + i * q; e0 returns the position of sample 0.
void CaddrowInstrument::sequenzer(float* links, float* rechts, int n, double& e0)
{
    if (!(bpm >= 1.0)) bpm = 120.0;
    // Quarter notes per sample, at 48000 samples a second: at 120 bpm a quarter lasts 24000
    // samples.
    const double q = bpm / 2880000.0;
    double E = ppq + samplesSeitTransport * q;
    samplesSeitTransport += n;
    e0 = E;
    static const double laengen[7] = {1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125, 1.0 / 12.0};
    int r = std::clamp(ganz(pRate), 0, 6);
    // Rise speeds up the grid by one table entry from 40 and by two from 75, so 1/16 ends at 1/32;
    // the table's end is the limit.
    if (werte[pRise] >= 40.0f) r = std::min(r + 1 + (werte[pRise] >= 75.0f ? 1 : 0), 6);
    const double neueLaenge = laengen[r], neuerSwing = werte[pSwing] / 100.0 * 0.5;
    // A step number stands for another time once length or swing changes, so the next step must be
    // searched again.
    const bool rasterNeu = neueLaenge != schrittLaenge || neuerSwing != swingVersatz;
    schrittLaenge = neueLaenge;
    swingVersatz = neuerSwing;
    auto abbrechen = [&] {
        allesSchneiden();
        geplantZahl = 0;
        glideSpeicher = -1.0;
    };
    if (laeuft)
    {
        // A start only looks up the next step. A jump beyond 15 ms or 0.02 quarters, whichever is
        // more, also cuts voices and queue; smaller drift is let through so that no step is
        // repeated or lost.
        if (!(warLaeuft && synchron)) schrittSuchen(E);
        else if (std::fabs(E - erwarteterAnfang) > std::max(bpm * 0.015 / 60.0, 0.02))
        {
            abbrechen();
            schrittSuchen(E);
        }
        else if (rasterNeu) schrittSuchen(E);
        synchron = true;
    }
    else
    {
        if (warLaeuft)
        {
            abbrechen();
            schrittJetzt.store(-1, std::memory_order_release);
        }
        synchron = false;
    }
    warLaeuft = laeuft;

    auto bereich = [&](int von, int bis) {
        // The phase reached so far becomes the new base before the rate changes, so the LFO goes
        // on without a jump.
        if (werte[pLfoRate] != lfoRate)
        {
            lfoBasis = lfoPhaseBei(uhr);
            lfoAb = uhr;
            lfoRate = werte[pLfoRate];
        }
        stimmenRechnen(links + von, rechts + von, bis - von);
        uhr += bis - von;
    };
    int G = 0;
    for (int pass = 0; pass < 100000; ++pass)
    {
        int64_t c = n;
        // Never earlier than G, so an overdue event is handled at once instead of sending the loop
        // backwards.
        auto frueher = [&](double x) { c = std::min(c, std::max<int64_t>(probeVon(x, E, q), G)); };
        if (laeuft)
        {
            const double jetzt = G * q + E;
            if (schleifeAktiv && jetzt < schleifeEnde - eps) frueher(schleifeEnde);
            const double T = schrittZeit(naechsterSchritt);
            // A step on or after the loop end belongs to the next round and must not cut the block
            // here.
            if (!(schleifeAktiv && T >= schleifeEnde - eps && jetzt < schleifeEnde)) frueher(T);
        }
        for (const auto& v : stimmen)
            if (v.aktiv && v.gate && v.ende >= 0.0) frueher(v.ende);
        for (int i = 0; i < geplantZahl; ++i) frueher(geplant[i].start);
        if (G < c) bereich(G, (int) c);
        if (c >= n) break;
        if (!laeuft)
        {
            G = (int) c;
            // A note end or queued note with nothing to do at c would stall the loop.
            bool etwas = false;
            // While stopped, running notes may still end, but queued ones are discarded rather
            // than started.
            for (auto& v : stimmen)
                if (v.aktiv && v.gate && v.ende >= 0.0 && probeVon(v.ende, E, q) <= c) { v.gate = false; v.stufe = 2; v.ende = -1; etwas = true; }
            for (int i = 0; i < geplantZahl;)
                if (probeVon(geplant[i].start, E, q) <= c) { geplant[i] = geplant[--geplantZahl]; etwas = true; }
                else ++i;
            if (!etwas) ++G;
            if (G >= n) break;
            continue;
        }
        bool etwas = false;
        // The wrap comes first: it clears voices and queue, whose times belong to the old round,
        // then shifts E so that sample c lies exactly on the loop start.
        if (schleifeAktiv && probeVon(schleifeEnde, E, q) <= c)
        {
            abbrechen();
            E = schleifeAnfang - c * q;
            schrittSuchen(schleifeAnfang);
            etwas = true;
        }
        // Ends come before starts, so a voice due to stop at this sample is released before a new
        // note is started.
        for (auto& v : stimmen)
            if (v.aktiv && v.gate && v.ende >= 0.0 && probeVon(v.ende, E, q) <= c)
            {
                v.gate = false;
                v.stufe = 2;
                v.ende = -1.0;
                etwas = true;
            }
        for (int i = 0; i < geplantZahl;)
            if (probeVon(geplant[i].start, E, q) <= c)
            {
                const GeplanteNote g = geplant[i];
                // The last entry fills the gap, so i stays where it is to check that entry too.
                geplant[i] = geplant[--geplantZahl];
                stimmeStarten(g.frequenz, g.anschlag, g.ende, g.ebenenPegel, g.huellenFaktor, g.bendCent, g.cutoffFaktor);
                etwas = true;
            }
            else ++i;
        // Takes at most eight steps per pass; if more are due, the next pass goes on at the same
        // sample.
        for (int s = 0; s < 8; ++s)
        {
            const double T = schrittZeit(naechsterSchritt);
            if (probeVon(T, E, q) > c || (schleifeAktiv && T >= schleifeEnde - eps)) break;
            schrittAusloesen(naechsterSchritt, T, schrittLaenge);
            ++naechsterSchritt;
            etwas = true;
        }
        if (!etwas) ++c;
        if (c >= n) break;
        G = (int) c;
    }
    // E already includes any wrap, so a host that loops along is not mistaken for a jump in the
    // next block.
    erwarteterAnfang = n * q + E;
}

// Plays step k at position T with length a. The note set is worked out and published even for a
// rest; the layers follow only if the step sounds.
void CaddrowInstrument::schrittAusloesen(int64_t k, double T, double a)
{
    const int len = std::clamp(ganz(pLength), 1, 16);
    // The second modulo keeps the index valid before the song start: k = -1 with length 16 gives
    // 15.
    const int s = (int) (((k % len) + len) % len);
    schrittJetzt.store(s, std::memory_order_release);
    const float m = maskenWerte[s];
    bool spielt = m >= 0.2f;
    const float chance = werte[pChance];
    // A chance of 50 lets about half of the steps through; from 99.5 up nothing is left out.
    if (chance < 99.5f && spielt) spielt = (schrittHash(k, 1) % 10000) < (uint32_t) (chance * 100.0f);
    const bool akzentEbene = an(pLAccent);
    const bool akzent = akzentEbene && m >= 0.66f;
    double acc = werte[pAccent] / 100.0;
    if (gehaltenZahl > 0)
    {
        double summe = 0;
        for (int i = 0; i < gehaltenZahl; ++i) summe += gehaltenAnschlag[i];
        // The average key strength scales the accent depth: 100 leaves it as set, and the limits
        // are a quarter and 1.3 times.
        acc *= std::clamp(summe / gehaltenZahl / 100.0, 0.25, 1.3);
    }
    float anschlag = 1.0f, faktor = 1.0f;
    // At the default depth of 0.5 a plain step drops to 0.75 while an accent keeps full level and
    // gets factor 1.3. With the layer off, every step plays at 0.9.
    if (!akzentEbene) anschlag = (float) (1.0 - 0.2 * acc);
    else if (akzent) faktor = (float) (1.0 + 0.6 * acc);
    else anschlag = (float) (1.0 - 0.5 * acc);
    const int fill = ganz(pFill);
    bool fuellTakt = false;
    if (fill >= 1)
    {
        const int64_t P = fill == 1 ? 4 : 8;
        const int64_t takt = (int64_t) std::floor(T / viertelProTakt + 0.000001);
        // In 4/4 with a period of 4, positions 12 up to 16 are bar 3 and so the fill.
        fuellTakt = ((takt % P) + P) % P == P - 1;
    }
    double frequenz[8];
    float cent[8];
    const int N = notenMenge(frequenz, cent, 8);
    akZahl.store(0, std::memory_order_release);
    std::copy(cent, cent + N, akCent);
    akZahl.store(N, std::memory_order_release);
    if (N == 0) return;

    int wiederholungen = 1;
    if (spielt)
    {
        double p = akzent ? werte[pRatchet] : 0.0;
        // Outside a fill only accents can repeat. A fill repeats every sounding accent and at
        // least half of the other steps.
        if (fuellTakt) p = std::max(p, akzent ? 100.0 : 50.0);
        if (p > 0 && (schrittHash(k, 2) % 1000) < p * 10) wiederholungen = schrittHash(k, 3) % 3 == 0 ? 3 : 2;
    }
    const double aa = a / wiederholungen;
    const float cutoffFaktor = fuellTakt ? 2.2f : 1.0f;
    const double gf = werte[pGate] / 100.0;
    const double bend = radCent;

    if (an(pLChord) && spielt)
    {
        // Mode 5 plays each note twice, low and then an octave up; after 2 * N steps it moves up
        // an octave if more are allowed.
        const int modus = ganz(pMode);
        const int okt = std::clamp(ganz(pOctaves), 1, 4);
        double wahl[8];
        int gewaehlt = 0;
        if (modus == 0)
            for (int i = 0; i < std::min(N, 6); ++i) wahl[gewaehlt++] = frequenz[i];
        else if (modus == 5)
            wahl[gewaehlt++] = frequenz[(s / 2) % N] * std::pow(2.0, ((s / (2 * N)) % okt) + (s % 2));
        else
        {
            double Q[40];
            int F = 0;
            for (int o = 0; o < okt; ++o)
                for (int i = 0; i < N && F < 40; ++i) Q[F++] = frequenz[i] * std::pow(2.0, o);
            std::sort(Q, Q + F);
            int index = 0;
            if (modus == 1) index = s % F;
            else if (modus == 2) index = F - (s % F) - 1;
            else if (modus == 3)
            {
                // The end notes are not doubled: with F = 4 the indices run 0, 1, 2, 3, 2, 1. The
                // lower bound of 1 avoids a modulo by 0 for a single note.
                const int P = std::max(2 * F - 2, 1), x = s % P;
                index = x < F ? x : P - x;
            }
            else
            {
                const uint64_t seed = (uint64_t) (int64_t) ganz(pSeed);
                index = (int) ((uint32_t) mix(seed * 0x632BE59BD9B4E019ull + (uint64_t) k + 0x9E3779B97F4A7C15ull) % (uint32_t) F);
            }
            wahl[gewaehlt++] = Q[index];
        }
        // Rise fades in an octave copy from 25 up; at 100 it reaches level 0.6.
        const double spread = werte[pRise] > 25.0f ? std::min((werte[pRise] - 25.0) / 75.0, 1.0) : 0.0;
        const bool oktavEbene = an(pLOct) || fuellTakt;
        for (int w = 0; w < gewaehlt; ++w)
        {
            const double f = wahl[w];
            for (int j = 0; j < wiederholungen; ++j)
            {
                const double tj = T + j * aa;
                const float aj = (float) (1.0 - 0.12 * j) * anschlag;
                auto spielen = [&](double fr, float an, float ebene) {
                    // Only the first hit starts now and returns its voice. Repeats wait in the
                    // queue until their time, and are dropped when 24 are already waiting.
                    if (j == 0) return stimmeStarten(fr, an, T + gf * aa, ebene, faktor, bend, cutoffFaktor);
                    if (geplantZahl < 24) geplant[geplantZahl++] = {tj, fr, tj + gf * aa, bend, an, ebene, faktor, cutoffFaktor};
                    return -1;
                };
                const int v = spielen(f, aj, 1.0f);
                if (v >= 0 && gewaehlt == 1 && werte[pGlide] > 0.0f && glideSpeicher > 0.0)
                {
                    auto& st = stimmen[v];
                    // The voice starts at the previous single note and heads for its own pitch.
                    // The factor is per 16 samples with a time constant in ms: glide 50 gives 68
                    // ms.
                    st.glideZiel = st.frequenz;
                    st.frequenz = glideSpeicher;
                    st.glideKoeffizient = (float) (1.0 - std::exp(-16.0 / ((1.2 * werte[pGlide] + 8.0) * 48.0)));
                }
                if (oktavEbene) spielen(2 * f, 0.8f * aj, 0.6f);
                else if (spread > 0) spielen(2 * f, aj, (float) (0.6 * spread));
            }
        }
        // Chords leave the memory alone, as they have no single pitch to glide from.
        if (gewaehlt == 1) glideSpeicher = wahl[0];
    }
    bool viertel;
    int beat;
    // If the length is no multiple of 4, beats follow the absolute step number, so they stay four
    // steps apart when the pattern restarts.
    if (len % 4 != 0)
    {
        viertel = k % 4 == 0;
        beat = (int) (k / 4);
    }
    else
    {
        viertel = s % 4 == 0;
        beat = s / 4;
    }
    if (!spielt) return;
    // One octave below the lowest note and 3.5 steps long, whatever the gate is set to.
    if (an(pLBass) && viertel) stimmeStarten(frequenz[0] * 0.5, 0.95f, T + 3.5 * a, 1.1f, 1.0f, bend, 1.0f);
    if (an(pLTop) && viertel)
    {
        const CaddrowSkala& S = skalen[skalaAktiv.load(std::memory_order_acquire)];
        double e = cent[N - 1];
        // On the third of every four beats the top note moves to the next scale step, so a held
        // chord still has a small melody. That step has no ready frequency, so it is worked out
        // from cents, one octave up.
        if (beat % 4 == 2) e = stufenCent(S, naechsteStufe(S, e) + 1);
        stimmeStarten(S.grundFrequenz * std::pow(2.0, ganz(pShift) + e / 1200.0 + 1.0), 0.85f, T + 3.8 * a, 0.8f, 1.0f, bend, 1.0f);
    }
}

} // namespace caddrow
