// PlekkaMotor: parameters, the step clock and the event queue of one block.
#include "PlekkaMotor.h"

#include <algorithm>
#include <cmath>

namespace vyxplekka
{
namespace
{
// One word per step, so that a reader gets art, staerke and gate from the same write. Bits 0 to 7
// hold art, 8 to 15 staerke and 16 to 23 gate; schritt() unpacks the same layout.
uint32_t packen(Schritt s) { return (uint32_t) s.art | ((uint32_t) s.staerke << 8) | ((uint32_t) s.gate << 16); }
} // namespace

PlekkaMotor::PlekkaMotor() : busQuelle(&vyxvst::leiterBusEchtzeit), busKopie(std::make_unique<vyxvst::BusPlatz>())
{
    *busKopie = {};
    // The defaults come before the preset because setzeParam ignores a non-finite preset value and
    // leaves what is already stored.
    for (int i = 0; i < paramZahl; ++i) werte[(size_t) i].store(paramZeile(i).standard, std::memory_order_relaxed);
    for (auto& m : muster) m.store(packen(Schritt{}), std::memory_order_relaxed);
    for (auto& a : zeigAmp) a.store(0.0f, std::memory_order_relaxed);
    for (auto& b : zeigBund) b.store(-1, std::memory_order_relaxed);
    linkFach.schreiben("AUTO LINK");
    akkordFach.schreiben("Em7");
    presetLaden(0);
    // Taken after the preset, so the first block does not mistake the preset's target for a change
    // of output form.
    letzterZiel = ganz(pZiel);
}

void PlekkaMotor::anschliessen(std::shared_ptr<HubSeite> h, FremdRueckruf fremd, ListenRueckruf l)
{
    hub = std::move(h);
    fremdParameter = std::move(fremd);
    folgeListe = std::move(l);
}

void PlekkaMotor::setzeRate(double r)
{
    // NaN fails both comparisons, so a bad rate leaves the last good one in place.
    if (r > 8000.0 && r < 384000.0) rate = r;
}

void PlekkaMotor::setzeParam(int i, float v)
{
    // Non-finite values must go before the clamp, since std::clamp would let a NaN through.
    // Whole-number parameters are rounded after it, so 2.6 is stored as 3.
    if (i < 0 || i >= paramZahl || !std::isfinite(v)) return;
    const auto& z = paramZeile(i);
    v = std::clamp(v, z.min, z.max);
    if (istGanz(i)) v = std::round(v);
    werte[(size_t) i].exchange(v);
}

float PlekkaMotor::param(int i) const
{
    return (i >= 0 && i < paramZahl) ? werte[(size_t) i].load(std::memory_order_relaxed) : 0.0f;
}

int PlekkaMotor::ganz(int i) const { return (int) std::lround(param(i)); }

void PlekkaMotor::presetLaden(int i)
{
    if (i < 0 || i >= presetZahl) return;
    const Programm& p = programm(i);
    for (int k = 0; k < paramZahl; ++k) setzeParam(k, p.werte[k]);
    // The lock keeps pattern writers apart. schritt() reads without it and relies on each step
    // being one atomic word.
    std::lock_guard<std::mutex> l(musterSperre);
    for (int s = 0; s < schrittZahl; ++s)
        muster[(size_t) s].store(packen(schrittBegrenzt(p.muster[s][0], p.muster[s][1], p.muster[s][2])), std::memory_order_relaxed);
}

Schritt PlekkaMotor::schritt(int i) const
{
    const uint32_t w = muster[(size_t) std::clamp(i, 0, schrittZahl - 1)].load(std::memory_order_relaxed);
    return Schritt{(uint8_t) (w & 0xFF), (uint8_t) ((w >> 8) & 0xFF), (uint8_t) ((w >> 16) & 0xFF)};
}

void PlekkaMotor::transport(bool l, double bpm, double ppq, double viertelProTakt)
{
    laeuft = l;
    // An unusable tempo or bar length keeps the previous one, while an unusable position falls
    // back to 0.
    if (std::isfinite(bpm)) tempo = std::clamp(bpm, 20.0, 300.0);
    position = std::isfinite(ppq) ? ppq : 0.0;
    if (std::isfinite(viertelProTakt)) taktViertel = std::clamp(viertelProTakt, 1.0, 16.0);
}

void PlekkaMotor::midiEin(int status, int d1, int d2) { tasteAnwenden(status, d1, d2); }

void PlekkaMotor::midiEin(int64_t zeit, int status, int d1, int d2)
{
    // Held for the block's step clock; a block with more keys than fit takes the rest at once.
    if (tastenZahl >= tastenMax)
    {
        tasteAnwenden(status, d1, d2);
        return;
    }
    // zeit is on the same sample clock as blockStart; planen applies the key at that sample.
    tasten[(size_t) tastenZahl++] = Taste{zeit, (uint8_t) status, (uint8_t) (d1 & 0x7F), (uint8_t) (d2 & 0x7F)};
}

// Keeps two records of the keys: gehalten is what is down now, gemerkt is everything struck since
// the hand was last empty. C and E pressed and released leave gehaltenZahl at 0 but gemerktZahl at
// 2, and the next key struck starts a new memory. A note-on with velocity 0 counts as a release,
// as MIDI defines it.
void PlekkaMotor::tasteAnwenden(int status, int d1, int d2)
{
    const int typ = status & 0xF0;
    const int taste = d1 & 0x7F;
    if (typ == 0x90 && (d2 & 0x7F) > 0)
    {
        if (gehaltenZahl == 0) gemerkt.fill(0);
        // A key struck again while down is not counted twice, so one release is enough to bring
        // the count back.
        if (gehalten[(size_t) taste] == 0) ++gehaltenZahl;
        gehalten[(size_t) taste] = gemerkt[(size_t) taste] = (uint8_t) (d2 & 0x7F);
        gemerktZahl = (int) std::count_if(gemerkt.begin(), gemerkt.end(), [](uint8_t v) { return v != 0; });
    }
    else if (typ == 0x80 || typ == 0x90)
    {
        // A release without a matching press is ignored, or gehaltenZahl would drop while other
        // keys are still down.
        if (gehalten[(size_t) taste] != 0)
        {
            gehalten[(size_t) taste] = 0;
            gehaltenZahl = std::max(gehaltenZahl - 1, 0);
        }
    }
    else if (typ == 0xB0 && (d1 == 120 || d1 == 123))
    {
        // All sound off (120) and all notes off (123) lift the held keys but leave gemerkt as it
        // is.
        gehalten.fill(0);
        gehaltenZahl = 0;
    }
}

void PlekkaMotor::setzeEigenGrundton(int grundton) { eigenGrundton = ((grundton % 12) + 12) % 12; }

void PlekkaMotor::folgeGrundtonGeaendert(int grundton)
{
    setzeEigenGrundton(grundton);
    // With a live bus only the own root changes. Otherwise the host's scale, chord and octave are
    // dropped as well.
    if (busLebt) return;
    hostSkala = false;
    hostAkkordTasten.fill(0);
    hostAkkordGrundton = -1;
    hostAkkordZahl = 0;
    oktave = 0;
}

void PlekkaMotor::setzeKettenPlatz(int p, int a, int e)
{
    kettenPos = p;
    kettenZahl = a;
    kettenEbene = e;
}

// ---- helpers ---------------------------------------------------------------------------

int PlekkaMotor::kanalVon(int k) const { return ganz(pZiel) == 2 ? 0 : k + 1; }

int PlekkaMotor::notenVersatz() const
{
    // The leader's octave is left out when the target is 0 and folgtOktave is set. Capo 2 with
    // oktave -1 otherwise gives -10 semitones.
    const bool okt = leiterDa() && (ganz(pZiel) != 0 || !folgtOktave);
    return ganz(pCapo) + (okt ? 12 * oktave : 0);
}

int PlekkaMotor::saitenNote(int k, int bund) const
{
    // Fret 3 on the A string with capo 2 and no octave shift gives 45 + 3 + 2 = 50.
    return std::clamp(offeneSaite[k] + bund + notenVersatz(), 12, 108);
}

bool PlekkaMotor::hubGebunden() const { return verknArt == 1 && ganz(pZiel) == 0; }

void PlekkaMotor::notenBilden(const Akkordgriff& g, int noten[6]) const
{
    for (int k = 0; k < saitenZahl; ++k) noten[k] = g.bund[k] >= 0 ? saitenNote(k, g.bund[k]) : -1;
}

// Appends a blank event at the end; the queue is in no time order until sortieren runs. The
// pointer is to be filled at once, since sorting and compacting move the entries, and callers must
// test it for null.
PlekkaMotor::Ereignis* PlekkaMotor::neu(int64_t zeit)
{
    if (schlangeZahl >= schlangeMax) return nullptr;   // a full queue drops what comes
    Ereignis& e = schlange[(size_t) schlangeZahl++];
    e = Ereignis{};
    e.zeit = zeit;
    return &e;
}

// Queues the release but leaves the string's note and loslassen set. The caller clears them
// afterwards, because this method does nothing once note is negative.
void PlekkaMotor::noteAus(int k, int64_t t, int vel, bool abbrechbar)
{
    if (saiten[(size_t) k].note < 0) return;
    kurveAbbrechen(k, t);   // the note's bend curve ends with it
    if (Ereignis* e = neu(t))
    {
        e->status = 0x80 | kanalVon(k);
        e->daten1 = saiten[(size_t) k].note;
        e->daten2 = vel;
        e->abbrechbar = abbrechbar;
    }
}

void PlekkaMotor::noteAn(int k, int note, int vel, int64_t t, float amp, bool abbrechbar, const HubAnschlag* a)
{
    // anhalten compares this start with the stop time to tell a string that has begun from one
    // still waiting in the queue. The note itself is not stored here.
    saiten[(size_t) k].an = t;
    if (Ereignis* e = neu(t))
    {
        e->status = 0x90 | kanalVon(k);
        e->daten1 = note;
        e->daten2 = vel;
        e->saite = (uint8_t) k;
        e->amp = amp;
        e->abbrechbar = abbrechbar;
        if (a != nullptr && hubGebunden())
        {
            e->hubAnschlag = 1;
            // Copied into the event, because the stroke is handed over later, when ausgeben sends
            // the note.
            e->anschlag = *a;
        }
    }
}

// Scaled to a bend range of 48 semitones, which aktivieren announces on each string's channel; the
// two must change together. No bend is 8192, two semitones give 8533, and +48 is held at 16383.
int PlekkaMotor::bendWert(double halbtoene) { return std::clamp((int) std::lround(halbtoene / 48.0 * 8192.0) + 8192, 0, 16383); }

int PlekkaMotor::bendSenden(int k, int64_t t, double halbtoene, bool abbrechbar)
{
    const int wert = bendWert(halbtoene);
    saiten[(size_t) k].letzterBend = wert;
    if (Ereignis* e = neu(t))
    {
        e->status = 0xE0 | kanalVon(k);
        // MIDI sends the low seven bits first: 8533 becomes 85 and 66.
        e->daten1 = wert & 0x7F;
        e->daten2 = wert >> 7;
        e->abbrechbar = abbrechbar;
    }
    return wert;
}

void PlekkaMotor::regler(int k, int nummer, int wert, int64_t t, bool abbrechbar)
{
    if (Ereignis* e = neu(t))
    {
        // A negative k addresses the first channel instead of a string's own.
        e->status = 0xB0 | (k < 0 ? 0 : kanalVon(k));
        e->daten1 = nummer;
        e->daten2 = std::clamp(wert, 0, 127);
        e->abbrechbar = abbrechbar;
    }
}

// Releases the strings whose note differs from the new chord, including those it leaves unplayed
// (-1), and lets common notes ring on. Clearing note and loslassen keeps planen from releasing the
// same string again.
void PlekkaMotor::akkordWechsel(int64_t t, const int noten[6])
{
    for (int k = 0; k < saitenZahl; ++k)
    {
        Saite& s = saiten[(size_t) k];
        if (s.note >= 0 && s.note != noten[k])
        {
            noteAus(k, t, 64);
            s.note = -1;
            s.loslassen = 0;
        }
    }
}

// ---- the block -------------------------------------------------------------------------

int PlekkaMotor::renderEreignisse(KernEreignis* ziel, int max, int64_t blockStart, int n)
{
    if (n < 1 || max < 1 || ziel == nullptr) return 0;
    const int zielModus = ganz(pZiel);
    if (zielModus != letzterZiel)
    {
        // Another output form: what was planned for the old one is dropped unsent.
        letzterZiel = zielModus;
        schlangeZahl = 0;
        // The releases went with the queue, so the strings must forget their notes too, or planen
        // would later release them in the new output form.
        for (auto& s : saiten)
        {
            s.note = -1;
            s.loslassen = 0;
            s.angriff = 0.0;
        }
        mpeAufbau = false;
    }

    busFolgen();
    const uint32_t c = renderZaehler++;
    // The full link search runs on blocks 0, 16, 32 and so on; the blocks between refresh an
    // existing hub link.
    if (c % 16 != 0)
    {
        if (verknArt == 1 && hub) hubAuffrischen();
    }
    else
        verknuepfen();

    // The fade follows time rather than the number of blocks: 256 samples scale the display by
    // 0.92, 512 samples by 0.8464.
    const float abfall = (float) std::pow(0.92, n / 256.0);
    for (auto& a : zeigAmp) a.store(a.load(std::memory_order_relaxed) * abfall, std::memory_order_relaxed);

    double pos = 0.0, bpm = 112.0;
    bool uhrLaeuft = false;
    if (laeuft)
    {
        pos = position;
        bpm = tempo;
        uhrLaeuft = true;
    }
    else
    {
        // Without a running host the audition clock counts samples at 112 bpm. One second gives
        // 112 / 60, about 1.87 quarters. The position is taken before n is added, so it belongs to
        // the block's start.
        pos = (double) vorhoerProben * 112.0 / (rate * 60.0);
        uhrLaeuft = vorhoeren.load(std::memory_order_relaxed);
        if (uhrLaeuft) vorhoerProben += n;
    }
    const double taktLaenge = std::max(taktViertel, 1.0);

    // Display.
    {
        const double zeigPos = uhrLaeuft ? pos : std::max(position, 0.0);
        const int takt = uhrLaeuft ? (int) std::floor(std::max(pos, 0.0) / taktLaenge) : 0;
        zeigTaktNummer.store((int) std::floor(std::max(zeigPos, 0.0) / taktLaenge) + 1, std::memory_order_relaxed);
        zeigLeiter.store(leiterDa(), std::memory_order_relaxed);
        const int a = abschnittIndex(zeigPos);
        zeigAbschnitt.store(busLebt && a >= 0 ? a + 1 : 0, std::memory_order_relaxed);
        zeigAbschnittZahl.store(busLebt ? std::max(vyxvst::abschnittZahlVon(*busKopie), 0) : 0, std::memory_order_relaxed);
        zeigOktave.store(leiterDa() ? oktave : 0, std::memory_order_relaxed);
        int wurzel = -1;
        bool busAkkord = false;
        if (busLebt)
        {
            const auto* h = harmonieBei(zeigPos);
            wurzel = vyxvst::grundtonVon(*h);
            busAkkord = h->akkordZahl >= 2;
        }
        else if (hostSkala)
        {
            wurzel = hostGrundton;
            busAkkord = hostAkkordZahl >= 2;
        }
        zeigWurzel.store(wurzel, std::memory_order_relaxed);
        zeigBusAkkord.store(leiterDa() && busAkkord, std::memory_order_relaxed);
        const Akkordgriff g = waehleAkkord(takt, zeigPos);
        const int capo = ganz(pCapo);
        // Shown frets count from the nut: with capo 2 an open string shows 2 and fret 3 shows 5,
        // while -1 stays -1.
        for (int k = 0; k < saitenZahl; ++k)
            zeigBund[(size_t) k].store(g.bund[k] < 0 ? -1 : (capo > 0 ? g.bund[k] + capo : g.bund[k]), std::memory_order_relaxed);
        akkordFach.schreiben(g.name);
    }

    if (uhrLaeuft && ganz(pMute) == 0)
        planen(blockStart, n, pos, bpm);
    else if (aktiv)
        anhalten(blockStart);   // stopped or muted: what sounds ends at the block's start
    // Keys the step clock did not take (it is stopped) count from now on.
    for (int i = 0; i < tastenZahl; ++i) tasteAnwenden(tasten[(size_t) i].status, tasten[(size_t) i].daten1, tasten[(size_t) i].daten2);
    // planen has already taken its keys and set the count to 0, so the loop above does work only
    // when the step clock did not run.
    tastenZahl = 0;

    // ausgeben sends in queue order, so sorting first is what gives the host rising sample
    // offsets.
    sortieren();
    return ausgeben(ziel, max, blockStart, n);
}

// The block in time order on the engine's own samples: keys at theirs, then section starts,
// steps and string releases. What a step queues before its sample (a chord change's
// releases, an early string) leaves in time, as every event leaves verzug samples after its
// own (ausgeben).
void PlekkaMotor::planen(int64_t blockStart, int n, double pos, double bpm)
{
    const int64_t blockEnde = blockStart + n;
    // Samples per quarter note: 24000 at 120 bpm and 48 kHz.
    const double proViertel = 60.0 / bpm * rate;
    // The sample of position 0, rounded so that every block finds a step on the same sample.
    const double ursprung = std::round(((double) blockStart - pos * proViertel) * 1024.0) / 1024.0;
    const auto zeitVon = [&](double T) { return (int64_t) std::llround(ursprung + T * proViertel); };
    const double ende = pos + n / proViertel;
    const int modus = ganz(pModus);

    // Quarters, eighths, sixteenths and sixteenth triplets, in quarter notes.
    static constexpr double schrittViertel[4] = {1.0, 0.5, 0.25, 1.0 / 6.0};
    const double e = schrittViertel[std::clamp(ganz(pRate), 0, 3)];
    // Swing delays the odd steps by up to 0.34 of a step. On sixteenths, 50 % gives 0.0425, so
    // step 3 moves from 0.75 to 0.7925.
    const double swing = std::clamp(param(pSwing) / 100.0, 0.0, 1.0) * 0.34 * e;
    const int64_t schrittLaenge = std::max<int64_t>(std::llround(e * proViertel), 64);
    const auto schrittPosition = [&](int64_t i) { return (double) i * e + ((i & 1) ? swing : 0.0); };

    // Must come before the event loop, or a step on the block's first sample would be passed over
    // as inactive.
    if (!aktiv && spieltMitTasten()) aktivieren(blockStart);

    // Sections: a change found at the block's start (the bus moved), then those starting later.
    const bool abschnitte = busLebt;
    const int abschnitt = abschnitte ? abschnittIndex(pos) : -2;
    if (abschnitte && aktiv && (modus == 0 || gehaltenZahl == 0))
    {
        // -99 means no section has been noted since the start, so the first one is recorded
        // without releasing anything.
        if (letzterAbschnitt != -99 && letzterAbschnitt != abschnitt) abschnittWechsel(blockStart, pos);
        letzterAbschnitt = abschnitt;
    }
    const int abschnittZahl = abschnitte ? std::min(vyxvst::abschnittZahlVon(*busKopie), vyxvst::busAbschnittMax) : 0;
    const auto abschnittBeginn = [&](int i) {
        double start = busKopie->abschnitte[i].beginn;
        if (i >= 1 && kettenVerzug > 0.0) start += kettenVerzug;
        return start;
    };
    int naechsterAbschnitt = std::max(abschnitt + 1, 0);
    // Moves naechsterAbschnitt past sections that began at or before the block's start and returns
    // the sample of the next one, or INT64_MAX if none begins in this block. It stops at the first
    // start beyond the block, so it relies on the sections being in time order.
    const auto abschnittZeit = [&]() -> int64_t {
        while (naechsterAbschnitt < abschnittZahl)
        {
            const double start = abschnittBeginn(naechsterAbschnitt);
            if (!std::isfinite(start) || start >= ende - 1e-9) return INT64_MAX;
            if (start > pos + 1e-9) return std::clamp(zeitVon(start), blockStart, blockEnde - 1);
            ++naechsterAbschnitt;
        }
        return INT64_MAX;
    };

    // Starts a step early and lets the loop below decide in rounded samples, the same measure the
    // steps are played by. Steps before position 0 are not played.
    int64_t i = std::max<int64_t>((int64_t) std::floor(pos / e) - 1, 0);
    while (zeitVon(schrittPosition(i)) < blockStart) ++i;

    int taste = 0;
    for (;;)
    {
        // The clamp puts each key inside the block, so the loop takes them all before it ends,
        // late and early stamps included.
        const int64_t tT = taste < tastenZahl ? std::clamp(tasten[(size_t) taste].zeit, blockStart, blockEnde - 1) : INT64_MAX;
        const int64_t tA = abschnittZeit();
        const int64_t tS = zeitVon(schrittPosition(i));
        int64_t tL = INT64_MAX;
        int los = -1;
        for (int k = 0; k < saitenZahl; ++k)
        {
            const Saite& sa = saiten[(size_t) k];
            // loslassen 0 means no release is planned. At equal times the lower string index goes
            // first.
            if (sa.note >= 0 && sa.loslassen > 0 && sa.loslassen < tL) tL = sa.loslassen, los = k;
        }
        // At one sample: keys first, then a section, the step, and releases last.
        const int64_t x = std::min({tT, tA, tS, tL});
        if (x >= blockEnde) break;
        // One event is handled per pass and all four times are then worked out anew, because a key
        // or a step can change which strings sound and when they end.
        if (x == tT)
        {
            const Taste& k = tasten[(size_t) taste++];
            tasteAnwenden(k.status, k.daten1, k.daten2);
            if (aktiv && !spieltMitTasten()) anhalten(x);
            else if (!aktiv && spieltMitTasten()) aktivieren(x);
        }
        else if (x == tA)
        {
            const double start = abschnittBeginn(naechsterAbschnitt);
            if (aktiv && (modus == 0 || gehaltenZahl == 0))
            {
                abschnittWechsel(x, start);
                letzterAbschnitt = naechsterAbschnitt;
            }
            ++naechsterAbschnitt;
        }
        else if (x == tS)
        {
            // A step that rounding finds again in the next block is not played twice.
            if (aktiv && i != letzterSchritt) schrittSpielen(x, i, schrittPosition(i), schrittLaenge);
            ++i;
        }
        else
        {
            noteAus(los, x, 72);
            saiten[(size_t) los].note = -1;
            saiten[(size_t) los].loslassen = 0;
        }
    }
    tastenZahl = 0;
}

void PlekkaMotor::schrittSpielen(int64_t t, int64_t i, double T, int64_t schrittLaenge)
{
    const int modus = ganz(pModus);
    const int schritte = std::clamp(ganz(pSchritte), 4, 16);
    const double taktLaenge = std::max(taktViertel, 1.0);
    letzterSchritt = i;
    // Wraps the running step count into the pattern: with 16 steps, step 18 plays pattern step 2.
    const int s = (int) (((i % schritte) + schritte) % schritte);
    const int takt = (int) std::floor(T / taktLaenge);
    zeigSchritt.store(s, std::memory_order_relaxed);
    zeigTakt.store(((takt % 4) + 4) % 4, std::memory_order_relaxed);
    zeigTaktNummer.store(takt + 1, std::memory_order_relaxed);

    Schritt kopie[schrittZahl];
    for (int k = 0; k < schrittZahl; ++k) kopie[k] = schritt(k);

    const Akkordgriff g = waehleAkkord(takt, T);
    int noten[6];
    notenBilden(g, noten);
    // Releases notes foreign to the new chord 14 ms ahead of the stroke, 672 samples at 48 kHz.
    // The comparison needs the previous chord, so it must run before akkordNoten is overwritten;
    // on the first step after a start there is none.
    if (akkordBekannt && ((leiterDa() && modus == 0) || gehaltenZahl == 0)
        && !std::equal(std::begin(noten), std::end(noten), std::begin(akkordNoten)))
        akkordWechsel(t - (int64_t) sekundenZuSamples(0.014), noten);
    akkord = g;
    std::copy(std::begin(noten), std::end(noten), std::begin(akkordNoten));
    letzterTakt = takt;
    akkordBekannt = true;
    anschlagen(t, schrittLaenge, takt, s, T, g.bund, kopie[s]);
}

void PlekkaMotor::abschnittWechsel(int64_t t, double T)
{
    int noten[6];
    // The small push past T makes the lookup land in the section that begins there. akkordNoten is
    // not updated, but the next step releases nothing twice, since the strings are already
    // cleared.
    notenBilden(waehleAkkord((int) std::floor(std::max(T, 0.0) / std::max(taktViertel, 1.0)), T + 1e-6), noten);
    akkordWechsel(t, noten);
}

bool PlekkaMotor::spieltMitTasten() const
{
    // Mode 1 needs a held key or the audition; other modes play without keys.
    return !(ganz(pModus) == 1 && gehaltenZahl == 0 && !vorhoeren.load(std::memory_order_relaxed));
}

void PlekkaMotor::aktivieren(int64_t t)
{
    aktiv = true;
    if (!mpeAufbau && ganz(pZiel) != 2)
    {
        mpeAufbau = true;
        for (int k = 0; k < saitenZahl; ++k)
        {
            // Controllers 101 and 100 at 0 select the pitch bend range, and controller 6 sets it
            // to 48 semitones. Target 2 puts all strings on one channel and gets no setup.
            regler(k, 101, 0, t);
            regler(k, 100, 0, t);
            regler(k, 6, 48, t);
        }
    }
}

// The sequencer stops at t: what was queued from t on goes, except the releases of notes
// that began before t, which move to t; each string whose note began before t ends there.
// So a stroke still under way stops where it is, and no string is released that never sounded.
void PlekkaMotor::anhalten(int64_t t)
{
    int bleibt = 0;
    for (int i = 0; i < schlangeZahl; ++i)
    {
        Ereignis e = schlange[(size_t) i];
        if (e.zeit >= t)
        {
            const int typ = e.status & 0xF0;
            if (e.daempfen || e.fremdWerte || !(typ == 0x80 || (typ == 0x90 && e.daten2 == 0))) continue;
            e.zeit = t;
        }
        schlange[(size_t) bleibt++] = e;
    }
    // Must be set before the loop below, since noteAus appends its releases behind the entries
    // that were kept.
    schlangeZahl = bleibt;
    for (int k = 0; k < saitenZahl; ++k)
    {
        Saite& s = saiten[(size_t) k];
        // A note due at t or later lost its note-on above, so it gets no release.
        if (s.note >= 0 && s.an < t) noteAus(k, t, 110);
        s.note = -1;
        s.loslassen = 0;
        s.angriff = 0.0;
    }
    if (verknArt == 1)
        if (Ereignis* e = neu(t)) e->daempfen = 1;
    aktiv = false;
    // Forgetting the last step lets the same step sound again if play resumes on it.
    letzterSchritt = -1;
    letzterAbschnitt = -99;
    std::fill(std::begin(akkordNoten), std::end(akkordNoten), -1);
    akkordBekannt = false;
    zeigSchritt.store(-1, std::memory_order_relaxed);
}

// Orders the queue by time and keeps the queueing order at equal times, so a release queued before
// a new note on the same sample stays ahead of it. Up to 32 events are sorted by insertion, more
// by merging.
void PlekkaMotor::sortieren()
{
    const int n = schlangeZahl;
    if (n <= 32)
    {
        for (int i = 1; i < n; ++i)
        {
            if (schlange[(size_t) i - 1].zeit <= schlange[(size_t) i].zeit) continue;
            const Ereignis x = schlange[(size_t) i];
            int j = i - 1;
            while (j >= 0 && schlange[(size_t) j].zeit > x.zeit)
            {
                schlange[(size_t) j + 1] = schlange[(size_t) j];
                --j;
            }
            schlange[(size_t) j + 1] = x;
        }
        return;
    }
    // Bottom-up merge sort through the fixed scratch array: stable, no allocation.
    Ereignis* a = schlange.data();
    // Each pass writes into the other array, so hilfe must hold as many events as schlange.
    Ereignis* b = hilfe.data();
    for (int breite = 1; breite < n; breite *= 2)
    {
        for (int links = 0; links < n; links += 2 * breite)
        {
            const int mitte = std::min(links + breite, n), rechts = std::min(links + 2 * breite, n);
            int i = links, j = mitte, k = links;
            while (i < mitte && j < rechts) b[k++] = (a[j].zeit < a[i].zeit) ? a[j++] : a[i++];
            while (i < mitte) b[k++] = a[i++];
            while (j < rechts) b[k++] = a[j++];
        }
        std::swap(a, b);
    }
    // After an odd number of passes the result lies in hilfe: 40 events take 6 passes and end in
    // schlange, 100 take 7 and are copied back.
    if (a != schlange.data()) std::copy(a, a + n, schlange.data());
}

int PlekkaMotor::ausgeben(KernEreignis* ziel, int max, int64_t blockStart, int n)
{
    int geschrieben = 0, bleibt = 0;
    for (int i = 0; i < schlangeZahl; ++i)
    {
        Ereignis& e = schlange[(size_t) i];
        // Events due after this block move to the front of the queue and wait. With blockStart
        // 1000, n 256 and verzug 480, an event at 700 leaves at offset 180, while one at 800 falls
        // on 1280 and stays.
        if (e.zeit + verzug >= blockStart + n)
        {
            if (bleibt != i) schlange[(size_t) bleibt] = e;
            ++bleibt;
            continue;
        }
        if (e.daempfen)
        {
            if (hub) hub->daempfen();
        }
        else if (e.fremdWerte)
        {
            // On the stroke's own sample, as its strings: the instrument hears them there.
            const int versatz = (int) std::clamp<int64_t>(e.zeit + verzug - blockStart, 0, n - 1);
            if (fremdParameter && verknArt == 2 && verknUid >= 0)
                for (int r = 0; r < 4; ++r)
                    if (fremdIdx[(size_t) r] >= 0 && std::fabs(e.fremdWert[r] - fremdZuletzt[(size_t) r]) > 0.005f)
                    {
                        fremdZuletzt[(size_t) r] = e.fremdWert[r];
                        fremdParameter(verknUid, fremdIdx[(size_t) r], e.fremdWert[r], versatz);
                    }
        }
        else if (geschrieben < max)
        {
            if (e.saite <= 5 && e.amp > 0.0f) zeigAmp[e.saite].store(e.amp, std::memory_order_relaxed);
            // The stroke goes to the hub before its note is written, because the instrument takes
            // it with the next note-on of that key.
            if (e.hubAnschlag && hub) hub->anschlag(e.anschlag);
            ziel[geschrieben++] = KernEreignis{e.status, e.daten1, e.daten2, (int32_t) std::clamp<int64_t>(e.zeit + verzug - blockStart, 0, n - 1)};
        }
    }
    schlangeZahl = bleibt;
    return geschrieben;
}

// Returns the engine to its state before the first step but keeps the parameters, the pattern and
// the remembered keys in gemerkt. Clearing mpeAufbau makes the next start send the bend range
// again.
void PlekkaMotor::zuruecksetzen()
{
    schlangeZahl = 0;
    letzterSchritt = -1;
    letzterTakt = -1;
    letzterAbschnitt = -99;
    std::fill(std::begin(akkordNoten), std::end(akkordNoten), -1);
    akkordBekannt = false;
    mpeAufbau = false;
    vorhoerProben = 0;
    gehalten.fill(0);
    gehaltenZahl = 0;
    tastenZahl = 0;
    for (auto& s : saiten) s = Saite{};
    for (auto& a : zeigAmp) a.store(0.0f, std::memory_order_relaxed);
    zeigSchritt.store(-1, std::memory_order_relaxed);
    aktiv = false;
    // The hub drops its waiting strokes before the link is reported as ended.
    if (hub) hub->leeren();
    fremdFreigeben();
    if (hub) hub->setzeVerbunden(false);
}

} // namespace vyxplekka
