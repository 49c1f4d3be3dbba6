#include "K_vandril.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

#include "VandrilBefehle.h"
#include "VandrilSkript.h"
#include "gemeinsam/GeraetId.h"
#include "gemeinsam/NotenBeschriftung.h"
#include "modul/ParamText.h"
#include "gemeinsam/NotenKernStille.h"
#include "modul/TextZahl.h"
#include "script/EingebetteteSkripte.h"

namespace vyxvst
{
namespace
{
const ParamInfo zeilen[K_vandril::parameterZahl] = {
    {"o_raster", "Raster", 0, 100, 100, 1.0f, "%"},
    {"o_motion", "Motion", 0, 200, 100, 1.0f, "%"},
    {"o_char", "Character", -100, 100, 0, 1.0f, "%"},
    {"m_tiefe", "Mod depth", 0, 100, 100, 1.0f, "%"},
    {"o_folgen", "Follow", 0, 1, 1, 1.0f, ""},
    {"o_stumm", "Mute", 0, 1, 0, 1.0f, ""},
    {"o_freeze", "Freeze", 0, 1, 0, 1.0f, ""},
    {"m_modus", "Mod mode", 0, 1, 0, 1.0f, ""},
    {"o_preset", "Preset", 0, 78, 0, 1.0f, ""},
    {"n_skala", "Scale", 0, 13, 0, 1.0f, ""},
    {"n_range", "Range", 1, 3, 2, 1.0f, ""},
    {"n_okt", "Octave", -3, 3, 0, 1.0f, ""},
    {"n_gate", "Gate", 5, 200, 80, 1.0f, "%"},
    {"n_legato", "Legato", 0, 1, 0, 1.0f, ""},
    {"n_root", "Root", 0, 127, 48, 1.0f, ""},
    {"n_walk", "Walk", 0, 100, 0, 1.0f, "%"},
    {"n_gravity", "Gravity", 0, 100, 30, 1.0f, "%"},
    {"n_motiv", "Motif", 0, 7, 0, 1.0f, ""},
    {"n_vary", "Vary", 0, 100, 25, 1.0f, "%"},
    {"n_pause", "Rest", 0, 100, 0, 1.0f, "%"},
    {"n_tail", "Tail", 0, 8, 0, 1.0f, ""},
    {"n_tzeit", "Tail Rate", 0, 5, 2, 1.0f, ""},
    {"o_morph", "Morph", 0, 100, 0, 1.0f, "%"},
};

const char* const programme[K_vandril::programmZahl] = {
    "Slow cyrrel", "Sparse line", "Arpeggio", "Call and answer", "Bass walk", "Rising steps", "Random line", "Init",
    "Quarter Offbeat", "Eighth Stepper", "Triplet Roll", "Sixteenth Drive", "Half Time Bell", "Dotted Pulse",
    "Slow Two Voices", "Arp Up Four", "Arp Down Four", "Arp Five Wide", "Arp Six Triplet", "Arp Eight Fast",
    "Arp Three Slow", "Arp Octave Jump", "Arp Chord Stab", "Euclid 3 of 8", "Euclid 5 of 8", "Euclid 7 of 16",
    "Euclid 9 of 16", "Euclid Rotating", "Poly 3 Over 4", "Poly 5 Over 4", "Swing Shuffle", "Backbeat Stabs",
    "Bass Pedal", "Bass Eighth Walk", "Bass Syncopated", "Bass Octave Pump", "Bass Slide Line", "Bass Heartbeat",
    "Lead Singing Line", "Lead Call Answer", "Lead High Sparkle", "Lead Wide Leaps", "Lead Slow Climb", "Lead Hook Loop",
    "Motif Two Notes", "Motif Three Turn", "Motif Four Loop", "Motif Six Drifting", "Motif Eight Evolve",
    "Motif Twelve Long", "Drone Single", "Drone Fifth", "Drone Shimmer", "Pad Chord Bloom", "Ambient Drops",
    "Ambient Mist", "Ambient Sparse", "Echo Short Tail", "Echo Long Tail", "Echo Triplet Drops", "Echo Dense Fall",
    "Echo Quarter Steps", "Scatter Eight", "Scatter Dense", "Sparse Single Hits", "Sparse Odd Pairs", "Falling Sparks",
    "Rising Sparks", "Four On Floor Lead", "Offbeat Chords", "Gallop Bass", "Waltz Three", "March Two", "Pendulum",
    "Mallet Ladder", "Pluck Cascade", "Music Box", "Bell Peal",
};

constexpr size_t befehlGrenze = 4096;
constexpr size_t dateiGrenze = 600000;
constexpr size_t seitenScheibe = 98304;
constexpr int64_t seiteOffenUs = 3000000;
constexpr int64_t posAbstandUs = 10000;
constexpr size_t kettenBildGroesse = 65536;   // the host's picture holds no more

double zahlOderNaN(const std::string& s)
{
    double x = 0.0;
    return vyxquib::zahlLesen(s, x) ? x : std::numeric_limits<double>::quiet_NaN();
}
} // namespace

K_vandril::K_vandril() : eigeneId(neueGeraetId())
{
    for (int i = 0; i < parameterZahl; ++i)
        spiegel[static_cast<size_t>(i)].store(zeilen[i].standard);
    arbeiter.starten([this] { return vorbereiten(); }, [this] { takt(); },
                     [this] {
                         skript.reset();
                         uhr.beenden();
                     });
}

K_vandril::~K_vandril()
{
    uhr.beenden();
    arbeiter.anhalten();
}

void K_vandril::setzeRate(double r)
{
    if (r > 0.0 && std::isfinite(r))
        hostRate.store(r);
}

int K_vandril::noten(KernEreignis* ziel, int max, int64, int anzahl, bool offline)
{
    // Offline each note leaves on the sample of the script time it was played at; live the
    // script runs on the steady clock, and a note leaves at the start of the block that takes it.
    if (offline)
        uhr.offlineBlock(anzahl, hostRate.load());
    else
        uhr.live();
    return ring.lesenImBlock(ziel, max, offline ? anzahl : 0);
}

const ParamInfo* K_vandril::paramInfo(int i) { return i >= 0 && i < parameterZahl ? &zeilen[i] : nullptr; }

const char* const* K_vandril::paramAuswahl(int i)
{
    static const char* const modi[] = {"By hits", "Continuous", nullptr};
    static const char* const raten[] = {"1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4", nullptr};
    const std::string_view id = i >= 0 && i < parameterZahl ? zeilen[i].id : "";
    if (id == "o_folgen" || id == "o_stumm" || id == "o_freeze" || id == "n_legato") return ausAn();
    if (id == "m_modus") return modi;
    if (id == "n_motiv") return motivLaengen();
    if (id == "n_tzeit") return raten;
    if (id == "n_skala") return eigeneSkalenNamen();
    if (id == "n_root") return vyxquib::tastenNamen();
    return nullptr;
}

const char* K_vandril::presetName(int i) { return i >= 0 && i < programmZahl ? programme[i] : ""; }

void K_vandril::setzeParam(int i, float wert)
{
    if (i >= 0 && i < parameterZahl && std::isfinite(wert))
        spiegel[static_cast<size_t>(i)].store(wert, std::memory_order_relaxed);
}

void K_vandril::rechne(float* l, float* r, int n) { notenKernStille(l, r, n); }

void K_vandril::transport(bool laeuft, double bpm, double ppq, double)
{
    transportBild.setzen(laeuft, bpm, ppq);
    blockPpq.store(std::isfinite(ppq) ? ppq : 0.0, std::memory_order_relaxed);
    blockSpielt.store(laeuft, std::memory_order_relaxed);
}

void K_vandril::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double)
{
    // The host hands a section over before the block it begins in, with its sample there: its
    // beat is that block's beat and the samples before it.
    const double schlagProProbe = transportBild.tempo() / 60.0 / hostRate.load(std::memory_order_relaxed);
    const double beginn = blockSpielt.load(std::memory_order_relaxed)
                              ? blockPpq.load(std::memory_order_relaxed) + abschnittVersatz * schlagProProbe
                              : std::numeric_limits<double>::quiet_NaN();
    leiterPost.skalaMelden(grundtonNote, stufenCent, stufenZahl, periodeCent, beginn);
}

void K_vandril::setzeFolgeGrundton(bool folgen, int)
{
    // Only Follow going off withdraws the scale; the host repeats Follow on without a leader.
    if (!folgen)
        leiterPost.zurueckziehen();
}

void K_vandril::presetGewaehlt(int i)
{
    if (i < 0 || i >= programmZahl)
        return;
    {
        std::lock_guard<std::mutex> l(sperre);
        wartendesProgramm = i;
    }
    befehl({0, {"e_preset", std::to_string(i)}});
}

namespace
{
constexpr const char* programmWort = "program ";

bool istStueckListe(const std::string& t) { return t.size() > 1 && t.front() == '[' && t.back() == ']'; }
} // namespace

std::string K_vandril::zustand()
{
    std::lock_guard<std::mutex> l(sperre);
    // The script saves a program it was given some time after taking it (and only once it
    // is ready): until then the program goes along, so a save never stores what it replaced.
    if (wartendesProgramm >= 0)
        return programmWort + std::to_string(wartendesProgramm) + '\x1e' + zustandSpeicher;
    return zustandSpeicher;
}

void K_vandril::ladeZustand(const std::string& text)
{
    std::string stuecke = text;
    int programm = -1;
    if (text.rfind(programmWort, 0) == 0)
    {
        const size_t ende = text.find('\x1e');
        const std::string zahl = text.substr(std::strlen(programmWort), ende == std::string::npos ? 0 : ende - std::strlen(programmWort));
        if (ende == std::string::npos || zahl.empty() || zahl.size() > 3
            || !std::all_of(zahl.begin(), zahl.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return;
        programm = std::stoi(zahl);
        stuecke = text.substr(ende + 1);
        if (programm >= programmZahl || (!stuecke.empty() && !istStueckListe(stuecke)))
            return;
    }
    // Only a list of state pieces is taken; anything else leaves the current state as it is.
    else if (!istStueckListe(text))
        return;
    {
        std::lock_guard<std::mutex> l(sperre);
        wartendesProgramm = -1;   // a program chosen before this state is older than it
        if (!stuecke.empty())
            zustandSpeicher = stuecke;
    }
    if (!stuecke.empty())
        befehl({0, {"__zustandText", stuecke}}, true);
    if (programm >= 0)
        presetGewaehlt(programm);
}

void K_vandril::befehl(SeitenBefehl b, bool ohneGrenze)
{
    std::lock_guard<std::mutex> l(sperre);
    if (ohneGrenze || befehle.size() < befehlGrenze)
        befehle.push_back(std::move(b));
}

void K_vandril::dialogGewaehlt(const std::string& pfad) { dateiTor.dialogPfad(pfad); }

void K_vandril::extra(const std::string& name, const std::string& wert)
{
    if (name == "dialogPfad")
    {
        // Only the host's own dialog approves a path (dialogGewaehlt); a page that names one is refused.
        seitenBefehlAblehnen("vandril", name);
        return;
    }
    if (name == "cyrrelBefehl")
    {
        auto teile = teileText(wert, '\x1f');
        if (teile.empty() || !seitenBefehlErlaubt(vandrilSeitenBefehle, teile[0]))
            return;
        befehl({0, std::move(teile)});
        return;
    }
    if (name == "cyrrelDatei")
    {
        std::vector<std::string> teile;
        const size_t a = wert.find('\x1f');
        teile.push_back(wert.substr(0, a));
        if (a != std::string::npos)
        {
            const size_t b = wert.find('\x1f', a + 1);
            teile.push_back(wert.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
            if (b != std::string::npos)
                teile.push_back(wert.substr(b + 1));
        }
        befehl({1, std::move(teile)});
    }
}

std::string K_vandril::abfrage(int art)
{
    switch (art)
    {
    case 0:
        seitenZeitUs.store(jetztUs());
        return seiten.nehmen(seitenScheibe);
    case 1:
        return dialoge.nehmen();
    case 3:
        return zustand();
    default:
        return {};
    }
}

std::string K_vandril::meldungen()
{
    std::lock_guard<std::mutex> l(meldungSperre);
    return meldungText;
}

// ---- worker -------------------------------------------------------------------------------

bool K_vandril::vorbereiten()
{
    if (arbeiter.warte(std::chrono::milliseconds(400)))
        return false;
    uhr.skriptBaut();
    skript = std::make_unique<VandrilSkript>(eigeneId);
    if (!skript->bereit())
    {
        std::lock_guard<std::mutex> l(meldungSperre);
        meldungText = skript->meldungen();
        return false;
    }
    skript->midi = [this](int s, int a, int b) { ring.schreiben(s, a, b, uhr.versatzVon(skript->jetzt())); };
    skript->worte = [this](const std::vector<JsWert>& w) {
        if (!w.empty() && !w[0].istZahl && w[0].text == "frage")
            for (const auto& m : leiterAnsage.meldung())
                schlange.anhaengen(m);
    };
    letzteKette.clear();
    kettePruefen();
    t0 = jetztUs();
    letzteKettePruefung = 0;
    skript->setzeJetzt(0.0);
    skript->rufe("bang", {});
    gesendet.fill(std::numeric_limits<double>::quiet_NaN());
    bereit.store(true);
    uhr.skriptBereit();
    return true;
}

void K_vandril::kettePruefen()
{
    std::string k = folgeModule ? folgeModule() : std::string();
    // While the host is busy (an offline block holds its lock and waits for this worker) the
    // chain's picture, read without the lock, answers instead.
    if (k.empty() && folgeModuleLesen)
    {
        k.assign(kettenBildGroesse, '\0');
        const int n = folgeModuleLesen(k.data(), (int) k.size());
        k.resize((size_t) std::max(n, 0));
    }
    if (!k.empty() && k != letzteKette)
    {
        letzteKette = k;
        skript->rufe("__kette", {JsWert(k)});
    }
}

void K_vandril::takt()
{
    if (uhr.ohneNeuenBlock())
        return;
    std::vector<BusNachricht> nachrichten = leiterAnsage.pruefen(leiterPost);
    for (auto& n : schlange.nehmen())
        nachrichten.push_back(std::move(n));
    std::vector<SeitenBefehl> auftraege;
    {
        std::lock_guard<std::mutex> l(sperre);
        auftraege.swap(befehle);
    }
    const int64_t us = jetztUs();
    const int64_t seit = uhr.zeit(us - t0);
    const double beat = uhr.schlaege(transportBild, us, seit);
    const bool laeuft = transportBild.spielt();
    // A stop takes effect before the block's due tasks run: nothing starts at or after it.
    if (!ersterTakt && gesendetLaeuft && !laeuft)
    {
        skript->rufe("run", {JsWert(0)});
        gesendetLaeuft = false;
    }
    // Leader messages before the due tasks, so a hit on the beat a change took effect at
    // already plays the new scale. Offline the script stands at the block's start, where the
    // last tick left it: the position it hears with them is that one, not the block's end,
    // or the block's hits would come early by as much as the block is long.
    const auto anfangUs = static_cast<int64_t>(std::floor(uhr.zeitVonVersatz(0)));
    leiterZustellen(nachrichten, uhr.istOffline() && !ersterTakt ? uhr.schlaege(transportBild, us, anfangUs) : beat);
    // Offline a tick runs what falls on the block's samples: a task due on the next block's
    // first sample waits for the tick that has heard that block (a stop there, say). The
    // transport feed runs on the script's clock, a position at every whole 10 ms of script
    // time, not at the end of the host's blocks: the script's estimate of the beat then is
    // the same at every block size (and stays fresh in long blocks).
    const auto imBlock = [this](double ms) { return uhr.vorBlockEnde(ms); };
    const bool posRaster = uhr.istOffline() && !ersterTakt && gesendetLaeuft && laeuft;
    if (posRaster)
        for (; naechstePosUs <= seit && imBlock(static_cast<double>(naechstePosUs) / 1000.0); naechstePosUs += posAbstandUs)
        {
            skript->laufeBis(static_cast<double>(naechstePosUs) / 1000.0, imBlock);
            skript->rufe("pos", {JsWert(uhr.schlaege(transportBild, us, naechstePosUs))});
            letztePos = naechstePosUs;
        }
    else
        naechstePosUs = (seit / posAbstandUs + 1) * posAbstandUs;
    skript->laufeBis(static_cast<double>(seit) / 1000.0, imBlock);
    // On script time, so an offline render looks at the chain at the same moments each time.
    if (seit - letzteKettePruefung > 500000)
    {
        letzteKettePruefung = seit;
        kettePruefen();
    }
    const bool offen = us - seitenZeitUs.load() < seiteOffenUs;
    if (offen && !seiteOffen)
        skript->rufe("edAll", {});
    seiteOffen = offen;

    for (int i = 0; i < parameterZahl; ++i)
    {
        const double w = spiegel[static_cast<size_t>(i)].load(std::memory_order_relaxed);
        double& g = gesendet[static_cast<size_t>(i)];
        if (!(g == w))
        {
            g = w;
            skript->rufe("p", {JsWert(zeilen[i].id), JsWert(w)});
        }
    }
    for (const auto& b : auftraege)
        befehlAusfuehren(b);

    const double bpm = transportBild.tempo();
    const bool wechsel = laeuft != gesendetLaeuft;
    if (ersterTakt || bpm != gesendetBpm)
        skript->rufe("tempo", {JsWert(bpm)});
    if (ersterTakt || wechsel)
        skript->rufe("run", {JsWert(laeuft ? 1 : 0)});
    if (laeuft && (ersterTakt || wechsel || (!posRaster && seit - letztePos >= posAbstandUs)))
    {
        skript->rufe("pos", {JsWert(beat)});
        letztePos = seit;
    }
    gesendetBpm = bpm;
    gesendetLaeuft = laeuft;
    ersterTakt = false;

    VandrilSkript::Ernte e;
    if (skript->ernten(e))
    {
        if (e.seiten.size() > 2 && offen)
            seiten.anhaengen(std::move(e.seiten));
        if (e.dialoge.size() > 2)
            dialoge.anhaengen(std::move(e.dialoge));
        if (!e.zustand.empty())
        {
            std::lock_guard<std::mutex> l(sperre);
            zustandSpeicher = std::move(e.zustand);
            wartendesProgramm = -1;   // the script's own save holds the program it took
        }
        fremdeZeilen(e.fremd);
        eigeneZeilen(e.eigen);
    }
    uhr.erreicht(seit);
    std::string m = skript->meldungen();
    std::lock_guard<std::mutex> l(meldungSperre);
    if (m.size() != meldungText.size())
        meldungText = std::move(m);
}

void K_vandril::leiterZustellen(std::vector<BusNachricht>& nachrichten, double jetzt)
{
    if (nachrichten.empty())
        return;
    // While playing, the script hears where the transport is and, in the leader's delay word,
    // how far before that the change took effect (a negative delay), which it lands on its beat.
    const double beginn = leiterAnsage.beginn();
    if (!ersterTakt && transportBild.spielt() && std::isfinite(beginn))
    {
        skript->rufe("pos", {JsWert(jetzt)});
        for (auto& n : nachrichten)
            if (n.size() > 5 && n[0] == "leiter" && n[1] == gastWendrilId)
                n[5] = std::to_string(std::lround((beginn - jetzt) * 480.0));
    }
    for (const auto& n : nachrichten)
        if (!n.empty())
            skript->rufe("fronwy", worteAlsJsWerte(n));
}

void K_vandril::fremdeZeilen(const std::string& text)
{
    if (text.empty() || !setzeFremdParameter)
        return;
    for (const auto& zeile : teileText(text, '\n'))
    {
        const auto f = teileText(zeile, '\t');
        if (f.size() < 3)
            continue;
        const bool wertZeile = f[0] == "wert" && f.size() >= 4;
        const double wert = wertZeile ? zahlOderNaN(f[3]) : std::numeric_limits<double>::quiet_NaN();
        // The script time of the move, last on the line: offline the module after this one
        // hears it on that sample of the block being rendered.
        const size_t zeitFeld = wertZeile ? 4 : 3;
        const double ms = f.size() > zeitFeld ? zahlOderNaN(f[zeitFeld]) : std::numeric_limits<double>::quiet_NaN();
        const int versatz = std::isfinite(ms) ? uhr.versatzVon(ms) : -1;
        setzeFremdParameter(std::atoi(f[1].c_str()), std::atoi(f[2].c_str()), wert, versatz);
    }
}

void K_vandril::eigeneZeilen(const std::string& text)
{
    if (text.empty())
        return;
    for (const auto& zeile : teileText(text, '\n'))
    {
        const auto f = teileText(zeile, '\t');
        if (f.size() < 2)
            continue;
        for (int i = 0; i < parameterZahl; ++i)
        {
            if (f[0] != zeilen[i].id)
                continue;
            const double z = zahlOderNaN(f[1]);
            if (!std::isfinite(z))
                break;
            const float v = std::clamp(static_cast<float>(z), zeilen[i].min, zeilen[i].max);
            if (v != spiegel[static_cast<size_t>(i)].load())
            {
                // The script moved it: the host hears it, the script is not told back.
                gesendet[static_cast<size_t>(i)] = v;
                spiegel[static_cast<size_t>(i)].store(v);
                if (parameterEcho)
                    parameterEcho(i, v);
            }
            break;
        }
    }
}

void K_vandril::befehlAusfuehren(const SeitenBefehl& b)
{
    if (b.art == 0)
    {
        if (!b.worte.empty())
            skript->rufe(b.worte[0], worteAlsJsWerte(b.worte, 1));
        return;
    }
    if (b.worte.size() < 2 || b.worte[1].empty())
        return;
    const std::string& art = b.worte[0];
    const std::string& pfad = b.worte[1];
    // Only files the user chose in the host's dialog for this module.
    if (!dateiTor.erlaubt(pfad))
        return;
    if (art == "save")
    {
        skript->auswerten("__erlaubt=" + jsonZitat(mitJsonEndung(pfad)));
        skript->rufe("u_exportpfad", {JsWert(pfad)});
    }
    else if (art == "open")
    {
        std::ifstream ein(pfad, std::ios::binary);
        const bool gelesen = static_cast<bool>(ein);
        if (gelesen)
        {
            std::string inhalt(dateiGrenze, '\0');
            ein.read(inhalt.data(), static_cast<std::streamsize>(dateiGrenze));
            inhalt.resize(static_cast<size_t>(ein.gcount()));
            skript->auswerten("__dateien[" + jsonZitat(pfad) + "]=" + jsonZitat(inhalt));
        }
        skript->rufe("u_importpfad", {JsWert(pfad)});
        if (gelesen)
            skript->auswerten("delete __dateien[" + jsonZitat(pfad) + "]");
    }
    else if (art == "write" && b.worte.size() >= 3)
        sicherSchreiben(pfad, b.worte[2]);
}

std::unique_ptr<Kern> vandrilKernErzeugen() { return std::make_unique<K_vandril>(); }

} // namespace vyxvst
