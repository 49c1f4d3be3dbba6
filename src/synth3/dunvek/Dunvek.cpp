// The dunvek engine object: parameters, the note stack with last-note priority, the
// block's event queue and the hand-over to the voice.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "DunvekInstrument.h"
#include "DunvekKern.h"

namespace vyxquib
{
namespace
{
struct DunvekNote
{
    uint8_t taste = 0, anschlag = 1;
    float bend = 0;
};

struct DunvekEreignis
{
    int64_t offset = 0;
    NotenEreignis ev;
};

// Renders in blocks: ereignis sorts notes into schlange, and rechneMitFilter cuts the block at
// their offsets and applies each one between two sections. The stack decides which key sounds, and
// obenAnStimme is the one place that passes pitch and note starts to the kernel. Parameters wait
// in param until uebergeben copies them at the next block start.
class Dunvek final : public DunvekInstrument
{
public:
    Dunvek()
    {
        for (int i = 0; i < parameterZahl; ++i)
            param[i] = dunvekParameter[i].info.standard;
        uebergeben();
    }

    const char* name() override { return "Vyx Dunvek"; }
    int paramAnzahl() override { return parameterZahl; }
    const ParamInfo* paramInfo(int i) override { return i >= 0 && i < parameterZahl ? &dunvekParameter[i].info : nullptr; }

    void vorbereiten(int) override
    {
        // Replacing the whole kernel clears its phases, filters and envelopes, and its parameter
        // copy as well, so uebergeben has to follow. Parameter values and tempo survive in this
        // object.
        kern = DunvekKern{};
        stapelZahl = 0;
        wartend = 0;
        gate = gateAmEnde = false;
        notenNummer = 0;
        letzteTonhoehe = -1000.0;
        uebergeben();
    }

    void setzeParam(int i, float wert) override
    {
        // A NaN or infinity is refused here because it would otherwise reach the kernel's filters
        // and envelopes.
        if (i >= 0 && i < parameterZahl && std::isfinite(wert))
            param[i] = wert;
    }

    void ereignis(const NotenEreignis& ev, int offset) override
    {
        // With 128 events waiting, the new one is applied at once instead of being queued, and its
        // offset is not used.
        if (wartend >= 128)
        {
            anwenden(ev);
            return;
        }
        const int64_t o = std::max(offset, 0);
        int stelle = wartend;
        // Insertion from the back keeps the queue sorted, and the strict comparison keeps arrival
        // order for equal offsets. With 0, 64, 64 waiting, a new 64 goes last and a new 10 goes
        // second.
        while (stelle > 0 && schlange[stelle - 1].offset > o)
        {
            schlange[stelle] = schlange[stelle - 1];
            --stelle;
        }
        schlange[stelle] = {o, ev};
        ++wartend;
    }

    void rechne(float* l, float* r, int n) override { rechneMitFilter(l, r, n, nullptr, nullptr, nullptr); }

    void rechneMitFilter(float* l, float* r, int n, float* fc, float* dp, float* st) override
    {
        uebergeben();
        int pos = 0;
        for (int e = 0; e < wartend; ++e)
        {
            // Offsets past the block are cut to n, so those events take effect after its last
            // sample and none is carried over. For n = 256 and offsets 100 and 300, samples 0 to
            // 99 are rendered, the first event applied, 100 to 255 rendered, then the second
            // applied.
            const int bis = static_cast<int>(std::min<int64_t>(schlange[e].offset, n));
            if (bis > pos)
            {
                abschnitt(l, r, pos, bis, fc, dp, st);
                pos = bis;
            }
            anwenden(schlange[e].ev);
        }
        if (n > pos)
            abschnitt(l, r, pos, n, fc, dp, st);
        wartend = 0;
    }

    void allesAus() override
    {
        stapelZahl = 0;
        wartend = 0;
        // Both gates must fall together: this one steers obenAnStimme, the kernel's starts the
        // release, so the sound fades instead of being cut.
        gate = false;
        kern.gate = 0;
    }

    void setzeTempo(double bpm) override
    {
        if (bpm > 0 && std::isfinite(bpm))
            tempo = bpm;
    }
    int presetAnzahl() override { return klangZahl; }
    const DunvekPreset* presetInfo(int row) override { return row >= 0 && row < klangZahl ? &dunvekKlaenge()[row] : nullptr; }
    void presetLaden(int row) override
    {
        if (row < 0 || row >= klangZahl)
            return;
        for (int i = 0; i < parameterZahl; ++i)
            param[i] = dunvekParameter[i].info.standard;
        const DunvekPreset& p = dunvekKlaenge()[row];
        // A negative index ends the list before anzahl is reached; an index beyond the table is
        // skipped.
        for (int i = 0; i < p.anzahl && p.werte[i].index >= 0; ++i)
            if (p.werte[i].index < parameterZahl)
                param[p.werte[i].index] = p.werte[i].wert;
        // Raised after the values are written, so uebergeben can tell a preset load from single
        // parameter changes.
        presetZaehler.fetch_add(1);
    }
    int paramIndex(const char* id) override
    {
        for (int i = 0; id && i < parameterZahl; ++i)
            if (std::strcmp(dunvekParameter[i].info.id, id) == 0)
                return i;
        return -1;
    }
    int paramArt(int i) override { return i >= 0 && i < parameterZahl ? dunvekParameter[i].art : 0; }
    const char* const* paramWerte(int i) override { return i >= 0 && i < parameterZahl ? dunvekParameter[i].werte : nullptr; }

private:
    void uebergeben()
    {
        // Percent rows reach the voice as fractions, 50 as 0.5; the others pass unchanged.
        for (int i = 0; i < parameterZahl; ++i)
            kern.p[i] = dunvekParameter[i].prozent ? param[i] / 100.0 : param[i];
        kern.tempo = tempo;
        const int z = presetZaehler.load();
        // Several loads between two blocks count as one step, which is enough for the kernel to
        // restart its LFO phases once.
        if (z != presetGesehen)
        {
            presetGesehen = z;
            kern.presetStand += 1;
        }
    }

    void abschnitt(float* l, float* r, int von, int bis, float* fc, float* dp, float* st)
    {
        DunvekAusgabe a;
        for (int j = von; j < bis; ++j)
        {
            kern.schritt(a);
            l[j] = static_cast<float>(a.links);
            r[j] = static_cast<float>(a.rechts);
            if (fc)
                fc[j] = static_cast<float>(a.cutoff);
            if (dp)
                dp[j] = static_cast<float>(a.daempfung);
            if (st)
                st[j] = static_cast<float>(a.steil);
        }
        // Holds the gate as of the last rendered sample. A note-off applied afterwards lowers gate
        // but not this flag, and noteAn relies on that difference.
        gateAmEnde = kern.gate > 0.5;
    }

    int finde(int taste) const
    {
        for (int i = 0; i < stapelZahl; ++i)
            if (stapel[i].taste == taste)
                return i;
        return -1;
    }
    // Closes the gap in place and keeps the order of the rest, which last-note priority depends
    // on.
    void entferne(int taste)
    {
        int z = 0;
        for (int i = 0; i < stapelZahl; ++i)
            if (stapel[i].taste != taste)
                stapel[z++] = stapel[i];
        stapelZahl = z;
    }

    // Note-on and note-off only: wheel and controller events never start a note.
    void anwenden(const NotenEreignis& ev)
    {
        if (ev.typ == 1)
            noteAn(ev);
        else if (ev.typ == 0)
            noteAus(ev.a);
    }

    void noteAn(const NotenEreignis& ev)
    {
        const int k = ev.a & 127;
        const bool warGehalten = finde(k) >= 0;
        // Must be taken before entferne, which would hide that the key was already held. Striking
        // a held key again therefore counts as a new attack, not as legato.
        const bool ueberlapp = stapelZahl > 0 && !warGehalten;
        entferne(k);
        if (stapelZahl >= 16)
        {
            // A full stack gives up its oldest key, so the newest always finds room.
            std::memmove(stapel, stapel + 1, sizeof(DunvekNote) * 15);
            stapelZahl = 15;
        }
        stapel[stapelZahl++] = {static_cast<uint8_t>(k), static_cast<uint8_t>(std::clamp<int>(ev.b, 1, 127)),
                                std::isfinite(ev.wert) ? ev.wert : 0.0f};
        // The second case covers a note-off and a note-on on kanal 1 with no sample rendered
        // between them: the stack is empty, but gateAmEnde is still true, so the voice glides on
        // without a new attack. The pitch test excludes the time before the first note.
        const bool legato = ueberlapp || (ev.kanal == 1 && !warGehalten && gateAmEnde && letzteTonhoehe > -999.0);
        obenAnStimme(!legato);
    }

    void noteAus(int taste)
    {
        if (stapelZahl == 0)
            return;
        const int oben = stapel[stapelZahl - 1].taste;
        const int vorher = stapelZahl;
        entferne(taste & 127);
        // Only the release of the sounding key changes the voice. With 40 and 43 held, releasing
        // 43 returns to 40 by legato, while releasing 40 just shortens the stack.
        if (stapelZahl < vorher && (taste & 127) == oben)
        {
            if (stapelZahl > 0)
                obenAnStimme(false);
            else
            {
                gate = false;
                kern.gate = 0;
            }
        }
    }

    void obenAnStimme(bool neu)
    {
        const DunvekNote& o = stapel[stapelZahl - 1];
        const double p = o.taste + static_cast<double>(o.bend);
        if (neu)
        {
            kern.tonhoehe = p;
            kern.gleiten = 0;
            kern.gate = 1;
            kern.anschlag = o.anschlag;
            // The kernel detects a new note by a change of this number, so the wrap from 999 to 0
            // still counts as one.
            notenNummer = (notenNummer + 1) % 1000;
            kern.notenNummer = notenNummer;
            gate = true;
        }
        else
        {
            if (p != letzteTonhoehe)
            {
                kern.tonhoehe = p;
                kern.gleiten = 1;
            }
            // Reopens a gate that noteAus closed before the kernel rendered a sample; the note
            // number stays, so no envelope restarts.
            if (!gate)
            {
                kern.gate = 1;
                gate = true;
            }
        }
        letzteTonhoehe = p;
    }

    DunvekKern kern;
    float param[parameterZahl] = {};
    double tempo = 120;
    std::atomic<int> presetZaehler{0};
    int presetGesehen = 0;
    DunvekNote stapel[16];
    int stapelZahl = 0;
    DunvekEreignis schlange[128];
    int wartend = 0;
    double letzteTonhoehe = -1000;
    bool gate = false, gateAmEnde = false;
    int notenNummer = 0;
};
} // namespace

std::unique_ptr<DunvekInstrument> dunvekErzeugen() { return std::make_unique<Dunvek>(); }

} // namespace vyxquib
