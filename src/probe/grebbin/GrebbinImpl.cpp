/*
 * Holds the control side of a four-zone sampler: parameters, sample slots, incoming notes, scale,
 * saved text, a measuring log and the display data. Each zone owns five consecutive slots, and the
 * first of them carries the main sample, which setzeSample also analyses. Setters mostly leave
 * values or requests in atomics for the playing side to pick up. In the other direction, anzeige
 * combines the slots, the analyses and the schnapp records into one flat float array.
 */
#include "GrebbinImpl.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace grebbin
{

std::unique_ptr<GrebbinInstrument> grebbinErzeugen() { return std::make_unique<GrebbinImpl>(); }

GrebbinImpl::GrebbinImpl()
{
    for (int i = 0; i < paramZahl; ++i)
        werte[i].store(zeile(i).standard, std::memory_order_relaxed);
    for (auto& s : slots)
        s.store(nullptr);
    for (int z = 0; z < 4; ++z)
    {
        gewaehlt[z].store(0);
        // Unsigned arithmetic wraps here by intent of the type, and the odd factor gives the four
        // zones different start values.
        klang[z].zufall = uint32_t(12345u + 2654435769u * uint32_t(z + 1));
    }
}

GrebbinImpl::~GrebbinImpl() = default;

// Rounds halves upwards (2.5 gives 3, -2.5 gives -2) and clamps while still in double, so a huge
// value cannot overflow the int. A non-finite value falls back to the row's default.
int GrebbinImpl::ganz(int i, int lo, int hi) const
{
    const float v = p(i);
    if (!std::isfinite(v))
        return std::clamp(int(std::lround(zeile(i).standard)), lo, hi);
    return int(std::clamp(std::floor(double(v) + 0.5), double(lo), double(hi)));
}

void GrebbinImpl::alleWerte(float* ziel) const
{
    for (int i = 0; i < paramZahl; ++i)
        ziel[i] = p(i);
}

void GrebbinImpl::setzeParam(int i, float v)
{
    if (i >= 0 && i < paramZahl)
        pSetzen(i, v);
}

bool GrebbinImpl::leseParam(int i, float* aus)
{
    if (i < 0 || i >= paramZahl || aus == nullptr)
        return false;
    *aus = p(i);
    return true;
}

int GrebbinImpl::paramArt(int i)
{
    if (i < 430)
        return zeile(i).art;
    return i == 430 ? 0 : 1;
}

// Keeps the queue sorted by offset while inserting from the back. Equal offsets stay in order of
// arrival: into 0, 64, 64 a new 64 goes last, a new 32 moves both 64s up. Events beyond the
// queue's capacity are dropped.
void GrebbinImpl::ereignis(const vyxquib::NotenEreignis& e, int versatz)
{
    if (eingangZahl >= int(eingaenge.size()))
        return;
    int k = eingangZahl;
    while (k > 0 && eingaenge[size_t(k - 1)].versatz > versatz)
    {
        eingaenge[size_t(k)] = eingaenge[size_t(k - 1)];
        --k;
    }
    eingaenge[size_t(k)] = { e, versatz };
    ++eingangZahl;
}

void GrebbinImpl::allesAus()
{
    // Also called from page threads: the queue itself is emptied by the next block.
    ausAnfrage.store(true);
}

void GrebbinImpl::setzeTransport(double bpm, bool l)
{
    hostTempo.store(bpm, std::memory_order_relaxed);
    hostLaeuft.store(l, std::memory_order_relaxed);
}

// The slot keeps a plain pointer and takes no ownership, so the sample must outlive its stay
// there. For slots 0, 5, 10 and 15 the analysis runs in the calling thread and allocates, which
// makes this no call for the audio thread. A null sample clears the slot and its analysis.
void GrebbinImpl::setzeSample(int fach, const SampleDaten* d)
{
    if (fach < 0 || fach >= 20)
        return;
    slots[fach].store(d);
    if (fach % 5 != 0)
        return;
    analysen[fach / 5].store(std::shared_ptr<const SampleAnalyse>(analysieren(d)));
}

void GrebbinImpl::setzeSkala(int grundton, const float* cent, int anzahl)
{
    double w[72];
    int n = 0;
    // Non-finite entries are left out, and at most the first 72 inputs are looked at.
    for (int i = 0; i < std::min(anzahl, 72) && cent != nullptr; ++i)
        if (std::isfinite(cent[i]))
            w[n++] = cent[i];
    int von = 0;
    // A leading 0 is skipped because step 0 is stored below anyway; lists with and without it give
    // the same scale.
    if (n > 1 && w[0] == 0.0)
        von = 1;
    // Without a positive last value there is no period, so the scale is switched off.
    if (n - von <= 0 || !(w[n - 1] > 0.0))
    {
        skalaAn = 0;
        return;
    }
    // The last value is the period, not a step: 0, 200, 400, 500, 700, 900, 1100, 1200 gives
    // period 1200 and seven steps, 0 to 1100.
    periode = w[n - 1];
    skalaStufen[0] = 0.0;
    skalaZahl = 1;
    for (int i = von; i < n - 1; ++i)
        skalaStufen[skalaZahl++] = w[i];
    wurzel = double(grundton) * 100.0;
    skalaAn = 1;
}

void GrebbinImpl::setzeNotenBend(double h)
{
    bend.store(std::isfinite(h) ? std::clamp(h, -2.0, 2.0) : 0.0, std::memory_order_relaxed);
}

float GrebbinImpl::vorhoeren(int bereich, double ort)
{
    pSetzen(xHoerB, float(bereich));
    pSetzen(xHoerOrt, float(ort));
    // The counter rises after area and place are stored, so a new count marks a complete request,
    // and asking for the same place twice still shows as a change.
    const float n = p(xHoerN) + 1.0f;
    pSetzen(xHoerN, n);
    return n;
}

void GrebbinImpl::waehleStufe(int bereich, int stufe)
{
    if (bereich < 0 || bereich > 3)
        return;
    // A bad area is refused above, but a bad stage is pulled to 0..7.
    gewaehlt[bereich].store(std::clamp(stufe, 0, 7));
}

int GrebbinImpl::aktuelleStufe(int bereich)
{
    if (bereich < 0 || bereich > 3)
        return -1;
    return schnapp[bereich].stufe;
}

unsigned GrebbinImpl::setzeZufallsKeim(unsigned keim)
{
    // Zero is replaced by 1; the caller gets back the seed really requested.
    if (keim == 0)
        keim = 1;
    keimAnfrage.store(keim);
    return keim;
}

std::string GrebbinImpl::zustandText()
{
    std::string t = "grebbin1\nsel";
    for (auto& g : gewaehlt)
        t += " " + std::to_string(g.load());
    t += "\n";
    for (int i = 0; i < 20; ++i)
    {
        const SampleDaten* d = slots[i].load();
        // Slots without a sample or with an empty name get no line. Parameters are not part of
        // this text.
        if (d != nullptr && d->name != nullptr && d->name[0] != 0)
            t += "pfad " + std::to_string(i) + " " + d->name + "\n";
    }
    return t;
}

void GrebbinImpl::zustandLaden(const std::string& text)
{
    // Clearing first means a slot without a line ends up with no path. Just the paths are noted
    // here; the loaded samples in slots stay as they are.
    for (auto& s : pfade)
        s.clear();
    size_t a = 0;
    while (a <= text.size())
    {
        size_t e = text.find('\n', a);
        if (e == std::string::npos)
            e = text.size();
        const std::string z = text.substr(a, e - a);
        if (z.size() >= 4 && z.compare(0, 4, "sel ") == 0)
        {
            int v[4] = { 0, 0, 0, 0 };
            // Numbers that cannot be read stay 0, so "sel 3 5" selects 3, 5, 0, 0.
            if (std::sscanf(z.c_str() + 4, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) >= 1)
                for (int k = 0; k < 4; ++k)
                    gewaehlt[k].store(std::clamp(v[k], 0, 7));
        }
        else if (z.size() > 5 && z.compare(0, 5, "pfad ") == 0)
        {
            char* ende = nullptr;
            const long fach = std::strtol(z.c_str() + 5, &ende, 10);
            const size_t nach = size_t(ende - z.c_str());
            // The name is everything after the blank behind the number, so it may contain blanks
            // itself: "pfad 5 a b.wav" puts "a b.wav" into slot 5.
            const size_t blank = z.find(' ', std::max<size_t>(nach, 5));
            if (ende != z.c_str() + 5 && fach >= 0 && fach < 20 && blank != std::string::npos)
                pfade[size_t(fach)] = z.substr(blank + 1);
        }
        if (e == text.size())
            break;
        a = e + 1;
    }
}

// The buffer is allocated at the first switch-on and then kept, so protokollieren never has to
// allocate. Both directions reset the count and return the old one; rows must therefore be fetched
// with protokollLesen before switching off.
int GrebbinImpl::protokollSchalten(bool an)
{
    if (an && !protokoll)
        protokoll = std::make_unique<double[]>(size_t(protokollMax) * 9);
    protokollAn.store(an && protokoll != nullptr);
    return protokollZahl.exchange(0);
}

int GrebbinImpl::protokollLesen(double* ziel, int anzahlWerte)
{
    if (ziel == nullptr || !protokoll)
        return 0;
    // Capacity counts single values, and whole rows of nine are copied: room for 100 values takes
    // 11 rows.
    const int k = std::min({ anzahlWerte / 9, protokollZahl.load(), protokollMax });
    std::copy(protokoll.get(), protokoll.get() + size_t(k) * 9, ziel);
    return k;
}

void GrebbinImpl::protokollieren(int64_t tick, int zone, int art, double a, double b, double c, double d, double e)
{
    if (!protokollAn.load(std::memory_order_relaxed))
        return;
    const int n = protokollZahl.load(std::memory_order_relaxed);
    if (n >= protokollMax)
        return;
    double* r = protokoll.get() + size_t(n) * 9;
    r[0] = double(tick);
    r[1] = zone;
    r[2] = art;
    r[3] = a;
    r[4] = b;
    r[5] = c;
    r[6] = d;
    r[7] = e;
    r[8] = double(jetzt);
    // Raised with release ordering after the row is filled, so a reader that sees the new count
    // finds the row complete.
    protokollZahl.store(n + 1, std::memory_order_release);
}

// Fills 12 head values and four zone blocks of b values each, 72 fixed ones followed by n waveform
// points. At the minimum of 300 floats b is 72 and no waveform fits; b stops at 472, which gives
// 400 points and 1900 floats in all.
int GrebbinImpl::anzeige(float* aus, int kap)
{
    if (aus == nullptr || kap < 300)
        return 0;
    const int b = std::min((kap - 12) / 4, 472);
    const int n = b - 72;
    const int gesamt = 12 + 4 * b;
    std::fill(aus, aus + gesamt, 0.0f);
    aus[0] = 1.0f;
    aus[1] = uhrLaeuft.load() ? 1.0f : 0.0f;
    aus[2] = float(schnappTakt);
    aus[3] = float(schnappMod);
    aus[4] = float(n);
    aus[5] = 32.0f;
    aus[6] = float(hostTempo.load(std::memory_order_relaxed));
    aus[7] = float(schnappSchritt);
    const bool nurA = einzel.load();
    for (int z = 0; z < 4; ++z)
    {
        float* o = aus + 12 + z * b;
        int q = -1;
        auto spielbar = [&](int zz) {
            const SampleDaten* d = slots[zz * 5].load();
            return d != nullptr;
        };
        // q is the zone whose main sample is shown. A zone without one borrows the first zone that
        // has one, unless einzel is set: then zone 0 alone can show a sample, its own.
        if (nurA)
            q = (z == 0 && spielbar(0)) ? 0 : -1;
        else if (spielbar(z))
            q = z;
        else
            for (int k = 0; k < 4 && q < 0; ++k)
                if (spielbar(k))
                    q = k;
        const Schnapp& s = schnapp[z];
        o[0] = q >= 0 ? 1.0f : 0.0f;
        if (q >= 0)
            o[1] = float(double(slots[q * 5].load()->frames) / 48000.0);
        o[2] = float(q >= 0 ? s.kopf : -1.0);
        o[3] = float(s.stufe1);
        o[4] = float(s.puls);
        o[6] = float(s.treffer);
        for (int k = 0; k < 5; ++k)
            o[7 + k] = float(s.letzter[k]);
        o[12] = float(s.pulse);
        o[13] = s.stumm ? 1.0f : 0.0f;
        o[14] = s.wolke ? 1.0f : 0.0f;
        int maske = 0;
        // One bit per further slot of the zone itself, not of the borrowed one: the first and
        // third filled give 5.
        for (int k = 0; k < 4; ++k)
            if (slots[z * 5 + 1 + k].load() != nullptr)
                maske |= 1 << k;
        o[15] = float(maske);
        // The shared pointer keeps this analysis alive while it is read, even if setzeSample
        // replaces it meanwhile. Without one, the remaining values keep the zeros filled in above.
        const std::shared_ptr<const SampleAnalyse> a = q >= 0 ? analysen[q].load() : nullptr;
        if (a == nullptr)
            continue;
        const int c = int(a->einsaetze.size());
        o[5] = float(c);
        for (int k = 0; k < 24; ++k)
            o[16 + k] = float(a->autoOrte[k / 8][k % 8]);
        for (int k = 0; k < std::min(c, 32); ++k)
        {
            // More than 32 onsets are thinned evenly, so 64 show every second one; o[5] still
            // carries the full count.
            const int idx = c <= 32 ? k : int(int64_t(k) * c / 32);
            const double f = double(a->einsaetze[size_t(idx)]) * a->hopMs / std::max(a->laengeMs, 1e-9);
            o[40 + k] = float(std::floor(f * 10000.0 + 0.5) / 10000.0);
        }
        const int sPunkte = int(a->uebersicht.size());
        const int m = std::min(sPunkte, n);
        for (int k = 0; k < m; ++k)
        {
            // Takes the peak of each range so that short spikes survive the reduction: 400 points
            // on 100 combine four each. With n = 0 the loop does not run, which also avoids
            // dividing by m = 0.
            const int von = int(int64_t(k) * sPunkte / m);
            const int bis = std::max(von + 1, int(int64_t(k + 1) * sPunkte / m));
            float g = 0.0f;
            for (int i = von; i < bis && i < sPunkte; ++i)
                g = std::max(g, a->uebersicht[size_t(i)]);
            o[72 + k] = g;
        }
    }
    return gesamt;
}

} // namespace grebbin
