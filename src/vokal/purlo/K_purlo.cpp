/*
 * Runs the vocal engine behind the host's calls and feeds it sample sets from background threads.
 * One thread loads the factory sets once on demand, one keeps user and consonant sets in step with
 * their folders, and one runs an import that writes a user folder. Parameter and state calls
 * record the wanted sets in atomics and raise bedarfStand; the set worker compares that count and
 * reports back through erledigtStand. Notes that arrive before the first released block are held
 * in gehalten, and rechne hands them on once no factory load is pending. Error texts and import
 * results shared with the page are guarded by textSperre.
 */
#include "K_purlo.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "modul/JsonText.h"
#include "modul/TextZahl.h"

namespace vyxvst
{
namespace
{
std::string heim()
{
    const char* h = std::getenv("HOME");
    return h ? h : "";
}

// Halves away from zero.
int runden(double x)
{
    // The clamp keeps lround inside the int range, and NaN or infinity becomes 0. 2.5 gives 3 and
    // -2.5 gives -3.
    return std::isfinite(x) ? (int) std::lround(std::clamp(x, -1e9, 1e9)) : 0;
}

// Indexed by engine slot. Slot 0 has no folder name because werkLaden takes its file directly
// below the root.
const char* const werkOrdner[9] = { "", "Female", "Male", "Breathy", "Belt", "Vibrato", "Textures", "World", "Speech" };
} // namespace

K_purlo::K_purlo() : KernInstrumentT([] {
    std::unique_ptr<vyxquib::PurloInstrument> e;
    vyxquib::purloErzeugen(e);
    return e;
}())
{
    // The indices must be known before the set worker starts and before the first setzeParam,
    // which compares against them.
    idxSatz = dsp->paramIndex("satz");
    idxSetb = dsp->paramIndex("setb");
    idxSpsrc = dsp->paramIndex("spsrc");
    userOrdnerPruefen();
    satzFaden = std::thread([this] { satzArbeiter(); });
}

K_purlo::~K_purlo()
{
    // Both stop signals go out before the joins, so that a running import is told to cancel
    // instead of being waited out. The lock has to be released first, because importLauf takes
    // textSperre when it finishes and the join would otherwise never return.
    stopp.store(true);
    {
        std::lock_guard<std::mutex> g(textSperre);
        if (lauf) lauf->abbrechen.store(true);
    }
    if (importFaden.joinable()) importFaden.join();
    if (satzFaden.joinable()) satzFaden.join();
    if (werkFaden.joinable()) werkFaden.join();
}

// Maps the choice parameter to the engine's set number: 0 to 8 are factory sets, 9 to 12 user
// sets. Choice 9 gives 7, choice 1 gives 9, and 11 stays 11. Choice 4 and unknown values end at 0.
int K_purlo::engineSatz(int wahl)
{
    switch (wahl)
    {
    case 1: return 9;
    case 2: return 1;
    case 3: return 2;
    case 5: case 6: case 7: case 8: case 9: return wahl - 2;
    case 10: case 11: case 12: return wahl;
    default: return 0;
    }
}

// Returns the user slot 1..4 behind a choice, or 0 when the choice names no user set. It agrees
// with engineSatz, where user slot k is engine set k + 8: choice 11 gives slot 3 here and set 11
// there.
int K_purlo::userPlatz(int wahl)
{
    if (wahl == 1) return 1;
    if (wahl >= 10 && wahl <= 12) return wahl - 8;
    return 0;
}

void K_purlo::vorbereiten(int maxBlock)
{
    // Preparing starts the holding phase again: notes held earlier are dropped, and new ones are
    // collected until rechne releases them.
    freigegeben = false;
    gehaltenAnzahl = 0;
    dsp->vorbereiten(maxBlock);
}

void K_purlo::setzeParam(int index, float wert)
{
    if (index == idxSatz || index == idxSetb)
    {
        auto& roh = index == idxSatz ? rohA : rohB;
        roh.store(runden(wert));
        // The raw choice is kept because choice 9 needs engine set 7, whose presence is known only
        // after the factory load. Before that the choice passes unchanged and werkLaden checks it
        // again; afterwards a missing set turns the value into 0 here.
        if (roh.load() == 9 && werkGeladen.load() && !dsp->satzDa(7)) wert = 0.0f;
    }
    const int r = runden(wert);
    bool geaendert = false;
    // Choice 4 is stored as 0, in line with engineSatz. Comparing with the old value returned by
    // exchange keeps a repeated value from causing another worker round.
    if (index == idxSatz) geaendert = satzA.exchange(r == 4 ? 0 : r) != (r == 4 ? 0 : r);
    else if (index == idxSpsrc) geaendert = sprachQuelle.exchange(r) != r;
    else if (index == idxSetb) geaendert = satzB.exchange(r == 4 ? 0 : r) != (r == 4 ? 0 : r);
    // Picking a user set, or speech source 3 or 4, switches the user sets on. The first switch-on
    // counts as a change even when the value itself stayed the same, since the worker loads
    // nothing while userAktiv is false.
    if ((index == idxSatz && userPlatz(satzA.load()) > 0) || (index == idxSetb && userPlatz(satzB.load()) > 0)
        || (index == idxSpsrc && (sprachQuelle.load() == 3 || sprachQuelle.load() == 4)))
        geaendert = !userAktiv.exchange(true) || geaendert;
    if (geaendert) bedarfGeaendert();
    dsp->setzeParam(index, wert);
}

void K_purlo::ereignis(const NotenEreignis& e)
{
    if (freigegeben)
    {
        dsp->ereignis(e, 0);
        return;
    }
    if (e.typ == 0)
    {
        // A release during the holding phase removes the matching held note, so a key let go while
        // sets load does not sound later. The gap is filled with the last entry, so the order of
        // held notes is not kept.
        for (int i = 0; i < gehaltenAnzahl; ++i)
            if (gehalten[i].a == e.a && gehalten[i].kanal == e.kanal)
            {
                gehalten[i] = gehalten[--gehaltenAnzahl];
                return;
            }
        return;
    }
    // At most 64 events are held; further ones are dropped.
    if (gehaltenAnzahl < 64) gehalten[gehaltenAnzahl++] = e;
}

void K_purlo::allesAus()
{
    // Held notes must go too, or they would start after the load despite the all-off.
    gehaltenAnzahl = 0;
    dsp->allesAus();
}

void K_purlo::rechne(float* links, float* rechts, int anzahl)
{
    if (nichtEchtzeit.load()) offlineAbwarten();
    // Notes stay held only while a factory load has started and not ended. If none was ever
    // started there is nothing to wait for, and the first block with samples releases them.
    if (freigegeben || (werkGestartet.load() && !werkGeladen.load()) || anzahl < 1)
    {
        dsp->rechne(links, rechts, anzahl);
        return;
    }
    freigegeben = true;
    // One sample is rendered before the held notes are handed over, so a block of 512 is split
    // into 1 and 511 and the notes begin at its second sample. With a block of 1 they begin in the
    // next call.
    dsp->rechne(links, rechts, 1);
    for (int i = 0; i < gehaltenAnzahl; ++i) dsp->ereignis(gehalten[i], 0);
    gehaltenAnzahl = 0;
    if (anzahl >= 2) dsp->rechne(links + 1, rechts + 1, anzahl - 1);
}

void K_purlo::offlineAbwarten()
{
    // Offline (a bounce) the sets are waited for, so the notes start where the real-time
    // path would start them once loading has ended, with the sets the state names; in
    // real time nothing waits. The bound only ends a wait on a worker that hangs.
    const auto fertig = [this] {
        const bool werk = freigegeben || !werkGestartet.load() || werkGeladen.load();
        // The counts must be equal, not merely changed: if the worker finished with count 5 and a
        // choice has since raised it to 6, the wait goes on for another round.
        return stopp.load() || (werk && erledigtStand.load() == bedarfStand.load());
    };
    if (fertig()) return;
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fertig() && std::chrono::steady_clock::now() < ende)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::string K_purlo::zustand()
{
    // The text names only the kinds of sets in use, such as "@geladen:wu" for factory and user.
    // The choices themselves are not part of it.
    if (!werkGestartet.load() && !userAktiv.load()) return "@leer";
    std::string t = "@geladen:";
    if (werkGestartet.load()) t += "w";
    if (userAktiv.load()) t += "u";
    return t;
}

void K_purlo::ladeZustand(const std::string& text)
{
    if (text == "@leer")
    {
        userAktiv.store(false);
        bedarfGeaendert();
        return;
    }
    // Text without the known prefix, including an empty one, counts as both kinds in use.
    bool w = true, u = true;
    const std::string vor = "@geladen:";
    if (text.rfind(vor, 0) == 0)
    {
        const std::string rest = text.substr(vor.size());
        w = rest.find('w') != std::string::npos;
        u = rest.find('u') != std::string::npos;
    }
    userAktiv.store(u);
    // Speech sources 3 and 4 depend on user folders, so they override a state text that lacks the
    // "u".
    if (sprachQuelle.load() == 3 || sprachQuelle.load() == 4) userAktiv.store(true);
    bedarfGeaendert();
    if (w) werkAnstossen();
}

void K_purlo::parameterGeladen(int index, float wert)
{
    const int r = runden(wert);
    // Only records the choice for the set worker. Unlike setzeParam it neither forwards the value
    // to the engine nor switches the user sets on; the latter is left to ladeZustand.
    if (index == idxSatz) satzA.store(r == 4 ? 0 : r);
    else if (index == idxSetb) satzB.store(r == 4 ? 0 : r);
    else if (index == idxSpsrc) sprachQuelle.store(r);
    else return;
    bedarfGeaendert();
}

std::thread K_purlo::werkFadenStarten()
{
    return std::thread([this] { werkLaden(); });
}

void K_purlo::werkAnstossen()
{
    std::lock_guard<std::mutex> g(startSperre);
    // The flag stays set after a failed start as well, so a later call does not try again.
    if (werkGestartet.exchange(true)) return;
    try
    {
        werkFaden = werkFadenStarten();
    }
    catch (const std::system_error&)
    {
        // Without a loader nothing would ever end the wait, and held notes would hang:
        // count the load as over, so they are released and the engine reports no sets.
        werkGeladen.store(true);
    }
}

bool K_purlo::werkAbwarten(int ms)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!werkGeladen.load())
    {
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<std::string> K_purlo::werkWurzeln()
{
    if (const char* w = std::getenv("VYXPURLO_WERKSATZ"))
    {
        // A variable that is set but empty switches the factory search off; a non-empty one
        // replaces all default roots.
        if (*w == 0) return {};
        return { w };
    }
    const std::string h = heim();
    return { vyxbib::benutzerOrdner() + "/Purlo/Samples", h + "/Library/Application Support/VYX/Purlo/Samples",
             h + "/Music/VYX/User Library/Presets/Instruments/VYX Purlo/Samples" };
}

void K_purlo::werkLaden()
{
    const auto wurzeln = werkWurzeln();
    for (int slot = 0; slot < 9; ++slot)
    {
        if (stopp.load()) break;
        // For each slot the first root whose file exists and decodes wins. A file that fails to
        // decode does not end the search; the next root is tried.
        for (const auto& w : wurzeln)
        {
            const std::string pfad = slot == 0 ? w + "/VYX Purlo Set.wav"
                                               : w + "/Presets/" + werkOrdner[slot] + "/VYX Purlo Set.wav";
            if (dateiStempel(pfad) == "-") continue;
            auto d = std::make_unique<vyxbib::GeladeneDatei>();
            if (!vyxbib::audioDateiLaden(*d, pfad, true)) continue;
            dsp->setzeSample(slot, &d->daten);
            // The engine was given a pointer into this object, so the kernel keeps it. Moving the
            // unique_ptr leaves the data at the same address.
            werkDateien.push_back(std::move(d));
            break;
        }
    }
    // Also reached when stopp cut the loop short, so whoever waits on this flag is released. Only
    // now can a choice of 9 be judged: if set 7 did not arrive, the choice and the engine
    // parameter fall back to 0 below.
    werkGeladen.store(true);
    if (rohA.load() == 9 && !dsp->satzDa(7))
    {
        satzA.store(0);
        dsp->setzeParam(idxSatz, 0.0f);
    }
    if (rohB.load() == 9 && !dsp->satzDa(7))
    {
        satzB.store(0);
        dsp->setzeParam(idxSetb, 0.0f);
    }
}

std::string K_purlo::userWurzel()
{
    // Here an empty variable counts as unset, unlike the factory variable in werkWurzeln.
    if (const char* w = std::getenv("VYXPURLO_USER_WURZEL"); w && *w) return w;
    return heim() + "/Music/VYX Purlo";
}

std::string K_purlo::userOrdner(int k)
{
    // Slot 1 is "/User" without a number; slot 3 is "/User 3".
    return userWurzel() + (k == 1 ? "/User" : "/User " + std::to_string(k));
}

std::string K_purlo::dateiStempel(const std::string& pfad)
{
    namespace fs = std::filesystem;
    std::error_code f;
    const fs::path p = fs::u8path(pfad);
    if (!fs::exists(p, f) || f) return "-";
    std::error_code fg, fz;
    const auto groesse = fs::file_size(p, fg);
    const auto zeit = fs::last_write_time(p, fz);
    // An existing file whose size or time cannot be read gets an extreme value instead of "-", so
    // it still counts as present. The error_code overloads keep file system errors from being
    // thrown on the worker thread.
    const unsigned long long g = fg ? ~0ull : (unsigned long long) groesse;
    const long long z = fz ? (long long) INT64_MIN : (long long) zeit.time_since_epoch().count();
    return std::to_string(g) + "/" + std::to_string(z);
}

std::string K_purlo::dateiLesen(const std::string& pfad)
{
    std::ifstream in(std::filesystem::u8path(pfad), std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void K_purlo::userOrdnerPruefen()
{
    int32_t bits = 0;
    for (int k = 1; k <= 4; ++k)
    {
        const std::string o = userOrdner(k);
        // A slot counts only when audio and JSON are both there. Slot k sets bit k - 1, so slots 1
        // and 3 give 5.
        if (dateiStempel(o + "/VYX Purlo Set.wav") != "-" && dateiStempel(o + "/VYX Purlo Set.json") != "-") bits |= 1 << (k - 1);
    }
    userDa.store(bits);
}

void K_purlo::userSatzLaden(int k)
{
    // The slot an import is writing is left alone. Its stamp is not updated either, so the
    // finished files are noticed in a later round. importZiel is 0 when no import runs, which
    // matches no slot.
    if (k == importZiel.load()) return;
    const std::string o = userOrdner(k);
    const std::string wav = o + "/VYX Purlo Set.wav", json = o + "/VYX Purlo Set.json", nameDatei = o + "/VYX Purlo Name.txt";
    const std::string stempel = dateiStempel(wav) + "|" + dateiStempel(json) + "|" + dateiStempel(nameDatei);
    if (stempel == satzStempel[k - 1]) return;
    // Stored before loading, so a set that fails to load is not decoded again in every round but
    // only after one of its three files changes.
    satzStempel[k - 1] = stempel;
    if (dateiStempel(wav) == "-" || dateiStempel(json) == "-")
    {
        // satzLeeren and satzEinsetzen count the user sets from 0 and the consonant sets from 4,
        // while satzDa finds them from 9 and from 13.
        dsp->satzLeeren(k - 1);
        std::lock_guard<std::mutex> g(textSperre);
        userFehler[k - 1].clear();
        return;
    }
    std::string name = dateiLesen(nameDatei);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' ')) name.pop_back();
    // Trailing line ends and spaces were cut above, so a name file holding just a newline also
    // gets the default name.
    if (name.empty()) name = "User " + std::to_string(k);
    std::string fehler;
    auto d = std::make_unique<vyxbib::GeladeneDatei>();
    if (satzAudioLaden(*d, wav) && d->daten.frames >= 1)
        dsp->satzEinsetzen(k - 1, name, dateiLesen(json), d->daten.links, d->daten.frames, fehler);
    else fehler = "set audio unreadable";
    // Taken only after decoding, so anzeigeJson, which needs the same lock, does not wait for the
    // file. An empty text clears the error of an earlier attempt.
    std::lock_guard<std::mutex> g(textSperre);
    userFehler[k - 1] = fehler;
}

void K_purlo::konsLaden(int k)
{
    if (k == importZiel.load()) return;
    const std::string o = userOrdner(k);
    const std::string wav = o + "/VYX Purlo Kons.wav", json = o + "/VYX Purlo Kons.json";
    const std::string stempel = dateiStempel(wav) + "|" + dateiStempel(json);
    if (stempel == konsStempel[k - 1]) return;
    konsStempel[k - 1] = stempel;
    if (dateiStempel(wav) == "-" || dateiStempel(json) == "-")
    {
        // Consonant folder k goes to place k + 3, that is 4 to 7, behind the four user sets.
        dsp->satzLeeren(k + 3);
        return;
    }
    auto d = std::make_unique<vyxbib::GeladeneDatei>();
    std::string fehler;
    if (satzAudioLaden(*d, wav) && d->daten.frames >= 1)
        dsp->satzEinsetzen(k + 3, "Cons " + std::to_string(k), dateiLesen(json), d->daten.links, d->daten.frames, fehler);
}

bool K_purlo::satzAudioLaden(vyxbib::GeladeneDatei& datei, const std::string& pfad)
{
    return vyxbib::audioDateiLaden(datei, pfad, true);
}

void K_purlo::satzArbeiter()
{
    int leerlauf = 0;
    while (!stopp.load())
    {
        // Read before the choices: a change after this read counts for the next round.
        const uint32_t stand = bedarfStand.load();
        if (!userAktiv.load())
        {
            // An idle round lasts about 150 ms, so the folders are checked roughly once a second
            // to keep userDa current for the page.
            if (leerlauf % 7 == 0) userOrdnerPruefen();
            ++leerlauf;
        }
        else
        {
            bool brauche[5] = {};
            // Index 0 takes the choices that name no user set; the loop below starts at 1 and
            // ignores it.
            brauche[userPlatz(satzA.load())] = true;
            brauche[userPlatz(satzB.load())] = true;
            if (sprachQuelle.load() == 3) brauche[1] = true;
            for (int k = 1; k <= 4 && !stopp.load(); ++k)
                if (brauche[k]) userSatzLaden(k);
            if (sprachQuelle.load() == 4)
                for (int k = 1; k <= 4 && !stopp.load(); ++k) konsLaden(k);
        }
        // A round cut short by stopp is not reported as done. The value stored is the count read
        // at the start, so a change made during the round stays open.
        if (!stopp.load()) erledigtStand.store(stand);
        rundenZaehler.fetch_add(1);
        // A changed choice starts the next round at once.
        for (int i = 0; i < 15 && !stopp.load() && bedarfStand.load() == stand; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void K_purlo::runde(int anzahl)
{
    // The round already under way counts towards the target. With the default of 2, the second one
    // is sure to have begun after the call.
    const int ziel = rundenZaehler.load() + anzahl;
    while (rundenZaehler.load() < ziel && !stopp.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::string K_purlo::userFehlerText(int k)
{
    std::lock_guard<std::mutex> g(textSperre);
    return userFehler[k - 1];
}

// ---- Page status and commands -------------------------------------------------------------

namespace
{
// A text from disk or from a set file as a JSON string: control bytes become spaces and
// malformed UTF-8 becomes U+FFFD, so the page only ever gets valid text.
void seitenText(std::string& aus, const std::string& t)
{
    std::string s = t;
    for (char& c : s)
        if ((unsigned char) c < 0x20) c = ' ';
    vyxquib::json::text(aus, s);
}

void sechs(std::string& aus, double v) { vyxquib::json::fest(aus, std::isfinite(v) ? v : 0.0, 6); }
} // namespace

bool K_purlo::nichtsDa()
{
    // 17 places: 0 to 8 factory, 9 to 12 user, 13 to 16 consonants.
    for (int i = 0; i < 17; ++i)
        if (dsp->satzDa(i)) return false;
    const bool werkLaeuft = werkGestartet.load() && !werkGeladen.load();
    const bool userLaeuft = userAktiv.load() && erledigtStand.load() != bedarfStand.load();
    return !werkLaeuft && !userLaeuft && !importLaeuft.load();
}

std::string K_purlo::statusZeile()
{
    // The engine reports a set it has not got as loading; once nothing is loading that
    // would stay so for good, and the page says plainly what is there instead.
    const bool werkFehlt = werkGeladen.load() && engineSatz(satzA.load()) <= 8 && !dsp->satzDa(engineSatz(satzA.load()));
    // Checked before werkFehlt, which can hold at the same time and would then hide that no set at
    // all is there.
    if (nichtsDa()) return werkGeladen.load() ? "No voices loaded - factory voices missing" : "No voices loaded";
    if (werkFehlt) return "Factory voices missing";
    return dsp->statusText();
}

// Returns a fragment without outer braces, which anzeigeJson places inside its own object.
std::string K_purlo::satzJson(int satz)
{
    using namespace vyxquib;
    SatzInfo si;
    dsp->satzInfo(satz, si);
    std::string j = "\"si\":{\"da\":";
    j += si.da ? "1" : "0";
    j += ",\"toene\":" + std::to_string(si.toene) + ",\"tasten\":" + std::to_string(si.tasten)
         + ",\"saenger\":" + std::to_string(si.saenger) + ",\"sek\":";
    sechs(j, si.rate >= 1 ? (double) si.frames / si.rate : 0.0);
    j += "},\"namen\":[";
    const int namen = std::min(dsp->namenAnzahl(), 24);
    for (int i = 0; i < namen; ++i)
    {
        if (i) j += ',';
        const char* n = dsp->saengerName(i);
        seitenText(j, n ? n : "");
    }
    j += "],\"band\":";
    const std::string schluessel = std::to_string(satz) + ":" + std::to_string(si.toene) + ":" + std::to_string(si.frames);
    // The list of up to 700 tones is rebuilt only when set number, tone count or frame count
    // changes; otherwise the cached text is reused for each status request.
    if (schluessel != tonlisteStempel)
    {
        std::string b = "[";
        const double r = si.rate >= 1 ? si.rate : 48000.0;
        bool erster = true;
        for (int i = 0; i < std::min(si.toene, 700); ++i)
        {
            int note, anfang, laenge, schleife, vokal, saenger;
            double periode;
            if (!dsp->tonEintrag(satz, i, &note, &anfang, &laenge, &schleife, &vokal, &saenger, &periode)) continue;
            if (!erster) b += ',';
            erster = false;
            // Start and length are turned from frames into whole milliseconds: 24000 frames at
            // 48000 Hz give 500.
            b += "[" + std::to_string(note) + "," + std::to_string((long long) (anfang * 1000.0 / r)) + ","
                 + std::to_string((long long) (laenge * 1000.0 / r)) + "," + std::to_string(vokal) + ","
                 + std::to_string(saenger) + "]";
        }
        b += "]";
        tonlisteText = b;
        tonlisteStempel = schluessel;
    }
    j += tonlisteText + ",\"tasten\":[";
    bool erster = true;
    for (int k = 0; k < 128; ++k)
    {
        int note = 0, versatz = 0;
        if (!dsp->tasteGehalten(k) || !dsp->tastenEintrag(satz, k, &note, &versatz)) continue;
        if (!erster) j += ',';
        erster = false;
        j += "[" + std::to_string(k) + "," + std::to_string(note) + "," + std::to_string(versatz) + "]";
    }
    j += "]";
    return j;
}

std::string K_purlo::anzeigeJson()
{
    std::string j = "{\"vokal\":";
    sechs(j, dsp->vokalWert());
    j += ",\"stimmen\":" + std::to_string(dsp->stimmenAnzahl()) + ",\"gehalten\":" + std::to_string(dsp->gehalteneTasten())
         + ",\"geladen\":[";
    for (int i = 0; i < 9; ++i) j += std::string(i ? "," : "") + (dsp->satzDa(i) ? "1" : "0");
    j += std::string("],\"werk\":") + (werkGeladen.load() ? "1" : "0") + ",\"uda\":" + std::to_string(userDa.load())
         + ",\"uan\":" + (userAktiv.load() ? "1" : "0") + ",\"leer\":" + (nichtsDa() ? "1" : "0") + ",\"status\":";
    seitenText(j, statusZeile());
    j += ",\"user\":[";
    for (int i = 0; i < 4; ++i) j += std::string(i ? "," : "") + (dsp->satzDa(9 + i) ? "1" : "0");
    j += "],\"kons\":[";
    for (int i = 0; i < 4; ++i) j += std::string(i ? "," : "") + (dsp->satzDa(13 + i) ? "1" : "0");
    j += "]";
    // Held until the return, because lauf, the messages and the import counters are changed by
    // other threads under this lock. satzJson is called while it is held and so must not take
    // textSperre itself: a std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> g(textSperre);
    std::string fehler = importMeldung;
    // An import message goes before set errors. Among the user sets the highest slot with an error
    // is shown, since each hit overwrites the one before.
    if (fehler.empty())
        for (int k = 1; k <= 4; ++k)
            if (!userFehler[k - 1].empty()) fehler = "User " + std::to_string(k) + ": " + userFehler[k - 1];
    const int a = satzA.load();
    const int platz = importLaeuft.load() ? importPlatz : std::max(userPlatz(a), 1);
    j += ",\"satz\":" + std::to_string(a) + "," + satzJson(engineSatz(a)) + ",\"imp\":{\"aktiv\":"
         + (importLaeuft.load() ? "1" : "0") + ",\"anteil\":";
    sechs(j, lauf ? (double) lauf->anteil.load() : 0.0);
    j += ",\"zeile\":";
    seitenText(j, lauf ? lauf->zeileLesen() : std::string());
    j += ",\"fehler\":";
    seitenText(j, fehler);
    j += ",\"fertig\":" + std::to_string(fertigPlatz) + ",\"zaehler\":" + std::to_string(importZaehler)
         + ",\"platz\":" + std::to_string(platz) + "}}";
    return j;
}

void K_purlo::extra(const std::string& name, const std::string& wert)
{
    if (name == "werk") werkAnstossen();
    else if (name == "meine")
    {
        userAktiv.store(true);
        bedarfGeaendert();
    }
    else if (name == "satzwahl")
    {
        double v = 0;
        if (!vyxquib::zahlLesen(wert, v)) v = 0;
        const int r = runden(v);
        satzA.store(r == 4 ? 0 : r);
        bedarfGeaendert();
    }
    else if (name == "import" || name == "abwurf")
    {
        if (wert.empty()) return;
        // A path from the page must pass this check before an import starts. The refusal is shown
        // only when no import runs, so it does not mix with a running one.
        if (!seitenPfade.pruefen("purlo", name, wert))
        {
            std::lock_guard<std::mutex> g(textSperre);
            if (!importLaeuft.load()) importMeldung = seitenPfade.ablehnung();
            return;
        }
        importStarten(wert);
    }
    else if (name == "importname")
    {
        // With only a name and no path, importLauf searches for the folder first and checks the
        // path it finds.
        if (!wert.empty()) importStarten("name:" + wert);
    }
    else if (name == "importstop")
    {
        std::lock_guard<std::mutex> g(textSperre);
        if (lauf && importLaeuft.load()) lauf->abbrechen.store(true);
    }
}

void K_purlo::hostDatei(const std::string& name, const std::string& pfad)
{
    // The path is granted first because extra runs the same check for host paths as for page
    // paths.
    seitenPfade.erlauben(pfad);
    extra(name, pfad);
}

// ---- Import -------------------------------------------------------------------------------

void K_purlo::importStarten(const std::string& quelle)
{
    if (importLaeuft.load()) return;
    // A finished thread stays joinable, and assigning over it would end the program. The join also
    // ensures that the old thread no longer uses its pointer to lauf, which is replaced below.
    if (importFaden.joinable()) importFaden.join();
    userAktiv.store(true);
    const int k = std::max(userPlatz(satzA.load()), 1);
    vyxquib::PurloEinleseLauf* neu = nullptr;
    {
        std::lock_guard<std::mutex> g(textSperre);
        lauf = std::make_unique<vyxquib::PurloEinleseLauf>();
        neu = lauf.get();
        importMeldung.clear();
        importPlatz = k;
    }
    // Set before the thread starts, so new worker rounds skip the target slot from the beginning.
    importZiel.store(k);
    importLaeuft.store(true);
    try
    {
        importFaden = std::thread([this, quelle, k, neu] { importLauf(quelle, k, neu); });
    }
    catch (const std::system_error&)
    {
        std::lock_guard<std::mutex> g(textSperre);
        importMeldung = "import failed";
        // Without a thread nobody else would reset these two; importLaeuft would block every later
        // import.
        importZiel.store(0);
        importLaeuft.store(false);
    }
}

void K_purlo::importLauf(std::string quelle, int k, vyxquib::PurloEinleseLauf* l)
{
    std::string fehler;
    // Publishes the result and clears the running state under one lock, so the page sees both
    // together. Clearing importZiel lets the set worker pick up the new files.
    auto beenden = [&](bool ok) {
        std::lock_guard<std::mutex> g(textSperre);
        if (ok)
        {
            importMeldung.clear();
            fertigPlatz = k;
            ++importZaehler;
        }
        else importMeldung = fehler.empty() ? "import failed" : fehler;
        importZiel.store(0);
        importLaeuft.store(false);
    };
    if (quelle.size() >= 5 && quelle.rfind("name:", 0) == 0)
    {
        quelle = ordnerSuchen(quelle.substr(5), *l);
        if (quelle.empty())
        {
            fehler = "folder not found - use SCAN FOLDER";
            beenden(false);
            return;
        }
        // Found by name, the folder must still be one the user chose in the host's dialog.
        if (!seitenPfade.pruefen("purlo", "importname", quelle))
        {
            fehler = seitenPfade.ablehnung();
            beenden(false);
            return;
        }
    }
    vyxquib::PurloEinleseOptionen optionen;
    optionen.toeneJeNote = 12;
    optionen.hoechstensDateien = 0;
    const bool ok = vyxquib::purloEinlesen(quelle, userOrdner(k), *l, fehler, optionen);
    beenden(ok);
}

bool K_purlo::importAbwarten(int ms)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (importLaeuft.load())
    {
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<std::string> K_purlo::suchWurzeln()
{
    namespace fs = std::filesystem;
    std::vector<std::string> w;
    if (const char* h = std::getenv("HOME"))
        for (const char* u : { "Desktop", "Downloads", "Music", "Documents", "Videos" }) w.push_back(std::string(h) + "/" + u);
    // Mounted volumes: each entry of these folders is a root of its own.
    std::vector<std::string> halter;
    if (const char* u = std::getenv("USER"); u && *u)
    {
        halter.push_back(std::string("/media/") + u);
        halter.push_back(std::string("/run/media/") + u);
    }
    halter.push_back("/mnt");
    for (const auto& h : halter)
    {
        std::error_code f;
        fs::directory_iterator it(h, f);
        // A missing or unreadable holder folder sets the error code and simply adds no roots.
        for (const fs::directory_iterator ende; !f && it != ende; it.increment(f)) w.push_back(it->path().string());
    }
    return w;
}

namespace
{
struct Fund
{
    std::string pfad;
    long long zeit = 0;
    // Tells a hit whose time could not be read, stored as INT64_MIN, from no hit at all.
    bool da = false;
};

void suchen(const std::filesystem::path& ordner, int tiefe, const std::string& name, vyxquib::PurloEinleseLauf& lauf,
            long long& zaehler, Fund& fund)
{
    namespace fs = std::filesystem;
    std::error_code f;
    fs::directory_iterator it(ordner, fs::directory_options::skip_permission_denied, f);
    for (const fs::directory_iterator ende; !f && it != ende; it.increment(f))
    {
        // The counter is shared by all roots and levels, so the limit of 300000 entries applies to
        // the whole search.
        if (++zaehler > 300000 || lauf.abbrechen.load()) return;
        const std::string n = it->path().filename().string();
        if (n.empty() || n[0] == '.') continue;
        if (n == name)
        {
            std::error_code z;
            const auto t = fs::last_write_time(it->path(), z);
            const long long zeit = z ? INT64_MIN : (long long) t.time_since_epoch().count();
            // Only a strictly newer entry replaces the hit, so on equal times the one found first
            // stays.
            if (!fund.da || zeit > fund.zeit) fund = { it->path().string(), zeit, true };
        }
        std::error_code g;
        // The roots start at depth 1 and descent stops at 3, so entries down to three levels below
        // a root are compared. Symbolic links are not entered, which keeps a link to a parent from
        // causing a loop.
        if (tiefe < 3 && it->is_directory(g) && !it->is_symlink(g)) suchen(it->path(), tiefe + 1, name, lauf, zaehler, fund);
        if (zaehler > 300000) return;
    }
}
} // namespace

std::string K_purlo::ordnerSuchen(const std::string& name, vyxquib::PurloEinleseLauf& l)
{
    long long zaehler = 0;
    Fund fund;
    for (const auto& w : suchWurzeln())
    {
        if (zaehler > 300000 || l.abbrechen.load()) break;
        suchen(w, 1, name, l, zaehler, fund);
    }
    // After a cancel or at the entry limit this is the newest hit found up to then.
    return fund.da ? fund.pfad : std::string();
}

} // namespace vyxvst
