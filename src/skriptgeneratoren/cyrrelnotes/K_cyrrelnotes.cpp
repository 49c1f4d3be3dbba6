#include "K_cyrrelnotes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "CyrrelNotes.h"
#include "gemeinsam/GeraetId.h"
#include "gemeinsam/NotenBeschriftung.h"
#include "gemeinsam/SchlagZeit.h"
#include "modul/ParamText.h"
#include "gemeinsam/NotenKernStille.h"

namespace vyxvst
{
namespace
{
// Ranges and defaults the script also assumes while no value has arrived.
const ParamInfo zeilen[K_cyrrelnotes::parameterZahl] = {
    {"range", "Range", 1, 3, 2, 1.0f, ""},
    {"okt", "Octave", -3, 3, 0, 1.0f, ""},
    {"veltiefe", "Velocity", 0, 100, 100, 1.0f, "%"},
    {"gate", "Gate", 5, 2000, 120, 1.0f, "ms"},
    {"quelle", "Source", 0, 16, 0, 1.0f, ""},
    {"g_folgen", "Follow Tessick", 0, 1, 1, 1.0f, ""},
    {"skala", "Scale", 0, 13, 0, 1.0f, ""},
    {"root", "Root", 0, 127, 60, 1.0f, ""},
    {"g_stumm", "Mute", 0, 1, 0, 1.0f, ""},
    {"walk", "Walk", 0, 100, 0, 1.0f, "%"},
    {"leap", "Leap", 1, 7, 2, 1.0f, ""},
    {"richtung", "Direction", -100, 100, 0, 1.0f, "%"},
    {"gravity", "Gravity", 0, 100, 30, 1.0f, "%"},
    {"motiv", "Motif", 0, 7, 0, 1.0f, ""},
    {"vary", "Vary", 0, 100, 25, 1.0f, "%"},
    {"pause", "Rest", 0, 100, 0, 1.0f, "%"},
    {"seed", "Seed", 0, 9999, 1, 1.0f, ""},
    {"radius", "Radius", -100, 100, 0, 1.0f, "%"},
    {"angle", "Angle", 0, 100, 100, 1.0f, "%"},
    {"zone", "Zone", 0, 1, 0, 1.0f, ""},
};
} // namespace

K_cyrrelnotes::K_cyrrelnotes(SchlagAnschluss hub) : schlag(std::move(hub)), eigeneId(neueGeraetId())
{
    for (int i = 0; i < parameterZahl; ++i)
        spiegel[static_cast<size_t>(i)].store(zeilen[i].standard);
    if (schlag.anmelden)
        schlagAbo = schlag.anmelden([this](const std::vector<std::string>& w) { schlange.anhaengen(w); });
    arbeiter.starten(
        [this] {
            uhr.skriptBaut();
            motor = std::make_unique<vyxquib::CyrrelNotes>(0, 48000.0, eigeneId);
            if (!motor->bereit())
            {
                std::lock_guard<std::mutex> l(meldungSperre);
                meldungText = motor->meldungen();
                return false;
            }
            t0 = jetztUs();
            motor->notiz = [this](const vyxquib::CyrrelNotesNote& n) { ring.schreiben(n.status, n.daten1, n.daten2, notenVersatz(n.zeit)); };
            motor->worte = [this](const std::vector<JsWert>& w) {
                if (!w.empty() && !w[0].istZahl && w[0].text == "frage")
                    for (const auto& m : leiterAnsage.meldung())
                        schlange.anhaengen(m);
            };
            motor->anzeige = [this](const std::string& t) { seiten.anhaengen(t); };
            gesendet.fill(std::numeric_limits<double>::quiet_NaN());
            bereit.store(true);
            uhr.skriptBereit();
            return true;
        },
        [this] { takt(); },
        [this] {
            motor.reset();
            uhr.beenden();
        });
}

K_cyrrelnotes::~K_cyrrelnotes()
{
    if (schlag.abmelden && schlagAbo)
        schlag.abmelden(schlagAbo);
    uhr.beenden();
    arbeiter.anhalten();
}

void K_cyrrelnotes::setzeRate(double r)
{
    if (r > 0.0 && std::isfinite(r))
        hostRate.store(r);
}

void K_cyrrelnotes::transportProbe(int64 liedProbe, int64 slotProbe)
{
    liedAbstand.store(liedProbe >= 0 ? liedProbe - slotProbe : keinLied);
}

int K_cyrrelnotes::noten(KernEreignis* ziel, int max, int64 position, int anzahl, bool offline)
{
    // Offline each note leaves on the sample of the script time it was played at (a hit's on
    // the sample of the hit); live the script runs on the steady clock, and a note leaves at
    // the start of the block that takes it.
    if (offline)
    {
        blockPosition.store(position);
        blockLaenge.store(anzahl);
        uhr.offlineBlock(anzahl, hostRate.load());
    }
    else
        uhr.live();
    return ring.lesenImBlock(ziel, max, offline ? anzahl : 0);
}

const ParamInfo* K_cyrrelnotes::paramInfo(int i) { return i >= 0 && i < parameterZahl ? &zeilen[i] : nullptr; }

const char* const* K_cyrrelnotes::paramAuswahl(int i)
{
    // Source 0 hears every point of the circle, k only point k.
    static const char* const quellen[] = {"All", "Point 1", "Point 2", "Point 3", "Point 4", "Point 5", "Point 6",
                                          "Point 7", "Point 8", "Point 9", "Point 10", "Point 11", "Point 12",
                                          "Point 13", "Point 14", "Point 15", "Point 16", nullptr};
    const std::string_view id = i >= 0 && i < parameterZahl ? zeilen[i].id : "";
    if (id == "g_folgen" || id == "g_stumm" || id == "zone") return ausAn();
    if (id == "skala") return eigeneSkalenNamen();
    if (id == "root") return vyxquib::tastenNamen();
    if (id == "quelle") return quellen;
    if (id == "motiv") return motivLaengen();
    return nullptr;
}

void K_cyrrelnotes::setzeParam(int i, float wert)
{
    if (i >= 0 && i < parameterZahl && std::isfinite(wert))
        spiegel[static_cast<size_t>(i)].store(wert, std::memory_order_relaxed);
}

void K_cyrrelnotes::rechne(float* l, float* r, int n)
{
    notenKernStille(l, r, n);
}

void K_cyrrelnotes::transport(bool laeuft, double bpm, double ppq, double) { transportBild.setzen(laeuft, bpm, ppq); }

void K_cyrrelnotes::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double)
{
    // Stored before the post, so the worker that reads the post finds the sample with it.
    skalaVersatz.store(abschnittVersatz, std::memory_order_relaxed);
    leiterPost.skalaMelden(grundtonNote, stufenCent, stufenZahl, periodeCent);
}

void K_cyrrelnotes::setzeFolgeGrundton(bool folgen, int)
{
    // Only Follow going off withdraws the scale; the host repeats Follow on without a leader.
    if (!folgen)
        leiterPost.zurueckziehen();
}

std::string K_cyrrelnotes::abfrage(int art) { return art == 0 ? seiten.nehmen() : std::string(); }

std::string K_cyrrelnotes::meldungen()
{
    std::lock_guard<std::mutex> l(meldungSperre);
    return meldungText;
}

int32_t K_cyrrelnotes::notenVersatz(int64_t zeit) const
{
    if (schlagVersatz >= 0)
        return schlagVersatz;
    // A quarter of a script sample early, so a host sample that begins on the note's script
    // sample is that one however the division rounds.
    return uhr.versatzVon((static_cast<double>(zeit) - 0.25) / 48.0);
}

void K_cyrrelnotes::parameterSenden(int64_t jetzt)
{
    for (int i = 0; i < parameterZahl; ++i)
    {
        const double w = spiegel[static_cast<size_t>(i)].load(std::memory_order_relaxed);
        double& g = gesendet[static_cast<size_t>(i)];
        if (!(g == w))
        {
            g = w;
            motor->setzeParam(jetzt, zeilen[i].id, w);
        }
    }
}

void K_cyrrelnotes::transportSpeisen(int64_t jetzt, int64_t us, int64_t seit)
{
    const bool laeuft = transportBild.spielt();
    const double bpm = transportBild.tempo();
    if (ersterTakt || laeuft != gesendetLaeuft || bpm != gesendetBpm || (laeuft && seit - letzteSpeisung >= 10000))
    {
        const int64_t tick = std::llround(uhr.schlaege(transportBild, us, seit) * 192.0);
        if (!laeuft && gesendetLaeuft)
            motor->stopp(jetzt);
        motor->transport(jetzt, laeuft, bpm, tick);
        gesendetLaeuft = laeuft;
        gesendetBpm = bpm;
        letzteSpeisung = seit;
        ersterTakt = false;
    }
}

int64_t K_cyrrelnotes::skriptProbeBei(int64_t versatz) const
{
    return std::max(motorJetzt, static_cast<int64_t>(std::ceil(uhr.zeitVonVersatz(versatz) * 48.0 / 1000.0 - 1e-6)));
}

void K_cyrrelnotes::amVersatzZustellen(const std::vector<BusNachricht>& nachrichten, int64_t versatz)
{
    const int64_t zeit = skriptProbeBei(versatz);
    motor->laufeBis(zeit);
    for (const auto& n : nachrichten)
        if (!n.empty())
            motor->busWorte(zeit, worteAlsJsWerte(n));
    motorJetzt = zeit;
}

void K_cyrrelnotes::schlaegeZustellen(std::vector<BusNachricht>& nachrichten, const std::vector<BusNachricht>& leiter,
                                      int64_t leiterProbe)
{
    // The hits of the block, each at the script time of its own sample, in the order of their
    // samples; one due in a later block (a converting slot renders the drum circle ahead)
    // waits for it. While the transport plays, hits and blocks meet on the song's samples,
    // whatever blocks either slot missed, and a hit from well before the block (fired while
    // this slot was bypassed) is dropped; else on the slots' counts. A hit without a time,
    // with one of the other time line, or with one that lies before the block or further
    // beyond it than any slot renders ahead (a slot prepared on its own), plays at its start.
    const int64_t abstand = liedAbstand.load();
    const bool aufLied = abstand != keinLied;
    const int64_t anfang = blockPosition.load() + (aufLied ? abstand : 0), laenge = blockLaenge.load();
    const double rate = hostRate.load();
    const int64_t vorlauf = laenge + static_cast<int64_t>(rate * 0.1);
    bool leiterGehoert = leiter.empty();
    for (auto& n : nachrichten)
        if (!n.empty() && n[0] == "schlag")
        {
            const SchlagZeit z = schlagZeitNehmen(n);
            int64_t probe = anfang;
            if (z.probe >= 0 && z.lied == aufLied)
                probe = z.lied ? z.probe : schlagZeitProbe(z.probe, rate);
            else if (z.probe >= 0 && !z.lied)
                probe = schlagZeitProbe(z.probe, rate) + abstand;   // the slots were prepared together
            if (aufLied && z.lied && probe < anfang - vorlauf)
                continue;
            wartendeSchlaege.push_back({probe >= anfang && probe < anfang + vorlauf ? probe : anfang, std::move(n)});
        }
    std::stable_sort(wartendeSchlaege.begin(), wartendeSchlaege.end(),
                     [](const WartenderSchlag& a, const WartenderSchlag& b) { return a.probe < b.probe; });
    size_t bleibt = 0;
    for (size_t i = 0; i < wartendeSchlaege.size(); ++i)
    {
        WartenderSchlag& w = wartendeSchlaege[i];
        int64_t v = w.probe - anfang;
        if (v < 0 || v >= vorlauf)
            v = 0;   // the slot's count started again since (a new preparation)
        else if (v >= laenge)
        {
            if (bleibt != i)
                wartendeSchlaege[bleibt] = std::move(w);
            ++bleibt;
            continue;
        }
        // A section change takes effect on its sample: a hit on it or after it plays the new
        // scale, one before it the old.
        if (!leiterGehoert && v >= leiterProbe)
        {
            amVersatzZustellen(leiter, leiterProbe);
            leiterGehoert = true;
        }
        // The first script sample at or after the hit's (rounding aside), so its note ends
        // a whole gate after its sample.
        const int64_t zeit = skriptProbeBei(v);
        motor->laufeBis(zeit);
        schlagVersatz = static_cast<int32_t>(v);
        motor->busWorte(zeit, worteAlsJsWerte(w.worte));
        schlagVersatz = -1;
        motorJetzt = zeit;
    }
    wartendeSchlaege.resize(bleibt);
    if (!leiterGehoert)
        amVersatzZustellen(leiter, leiterProbe);
}

void K_cyrrelnotes::takt()
{
    if (uhr.ohneNeuenBlock())
        return;
    std::vector<BusNachricht> leiter = leiterAnsage.pruefen(leiterPost);
    std::vector<BusNachricht> nachrichten = schlange.nehmen();
    const int64_t us = jetztUs();
    const int64_t seit = uhr.zeit(us - t0);
    const int64_t jetzt = seit * 48 / 1000;
    if (!uhr.istOffline())
    {
        // Live everything is heard at the tick's time: hits as they come (and any an offline
        // render left waiting).
        parameterSenden(jetzt);
        for (auto& w : wartendeSchlaege)
            motor->busWorte(jetzt, worteAlsJsWerte(w.worte));
        wartendeSchlaege.clear();
        for (const auto& n : leiter)
            motor->busWorte(jetzt, worteAlsJsWerte(n));
        for (auto& n : nachrichten)
        {
            if (!n.empty() && n[0] == "schlag")
                schlagZeitNehmen(n);
            motor->busWorte(jetzt, worteAlsJsWerte(n));
        }
        transportSpeisen(jetzt, us, seit);
    }
    else
    {
        // Offline what the host set for the block is heard at its start, where the last
        // block's tick left the script, every hit and the leader's section change at its own
        // sample; the script then runs on to the block's end.
        parameterSenden(motorJetzt);
        for (const auto& n : nachrichten)
            if (!n.empty() && n[0] != "schlag")
                motor->busWorte(motorJetzt, worteAlsJsWerte(n));
        transportSpeisen(motorJetzt, us, static_cast<int64_t>(std::floor(uhr.zeitVonVersatz(0))));
        const int64_t leiterProbe = std::clamp<int64_t>(skalaVersatz.load(std::memory_order_relaxed), 0,
                                                        std::max<int64_t>(blockLaenge.load() - 1, 0));
        schlaegeZustellen(nachrichten, leiter, leiterProbe);
    }
    motor->laufeBis(jetzt);
    motorJetzt = jetzt;
    uhr.erreicht(seit);
    std::string m = motor->meldungen();
    std::lock_guard<std::mutex> l(meldungSperre);
    if (m.size() != meldungText.size())
        meldungText = std::move(m);
}

std::unique_ptr<Kern> cyrrelnotesKernErzeugen(SchlagAnschluss hub) { return std::make_unique<K_cyrrelnotes>(std::move(hub)); }

} // namespace vyxvst
