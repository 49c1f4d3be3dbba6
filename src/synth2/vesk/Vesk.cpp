/*
 * Turns key events, parameters, host transport and a tuning scale into gates, pitches, levels and
 * onset counts for a drone sound generator with two played tones. Setters leave their values in
 * atomics or counted fields, and note events wait in a sorted queue. Each block, rechne first
 * takes over the settings, then for every sample handles due events, runs a due step of the
 * arpeggio or sequence, and asks VeskKlang for one stereo sample. Played notes and clock steps
 * both end in tonZuweisen, which decides what the two tones play.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "VeskInstrument.h"
#include "VeskKlang.h"
#include "modul/DenormalSperre.h"

namespace vyxquib
{
namespace
{
// Step lengths in quarter notes, picked by kdiv. Entry 5 is one quarter, which is 24000 samples at
// 120 BPM and 48 kHz.
constexpr double notenLaenge[12] = {16, 8, 4, 2, 4.0 / 3.0, 1, 2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};

// Key scales: step count, then the steps in semitones above the root.
constexpr int tastenSkalen[19][8] = {
    {0}, {7, 0, 2, 4, 5, 7, 9, 11}, {7, 0, 2, 3, 5, 7, 9, 10}, {7, 0, 1, 3, 5, 7, 8, 10}, {7, 0, 2, 4, 6, 7, 9, 11},
    {7, 0, 2, 4, 5, 7, 9, 10}, {7, 0, 2, 3, 5, 7, 8, 10}, {7, 0, 1, 3, 5, 6, 8, 10}, {6, 0, 2, 3, 4, 7, 9},
    {6, 0, 3, 5, 6, 7, 10}, {5, 0, 2, 4, 7, 9}, {5, 0, 3, 5, 7, 10}, {6, 0, 2, 4, 5, 7, 9}, {5, 0, 1, 5, 7, 10},
    {5, 0, 1, 3, 7, 8}, {7, 0, 2, 3, 6, 7, 8, 11}, {7, 0, 1, 4, 5, 7, 8, 11}, {7, 0, 1, 4, 5, 7, 8, 10},
    {6, 0, 2, 4, 6, 8, 10}};

// Halves round upwards for negative values too: -0.5 becomes 0, where std::round would give -1.
int rund(double v) { return (int) std::floor(v + 0.5); }

// A key that is down. taste is the key as played and identifies it for release, while gemappt is
// the pitch after the key scale. frisch marks a note that may still trigger an onset.
struct GehalteneNote
{
    int32_t gemappt = 0, taste = 0, kanal = 0, anschlag = 0;
    bool frisch = false;
};

struct WarteEreignis
{
    int64_t versatz;
    NotenEreignis e;
};

// Scale in the form leiterRasten needs: stufen holds cents, ascending from 0 up to and including
// the period, and grundtonPhase is the root in semitones reduced to one period. The 130 places are
// enough for the 0, up to 128 steps and the period.
struct LeiterSkala
{
    bool aktiv = false;
    double grundtonPhase = 0, periode = 0;
    int32_t anzahl = 0;
    double stufen[130] = {};
};

class Vesk final : public VeskInstrument
{
public:
    Vesk()
    {
        // angewandt starts at the defaults as well, so that an() and wahl() give valid answers
        // before the first block.
        for (int i = 0; i < veskParamZahl; ++i)
        {
            werte[i].store(veskParam(i).standard, std::memory_order_relaxed);
            angewandt[i] = veskParam(i).standard;
        }
        // Indices are looked up by name once here, so that the code run per block and per step
        // works with plain integers.
        iFollow = paramIndex("follow"); iTkey = paramIndex("tkey"); iTsplit = paramIndex("tsplit");
        iTvel = paramIndex("tvel"); iTkeys = paramIndex("tkeys"); iKmode = paramIndex("kmode");
        iKkeep = paramIndex("kkeep"); iKclk = paramIndex("kclk"); iKbpm = paramIndex("kbpm");
        iKdiv = paramIndex("kdiv"); iKdir = paramIndex("kdir"); iKvar = paramIndex("kvar");
        iKint = paramIndex("kint"); iKrl = paramIndex("krl"); iKrm = paramIndex("krm"); iKsl = paramIndex("ksl");
        iKsr = paramIndex("ksr"); iKleg = paramIndex("kleg"); iKscl = paramIndex("kscl"); iKroo = paramIndex("kroo");
        iKng = paramIndex("kng"); iS1t1 = paramIndex("s1t1");
        char id[8];
        for (int k = 0; k < 16; ++k)
        {
            std::snprintf(id, sizeof id, "kn%d", k + 1);
            iKn[k] = paramIndex(id);
        }
        klang = std::make_unique<VeskKlang>();
    }

    const char* name() override { return "Vyx Vesk"; }
    int paramAnzahl() override { return veskParamZahl; }
    const ParamInfo* paramInfo(int i) override { return (i < 0 || i >= veskParamZahl) ? nullptr : &veskParam(i); }

    // The argument is not used, since clock and position count in 48 kHz samples. Values in werte
    // survive: angewandt falls back to the defaults, and the first block copies the set values
    // over it without running the change reactions.
    void vorbereiten(int) override
    {
        klang = std::make_unique<VeskKlang>();
        erstBlock = true;
        zaehlerSamples = 0; laufPos = 0; letztePos = 0;
        tempoIst = 120; spieltIst = false;
        // The current count is taken as already seen, so only a transport message sent after this
        // call is applied.
        tpGesehen = tpZaehler.load(std::memory_order_acquire);
        gehaltenZahl = 0; arpZahl = 0; arpGueltig = false; warteZahl = 0;
        uhrLaeuft = false; schrittZahl = 0; naechsterSchritt = 0;
        tonNote[0] = tonNote[1] = -1; tonAnschlag[0] = tonAnschlag[1] = 100; tonOnc[0] = tonOnc[1] = 0;
        skala = LeiterSkala{};
        kammertonIst = 440;
        referenzGesetzt = false; droneShift = 0;
        anzeigeQuellen.store(0); anzeigeSpitze.store(0); anzeigeFilter.store(0); anzeigeGehalten.store(0);
        // An xorshift state must not be zero, as it would stay zero forever. The fixed start also
        // makes random orders repeat after each preparation.
        zufall = 0x2545f491u;
        for (int i = 0; i < veskParamZahl; ++i) angewandt[i] = veskParam(i).standard;
    }

    void setzeParam(int i, float v) override
    {
        // NaN has to be stopped here because the comparisons in klemme would let it through.
        // Infinities end up at the parameter's limits.
        if (i < 0 || i >= veskParamZahl || std::isnan(v)) return;
        werte[i].store(klemme(i, v), std::memory_order_relaxed);
    }

    void ereignis(const NotenEreignis& e, int versatz) override
    {
        // With 512 events waiting, further ones are dropped until rechne empties the queue.
        if (warteZahl >= 512) return;
        int pos = warteZahl;
        // Insertion keeps the queue ordered by offset, which rechne relies on when it looks only
        // at the front. The strict comparison leaves events of equal offset in arrival order: with
        // 0, 64, 64 waiting, a 32 goes second and another 64 goes last.
        while (pos > 0 && warte[pos - 1].versatz > versatz)
        {
            warte[pos] = warte[pos - 1];
            --pos;
        }
        warte[pos] = {versatz, e};
        ++warteZahl;
    }

    void rechne(float* links, float* rechts, int n) override;

    void allesAus() override
    {
        // The queue is emptied first, otherwise a waiting note on would sound in the next block.
        warteZahl = 0;
        alleNotenAus();
    }

    int anzeigeWerte(int32_t* out, int kapazitaet) override
    {
        if (!out || kapazitaet < 3) return 0;
        // The three words carry the bit patterns of floats, so a reader has to reinterpret them
        // rather than convert the integers.
        const float w[3] = {(float) (anzeigeQuellen.load() & 0xff), (float) anzeigeGehalten.load(), (float) kammertonAnzeige.load()};
        std::memcpy(out, w, sizeof w);
        return 3;
    }

    // PresetZugang
    int presetAnzahl() override { return veskPresetZahl; }
    const char* presetName(int row) override { return (row < 0 || row >= veskPresetZahl) ? "" : veskPreset(row).name; }
    const PresetInfo* presetInfo(int row) override
    {
        if (row < 0 || row >= veskPresetZahl) return nullptr;
        const VeskPreset& v = veskPreset(row);
        const PresetInfo q{v.name, v.kategorie, v.beschreibung, v.werte, veskPresetWerte};
        return presetKopie<Vesk, veskPresetWerte>(q);
    }
    void presetLaden(int row) override
    {
        if (row < 0 || row >= veskPresetZahl) return;
        const VeskPreset& v = veskPreset(row);
        // The count is odd while the preset is being written. parameterAufnehmen discards a
        // snapshot taken meanwhile, so a block never works with half a preset. The flag is raised
        // before the count turns even again, so a reader of the finished values finds it too.
        paramZaehler.fetch_add(1, std::memory_order_acq_rel);
        for (int i = 0; i < veskPresetWerte; ++i) setzeParam(i, v.werte[i]);
        presetFlag.store(1, std::memory_order_release);
        paramZaehler.fetch_add(1, std::memory_order_acq_rel);
    }
    int paramIndex(const char* id) override { return paramSuchen(id, veskParamZahl, veskParam); }
    int paramArt(int i) override { return (i < 0 || i >= veskParamZahl) ? 0 : veskParam(i).art; }
    const char* const* paramWerte(int i) override { return (i < 0 || i >= veskParamZahl) ? nullptr : veskParam(i).auswahl; }

    // VeskInstrument
    const char* const* presetKategorien() override { return veskKategorien(); }
    const char* paramBeschreibung(int i) override { return (i < 0 || i >= veskParamZahl) ? "" : veskParam(i).hilfe; }
    void setzeModRad(double v) override { rad.store(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0); }
    void setzeDruck(double v) override { druck.store(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0); }
    void setzeTransponierung(double h) override { transp.store(std::isfinite(h) ? std::clamp(h, -48.0, 48.0) : 0.0); }
    // Written as a range test that NaN fails, so NaN gives 440 just like a value outside 300 to
    // 600.
    void setzeKammerton(double hz) override { kammertonLeiter.store((hz >= 300.0 && hz <= 600.0) ? hz : 440.0); }
    void setzeSkala(int grundton, const float* stufenCent, int stufenZahl) override
    {
        // At most 128 entries are read, and the last one read counts as the period in cents.
        double e[128];
        int n = 0;
        if (stufenCent)
            for (int i = 0; i < std::min(stufenZahl, 128); ++i) e[n++] = stufenCent[i];
        int anfang = 0;
        // A leading 0 is dropped because parameterAufnehmen puts the root in itself: 0, 200, 700,
        // 1200 is stored as 200, 700, 1200.
        if (n > 1 && e[0] == 0.0) { anfang = 1; --n; }
        // Without a finite, positive period the count is stored as 0, which switches the scale off
        // and leaves equal temperament.
        bool gueltig = n > 0 && e[anfang + n - 1] > 0.0 && std::isfinite(e[anfang + n - 1]);
        // Same odd and even counting as for presets, so that steps, count and root are taken over
        // together or not at all.
        skalaZaehler.fetch_add(1, std::memory_order_acq_rel);
        for (int i = 0; gueltig && i < n; ++i) skalaWerte[i].store(e[anfang + i], std::memory_order_relaxed);
        skalaZahl.store(gueltig ? n : 0, std::memory_order_relaxed);
        skalaGrundton.store((double) grundton, std::memory_order_relaxed);
        skalaZaehler.fetch_add(1, std::memory_order_acq_rel);
    }
    void setzeTransportGenau(bool laeuft, double bpm, double ppq, double) override
    {
        // The fields come before the count, since parameterAufnehmen reads them only once the
        // count has changed.
        tpTempo = bpm;
        tpPos = ppq;
        tpLaeuft = laeuft;
        tpZaehler.fetch_add(1, std::memory_order_acq_rel);
    }
    // NaN stands for an unknown position: it is taken as 0 when playback starts and leaves the
    // running position alone otherwise.
    void setzeTransport(double bpm, bool laeuft) override { setzeTransportGenau(laeuft, bpm, std::nan(""), 4.0); }
    void anzeigeRoh(int32_t* quellen, int32_t* spitze, int32_t* filter) override
    {
        if (quellen) *quellen = anzeigeQuellen.load();
        if (spitze) *spitze = anzeigeSpitze.load();
        if (filter) *filter = anzeigeFilter.load();
    }
    int gehalteneTasten() override { return anzeigeGehalten.load(); }
    double kammertonAktiv() override { return kammertonAnzeige.load(); }
    void protokollGroesse(int n) override
    {
        // The memory is reserved here, and logge only fills existing entries. A size of 0
        // therefore turns the log off.
        protokoll.assign((size_t) std::max(n, 0), VeskProtokollEintrag{});
        protokollFuell = 0;
    }
    int protokollLesen(VeskProtokollEintrag* ziel, int max) override
    {
        const int n = std::min(protokollFuell, std::max(max, 0));
        for (int i = 0; i < n && ziel; ++i) ziel[i] = protokoll[(size_t) i];
        return ziel ? n : 0;
    }

private:
    static float klemme(int i, float v)
    {
        const VeskParam& p = veskParam(i);
        // Whole-number and choice parameters are rounded after limiting, with halves going up, so
        // 2.5 is stored as 3.
        v = v < p.min ? p.min : std::min(v, p.max);
        if (p.art == paramGanz || p.art == paramAuswahl) v = std::floor(v + 0.5f);
        return v;
    }
    bool an(int i) const { return angewandt[i] >= 0.5; }
    int wahl(int i) const { return rund(angewandt[i]); }
    int modus() const { return std::clamp(wahl(iKmode), 0, 2); }
    // Keys 24 to 29 open drone gates 1 to 6 (key minus 23) while tkeys is on. They are kept out of
    // the melody, the arpeggio and the choice of transposing key.
    bool droneTaste(int t) const { return an(iTkeys) && t >= 24 && t <= 29; }

    void logge(const char* name, int nr, double wert)
    {
        if (protokollFuell >= (int) protokoll.size()) return;
        VeskProtokollEintrag& e = protokoll[(size_t) protokollFuell++];
        e.zeit = zaehlerSamples;
        std::snprintf(e.name, sizeof e.name, name, nr);
        e.wert = wert;
    }
    // These four writers keep the log in step with what the sound generator receives. Tones 0 and
    // 1 use gates 7 and 8, so their pitch, level and onset entries are logged under 7 and 8 too.
    void schreibeGate(int n, double v) { klang->gate[n] = v; logge("gate%d", n, v); }
    void schreibeVf(int t, double v) { klang->vf[t] = v; logge("vf%d", 7 + t, v); }
    void schreibeVg(int t, double v) { klang->vg[t] = v; logge("vg%d", 7 + t, v); }
    void schreibeOnc(int t, double v) { klang->onc[t] = v; logge("onc%d", 7 + t, v); }

    int skalaQuantisieren(int n) const
    {
        const int s = wahl(iKscl);
        if (s < 1 || s > 18) return n;
        const int r = wahl(iKroo);
        // Rounding down instead of dividing integers keeps the distance y within 0 to 11 for notes
        // below the root as well.
        const int o = (int) std::floor((n - r) / 12.0);
        const int y = n - r - 12 * o;
        int best = 0, abst = 1 << 30;
        // The extra candidate 12 is the root of the next octave: with steps 0 2 4 7 9, a note 11
        // above the root goes up to 12. On a tie the lower step wins, so in scale 1 on root 0 note
        // 61 becomes 60.
        for (int k = 0; k <= tastenSkalen[s][0]; ++k)
        {
            const int c = k < tastenSkalen[s][0] ? tastenSkalen[s][1 + k] : 12;
            if (std::abs(c - y) < abst) { abst = std::abs(c - y); best = c; }
        }
        return 12 * o + r + best;
    }
    double leiterRasten(double n) const
    {
        // Works in cents above the root and needs an active scale, as it divides by the period.
        // With root phase 0 and steps 0, 350, 700, 1200, note 63 lies 300 cents above 60 and lands
        // on 63.5. Since the period is itself a step, a note near the top can reach the next root.
        double c = (n - skala.grundtonPhase) * 100;
        const double a = std::floor(c / skala.periode) * skala.periode;
        c -= a;
        double best = 0, abst = 1e300;
        for (int k = 0; k < skala.anzahl; ++k)
            if (std::fabs(skala.stufen[k] - c) < abst) { abst = std::fabs(skala.stufen[k] - c); best = skala.stufen[k]; }
        return (a + best) / 100 + skala.grundtonPhase;
    }
    double frequenz(int note) const
    {
        // Note 69 gives the reference pitch. With follow off, both the scale and the leader's
        // reference are ignored and 440 Hz equal temperament applies.
        double g = note, ref = 440;
        if (an(iFollow))
        {
            ref = kammertonIst;
            if (skala.aktiv) g = leiterRasten(g);
        }
        return ref * std::exp2((g - 69) / 12);
    }

    // Compares what each tone should play with what it plays and writes only the differences. neu
    // says that a key or step has just begun; with neu false, as after a release, a tone may
    // change pitch or stop but gets no new onset.
    void tonZuweisen(bool neu)
    {
        const GehalteneNote* kand[33];
        int k = 0;
        // Mode 0 offers the held keys in the order pressed, newest last. The other modes offer at
        // most the one note of the current step.
        if (modus() == 0)
        {
            for (int i = 0; i < gehaltenZahl; ++i)
                if (!droneTaste(gehalten[i].taste)) kand[k++] = &gehalten[i];
        }
        else if (arpGueltig && !droneTaste(arpNote.taste)) kand[k++] = &arpNote;
        const GehalteneNote* fuer[2] = {nullptr, nullptr};
        // Choice 0 gives both tones the newest note. Choice 1 gives the two newest notes to tones
        // 0 and 1, older first, and a single note to tone 0 alone. Choice 2 splits at tsplit, and
        // the newest note in each zone wins because later ones overwrite.
        const int art = std::clamp(wahl(iTkey), 0, 2);
        if (art == 0 && k > 0) fuer[0] = fuer[1] = kand[k - 1];
        else if (art == 1)
        {
            if (k == 1) fuer[0] = kand[0];
            else if (k >= 2) { fuer[0] = kand[k - 2]; fuer[1] = kand[k - 1]; }
        }
        else if (art == 2)
            for (int i = 0; i < k; ++i) fuer[kand[i]->gemappt < wahl(iTsplit) ? 0 : 1] = kand[i];
        const bool legato = an(iKleg) && modus() != 2;
        for (int t = 0; t < 2; ++t)
        {
            const GehalteneNote* e = fuer[t];
            // Hides the member of the same name inside this loop: here it tells whether the tone
            // was sounding before the change.
            const bool klang = tonNote[t] >= 0;
            if (e)
            {
                const int n = e->gemappt;
                // An unchanged pitch needs no write, unless the same note was struck again and
                // legato does not hold it over.
                if (n == tonNote[t] && (!neu || !e->frisch || (legato && klang))) continue;
                tonNote[t] = n;
                tonAnschlag[t] = e->anschlag;
                schreibeVf(t, frequenz(n));
                // A legato change keeps the level of the note it started from. Otherwise tvel
                // blends between full level and key velocity: with tvel 0.5, velocity 64 gives 0.5
                // + 0.504 * 0.5, about 0.752.
                if (!legato || !klang)
                {
                    const double v = std::clamp(angewandt[iTvel], 0.0, 1.0);
                    schreibeVg(t, 1 - v + std::clamp(e->anschlag / 127.0, 0.0, 1.0) * v);
                }
                // An onset is announced by a changed count, so a repeated note can start afresh
                // although its gate never closed.
                if (neu && (!klang || (e->frisch && !legato))) schreibeOnc(t, ++tonOnc[t]);
                schreibeGate(7 + t, 1);
            }
            else if (klang)
            {
                tonNote[t] = -1;
                schreibeGate(7 + t, 0);
            }
        }
        // Once used, the mark is cleared, or a later call would strike the same notes again.
        for (int i = 0; i < gehaltenZahl; ++i) gehalten[i].frisch = false;
        arpNote.frisch = false;
    }

    void tonNachstimmen()
    {
        // Only the pitch is rewritten, from the remembered note number, so sounding tones glide or
        // jump to the new tuning without a new onset or gate.
        for (int t = 0; t < 2; ++t)
            if (tonNote[t] >= 0) schreibeVf(t, frequenz(tonNote[t]));
    }

    bool sollLaufen() const
    {
        // The arpeggio runs as long as its list has notes. The sequence runs constantly with ksr
        // 1, only while a non-drone key is held with ksr 2, and not at all otherwise.
        const int m = modus();
        if (m == 1) return arpZahl > 0;
        if (m == 2)
        {
            const int sr = wahl(iKsr);
            if (sr == 1) return true;
            if (sr == 2)
                for (int i = 0; i < gehaltenZahl; ++i)
                    if (!droneTaste(gehalten[i].taste)) return true;
        }
        return false;
    }
    void uhrStoppen()
    {
        uhrLaeuft = false;
        schrittZahl = 0;
        // With the step note invalid, modes 1 and 2 have no candidate left, and the following call
        // closes the tones' gates.
        arpGueltig = false;
        tonZuweisen(false);
    }
    void laufPruefen()
    {
        const bool soll = sollLaufen();
        if (soll && !uhrLaeuft)
        {
            uhrLaeuft = true;
            schrittZahl = 0;
            // The first step comes 576 samples (12 ms) after the start, so keys of a chord
            // arriving within that time are already in the list. A clock that is running keeps its
            // timing.
            naechsterSchritt = zaehlerSamples + 576;
        }
        else if (!soll && uhrLaeuft) uhrStoppen();
    }

    void arpNeuAusGehaltenen()
    {
        arpZahl = 0;
        for (int i = 0; i < gehaltenZahl && arpZahl < 32; ++i)
            if (!droneTaste(gehalten[i].taste)) arp[arpZahl++] = {gehalten[i].taste, gehalten[i].anschlag};
    }

    void tasteAn(int taste, int anschlag, int kanal)
    {
        const bool drone = droneTaste(taste);
        bool andere = false;
        // Checked before the key is entered, because with kkeep on the first key pressed after all
        // others were released starts a new arpeggio list.
        for (int i = 0; i < gehaltenZahl; ++i)
            if (!droneTaste(gehalten[i].taste)) andere = true;
        // Striking a held key again moves it to the end, so each key is listed once and the newest
        // stays last.
        entferneGehalten(taste);
        if (gehaltenZahl < 32)
        {
            GehalteneNote& g = gehalten[gehaltenZahl++];
            // Only mode 0 maps here. In the other modes schritt maps the finished note, after
            // transposition, so the raw key must be kept.
            g.gemappt = (modus() == 0 && !drone) ? skalaQuantisieren(taste) : taste;
            g.taste = taste; g.kanal = kanal; g.anschlag = anschlag; g.frisch = true;
        }
        if (drone) schreibeGate(taste - 23, 1);
        else
        {
            const int m = modus();
            if (m == 0) tonZuweisen(true);
            else if (m == 1)
            {
                if (an(iKkeep) && !andere) arpZahl = 0;
                // A key already in the list is replaced, which gives it the new velocity and keeps
                // it from sounding twice per pass.
                for (int i = 0; i < arpZahl; ++i)
                    if (arp[i].taste == taste)
                    {
                        for (int j = i; j + 1 < arpZahl; ++j) arp[j] = arp[j + 1];
                        --arpZahl;
                        break;
                    }
                if (arpZahl < 32) arp[arpZahl++] = {taste, anschlag};
                laufPruefen();
            }
            else laufPruefen();
        }
        for (int i = 0; i < gehaltenZahl; ++i) gehalten[i].frisch = false;
    }

    bool entferneGehalten(int taste)
    {
        for (int i = 0; i < gehaltenZahl; ++i)
            if (gehalten[i].taste == taste)
            {
                // Moving the rest down keeps the order of pressing, which tonZuweisen reads as
                // age.
                for (int j = i; j + 1 < gehaltenZahl; ++j) gehalten[j] = gehalten[j + 1];
                --gehaltenZahl;
                return true;
            }
        return false;
    }

    void tasteAus(int taste, int)
    {
        entferneGehalten(taste);
        // Tested without tkeys, so a drone opened by its key still closes if tkeys was switched
        // off while the key was down.
        if (taste >= 24 && taste <= 29) schreibeGate(taste - 23, 0);
        const int m = modus();
        if (m == 0) tonZuweisen(false);
        else if (m == 1 && !an(iKkeep) && arpZahl > 0)
        {
            for (int i = 0; i < arpZahl; ++i)
                if (arp[i].taste == taste)
                {
                    for (int j = i; j + 1 < arpZahl; ++j) arp[j] = arp[j + 1];
                    --arpZahl;
                    break;
                }
            laufPruefen();
        }
        else laufPruefen();
    }

    uint32_t xorshift()
    {
        uint32_t x = zufall;
        x ^= x << 13; x ^= x >> 17; x ^= x << 5;
        zufall = x;
        return x;
    }
    // Index into an order list of length n for step c: Up, Down, Ping Pong.
    static int ordnung(int richtung, int n, int m)
    {
        if (richtung == 1) return n - 1 - m;
        // Ping Pong does not repeat the end notes: for n = 4 the six positions give 0 1 2 3 2 1,
        // position 4 being 8 - 2 - 4 = 2.
        if (richtung == 2 && n >= 2) return m < n ? m : 2 * n - 2 - m;
        return m;
    }
    // A single note keeps length 1, as 2 * n - 2 would be 0 and the callers take a remainder by
    // this length.
    static int ordnungsLaenge(int richtung, int n) { return (richtung == 2 && n >= 2) ? 2 * n - 2 : n; }

    void schritt()
    {
        const int c = schrittZahl;
        const int richtung = std::clamp(wahl(iKdir), 0, 3);
        const int R = std::clamp(wahl(iKrl), 1, 8);
        // The rhythm is a bit mask over the last R steps' cycle: with R = 4 and mask 5, steps 0
        // and 2 sound while 1 and 3 are silent.
        const bool rhythmus = (wahl(iKrm) >> (c % R)) & 1;
        bool klingt = false;
        int note = 0, anschlag = 100;
        if (modus() == 1)
        {
            // Sorted by key in a copy, so Up and Down follow pitch while arp itself stays in
            // playing order.
            std::pair<int, int> liste[32];
            const int N = arpZahl;
            for (int i = 0; i < N; ++i) liste[i] = {arp[i].taste, arp[i].anschlag};
            std::stable_sort(liste, liste + N, [](auto& a, auto& b) { return a.first < b.first; });
            if (N == 0) { uhrStoppen(); return; }
            // Each pass through the notes is raised by kint. With keys 60, 64, 67, direction Up,
            // kvar 1 and kint 12 the cycle has 6 steps, and step 4 takes index 1 in pass 1: 64 +
            // 12 = 76.
            const int P = std::max(0, wahl(iKvar)) + 1;
            int index, pass;
            if (richtung == 3)
            {
                // The draw also happens on steps the rhythm mutes, so changing the mask does not
                // shift the random sequence. Passes still advance every N steps.
                index = (int) (xorshift() % (uint32_t) N);
                pass = (c % (N * P)) / N;
            }
            else
            {
                const int L = ordnungsLaenge(richtung, N);
                const int m = c % (P * L);
                index = ordnung(richtung, N, m % L);
                pass = m / L;
            }
            if (rhythmus)
            {
                klingt = true;
                note = liste[index].first + std::clamp(wahl(iKint), 1, 12) * pass;
                anschlag = liste[index].second;
            }
        }
        else if (modus() == 2)
        {
            const int S = std::clamp(wahl(iKsl), 2, 16);
            int index;
            if (richtung == 3) index = (int) (xorshift() % (uint32_t) S);
            else index = ordnung(richtung, S, c % ordnungsLaenge(richtung, S));
            const GehalteneNote* trans = nullptr;
            if (wahl(iKsr) == 2)
            {
                for (int i = gehaltenZahl - 1; i >= 0; --i)
                    if (!droneTaste(gehalten[i].taste)) { trans = &gehalten[i]; break; }
                if (!trans) { uhrStoppen(); return; }
            }
            // The kng mask belongs to the position in the sequence, the rhythm mask to the count
            // of steps, and both must allow the note.
            if (((wahl(iKng) >> index) & 1) && rhythmus)
            {
                klingt = true;
                // A held key transposes relative to the first step: with kn1 at 60, a step of 67
                // and key 62 give 69.
                note = wahl(iKn[index]) + (trans ? trans->taste - wahl(iKn[0]) : 0);
                anschlag = trans ? trans->anschlag : 100;
            }
        }
        // Silent steps count as well, otherwise the rhythm would stall at its first pause.
        ++schrittZahl;
        if (!klingt)
        {
            if (arpGueltig) { arpGueltig = false; tonZuweisen(false); }
            return;
        }
        // Notes out of range fold into the outermost octave with their pitch class kept: 128
        // becomes 116, 140 also 116, and -1 becomes 11.
        if (note > 127) note = (note - 128) % 12 + 116;
        else if (note < 0) note = ((note % 12) + 12) % 12;
        // Marked fresh, so a step that repeats the pitch of the one before still gets its onset
        // when legato is off.
        arpNote = {skalaQuantisieren(std::clamp(note, 0, 127)), note, 0, anschlag, true};
        arpGueltig = true;
        tonZuweisen(true);
    }

    // Runs right after angewandt[i] has been replaced. Parameters with a higher index still hold
    // their old values at this point and get their own call later in the same pass.
    void paramGeaendert(int i)
    {
        const int m = modus();
        if (i == iKmode)
        {
            // Nothing of the old mode's clock or list may carry over. Held keys are then mapped
            // for the new mode: in mode 0 they sound at once as fresh notes, while in the others
            // the tones close until the first step.
            uhrLaeuft = false; schrittZahl = 0; arpGueltig = false; arpZahl = 0;
            if (m == 1) arpNeuAusGehaltenen();
            for (int k = 0; k < gehaltenZahl; ++k)
            {
                GehalteneNote& g = gehalten[k];
                g.gemappt = (m == 0 && !droneTaste(g.taste)) ? skalaQuantisieren(g.taste) : g.taste;
                g.frisch = m == 0;
            }
            tonZuweisen(m == 0);
            laufPruefen();
        }
        else if (i == iKkeep)
        {
            if (m == 1 && !an(iKkeep)) { arpNeuAusGehaltenen(); laufPruefen(); }
        }
        else if (i == iKsr) laufPruefen();
        else if ((i == iKscl || i == iKroo) && m == 0)
        {
            // Held notes move to the new scale without a new onset. Modes 1 and 2 need nothing
            // here, as the next step maps its note anew.
            for (int k = 0; k < gehaltenZahl; ++k)
                if (!droneTaste(gehalten[k].taste)) gehalten[k].gemappt = skalaQuantisieren(gehalten[k].taste);
            tonZuweisen(false);
        }
    }

    void alleNotenAus()
    {
        // Lists and step note are emptied before tonZuweisen, which then finds no candidate and
        // marks both tones as silent.
        uhrLaeuft = false; schrittZahl = 0; arpZahl = 0; arpGueltig = false; gehaltenZahl = 0;
        for (int n = 1; n <= 8; ++n) schreibeGate(n, 0);
        tonZuweisen(false);
        anzeigeGehalten.store(0);
    }

    void droneNeu()
    {
        // The shift moves the drone by the shortest way to the scale's root, in semitones. A
        // reference of 110 Hz is note 45; with root phase 0 the difference wraps to 3, so the
        // drone rises to 48. With root phase 4 it wraps to 7 and becomes -5.
        droneShift = 0;
        if (!(an(iFollow) && skala.aktiv)) return;
        // The reference note is held until follow changes or a preset is loaded, so turning s1t1
        // in between does not alter the shift.
        if (!referenzGesetzt)
        {
            const double t = angewandt[iS1t1];
            droneReferenz = t > 0 ? std::floor(12 * std::log2(t / 440) + 69 + 0.5) : 36;
            referenzGesetzt = true;
        }
        double dd = std::fmod(std::fmod(skala.grundtonPhase - droneReferenz, 12.0) + 12, 12.0);
        // The small margin keeps a tritone at +6 when rounding leaves it slightly above.
        if (dd > 6.000000001) dd -= 12;
        droneShift = dd;
    }

    void parameterAufnehmen();

    std::atomic<float> werte[veskParamZahl];
    double angewandt[veskParamZahl];
    int iFollow, iTkey, iTsplit, iTvel, iTkeys, iKmode, iKkeep, iKclk, iKbpm, iKdiv, iKdir, iKvar, iKint, iKrl,
        iKrm, iKsl, iKsr, iKleg, iKscl, iKroo, iKng, iS1t1, iKn[16];
    std::atomic<int32_t> paramZaehler{0};
    std::atomic<uint8_t> presetFlag{0};
    std::atomic<double> rad{0}, druck{0}, transp{0}, kammertonLeiter{440};
    std::atomic<int32_t> skalaZaehler{0}, skalaZahl{0};
    std::atomic<double> skalaGrundton{0};
    std::atomic<double> skalaWerte[128] = {};
    double tpTempo = 120, tpPos = 0;
    bool tpLaeuft = false;
    std::atomic<int32_t> tpZaehler{0};
    int32_t tpGesehen = 0;
    // laufPos is the position in quarters as counted here sample by sample; letztePos is the last
    // one handed to the sound generator.
    double laufPos = 0, letztePos = 0;
    bool spieltIst = false;
    double tempoIst = 120;
    GehalteneNote gehalten[32];
    int gehaltenZahl = 0;
    GehalteneNote arpNote;
    bool arpGueltig = false;
    struct Paar { int taste, anschlag; } arp[32];
    int arpZahl = 0;
    WarteEreignis warte[512];
    int warteZahl = 0;
    int tonNote[2] = {-1, -1}, tonAnschlag[2] = {100, 100}, tonOnc[2] = {0, 0};
    bool uhrLaeuft = false;
    int schrittZahl = 0;
    // Counted in samples but kept as double, so fractional step lengths add up without rounding.
    double naechsterSchritt = 0, zaehlerSamples = 0;
    double kammertonIst = 440, droneShift = 0, droneReferenz = 0;
    bool referenzGesetzt = false;
    LeiterSkala skala;
    uint32_t zufall = 0x2545f491u;
    bool erstBlock = true;
    std::atomic<int32_t> anzeigeGehalten{0}, anzeigeQuellen{0}, anzeigeSpitze{0}, anzeigeFilter{0};
    std::atomic<double> kammertonAnzeige{440};
    std::unique_ptr<VeskKlang> klang;
    std::vector<VeskProtokollEintrag> protokoll;
    int protokollFuell = 0;
    double schnappschuss[veskParamZahl];
};

void Vesk::parameterAufnehmen()
{
    bool gut = false;
    // Four attempts at an undisturbed snapshot. If a preset is being written each time, the block
    // keeps its old values and the next one tries again.
    for (int versuch = 0; versuch < 4 && !gut; ++versuch)
    {
        const int32_t a = paramZaehler.load(std::memory_order_acquire);
        if (a & 1) continue;
        for (int i = 0; i < veskParamZahl; ++i) schnappschuss[i] = werte[i].load(std::memory_order_relaxed);
        gut = paramZaehler.load(std::memory_order_acquire) == a;
    }
    const bool preset = presetFlag.exchange(0, std::memory_order_acq_rel) != 0 && gut;
    const bool folgteVorher = an(iFollow);
    if (gut)
        for (int i = 0; i < veskParamZahl; ++i)
            if (schnappschuss[i] != angewandt[i])
            {
                angewandt[i] = schnappschuss[i];
                // The first block takes the values over silently, as there are no held keys or
                // running clock to adapt yet.
                if (!erstBlock) paramGeaendert(i);
            }
    const double leiter = kammertonLeiter.load();
    const double kt = (an(iFollow) && leiter >= 300 && leiter <= 600) ? leiter : 440.0;
    const bool kammertonNeu = kt != kammertonIst;
    kammertonIst = kt;
    kammertonAnzeige.store(kt);

    bool skalaNeu = false;
    const int32_t z0 = skalaZaehler.load(std::memory_order_acquire);
    // A scale caught in the middle of writing is skipped without a retry. The comparison below
    // picks it up in a later block.
    if ((z0 & 1) == 0)
    {
        const int n = std::clamp((int) skalaZahl.load(std::memory_order_relaxed), 0, 128);
        const double wurzel = skalaGrundton.load(std::memory_order_relaxed);
        double v[128];
        for (int i = 0; i < n; ++i) v[i] = skalaWerte[i].load(std::memory_order_relaxed);
        if (skalaZaehler.load(std::memory_order_acquire) == z0)
        {
            LeiterSkala k;
            if (n > 0 && v[n - 1] > 0)
            {
                // The period is read before sorting, as it is defined by its place at the end and
                // not by its size.
                const double h = v[n - 1];
                k.aktiv = true;
                k.periode = h;
                // Reduces the root to one period: root 62 with 1200 cents gives 2, and root 60
                // with 1902 cents gives 60 - 3 * 19.02 = 2.94.
                k.grundtonPhase = wurzel - std::floor(wurzel / (h / 100)) * (h / 100);
                std::sort(v, v + n);
                k.stufen[k.anzahl++] = 0;
                // Steps closer than half a cent to the one before, or not clearly below the
                // period, are left out: 200, 200.3, 700, 1200 becomes 0, 200, 700, 1200. The limit
                // of 129 leaves room for the period.
                for (int i = 0; i < n; ++i)
                    if (v[i] > k.stufen[k.anzahl - 1] + 0.5 && v[i] < h - 0.5 && k.anzahl < 129) k.stufen[k.anzahl++] = v[i];
                k.stufen[k.anzahl++] = h;
            }
            // Only a real difference counts as a new scale, so sending the same one again does not
            // retune anything.
            bool gleich = k.aktiv == skala.aktiv;
            if (gleich && k.aktiv)
            {
                gleich = k.periode == skala.periode && k.grundtonPhase == skala.grundtonPhase && k.anzahl == skala.anzahl;
                for (int i = 0; gleich && i < k.anzahl; ++i) gleich = k.stufen[i] == skala.stufen[i];
            }
            if (!gleich) { skala = k; skalaNeu = true; }
        }
    }

    if (erstBlock)
    {
        referenzGesetzt = false;
        droneNeu();
    }
    else
    {
        const bool folgtJetzt = an(iFollow);
        if (folgtJetzt != folgteVorher) referenzGesetzt = false;
        if (preset) { referenzGesetzt = false; droneShift = 0; }
        if (folgtJetzt != folgteVorher || preset || skalaNeu) { droneNeu(); tonNachstimmen(); }
        else if (kammertonNeu) tonNachstimmen();
    }

    VeskKlang& k = *klang;
    // p is filled afresh from angewandt every block, so the drone shift below is applied once and
    // does not build up.
    for (int i = 0; i < veskParamZahl; ++i) k.p[i] = angewandt[i];
    if (droneShift != 0)
    {
        const double f = std::exp2(droneShift / 12);
        // These twenty values are frequencies and take the shift as a factor, about 1.189 for 3
        // semitones, while p[60] and p[68] take it as an added number of semitones.
        for (int n = 0; n < 4; ++n)
            for (int t = 0; t < 5; ++t) k.p[14 * n + t] *= f;
        k.p[60] += droneShift;
        k.p[68] += droneShift;
    }
    k.blockBeginn();
    k.druck = druck.load();
    k.rad = rad.load();
    k.transponierung = transp.load();
    erstBlock = false;

    const int32_t tz = tpZaehler.load(std::memory_order_acquire);
    if (tz != tpGesehen)
    {
        tpGesehen = tz;
        if (std::isfinite(tpTempo) && tpTempo > 0) tempoIst = std::clamp(tpTempo, 1.0, 1000.0);
        if (tpLaeuft)
        {
            double p = std::isfinite(tpPos) ? tpPos : (spieltIst ? std::nan("") : 0.0);
            // While playing, a reported position is applied only if it is more than 0.02 quarters
            // (10 ms at 120 BPM) from the own count, so small jitter causes no jump. An unknown
            // position fails the test, and a start always applies.
            bool anwenden = !spieltIst || (std::isfinite(p) && std::fabs(p - laufPos) > 0.02);
            if (anwenden)
            {
                laufPos = p;
                // A restart at the same spot is nudged by a tiny amount, so the position handed on
                // differs from the last one.
                if (p == letztePos) p += 1e-9;
                letztePos = p;
                k.position = p;
            }
        }
        spieltIst = tpLaeuft;
    }
    k.tempo = tempoIst;
    k.spielt = spieltIst ? 1 : 0;
}

void Vesk::rechne(float* links, float* rechts, int n)
{
    DenormalSperre sperre;
    // Settings come before the events, so keys of this block already meet the new mode, scale and
    // tuning.
    parameterAufnehmen();
    int naechstes = 0;
    double spitze = 0;
    VeskKlang& k = *klang;
    auto nimm = [&](const NotenEreignis& e) {
        // A note on with velocity 0 is played at velocity 1 and not treated as a release; only
        // type 0 releases.
        if (e.typ == 1) tasteAn(e.a, e.b == 0 ? 1 : e.b, e.kanal);
        else if (e.typ == 0) tasteAus(e.a, e.kanal);
        anzeigeGehalten.store(gehaltenZahl);
    };
    for (int i = 0; i < n; ++i)
    {
        while (naechstes < warteZahl && warte[naechstes].versatz <= i) nimm(warte[naechstes++].e);
        // Events of this sample have been handled by now, so a key arriving exactly on a step is
        // part of it.
        if (uhrLaeuft && zaehlerSamples >= naechsterSchritt)
        {
            schritt();
            // schritt may have stopped the clock itself, in which case no further step is planned.
            if (uhrLaeuft)
            {
                const double T = an(iKclk) ? std::clamp(angewandt[iKbpm], 10.0, 300.0) : (tempoIst > 0 ? tempoIst : 120.0);
                // Quarters times milliseconds per quarter times 48 samples: an eighth at 120 BPM
                // is 0.5 * 500 * 48 = 12000. Taken anew per step, so a tempo change applies from
                // the next interval on.
                const double L = notenLaenge[std::clamp(wahl(iKdiv), 0, 11)] * 60000.0 / T * 48;
                // Added to the planned time and not to the current sample, so fractions do not
                // make the clock drift.
                naechsterSchritt += L;
                // If the plan lies more than one step behind, it restarts from now instead of
                // firing the missed steps in a row.
                if (naechsterSchritt < zaehlerSamples - L) naechsterSchritt = zaehlerSamples;
            }
        }
        double l, r;
        k.sample(l, r);
        if (!std::isfinite(l) || !std::isfinite(r))
        {
            // One bad sample restarts the sound state rather than poisoning every later one.
            k.ruhe();
            l = r = 0;
        }
        if (links) links[i] = (float) l;
        if (rechts) rechts[i] = (float) r;
        // 2880000 is 48000 samples times 60 seconds, so at 120 BPM each sample advances 1/24000 of
        // a quarter.
        laufPos += (spieltIst ? tempoIst : 0.0) / 2880000.0;
        zaehlerSamples += 1;
        spitze = std::max({spitze, std::fabs(l), std::fabs(r)});
    }
    while (naechstes < warteZahl) nimm(warte[naechstes++].e);
    // Events with an offset beyond the block have been handled after its last sample, so the queue
    // can be emptied without losing any.
    warteZahl = 0;
    const float sp = (float) spitze, fp = (float) klang->filterPos;
    int32_t bits;
    // Peak and filter position are published as float bit patterns inside 32-bit integers.
    std::memcpy(&bits, &sp, 4);
    anzeigeSpitze.store(bits);
    std::memcpy(&bits, &fp, 4);
    anzeigeFilter.store(bits);
    anzeigeQuellen.store(klang->klingend & 0xff);
}
} // namespace

std::unique_ptr<VeskInstrument> veskErzeugen() { return std::make_unique<Vesk>(); }

} // namespace vyxquib
