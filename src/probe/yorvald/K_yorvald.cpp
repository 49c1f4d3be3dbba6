/*
 * Connects the spectral engine to the host: loads samples on a separate thread, keeps the chosen
 * path as state, runs commands and reports status as JSON. Commands, state restore and the folder
 * thread set pfad and leer, then call ladenStarten, whose thread runs ladeLauf and hands the data
 * to the engine. sperre guards pfad, leer and lader; ladeLauf must not take it, because
 * ladenStarten and the destructor join that thread while holding it. An empty pfad with leer false
 * means the built-in sample.
 */
#include "K_yorvald.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Yorvald.h"
#include "modul/JsonText.h"

namespace vyxvst
{
namespace fs = std::filesystem;

// The user folder is searched once, here; a file added later does not become neueste.
K_yorvald::K_yorvald()
    : KernInstrumentT<yorvald::YorvaldInstrument>(yorvald::yorvaldErzeugen()),
      neueste(neuesteSuchen(nutzerOrdner())),
      ordnerFaden([this](const std::string& p) { ladenAnfordern(p); })
{
}

K_yorvald::~K_yorvald()
{
    // The folder thread can request loads, so it is stopped before the loader is joined.
    ordnerFaden.anhalten();
    {
        std::lock_guard<std::mutex> l(sperre);
        if (lader.joinable()) lader.join();
    }
    ordnerFaden.anhalten();
}

std::string K_yorvald::nutzerOrdner() { return vyxbib::benutzerOrdner() + "/Yorvald"; }

std::string K_yorvald::neuesteSuchen(const std::string& ordner)
{
    static const char* endungen[] = { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".m4a", ".caf" };
    std::error_code f;
    fs::directory_iterator it(fs::path(ordner), f), ende;
    if (f) return {};
    std::string best;
    fs::file_time_type bestZeit = fs::file_time_type::min();
    bool gefunden = false;
    for (; it != ende; it.increment(f))
    {
        if (f) break;
        std::error_code g;
        if (!it->is_regular_file(g)) continue;
        const std::string ext = it->path().extension().string();
        bool passt = false;
        for (const char* e : endungen) passt = passt || ext == e;
        if (!passt) continue;
        const auto zeit = fs::last_write_time(it->path(), g);
        // A file with an unreadable time counts as oldest, yet is still returned when nothing else
        // matches.
        const auto t = g ? fs::file_time_type::min() : zeit;
        if (!gefunden || t > bestZeit)
        {
            gefunden = true;
            bestZeit = t;
            best = it->path().string();
        }
    }
    return best;
}


void K_yorvald::setzeFolgeGrundton(bool folgen, int)
{
    // Stored first, so a scale arriving after the switch-off is already ignored by setzeSkala.
    folgt.store(folgen);
    // Follow off: the last leader scale stops applying to keys and jobs.
    if (!folgen) dsp->setzeParam(yorvald::p::c_on, 0.0f);
}

void K_yorvald::setzeSkala(int grundtonNote, const float* stufenCent, int stufenZahl, float periodeCent, double)
{
    if (!folgt.load()) return;
    double stufen[32] = {};
    const int n = stufenCent ? std::clamp(stufenZahl, 0, 32) : 0;
    for (int k = 0; k < n; ++k) stufen[k] = std::isfinite(stufenCent[k]) ? stufenCent[k] : 0.0;
    const double periode = std::isfinite(periodeCent) && periodeCent > 0 ? periodeCent : 1200.0;
    dsp->setzeSkala(true, grundtonNote, periode, n, stufen, 4);
}

void K_yorvald::ladenAnfordern(const std::string& p)
{
    {
        std::lock_guard<std::mutex> l(sperre);
        pfad = p;
        leer = false;
    }
    ladenStarten();
}

void K_yorvald::ladenStarten()
{
    std::lock_guard<std::mutex> l(sperre);
    // The loader takes no kernel lock, so joining it here cannot deadlock.
    if (lader.joinable()) lader.join();
    // Set before the thread starts, or a quick ladeLauf could clear the flag first and leave it
    // stuck at true.
    laedt.store(true);
    lader = std::thread([this, p = pfad] { ladeLauf(p); });
}

void K_yorvald::ladenAbwarten()
{
    std::lock_guard<std::mutex> l(sperre);
    if (lader.joinable()) lader.join();
}

void K_yorvald::ladeLauf(std::string p)
{
    auto d = std::make_unique<vyxbib::GeladeneDatei>();
    const bool gut = !p.empty() && vyxbib::audioDateiLaden(*d, p, false);
    if (!gut)
    {
        // Starts from a fresh object, so nothing of a failed load mixes with the built-in sample.
        d = std::make_unique<vyxbib::GeladeneDatei>();
        vyxbib::eingebautesSample(*d);
    }
    ersatz.store(!gut && !p.empty());
    // The engine gets the new data before the move frees the previous geladen; moving the pointer
    // does not move the data. laedt drops last, so an offline rechne cannot slip through between
    // load and handover.
    dsp->setzeSample(0, &d->daten);
    geladen = std::move(d);
    laedt.store(false);
}

void K_yorvald::rechne(float* l, float* r, int n)
{
    // Offline (a bounce), a freshly loaded sample is waited for, so the render holds its material;
    // in real time the audio thread never waits.
    if (nichtEchtzeit.load())
    {
        // After 60 s without material the block is rendered anyway, so a load that never finishes
        // cannot block it forever.
        const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((laedt.load() || dsp->materialAusstehend()) && std::chrono::steady_clock::now() < ende)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    dsp->rechne(l, r, n);
}

bool K_yorvald::istLeer()
{
    std::lock_guard<std::mutex> l(sperre);
    return leer;
}

std::string K_yorvald::zustand()
{
    std::string eigen;
    {
        std::lock_guard<std::mutex> l(sperre);
        // An empty path stands for the built-in sample, so an instance with nothing chosen needs
        // its own mark.
        eigen = leer ? "@leer" : pfad;
    }
    return eigen + ordnerFaden.zustand();
}

void K_yorvald::ladeZustand(const std::string& text)
{
    const std::string eigen = ordnerFaden.zustandSetzen(text);
    // The mark leaves whatever sample is loaded in place.
    if (eigen == "@leer") return;
    {
        std::lock_guard<std::mutex> l(sperre);
        // leer is checked too, because an empty path equals the initial pfad and the built-in
        // sample would otherwise never be loaded.
        if (!leer && pfad == eigen) return;
        pfad = eigen;
        leer = false;
    }
    ladenStarten();
}

void K_yorvald::hostDatei(const std::string& name, const std::string& pfad)
{
    seitenPfade.erlauben(pfad);
    ausfuehren(name, pfad);
}

void K_yorvald::extra(const std::string& name, const std::string& wert)
{
    if (seitenPfade.befehlPruefen("yorvald", name, wert))
        ausfuehren(name, wert);
}

void K_yorvald::ausfuehren(const std::string& name, const std::string& wert)
{
    if (name == "datei")
    {
        ladenAnfordern(wert);
        ordnerFaden.ordner().markieren(0, wert);
    }
    else if (name == "neueste")
    {
        // The module's own user folder: the page names no path here.
        if (!neueste.empty()) ausfuehren("datei", neueste);
    }
    else if (name == "bett")
    {
        {
            std::lock_guard<std::mutex> l(sperre);
            pfad.clear();
            leer = false;
        }
        // Called after the lock is released, since ladenStarten locks sperre again and std::mutex
        // is not recursive.
        ladenStarten();
    }
    else if (name == "ordner")
        ordnerFaden.ordner().befehl(wert);
    else if (name == "abwurf")
        ordnerFaden.abwurf(wert, [this](const std::string& p) { ausfuehren("datei", p); }, "");
}

std::string K_yorvald::anzeigeJson()
{
    int32_t roh[yorvald::anzeigeZahl] = {};
    float z[yorvald::anzeigeZahl] = {};
    dsp->anzeigeWerte(roh, yorvald::anzeigeZahl);
    // The engine delivers float bits in int32 slots, so they are copied over rather than
    // converted.
    std::memcpy(z, roh, sizeof z);
    bool bett, leerJetzt;
    std::string name;
    {
        std::lock_guard<std::mutex> l(sperre);
        bett = !leer && pfad.empty();
        leerJetzt = leer;
        name = pfad.empty() ? std::string() : fs::path(pfad).filename().string();
    }
    namespace j = vyxquib::json;
    std::string s;
    s.reserve(2600);
    auto ganz = [&](const char* k, long long v) { s += k; j::ganz(s, v); };
    auto fest = [&](const char* k, double v, int n) { s += k; j::fest(s, v, n); };
    ganz("{\"rev\":", (long long) z[0]);
    ganz(",\"st\":", (long long) z[1]);
    ganz(",\"fe\":", (long long) z[2]);
    fest(",\"dau\":", z[3], 3);
    fest(",\"dn\":", z[4], 3);
    fest(",\"md\":", z[6], 3);
    fest(",\"fr\":", z[8], 4);
    ganz(",\"sp\":", z[9] > 0.5f ? 1 : 0);
    fest(",\"bpm\":", z[14], 1);
    ganz(",\"lauf\":", z[15] > 0.5f ? 1 : 0);
    fest(",\"qs\":", z[12], 2);
    ganz(",\"bett\":", bett ? 1 : 0);
    s += ",\"g\":[";
    // Clamped because each entry takes four slots from 16 on: entry 31 ends at 143, right before
    // the te values at 144.
    const int n = std::clamp((int) z[7], 0, 32);
    for (int r = 0; r < n; ++r)
    {
        if (r) s += ',';
        s += '[';
        j::ganz(s, (long long) z[16 + 4 * r]);
        s += ',';
        j::fest(s, z[17 + 4 * r], 3);
        s += ',';
        j::zahl(s, z[18 + 4 * r], 5);
        s += ',';
        j::fest(s, z[19 + 4 * r], 4);
        s += ']';
    }
    s += "],\"te\":[";
    for (int i = 0; i < 64; ++i)
    {
        if (i) s += ',';
        j::fest(s, z[144 + i], 3);
    }
    s += ']';
    ganz(",\"leer\":", leerJetzt ? 1 : 0);
    ganz(",\"alt\":", neueste.empty() ? 0 : 1);
    // Beyond the engine's slots: the file that plays, whether it failed to decode, the shift applied.
    ganz(",\"ersatz\":", ersatz.load() ? 1 : 0);
    s += ",\"name\":";
    j::text(s, name);
    fest(",\"ht\":", z[208], 2);
    fest(",\"qn\":", z[209], 2);
    fest(",\"cut\":", z[13], 2);
    // The folder part is appended with no comma added here, so it has to bring its own.
    s += ordnerFaden.json();
    s += '}';
    return seitenPfade.jsonEinfuegen(std::move(s));
}

} // namespace vyxvst
