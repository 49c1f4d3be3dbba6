// The audio-thread side of the engine: taking over published material, the loop in step
// with the transport, four keyboard voices (snapped to the leader's scale when following),
// per-note bend and the crossfade from old to new material. Nothing here locks or allocates.
#include <algorithm>
#include <cmath>
#include "modul/DenormalSperre.h"
#include "Yorvald.h"

namespace yorvald
{

// Returns null for the empty marker 255 and for a slot with fewer than two samples, so callers
// need one check before they read channel data.
const SpektralErgebnis* Yorvald::material(int platz) const
{
    if (platz < 0 || platz > 3) return nullptr;
    const auto& m = plaetze[platz];
    return (!m.kanaele.empty() && m.kanaele[0].size() >= 2) ? &m : nullptr;
}

// Queues the event until rechne applies it at its offset. The array is fixed to avoid allocation,
// so events beyond 64 are dropped. ereignisZahl is a plain int: this must not run at the same time
// as rechne.
void Yorvald::ereignis(const vyxquib::NotenEreignis& e, int offset)
{
    if (ereignisZahl < 64) ereignisse[ereignisZahl++] = { offset, e };
}

void Yorvald::allesAus()
{
    for (auto& s : stimmen) s.aktiv = false;
    ereignisZahl = 0;
    for (int v = 0; v < 4; ++v) bend.akt[v] = bend.ziel[v] = 0.0;
    bend.aktiv = false;
}

// Sets only the target; bendGlaetten moves the pitch there during rechne. Voices already released
// but still fading on this key are bent too.
void Yorvald::notenBend(int taste, double halbtoene)
{
    if (!std::isfinite(halbtoene)) return;
    const double h = std::clamp(halbtoene, -96.0, 96.0);
    for (int v = 0; v < 4; ++v)
        if (stimmen[v].aktiv && stimmen[v].taste == taste)
        {
            bend.ziel[v] = h;
            bend.aktiv = true;
        }
}

// Called once per sample while a bend is moving, but works on every 16th call. Each step covers
// 6.45 % of the remaining distance, so a bend of 2 semitones starts with 0.129 and the time
// constant is about 5 ms at 48 kHz.
void Yorvald::bendGlaetten()
{
    if (++bend.zaehler % 16 != 0) return;
    bool weiter = false;
    for (int v = 0; v < 4; ++v)
    {
        if (bend.akt[v] != bend.ziel[v])
        {
            // Below 0.0001 semitones the value jumps to the target. Only exact equality lets
            // bend.aktiv go off and the work stop.
            if (std::fabs(bend.ziel[v] - bend.akt[v]) >= 0.0001) bend.akt[v] += (bend.ziel[v] - bend.akt[v]) * 0.0645;
            else bend.akt[v] = bend.ziel[v];
            if (stimmen[v].aktiv)
                stimmen[v].rate = std::clamp(std::pow(2.0, bend.akt[v] / 12.0) * stimmen[v].basisRate, 0.125, 8.0);
        }
        weiter = weiter || bend.akt[v] != bend.ziel[v];
    }
    bend.aktiv = weiter;
}

// Type 0 releases the held voices of a key; other types start a note. Releases work without
// material, starts are ignored. A started voice keeps its old pegel, so a stolen one ramps on from
// its present level instead of jumping to zero.
void Yorvald::notenEreignis(const vyxquib::NotenEreignis& e, const SpektralErgebnis* neu)
{
    if (e.typ == 0)
    {
        for (auto& s : stimmen)
            if (s.aktiv && s.gehalten && s.taste == e.a)
            {
                s.gehalten = false;
                // 1/3840 per sample, an 80 ms fade from full level at 48 kHz; from half level it
                // takes 40 ms.
                s.abfall = 0.00026041668f;
            }
        return;
    }
    if (!neu) return;
    int v = -1;
    for (int i = 0; i < 4 && v < 0; ++i)
        if (!stimmen[i].aktiv) v = i;
    // With no free voice the quietest is taken, the lowest index on a tie.
    if (v < 0)
    {
        v = 0;
        for (int i = 1; i < 4; ++i)
            if (stimmen[i].pegel < stimmen[v].pegel) v = i;
    }
    const double wertBend = std::isfinite(e.wert) ? e.wert : 0.0;
    // Distance from the root in cents: key 67 over root 60 gives 700.
    double u = (wertBend + e.a - wert(p::c_root)) * 100.0;
    const int k = (int) wert(p::c_n);
    if (wert(p::follow) >= 0.5f && wert(p::c_on) >= 0.5f && k > 0)
    {
        const double P = std::max((double) wert(p::c_period), 1.0);
        // floor keeps the remainder positive below the root: u = -100 with period 1200 gives o =
        // -1 and r = 1100.
        const double o = std::floor(u / P);
        const double r = u - o * P;
        // Candidates in order c_c0 .. c_c(k-1), then the period: the first of equal distances wins.
        double sieger = wert(p::c_c0), d0 = std::fabs(sieger - r);
        for (int i = 1; i < k && i < 32; ++i)
        {
            const double c = wert(p::c_c0 + i);
            if (std::fabs(c - r) < d0) { d0 = std::fabs(c - r); sieger = c; }
        }
        // The period stands for the root one period higher. With steps 0, 400 and 700, r = 1180 is
        // 480 from 700 but 20 from 1200, so it snaps upwards.
        if (std::fabs(P - r) < d0) sieger = P;
        u = o * P + sieger;
    }
    auto& s = stimmen[v];
    // 1200 cents double the speed, limited to three octaves either way. basisRate keeps the unbent
    // value, so repeated bends do not add up.
    s.rate = s.basisRate = std::clamp(std::pow(2.0, u / 1200.0), 0.125, 8.0);
    bend.akt[v] = bend.ziel[v] = 0.0;
    s.aktiv = s.gehalten = true;
    s.taste = e.a;
    s.pos = 0.0;
    s.anschlag = (float) std::pow(e.b / 127.0, 0.7);
    s.abfall = 0.0f;
}

// Takes over new material first, then applies a transport start, then renders sample by sample
// with the events at their offsets. The worker does not write to the slots named as playing or
// fading, so the pointers fetched here hold for the whole block.
void Yorvald::rechne(float* links, float* rechts, int n)
{
    vyxquib::DenormalSperre sperreDenormal;
    // Clearing wins over a pending result. With no material left, the voices are switched off in
    // the loop below.
    if (leerenMerker.exchange(false))
    {
        platzWort.store(0xFFFFFFu);
        aktPlatz = vorPlatz = 255;
        blendLaenge = 0;
    }
    else
    {
        uint32_t w = platzWort.load(std::memory_order_acquire);
        while (((w >> 16) & 0xFF) != 0xFF)
        {
            // Pending becomes playing, and playing becomes fading: 0x020100 turns into 0xFF0002,
            // which frees slot 1. If the worker changed the word meanwhile, the loop tries again
            // with the new value.
            const uint32_t neu = ((w >> 16) & 0xFF) | ((w & 0xFF) << 8) | 0xFF0000u;
            if (platzWort.compare_exchange_weak(w, neu, std::memory_order_acq_rel))
            {
                vorPlatz = (int) (w & 0xFF);
                aktPlatz = (int) ((w >> 16) & 0xFF);
                blendPos = 0;
                blendLaenge = std::max(1, (int) (wert(p::crossfade) * 0.001f * 48000.0f));
                // With nothing played before, there is nothing to fade from.
                if ((w & 0xFF) == 0xFF) blendLaenge = 0;
                break;
            }
        }
        aktPlatz = (int) (platzWort.load(std::memory_order_acquire) & 0xFF);
        if (blendLaenge == 0) vorPlatz = 255;
    }
    if (startMerker.exchange(false)) schleifenPos = 0;

    const SpektralErgebnis* neu = aktPlatz != 255 ? material(aktPlatz) : nullptr;
    const SpektralErgebnis* alt = (vorPlatz != 255 && blendLaenge >= 1) ? material(vorPlatz) : nullptr;
    const int64_t len = neu ? (int64_t) neu->kanaele[0].size() : 0;
    const float* nL = neu ? neu->kanaele[0].data() : nullptr;
    const float* nR = neu ? neu->kanaele[neu->kanaele.size() >= 2 ? 1 : 0].data() : nullptr;
    const int64_t altLen = alt ? (int64_t) alt->kanaele[0].size() : 0;
    const float* aL = alt ? alt->kanaele[0].data() : nullptr;
    const float* aR = alt ? alt->kanaele[alt->kanaele.size() >= 2 ? 1 : 0].data() : nullptr;

    // Insertion sort: stable and without the temporary buffer std::stable_sort may allocate.
    for (int i = 1; i < ereignisZahl; ++i)
        for (int j = i; j > 0 && ereignisse[j - 1].offset > ereignisse[j].offset; --j) std::swap(ereignisse[j - 1], ereignisse[j]);
    const float mix = wert(p::mix);
    const bool schleife = neu && wert(p::mode) >= 0.5f && (laeuft.load() || wert(p::audition) >= 0.5f);
    int naechstes = 0;
    for (int m = 0; m < n; ++m)
    {
        while (naechstes < ereignisZahl && ereignisse[naechstes].offset <= m) notenEreignis(ereignisse[naechstes++].e, neu);
        if (bend.aktiv) bendGlaetten();
        double L = 0.0, R = 0.0;
        bool stimmeAktiv = false;
        for (const auto& s : stimmen) stimmeAktiv = stimmeAktiv || s.aktiv;
        // The loop is heard only while no voice sounds, release included. schleifenPos stands
        // still meanwhile, so the loop resumes where it stopped.
        if (schleife && !stimmeAktiv)
        {
            double D = 1.0;
            if (alt)
            {
                // Linear fade: at 480 of 1920 samples the new material has 0.25 and the old 0.75.
                // Each wraps at its own length, as the two may differ.
                D = std::min((double) blendPos / blendLaenge, 1.0);
                const int64_t i = schleifenPos % altLen;
                L += (1.0 - D) * aL[i] * mix;
                R += (1.0 - D) * aR[i] * mix;
            }
            const int64_t i = schleifenPos % len;
            L += D * nL[i] * mix;
            R += D * nR[i] * mix;
            if (alt && ++blendPos >= blendLaenge)
            {
                alt = nullptr;
                blendLaenge = 0;
            }
            ++schleifenPos;
        }
        else
        {
            // The fade also counts on while the loop is silent, so the old material expires.
            // Voices play only the new one.
            if (alt && ++blendPos >= blendLaenge)
            {
                alt = nullptr;
                blendLaenge = 0;
            }
            if (!neu)
                for (auto& s : stimmen) s.aktiv = false;
            else
                for (auto& s : stimmen)
                {
                    if (!s.aktiv) continue;
                    // New material may be shorter than the one the voice started in, so the
                    // position is wrapped again before use.
                    double pos = std::fmod(s.pos, (double) len);
                    if (pos < 0) pos += (double) len;
                    const int64_t i = std::min((int64_t) pos, len - 1);
                    // The neighbour of the last sample is the first, so interpolation runs across
                    // the seam: at 99.25 of 100 samples, 0.75 of the last plus 0.25 of the first.
                    const int64_t j = i + 1 >= len ? 0 : i + 1;
                    const double f = pos - (double) i;
                    const double g = (double) s.pegel * s.anschlag * mix;
                    L += (nL[j] * f + nL[i] * (1.0 - f)) * g;
                    R += (nR[j] * f + nR[i] * (1.0 - f)) * g;
                    s.pos = pos + s.rate;
                    if (s.pos >= (double) len) s.pos -= (double) len;
                    if (!s.gehalten)
                    {
                        s.pegel -= s.abfall;
                        if (s.pegel <= 0.0f)
                        {
                            s.pegel = 0.0f;
                            s.aktiv = false;
                        }
                    }
                    else if (s.pegel < 1.0f)
                        s.pegel = std::min(s.pegel + 0.004166667f, 1.0f);
                }
        }
        links[m] = (float) std::clamp(L, -1.0, 1.0);
        rechts[m] = (float) std::clamp(R, -1.0, 1.0);
        // NaN passes through clamp because its comparisons are false, so it is replaced by silence
        // here; infinities are already limited.
        if (!std::isfinite(links[m])) links[m] = 0.0f;
        if (!std::isfinite(rechts[m])) rechts[m] = 0.0f;
    }
    while (naechstes < ereignisZahl) notenEreignis(ereignisse[naechstes++].e, neu);
    // Events with an offset at or beyond n were applied after the last sample, so none carries
    // over to the next block.
    ereignisZahl = 0;
    if (neu && len > 0) lauflage.store((float) (schleifenPos % len) / (float) len);
    bool aktiv = false;
    for (const auto& s : stimmen) aktiv = aktiv || s.aktiv;
    klingt.store(schleife || aktiv);
}

} // namespace yorvald
