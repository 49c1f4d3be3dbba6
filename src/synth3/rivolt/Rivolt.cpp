// The rivolt engine: notes onto eight voices, the leader's scale, the song clock, the
// parameter mirror and the gesture hand-over around the chain model.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include "RivoltGeste.h"
#include "RivoltInstrument.h"
#include "RivoltModell.h"
#include "RivoltSkala.h"
#include "modul/DenormalSperre.h"

namespace vyxquib
{
namespace
{
using namespace rivolt;

// Upper limit of events waiting for one block; ereignis drops what comes after the 512th.
constexpr int schlangeMax = 512;

// The note side of one voice. The sound model doesn't see this struct, only the row that
// zeileSchreiben and blockStart copy from it.
struct RivoltStimme
{
    int32_t taste = -1, kanal = 0;
    // alter is an order stamp taken from ordnung, not a duration: the smallest value belongs to
    // the voice whose last start or release lies furthest back.
    double tonhoehe = -1, versatz = 0, staerke = 0, anschlagZaehler = 0, alter = 0, maske = 0;
    // gehalten marks a voice whose key is up while the pedal keeps it sounding; aktiv stays 1
    // until the pedal lifts.
    uint8_t aktiv = 0, gehalten = 0, eingerastet = 0;
};

struct Eintrag
{
    int32_t versatz;
    NotenEreignis e;
};

// Reads a float parameter as a switch by rounding: 0.5 up to just under 1.5 is on, everything else
// is off.
bool an(float x) { return std::floor(x + 0.5f) == 1.0f; }

class Rivolt final : public RivoltInstrument
{
public:
    Rivolt() : modell(std::make_unique<RivoltModell>())
    {
        std::memset(static_cast<void*>(modell.get()), 0, sizeof(RivoltModell));
        for (int i = 0; i < paramZahl; ++i) werte[i].store(parameter[i].standard, std::memory_order_relaxed);
        for (auto& a : anzeige) a.store(0, std::memory_order_relaxed);
        vorbereiten(1024);
    }

    const char* name() override { return "Vyx Rivolt"; }
    int paramAnzahl() override { return paramZahl; }
    const ParamInfo* paramInfo(int i) override { return i >= 0 && i < paramZahl ? &parameter[i] : nullptr; }

    // Resets voices, queue and clock but keeps the parameter values. tGenommen is kept too, so the
    // clock stands at 120 bpm, stopped, until a transport call arrives that no block has taken
    // yet.
    void vorbereiten(int) override
    {
        modellLeeren(*modell);
        bpm = 120;
        taktViertel = 4;
        songPos = 0;
        spielt = false;
        schlangeZahl = 0;
        ordnung = 0;
        halten = false;
        pedalWert.store(false, std::memory_order_relaxed);
        for (auto& v : stimmen) v = RivoltStimme{};
        // With zero as the applied value, the next block sees a nonzero pressure or transposition
        // as a change and writes it into the rows again.
        angewandtDruck = 0;
        angewandtTransp = 0;
        schnappschuss = RivoltSkala{};
        stossGenommen = 0;
        letztesGclear = -1;
        gehaltene.store(0, std::memory_order_relaxed);
    }

    void setzeParam(int i, float wert) override
    {
        // The finite test has to come before the clamp, because std::clamp hands a NaN through
        // unchanged.
        if (i < 0 || i >= paramZahl || !std::isfinite(wert)) return;
        werte[i].store(std::clamp(wert, parameter[i].min, parameter[i].max), std::memory_order_relaxed);
    }

    // Keeps the queue sorted by sample offset, so rechne can walk it once from the front. The
    // queue has no lock: ereignis, rechne and allesAus must not run at the same time.
    void ereignis(const NotenEreignis& e, int versatz) override
    {
        if (schlangeZahl >= schlangeMax) return;
        versatz = std::max(versatz, 0);
        int i = schlangeZahl;
        // The strict comparison keeps events with equal offsets in arrival order: with 0, 10, 20
        // waiting, a new 10 goes behind the old 10.
        while (i > 0 && schlange[i - 1].versatz > versatz)
        {
            schlange[i] = schlange[i - 1];
            --i;
        }
        schlange[i] = {versatz, e};
        ++schlangeZahl;
    }

    void rechne(float* links, float* rechts, int n) override
    {
        DenormalSperre sperre;
        // Has to run before any event is handled, since notenAn uses the scale, fine tuning, snap
        // switch, pressure and transposition applied here.
        blockStart();
        // Quarter notes per sample. At 120 bpm this is 1/24000, so a quarter lasts 24000 samples,
        // which fits the tempo at 48000 samples a second.
        const double schritt = spielt ? bpm / 2880000.0 : 0.0;
        int naechstes = 0;
        auto& m = *modell;
        for (int k = 0; k < n; ++k)
        {
            while (naechstes < schlangeZahl && schlange[naechstes].versatz <= k) behandeln(schlange[naechstes++].e);
            double fraktion = 0;
            if (spielt)
            {
                // Splits the position into whole quarters and a rest: 5.25 gives 5 and 0.25, and
                // -0.25 before the song start gives -1 and 0.75, so the rest is never negative.
                const double ganz = std::floor(songPos);
                m.p.songGanz = ganz;
                fraktion = songPos - ganz;
            }
            const Probe p = modellSchritt(m, fraktion);
            links[k] = (float) p.l;
            rechts[k] = (float) p.r;
            songPos += schritt;
        }
        while (naechstes < schlangeZahl) behandeln(schlange[naechstes++].e);
        // Events with an offset at or beyond n have just been handled too, so nothing is carried
        // over; they are first heard in the next block.
        schlangeZahl = 0;
        // Publishing also reports a loaded gesture as taken. Without it, text() would go on
        // returning the loaded copy and miss later changes.
        if (gesteOffen || m.gesteGeaendert)
        {
            geste.veroeffentlichen(m.geste);
            gesteOffen = false;
            m.gesteGeaendert = false;
            gesteAnzeigen = true;
        }
        anzeigeFuellen();
    }

    // Releases voices whatever the pedal does and throws away queued events. The pedal then counts
    // as up until the next pedal message.
    void allesAus() override
    {
        schlangeZahl = 0;
        halten = false;
        for (int s = 0; s < stimmenPlaetze; ++s)
            if (stimmen[s].aktiv) loslassen(s);
        zaehlen();
    }

    // The values are float bit patterns in integers. Each is read atomically by itself, so one
    // picture may mix values from two blocks.
    int anzeigeWerte(int32_t* ziel, int kapazitaet) override
    {
        const int n = std::clamp(kapazitaet, 0, anzeigeZahl);
        for (int i = 0; i < n; ++i) ziel[i] = anzeige[i].load(std::memory_order_relaxed);
        return n;
    }

    // Transport without a position: blockStart starts the song at 0 when playback begins. An
    // unusable tempo leaves the last good one in place.
    void setzeTransport(double b, bool laeuft) override
    {
        if (std::isfinite(b) && b > 0) tBpm.store(b, std::memory_order_relaxed);
        tSpielt.store(laeuft, std::memory_order_relaxed);
        tOhnePos.store(true, std::memory_order_relaxed);
        // The counter is raised last, with release order, so a block that sees the new count also
        // sees the fields stored before it.
        tZaehler.fetch_add(1, std::memory_order_release);
    }

    void setzeTransportGenau(bool laeuft, double b, double ppq, double viertelProTakt) override
    {
        if (std::isfinite(b) && b > 0) tBpm.store(b, std::memory_order_relaxed);
        if (std::isfinite(viertelProTakt) && viertelProTakt > 0) tTakt.store(viertelProTakt, std::memory_order_relaxed);
        tPpq.store(std::isfinite(ppq) ? ppq : 0.0, std::memory_order_relaxed);
        tSpielt.store(laeuft, std::memory_order_relaxed);
        tOhnePos.store(false, std::memory_order_relaxed);
        tZaehler.fetch_add(1, std::memory_order_release);
    }

    int presetAnzahl() override { return presetZahl; }
    const char* presetName(int row) override { return preset(row).name; }
    const PresetInfo* presetInfo(int row) override { return presetKopie<Rivolt, presetWerte>(preset(row)); }
    void presetLaden(int row) override
    {
        if (row < 0 || row >= presetZahl) return;
        const auto& p = preset(row);
        // Goes through setzeParam, so preset values are range checked as well; parameters beyond
        // the preset's count keep their current value.
        for (int i = 0; i < std::min(p.anzahl, presetWerte); ++i) setzeParam(i, p.werte[i]);
    }
    int paramIndex(const char* id) override { return paramSuchen(id, parameter, paramZahl); }
    int paramArt(int i) override { return i >= 0 && i < paramZahl ? parameter[i].art : 0; }
    const char* const* paramWerte(int i) override { return i >= 0 && i < paramZahl ? parameter[i].auswahl : nullptr; }

    void setzeAnregung(double w) override { if (std::isfinite(w)) anregung.store(std::clamp(w, 0.0, 1.0), std::memory_order_relaxed); }
    void setzeDruck(double w) override { if (std::isfinite(w)) druck.store(std::clamp(w, 0.0, 1.0), std::memory_order_relaxed); }
    void setzeTransponierung(double h) override { if (std::isfinite(h)) transponierung.store(std::clamp(h, -48.0, 48.0), std::memory_order_relaxed); }
    // The period and the a4 frequency are not used here; K_rivolt has already appended the period
    // as the last step.
    void setzeSkala(int grundton, const float* stufenCent, int stufenZahl, float, double) override
    {
        skalaEingang.schreiben(skalaAus(grundton, stufenCent, stufenZahl));
    }
    void setzeFeinstimmung(double c) override { if (std::isfinite(c)) fein.store(std::clamp(c, -100.0, 100.0), std::memory_order_relaxed); }
    // Only a counter is raised, and blockStart merely looks for a difference: three calls between
    // two blocks give one push.
    void anstossen() override { stossZaehler.fetch_add(1, std::memory_order_release); }
    std::string zustandText() override { return geste.text(); }
    bool zustandLaden(const std::string& text) override { return geste.laden(text); }
    int aktiveStimmen() override { return gehaltene.load(std::memory_order_relaxed); }
    void setzeHaltepedal(bool unten) override
    {
        pedalWert.store(unten, std::memory_order_relaxed);
        // The value is stored before the count. If the pedal goes down and up between two blocks,
        // only the final position is seen.
        pedalZaehler.fetch_add(1, std::memory_order_release);
    }

    RivoltStimmenBlick stimme(int i) override
    {
        const auto& v = stimmen[std::clamp(i, 0, stimmenPlaetze - 1)];
        return {v.taste, v.tonhoehe + v.versatz, v.maske, v.aktiv != 0};
    }

private:
    static constexpr int stimmenPlaetze = rivolt::stimmen;

    float wert(int p) const { return werte[p].load(std::memory_order_relaxed); }
    // A null pointer tells the pitch and mask functions that no leader's scale applies.
    const RivoltSkala* skala() const { return skalaAktiv ? &aktiveSkala : nullptr; }

    void blockStart()
    {
        auto& m = *modell;
        auto& p = m.p;
        p.speed = wert(pSpeed); p.flow = wert(pFlow); p.damp = wert(pDamp); p.tone = wert(pTone); p.tilt = wert(pTilt);
        p.path = wert(pPath); p.pos = wert(pPos); p.width = wert(pWidth); p.drive = wert(pDrive); p.keep = wert(pKeep);
        p.att = wert(pAtt); p.rel = wert(pRel); p.spread = wert(pSpread); p.vol = wert(pVol);
        p.anregung = anregung.load(std::memory_order_relaxed);
        p.pullon = wert(pPullon); p.pullpos = wert(pPullpos); p.pullamt = wert(pPullamt); p.key = wert(pKey);
        p.nudge = wert(pNudge); p.pziel = wert(pPziel); p.prate = wert(pPrate); p.pmenge = wert(pPmenge);
        p.pdecay = wert(pPdecay); p.glen = wert(pGlen); p.gamt = wert(pGamt); p.grec = wert(pGrec);
        einrasten = an(wert(pSnap));

        RivoltSkala neu;
        // When lesen delivers nothing, the previous snapshot stays in use, so switching the follow
        // parameter back on finds the scale again.
        if (skalaEingang.lesen(neu)) schnappschuss = neu;
        const RivoltSkala& s = schnappschuss;
        const bool aktiv = an(wert(pFolgen)) && s.gueltig && s.stufenZahl >= 1 && s.stufenZahl <= skalaMax;
        // Voices are only recalculated when the scale, its use or the fine tuning differs from
        // what was last applied.
        bool geaendert = aktiv != skalaAktiv;
        if (!geaendert && aktiv)
            geaendert = s.stufenZahl != aktiveSkala.stufenZahl || s.grundton != aktiveSkala.grundton
                        || !std::equal(s.stufenCent, s.stufenCent + skalaMax, aktiveSkala.stufenCent);
        const double f = fein.load(std::memory_order_relaxed);
        const bool feinGeaendert = f != angewandtFein;
        // These three must be set before the loop below, which reads them through skala() and
        // angewandtFein.
        skalaAktiv = aktiv;
        if (aktiv) aktiveSkala = s;
        angewandtFein = f;
        if (geaendert || feinGeaendert)
            for (int i = 0; i < stimmenPlaetze; ++i)
            {
                auto& v = stimmen[i];
                if (v.aktiv && !v.eingerastet)
                {
                    // Sounding notes that were not snapped follow the fine tuning in semitones
                    // while a scale is active: 50 cents give 0.5. Snapped notes keep the offset
                    // from their start.
                    const double versatz = f != 0 && skalaAktiv ? f / 100.0 : 0.0;
                    if (versatz != v.versatz) { v.versatz = versatz; m.zeilen[i][zVersatz] = (float) versatz; }
                }
                const double maske = v.aktiv ? harmonieMaske(skala(), angewandtFein, v.tonhoehe + v.versatz) : 0.0;
                if (maske != v.maske) { v.maske = maske; m.zeilen[i][zMaske] = (float) maske; }
            }

        const double d = druck.load(std::memory_order_relaxed);
        if (d != angewandtDruck)
        {
            angewandtDruck = d;
            // Pressure reaches sounding voices only; a note started later picks up the applied
            // value in zeileSchreiben.
            for (int i = 0; i < stimmenPlaetze; ++i) m.zeilen[i][zDruck] = stimmen[i].aktiv ? (float) d : 0.0f;
        }
        const double t = transponierung.load(std::memory_order_relaxed);
        if (t != angewandtTransp)
        {
            angewandtTransp = t;
            // All rows are written, so voices already released are transposed as well.
            for (auto& z : m.zeilen) z[zTransponierung] = (float) t;
        }
        const uint32_t pz = pedalZaehler.load(std::memory_order_acquire);
        if (pz != pedalGenommen)
        {
            pedalGenommen = pz;
            pedal(pedalWert.load(std::memory_order_relaxed));
        }
        const uint32_t kz = stossZaehler.load(std::memory_order_acquire);
        if (kz != stossGenommen)
        {
            stossGenommen = kz;
            // Wraps from 999999 to 0. Below a million a float still holds every whole number
            // exactly, so neighbouring counts stay distinct.
            stossZahl = std::fmod(stossZahl + 1.0, 1000000.0);
        }
        p.kick = stossZahl;

        if (geste.abholen(m.geste))
        {
            // A restored state brings its own gclear value: it must not clear the gesture it restored.
            gesteOffen = true;
            letztesGclear = -1;
        }
        const double gclear = wert(pGclear);
        // A negative value means none seen yet: the first one is adopted as the reference without
        // clearing. After that any change, up or down, empties the gesture.
        if (letztesGclear < 0) letztesGclear = gclear;
        else if (gclear != letztesGclear)
        {
            letztesGclear = gclear;
            std::fill(m.geste, m.geste + gesteWerte, 0.0f);
            gesteOffen = true;
        }

        const uint32_t tz = tZaehler.load(std::memory_order_acquire);
        if (tz != tGenommen)
        {
            tGenommen = tz;
            bpm = std::clamp(tBpm.load(std::memory_order_relaxed), 1.0, 1000.0);
            taktViertel = std::clamp(tTakt.load(std::memory_order_relaxed), 0.25, 64.0);
            const bool laeuft = tSpielt.load(std::memory_order_relaxed);
            if (laeuft)
            {
                if (tOhnePos.load(std::memory_order_relaxed)) { if (!spielt) songPos = 0; }
                else
                {
                    const double ppq = tPpq.load(std::memory_order_relaxed);
                    // While playing, the host position is taken over only when it is more than
                    // 0.02 quarters away, which is 10 ms at 120 bpm. Smaller differences leave the
                    // engine's own count running without a jump.
                    if (!spielt || std::fabs(ppq - songPos) > 0.02) songPos = ppq;
                }
            }
            spielt = laeuft;
        }
        p.bpm = bpm;
        p.taktViertel = taktViertel;
        p.spielt = spielt ? 1 : 0;
    }

    // An on event with velocity 0 is played as velocity 1, not taken as a release.
    void behandeln(const NotenEreignis& e)
    {
        // Only note events start or end notes; wheel and controllers never do.
        if (e.typ == 1) notenAn(e.a, e.b == 0 ? 1 : e.b, e.kanal);
        else if (e.typ == 0) notenAus(e.a, e.kanal);
    }

    // Writes the whole row each time; on release the pitch stays the same and only the gate falls
    // to 0.
    void zeileSchreiben(int s, float gate)
    {
        const auto& v = stimmen[s];
        float* z = modell->zeilen[s];
        z[zTon] = (float) v.tonhoehe;
        z[zStaerke] = (float) v.staerke;
        z[zGate] = gate;
        z[zZaehler] = (float) v.anschlagZaehler;
        z[zTransponierung] = (float) angewandtTransp;
        z[zDruck] = (float) angewandtDruck;
        z[zMaske] = (float) v.maske;
        z[zVersatz] = (float) v.versatz;
    }

    // Counts voices held by key or pedal; a released voice no longer counts, even if it still
    // rings.
    void zaehlen()
    {
        int n = 0;
        for (const auto& v : stimmen) n += v.aktiv;
        gehaltene.store(n, std::memory_order_relaxed);
    }

    // Picks a voice in three stages: the one already playing this key on this channel, then the
    // idle one released longest ago, then the one with the oldest start.
    void notenAn(int taste, int anschlag, int kanal)
    {
        ++ordnung;
        int s = -1;
        for (int i = 0; i < stimmenPlaetze && s < 0; ++i)
            if (stimmen[i].aktiv && stimmen[i].taste == taste && stimmen[i].kanal == kanal) s = i;
        for (int i = 0; i < stimmenPlaetze && s < 0; ++i)
            if (!stimmen[i].aktiv)
            {
                // If voice 2 was released at stamp 9 and voice 5 at stamp 12, voice 2 is taken,
                // which leaves the fresher release alone.
                int b = i;
                for (int j = i + 1; j < stimmenPlaetze; ++j)
                    if (!stimmen[j].aktiv && stimmen[j].alter < stimmen[b].alter) b = j;
                s = b;
            }
        if (s < 0)
        {
            // The voice taken over gets the new key below, so the later note-off of its old key
            // finds no match and can't end the new note.
            s = 0;
            for (int j = 1; j < stimmenPlaetze; ++j)
                if (stimmen[j].alter < stimmen[s].alter) s = j;
        }
        const Tonhoehe t = tonhoeheFuer(skala(), angewandtFein, einrasten, taste);
        auto& v = stimmen[s];
        v.versatz = t.versatz;
        v.tonhoehe = t.ton;
        v.taste = taste;
        v.eingerastet = t.eingerastet;
        v.maske = harmonieMaske(skala(), angewandtFein, t.ton + t.versatz);
        v.kanal = kanal;
        v.staerke = std::clamp(anschlag / 127.0, 0.0, 1.0);
        v.aktiv = 1;
        v.anschlagZaehler = std::fmod(v.anschlagZaehler + 1.0, 1000000.0);
        // A key struck again under the pedal counts as pressed, so lifting the pedal doesn't end
        // it.
        v.gehalten = 0;
        v.alter = (double) ordnung;
        zeileSchreiben(s, 1.0f);
        zaehlen();
    }

    // The new stamp makes the idle time count from the release. The voice count is not updated
    // here; callers run zaehlen once when they are done.
    void loslassen(int s)
    {
        auto& v = stimmen[s];
        v.aktiv = 0;
        v.gehalten = 0;
        v.alter = (double) ++ordnung;
        zeileSchreiben(s, 0.0f);
    }

    void notenAus(int taste, int kanal)
    {
        for (int s = 0; s < stimmenPlaetze; ++s)
        {
            auto& v = stimmen[s];
            if (!v.aktiv || v.taste != taste || v.kanal != kanal) continue;
            if (halten) v.gehalten = 1;
            else loslassen(s);
        }
        zaehlen();
    }

    // A repeated position changes nothing. Lifting releases only voices whose key is already up.
    void pedal(bool unten)
    {
        if (unten == halten) return;
        halten = unten;
        if (unten) return;
        for (int s = 0; s < stimmenPlaetze; ++s)
            if (stimmen[s].gehalten) loslassen(s);
        zaehlen();
    }

    // Index layout that K_rivolt::anzeigeJson relies on; moving a value here means changing its
    // index there as well.
    void anzeigeFuellen()
    {
        const auto& m = *modell;
        auto setzen = [this](int i, float v) {
            int32_t b;
            std::memcpy(&b, &v, 4);
            anzeige[i].store(b, std::memory_order_relaxed);
        };
        for (int i = 0; i < anzeigeModell; ++i) setzen(i, m.anzeige[i]);
        setzen(128, (float) gehaltene.load(std::memory_order_relaxed));
        setzen(129, (float) stossZahl);
        for (int i = 130; i < 136; ++i) setzen(i, 0.0f);
        // The gesture's rows are summed again only after it changed: a host at 96 kHz
        // calls this every 32 samples.
        if (!gesteAnzeigen) return;
        gesteAnzeigen = false;
        // Sums 256 steps of three values (set, ort, ziel) into 32 groups of eight: group 1 covers
        // steps 8 to 15, values 24 to 47.
        for (int b = 0; b < 32; ++b)
        {
            bool belegt = false;
            double ort = 0, ziel = 0;
            int n = 0;
            for (int s = 8 * b; s < 8 * b + 8; ++s)
                if (m.geste[3 * s] > 0.5f)
                {
                    belegt = true;
                    ort += m.geste[3 * s + 1];
                    ziel += m.geste[3 * s + 2];
                    ++n;
                }
            setzen(136 + b, belegt ? 1.0f : 0.0f);
            // The mean covers set steps only: two of them at 0.2 and 0.6 show 0.4. An empty group
            // shows 0 and avoids a division by zero.
            setzen(168 + b, n ? (float) (ort / n) : 0.0f);
            setzen(200 + b, n ? (float) (ziel / n) : 0.0f);
        }
    }

    std::unique_ptr<RivoltModell> modell;
    std::atomic<float> werte[paramZahl];
    std::atomic<double> anregung{0}, druck{0}, transponierung{0}, fein{0};

    SkalaEingang skalaEingang;
    // schnappschuss is the last scale read, aktiveSkala the last one applied to the voices;
    // comparing them reveals a change.
    RivoltSkala aktiveSkala, schnappschuss;
    bool skalaAktiv = false, einrasten = false;
    double angewandtFein = 0;

    // Mailbox of the transport calls; blockStart copies it into the plain fields below when
    // tZaehler has moved.
    std::atomic<double> tBpm{120}, tTakt{4}, tPpq{0};
    std::atomic<bool> tSpielt{false}, tOhnePos{true};
    std::atomic<uint32_t> tZaehler{0};
    uint32_t tGenommen = 0;
    double songPos = 0, bpm = 120, taktViertel = 4;
    bool spielt = false;

    std::atomic<uint32_t> stossZaehler{0}, pedalZaehler{0};
    std::atomic<bool> pedalWert{false};
    uint32_t stossGenommen = 0, pedalGenommen = 0;
    double stossZahl = 0, letztesGclear = -1;
    bool halten = false;

    RivoltStimme stimmen[stimmenPlaetze];
    Eintrag schlange[schlangeMax];
    int schlangeZahl = 0;
    int64_t ordnung = 0;
    double angewandtDruck = 0, angewandtTransp = 0;
    std::atomic<int> gehaltene{0};
    std::atomic<int32_t> anzeige[anzeigeZahl];

    GestenUebergabe geste;
    // A restored or cleared gesture is waiting to be published at the end of the block.
    bool gesteOffen = false;
    bool gesteAnzeigen = true;   // the gesture changed since its rows were last shown
};
} // namespace

std::unique_ptr<RivoltInstrument> rivoltErzeugen() { return std::make_unique<Rivolt>(); }

} // namespace vyxquib
