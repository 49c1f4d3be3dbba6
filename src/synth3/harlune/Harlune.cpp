// The Harlune engine: parameters and presets, the voice layer (event queue, allocation,
// pitch, block-rate values) in front of the partial renderer, and the sample analysis.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>
#include "HarluneAnalyse.h"
#include "HarluneKlang.h"
#include "HarluneParameter.h"
#include "HarlunePresets.h"
#include "modul/DenormalSperre.h"

namespace vyxquib
{
namespace
{
constexpr int warteMax = 512;
constexpr double rate = 48000.0;

// One voice slot. taste is the held key or -1; letzteTaste outlives the release so that a fading
// note can still be retuned. The far negative times make an unused slot count as long silent.
struct Stimmplatz
{
    int taste = -1;
    double anMs = -1e18, ausMs = -1e18;
    int64_t anZahl = 0;
    int letzteTaste = -1;
    double bend = 0;
};

struct WarteEreignis
{
    int versatz;
    NotenEreignis e;
};

// setzeParam, setzeTonhoehenrad, setzeKammerton and panik store atomics that blockAnfang picks up
// at the next block, so they never touch a voice. ereignis, rechne, allesAus and vorbereiten
// change voice state directly and must not overlap each other.
class Harlune final : public HarluneInstrument
{
public:
    Harlune()
    {
        for (int i = 0; i < harluneParamZahl; ++i) werte[i].store(harluneZeile(i)->standard, std::memory_order_relaxed);
        iVoices = paramIndex("voices");
        iOctave = paramIndex("octave");
        iBend = paramIndex("bend");
        iFollow = paramIndex("follow");
        iArel = paramIndex("arel");
        iEnvspeed = paramIndex("envspeed");
        iGain = paramIndex("gain");
        iTb0 = paramIndex("tb0");
        klang = std::make_unique<HarluneKlang>();
        // Needs iTb0 and the stored defaults from above; vorbereiten in turn needs klang to exist.
        for (int k = 0; k < harluneTabelle; ++k) tabelle[k] = werte[iTb0 + k].load(std::memory_order_relaxed);
        vorbereiten(1024);
    }

    const char* name() override { return "Vyx Harlune"; }
    int paramAnzahl() override { return harluneParamZahl; }
    const ParamInfo* paramInfo(int i) override { return harluneZeile(i); }

    // Back to silence at time zero; the parameter values in werte stay. The block size argument is
    // ignored.
    void vorbereiten(int) override
    {
        klang->zuruecksetzen();
        eingaben = HarluneEingaben{};
        for (int i = 0; i < 35; ++i) eingaben.p[i] = harluneZeile(i)->standard;
        eingaben.tabelle = tabelle;
        for (auto& s : plaetze) s = Stimmplatz{};
        warteZahl = 0;
        groessteFreigabe = 300;
        zeitProben = 0;
        // Makes the next block adopt the pitch settings without comparing them; tabelleGelesen
        // likewise forces a table read whatever the count says.
        ersterBlock = true;
        tabelleGelesen = false;
        klangZuruecksetzen = false;
        gehaltenZahl.store(0, std::memory_order_relaxed);
        panikZaehler.store(0);
        panikGesehen = 0;
        for (auto& a : anzeigeKopie) a.store(0, std::memory_order_relaxed);
        anzeigePegel.store(0, std::memory_order_relaxed);
    }

    void setzeParam(int i, float v) override
    {
        if (i < 0 || i >= harluneParamZahl) return;
        const ParamInfo* z = harluneZeile(i);
        if (std::isnan(v)) v = z->standard;   // a NaN keeps no meaning worth storing
        werte[i].store(std::clamp(v, z->min, z->max), std::memory_order_relaxed);
        // Raised after the store, so a block that sees the new count with acquire also sees the
        // value.
        geschrieben.fetch_add(1, std::memory_order_release);
    }

    bool leseParam(int i, float* aus) override
    {
        if (i < 0 || i >= harluneParamZahl || !aus) return false;
        *aus = werte[i].load(std::memory_order_relaxed);
        return true;
    }

    // Inserts in order of offset, behind events with the same one, so a note-off and a note-on for
    // one sample keep their arrival order. With 0 and 64 queued, 32 moves 64 up and takes its
    // place. A full queue drops the event.
    void ereignis(const NotenEreignis& e, int versatz) override
    {
        if (warteZahl >= warteMax) return;
        int pos = warteZahl;
        while (pos > 0 && warte[pos - 1].versatz > versatz)
        {
            warte[pos] = warte[pos - 1];
            --pos;
        }
        warte[pos] = {versatz, e};
        ++warteZahl;
    }

    // Renders the block in pieces cut at the events. With n = 128 and events at 0 and 40, the
    // first runs, samples 0 to 39 are rendered, the second runs, then 40 to 127 follow. Negative
    // offsets count as 0.
    void rechne(float* links, float* rechts, int n) override
    {
        DenormalSperre sperre;
        blockAnfang();
        int q = 0, k = 0;
        while (k < n)
        {
            while (q < warteZahl && std::max(0, warte[q].versatz) <= k) ausfuehren(warte[q++].e);
            // Whatever is still queued lies after k, so each pass renders at least one sample and
            // the loop ends.
            const int bis = q < warteZahl ? std::min(n, warte[q].versatz) : n;
            klang->rechne(eingaben, klangZuruecksetzen, links + k, rechts + k, bis - k);
            // The first piece alone carries the reset; passing it again would ask for one after
            // notes of this block had started.
            klangZuruecksetzen = false;
            // Advanced per piece, so events get the time of their own sample.
            zeitProben += bis - k;
            k = bis;
        }
        while (q < warteZahl) ausfuehren(warte[q++].e);
        // Events at or past n were run above, after the last sample, so nothing carries over to
        // the next block.
        warteZahl = 0;
        const float* a = klang->anzeige();
        for (int i = 0; i < HarluneKlang::anzeigeZahl; ++i) anzeigeKopie[i].store(a[i], std::memory_order_relaxed);
        anzeigePegel.store(n > 0 ? (float) klang->pegel() : 0.0f, std::memory_order_relaxed);
    }

    // Drops queued events too; the renderer's reset waits for the next rendered piece.
    void allesAus() override
    {
        warteZahl = 0;
        alleFrei();
        klangZuruecksetzen = true;
    }

    int anzeigeWerte(int32_t* ziel, int kapazitaet) override
    {
        if (!ziel || kapazitaet <= 0) return 0;
        // The renderer's values come first, then level, held keys and reference pitch at 68 to 70.
        // The floats are copied bit for bit into the int32_t target, cut off at its capacity.
        float w[71];
        for (int i = 0; i < HarluneKlang::anzeigeZahl; ++i) w[i] = anzeigeKopie[i].load(std::memory_order_relaxed);
        w[68] = anzeigePegel.load(std::memory_order_relaxed);
        w[69] = (float) gehaltenZahl.load(std::memory_order_relaxed);
        w[70] = (float) kammertonInGebrauch.load(std::memory_order_relaxed);
        const int n = std::min(kapazitaet, 71);
        std::memcpy(ziel, w, sizeof(float) * (size_t) n);
        return n;
    }

    int sampleSlots() override { return 1; }
    void setzeSample(int fach, const SampleDaten* d) override;

    int presetAnzahl() override { return harlunePresetZahl(); }
    const char* presetName(int row) override
    {
        const PresetInfoZusatz* p = harlunePreset(row);
        return p ? p->name : nullptr;
    }
    const PresetInfoZusatz* presetInfo(int row) override;
    // Goes through setzeParam, so preset values are clamped and the raised count makes the next
    // block read the table again.
    void presetLaden(int row) override
    {
        const PresetInfoZusatz* p = harlunePreset(row);
        if (!p) return;
        for (int i = 0; i < harlunePresetWerte; ++i) setzeParam(i, p->werte[i]);
        for (int k = 0; k < harluneTabelle; ++k)
            if (iTb0 + k >= 0 && iTb0 + k < harluneParamZahl) setzeParam(iTb0 + k, p->zusatzWerte[k]);
    }
    int paramIndex(const char* id) override
    {
        return paramSuchen(id, harluneParamZahl, [](int i) -> const ParamZeile& { return *harluneZeile(i); });
    }
    int paramArt(int i) override
    {
        const ParamZeile* z = harluneZeile(i);
        return z ? z->art : 0;
    }
    const char* const* paramWerte(int i) override
    {
        const ParamZeile* z = harluneZeile(i);
        return z ? z->auswahl : nullptr;
    }

    int ersterInternerParam() override { return iTb0; }
    void setzeTonhoehenrad(double x) override
    {
        // An input of 2 is full travel: it becomes 1, and blockAnfang scales that by the bend
        // parameter, so bend 12 gives 12 semitones.
        rad.store(std::isfinite(x) ? std::clamp(x * 0.5, -1.0, 1.0) : 0.0, std::memory_order_relaxed);
    }
    void setzeKammerton(double hz) override
    {
        kammerton.store(hz >= 300 && hz <= 600 ? hz : 440.0, std::memory_order_relaxed);
    }
    // A count rather than a flag: several calls between two blocks lead to one reset, and the
    // audio side never has to write it back.
    void panik() override { panikZaehler.fetch_add(1); }
    int gehalten() override { return gehaltenZahl.load(std::memory_order_relaxed); }
    double kammertonWirksam() override { return kammertonInGebrauch.load(std::memory_order_relaxed); }
    float pegel() override { return anzeigePegel.load(std::memory_order_relaxed); }
    int resynStand() override { return stand.load(); }
    std::string resynText() override
    {
        std::lock_guard<std::mutex> l(textSperre);
        return text;
    }

private:
    float wert(int i) const { return werte[i].load(std::memory_order_relaxed); }
    // Time of rendered audio, not of the clock, so it stands still while nothing is rendered.
    double jetztMs() const { return zeitProben * 1000.0 / rate; }

    // Equal temperament around key 69: with 440 Hz, octave 1 and no bend, key 69 gives 880 Hz.
    double stimmHz(int taste, double bend) const
    {
        return kammertonBlock * std::exp2((12.0 * oktave + taste + bend + radBend - 69) / 12.0);
    }

    void blockAnfang()
    {
        // The table's 960 rows are read again only after a value was written: a host at
        // 96 kHz calls this every 32 samples.
        const uint32_t g = geschrieben.load(std::memory_order_acquire);
        if (!tabelleGelesen || g != tabelleGesehen)
        {
            tabelleGelesen = true;
            // The count was loaded before the rows, so a write during this loop leaves it
            // different and the next block reads again.
            tabelleGesehen = g;
            groessteFreigabe = 0;
            for (int k = 0; k < harluneTabelle; ++k)
            {
                tabelle[k] = wert(iTb0 + k);
                if (k >= tfRelT && k < tfRelT + 64) groessteFreigabe = std::max(groessteFreigabe, (double) tabelle[k]);
            }
        }
        for (int i = 0; i < 35; ++i) eingaben.p[i] = wert(i);
        // Milliseconds after release during which a slot still counts as sounding; a longest
        // release of 300 at speed 1 plus an arel of 50 gives 350.
        fenster = wert(iEnvspeed) * groessteFreigabe + wert(iArel);

        const double angeboten = kammerton.load(std::memory_order_relaxed);
        double ref = angeboten >= 300 && angeboten <= 600 ? angeboten : 440.0;
        if (wert(iFollow) < 0.5f) ref = 440.0;
        const int okt = (int) std::floor(wert(iOctave) + 0.5);
        const double rb = rad.load(std::memory_order_relaxed) * wert(iBend);
        const int grenze = std::clamp((int) std::floor(wert(iVoices) + 0.5), 1, harluneStimmen);
        if (ersterBlock)
        {
            kammertonBlock = ref;
            oktave = okt;
            radBend = rb;
            grenzeBlock = grenze;
            ersterBlock = false;
        }
        else
        {
            bool neuStimmen = false;
            if (ref != kammertonBlock || okt != oktave || rb != radBend)
            {
                kammertonBlock = ref;
                oktave = okt;
                radBend = rb;
                neuStimmen = true;
            }
            if (grenze != grenzeBlock)
            {
                grenzeBlock = grenze;
                // Voices above a lowered limit are released, not cut, and notenAn no longer gives
                // them out.
                for (int v = grenze; v < harluneStimmen; ++v)
                    if (plaetze[v].taste >= 0) loslassen(v);
                gehaltenZaehlen();
            }
            if (neuStimmen)
                for (int v = 0; v < harluneStimmen; ++v)
                {
                    const Stimmplatz& s = plaetze[v];
                    // Held voices and those still inside the release window follow the change;
                    // slots past the window keep their old pitch until reused.
                    if (s.letzteTaste >= 0 && (s.taste >= 0 || jetztMs() - s.ausMs < fenster))
                        eingaben.tonhoehe[v] = stimmHz(s.letzteTaste, s.bend);
                }
        }
        kammertonInGebrauch.store(kammertonBlock, std::memory_order_relaxed);
        const int p = panikZaehler.load();
        // Handled before this block's events, so notes already queued for it still start after the
        // panic.
        if (p != panikGesehen)
        {
            panikGesehen = p;
            alleFrei();
            klangZuruecksetzen = true;
        }
    }

    void ausfuehren(const NotenEreignis& e)
    {
        if (e.typ == 0) notenAus(e.a);
        else notenAn(e.a, e.b, e.wert);
    }

    void notenAn(int taste, int vel, float bend)
    {
        vel = std::clamp(vel == 0 ? 1 : vel, 1, 127);
        const double b = std::isfinite(bend) ? std::clamp((double) bend, -96.0, 96.0) : 0.0;
        const double jetzt = jetztMs();
        int v = -1;
        // Slot choice, first match wins: the slot already holding this key, a free one whose
        // release window has passed, the one released longest ago, and last the held one started
        // longest ago. grenzeBlock is at least 1, so v is always set.
        for (int i = 0; i < grenzeBlock && v < 0; ++i)
            if (plaetze[i].taste == taste) v = i;
        for (int i = 0; i < grenzeBlock && v < 0; ++i)
            if (plaetze[i].taste == -1 && jetzt - plaetze[i].ausMs >= fenster) v = i;
        if (v < 0)
            for (int i = 0; i < grenzeBlock; ++i)
                if (plaetze[i].taste == -1 && (v < 0 || plaetze[i].ausMs < plaetze[v].ausMs)) v = i;
        if (v < 0)
            for (int i = 0; i < grenzeBlock; ++i)
                if (v < 0 || plaetze[i].anMs < plaetze[v].anMs) v = i;
        Stimmplatz& s = plaetze[v];
        // The raised count becomes the trigger value, so a restart differs from the last start
        // even with the same key and velocity.
        ++s.anZahl;
        s.anMs = jetzt;
        s.bend = b;
        s.taste = taste;
        s.letzteTaste = taste;
        eingaben.tonhoehe[v] = stimmHz(taste, b);
        eingaben.velocity[v] = vel / 127.0;
        eingaben.ausloeser[v] = s.anZahl;
        gehaltenZaehlen();
    }

    void notenAus(int taste)
    {
        for (int v = 0; v < harluneStimmen; ++v)
            if (plaetze[v].taste == taste) loslassen(v);
        gehaltenZaehlen();
    }

    // Keeps letzteTaste and the pitch for the fading tail and stamps the time that the slot choice
    // compares. Callers recount the held keys afterwards.
    void loslassen(int v)
    {
        plaetze[v].taste = -1;
        plaetze[v].ausMs = jetztMs();
        eingaben.velocity[v] = 0;
    }

    void alleFrei()
    {
        for (auto& s : plaetze)
        {
            s.taste = -1;
            // Unlike a release, this marks the slot as long silent, so it is free at once and
            // skipped when retuning.
            s.ausMs = -1e18;
            s.letzteTaste = -1;
        }
        gehaltenZahl.store(0, std::memory_order_relaxed);
    }

    void gehaltenZaehlen()
    {
        int n = 0;
        for (const auto& s : plaetze) n += s.taste >= 0 ? 1 : 0;
        gehaltenZahl.store(n, std::memory_order_relaxed);
    }

    // Values other threads write as single stores, read at each block start.
    std::atomic<float> werte[harluneParamZahl];
    std::atomic<double> kammerton{440.0}, rad{0.0};
    std::atomic<int> panikZaehler{0};
    std::atomic<uint32_t> geschrieben{0};   // one more with every value written
    int iVoices, iOctave, iBend, iFollow, iArel, iEnvspeed, iGain, iTb0;

    // Audio-thread state.
    std::unique_ptr<HarluneKlang> klang;
    HarluneEingaben eingaben;
    float tabelle[harluneTabelle];
    Stimmplatz plaetze[harluneStimmen];
    WarteEreignis warte[warteMax];
    int warteZahl = 0;
    double groessteFreigabe = 300, fenster = 0, zeitProben = 0;
    double kammertonBlock = 440, radBend = 0;
    int oktave = 0, grenzeBlock = harluneStimmen, panikGesehen = 0;
    bool ersterBlock = true, klangZuruecksetzen = false;
    uint32_t tabelleGesehen = 0;   // the count of written values when the table was last read
    bool tabelleGelesen = false;

    // Read by the page and the kernel.
    std::atomic<float> anzeigeKopie[HarluneKlang::anzeigeZahl];
    std::atomic<float> anzeigePegel{0};
    std::atomic<int> gehaltenZahl{0};
    std::atomic<double> kammertonInGebrauch{440.0};

    // Analysis result.
    std::atomic<int> stand{resynNie};
    std::mutex textSperre;
    std::string text;
};

// Hands out a copy whose value pointers lead to this thread's own arrays. The next successful call
// on the same thread overwrites it, so callers must not keep it.
const PresetInfoZusatz* Harlune::presetInfo(int row)
{
    const PresetInfoZusatz* q = harlunePreset(row);
    if (!q) return nullptr;
    // Plain arrays: a per-thread copy that needs no destructor on any thread.
    thread_local float werteKopie[harlunePresetWerte];
    thread_local float zusatzKopie[harluneTabelle];
    thread_local PresetInfoZusatz info;
    static_assert(std::is_trivially_destructible_v<PresetInfoZusatz>);
    std::memcpy(werteKopie, q->werte, sizeof werteKopie);
    std::memcpy(zusatzKopie, q->zusatzWerte, sizeof zusatzKopie);
    info = *q;
    info.werte = werteKopie;
    info.anzahl = harlunePresetWerte;
    info.zusatzWerte = zusatzKopie;
    info.zusatzAnzahl = harluneTabelle;
    return &info;
}

// Analyses a sample into the parameters. A wrong slot or empty data returns before the status
// changes; a failed analysis changes status and text but leaves the parameters alone.
void Harlune::setzeSample(int fach, const SampleDaten* d)
{
    if (fach != 0 || !d || !d->links || d->frames <= 0) return;
    ResynErgebnis e;
    stand.store(resynLaeuft);
    try
    {
        // At most 288000 frames, six seconds at 48 kHz, are analysed; stereo is averaged to mono.
        const int n = (int) std::min<int64_t>(d->frames, 288000);
        std::vector<double> x((size_t) n);
        const bool stereo = d->kanaele >= 2 && d->rechts;
        for (int i = 0; i < n; ++i) x[(size_t) i] = stereo ? (d->links[i] + (double) d->rechts[i]) * 0.5 : d->links[i];
        e = resynAnalyse(x.data(), n, rate);
    }
    catch (...)
    {
        // Exceptions, a failed allocation among them, end here as an ordinary failure.
        e = ResynErgebnis{};
        e.text = "Analysis failed";
    }
    if (e.ok)
    {
        setzeParam(iOctave, (float) e.oktave);
        setzeParam(iGain, (float) e.pegelDb);
        for (int k = 0; k < harluneTabelle; ++k) setzeParam(iTb0 + k, (float) e.werte[(size_t) k]);
        {
            std::lock_guard<std::mutex> l(textSperre);
            text = resynStatusText(e);
        }
        // Set after the text, so whoever sees it finished finds the matching text.
        stand.store(resynFertig);
    }
    else
    {
        {
            std::lock_guard<std::mutex> l(textSperre);
            text = e.text;
        }
        stand.store(resynFehler);
    }
}
} // namespace

std::unique_ptr<HarluneInstrument> harluneErzeugen() { return std::make_unique<Harlune>(); }

} // namespace vyxquib
