/*
 * Turns timed note events and parameter changes into inputs of a struck-plate model and runs that
 * model one sample at a time. Parameter writes land in atomics with a dirty mask, which the render
 * call empties before each piece of at most 1024 samples. Note events wait in a queue sorted by
 * sample offset; each is applied before a sample is computed, and those left over stay queued for
 * the next piece. A strike reaches the model as a new counter value, while the gate only tells
 * whether a key is held. Switching eco changes which of the pair's two models is rendered.
 */
#include "TavrikInstrument.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include "synth1/blech/BlechModell.h"
#include "modul/PresetText.h"

namespace vyxquib
{
namespace
{
#include "TavrikPresets.inc"

// A row number is also the parameter's bit in the dirty mask and its place in ziel and in a preset
// row, and rows 5 and 13 are addressed by number below, so the order of the table must not change
// on its own.
constexpr int paramZahl = 15;
// Also the last row, so loops that stop before it cover all other parameters.
constexpr int eco = 14;

const ParamInfo tavrikParameter[paramZahl] = {
    {"tune", "Tune", 40, 110, 70, 2, "Hz"},
    {"bloom", "Bloom", 0, 1, 0.6f, 1, "%"},
    {"hard", "Hardness", 0, 1, 0.5f, 1, "%"},
    {"decay", "Decay", 300, 60000, 8000, 5, "ms"},
    {"tone", "Tone", 0, 1, 0.7f, 1, "%"},
    {"spot", "Spot", 0, 1, 0.5f, 1, "%"},
    {"width", "Width", 0, 1, 0.6f, 1, "%"},
    {"mute", "Mute", 0, 1, 0, 1, "%"},
    {"vol", "Volume", -36, 6, 0, 1, "dB"},
    {"shape", "Shape", 0, 1, 0, 1, "%"},
    {"profile", "Profile", 0, 1, 0, 0.5f, "%"},
    {"roll", "Roll", 0, 1, 0, 1, "%"},
    {"rub", "Rub", 0, 1, 0, 1, "%"},
    {"vary", "Variation", 0, 1, 0, 1, "%"},
    {"eco", "Eco", 0, 1, 0, 1, ""},
};

// Model input of each parameter; -1 for the ones the engine keeps itself.
const int ziel[paramZahl] = {tune, bloom, hard, decay, tone, -1, width, mute, vol, shape, profile, roll, rub, -1, -1};

const PresetText& presets()
{
    // 15 stored values (eco last, unused), 14 reported: a preset leaves eco alone.
    static const PresetText tabelle(tavrikPresetText, tavrikParameter, paramZahl, paramZahl, paramZahl - 1);
    return tabelle;
}

struct SchlagEreignis
{
    // Samples from the start of the next piece to be rendered.
    int32_t versatz;
    uint8_t an;
    uint8_t taste;
    uint8_t staerke;
};

inline double klemme(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

class TavrikImpl final : public TavrikInstrument
{
public:
    TavrikImpl()
    {
        // Builds the static preset table now, so that no later call has to pay for its first use.
        presets();
        for (int i = 0; i < paramZahl; ++i) werte[i].store(tavrikParameter[i].standard);
        // Sets bits 0 to 14, one for each parameter, so the first render hands all defaults to the
        // model.
        schmutz.store(0x7FFFu);
    }

    const char* name() override { return "Vyx Tavrik"; }
    int paramAnzahl() override { return paramZahl; }
    // Callers pass valid indices; a stray one still lands on a real row.
    const ParamInfo* paramInfo(int i) override { return &tavrikParameter[std::clamp(i, 0, paramZahl - 1)]; }
    void vorbereiten(int) override {}

    void setzeParam(int i, float v) override
    {
        if (i < 0 || i >= paramZahl) return;
        const ParamInfo& p = tavrikParameter[i];
        // A NaN would pass through the clamp, as comparisons with it are false. Infinities also
        // become the default, not the nearer limit.
        if (!std::isfinite(v)) v = p.standard;
        v = std::clamp(v, p.min, p.max);
        // The value is stored before its bit is set. In the other order the render call could take
        // the bit, read the old value and miss the change.
        werte[i].exchange(v);
        schmutz.fetch_or(1u << i);
    }

    void ereignis(const NotenEreignis& e, int versatz) override
    {
        if (anzahl >= 256) return;
        // The mask keeps the key within 0 to 127, so it can index the table of held keys.
        SchlagEreignis neu{std::max(versatz, 0), (uint8_t) (e.typ != 0 ? 1 : 0), (uint8_t) (e.a & 0x7F), e.b};
        int k = anzahl;
        // Sorts from the back, and the strict comparison keeps events of equal offset in order of
        // arrival. With 10 and 40 queued, a new 10 goes between them.
        while (k > 0 && schlange[k - 1].versatz > neu.versatz)
        {
            schlange[k] = schlange[k - 1];
            --k;
        }
        schlange[k] = neu;
        ++anzahl;
    }

    void rechne(float* l, float* r, int n) override
    {
        // Offsets stay right across pieces because blockRechnen subtracts the length it rendered.
        // An event at 1500 in a block of 2048 is left at 476 after the first 1024 samples and
        // plays there in the second piece.
        for (int start = 0; start < n; start += 1024)
        {
            const int stueck = std::min(1024, n - start);
            parameterAnwenden();
            blockRechnen(l + start, r + start, stueck);
        }
    }

    void allesAus() override
    {
        // Only events, held keys and the gate are dropped here; the plates are silenced by
        // zuruecksetzen.
        anzahl = 0;
        std::memset(gehalten, 0, sizeof(gehalten));
        gehaltenZahl = 0;
        paar.setze(tor, 0);
    }

    int presetAnzahl() override { return presets().zeilen(); }
    const PresetInfo* presetInfo(int row) override { return presets().info(std::clamp(row, 0, presets().zeilen() - 1)); }
    void presetLaden(int row) override
    {
        if (row < 0 || row >= presets().zeilen()) return;
        const PresetInfo* p = presets().info(row);
        for (int i = 0; i < p->anzahl && i < paramZahl; ++i) setzeParam(i, p->werte[i]);
    }
    int paramIndex(const char* id) override
    {
        if (!id) return -1;
        for (int i = 0; i < paramZahl; ++i)
            if (std::strcmp(id, tavrikParameter[i].id) == 0) return i;
        return -1;
    }
    void zuruecksetzen() override
    {
        allesAus();
        paar.voll.leeren();
        paar.spar.leeren();
        paar.zaehlerNeu(0);
    }

private:
    void sendeModell(int i)
    {
        // Rows marked -1 are skipped, so callers may pass any row.
        if (ziel[i] >= 0) paar.setze((BlechEingang) ziel[i], werte[i].load());
    }

    void parameterAnwenden()
    {
        // Takes and clears all bits in one step; a bit set from here on waits for the next piece.
        const uint32_t m = schmutz.exchange(0u);
        if (m == 0) return;
        for (int i = 0; i < eco; ++i)
        {
            if (!(m & (1u << i))) continue;
            if (i == 5) spot = werte[i].load();
            else if (i == 13) vary = werte[i].load();
            else sendeModell(i);
        }
        if (m & (1u << eco))
        {
            const bool e = werte[eco].load() > 0.5f;
            // Only a real change clears the newly chosen model, so it does not start with what it
            // last held. The steps after this run on every write of eco.
            if (e != paar.ecoAktiv)
            {
                paar.ecoAktiv = e;
                paar.aktiv().leeren();
            }
            // The counter restarts in the models too, so the next note always strikes.
            notenZaehler = 0;
            paar.zaehlerNeu(0);
            for (int i = 0; i < eco; ++i) sendeModell(i);
            // The gate is rebuilt from the count of held keys, so a note held across the switch
            // keeps it open.
            paar.setze(tor, gehaltenZahl > 0 ? 1.0 : 0.0);
        }
    }

    double ziehen()
    {
        // A xorshift step: a nonzero state never turns into 0, so the seed must not be 0. The
        // upper 24 bits divided by 2^24 give a value from 0 to just below 1.
        uint32_t x = zufall;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        zufall = x;
        return (double) (x >> 8) / 16777216.0;
    }

    void noteAn(int taste, int staerke)
    {
        // A key that is already held is not counted again, so one release is enough after repeated
        // strikes.
        if (!gehalten[taste])
        {
            gehalten[taste] = 1;
            ++gehaltenZahl;
        }
        paar.setze(tor, 1);
        const double v = klemme(vary, 0, 1);
        double p = tavrikSchlagPosition(taste, spot);
        const double vel = klemme(staerke, 1, 127) / 127.0;
        double s = vel;
        // At full variation the position moves by up to 0.08 either way and the strength falls to
        // no less than 0.7 of its value. At 0 nothing is drawn and the random state stays as it
        // is.
        if (v > 0)
        {
            const double r1 = ziehen();
            p = klemme(p + (2 * r1 - 1) * v * 0.08, 0, 1);
            const double r2 = ziehen();
            s = (1 - r2 * v * 0.3) * vel;
        }
        paar.setze(schlagPosition, p);
        paar.setze(schlagStaerke, s);
        // Wraps from 999999 to 0, so the value still differs from the one before it.
        notenZaehler = std::fmod(notenZaehler + 1, 1000000.0);
        paar.setze(schlagZaehler, notenZaehler);
    }

    void noteAus(int taste)
    {
        // A release for a key that is not held leaves the count alone, so it cannot go negative.
        if (gehalten[taste])
        {
            gehalten[taste] = 0;
            --gehaltenZahl;
        }
        if (gehaltenZahl == 0) paar.setze(tor, 0);
    }

    void blockRechnen(float* l, float* r, int n)
    {
        int kopf = 0;
        // Can be fetched once, as eco changes only between pieces.
        BlechModell& m = paar.aktiv();
        for (int j = 0; j < n; ++j)
        {
            bool angeschlagen = false;
            while (kopf < anzahl && schlange[kopf].versatz <= j)
            {
                const SchlagEreignis& e = schlange[kopf];
                if (e.an)
                {
                    // One strike a sample, since a second counter change before the same step
                    // would hide the first. Three notes at offset 0 strike at samples 0, 1 and 2,
                    // and events behind a waiting note wait too, which keeps their order.
                    if (angeschlagen) break;
                    angeschlagen = true;
                    noteAn(e.taste, e.staerke);
                }
                else noteAus(e.taste);
                ++kopf;
            }
            m.schritt();
            l[j] = (float) m.links;
            r[j] = (float) m.rechts;
        }
        int rest = 0;
        for (int k = kopf; k < anzahl; ++k)
        {
            SchlagEreignis e = schlange[k];
            // An event held back on the last sample has an offset below n and becomes due at once
            // in the next piece.
            e.versatz = e.versatz > n ? e.versatz - n : 0;
            schlange[rest++] = e;
        }
        anzahl = rest;
    }

    std::atomic<float> werte[paramZahl];
    std::atomic<uint32_t> schmutz{0};
    BlechPaar paar;
    // The first anzahl entries are in use, sorted by offset.
    SchlagEreignis schlange[256] = {};
    int32_t anzahl = 0;
    uint8_t gehalten[128] = {};
    // Number of set entries in gehalten; the gate depends on it.
    int32_t gehaltenZahl = 0;
    double notenZaehler = 0;
    double spot = 0.5, vary = 0;
    uint32_t zufall = 0x92D68CA2u;
};
} // namespace

std::unique_ptr<TavrikInstrument> tavrikErzeugen() { return std::make_unique<TavrikImpl>(); }

double tavrikSchlagPosition(int taste, double spot)
{
    // The divisor runs from 24 to 96 and is never 0. With spot 0.5 it is 60, so key 54 gives 30 /
    // 60 = 0.5 and key 84 gives 1.
    return klemme((taste - 24) / (klemme(spot, 0, 1) * 72.0 + 24.0), 0, 1);
}

} // namespace vyxquib
