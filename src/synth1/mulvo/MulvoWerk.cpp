// mulvo's work object: the core with its zone map, output stage, snapshots, drift, freeze.
#include "MulvoImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vyxquib
{
namespace mulvo_faust
{
// Joins the open groups and the label to a path: with modular_csg and core on the stack, Damping
// becomes /modular_csg/core/Damping. The zone is filed under the path and under the bare label.
void MapUI::eintragen(const char* label, float* zone)
{
    std::string pfad = "/";
    for (const auto& s : stapel) pfad += s + "/";
    const std::string l = label ? label : "";
    pfad += l;
    pfade.push_back({pfad, zone});
    labels.push_back({l, zone});
}

// Full paths go before bare labels, and the first entry registered wins when a name occurs twice.
// Returns null when nothing matches.
float* MapUI::zoneSuchen(const std::string& name) const
{
    for (const auto& e : pfade)
        if (e.name == name) return e.zone;
    for (const auto& e : labels)
        if (e.name == name) return e.zone;
    return nullptr;
}
} // namespace mulvo_faust

namespace
{
// The core's class tables are shared by all instances, so they are filled once even when several
// are created at the same time.
std::once_flag kernTabellen;
constexpr double halbPi = 1.5707963267948966;
} // namespace

// Picks eight random targets once per period and lets the current values glide towards them. A
// non-finite rate counts as 0.2 Hz, a non-finite depth as 0, which lets the drift die away.
void CspuDrift::schritt(float rate, float tiefe, int n)
{
    zaehler += n;
    const float r = std::isfinite(rate) ? std::max(rate, 0.01f) : 0.2f;
    const float t = std::isfinite(tiefe) ? tiefe : 0.0f;
    // At 48 kHz a rate of 5 Hz gives 9600 samples. The upper limit of 240000 is reached at about
    // 0.2 Hz, so slower rates drift no slower than that.
    int64_t periode = (int64_t) (48000.0f / r);
    periode = std::clamp<int64_t>(periode, 240, 240000);
    if (zaehler >= periode)
    {
        zaehler = 0;
        for (int j = 0; j < 8; ++j)
        {
            // A linear congruential step. The upper 32 bits are used because the low ones repeat
            // quickly; read as signed and divided by 2^31 they lie in -1 to just under 1, then
            // scale with the depth.
            zustand = zustand * 6364136223846793005ULL + 1442695040888963407ULL;
            const int32_t oben = (int32_t) (uint32_t) (zustand >> 32);
            ziel[j] = (float) ((double) oben * (1.0 / 2147483648.0)) * t;
        }
    }
    // The decay follows the sample count, so the glide doesn't depend on the block size. For n =
    // 128 the values cover about 1.8 % of the remaining distance.
    const float f = std::exp(-(float) n / 7200.0f);
    for (int j = 0; j < 8; ++j) aktuell[j] += (ziel[j] - aktuell[j]) * (1.0f - f);
}

Steuerblock::Steuerblock()
{
    for (int c = 0; c < mulvoReglerZahl; ++c) werte[c].store(mulvoRegler[c].anfang);
}

// classInit has to run before the core computes, and buildUserInterface must have filled
// zonenKarte before zones are looked up. The history and loop buffers start zeroed.
MulvoWerk::MulvoWerk()
    : verlaufLinks(new float[verlaufGroesse]()), verlaufRechts(new float[verlaufGroesse]()),
      schleifeLinks(new float[schleifeGroesse]()), schleifeRechts(new float[schleifeGroesse]())
{
    for (auto& p : plaetze) p.store(nullptr);
    std::call_once(kernTabellen, [] { mulvo_faust::CoupledCSG::classInit(48000); });
    kern.instanceInit(48000);
    kern.buildUserInterface(&zonenKarte);
    for (int c = 0; c <= 20; ++c)
    {
        const std::string pfad = mulvoRegler[c].pfad;
        float* z = zonenKarte.zoneSuchen(pfad);
        const auto schnitt = pfad.rfind('/');
        // Falls back to the part after the last slash, for example Damping. If that fails too the
        // zone stays null and zonenSetzen skips it.
        if (!z && schnitt != std::string::npos) z = zonenKarte.zoneSuchen(pfad.substr(schnitt + 1));
        zonen[c] = z;
    }
    impulsZone = zonenKarte.zoneSuchen("/modular_csg/midi/MIDI_Impulse");
}

// The slots and the reserve own their snapshots.
MulvoWerk::~MulvoWerk()
{
    for (auto& p : plaetze) delete p.exchange(nullptr);
    delete vorrat.exchange(nullptr);
}

// Keeps one snapshot allocated ahead, so that platzHolen can fill a slot without allocating. Does
// nothing while a reserve exists or when every slot is taken. If another thread puts one there
// first, the exchange fails and the new object is deleted.
void MulvoWerk::vorratAuffuellen()
{
    bool alleDa = true;
    for (auto& p : plaetze)
        if (!p.load(std::memory_order_acquire)) alleDa = false;
    if (alleDa || vorrat.load(std::memory_order_acquire)) return;
    auto* neu = new Momentaufnahme();
    Momentaufnahme* erwartet = nullptr;
    if (!vorrat.compare_exchange_strong(erwartet, neu, std::memory_order_acq_rel)) delete neu;
}

// Dropping the fill count means a new freeze needs 96000 fresh samples. The write position may
// stay, since the fill count alone tells how many samples behind it are valid.
void MulvoWerk::frierenBeenden(bool verlaufLeeren)
{
    frierAktiv = 0;
    frierMischung = 0.0f;
    schleifenLaenge = 0;
    schleifenPos = 0;
    verlaufFuellung = 0;
    if (verlaufLeeren) verlaufSchreiben = 0;
}

void MulvoWerk::zuruecksetzen()
{
    kern.instanceClear();
    impulsRest = 0;
    frierenBeenden(true);
    resetAnstehend = 0;
    stumm = 0;
    laufPegel = 0.0;
    // Taking over the current count keeps verarbeiten from carrying out an earlier reset request
    // once more. The output level is set directly and so doesn't glide in.
    resetGesehen = steuer.resetZahl.load();
    ausgangsPegel = dbZuFaktor(steuer.ausgangDb.load());
    zonenSetzen(128);
}

// Reads 128 samples from each pointer, whatever the block size. Non-finite samples become 0 so
// that they can't lodge in the core's feedback state.
void MulvoWerk::eingangSetzen(const float* links, const float* rechts)
{
    for (int i = 0; i < 128; ++i)
    {
        const float l = links[i], r = rechts[i];
        kernEinL[i] = std::isfinite(l) ? std::clamp(l, -8.0f, 8.0f) : 0.0f;
        kernEinR[i] = std::isfinite(r) ? std::clamp(r, -8.0f, 8.0f) : 0.0f;
    }
}

// Pitch is a factor relative to key 60: key 72 gives 2, key 48 gives 0.5. The impulse grows with
// the strength up to 1.5 at 127, and strength 0 counts as a release.
void MulvoWerk::note(int taste, int staerke)
{
    if (taste < 0 || taste > 127) return;
    if (staerke > 0)
    {
        // A key struck again while held is counted once, yet it gets a new stamp and a new
        // impulse.
        if (!gehalten[taste])
        {
            gehalten[taste] = 1;
            ++gehaltenZahl;
        }
        stempel[taste] = ++stempelZaehler;
        steuer.tonhoehe.store((float) std::pow(2.0, (taste - 60) / 12.0));
        steuer.impulsAnstehend.store((float) staerke / 127.0f * 1.5f);
        if (steuer.modus.load() == 1) steuer.laeuft.store(1);
        return;
    }
    // A release without a press is ignored, otherwise gehaltenZahl would fall below the real
    // number of keys.
    if (!gehalten[taste]) return;
    gehalten[taste] = 0;
    --gehaltenZahl;
    // The most recently struck key still held takes over the pitch, without a new impulse. With
    // 60, 64 and 67 struck in that order, releasing 67 returns to 64.
    if (gehaltenZahl > 0)
    {
        int beste = -1;
        for (int k = 0; k < 128; ++k)
            if (gehalten[k] && (beste < 0 || stempel[k] > stempel[beste])) beste = k;
        if (beste >= 0) steuer.tonhoehe.store((float) std::pow(2.0, (beste - 60) / 12.0));
    }
    else
    {
        gehaltenZahl = 0;
        if (steuer.modus.load() == 1) steuer.laeuft.store(0);
    }
}

// Returns the slot's snapshot or puts a new one there; mitZustand has no effect on a snapshot that
// already exists.
Momentaufnahme* MulvoWerk::platzHolen(int k, bool mitZustand)
{
    if (k < 0 || k >= plaetzeZahl) return nullptr;
    Momentaufnahme* p = plaetze[k].load(std::memory_order_acquire);
    if (p) return p;
    Momentaufnahme* neu = vorrat.exchange(nullptr, std::memory_order_acq_rel);
    if (!neu) neu = new Momentaufnahme();   // no slot made ahead: the first store allocates
    // The object is marked empty before it is published, so speichernUndAbrufen won't recall it
    // until it has been filled.
    neu->belegt = 0;
    std::memset(neu->werte, 0, sizeof(neu->werte));
    neu->mitZustand = mitZustand ? 1 : 0;
    Momentaufnahme* erwartet = nullptr;
    // The exchange publishes the prepared fields to threads that load with acquire. When another
    // thread was quicker, erwartet holds its snapshot and that one is returned.
    if (plaetze[k].compare_exchange_strong(erwartet, neu, std::memory_order_acq_rel)) return neu;
    delete neu;
    return erwartet;
}

// A later request replaces a pending one, since the mask is stored and not combined.
void MulvoWerk::abrufAnfragen(int k)
{
    if (k < 0 || k >= plaetzeZahl) return;
    if (platzMaske.load() & (1u << k)) abrufAnfrage.store(1u << k);
    else if (fehlgriffe) fehlgriffe->fetch_add(1);
}

// Runs at the start of verarbeiten, before the core computes. Saving comes first, so a slot asked
// to save and recall in the same call recalls what was just saved.
void MulvoWerk::speichernUndAbrufen()
{
    const uint32_t sichern = sichernAnfrage.exchange(0);
    for (int k = 0; k < plaetzeZahl; ++k)
    {
        if (!(sichern & (1u << k))) continue;
        Momentaufnahme* p = plaetze[k].load(std::memory_order_acquire);
        if (!p) continue;
        p->kern = kern;
        for (int c = 0; c < mulvoReglerZahl; ++c) p->werte[c] = steuer.werte[c].load();
        p->belegt = 1;
        p->mitZustand = 1;
    }
    const uint32_t abruf = abrufAnfrage.exchange(0);
    // Goes from the highest slot down and stops at the first filled one; other requests in the
    // mask are dropped.
    for (int k = plaetzeZahl - 1; k >= 0; --k)
    {
        if (!(abruf & (1u << k))) continue;
        Momentaufnahme* p = plaetze[k].load(std::memory_order_acquire);
        if (!p || !p->belegt) continue;
        // Without a saved state only the control values change and the core sounds on. The
        // assignment writes into the same object, so the zone pointers stay valid.
        if (p->mitZustand) kern = p->kern;
        for (int c = 0; c < mulvoReglerZahl; ++c)
        {
            // Values loaded from a state text were held in range already; keep them so.
            const MulvoRegler& r = mulvoRegler[c];
            float v = std::isfinite(p->werte[c]) ? p->werte[c] : r.anfang;
            if (c >= 8 && c <= 15) v = std::round(v);
            steuer.werte[c].store(std::clamp(v, r.min, r.max));
        }
        steuer.eingefroren.store(steuer.werte[24].load() > 0.5f ? 1 : 0);
        frierenBeenden(false);
        zuletztAbgerufen.store(k + 1);
        abrufZahl.fetch_add(1);
        break;
    }
}

// Writes the controls into the core, in the order unit conversion, drift, pitch. While frozen the
// drift stands still but its last offsets still apply.
void MulvoWerk::zonenSetzen(int n)
{
    const bool driftAn = steuer.werte[21].load() > 0.5f;
    if (driftAn && !steuer.eingefroren.load()) drift.schritt(steuer.werte[22].load(), steuer.werte[23].load(), n);
    for (int c = 0; c <= 20; ++c)
    {
        if (!zonen[c]) continue;
        float v = steuer.werte[c].load();
        // Control 17 is in dB and the core gets a factor; -69 dB and below is full silence.
        if (c == 17) v = v <= -69.0f ? 0.0f : std::pow(10.0f, v / 20.0f);
        if (driftAn)
        {
            float versatz = 0.0f;
            bool hat = true;
            // The factors scale the drift to each control's range: a drift value of 0.4 moves
            // control 2 by 32, from 314 to 346. Other controls don't drift.
            switch (c)
            {
                case 0: versatz = drift.aktuell[0] * 0.3f; break;
                case 1: versatz = drift.aktuell[1] * 0.2f; break;
                case 2: versatz = drift.aktuell[2] * 80.0f; break;
                case 3: versatz = drift.aktuell[3] * 30.0f; break;
                case 4: versatz = drift.aktuell[4] * 0.25f; break;
                case 7: versatz = drift.aktuell[5] * 0.35f; break;
                default: hat = false; break;
            }
            if (hat) v = std::clamp(v + versatz, mulvoRegler[c].min, mulvoRegler[c].max);
        }
        // Pitch comes after the range limit, so it may leave the table range: 314 at key 72
        // becomes 628, although the control ends at 400.
        if (c == 2 && steuer.tonFolgen.load())
        {
            const float t = steuer.tonhoehe.load();
            v = std::clamp(v * (std::isfinite(t) ? t : 1.0f), 0.0f, 20000.0f);
        }
        *zonen[c] = v;
    }
    if (impulsZone)
    {
        // The exchange takes a pending impulse exactly once. It is then held for 128 samples,
        // which is one full block or two blocks of 64, before the zone returns to 0.
        const float i = steuer.impulsAnstehend.exchange(0.0f);
        if (i != 0.0f)
        {
            // A NaN counts as a new impulse too, but never reaches the core as one.
            impulsWert = std::isfinite(i) ? std::clamp(i, 0.0f, 2.0f) : 0.0f;
            impulsRest = 128;
        }
        *impulsZone = impulsRest > 0 ? impulsWert : 0.0f;
        impulsRest = std::max(impulsRest - n, 0);
    }
}

// Builds a seamless loop from the history. With b = 96000 the overlap x is 14400 and the loop
// 81600 long; its start is blended with the last x samples, which follow directly on the loop's
// end, so the jump back continues the signal.
void MulvoWerk::einfrieren()
{
    const int64_t b = std::min<int64_t>(verlaufFuellung, verlaufGroesse);
    // Below two seconds of history nothing starts; schleifeMischen tries again with each block
    // while the freeze stays on.
    if (b < 96000) return;
    const int64_t x = std::min<int64_t>(b / 4, 14400);
    const int64_t laenge = b - x;
    const int64_t s = (verlaufSchreiben - b + verlaufGroesse) % verlaufGroesse;
    for (int64_t i = 0; i < laenge; ++i)
    {
        const int64_t h = (s + i) % verlaufGroesse;
        schleifeLinks[i] = verlaufLinks[h];
        schleifeRechts[i] = verlaufRechts[h];
    }
    for (int64_t i = 0; i < x; ++i)
    {
        // Cosine and sine keep the power even across the blend of two unrelated signals.
        const double t = (double) i * halbPi / (double) x;
        const int64_t h = (s + b - x + i) % verlaufGroesse;
        const float c = (float) std::cos(t), sn = (float) std::sin(t);
        schleifeLinks[i] = c * verlaufLinks[h] + sn * schleifeLinks[i];
        schleifeRechts[i] = c * verlaufRechts[h] + sn * schleifeRechts[i];
    }
    schleifenLaenge = (int32_t) laenge;
    schleifenPos = 0;
    frierAktiv = 1;
    frierMischung = 0.0f;
}

// The history records the core's output before the loop is mixed in, so a frozen sound never feeds
// back into it.
void MulvoWerk::schleifeMischen(int n)
{
    const bool fest = steuer.eingefroren.load() != 0;
    auto ende = [&] {
        frierAktiv = 0;
        frierMischung = 0.0f;
        schleifenLaenge = 0;
        schleifenPos = 0;
    };
    if (fest && !frierAktiv) einfrieren();
    if (!fest && frierAktiv && frierMischung <= 0.0f) ende();
    for (int i = 0; i < n; ++i)
    {
        verlaufLinks[verlaufSchreiben] = kernAusL[i];
        verlaufRechts[verlaufSchreiben] = kernAusR[i];
        if (++verlaufSchreiben >= verlaufGroesse) verlaufSchreiben = 0;
        if (verlaufFuellung < verlaufGroesse) ++verlaufFuellung;
        if (!frierAktiv || schleifenLaenge <= 0) continue;
        // A full fade takes 1440 samples, 30 ms at 48 kHz.
        const float schritt = 1.0f / 1440.0f;
        if (fest) frierMischung = std::min(1.0f, frierMischung + schritt);
        else frierMischung = std::max(0.0f, frierMischung - schritt);
        if (frierMischung > 0.0f)
        {
            const float a = schleifeLinks[schleifenPos], b = schleifeRechts[schleifenPos];
            if (frierMischung >= 1.0f)
            {
                kernAusL[i] = a;
                kernAusR[i] = b;
            }
            else
            {
                const float s = std::sin(frierMischung * (float) halbPi), c = std::cos(frierMischung * (float) halbPi);
                kernAusL[i] = s * a + c * kernAusL[i];
                kernAusR[i] = s * b + c * kernAusR[i];
            }
            if (++schleifenPos >= schleifenLaenge) schleifenPos = 0;
        }
    }
    // The loop is dropped only after it has faded out, so the next freeze captures new history.
    if (frierAktiv && !fest && frierMischung <= 0.0f) ende();
}

// Works in pieces of at most 128 samples, the size of the core's buffers. For each piece it
// handles resets, runs the core, mixes the loop and then applies the output and run levels.
void MulvoWerk::verarbeiten(double* links, double* rechts, int n)
{
    speichernUndAbrufen();
    float* ein[2] = {kernEinL, kernEinR};
    float* aus[2] = {kernAusL, kernAusR};
    double spL = 0.0, spR = 0.0;
    int pos = 0;
    while (pos < n)
    {
        const int stueck = std::min(128, n - pos);
        const uint32_t rz = steuer.resetZahl.load();
        if (rz != resetGesehen)
        {
            resetGesehen = rz;
            resetAnstehend = 1;
            sperrProben = 0;
        }
        if (sperrProben > 0) sperrProben -= stueck;
        // A reset waits until the run level has faded to exactly 0, so clearing the core makes no
        // click, and until the lock time after a fault has passed.
        if (resetAnstehend && laufPegel == 0.0 && sperrProben <= 0)
        {
            kern.instanceClear();
            impulsRest = 0;
            frierenBeenden(true);
            resetAnstehend = 0;
            stumm = 0;
        }
        if (!stumm)
        {
            zonenSetzen(stueck);
            kern.compute(stueck, ein, aus);
            schleifeMischen(stueck);
            for (int i = 0; i < stueck; ++i)
            {
                stereo[2 * i] = kernAusL[i];
                stereo[2 * i + 1] = kernAusR[i];
            }
        }
        // After 240000 samples without a fault, 5 s, the lock time returns to its shortest value.
        if (!stumm && rueckfallSekunden > 0.05)
        {
            ruhigProben += stueck;
            if (ruhigProben >= 240000)
            {
                rueckfallSekunden = 0.05;
                ruhigProben = 0;
            }
        }
        double ziel = (steuer.laeuft.load() && !resetAnstehend && !stumm) ? 1.0 : 0.0;
        float db = steuer.ausgangDb.load();
        if (!std::isfinite(db)) db = -70.0f;
        const double g = std::pow(10.0, std::clamp((double) db, -70.0, 6.0) / 20.0);
        const double glatt = 1.0 - std::exp(-1.0 / 480.0);
        for (int i = 0; i < stueck; ++i)
        {
            const double d = ziel - laufPegel;
            // The run level moves in a straight line, 960 samples or 20 ms for a full fade. It
            // lands exactly on the target, which the reset's comparison with 0.0 relies on.
            if (std::fabs(d) <= 1.0 / 960.0) laufPegel = ziel;
            else laufPegel += d > 0 ? 1.0 / 960.0 : -1.0 / 960.0;
            if (std::fabs(laufPegel - ziel) < 1e-12) laufPegel = ziel;
            ausgangsPegel += (g - ausgangsPegel) * glatt;
            double l = 0.0, r = 0.0;
            if (!stumm)
            {
                l = (double) stereo[2 * i] * ausgangsPegel * laufPegel;
                r = (double) stereo[2 * i + 1] * ausgangsPegel * laufPegel;
            }
            // The first broken sample mutes the rest, asks for a reset and sets a lock time. That
            // time doubles with repeated faults, 0.05 s, 0.1 s, 0.2 s and so on up to 2 s.
            if (!std::isfinite(l) || !std::isfinite(r))
            {
                l = r = 0.0;
                ziel = 0.0;
                if (!stumm)
                {
                    resetAnstehend = 1;
                    stumm = 1;
                    fehlerZahl.fetch_add(1);
                    sperrProben = (int64_t) (rueckfallSekunden * 48000.0);
                    rueckfallSekunden = std::min(2.0 * rueckfallSekunden, 2.0);
                    ruhigProben = 0;
                }
            }
            // This limit must follow the finite test, as clamp lets a NaN through.
            l = std::clamp(l, -1.0, 1.0);
            r = std::clamp(r, -1.0, 1.0);
            links[pos + i] = l;
            rechts[pos + i] = r;
            spL = std::max(spL, std::fabs(l));
            spR = std::max(spR, std::fabs(r));
        }
        pos += stueck;
    }
    spitzeLinks.store((float) spL);
    spitzeRechts.store((float) spR);
}

} // namespace vyxquib
