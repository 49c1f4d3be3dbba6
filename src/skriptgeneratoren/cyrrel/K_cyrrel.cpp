#include "cyrrel/K_cyrrel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "bibliothek/AudioDatei.h"
#include "cyrrel/CyrrelBefehle.h"
#include "cyrrel/CyrrelVorhoer.h"
#include "gemeinsam/DateiTor.h"
#include "gemeinsam/SchlagZeit.h"
#include "modul/JsonText.h"
#include "script/Taktfunk.h"

namespace vyxvst
{
namespace fs = std::filesystem;

namespace
{
constexpr char trenner = '\x1f';
constexpr size_t dateiGrenze = 600000;

std::vector<std::string> teilen(const std::string& t, char z, size_t hoechstens = 0)
{
    std::vector<std::string> teile;
    size_t a = 0;
    while (true)
    {
        if (hoechstens && teile.size() + 1 == hoechstens)
        {
            teile.push_back(t.substr(a));
            break;
        }
        const size_t b = t.find(z, a);
        teile.push_back(t.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos)
            break;
        a = b + 1;
    }
    return teile;
}

// A number when strtod reads the whole non-empty word, else the text.
JsWert wortWert(const std::string& w)
{
    if (!w.empty())
    {
        char* ende = nullptr;
        const double d = std::strtod(w.c_str(), &ende);
        if (ende && *ende == '\0' && std::isfinite(d))
            return JsWert(d);
    }
    return JsWert(w);
}

// A path argument as the script reads it: the fields after the name joined with blanks, trimmed.
std::string pfadAusFeldern(const std::vector<std::string>& f)
{
    std::string p;
    for (size_t i = 1; i < f.size(); ++i)
        p += (i > 1 ? " " : "") + f[i];
    const size_t a = p.find_first_not_of(" \t\r\n");
    const size_t b = p.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : p.substr(a, b - a + 1);
}

// The zone (0 Kick .. 3 HiHat) nearest to an angle in degrees.
int zoneVonWinkel(double grad)
{
    if (!std::isfinite(grad))
        return 0;
    double a = std::fmod((grad - 90.0) / 360.0, 1.0);
    if (a < 0.0)
        a += 1.0;
    return static_cast<int>(std::lround(a * 4.0)) % 4;
}

// The file-access object the device script uses: reads only texts the kernel handed in
// (or checks existing files), writes only the one path the kernel allowed.
constexpr const char* dateiSchnipsel = R"JS(
var __dateien = {};
var __erlaubt = "";
File = function (p, mode) {
    this.p = String(p); this.mode = mode || "read"; this.position = 0; this.buf = ""; this.txt = "";
    if (this.mode === "read") {
        if (typeof __dateien[this.p] === "string") { this.txt = __dateien[this.p]; this.isopen = true; this.eof = this.txt.length; }
        else { this.isopen = !!__fileOk(this.p); this.eof = 0; }
    } else { this.isopen = this.p === __erlaubt; this.eof = 0; }
};
File.prototype.readstring = function (n) { var s = this.txt.substr(this.position, n); this.position += s.length; return s; };
File.prototype.writestring = function (s) { this.buf += String(s); };
File.prototype.writebytes = function () {};
File.prototype.readbytes = function () { return []; };
File.prototype.close = function () {
    if (this.mode !== "read" && this.isopen) { __anzAdd(["__datei", this.p, this.buf]); __erlaubt = ""; }
    this.isopen = false;
};
)JS";
}

std::string K_cyrrel::browserDatei()
{
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/Library/Application Support/Vyx/Cyrrel browser.json";
}

K_cyrrel::K_cyrrel(SchlagMelder melder, std::string skript, bool mitFaden)
    : schlagMelder(std::move(melder)), dateiTor(browserDatei())
{
    engine = std::make_unique<vyxquib::Cyrrel>(0, mitFaden, std::move(skript));
    for (auto& s : schlagRing)
        s = {0, 100};
    // Not strict: a slot keeps showing its file while a new folder is walked. No wake
    // callback: the loader collects finished walks on its own poll.
    ordner = std::make_unique<vyxbib::SampleOrdner>(
        4, [this](int32_t fach, const std::string& pfad) { ordnerDatei(fach, pfad); },
        [this](int32_t fach, const vyxbib::SampleOrdner::Stand& s) { ordnerStandMelden(fach, s); }, nullptr, false);
    engine->ausgabe = [this](const std::vector<JsWert>& w) {
        schlagVerteilen(w);
        busAusgabe(w);
    };
    engine->vorTakt = [this] { leiterWeitergeben(); };
    engine->wunschGemeldet = [this] {
        {
            std::lock_guard<std::mutex> l(ladeMutex);
            ladeWunsch = true;
        }
        ladeSignal.notify_all();
    };
    anschluss = std::make_shared<taktfunk::Anschluss>([this](taktfunk::Nachricht n) {
        std::vector<JsWert> w;
        w.reserve(n.size());
        for (const auto& x : n)
            w.push_back(wortWert(x));
        engine->busWorte(std::move(w));
    });
    skriptAuswerten(dateiSchnipsel);
    browserOrdnerLaden();
    ladeFaden = std::thread([this] { ladeArbeit(); });
    // The script runs from the start, so a page opened before the host prepares sees it.
    engine->vorbereiten();
}

K_cyrrel::~K_cyrrel()
{
    {
        std::lock_guard<std::mutex> l(anschlussMutex);
        anschluss.reset();
    }
    {
        std::lock_guard<std::mutex> l(ladeMutex);
        ladeStopp = true;
    }
    ladeSignal.notify_all();
    if (ladeFaden.joinable())
        ladeFaden.join();
    // The worker stops before its output callbacks go, so none can run into a half-torn kernel.
    engine->anhalten();
    engine->ausgabe = nullptr;
    engine->vorTakt = nullptr;
    engine->wunschGemeldet = nullptr;
    // The scanner's callbacks queue engine calls: it goes (joining its walker) first.
    ordner.reset();
    engine.reset();
}

std::unique_ptr<Kern> cyrrelKernErzeugen(K_cyrrel::SchlagMelder melder) { return std::make_unique<K_cyrrel>(std::move(melder)); }

bool K_cyrrel::istGanzzahlig(int i)
{
    const int ganz[] = {5, 6, 7, 8, 9, 10, 24};
    return std::find(std::begin(ganz), std::end(ganz), i) != std::end(ganz);
}

const char* const* K_cyrrel::paramAuswahl(int i)
{
    static const char* const anAus[] = {"Off", "On", nullptr};
    return (i != 8 && istGanzzahlig(i)) ? anAus : nullptr;
}

void K_cyrrel::skriptAuswerten(const std::string& code) { engine->rufe("__eval", {JsWert(code)}); }

void K_cyrrel::browserOrdnerLaden()
{
    std::string roh;
    {
        std::ifstream ein(browserDatei(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
        const size_t dir = text.size() > 4 ? text.find("\"dir\"") : std::string::npos;
        const size_t doppel = dir == std::string::npos ? dir : text.find(':', dir + 5);
        size_t a = doppel == std::string::npos ? doppel : text.find('"', doppel);
        if (a != std::string::npos)
        {
            std::string w;
            bool zu = false;
            for (size_t i = a + 1; i < text.size(); ++i)
            {
                if (text[i] == '\\' && i + 1 < text.size())
                {
                    ++i;
                    w += text[i] == 'n' ? '\n' : text[i];
                }
                else if (text[i] == '"')
                {
                    zu = true;
                    break;
                }
                else
                    w += text[i];
            }
            if (zu)
                roh = w;
        }
    }
    skriptAuswerten("var __merk=" + jsonZitat(roh) + ";if(typeof BR!=='object')BR={dir:'',ziel:-1,liste:[],spielt:'',gemerkt:''};"
                    "BR.gemerkt=__merk;function brMerkLesen(){return __merk;}"
                    "function brMerkSchreiben(){if(!BR.dir||BR.dir===BR.gemerkt)return;__anzAdd(['__datei'," + jsonZitat(browserDatei()) +
                    ",JSON.stringify({version:1,dir:BR.dir,stand:new Date().toISOString()})]);BR.gemerkt=BR.dir;__merk=BR.dir;}");
    std::string o = roh;
    while (o.size() > 1 && o.back() == '/')
        o.pop_back();
    const char* home = std::getenv("HOME");
    std::error_code f;
    if (!o.empty() && std::count(o.begin(), o.end(), '/') >= 2 && o != std::string(home ? home : "") && fs::is_directory(o, f))
        browserOrdner = o;
}

void K_cyrrel::setzeRate(double rate)
{
    if (rate > 0.0 && std::isfinite(rate))
        hostRate.store(rate);
}

void K_cyrrel::transportProbe(int64 liedProbe, int64 slotProbe)
{
    liedAbstand.store(liedProbe >= 0 ? liedProbe - slotProbe : keinLied);
}

void K_cyrrel::transport(bool l, double bpm, double, double)
{
    laeuft = l;
    engine->setzeTransport(bpm, l);
}

void K_cyrrel::anhaengen(int status, int d1, int d2, int versatz)
{
    if (midiZahl < static_cast<int>(midiPuffer.size()))
        midiPuffer[static_cast<size_t>(midiZahl++)] = {status, d1, d2, versatz};
}

void K_cyrrel::halteAus()
{
    for (int k = 0; k < 4; ++k)
        if (halten[static_cast<size_t>(k)] > 0)
        {
            halten[static_cast<size_t>(k)] = 0;
            anhaengen(0x80, 36 + k, 0, std::max(0, midiSpanne));
        }
}

void K_cyrrel::allesAus()
{
    engine->allesAus();
    halteAus();
    klangZahl = 0;
}

void K_cyrrel::tonAn(int zone, int vel, int versatz)
{
    // versatz counts from the start of this piece, before its note-offs were counted down.
    auto& h = halten[static_cast<size_t>(zone)];
    if (h > 0)
        anhaengen(0x80, 36 + zone, 0, midiSpanne + std::min(h - 1, versatz));
    anhaengen(0x90, 36 + zone, vel, midiSpanne + versatz);
    h = versatz + 1920;
}

void K_cyrrel::rechne(float* l, float* r, int n)
{
    // The engine first: a hit's drum note leaves on the sample where its sound does, which
    // only the render knows (offline it also waits for the script up to the piece's end).
    engine->rechne(l, r, n);
    if (midiSpanne >= 8192)
        midiZahl = midiSpanne = 0;
    if (!laeuft)
        halteAus();
    const uint32_t bis = schlagSchreib.load(std::memory_order_acquire);
    for (uint32_t i = schlagLes.load(std::memory_order_relaxed); i != bis; ++i)
    {
        const SchlagMeldung m = schlagRing[i & 63u];
        auto& h = halten[static_cast<size_t>(m.punkt)];
        if (h > 0)
            anhaengen(0x80, 36 + m.punkt, 0, std::max(0, midiSpanne));
        anhaengen(0x90, 36 + m.punkt, m.vel, std::max(0, midiSpanne));
        h = 1920;
    }
    schlagLes.store(bis, std::memory_order_release);
    const auto& klang = engine->klangRecord();
    for (int i = 0; i < klang.anschlagZahl && klangZahl < static_cast<int>(klangWartend.size()); ++i)
        klangWartend[static_cast<size_t>(klangZahl++)] = {klang.anschlagSchritt[i] + vyxquib::CyrrelKlang::vorlauf,
                                                         std::clamp(klang.anschlagZone[i], 0, 3), klang.anschlagStaerke[i]};
    int bleibt = 0;
    for (int i = 0; i < klangZahl; ++i)
    {
        KlangTon t = klangWartend[static_cast<size_t>(i)];
        if (t.versatz < n)
            tonAn(t.zone, t.vel, t.versatz);
        else
        {
            t.versatz -= n;
            klangWartend[static_cast<size_t>(bleibt++)] = t;
        }
    }
    klangZahl = bleibt;
    for (int k = 0; k < 4; ++k)
    {
        auto& h = halten[static_cast<size_t>(k)];
        if (h <= 0)
            continue;
        if (h <= n)
        {
            anhaengen(0x80, 36 + k, 0, midiSpanne + std::max(0, h - 1));
            h = 0;
        }
        else
            h -= n;
    }
    midiSpanne += n;
}

int K_cyrrel::midiAbholen(KernEreignis* ziel, int max, int anzahl)
{
    const int k = std::clamp(std::min(max, midiZahl), 0, midiZahl);
    for (int i = 0; i < k; ++i)
    {
        KernEreignis e = midiPuffer[static_cast<size_t>(i)];
        if (midiSpanne > 0)
            e.versatz = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(e.versatz) * anzahl / midiSpanne, 0,
                                                                 std::max(0, anzahl - 1)));
        else
            e.versatz = 0;
        ziel[i] = e;
    }
    midiZahl = midiSpanne = 0;
    return k;
}

void K_cyrrel::schlagVerteilen(const std::vector<JsWert>& worte)
{
    if (worte.empty() || worte[0].alsText() != "schlag")
        return;
    // A hit marked "klang" has its drum note sent with its sound; the mark stays here.
    const bool mitKlang = worte.size() > 8 && worte[8].alsText() == "klang";
    if (worte.size() >= 5 && !mitKlang)
    {
        // The drum note follows the zone of the point's angle (word 5), not its list position.
        const int zone = worte.size() > 5 ? zoneVonWinkel(worte[5].istZahl ? worte[5].zahl : std::atof(worte[5].text.c_str())) : 0;
        const int vel = std::clamp(std::atoi(worte[4].alsText().c_str()), 1, 127);
        const uint32_t s = schlagSchreib.load(std::memory_order_relaxed);
        if (s - schlagLes.load(std::memory_order_acquire) < 64u)
        {
            schlagRing[s & 63u] = {zone, vel};
            schlagSchreib.store(s + 1, std::memory_order_release);
        }
    }
    std::lock_guard<std::mutex> l(busMutex);
    if (schlagMelder)
    {
        std::vector<std::string> t;
        t.reserve(worte.size());
        for (size_t i = 0; i < worte.size() && !(mitKlang && i == 8); ++i)
            t.push_back(worte[i].alsText());
        // Offline the hit travels with the sample of the tick that fired it, so a listener
        // plays it there, not at the start of the block that hears of it: the song's sample
        // while the transport plays (the slot may have missed blocks of the song), else the
        // slot's own count.
        const int64_t takt = engine->taktSeitVorbereitung(), abstand = liedAbstand.load();
        if (takt >= 0 && abstand != keinLied)
            schlagLiedzeitAnhaengen(t, schlagZeitProbe(takt, hostRate.load()) + abstand);
        else
            schlagZeitAnhaengen(t, takt);
        schlagMelder(t);
    }
}

void K_cyrrel::busAusgabe(const std::vector<JsWert>& worte)
{
    // The script asks for leaders when it starts and when Follow goes on: the host's leader
    // answers with its scale at once, so a scale that came before the start is not lost.
    if (!worte.empty() && !worte[0].istZahl && worte[0].text == "frage")
        leiterSenden();
    if (worte.empty() || worte[0].istZahl || !taktfunk::istTaktNachricht(worte[0].text))
        return;
    std::shared_ptr<taktfunk::Anschluss> a;
    {
        std::lock_guard<std::mutex> l(anschlussMutex);
        a = anschluss;
    }
    if (!a)
        return;
    taktfunk::Nachricht n;
    for (const auto& w : worte)
        n.push_back(w.alsText());
    a->senden(n);
}

void K_cyrrel::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double)
{
    leiterPost.skalaMelden(grundtonNote, stufenCent, stufenZahl, periodeCent);
}

void K_cyrrel::setzeFolgeGrundton(bool folgen, int)
{
    if (!folgen)
        leiterPost.zurueckziehen();
}

void K_cyrrel::leiterWeitergeben()
{
    LeiterSkala s;
    const auto art = leiterPost.abholen(s);
    if (art == LeiterPost::Art::nichts)
        return;
    if (art == LeiterPost::Art::skala)
    {
        leiterMeldung = leiterWorte(s, 1);
        leiterSenden();
        return;
    }
    leiterMeldung.clear();
    for (const auto& w : leiterWegWorte())
    {
        std::vector<JsWert> j;
        for (const auto& x : w)
            j.push_back(wortWert(x));
        engine->busWorte(std::move(j));
    }
}

void K_cyrrel::leiterSenden()
{
    for (const auto& w : leiterMeldung)
    {
        std::vector<JsWert> j;
        for (const auto& x : w)
            j.push_back(wortWert(x));
        engine->busWorte(std::move(j));
    }
}

void K_cyrrel::dialogGewaehlt(const std::string& pfad)
{
    dateiTor.dialogPfad(pfad);
    seitenPfade.erlauben(pfad);
}

void K_cyrrel::hostDatei(const std::string& name, const std::string& pfad)
{
    seitenPfade.erlauben(pfad);
    extra(name, pfad);
}

void K_cyrrel::extra(const std::string& name, const std::string& wert)
{
    if (name == "dialogPfad")
    {
        // Only the host's own dialog approves a path (dialogGewaehlt); a page that names one is refused.
        seitenBefehlAblehnen("cyrrel", name);
        return;
    }
    if (name == "cyrrelDatei")
    {
        const auto f = teilen(wert, trenner, 3);
        if (f.size() < 2 || f[1].empty())
            return;
        const std::string& pfad = f[1];
        if (f[0] == "save")
        {
            if (!dateiTor.erlaubt(pfad))
                return;
            const std::string ziel = mitJsonEndung(pfad);
            skriptAuswerten("__erlaubt=" + jsonZitat(ziel));
            engine->rufe("u_exportpfad", {JsWert(pfad)});
        }
        else if (f[0] == "open")
        {
            if (!dateiTor.erlaubt(pfad))
                return;
            std::ifstream ein(pfad, std::ios::binary);
            std::string inhalt;
            const bool gelesen = static_cast<bool>(ein);
            if (gelesen)
            {
                inhalt.resize(dateiGrenze);
                ein.read(inhalt.data(), static_cast<std::streamsize>(dateiGrenze));
                inhalt.resize(static_cast<size_t>(ein.gcount()));
                skriptAuswerten("__dateien[" + jsonZitat(pfad) + "]=" + jsonZitat(inhalt));
            }
            engine->rufe("u_importpfad", {JsWert(pfad)});
            if (gelesen)
                skriptAuswerten("delete __dateien[" + jsonZitat(pfad) + "]");
        }
        else if (f[0] == "write" && f.size() >= 3)
        {
            if (dateiTor.erlaubt(pfad))
                sicherSchreiben(pfad, f[2]);
        }
        return;
    }
    // A scan names its folder: only one the user chose, or one below it.
    if (name == "cyrrelOrdner")
    {
        if (seitenPfade.befehlPruefen("cyrrel", "ordner", wert))
            ordnerBefehl(wert);
        return;
    }
    if (name == "cyrrelBefehl")
    {
        static const std::string ordnerVorsatz = std::string("__ordner") + trenner;
        if (wert.rfind(ordnerVorsatz, 0) == 0)
        {
            const std::string befehl = wert.substr(ordnerVorsatz.size());
            if (seitenPfade.befehlPruefen("cyrrel", "ordner", befehl))
                ordnerBefehl(befehl);
            return;
        }
        const auto f = teilen(wert, trenner);
        if (f.empty() || !seitenBefehlErlaubt(cyrrelSeitenBefehle, f[0]))
            return;
        // A path from the system's file or folder dialog: only one the host's dialog returned.
        if ((f[0] == "u_spfad" || f[0] == "u_bdir") && !dateiTor.erlaubt(pfadAusFeldern(f)))
            return;
        std::vector<JsWert> args;
        for (size_t i = 1; i < f.size(); ++i)
            args.push_back(wortWert(f[i]));
        engine->rufe(f[0], std::move(args));
        return;
    }
    if (name == "cyrrelVorhoer")
    {
        // Only the file the script's preview opened, decoded here on the page's thread.
        std::string a = cyrrelvorhoer::antwort(engine->vorhoerPfad(), wert == "1");
        std::lock_guard<std::mutex> l(vorhoerMutex);
        vorhoerAntwort = std::move(a);
        return;
    }
    if (name == "abwurf" && seitenPfade.befehlPruefen("cyrrel", name, wert))
        abwurf(wert);
}

void K_cyrrel::abwurf(const std::string& pfad)
{
    if (pfad.empty())
        return;
    std::error_code e;
    const bool istOrdner = fs::is_directory(pfad, e);
    if (!istOrdner && !(fs::is_regular_file(pfad, e) && vyxbib::istAudioDatei(pfad)))
        return;
    int k = -1;
    for (int i = 0; i < 4 && k < 0; ++i)
        if (!ordner->hatOrdner(i) && !(belegt.load() & (1 << i)))
            k = i;
    if (k < 0)
        k = naechstesFach.fetch_add(1) & 3;
    belegt.fetch_or(1 << k);
    if (istOrdner)
    {
        ordnerBefehl(std::string("scan") + trenner + std::to_string(k) + trenner + pfad);
        return;
    }
    ordner->leeren(k);
    engine->rufe("u_sample", {JsWert(k), JsWert(pfad)});
}

void K_cyrrel::ordnerBefehl(const std::string& befehl)
{
    {
        // The user changed a slot: the scanner itself is the state from now on.
        std::lock_guard<std::mutex> l(ordnerTextMutex);
        for (auto& z : ordnerGeladen)
            z.clear();
    }
    ordner->befehl(befehl);
}

void K_cyrrel::ordnerDatei(int fach, const std::string& pfad) { engine->rufe("u_sample", {JsWert(fach), JsWert(pfad)}); }

void K_cyrrel::ordnerStandMelden(int fach, const vyxbib::SampleOrdner::Stand& s)
{
    skriptAuswerten("__anzAdd([\"cyrrelordner\",\"ordnerEin\"," + std::to_string(fach) + "," + std::to_string(s.nummer) + "," +
                    std::to_string(s.anzahl) + "," + jsonZitat(s.name) + "," + jsonZitat(s.ordnerName) + "," + (s.sucht ? "1" : "0") +
                    "]);");
}

std::string K_cyrrel::abfrage(int art)
{
    switch (art)
    {
    case 0: return engine->anzeigeHolen();
    case 1: return engine->dialogHolen();
    case 3: return engine->zustandText();
    case 4: return browserOrdner;
    case 5: {
        std::lock_guard<std::mutex> l(vorhoerMutex);
        return std::exchange(vorhoerAntwort, {});
    }
    default: return {};
    }
}

std::string K_cyrrel::anzeigeJson()
{
    std::string t = "{\"bereit\":";
    vyxquib::json::ganz(t, engine->istGeladen() ? 1 : 0);
    t += ",\"st\":";
    vyxquib::json::ganz(t, engine->stimmen());
    t += ",\"noten\":";
    vyxquib::json::ganz(t, engine->notenAnzahl());
    return seitenPfade.jsonEinfuegen(t + "}");
}

void K_cyrrel::liste(const std::vector<std::string>& worte)
{
    std::vector<JsWert> w;
    for (const auto& x : worte)
        w.push_back(wortWert(x));
    engine->busWorte(std::move(w));
}

namespace
{
constexpr const char* programmWort = "program ";

// The trailing "program N" part of a state text: N, or -1 (and nothing taken) when absent.
int programmTeil(std::string& rest)
{
    const size_t b = rest.rfind('\x1e');
    if (b == std::string::npos || rest.compare(b + 1, std::strlen(programmWort), programmWort) != 0)
        return -1;
    const std::string zahl = rest.substr(b + 1 + std::strlen(programmWort));
    if (zahl.empty() || zahl.size() > 3 || !std::all_of(zahl.begin(), zahl.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    rest.erase(b);
    return std::stoi(zahl);
}
} // namespace

std::string K_cyrrel::zustand()
{
    const std::string t = engine->zustandText();
    const std::string o = ordnerZustand();
    // A preset still waiting for the script is the pattern the user chose: it goes along,
    // so a save before the script is ready never stores the default pattern in its place.
    const int p = engine->wartendesPreset();
    if (p >= 0)
        return t + '\x1e' + o + '\x1e' + programmWort + std::to_string(p);
    return o.empty() ? t : t + '\x1e' + o;
}

std::string K_cyrrel::ordnerZustand()
{
    const std::string eigen = ordner->zustand();
    std::array<std::string, 4> zeilen;
    for (size_t k = 0, a = 0; k < 4 && a < eigen.size(); ++k)
    {
        const size_t b = eigen.find('\n', a);
        zeilen[k] = eigen.substr(a, b == std::string::npos ? std::string::npos : b - a);
        a = b == std::string::npos ? eigen.size() : b + 1;
    }
    std::lock_guard<std::mutex> l(ordnerTextMutex);
    std::string aus;
    bool irgendeiner = false;
    for (size_t k = 0; k < 4; ++k)
    {
        // A restored line stands while its folder is walked, and while that folder shows
        // no files (an unplugged drive): the user's folder and file stay in the state.
        auto& g = ordnerGeladen[k];
        if (!g.empty())
        {
            const auto s = ordner->stand(static_cast<int>(k));
            if (s.sucht || (s.anzahl == 0 && s.ordner == g.substr(0, g.find('\t'))))
                zeilen[k] = g;
            else
                g.clear();
        }
        if (zeilen[k].empty())
            zeilen[k] = "\t";
        irgendeiner = irgendeiner || zeilen[k][0] != '\t';
        aus += zeilen[k] + "\n";
    }
    return irgendeiner ? aus : std::string();
}

void K_cyrrel::ladeZustand(const std::string& text)
{
    const auto ende = text.find('\x1e');
    const std::string teil = text.substr(0, ende);
    if (!teil.empty())
        engine->zustandLaden(teil);
    if (ende == std::string::npos)
        return;
    std::string o = text.substr(ende + 1);
    if (const int p = programmTeil(o); p >= 0)
    {
        engine->waehlePreset(p);
        if (o.empty())
            return;   // saved without a scanner part
    }
    // Restored folders are walked again; their selections stand in the script's own part,
    // so they are not delivered to the sides a second time.
    ordner->zustandSetzen(o, false);
    std::lock_guard<std::mutex> l(ordnerTextMutex);
    for (size_t k = 0, a = 0; k < 4 && a < o.size(); ++k)
    {
        const size_t b = o.find('\n', a);
        const std::string zeile = o.substr(a, b == std::string::npos ? std::string::npos : b - a);
        const size_t tab = zeile.find('\t');
        // Only the lines the scanner took (the same test as its own restore).
        if (tab != std::string::npos && tab > 0 && vyxbib::SampleOrdner::pfadTragbar(zeile.substr(0, tab)))
            ordnerGeladen[k] = zeile;
        a = b == std::string::npos ? o.size() : b + 1;
    }
}

void K_cyrrel::wuenscheLaden(const std::string& text)
{
    size_t i = 0;
    while ((i = text.find('[', i + 1)) != std::string::npos)
    {
        size_t j = i + 1;
        while (j < text.size() && text[j] == ' ')
            ++j;
        const int seite = std::atoi(text.c_str() + j);
        const size_t a = text.find('"', j);
        if (a == std::string::npos)
            break;
        std::string pfad;
        size_t k = a + 1;
        for (; k < text.size() && text[k] != '"'; ++k)
        {
            if (text[k] == '\\' && k + 1 < text.size())
                ++k;
            pfad += text[k];
        }
        i = k;
        if (seite < 0 || seite > 3)
            continue;
        auto datei = std::make_unique<vyxbib::GeladeneDatei>();
        if (pfad.empty() || !vyxbib::audioDateiLaden(*datei, pfad, true))
        {
            // The side keeps the user's path and shows it missing; nothing replaces it.
            engine->rufe("u_sfehlt", {JsWert(seite), JsWert(pfad)});
            continue;
        }
        datei->daten.name = nullptr;
        datei->name = pfad;
        datei->daten.name = datei->name.c_str();
        engine->setzeSample(seite, &datei->daten);
        auto& liste = geladen[static_cast<size_t>(seite)];
        liste.push_back(std::move(datei));
        if (liste.size() > 3)
            liste.erase(liste.begin());
    }
}

void K_cyrrel::ladeArbeit()
{
    std::unique_lock<std::mutex> l(ladeMutex);
    while (true)
    {
        ladeSignal.wait_for(l, std::chrono::milliseconds(120), [this] { return ladeStopp || ladeWunsch; });
        if (ladeStopp)
            return;
        ladeWunsch = false;
        l.unlock();
        ordner->abholen();
        int anzahl = 0;
        const std::string w = engine->sampleWuenscheHolen(&anzahl);
        if (w.size() > 4)
            wuenscheLaden(w);
        engine->wuenscheErledigt(anzahl);
        l.lock();
    }
}

} // namespace vyxvst
