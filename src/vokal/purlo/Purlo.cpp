#include "Purlo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "PurloSatzDatei.h"
#include "modul/PresetZugang.h"

namespace vyxquib
{
namespace
{
// One xorshift state shared by every engine of the process.
std::atomic<uint32_t> purloZufall { 2463534242u };

uint32_t xorshift(uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

struct PurloTag {};
} // namespace

uint32_t purloZufallSchritt()
{
    uint32_t alt = purloZufall.load();
    uint32_t neu;
    do neu = xorshift(alt);
    while (!purloZufall.compare_exchange_weak(alt, neu));
    return neu;
}

Purlo::Purlo()
{
    for (int k = 0; k < 3; ++k)
    {
        schichten[k] = std::make_unique<PurloSchicht>();
        auto& l = *schichten[k];
        l.nummer = k;
        l.stimmenZahl = k < 2 ? 32 : 16;
        l.zyklus.reset(new int16_t[66688]());
        l.zuletzt.reset(new int16_t[66688]());
    }
    for (int i = 0; i < purloParamZahl; ++i) werte[i].store(purloParam(i).standard, std::memory_order_relaxed);
    banken[0] = std::make_unique<StimmBank>(32);
    banken[1] = std::make_unique<StimmBank>(32);
    banken[2] = std::make_unique<StimmBank>(16);
    hall = std::make_unique<Raumhall>();
    for (auto& f : fach) f.store(nullptr);
    for (auto& s : satzPlatz) s.store(nullptr);
    for (auto& s : inBenutzung) s.store(nullptr);
    for (auto& m : gehaltenMaske) m.store(0);
    for (auto& w : tastenWorte) w.store(0);
    altSaetze.reserve(64);
    werkTabellen();
    vorbereiten(1024);
}

Purlo::~Purlo()
{
    std::lock_guard<std::mutex> g(satzSperre);
    for (auto& s : satzPlatz) delete s.exchange(nullptr);
    for (auto& a : altSaetze) delete a.satz;
    altSaetze.clear();
}

void Purlo::vorbereiten(int)
{
    werkTabellen();
    for (auto& b : banken) b->zuruecksetzen();
    hall->leeren();
    glattGain = 1;
    limitGain = 1;
    std::memset(steuerWorte, 0, sizeof steuerWorte);
    for (int k = 0; k < 3; ++k)
    {
        banken[k]->steuerung = { steuerWorte[k], StimmSteuerung::blockWorte };
        auto& l = *schichten[k];
        l.satzCode = -9;
        l.satzNummer = -1;
        l.zugeordnet = l.bereit = 0;
        l.karte = nullptr;
        l.satz = nullptr;
        l.rueckfall = 0;
        inBenutzung[k].store(nullptr);
        std::fill(l.zyklus.get(), l.zyklus.get() + 66688, (int16_t) 0);
        std::fill(l.zuletzt.get(), l.zuletzt.get() + 66688, (int16_t) 0);
        l.folgenBereit = 0;
        l.aktivStimmen = 0;
        l.schlaeft = 0;
        l.letzterStart = 0;
        l.satzGain = 1;
        l.saengerGueltig = 0;
        for (int i = 0; i < 32; ++i)
        {
            l.stimmen[i] = PurloStimme {};
            l.stimmen[i].schicht = k;
            l.stimmen[i].index = i;
        }
    }
    uhr = 0;
    schlangeZahl = 0;
    aufschubZahl = 0;
    ersterBlockFertig = spielbereit = 0;
    std::fill(std::begin(zeitpunkt), std::end(zeitpunkt), (int64_t) -1);
    std::memset(gedrueckt, 0, sizeof gedrueckt);
    gehaltenZahl = 0;
    notenZahl = 0;
    notenNummer = 0;
    stimmStart = 0;
    std::memset(stromBereit, 0, sizeof stromBereit);
    letzterSaenger = -1;
    wanderZaehler = -1;
    letzterWanderVokal = 0;
    letztesTempo = 120;
    letzterLaeuft = -1;
    letzterAnschlagMs = -1e9;
    lfoPhase = 0;
    lfoAnker = 0;
    lfoRate = 1;
    taktLaeuft = 0;
    taktZaehler = 0;
    anzeigeNote = 0;
    anzeigeTaste = -1;
    rerollGesehen = rerollZaehler.load();
    instanzZufall = purloZufallSchritt() % 2147483646u + 1u;
    allesAusAnfrage.store(0);
    gehaltenMaske[0].store(0);
    gehaltenMaske[1].store(0);
    gehaltenAnzahlPub.store(0);
    stimmenZahlPub.store(0);
    vokalAnzeige.store(-1.0f);
    anzeigeZusatz.store(0);
    tastenVon.store(0);
    tastenBis.store(-1);
    aktuellerSatzA.store(-1);
    probeGeaendert.store(1);
    for (auto& w : tastenWorte) w.store(0);
    statusBits.store(0);
    for (int i = 0; i < purloParamZahl; ++i)
    {
        angewandt[i] = werte[i].load(std::memory_order_relaxed);
        aktiv[i] = angewandt[i];
    }
}

void Purlo::setzeParam(int i, float wert)
{
    if ((unsigned) i >= (unsigned) purloParamZahl) return;
    const auto& z = purloParam(i);
    // NaN compares false both ways and so lands on the minimum.
    const float v = (z.min > wert || !(wert == wert)) ? z.min : std::min(z.max, wert);
    if (i == pReroll && v != werte[i].load(std::memory_order_relaxed)) rerollZaehler.fetch_add(1);
    werte[i].store(v, std::memory_order_relaxed);
}

bool Purlo::leseParam(int i, float* aus)
{
    if (i != pSeed || !aus) return false;
    *aus = werte[pSeed].load(std::memory_order_relaxed);
    return true;
}

void Purlo::setzeSample(int f, const SampleDaten* daten)
{
    if ((unsigned) f >= 9u) return;
    fach[f].store(daten);
    probeGeaendert.store(1);
}

void Purlo::setzeTransport(double bpm, bool l)
{
    tempo = bpm;
    laeuft = l ? 1 : 0;
}

const PresetInfo* Purlo::presetInfo(int row)
{
    return presetKopie<PurloTag, purloParamZahl>(purloPreset(row));
}

void Purlo::presetLaden(int row)
{
    if ((unsigned) row >= (unsigned) purloPresetZahl) return;
    const auto& p = purloPreset(row);
    for (int i = 0; i < purloParamZahl; ++i)
    {
        if (i == pReroll) continue;
        const auto& z = purloParam(i);
        const float w = p.werte[i];
        werte[i].store(z.min > w ? z.min : std::min(z.max, w), std::memory_order_relaxed);
    }
}

int Purlo::paramIndex(const char* id)
{
    return paramSuchen(id, purloParamZahl, [](int i) -> const ParamZeile& { return purloParam(i); });
}

// ---- Sets ---------------------------------------------------------------------------------

bool Purlo::satzEinsetzen(int platz, const std::string& name, const std::string& json, const float* audio,
                          int64_t frames, std::string& fehler)
{
    if ((unsigned) platz >= 8u)
    {
        fehler = "bad slot";
        return false;
    }
    if (!audio || frames <= 0)
    {
        fehler = "no audio";
        return false;
    }
    SatzDaten d;
    if (!satzLesen(json, frames, d, fehler)) return false;
    if (platz < 4 && d.noten.empty())
    {
        fehler = "set has no key map";
        return false;
    }
    PurloSatz* s = nullptr;
    try
    {
        s = satzBauen(platz, name, d, audio, frames);
    }
    catch (const std::bad_alloc&)
    {
        fehler = "out of memory";
        return false;
    }
    std::lock_guard<std::mutex> g(satzSperre);
    PurloSatz* alt = satzPlatz[platz].exchange(s);
    if (alt) altSaetze.push_back({ alt, blockZaehler.load() });
    saetzeGeaendert.store(1);
    altSaetzeAufraeumen();
    return true;
}

void Purlo::satzLeeren(int platz)
{
    if ((unsigned) platz >= 8u) return;
    std::lock_guard<std::mutex> g(satzSperre);
    PurloSatz* alt = satzPlatz[platz].exchange(nullptr);
    if (alt) altSaetze.push_back({ alt, blockZaehler.load() });
    saetzeGeaendert.store(1);
    altSaetzeAufraeumen();
}

void Purlo::altSaetzeAufraeumen()
{
    std::vector<Alt> bleiben;
    for (const auto& e : altSaetze)
    {
        bool gehalten = blockZaehler.load() - e.block < 3;
        for (auto& p : satzPlatz) gehalten = gehalten || p.load() == e.satz;
        for (auto& p : inBenutzung) gehalten = gehalten || p.load() == e.satz;
        if (gehalten) bleiben.push_back(e);
        else delete e.satz;
    }
    altSaetze.swap(bleiben);
}

const SatzBeschreibung* Purlo::beschreibungNummer(int satz) const
{
    if (satz >= 0 && satz <= 8) return &werkBeschreibung(satz);
    if (satz >= 9 && satz <= 16)
        if (const PurloSatz* s = satzPlatz[satz - 9].load()) return &s->beschreibung;
    return nullptr;
}

const TastenKarte* Purlo::karteNummer(int satz) const
{
    if (satz >= 0 && satz <= 8) return &werkTabellen().karten[satz];
    if (satz >= 9 && satz <= 16)
        if (const PurloSatz* s = satzPlatz[satz - 9].load()) return &s->karte;
    return nullptr;
}

bool Purlo::satzDa(int satz)
{
    if (satz >= 0 && satz <= 8)
    {
        const SampleDaten* d = fach[satz].load();
        return d && d->links && d->frames == werkBeschreibung(satz).frames;
    }
    if (satz >= 9 && satz <= 16)
    {
        std::lock_guard<std::mutex> g(satzSperre);
        return satzPlatz[satz - 9].load() != nullptr;
    }
    return false;
}

int Purlo::sollFrames(int satz)
{
    if (satz >= 0 && satz <= 8) return (int) werkBeschreibung(satz).frames;
    if (satz >= 9 && satz <= 16)
    {
        std::lock_guard<std::mutex> g(satzSperre);
        const PurloSatz* s = satzPlatz[satz - 9].load();
        return s ? (int) s->audio.size() : 0;
    }
    return 0;
}

int64_t Purlo::frameAnzahl(int satz)
{
    if (satz >= 0 && satz <= 8)
    {
        const SampleDaten* d = fach[satz].load();
        return d ? d->frames : 0;
    }
    if (satz >= 9 && satz <= 16)
    {
        std::lock_guard<std::mutex> g(satzSperre);
        const PurloSatz* s = satzPlatz[satz - 9].load();
        return s ? (int64_t) s->audio.size() : 0;
    }
    return 0;
}

const char* Purlo::satzName(int satz)
{
    if (satz >= 0 && satz <= 8) return werkBeschreibung(satz).name;
    if (satz >= 9 && satz <= 16)
    {
        std::lock_guard<std::mutex> g(satzSperre);
        const PurloSatz* s = satzPlatz[satz - 9].load();
        return s ? s->name.c_str() : "";
    }
    return "";
}

bool Purlo::satzInfo(int satz, SatzInfo& aus)
{
    aus = SatzInfo {};
    if (satz < 0 || satz > 16) return false;
    std::lock_guard<std::mutex> g(satzSperre);
    const SatzBeschreibung* b = beschreibungNummer(satz);
    const TastenKarte* k = karteNummer(satz);
    if (!b || !k) return false;
    int32_t tasten = 0;
    for (int t = 0; t < 128; ++t) tasten += k->belegt[t];
    if (satz <= 8)
    {
        const SampleDaten* d = fach[satz].load();
        aus.da = d && d->links && d->frames == b->frames;
    }
    else aus.da = true;
    aus.toene = b->tonZahl;
    aus.tasten = tasten;
    aus.saenger = b->saengerZahl;
    aus.saengerGueltig = k->saengerGueltig;
    aus.satzGain = k->satzGain;
    aus.zielRmsDbfs = b->zielRmsDbfs;
    aus.frames = b->frames;
    aus.rate = b->rate;
    return true;
}

bool Purlo::tastenEintrag(int satz, int taste, int* note, int* versatz)
{
    if (note) *note = 0;
    if (versatz) *versatz = 0;
    std::lock_guard<std::mutex> g(satzSperre);
    const TastenKarte* k = karteNummer(satz);
    if (!k || taste < 0 || taste > 127 || !k->belegt[taste]) return false;
    if (note) *note = k->note[taste];
    if (versatz) *versatz = k->versatz[taste];
    return true;
}

bool Purlo::tonEintrag(int satz, int i, int* note, int* anfang, int* laenge, int* schleifenStart, int* vokal,
                       int* saenger, double* periode)
{
    for (int* p : { note, anfang, laenge, schleifenStart, vokal, saenger })
        if (p) *p = 0;
    if (periode) *periode = 0;
    std::lock_guard<std::mutex> g(satzSperre);
    const SatzBeschreibung* b = beschreibungNummer(satz);
    if (!b || i < 0 || i >= b->tonZahl) return false;
    const PurloTon& t = b->toene[i];
    if (note) *note = t.note;
    if (anfang) *anfang = t.anfang;
    if (laenge) *laenge = t.laenge;
    if (schleifenStart) *schleifenStart = t.schleifenStart;
    if (vokal) *vokal = (int) (int8_t) t.vokal;
    if (saenger) *saenger = t.saenger;
    if (periode) *periode = t.periode;
    return true;
}

void purloErzeugen(std::unique_ptr<PurloInstrument>& aus)
{
    aus = std::make_unique<Purlo>();
}

} // namespace vyxquib
