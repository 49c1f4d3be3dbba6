#pragma once
// vintrel: a scaffold melody of up to 16 scale steps on a grid of pulses, sixteen to a
// group. A zoom decides how many pulses one scaffold tone spans; the pulses inside a tone
// are filled by a middle and a fast layer walking towards the next tone with a figure.
// The zoom may travel over the bars. Every note is a function of the song position, the
// parameters, the line and the scale; only the sounding notes carry from block to block.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "gemeinsam/SechzehntelSkala.h"
#include "gemeinsam/PulsAusgabe.h"
#include "host/Instrument.h"
#include "host/Kern.h"

namespace vyxmuster
{

// A finished factory preset: every parameter and the 16 line slots.
struct VintrelPreset
{
    std::string name, kategorie, anzeige;   // anzeige: category, " · ", name
    std::vector<float> werte;
    int8_t linie[16] = {};
    int linienLaenge = 2;
};

// The parameters and the line as one render call or status reply reads them.
struct VintrelWerte
{
    int rate, zmode, move, mbars, root, fig, reach, aim, rests, midsplit;
    int64_t zoom, to;   // thousandths of a zoom step
    int L;
    int on[3], lvl[3], oct[3], gate[3];
    int accent, seed, vel, jitter, out;
    int8_t linie[16];
    double pq, takt;
    int Q;              // move cycle in groups; 0 without a move
    int64_t P[513];     // scaffold tones before each group of one move cycle
};

// The decision for one pulse.
struct Puls
{
    bool gueltig = false, klingt = false;
    int schicht = 0;        // 0 scaffold, 1 mid, 2 fast
    int32_t stufe = 0, staerke = 0, laenge = 1, gate = 0;
    int64_t ti = 0;         // scaffold tone index since the song start
    int n = 1, jn = 0, I = 1;
    int a = 0, b = 0;       // line values of this tone and the next
};

class VintrelMotor
{
public:
    static constexpr int paramZahl = 30;
    static constexpr int presetZahl = 76;
    enum Param { pRate, pZoom, pZmode, pTo, pMove, pMbars, pLen, pRoot, pFig, pReach, pAim, pRests, pMidsplit,
                 pOn0, pOn1, pOn2, pLvl0, pLvl1, pLvl2, pOct0, pOct1, pOct2, pGate0, pGate1, pGate2,
                 pAccent, pSeed, pVel, pJitter, pOut };

    VintrelMotor();

    // The 30 parameter rows.
    static const vyxquib::ParamInfo* zeilen();
    // Choice labels (null-terminated) of the choice rows; null for the others.
    static const char* const* auswahl(int index);
    // True for the stepped parameters.
    static bool istGanzzahlig(int index);
    // The 76 factory presets, values clamped; built on first use.
    static const std::vector<VintrelPreset>& presets();

    // Stores a value clamped to its row; bad indices and non-finite values are ignored.
    void setzeParam(int index, float wert);
    float param(int index) const { return werte[index].load(std::memory_order_relaxed); }
    // The host's sample rate; 48000 when not above 8000.
    void setzeRate(double rate) { aus.setzeRate(rate); }
    // Play state and position; bpm 120 unless above 1, bar length 4 unless above 0.
    void transport(bool laeuft, double bpm, double ppq, double viertelProTakt) { aus.transport(laeuft, bpm, ppq, viertelProTakt); }
    // Host loop bounds in quarter notes; active only when the start lies before the end.
    void setzeSchleife(bool aktiv, double anfang, double ende) { aus.setzeSchleife(aktiv, anfang, ende); }
    // The leader's scale.
    void setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double a4Hz)
    {
        if (!wechsel.skalaMerken(grundtonNote, stufenCent, stufenZahl, periodeCent, a4Hz))
            skala.setzen(grundtonNote, stufenCent, stufenZahl, periodeCent, a4Hz);
    }
    // The major scale on 60 + (grundton mod 12).
    void setzeGrundskala(int grundton)
    {
        const int g = 60 + ((grundton % 12) + 12) % 12;
        if (!wechsel.grundMerken(true, g))
            skala.grundskala(g);
    }
    // The scales handed over next belong at sample versatz of the coming block; 0: at once.
    void leiterVersatz(int versatz) { wechsel.versatzSetzen(versatz); }
    // The next playing block ends every sounding note first.
    void neustartAnfordern() { neustart.exchange(1, std::memory_order_acq_rel); }
    // The same from the all-notes-off path.
    void neustartSetzen() { neustart.store(1, std::memory_order_relaxed); }
    // The block's events sorted, offsets inside the block; at most max.
    int renderEreignisse(vyxvst::KernEreignis* ziel, int max, int64_t blockStart, int n);
    // True while the output is one channel per note with pitch bends.
    bool sendetMpe() const { return param(pOut) < 0.5f; }

    // A preset's line into the engine and a restart; bad indices ignored.
    void presetLinie(int index);
    // The parameters of a preset and its line (what a host's program change and the
    // kernel's selection do together).
    void presetAnwenden(int index);
    // Status for the page: transport, zoom, the line and 96 pulses around the playhead.
    std::string anzeigeJson() const;
    // "scaf" ("slot,value"), "roll" (a seed) and "scaf_clear" edit the line.
    void seitenBefehl(const std::string& name, const std::string& wert);
    // "vintrel1;" and the 16 line values.
    std::string zustandText() const;
    // Takes a text of zustandText's form whole; false and nothing changed otherwise.
    bool zustandLaden(const std::string& text);
    int linie(int i) const { return linienWerte[i].load(std::memory_order_relaxed); }

    // The parameters and line now; the bar length from the transport or its display copy.
    void schnappschuss(VintrelWerte& w, bool anzeige) const;
    // Zoom of group g in thousandths.
    static int64_t zoomBei(const VintrelWerte& w, int64_t g);
    // Pulses per scaffold tone in group g (1..16).
    static int teilung(const VintrelWerte& w, int64_t g);
    // Index of the first scaffold tone of group g.
    static int64_t tonBasis(const VintrelWerte& w, int64_t g);
    // The decision for pulse j.
    static Puls puls(const VintrelWerte& w, int64_t j);
    // MIDI note and bend of step s on layer e.
    void tonhoehe(const VintrelWerte& w, int32_t s, int e, int* note, int* bend) const;
    int skalaStufen() const { return skala.stufenAnzeige(); }

private:
    std::atomic<float> werte[paramZahl];
    std::atomic<int8_t> linienWerte[16];
    std::atomic<uint8_t> neustart{0};
    SechzehntelSkala skala;   // audio thread
    SkalaWechsel wechsel;     // audio thread

    std::atomic<uint32_t> treffer[3];

    VintrelWerte renderWerte{};   // the audio thread's snapshot
    PulsAusgabe aus;
};

} // namespace vyxmuster
