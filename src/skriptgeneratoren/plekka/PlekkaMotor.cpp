// PlekkaMotor: parameters, the step clock and the event queue of one block.
#include "PlekkaMotor.h"

#include <algorithm>
#include <cmath>

namespace vyxplekka
{
namespace
{
uint32_t packen(Schritt s) { return (uint32_t) s.art | ((uint32_t) s.staerke << 8) | ((uint32_t) s.gate << 16); }
} // namespace

PlekkaMotor::PlekkaMotor() : busQuelle(&vyxvst::leiterBusEchtzeit), busKopie(std::make_unique<vyxvst::BusPlatz>())
{
    *busKopie = {};
    for (int i = 0; i < paramZahl; ++i) werte[(size_t) i].store(paramZeile(i).standard, std::memory_order_relaxed);
    for (auto& m : muster) m.store(packen(Schritt{}), std::memory_order_relaxed);
    for (auto& a : zeigAmp) a.store(0.0f, std::memory_order_relaxed);
    for (auto& b : zeigBund) b.store(-1, std::memory_order_relaxed);
    linkFach.schreiben("AUTO LINK");
    akkordFach.schreiben("Em7");
    presetLaden(0);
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
    if (r > 8000.0 && r < 384000.0) rate = r;
}

void PlekkaMotor::setzeParam(int i, float v)
{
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
    if (std::isfinite(bpm)) tempo = std::clamp(bpm, 20.0, 300.0);
    position = std::isfinite(ppq) ? ppq : 0.0;
    if (std::isfinite(viertelProTakt)) taktViertel = std::clamp(viertelProTakt, 1.0, 16.0);
}

void PlekkaMotor::midiEin(int status, int d1, int d2)
{
    const int typ = status & 0xF0;
    const int taste = d1 & 0x7F;
    if (typ == 0x90 && (d2 & 0x7F) > 0)
    {
        if (gehaltenZahl == 0) gemerkt.fill(0);
        if (gehalten[(size_t) taste] == 0) ++gehaltenZahl;
        gehalten[(size_t) taste] = gemerkt[(size_t) taste] = (uint8_t) (d2 & 0x7F);
        gemerktZahl = (int) std::count_if(gemerkt.begin(), gemerkt.end(), [](uint8_t v) { return v != 0; });
    }
    else if (typ == 0x80 || typ == 0x90)
    {
        if (gehalten[(size_t) taste] != 0)
        {
            gehalten[(size_t) taste] = 0;
            gehaltenZahl = std::max(gehaltenZahl - 1, 0);
        }
    }
    else if (typ == 0xB0 && (d1 == 120 || d1 == 123))
    {
        gehalten.fill(0);
        gehaltenZahl = 0;
    }
}

void PlekkaMotor::setzeEigenGrundton(int grundton) { eigenGrundton = ((grundton % 12) + 12) % 12; }

void PlekkaMotor::folgeGrundtonGeaendert(int grundton)
{
    setzeEigenGrundton(grundton);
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
    const bool okt = leiterDa() && (ganz(pZiel) != 0 || !folgtOktave);
    return ganz(pCapo) + (okt ? 12 * oktave : 0);
}

int PlekkaMotor::saitenNote(int k, int bund) const
{
    return std::clamp(offeneSaite[k] + bund + notenVersatz(), 12, 108);
}

bool PlekkaMotor::hubGebunden() const { return verknArt == 1 && ganz(pZiel) == 0; }

void PlekkaMotor::notenBilden(const Akkordgriff& g, int noten[6]) const
{
    for (int k = 0; k < saitenZahl; ++k) noten[k] = g.bund[k] >= 0 ? saitenNote(k, g.bund[k]) : -1;
}

PlekkaMotor::Ereignis* PlekkaMotor::neu(int64_t zeit)
{
    if (schlangeZahl >= schlangeMax) return nullptr;   // a full queue drops what comes
    Ereignis& e = schlange[(size_t) schlangeZahl++];
    e = Ereignis{};
    e.zeit = zeit;
    return &e;
}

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
            e->anschlag = *a;
        }
    }
}

int PlekkaMotor::bendWert(double halbtoene) { return std::clamp((int) std::lround(halbtoene / 48.0 * 8192.0) + 8192, 0, 16383); }

int PlekkaMotor::bendSenden(int k, int64_t t, double halbtoene, bool abbrechbar)
{
    const int wert = bendWert(halbtoene);
    saiten[(size_t) k].letzterBend = wert;
    if (Ereignis* e = neu(t))
    {
        e->status = 0xE0 | kanalVon(k);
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
        e->status = 0xB0 | (k < 0 ? 0 : kanalVon(k));
        e->daten1 = nummer;
        e->daten2 = std::clamp(wert, 0, 127);
        e->abbrechbar = abbrechbar;
    }
}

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
    if (c % 16 != 0)
    {
        if (verknArt == 1 && hub) hubAuffrischen();
    }
    else
        verknuepfen();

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
        pos = vorhoerUhr;
        uhrLaeuft = vorhoeren.load(std::memory_order_relaxed);
        if (uhrLaeuft) vorhoerUhr += n * 112.0 / (rate * 60.0);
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
        for (int k = 0; k < saitenZahl; ++k)
            zeigBund[(size_t) k].store(g.bund[k] < 0 ? -1 : (capo > 0 ? g.bund[k] + capo : g.bund[k]), std::memory_order_relaxed);
        akkordFach.schreiben(g.name);
    }

    const int modus = ganz(pModus);
    const bool spielt = uhrLaeuft && ganz(pMute) == 0
                        && !(modus == 1 && gehaltenZahl == 0 && !vorhoeren.load(std::memory_order_relaxed));
    if (!spielt)
    {
        if (aktiv)
        {
            alleSaitenAus(blockStart);
            aktiv = false;
            letzterSchritt = -1;
            letzterAbschnitt = -99;
            std::fill(std::begin(akkordNoten), std::end(akkordNoten), -1);
            akkordBekannt = false;
            zeigSchritt.store(-1, std::memory_order_relaxed);
        }
    }
    else
    {
        aktiv = true;
        if (!mpeAufbau && zielModus != 2)
        {
            mpeAufbau = true;
            for (int k = 0; k < saitenZahl; ++k)
            {
                regler(k, 101, 0, blockStart);
                regler(k, 100, 0, blockStart);
                regler(k, 6, 48, blockStart);
            }
        }
        static constexpr double schrittViertel[4] = {1.0, 0.5, 0.25, 1.0 / 6.0};
        const double e = schrittViertel[std::clamp(ganz(pRate), 0, 3)];
        const int schritte = std::clamp(ganz(pSchritte), 4, 16);
        const double swing = std::clamp(param(pSwing) / 100.0, 0.0, 1.0) * 0.34 * e;
        const double D = pos + n * bpm / (rate * 60.0);
        const int64_t schrittLaenge = std::max<int64_t>(std::llround(e * 60.0 / bpm * rate), 64);
        const auto zeitVon = [&](double T) {
            return blockStart + std::clamp<int64_t>(std::llround((T - pos) * 60.0 / bpm * rate), 0, n - 1);
        };

        if (busLebt && (modus == 0 || gehaltenZahl == 0))
        {
            const int F = abschnittIndex(pos);
            if (letzterAbschnitt != -99 && letzterAbschnitt != F)
            {
                int noten[6];
                notenBilden(waehleAkkord((int) std::floor(std::max(pos, 0.0) / taktLaenge), pos), noten);
                akkordWechsel(blockStart, noten);
            }
            letzterAbschnitt = F;
            const int zahl = std::min(vyxvst::abschnittZahlVon(*busKopie), vyxvst::busAbschnittMax);
            for (int i = F + 1; i < zahl; ++i)
            {
                if (i < 0) continue;
                double start = busKopie->abschnitte[i].beginn;
                if (i >= 1 && kettenVerzug > 0.0) start += kettenVerzug;
                if (!std::isfinite(start) || start >= D - 1e-9) break;
                if (start > pos + 1e-9)
                {
                    int noten[6];
                    notenBilden(waehleAkkord((int) std::floor(start / taktLaenge), start + 1e-6), noten);
                    akkordWechsel(zeitVon(start), noten);
                }
                letzterAbschnitt = i;
            }
        }

        Schritt kopie[schrittZahl];
        for (int s = 0; s < schrittZahl; ++s) kopie[s] = schritt(s);

        const int64_t von = (int64_t) std::floor(pos / e) - 1, bis = (int64_t) std::ceil(D / e) + 1;
        for (int64_t i = std::max<int64_t>(von, 0); i <= bis; ++i)
        {
            const double T = (double) i * e + ((i & 1) ? swing : 0.0);
            if (!(pos - 1e-9 <= T && T < D - 1e-9) || i == letzterSchritt) continue;
            letzterSchritt = i;
            const int64_t t = zeitVon(T);
            const int s = (int) (((i % schritte) + schritte) % schritte);
            const int takt = (int) std::floor(T / taktLaenge);
            zeigSchritt.store(s, std::memory_order_relaxed);
            zeigTakt.store(((takt % 4) + 4) % 4, std::memory_order_relaxed);
            zeigTaktNummer.store(takt + 1, std::memory_order_relaxed);

            const Akkordgriff g = waehleAkkord(takt, T);
            int noten[6];
            notenBilden(g, noten);
            if (akkordBekannt && ((leiterDa() && modus == 0) || gehaltenZahl == 0)
                && !std::equal(std::begin(noten), std::end(noten), std::begin(akkordNoten)))
                akkordWechsel(std::max(blockStart, t - (int64_t) sekundenZuSamples(0.014)), noten);
            akkord = g;
            std::copy(std::begin(noten), std::end(noten), std::begin(akkordNoten));
            letzterTakt = takt;
            akkordBekannt = true;
            anschlagen(t, schrittLaenge, takt, s, T, g.bund, kopie[s]);
        }
    }

    // Releases, also while stopped; the attack bends fall on their own grid (kurveLegen).
    for (int k = 0; k < saitenZahl; ++k)
    {
        Saite& s = saiten[(size_t) k];
        if (s.note >= 0 && s.loslassen > 0 && s.loslassen < blockStart + n)
        {
            noteAus(k, std::max(blockStart, s.loslassen), 72);
            s.note = -1;
            s.loslassen = 0;
        }
    }

    sortieren();
    return ausgeben(ziel, max, blockStart, n);
}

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
    if (a != schlange.data()) std::copy(a, a + n, schlange.data());
}

int PlekkaMotor::ausgeben(KernEreignis* ziel, int max, int64_t blockStart, int n)
{
    int geschrieben = 0, bleibt = 0;
    for (int i = 0; i < schlangeZahl; ++i)
    {
        Ereignis& e = schlange[(size_t) i];
        if (e.zeit >= blockStart + n)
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
            if (fremdParameter && verknArt == 2 && verknUid >= 0)
                for (int r = 0; r < 4; ++r)
                    if (fremdIdx[(size_t) r] >= 0 && std::fabs(e.fremdWert[r] - fremdZuletzt[(size_t) r]) > 0.005f)
                    {
                        fremdZuletzt[(size_t) r] = e.fremdWert[r];
                        fremdParameter(verknUid, fremdIdx[(size_t) r], e.fremdWert[r]);
                    }
        }
        else if (geschrieben < max)
        {
            if (e.saite <= 5 && e.amp > 0.0f) zeigAmp[e.saite].store(e.amp, std::memory_order_relaxed);
            if (e.hubAnschlag && hub) hub->anschlag(e.anschlag);
            ziel[geschrieben++] = KernEreignis{e.status, e.daten1, e.daten2, (int32_t) std::clamp<int64_t>(e.zeit - blockStart, 0, n - 1)};
        }
    }
    schlangeZahl = bleibt;
    return geschrieben;
}

void PlekkaMotor::zuruecksetzen()
{
    schlangeZahl = 0;
    letzterSchritt = -1;
    letzterTakt = -1;
    letzterAbschnitt = -99;
    std::fill(std::begin(akkordNoten), std::end(akkordNoten), -1);
    akkordBekannt = false;
    mpeAufbau = false;
    vorhoerUhr = 0.0;
    gehalten.fill(0);
    gehaltenZahl = 0;
    for (auto& s : saiten) s = Saite{};
    for (auto& a : zeigAmp) a.store(0.0f, std::memory_order_relaxed);
    zeigSchritt.store(-1, std::memory_order_relaxed);
    aktiv = false;
    if (hub) hub->leeren();
    fremdFreigeben();
    if (hub) hub->setzeVerbunden(false);
}

} // namespace vyxplekka
