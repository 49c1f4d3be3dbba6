// Control layer of the strummed instrument: event queue, voice choice, the note-on paths
// with and without a stroke record, the link to the chord sequencer, per-note bend.
#include "Bruntar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "modul/DenormalSperre.h"

namespace vyxquib
{
namespace
{
// A NaN comes out as lo, because both comparisons keep their first argument when the second is
// NaN. Swapping the arguments would let it through.
inline double begrenzt(double x, double lo, double hi) { return std::min(hi, std::max(lo, x)); }
// Rounds halves upward, so a parameter of 1.5 selects choice 2 and 1.49 selects choice 1.
inline int wahl(double x) { return (int) std::floor(x + 0.5); }

// Stroke fields as the sender and this engine agree on them: bytes, then floats.
enum AnschlagByte { bSaite = 0, bAbgestoppt, bGedaempft, bLegato };
enum AnschlagFeld
{
    // The order is also the index order of anschlagVorgabe, for example fAnrissPegel is 9 and
    // reads 0.22. Where the default is -1, noteAn takes any negative value as not set and falls
    // back to the panel value.
    fPosFaktor = 0, fPosVersatz, fHaerteVersatz, fMaterial, fAbklingFaktor, fAbklingMs,
    fSteifheit, fKlangVersatz, fSchnappVersatz, fAnrissPegel, fDaempfung, fLage
};
// What a field the sender leaves alone must read as, so that it changes nothing.
constexpr float anschlagVorgabe[12] = {1.0f, 0.0f, 0.0f, -1.0f, 1.0f, -1.0f, -1.0f, 0.0f, 0.0f, 0.22f, -1.0f, 0.0f};
} // namespace

// Takes the rows of koeff into the arrays the voice runs on. The states x and y of busy rows are
// left alone, which lets the legato path change pitch without cutting the ringing sound.
void Stimme::zeilenUebernehmen()
{
    for (int i = 0; i < 128; ++i)
    {
        const ModenZeile& z = koeff.zeilen[i];
        ka[i] = 1.0 - (double) z.a;   // exact in double: 1 - a = M cos w
        kb[i] = z.b;
        kl[i] = z.links;
        kr[i] = z.rechts;
        kg[i] = z.anregung;
    }
    // An empty row (no rotation, no input) goes to rest after one sample whatever its state,
    // so the rows above the last busy one are put at rest now and left out from here on.
    int belegt = 0;
    for (int i = 0; i < 128; ++i)
        if (ka[i] != 0.0 || kb[i] != 0.0 || kg[i] != 0.0) belegt = i + 1;
    const int grenze = modenZahl > 64.5 ? 128 : 64;
    for (int i = belegt; i < grenze; ++i) x[i] = y[i] = 0.0;
    // Rounds up to whole groups of four, so 5 busy rows give 8 and 61 give 64. The extra rows have
    // zero coefficients, and the cap keeps the count within the rows this voice uses.
    aktivZeilen = std::min((belegt + 3) & ~3, grenze);
}

// The factor falls to 1/e after 14400 multiplications, which is 0.3 s at one per sample and 48
// kHz.
Bruntar::Bruntar() : freigabe(std::exp(-1.0 / 14400.0))
{
    for (int i = 0; i < bruntarParamZahl; ++i) p[i] = bruntarParameter[i].standard;
    vorbereiten(1024);
}

const ParamInfo* Bruntar::paramInfo(int index)
{
    return &bruntarParameter[std::clamp(index, 0, bruntarParamZahl - 1)];
}

void Bruntar::setzeParam(int index, float wert)
{
    if (index < 0 || index >= bruntarParamZahl) return;
    if (!std::isfinite(wert)) return;   // a NaN would reach every later note
    p[index] = wert;
}

const char* Bruntar::presetName(int zeile)
{
    return bruntarPresets[std::clamp(zeile, 0, bruntarPresetZahl - 1)].name;
}

const PresetInfo* Bruntar::presetInfo(int zeile)
{
    return &bruntarPresets[std::clamp(zeile, 0, bruntarPresetZahl - 1)];
}

void Bruntar::presetLaden(int zeile)
{
    if (zeile < 0 || zeile >= bruntarPresetZahl) return;
    // Only the row number is posted here; p stays untouched until rechne picks it up at the start
    // of a block. A second call before then replaces the first.
    presetAnstehend.store(zeile, std::memory_order_release);
}

void Bruntar::anstehendesPresetAnwenden()
{
    // Swapping in -1 takes each request exactly once, and the usual result of -1 means nothing is
    // pending.
    const int zeile = presetAnstehend.exchange(-1, std::memory_order_acquire);
    if (zeile < 0 || zeile >= bruntarPresetZahl) return;
    const PresetInfo& r = bruntarPresets[zeile];
    for (int i = 0; i < bruntarPresetWerte && i < r.anzahl; ++i) p[i] = r.werte[i];
    // Damp, Snap, Drive and Cabinet start from zero with every program; Eco stays.
    for (int i = 17; i <= 20; ++i) p[i] = 0.0f;
}

int Bruntar::paramIndex(const char* id) { return paramSuchen(id, bruntarParameter, bruntarParamZahl); }

int Bruntar::paramArt(int i) { return bruntarParameter[std::clamp(i, 0, bruntarParamZahl - 1)].art; }

const char* const* Bruntar::paramWerte(int i) { return bruntarParameter[std::clamp(i, 0, bruntarParamZahl - 1)].auswahl; }

// Resets voices, bends, queue and filter states but leaves the parameters in p as they are. The
// block size is not used.
void Bruntar::vorbereiten(int)
{
    for (auto& v : stimmen) v = Stimme{};
    for (int k = 0; k < saitenStimmen; ++k) bendIst[k] = bendZiel[k] = 0.0;
    bendAktiv = 0;
    bendZaehler = 0;
    z = 12345.0;
    G = 1.0;
    P = 0.75;
    haltZaehler = 0.0;
    distL = distR = 0.0;
    schutzAbschalten = 0.0;
    queueZahl = 0;
    notenZaehler = 0;
    besselAGueltig = besselPGueltig = 0;
    besselASchluessel = besselPSchluessel = -1.0;
    kabinettEntworfen = -1;
    driveWirk = 0.0;
    ampDC = 0.0;
    lowL = lowR = 0.0;
    for (auto& f : filter) f.lz1 = f.lz2 = f.rz1 = f.rz2 = 0.0;
}

// Beyond clearing the sound this drops the key and string assignment, so a later note-off or bend
// no longer finds the voice.
void Bruntar::stimmeRuhe(Stimme& v)
{
    stimmeLeeren(v);
    v.gehalten = 0;
    v.gehaltenLang = 0;
    v.bogenZiel = 0.0;
    v.taste = -1;
    v.saite = -1;
}

// Events still waiting in the queue are dropped too, otherwise a queued note would sound right
// after the stop. The note counter runs on, so the age order of later notes stays intact.
void Bruntar::allesAus()
{
    queueZahl = 0;
    for (auto& v : stimmen) stimmeRuhe(v);
    G = 1.0;
    P = 0.75;
    haltZaehler = 0.0;
    distL = distR = 0.0;
    driveWirk = 0.0;
    ampDC = 0.0;
    lowL = lowR = 0.0;
    for (auto& f : filter) f.lz1 = f.lz2 = f.rz1 = f.rz2 = 0.0;
    for (int k = 0; k < saitenStimmen; ++k) bendIst[k] = bendZiel[k] = 0.0;
    bendAktiv = 0;
}

void Bruntar::ereignis(const NotenEreignis& e, int versatz)
{
    if (queueZahl >= queueGroesse)
    {
        behandeln(e);   // never drop a note: a full queue plays it at once
        return;
    }
    const int32_t vs = std::max(versatz, 0);
    int i = queueZahl;
    // Insertion from the back keeps the queue sorted by offset. The strict comparison leaves equal
    // offsets in arrival order, so a note-off followed by a note-on at the same sample is played
    // that way round.
    while (i > 0 && queue[i - 1].versatz > vs)
    {
        queue[i] = queue[i - 1];
        --i;
    }
    queue[i] = {vs, e};
    ++queueZahl;
}

void Bruntar::behandeln(const NotenEreignis& e)
{
    if (e.typ == 0) noteAus(e.a);
    else noteAn(e);
}

// Renders in slices between the queued events, so each note takes effect at its own sample. A
// pending preset goes in first, so that notes of this block already read the new parameters.
void Bruntar::rechne(float* links, float* rechts, int anzahl)
{
    DenormalSperre sperre;
    anstehendesPresetAnwenden();
    blockWerte();
    const int n = std::max(anzahl, 0);
    int pos = 0;
    auto bis = [&](int ende) {
        for (; pos < ende; ++pos)
        {
            if (bendAktiv) bendGlaetten();
            double l = 0.0, r = 0.0;
            ausgabeRechnen(l, r);
            links[pos] = (float) l;
            rechts[pos] = (float) r;
        }
    };
    for (int q = 0; q < queueZahl; ++q)
    {
        // An offset past the block is pulled back to its end: with 512 samples, an event at 600 is
        // handled after sample 511. The queue can therefore be emptied after every call.
        const int e = std::min<int>(queue[q].versatz, n);
        bis(e);
        behandeln(queue[q].e);
        pos = std::max(pos, e);
    }
    queueZahl = 0;
    bis(n);
}

// Picks in three stages: the voice already holding this key, then the oldest silent or released
// one, then the oldest of all. Age is the note number, and ties go to the lower index.
int Bruntar::stimmeWaehlen(int taste, int anzahl) const
{
    anzahl = std::clamp(anzahl, 1, saitenStimmen);
    for (int i = 0; i < anzahl; ++i)
        if (stimmen[i].pegel > 0.0 && stimmen[i].gehalten && stimmen[i].taste == taste) return i;
    int beste = -1;
    for (int i = 0; i < anzahl; ++i)
    {
        const bool losgelassen = !(stimmen[i].pegel > 0.0) || !stimmen[i].gehalten;
        if (losgelassen && (beste < 0 || stimmen[i].nummer < stimmen[beste].nummer)) beste = i;
    }
    if (beste >= 0) return beste;
    beste = 0;
    for (int i = 1; i < anzahl; ++i)
        if (stimmen[i].nummer < stimmen[beste].nummer) beste = i;
    return beste;
}

// Frees voice s for a new note. If it is still sounding, a copy moves to one of the slots from
// saitenStimmen upward to fade there, out of reach of note-off and bend, which search only the
// slots below.
void Bruntar::uebergeben(int s)
{
    Stimme& v = stimmen[s];
    // A voice still at einPos 0, where stimmeStarten puts it, is just cleared instead of being
    // copied.
    if (v.pegel > 0.0 && v.einPos >= 1)
    {
        int ziel = -1;
        for (int i = saitenStimmen; i < stimmenZahl; ++i)
            if (!(stimmen[i].pegel > 0.0)) { ziel = i; break; }
        if (ziel < 0)
        {
            // With all fade slots busy, the one furthest into its fade is overwritten, since
            // ausPos starts at 0 on handover.
            ziel = saitenStimmen;
            for (int i = saitenStimmen + 1; i < stimmenZahl; ++i)
                if (stimmen[i].ausPos > stimmen[ziel].ausPos) ziel = i;
        }
        Stimme& f = stimmen[ziel];
        f = v;
        f.gehalten = 0;
        f.bogenZiel = 0.0;
        f.impuls = 0.0;
        f.ausPos = 0;
    }
    stimmeLeeren(v);
}

// Expects v.koeff to be filled and the voice to be cleared by uebergeben. Fields that depend on
// the path, such as snap and damping, are set by noteAn afterwards.
void Bruntar::stimmeStarten(Stimme& v, const double* n, int taste, int einLaenge, int saite)
{
    const Modenkoeffizienten& k = v.koeff;
    v.erregerArt = k.anregungsArt;
    v.erregerH = k.anregungsKoeff;
    v.bogenKoeff = k.bogenKoeff;
    v.bettPegel = k.bettPegel;
    v.bettAbkling = k.bettAbkling;
    v.besenAbkling = k.besenAbkling;
    v.bettKoeff = k.bettKoeff;
    v.modenZahl = k.modenZahl;
    v.zeilenUebernehmen();
    v.pegel = 1.0;
    v.mindestLeben = 4800.0;
    v.bettHuelle = (v.erregerArt > 1.5 && v.erregerArt < 2.5) ? 0.0 : 1.0;
    v.impuls = 1.0;
    if (v.erregerArt > 2.5) v.bogenHuelle = 1.0;
    // Exciter choices from 2 upward are the sustained ones: their bow target stays at 1 until
    // noteAus sets it to 0.
    const bool lang = wahl(n[5]) >= 2;
    v.bogenZiel = lang ? 1.0 : 0.0;
    v.einPos = 0;
    v.einLaenge = einLaenge;
    v.ausPos = -1;
    v.taste = taste;
    v.gehalten = 1;
    v.nummer = ++notenZaehler;
    v.gehaltenLang = lang ? 1 : 0;
    v.saite = saite;
}

// Takes one of three ways: legato on a sounding string, the plain path when snap and damp are both
// zero, or the string path for linked notes and for snap or damp. Only legato returns without
// starting the voice anew.
void Bruntar::noteAn(const NotenEreignis& ev)
{
    const int taste = ev.a;
    const double anschlag = begrenzt((double) ev.b, 1.0, 127.0);
    const double vel = anschlag / 127.0;
    const double bend = std::isfinite(ev.wert) ? begrenzt((double) ev.wert, -96.0, 96.0) : 0.0;

    // 1. stroke record
    AnschlagDaten st{};
    // Filled before the query, so a source that writes only some fields leaves the others neutral.
    for (int i = 0; i < 12; ++i) st.feld[i] = anschlagVorgabe[i];
    bool linked = false;
    if (verbunden && abfrage)
    {
        if (abfrage(abfrageKontext, taste, &st) && st.gefunden != 0) linked = true;
        // The record comes from another module: a non-finite field counts as left alone.
        for (int i = 0; i < 12; ++i)
            if (!std::isfinite(st.feld[i])) st.feld[i] = anschlagVorgabe[i];
    }

    // 2.
    const double snap = begrenzt(p[18], 0.0, 1.0);
    const double damp = begrenzt(p[17], 0.0, 1.0);
    const int anzahl = std::clamp(wahl(p[12]), 1, 6);
    const bool eco = wahl(p[16]) == 1;

    // 3. path
    int s = 0;
    double erreger = p[5];
    if (linked)
    {
        s = std::clamp((int) st.feld8[bSaite], 0, 5);
        if (wahl(p[5]) >= 2) erreger = 0.0;
        if (st.feld8[bLegato] && stimmen[s].pegel > 0.0)
        {
            // 4. legato: re-pitch the sounding string, keep its resonator states running
            Stimme& v = stimmen[s];
            v.taste = taste;
            v.gehalten = 1;
            v.schnappVersatz = 0.03;
            v.bogenZiel = 1.0;
            bendIst[s] = bendZiel[s] = 0.0;
            double* n = notensatz[s];
            n[15] = bend + p[15];
            // Each further legato note gets softer: a hardness of 0.8 becomes 0.52, then 0.338,
            // down to the floor of 0.05.
            n[6] = begrenzt(0.65 * n[6], 0.05, 1.0);
            gitarrenKoeffizienten(n, taste, anschlagGesp[s], ecoGesp[s] != 0, kratzer, lageGesp[s], false, false);
            saitenCache[s].gueltig = 0;   // the next retune uses the string's own stroke flags again
            // Only the rows are taken from the scratch set; exciter and bed values in v.koeff stay
            // those of the original stroke.
            std::memcpy(v.koeff.zeilen, kratzer.zeilen, sizeof(kratzer.zeilen));
            v.zeilenUebernehmen();
            v.impuls = 0.3;
            return;
        }
    }
    else if (snap <= 0.00001 && damp <= 0.00001)
    {
        // 6. plain path
        const int k = stimmeWaehlen(taste, anzahl);
        // Must come before koeffizienten, which overwrites v.koeff while the fading copy still
        // needs the old values.
        uebergeben(k);
        double n[16];
        for (int i = 0; i < 15; ++i) n[i] = p[i];
        n[15] = bend + p[15];
        Stimme& v = stimmen[k];
        koeffizienten(n, taste, anschlag, eco, v.koeff);
        saitenCache[k].gueltig = 0;
        std::memcpy(notensatz[k], n, sizeof(n));
        anschlagGesp[k] = anschlag;
        ecoGesp[k] = eco ? 1 : 0;
        lageGesp[k] = 0.0;
        abgestopptGesp[k] = gedaempftGesp[k] = 0;
        bendIst[k] = bendZiel[k] = 0.0;
        stimmeStarten(v, n, taste, 48, -1);
        return;
    }
    else
    {
        s = stimmeWaehlen(taste, anzahl);
    }

    // 5. string path on voice s
    double material = p[1], decay = p[2], steif = p[3], ton = p[4], haerte = p[6], position = p[7];
    if (linked)
    {
        // D runs from 0 on string 0 to 1 on string 5 and shades the panel values per string. With
        // p[3] = 0.2 the stiffness is 0.0945 on string 0 and 0.0455 on string 5.
        const double D = begrenzt(s / 5.0, 0.0, 1.0);
        steif = begrenzt((1.35 - 0.7 * D) * std::min(0.35 * p[3], 0.08), 0.003, 0.5);
        material = begrenzt(p[1] + (D - 0.35) * 0.14, 0.0, 1.0);
        haerte = begrenzt(p[6] + 0.08 * D, 0.05, 0.99);
        position = begrenzt(p[7] * st.feld[fPosFaktor] + st.feld[fPosVersatz], 0.03, 0.92);
        haerte = begrenzt(haerte + st.feld[fHaerteVersatz], 0.03, 0.99);
        if (st.feld[fMaterial] >= 0.0f) material = begrenzt(st.feld[fMaterial], 0.0, 1.0);
        // A time in the record wins over the factor. With factor 1 and p[2] = 1000 the decay is
        // 1150 on string 0 and 770 on string 5.
        const double roh = st.feld[fAbklingMs] >= 0.0f ? (double) st.feld[fAbklingMs]
                                                       : st.feld[fAbklingFaktor] * (1.15 - 0.38 * D) * p[2];
        decay = begrenzt(roh, 14.0, 12000.0);
        if (st.feld[fSteifheit] >= 0.0f) steif = begrenzt(st.feld[fSteifheit], 0.0, 1.0);
        ton = begrenzt(p[4] + st.feld[fKlangVersatz], 0.05, 0.98);
    }
    const double schnappMix = begrenzt((linked ? 1.0 : 0.0) + snap, 0.0, 1.5);
    // Extra pitch at the start of the note, worked out in hundredths of a semitone. Unlinked, full
    // snap at full velocity gives 0.26.
    const double E = linked ? (snap * 14.0 * vel + st.feld[fSchnappVersatz]) / 100.0
                            : std::pow(vel, 1.6) * snap * 26.0 / 100.0;
    uebergeben(s);
    double n[16];
    n[0] = linked ? 0.0 : p[0];
    n[1] = material;
    n[2] = decay;
    n[3] = steif;
    n[4] = ton;
    n[5] = erreger;
    n[6] = haerte;
    n[7] = position;
    for (int i = 8; i <= 14; ++i) n[i] = p[i];
    n[15] = bend + p[15] + E;
    const double lage = linked ? begrenzt(st.feld[fLage], -1.0, 1.0) : 0.0;
    const bool abgestoppt = linked && st.feld8[bAbgestoppt];
    const bool gedaempft = linked && st.feld8[bGedaempft];
    Stimme& v = stimmen[s];
    // Linked notes always qualify, since their n[0] is 0 and their mix at least 1. An unlinked
    // note with damp but no snap uses the general model.
    const bool saitenModell = wahl(n[0]) == 0 && schnappMix > 0.01;
    saitenCache[s].gueltig = 0;
    if (saitenModell) gitarrenKoeffizienten(n, taste, anschlag, eco, v.koeff, lage, abgestoppt, gedaempft, &saitenCache[s]);
    else koeffizienten(n, taste, anschlag, eco, v.koeff);
    // The coefficients were made with E in the pitch; the stored set leaves it out, so it
    // describes the settled note, and E is kept in schnappVersatz.
    n[15] = bend + p[15];
    std::memcpy(notensatz[s], n, sizeof(n));
    anschlagGesp[s] = anschlag;
    ecoGesp[s] = eco ? 1 : 0;
    lageGesp[s] = lage;
    abgestopptGesp[s] = abgestoppt ? 1 : 0;
    gedaempftGesp[s] = gedaempft ? 1 : 0;
    bendIst[s] = bendZiel[s] = 0.0;
    // Has to stand between the coefficient call and stimmeStarten, which copies the bed level into
    // the voice.
    if (linked) v.koeff.bettPegel = 0.0f;
    stimmeStarten(v, n, taste, linked ? 20 : 48, linked ? s : -1);
    v.schnappAktiv = saitenModell ? 1 : 0;
    v.schnappVersatz = E;
    // Damping from the record counts on top of a reduced panel share: damp 0.4 and a field of 0.5
    // give 0.64. Without it, the link's tightness is added to damp.
    if (linked && st.feld[fDaempfung] >= 0.0f) v.daempfung = begrenzt(0.35 * damp + st.feld[fDaempfung], 0.0, 1.0);
    else if (verbunden) v.daempfung = begrenzt(damp + straffheit, 0.0, 1.0);
    else v.daempfung = damp;
    if (v.schnappAktiv && wahl(n[5]) < 2)
    {
        const double O = abgestoppt ? 3.2 : gedaempft ? 2.0 : 1.4;
        const double c = linked ? (double) st.feld[fAnrissPegel] : 0.18 * snap;
        v.anrissAmp = 1.0;
        // O is the decay time in milliseconds, so an open stroke falls to 1/e in 1.4 ms, about 67
        // samples, and a stopped one in 3.2 ms, about 154.
        v.anrissAbkling = std::exp(-1.0 / (O * 0.001 * 48000.0));
        v.anrissPegel = (0.6 * vel + 0.4) * c;
    }
}

// Releases every held voice on this key. The key number stays, so a released voice that still
// sounds keeps following bends.
void Bruntar::noteAus(int taste)
{
    for (int i = 0; i < saitenStimmen; ++i)
    {
        Stimme& v = stimmen[i];
        if (v.gehalten && v.taste == taste)
        {
            v.gehalten = 0;
            if (v.gehaltenLang) v.bogenZiel = 0.0;
        }
    }
}

void Bruntar::notenBend(int taste, double halbtoene)
{
    if (!std::isfinite(halbtoene)) return;
    const double h = begrenzt(halbtoene, -96.0, 96.0);
    for (int k = 0; k < saitenStimmen; ++k)
        if (stimmen[k].pegel > 0.0 && stimmen[k].taste == taste)
        {
            bendZiel[k] = h;
            bendAktiv = 1;
        }
}

// Runs per sample while a bend is open, but moves only on every 16th call. The sum is formed
// unsigned, so the counter wraps instead of overflowing.
void Bruntar::bendGlaetten()
{
    const uint32_t zaehler = (uint32_t) bendZaehler + 1u;
    bendZaehler = (int32_t) zaehler;
    if ((zaehler & 15u) != 0) return;
    bool offen = false;
    for (int k = 0; k < saitenStimmen; ++k)
    {
        if (bendIst[k] == bendZiel[k]) continue;
        const double d = bendZiel[k] - bendIst[k];
        // Snapping to the target ends the glide, which would otherwise only creep closer; the
        // equality tests here rely on it. Each step covers 6.45 percent of the gap, so 2 semitones
        // start with 0.129.
        if (d > -0.0001 && d < 0.0001) bendIst[k] = bendZiel[k];
        else bendIst[k] += 0.0645 * d;
        // Retuning happens on every 256th sample, about 5 ms, and once more on arrival so that the
        // final pitch is exact.
        if (stimmen[k].pegel > 0.0 && ((zaehler & 255u) == 0 || bendIst[k] == bendZiel[k])) nachstimmen(k);
    }
    for (int k = 0; k < saitenStimmen; ++k)
        if (bendIst[k] != bendZiel[k]) offen = true;
    bendAktiv = offen ? 1 : 0;
}

// Takes over the state of the link. With abdaempfen the sounding string voices are also released
// and damped, while those already handed over go on fading as they were.
void Bruntar::linkZustand(bool v, int ton, float drive, float straff, bool abdaempfen)
{
    verbunden = v ? 1 : 0;
    gitarrenTon = ton;
    linkDrive = std::isfinite(drive) ? drive : 0.0f;
    straffheit = std::isfinite(straff) ? straff : 0.0f;
    if (!abdaempfen) return;
    for (int k = 0; k < saitenStimmen; ++k)
    {
        Stimme& s = stimmen[k];
        if (!(s.pegel > 0.0)) continue;
        s.gehalten = 0;
        s.bogenZiel = 0.0;
        // The maximum keeps a voice that is already damped harder from being loosened.
        s.daempfung = std::max(s.daempfung, 0.92);
    }
}

// The source is asked only while linkZustand also reports a link; a null function turns the query
// off.
void Bruntar::setzeAnschlagQuelle(AnschlagAbfrage fn, void* kontext)
{
    abfrage = fn;
    abfrageKontext = kontext;
}

std::unique_ptr<BruntarInstrument> bruntarErzeugen()
{
    return std::make_unique<Bruntar>();
}

} // namespace vyxquib
