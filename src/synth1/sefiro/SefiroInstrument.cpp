/*
 * Drives a five-voice sound core: it holds the parameter table and presets, queues note events and
 * decides which voice plays which key. Setters and ereignis only store what they get; rechne takes
 * the settings over at the start of a block, applies each event at its sample offset and steps the
 * core sample by sample. The note handlers keep a list of held notes and five voice records,
 * linked by note ids, and write gate, pitch and velocity into the core's inputs. Call vorbereiten
 * to begin with a fresh core and no notes; parameter values survive it.
 */
#include "SefiroInstrument.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif
#include "modul/PresetText.h"
#include "SefiroKlang.h"

namespace vyxquib
{
namespace
{
#include "SefiroPresets.inc"

constexpr int paramZahl = 90;
// Presets cover rows 0 to 87. The last two rows, follow and tuning, are left as they are when a
// preset loads.
constexpr int presetWerteZahl = 88;

const char* const aus_an[] = {"Off", "On", nullptr};
const char* const wellen[] = {"Square", "Saw", "Shark", "Triangle", "Sine", nullptr};
const char* const subFormen[] = {"Sine", "Square", nullptr};
const char* const filterTypen[] = {"LP24", "BP36", nullptr};
const char* const lfoBereiche[] = {"Slow", "Fast", nullptr};
const char* const lfoFormen[] = {"Sine", "Saw", "Ramp", "Square", "Wander", nullptr};
const char* const spielArten[] = {"RR Forward", "RR Reverse", "RR Random", "Uni Staccato", "Uni Legato", "Uni Mono", nullptr};
const char* const prioritaeten[] = {"Last", "Lowest", nullptr};
const char* const stimmungen[] = {"Bend", "MTS synth", nullptr};

// Stores the pointers as given, so the strings must live as long as the row.
SefiroParam zeile(const char* id, const char* label, float lo, float hi, float std, float skew, const char* unit, int art = 0,
                  const char* const* auswahl = nullptr)
{
    SefiroParam p;
    p.id = id;
    p.label = label;
    p.min = lo;
    p.max = hi;
    p.standard = std;
    p.skew = skew;
    p.unit = unit;
    p.art = art;
    p.auswahl = auswahl;
    return p;
}

// Rows 0 to 19 and 83 to 87 are voice families, 20 to 82 single parameters, 88 and 89 the two rows
// outside presets. The family rows point into texte, so a copied table would still point into the
// strings of the old one.
struct Tabelle
{
    std::array<SefiroParam, paramZahl> z;
    std::array<std::string, 25 * 2> texte;   // ids and labels of the voice families

    Tabelle()
    {
        const char* fam[5] = {"on", "lev", "oct", "wave", "fifth"};
        const char* famLabel[5] = {"On", "Level", "Octave", "Wave", "Fifth"};
        // First row of each family: the fifth switch of voice 3 is row 83 + 2 = 85.
        const int basis[5] = {0, 5, 10, 15, 83};
        for (int f = 0; f < 5; ++f)
            for (int k = 1; k <= 5; ++k)
            {
                // Each family row uses two neighbouring strings. For family 1 and voice 3 these
                // are texte[14] and texte[15], v3lev and Voice 3 Level.
                std::string& id = texte[(size_t) (2 * (f * 5 + k - 1))];
                std::string& lab = texte[(size_t) (2 * (f * 5 + k - 1) + 1)];
                id = "v" + std::to_string(k) + fam[f];
                lab = "Voice " + std::to_string(k) + " " + famLabel[f];
                SefiroParam& p = z[(size_t) (basis[f] + k - 1)];
                switch (f)
                {
                    case 0: p = zeile(nullptr, nullptr, 0, 1, 1, 1, "", 2, aus_an); break;
                    case 1: p = zeile(nullptr, nullptr, 0, 1, 1, 1, "%"); break;
                    case 2: p = zeile(nullptr, nullptr, -2, 2, 0, 1, "", 1); break;
                    case 3: p = zeile(nullptr, nullptr, 0, 4, 1, 1, "", 2, wellen); break;
                    default: p = zeile(nullptr, nullptr, 0, 1, 0, 1, "", 2, aus_an); break;
                }
                // Set after the switch, because each case overwrites the whole row with null
                // names.
                p.id = id.c_str();
                p.label = lab.c_str();
            }
        // The order of the calls below is the parameter index. They fill rows 20 to 82, which
        // blockVorbereiten copies to the core by index; one row more would run into the family at
        // 83.
        int i = 20;
        auto setze = [&](SefiroParam p) { z[(size_t) i++] = p; };
        setze(zeile("osclev", "Osc Level", 0, 1, 0.5f, 1, "%"));
        setze(zeile("sublev", "Sub Level", 0, 1, 0, 1, "%"));
        setze(zeile("suboct", "Sub Octave", -3, -1, -1, 1, "", 1));
        setze(zeile("subshape", "Sub Shape", 0, 1, 0, 1, "", 2, subFormen));
        setze(zeile("pnoise", "Pink Noise", 0, 1, 0, 1, "%"));
        setze(zeile("color", "Tilt Color", -1, 1, 0, 1, ""));
        setze(zeile("cutoff", "Filter Cutoff", 20, 20000, 3000, 4, "Hz"));
        setze(zeile("reso", "Filter Resonance", 0, 1, 0.2f, 1, "%"));
        setze(zeile("ftrack", "Filter Keytrack", -1, 1, 0, 1, ""));
        setze(zeile("ftype", "Filter Type", 0, 1, 0, 1, "", 2, filterTypen));
        setze(zeile("wfold", "Fold", 0, 1, 0, 1, "%"));
        setze(zeile("pd", "Phase Distortion", -1, 1, 0, 1, ""));
        setze(zeile("aatt", "Amp Attack", 0.5f, 20000, 5, 5, "ms"));
        setze(zeile("adec", "Amp Decay", 1, 60000, 300, 5, "ms"));
        setze(zeile("asus", "Amp Sustain", 0, 1, 0.8f, 1, "%"));
        setze(zeile("arel", "Amp Release", 1, 3600000, 300, 6, "ms"));
        setze(zeile("aloop", "Amp Loop", 0, 1, 0, 1, "", 2, aus_an));
        setze(zeile("aktrk", "Amp Keytrack", -1, 1, 0, 1, ""));
        setze(zeile("eclk", "Envelope Clock", 0, 1, 0, 1, "", 2, aus_an));
        setze(zeile("matt", "Mod Attack", 0.5f, 20000, 50, 5, "ms"));
        setze(zeile("mdec", "Mod Decay", 1, 60000, 500, 5, "ms"));
        setze(zeile("msus", "Mod Sustain", 0, 1, 0, 1, "%"));
        setze(zeile("mrel", "Mod Release", 1, 3600000, 500, 6, "ms"));
        setze(zeile("mloop", "Mod Loop", 0, 1, 0, 1, "", 2, aus_an));
        setze(zeile("mktrk", "Mod Keytrack", -1, 1, 0, 1, ""));
        setze(zeile("mpd", "Env to Phase Dist", -1, 1, 0, 1, ""));
        setze(zeile("mcut", "Env to Cutoff", -1, 1, 0, 1, ""));
        setze(zeile("mlfo", "Env to LFO Rate", -1, 1, 0, 1, ""));
        setze(zeile("mspr", "Env to Spread", -1, 1, 0, 1, ""));
        setze(zeile("mfold", "Env to Fold", -1, 1, 0, 1, ""));
        setze(zeile("lrate", "LFO Rate", 0, 1, 0.5f, 1, ""));
        setze(zeile("lrange", "LFO Range", 0, 1, 0, 1, "", 2, lfoBereiche));
        setze(zeile("lktrk", "LFO Keytrack", -1, 1, 0, 1, ""));
        setze(zeile("lshape", "LFO Shape", 0, 4, 0, 1, "", 2, lfoFormen));
        setze(zeile("lclk", "LFO Clock", 0, 1, 0, 1, "", 2, aus_an));
        setze(zeile("lpd", "LFO to Phase Dist", -1, 1, 0, 1, ""));
        setze(zeile("lcut", "LFO to Cutoff", -1, 1, 0, 1, ""));
        setze(zeile("lrvmix", "LFO to Reverb Mix", -1, 1, 0, 1, ""));
        setze(zeile("ldrmix", "LFO to Drive Mix", -1, 1, 0, 1, ""));
        setze(zeile("lfxamt", "LFO to FX Amount", -1, 1, 0, 1, ""));
        setze(zeile("lfxcol", "LFO to FX Color", -1, 1, 0, 1, ""));
        setze(zeile("lspr", "LFO to Spread", -1, 1, 0, 1, ""));
        setze(zeile("lfold", "LFO to Fold", -1, 1, 0, 1, ""));
        setze(zeile("rvamt", "Reverb Amount", 0, 1, 0.4f, 1, "%"));
        setze(zeile("rvmix", "Reverb Mix", 0, 1, 0.15f, 1, "%"));
        setze(zeile("dramt", "Drive Amount", 0, 1, 0.2f, 1, "%"));
        setze(zeile("drmix", "Drive Mix", 0, 1, 0, 1, "%"));
        setze(zeile("fxcol", "Effects Color", 0, 1, 0.5f, 1, "%"));
        setze(zeile("spread", "Spread", 0, 1, 0.5f, 1, "%"));
        setze(zeile("drift", "Drift", 0, 1, 0, 1, "%"));
        setze(zeile("wow", "Wow", 0, 1, 0, 1, "%"));
        setze(zeile("flutter", "Flutter", 0, 1, 0, 1, "%"));
        setze(zeile("spark", "Spark", 0, 1, 0, 1, "%"));
        setze(zeile("ash", "Ash", 0, 1, 0, 1, "%"));
        setze(zeile("scatter", "Scatter", 0, 1, 0, 1, "%"));
        setze(zeile("pmode", "Play Mode", 0, 5, 0, 1, "", 2, spielArten));
        setze(zeile("mprio", "Mono Priority", 0, 1, 0, 1, "", 2, prioritaeten));
        setze(zeile("glide", "Glide", 0, 1, 0, 1, "%"));
        setze(zeile("atpitch", "Aftertouch Pitch", -1, 1, 0, 1, ""));
        setze(zeile("atcut", "Aftertouch Cutoff", -1, 1, 0, 1, ""));
        setze(zeile("atlfo", "Aftertouch LFO", -1, 1, 0, 1, ""));
        setze(zeile("gain", "Master Gain", -36, 12, -12, 1, "dB"));
        setze(zeile("octave", "Octave", -2, 2, 0, 1, "", 1));
        // Skips rows 83 to 87, which the loop above has filled.
        i = 88;
        setze(zeile("follow", "Follow Tessick", 0, 1, 1, 1, "", 2, aus_an));
        setze(zeile("tuning", "Tuning", 0, 1, 0, 1, "", 2, stimmungen));
    }
};

// Built on first use and handed out by reference, so the name pointers inside it stay valid.
const Tabelle& tabelle()
{
    static const Tabelle t;
    return t;
}

// Copies the common part of each row into an array of its own. The wider SefiroParam rows can't be
// passed as a ParamInfo array, since the step from row to row would be wrong.
const std::array<ParamInfo, paramZahl>& grundZeilen()
{
    static const std::array<ParamInfo, paramZahl> z = [] {
        std::array<ParamInfo, paramZahl> a{};
        for (int i = 0; i < paramZahl; ++i) a[(size_t) i] = tabelle().z[(size_t) i];
        return a;
    }();
    return z;
}

const PresetText& presets()
{
    static const PresetText t(sefiroPresetText, grundZeilen().data(), paramZahl, presetWerteZahl, presetWerteZahl);
    return t;
}

// A NaN fails both comparisons and comes back unchanged, so callers test for finite values first.
inline double klemme(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Halves go up: 2.5 gives 3 and -0.5 gives 0.
inline int runden(double v) { return (int) std::floor(v + 0.5); }

// Denormal numbers in a decaying reverb tail cost far more than they are worth.
struct OhneDenormale
{
#if defined(__SSE__) || defined(__x86_64__)
    // The two bits set flush-to-zero and denormals-are-zero. The old register value is put back at
    // the end of the scope, so the calling thread keeps its own float mode.
    unsigned alt;
    OhneDenormale() : alt(_mm_getcsr()) { _mm_setcsr(alt | 0x8040u); }
    ~OhneDenormale() { _mm_setcsr(alt); }
#endif
};

// One key that is down or kept by the pedal. stimme is -1 in the unison modes and after another
// note has taken the voice; id matches noteId of the voice that plays it.
struct GehalteneNote
{
    uint32_t id;
    int32_t taste, kanal, anschlag, stimme;
    uint8_t gehaltenVomPedal;
    double bend;
};

struct SefiroEreignis
{
    int32_t versatz;
    NotenEreignis e;
};

// Keeps two rules: the tor of each voice record equals the gate in the core's input, and gehalten
// holds its notes from oldest to newest without gaps.
class Sefiro final : public SefiroInstrument
{
public:
    Sefiro()
    {
        // Builds the preset table now, so that the first preset query doesn't have to.
        presets();
        for (int i = 0; i < paramZahl; ++i) werte[i] = tabelle().z[(size_t) i].standard;
        // The indices are looked up once, which spares a search by name in each block.
        iPmode = paramIndex("pmode");
        iMprio = paramIndex("mprio");
        iGlide = paramIndex("glide");
        iFollow = paramIndex("follow");
        iTuning = paramIndex("tuning");
        klang = neuerKlang();
        stimmenZuruecksetzen();
    }

    const char* name() override { return "Vyx Sefiro"; }
    int paramAnzahl() override { return paramZahl; }
    const ParamInfo* paramInfo(int i) override { return &tabelle().z[(size_t) std::clamp(i, 0, paramZahl - 1)]; }

    void vorbereiten(int) override
    {
        klang = neuerKlang();
        anzahlEreignisse = 0;
        gehaltenZahl = 0;
        tempoWirksam = 120;
        pedalUnten = false;
        // Makes the next blockVorbereiten adopt the settings without comparing them with the old
        // ones.
        ersterBlock = true;
        // Ids begin at 1 because 0 in noteId means that no note holds the voice.
        naechsteId = 1;
        for (int v = 0; v < 5; ++v)
        {
            stimmen[v].taste = -1;
            stimmen[v].tor = 0;
            stimmen[v].noteId = 0;
            stimmen[v].einsatzBend = 0;
            stimmen[v].zaehler = 0;
        }
        rrZaehler = 0;
        letzteZufall = -1;
        zufall = 12345;
        anzeigeGehalten = anzeigeMaske = anzeigeKlingend = 0;
        anzeigeA4 = 0;
        letztesPedal = 0;
        // Outside the valid 0 to 1, so the pressure is written into the new core in the next
        // block. In the same way letztesPedal = 0 lets a pedal that is still down take effect
        // again.
        letzterDruck = -1;
    }

    // Unknown indices are ignored. A non-finite value becomes the row's default before the limits
    // apply.
    void setzeParam(int i, float v) override
    {
        if (i < 0 || i >= paramZahl) return;
        const SefiroParam& p = tabelle().z[(size_t) i];
        if (!std::isfinite(v)) v = p.standard;
        werte[i] = std::clamp(v, p.min, p.max);
    }

    // Sorts the event in by offset. Events with equal offsets keep their order of arrival, so a
    // release followed by a strike at the same sample stays that way. Once 512 are waiting,
    // further events are dropped.
    void ereignis(const NotenEreignis& e, int versatz) override
    {
        if (anzahlEreignisse >= 512) return;
        int k = anzahlEreignisse;
        while (k > 0 && schlange[k - 1].versatz > versatz)
        {
            schlange[k] = schlange[k - 1];
            --k;
        }
        schlange[k] = SefiroEreignis{versatz, e};
        ++anzahlEreignisse;
    }

    // Events due at or before sample j are applied before that sample is computed, so notes start
    // exactly at their offset.
    void rechne(float* links, float* rechts, int n) override
    {
        OhneDenormale ftz;
        blockVorbereiten();
        int kopf = 0;
        int klingend = 0;
        for (int j = 0; j < n; ++j)
        {
            while (kopf < anzahlEreignisse && schlange[kopf].versatz <= j) anwenden(schlange[kopf++].e);
            // Bends glide between events, and bendOffen saves the work while none is moving.
            if (bendOffen) bendGlaetten();
            double l, r;
            klang->schritt(l, r, klingend);
            if (!std::isfinite(l) || !std::isfinite(r))
            {
                // Never hand on a broken sample; start the core afresh instead.
                kernNeuStarten();
                l = r = 0;
            }
            links[j] = (float) l;
            rechts[j] = (float) r;
        }
        while (kopf < anzahlEreignisse) anwenden(schlange[kopf++].e);
        // Events with an offset at or past the block's end were applied just before this, so a
        // release isn't lost. With n = 0 the whole queue is applied without any sound.
        anzahlEreignisse = 0;
        if (n > 0) anzeigeKlingend = klingend;
    }

    // Closes all gates and forgets notes, pedal and bends. Setting taste to -1 keeps the next note
    // from gliding out of an old key.
    void allesAus() override
    {
        anzahlEreignisse = 0;
        gehaltenZahl = 0;
        pedalUnten = false;
        for (int v = 0; v < 5; ++v)
        {
            Stimme& s = stimmen[v];
            s.tor = 0;
            klang->eingang[v].tor = 0;
            s.noteId = 0;
            s.taste = -1;
            klang->eingang[v].anschlag = 0;
            s.angewandterBend = s.laufenderBend = 0;
        }
        maskeNeu();
        bendOffen = false;
        anzeigeGehalten = 0;
    }

    // The three values are floats whose bits are copied into the integer array; the reader has to
    // take them as floats again. With a null pointer or room for fewer than three it writes
    // nothing and returns 0.
    int anzeigeWerte(int32_t* ziel, int kap) override
    {
        if (!ziel || kap < 3) return 0;
        const float w[3] = {(float) anzeigeMaske, (float) anzeigeGehalten, (float) anzeigeA4};
        std::memcpy(ziel, w, sizeof(w));
        return 3;
    }

    int presetAnzahl() override { return presets().zeilen(); }
    const char* presetName(int row) override { return (row >= 0 && row < presets().zeilen()) ? presets().info(row)->name : ""; }
    const PresetInfo* presetInfo(int row) override
    {
        return presetKopie<SefiroInstrument, presetWerteZahl>(*presets().info(std::clamp(row, 0, presets().zeilen() - 1)));
    }
    // Each value passes through setzeParam and is limited there. A row out of range changes
    // nothing.
    void presetLaden(int row) override
    {
        if (row < 0 || row >= presets().zeilen()) return;
        const PresetInfo* q = presets().info(row);
        for (int i = 0; i < presetWerteZahl; ++i) setzeParam(i, q->werte[i]);
    }
    int paramIndex(const char* id) override { return paramSuchen(id, tabelle().z.data(), paramZahl); }
    int paramArt(int i) override { return (i >= 0 && i < paramZahl) ? tabelle().z[(size_t) i].art : 0; }
    const char* const* paramWerte(int i) override { return (i >= 0 && i < paramZahl) ? tabelle().z[(size_t) i].auswahl : nullptr; }

    void setzeDruck(double w) override { druck = std::isfinite(w) ? klemme(w, 0, 1) : 0.0; }
    void setzeTransponierung(double h) override { transponierung = std::isfinite(h) ? klemme(h, -48, 48) : 0.0; }
    void setzeHaltepedal(int w) override { pedalWert = std::clamp(w, 0, 127); }
    // Values outside 300 to 600 Hz fall back to 440, a NaN too, as it fails both comparisons.
    void setzeKammerton(double hz) override { a4 = (hz >= 300 && hz <= 600) ? hz : 440.0; }
    // Stored unchecked; blockVorbereiten takes it over only between 20 and 999.
    void setzeTransportGenau(bool, double bpm, double, double) override { tempo = bpm; }
    int gehalteneNoten() override { return gehaltenZahl; }
    int torMaske() override { return anzeigeMaske; }
    int klingendeStimmen() override { return anzeigeKlingend; }
    double wirksamerKammerton() override { return anzeigeA4; }
    double eingangsWert(const char* name, unsigned stimme) override
    {
        if (!name) return 0;
        // A voice number of 5 or more reads voice 0.
        const SefiroStimmeEingang& e = klang->eingang[stimme >= 5 ? 0 : stimme];
        if (!std::strcmp(name, "vf")) return e.frequenz;
        if (!std::strcmp(name, "gate")) return e.tor;
        if (!std::strcmp(name, "vg")) return e.anschlag;
        if (!std::strcmp(name, "onc")) return e.zaehler;
        if (!std::strcmp(name, "gl")) return e.gleitMs;
        if (!std::strcmp(name, "at")) return klang->druck;
        if (!std::strcmp(name, "bpm")) return klang->tempo;
        return 0;
    }

    // Sets the target bend on every voice that last played this key, also one already released.
    // The pitch itself moves later, in bendGlaetten.
    void notenBend(int taste, double halbtoene) override
    {
        const double b = std::isfinite(halbtoene) ? klemme(halbtoene, -96, 96) : 0.0;
        for (auto& s : stimmen)
            if (s.taste == taste) s.laufenderBend = b;
        bendOffen = true;
    }
    // There is a single pressure for all voices, so the key is ignored and the latest value wins.
    void notenDruck(int, double wert) override { setzeDruck(wert); }

private:
    // taste stays set after release, since the glide of the next note starts from it and retuning
    // still reaches the voice; -1 means no key so far. einsatzBend comes with the note,
    // laufenderBend is the target of later bends and angewandterBend the smoothed value in use.
    struct Stimme
    {
        int32_t taste = -1, tor = 0, noteId = 0;
        double einsatzBend = 0, zaehler = 0, angewandterBend = 0, laufenderBend = 0;
    };

    static std::unique_ptr<SefiroKlang> neuerKlang()
    {
        auto k = std::make_unique<SefiroKlang>();
        k->initialisieren();
        return k;
    }

    // Initialises the core again but carries inputs, parameters, pressure and tempo across, so
    // held notes keep their gates. A non-finite frequency or pressure becomes 0, or it would bring
    // the fault straight back.
    void kernNeuStarten()
    {
        SefiroStimmeEingang alt[5];
        std::memcpy(alt, klang->eingang, sizeof(alt));
        double p[sk::anzahl];
        std::memcpy(p, klang->param, sizeof(p));
        const double d = klang->druck, t = klang->tempo;
        klang->initialisieren();
        std::memcpy(klang->param, p, sizeof(p));
        for (int v = 0; v < 5; ++v)
        {
            klang->eingang[v] = alt[v];
            if (!std::isfinite(klang->eingang[v].frequenz)) klang->eingang[v].frequenz = 0;
        }
        klang->druck = std::isfinite(d) ? d : 0;
        klang->tempo = t;
    }

    void stimmenZuruecksetzen()
    {
        for (auto& s : stimmen) s = Stimme{};
    }

    // One bit per voice with an open gate: voices 0 and 2 give 5.
    void maskeNeu()
    {
        int m = 0;
        for (int v = 0; v < 5; ++v)
            if (stimmen[v].tor) m |= 1 << v;
        anzeigeMaske = m;
    }

    // Relies on roh, which blockVorbereiten must have filled.
    int spielart() const { return std::clamp(runden(roh[0]), 0, 5); }
    bool unison() const { return modusWirksam >= 3; }

    // Equal temperament around key 69: at 440 Hz, key 69 gives 440, key 57 gives 220 and key 81
    // gives 880. The bend that came with the note counts only in the MTS tuning, later bends count
    // in both.
    double tonhoehe(int taste, double bend, double live) const
    {
        const double b = mtsWirksam ? bend : 0.0;
        double f = a4Wirksam * std::exp2((taste + b + live + transWirksam - 69) / 12.0);
        // A NaN would pass klemme, so it becomes 0 here and then the lower limit of 1 Hz.
        if (std::isnan(f)) f = 0;
        return klemme(f, 1, 96000);
    }

    void stimmeNachstimmen(int v)
    {
        const Stimme& s = stimmen[v];
        if (s.taste >= 0) klang->eingang[v].frequenz = tonhoehe(s.taste, s.einsatzBend, s.angewandterBend);
    }

    // Takes over all settings once per block. Mode and priority are settled before voices are
    // retuned and before the pedal is handled, so both work on the notes that remain.
    void blockVorbereiten()
    {
        // Rows 0 to 82 have the same index in the core; the fifths, follow and tuning have places
        // of their own there.
        for (int i = 0; i <= 82; ++i) klang->param[i] = werte[i];
        klang->param[sk::follow] = werte[88];
        klang->param[sk::tuning] = werte[89];
        for (int k = 0; k < 5; ++k) klang->param[sk::v1fifth + k] = werte[83 + k];
        roh[0] = werte[iPmode];
        roh[1] = werte[iMprio];
        roh[2] = werte[iGlide];
        const bool folgen = werte[iFollow] >= 0.5f;
        const bool mts = runden(werte[iTuning]) == 1;
        double kand = (a4 >= 300 && a4 <= 600) ? a4 : 440.0;
        if (!folgen) kand = 440.0;
        const int modus = spielart();
        const int prio = runden(roh[1]);
        if (ersterBlock)
        {
            a4Wirksam = kand;
            transWirksam = transponierung;
            mtsWirksam = mts;
            modusWirksam = modus;
            prioWirksam = prio;
        }
        else
        {
            bool neuStimmen = false;
            // Collects the three values that shift the pitch of all voices, so that sounding notes
            // are retuned together once, further down.
            if (!(kand == a4Wirksam) || !(transponierung == transWirksam) || mts != mtsWirksam)
            {
                a4Wirksam = kand;
                transWirksam = transponierung;
                mtsWirksam = mts;
                neuStimmen = true;
            }
            // A new mode forgets the held notes and closes all gates, because entries made in a
            // round-robin mode name a voice and those made in unison don't. A later release of
            // such a key finds no entry and does nothing.
            if (modus != modusWirksam)
            {
                modusWirksam = modus;
                gehaltenZahl = 0;
                for (int v = 0; v < 5; ++v)
                {
                    stimmen[v].tor = 0;
                    klang->eingang[v].tor = 0;
                    stimmen[v].noteId = 0;
                }
                maskeNeu();
                rrZaehler = 0;
                letzteZufall = -1;
            }
            if (prio != prioWirksam)
            {
                prioWirksam = prio;
                // Mono is the only mode that uses the priority, so only there may another held
                // note have to take over.
                if (modusWirksam == 5) verteilen(false);
            }
            if (neuStimmen)
                for (int v = 0; v < 5; ++v) stimmeNachstimmen(v);
        }
        anzeigeA4 = kand;
        if (pedalWert != letztesPedal)
        {
            letztesPedal = pedalWert;
            pedal(pedalWert);
        }
        if (!(druck == letzterDruck))
        {
            letzterDruck = druck;
            klang->druck = druck;
        }
        ersterBlock = false;
        // A tempo out of range or NaN leaves the last good one in force.
        if (tempo >= 20 && tempo <= 999) tempoWirksam = tempo;
        klang->tempo = tempoWirksam;
    }

    void anwenden(const NotenEreignis& e)
    {
        if (e.typ != 0)
        {
            const double bend = std::isfinite(e.wert) ? klemme(e.wert, -96, 96) : 0.0;
            // Strength is raised to at least 1, so a note-on with strength 0 still sounds and
            // isn't a release.
            noteAn(e.a, std::max<int>(e.b, 1), e.kanal, bend);
        }
        else noteAus(e.a, e.kanal);
    }

    // Gives a voice a key. neu means a fresh strike, with velocity, strike counter and bend reset;
    // without it the voice only moves to the key, as in legato.
    void stimmeZuweisen(int v, int taste, double bend, bool neu, int anschlag)
    {
        Stimme& s = stimmen[v];
        double gl = 0;
        const double g = roh[2];
        if (g > 0 && s.taste != -1)
        {
            // The glide time grows with the square of the setting and with the distance: 0.5 over
            // 12 semitones up gives 0.25 * 3000 = 750 ms, and 825 ms downwards. Below 0.6 ms there
            // is no glide.
            gl = std::min(g, 1.0) * std::min(g, 1.0) * 3000.0 * std::abs(taste - s.taste) / 12.0;
            if (taste < s.taste) gl *= 1.1;
            if (gl < 0.6) gl = 0;
        }
        klang->eingang[v].gleitMs = gl;
        s.einsatzBend = bend;
        // Without a new strike on the same key the running bend is kept, so a redistribution
        // doesn't make the pitch jump.
        if (taste != s.taste || neu)
        {
            s.angewandterBend = s.laufenderBend = 0;
            klang->eingang[v].frequenz = tonhoehe(taste, bend, 0);
        }
        s.taste = taste;
        if (!s.tor)
        {
            s.tor = 1;
            klang->eingang[v].tor = 1;
            maskeNeu();
        }
        if (neu)
        {
            // The exponent makes soft strikes softer: strength 127 gives 1, strength 64 about
            // 0.36. The counter below goes up even when the gate was already open, and wraps at
            // 1000000.
            klang->eingang[v].anschlag = std::pow(std::clamp(anschlag, 1, 127) / 127.0, 1.5);
            s.zaehler = std::fmod(s.zaehler + 1, 1000000.0);
            klang->eingang[v].zaehler = s.zaehler;
        }
    }

    void stimmeLoesen(int v)
    {
        Stimme& s = stimmen[v];
        if (s.tor)
        {
            s.tor = 0;
            klang->eingang[v].tor = 0;
            maskeNeu();
        }
        // The voice no longer belongs to a note, but taste stays for retuning and for the next
        // glide.
        s.noteId = 0;
    }

    // Closes the gap by shifting, which keeps the order from oldest to newest that prioritaet
    // reads. The index must be valid.
    void entfernen(int i)
    {
        for (int k = i; k + 1 < gehaltenZahl; ++k) gehalten[k] = gehalten[k + 1];
        --gehaltenZahl;
    }

    // Chooses the voice for a round-robin note. Its gate may still be open, in which case the new
    // note takes it over.
    int naechsteStimme()
    {
        switch (modusWirksam)
        {
            case 0:
            {
                const int v = rrZaehler;
                rrZaehler = (rrZaehler + 1) % 5;
                return v;
            }
            case 1:
                // Adding 4 modulo 5 is one step back, so from 0 the voices come as 4, 3, 2, 1, 0.
                rrZaehler = (rrZaehler + 4) % 5;
                return rrZaehler;
            default:
            {
                // The random mode never repeats the last voice and prefers voices with a closed
                // gate. At least four candidates remain, so the division below never meets a
                // length of 0.
                int kand[5], frei[5], nk = 0, nf = 0;
                for (int v = 0; v < 5; ++v)
                {
                    if (v == letzteZufall) continue;
                    kand[nk++] = v;
                    if (!stimmen[v].tor) frei[nf++] = v;
                }
                const int* liste = nf > 0 ? frei : kand;
                const int laenge = nf > 0 ? nf : nk;
                // Dropping the low 8 bits avoids the part of this generator that repeats quickly.
                zufall = zufall * 1664525u + 1013904223u;
                const int idx = std::min((int) ((zufall >> 8) % (uint32_t) laenge), laenge - 1);
                letzteZufall = liste[idx];
                return letzteZufall;
            }
        }
    }

    // Finds the held note that mono should play, or -1 if there is none. Keys really down go
    // before those kept by the pedal. With 60, 67 and 64 struck in turn, Last picks 64 and Lowest
    // 60; if 60 is only on the pedal, Lowest picks 64.
    int prioritaet() const
    {
        if (gehaltenZahl == 0) return -1;
        bool ohnePedal = false;
        for (int i = 0; i < gehaltenZahl; ++i)
            if (!gehalten[i].gehaltenVomPedal) ohnePedal = true;
        int best = -1;
        for (int i = 0; i < gehaltenZahl; ++i)
        {
            if (ohnePedal && gehalten[i].gehaltenVomPedal) continue;
            if (prioWirksam == 1)
            {
                if (best < 0 || gehalten[i].taste < gehalten[best].taste) best = i;
            }
            else best = i;
        }
        return best;
    }

    // Spreads the held notes over all five voices in the unison modes. With no note left every
    // gate closes.
    void verteilen(bool neu)
    {
        if (gehaltenZahl == 0)
        {
            for (int v = 0; v < 5; ++v)
            {
                if (stimmen[v].tor)
                {
                    stimmen[v].tor = 0;
                    klang->eingang[v].tor = 0;
                }
                stimmen[v].noteId = 0;
            }
            maskeNeu();
            return;
        }
        const int prio = modusWirksam == 5 ? prioritaet() : -1;
        for (int v = 0; v < 5; ++v)
        {
            // Mono puts all voices on one note. Otherwise they take turns: with two notes, voices
            // 0, 2 and 4 play the older and 1 and 3 the newer; from the sixth note on, the newest
            // get no voice.
            const GehalteneNote& g = gehalten[modusWirksam == 5 ? prio : v % gehaltenZahl];
            stimmen[v].noteId = (int32_t) g.id;
            stimmeZuweisen(v, g.taste, g.bend, neu, g.anschlag);
        }
    }

    void noteAn(int taste, int anschlag, int kanal, double bend)
    {
        const bool uni = unison();
        // A key struck again on the same channel first loses its old entry. Going backwards keeps
        // the index right while entfernen shifts the rest.
        for (int i = gehaltenZahl - 1; i >= 0; --i)
        {
            if (gehalten[i].taste != taste || gehalten[i].kanal != kanal) continue;
            const int v = gehalten[i].stimme;
            if (v >= 0 && stimmen[v].noteId == (int32_t) gehalten[i].id)
            {
                // In unison the gate stays open, because verteilen hands the voices out again
                // right after.
                if (uni) stimmen[v].noteId = 0;
                else stimmeLoesen(v);
            }
            entfernen(i);
        }
        if (uni)
        {
            const bool warLeer = gehaltenZahl == 0;
            const uint32_t id = naechsteId++;
            if (gehaltenZahl < 64)
            {
                gehalten[gehaltenZahl++] = GehalteneNote{id, taste, kanal, anschlag, -1, 0, bend};
                // Staccato strikes all voices afresh with each note, legato only when no other key
                // was held, mono only when the new note wins the priority.
                bool neu = true;
                if (modusWirksam == 4) neu = warLeer;
                else if (modusWirksam == 5) neu = prioritaet() == gehaltenZahl - 1;
                verteilen(neu);
            }
        }
        else
        {
            const int v = naechsteStimme();
            // The note that had this voice loses its link, so its later release can't close the
            // new note's gate.
            if (stimmen[v].noteId != 0)
                for (int i = 0; i < gehaltenZahl; ++i)
                    if ((int32_t) gehalten[i].id == stimmen[v].noteId) gehalten[i].stimme = -1;
            const uint32_t id = naechsteId++;
            if (gehaltenZahl < 64)
            {
                gehalten[gehaltenZahl++] = GehalteneNote{id, taste, kanal, anschlag, v, 0, bend};
                stimmen[v].noteId = (int32_t) id;
            }
            else stimmen[v].noteId = 0;
            stimmeZuweisen(v, taste, bend, true, anschlag);
        }
        anzeigeGehalten = gehaltenZahl;
    }

    // Key and channel must both match; a release without an entry does nothing.
    void noteAus(int taste, int kanal)
    {
        int i = 0;
        while (i < gehaltenZahl && !(gehalten[i].taste == taste && gehalten[i].kanal == kanal)) ++i;
        if (i == gehaltenZahl) return;
        if (pedalUnten)
        {
            // The note sounds on and is only marked. In mono the choice is made again, since a key
            // still down now goes before it.
            gehalten[i].gehaltenVomPedal = 1;
            if (modusWirksam == 5) verteilen(false);
        }
        else
        {
            // Copied first, because entfernen moves the next entry into this place.
            const GehalteneNote g = gehalten[i];
            entfernen(i);
            if (unison()) verteilen(false);
            else if (g.stimme >= 0 && stimmen[g.stimme].noteId == (int32_t) g.id) stimmeLoesen(g.stimme);
        }
        anzeigeGehalten = gehaltenZahl;
    }

    // Values from 64 up count as down. On the way up all marked notes go; a round-robin voice
    // closes only if it still plays that note, while unison redistributes once after the loop.
    void pedal(int w)
    {
        const bool unten = w >= 64;
        if (unten == pedalUnten) return;
        pedalUnten = unten;
        if (unten) return;
        bool irgendeine = false;
        for (int i = gehaltenZahl - 1; i >= 0; --i)
        {
            if (!gehalten[i].gehaltenVomPedal) continue;
            irgendeine = true;
            const GehalteneNote g = gehalten[i];
            entfernen(i);
            if (!unison() && g.stimme >= 0 && stimmen[g.stimme].noteId == (int32_t) g.id) stimmeLoesen(g.stimme);
        }
        if (irgendeine && unison()) verteilen(false);
        anzeigeGehalten = gehaltenZahl;
    }

    // Runs on every 16th call and covers 6.45 % of the remaining bend each time, which turns
    // coarse bend steps into a glide.
    void bendGlaetten()
    {
        if (++bendZaehler < 16) return;
        bendZaehler = 0;
        bool offen = false;
        for (int v = 0; v < 5; ++v)
        {
            Stimme& s = stimmen[v];
            if (s.angewandterBend == s.laufenderBend) continue;
            const double d = s.laufenderBend - s.angewandterBend;
            // Snapping below 0.0001 semitones lets the glide end; otherwise it would only creep
            // closer and bendOffen might stay set long after the last audible change.
            if (std::fabs(d) < 0.0001) s.angewandterBend = s.laufenderBend;
            else s.angewandterBend += 0.0645 * d;
            if (s.taste >= 0) stimmeNachstimmen(v);
            if (s.angewandterBend != s.laufenderBend) offen = true;
        }
        bendOffen = offen;
    }

    float werte[paramZahl];
    int iPmode = 0, iMprio = 0, iGlide = 0, iFollow = 0, iTuning = 0;
    double druck = 0, transponierung = 0, a4 = 440, tempo = 120;
    int32_t pedalWert = 0;
    GehalteneNote gehalten[64] = {};
    int32_t gehaltenZahl = 0;
    // The capacity must match the limit of 512 in ereignis, as that of gehalten must match the 64
    // in noteAn.
    SefiroEreignis schlange[512] = {};
    int32_t anzahlEreignisse = 0;
    Stimme stimmen[5];
    bool bendOffen = false;
    int32_t bendZaehler = 0;
    int32_t rrZaehler = 0, letzteZufall = -1;
    uint32_t naechsteId = 1, zufall = 12345;
    bool pedalUnten = false;
    bool ersterBlock = true;
    // The values ending in Wirksam are those in force; blockVorbereiten compares new settings with
    // them to see what has changed.
    double a4Wirksam = 440, transWirksam = 0;
    bool mtsWirksam = false;
    int32_t modusWirksam = 0, prioWirksam = 0;
    double tempoWirksam = 120, letzterDruck = -1;
    int32_t letztesPedal = 0;
    // Play mode, mono priority and glide in this order, copied from werte at the start of each
    // block.
    double roh[3] = {0, 0, 0};
    // Copies for the display queries, kept apart from the working state.
    int32_t anzeigeGehalten = 0, anzeigeMaske = 0, anzeigeKlingend = 0;
    double anzeigeA4 = 0;
    std::unique_ptr<SefiroKlang> klang;
};
} // namespace

std::unique_ptr<SefiroInstrument> sefiroErzeugen() { return std::make_unique<Sefiro>(); }

} // namespace vyxquib
