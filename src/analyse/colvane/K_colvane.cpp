/*
 * Connects the host and the page to the colvane engine and runs sample fits in the background. A
 * request goes through auftragStellen to the worker loop arbeit, which loads or fits the file with
 * the lock released and leaves the result for handleAsyncUpdate; that hands the values to the
 * parameters first and the lattice to the engine last. One mutex guards the waiting request, the
 * result and the options. A generation number, raised by each new request, preset choice or state
 * load, lets both sides drop a result that has been overtaken.
 */
#include "K_colvane.h"

#include <algorithm>
#include <chrono>

#include "bibliothek/AbwurfDatei.h"
#include "bibliothek/DateiStrom.h"
#include "mts/MtsBibliothek.h"

namespace vyxvst
{
namespace
{
// The extension of a name (text after the last '.' behind the last separator), kept only
// when it is a short word of letters and digits.
std::string endungVon(const std::string& pfad)
{
    const size_t trenner = pfad.find_last_of("/\\");
    const size_t punkt = pfad.find_last_of('.');
    // A dot in front of the last separator belongs to a folder: "kit.v2/snare" has no extension.
    if (punkt == std::string::npos || (trenner != std::string::npos && punkt < trenner)) return {};
    std::string e = pfad.substr(punkt);
    // Nine characters are the dot and up to eight more. The case is kept, so callers lower it
    // before comparing.
    if (e.size() > 9) return {};
    for (size_t i = 1; i < e.size(); ++i)
        if (!std::isalnum((unsigned char) e[i])) return {};
    return e;
}

std::string kleingeschrieben(std::string s)
{
    for (auto& c : s) c = (char) std::tolower((unsigned char) c);
    return s;
}

// Deletes the private copy of dropped data when the fit is done with it, on every path.
struct KopieLoeschen
{
    std::string pfad;
    ~KopieLoeschen()
    {
        if (!pfad.empty()) vyxbib::abwurfDateiLoeschen(pfad);
    }
};

// Why a fit of this file failed, in words the page shows.
std::string fehlerText(const std::string& pfad, bool daten, const juce::File& datei, colvane::FitGrund grund)
{
    // A FIFO or device is refused before it is opened; stat does not block on it.
    if (!daten && vyxbib::keineRegulaereDatei(datei.getFullPathName().toStdString()))
        return "Not a regular file: only sample and fit files are read";
    if (grund == colvane::FitGrund::kopfZuLang) return "The file's header claims more audio than the file holds";
    const auto e = kleingeschrieben(endungVon(pfad));
    if (e == ".m4a" || e == ".caf")
        return "Cannot read " + e + " files here: convert the sample to WAV, AIFF, FLAC or Ogg";
    if (e == ".json") return "Not a valid colvane fit file";
    if (daten) return "The dropped file could not be read or fitted";
    return "The file could not be read or fitted";
}
} // namespace

K_colvane::K_colvane(MtsBibliothek* mts)
    : motor(mts != nullptr ? mts : &MtsBibliothek::prozess()),
      ordner([this](const std::string& pfad) { auftragStellen({pfad, {}, 0}); })
{
}

// The order matters: the folder thread stops first because its callback can queue fits, and the
// pending update is cancelled after the join because the worker can trigger one until then.
// abbrechen also raises the stop flag a running fit was given, so that the join need not wait for
// a full fit.
K_colvane::~K_colvane()
{
    ordner.anhalten();
    {
        std::lock_guard<std::mutex> l(sperre);
        abbrechen();
        ende = true;
    }
    signal.notify_all();
    if (arbeiter.joinable()) arbeiter.join();
    cancelPendingUpdate();
    ordner.anhalten();
}

const float* K_colvane::presetWerte(int index, int* anzahl)
{
    if (anzahl) *anzahl = colvane::paramZahl;
    return colvane::colvanePreset(index).werte;
}

const char* K_colvane::presetKategorie(int index)
{
    return index >= 0 && index < colvane::presetZahl ? colvane::colvanePreset(index).kategorie : "";
}

const char* const* K_colvane::paramAuswahl(int index)
{
    // Each list ends in nullptr and is static, so the returned pointer stays valid. Parameters
    // without named choices get nullptr instead of a list.
    static const char* const routing[] = {"Serial", "Parallel", nullptr};
    static const char* const schleife[] = {"Shared", "Per voice", nullptr};
    static const char* const kaskade[] = {"Free", "1/16", "1/8", "1/8T", "1/4", "1/2", nullptr};
    static const char* const lfoSync[] = {"Free", "2 bars", "1 bar", "1/2", "1/4", "1/8", "1/16", nullptr};
    static const char* const lfoForm[] = {"Sine", "Triangle", "Saw", "Square", "Random", nullptr};
    switch (index)
    {
        case colvane::pRouting: return routing;
        case colvane::pLoopPoly: return schleife;
        case colvane::pCasSync: return kaskade;
        case colvane::pLfoSync: return lfoSync;
        case colvane::pLfoShape: return lfoForm;
        default: return nullptr;
    }
}

void K_colvane::presetGewaehlt(int index)
{
    // The lock stays held while the preset is set, so handleAsyncUpdate cannot apply an older
    // fit's lattice in between.
    std::lock_guard<std::mutex> l(sperre);
    abbrechen();
    motor.presetWaehlen(index);
}

std::string K_colvane::zustand() { return motor.zustand() + ordner.zustand(); }

void K_colvane::ladeZustand(const std::string& text)
{
    // The saved text holds the engine's part and the folder's part together; the folder takes the
    // text first, and what it returns goes to the engine.
    const std::string eigen = ordner.zustandSetzen(text);
    std::lock_guard<std::mutex> l(sperre);
    abbrechen();
    motor.setzeFitStatus(0);
    motor.ladeZustand(eigen);
}

bool K_colvane::fitLaeuft()
{
    std::lock_guard<std::mutex> l(sperre);
    // A finished result that the message thread has not taken yet still counts as running here,
    // unlike in fitAbwarten.
    return laeuft || auftrag.has_value() || ergebnis.has_value();
}

bool K_colvane::fitAbwarten(int maxMs)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    for (;;)
    {
        {
            std::lock_guard<std::mutex> l(sperre);
            // The worker clears laeuft and stores its result under one hold of the lock, so true
            // means that a result still wanted is already there for fitAbholen.
            if (!laeuft && !auftrag) return true;
        }
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void K_colvane::setzeFitOptionen(const colvane::FitOptionen& o)
{
    std::lock_guard<std::mutex> l(sperre);
    optionen = o;
}

void K_colvane::setzeDropBasis(const std::string& o)
{
    std::lock_guard<std::mutex> l(sperre);
    dropBasis = o;
}

void K_colvane::hostDatei(const std::string& name, const std::string& pfad)
{
    // The path must be allowed first, because extra checks the command against the allowed paths.
    seitenPfade.erlauben(pfad);
    extra(name, pfad);
}

void K_colvane::extra(const std::string& name, const std::string& wert)
{
    if (!seitenPfade.befehlPruefen("colvane", name, wert))
        return;
    if (name == "fit_sample" || name == "sample")
    {
        if (wert.empty()) return;
        auftragStellen({wert, {}, 0});
        ordner.ordner().markieren(0, wert);
    }
    else if (name == "fit_drop")
    {
        // The unit separator splits the file's name from its Base64 data: "kick.wav", 0x1f, "UklG"
        // becomes the name "kick.wav" and the data "UklG". A command without data is ignored,
        // since ladeOderFitte would take a request with empty data for a path on disk.
        const size_t t = wert.find('\x1f');
        if (t == std::string::npos || t + 1 >= wert.size()) return;
        auftragStellen({wert.substr(0, t), wert.substr(t + 1), 0});
    }
    else if (name == "ordner")
        ordner.ordner().befehl(wert);
    else if (name == "abwurf")
        ordner.abwurf(wert, [this](const std::string& p) { extra("sample", p); }, ".json");
    else
        motor.befehl(name, wert);
}

// Call with sperre held. It drops the waiting request and the unclaimed result, asks a running fit
// to stop, and raises the generation so that this fit's result is discarded even if it still
// finishes.
void K_colvane::abbrechen()
{
    generation.fetch_add(1);
    abbruch.store(1);
    auftrag.reset();
    ergebnis.reset();
}

void K_colvane::auftragStellen(FitAuftrag a)
{
    {
        std::lock_guard<std::mutex> l(sperre);
        // Cancelling comes first: it would otherwise erase the new request, and the request must
        // carry the raised generation to count as current.
        abbrechen();
        a.generation = generation.load();
        auftrag = std::move(a);
        motor.setzeFitStatus(1);
        // The worker starts with the first request and then serves all later ones until the
        // destructor ends it.
        if (!arbeiter.joinable()) arbeiter = std::thread([this] { arbeit(); });
    }
    signal.notify_one();
}

K_colvane::Fertig K_colvane::ladeOderFitte(const FitAuftrag& a)
{
    Fertig f;
    const juce::File basis = juce::File::getSpecialLocation(juce::File::tempDirectory);
    // A relative path is looked up in the system's temporary folder.
    juce::File datei = juce::File::isAbsolutePath(a.pfad) ? juce::File(a.pfad) : basis.getChildFile(a.pfad);
    f.name = juce::File(a.pfad).getFileNameWithoutExtension().toStdString();
    const auto endung = endungVon(a.pfad);
    KopieLoeschen kopie;
    if (!a.daten.empty())
    {
        juce::MemoryOutputStream bytes;
        std::string basis;
        {
            std::lock_guard<std::mutex> l(sperre);
            basis = dropBasis;
        }
        if (!juce::Base64::convertFromBase64(bytes, juce::StringRef(a.daten.c_str())) || bytes.getDataSize() == 0)
        {
            f.meldung = "The dropped data is not a file";
            return f;
        }
        // For dropped data a.pfad serves only as a name. The copy's path goes into kopie at once,
        // so the file outlasts the fit below and is deleted on return.
        kopie.pfad = vyxbib::abwurfDateiSchreiben(bytes.getData(), bytes.getDataSize(), a.pfad, basis);
        if (kopie.pfad.empty())
        {
            f.meldung = "The dropped file could not be stored for reading";
            return f;
        }
        datei = juce::File(kopie.pfad);
    }
    colvane::FitOptionen o;
    {
        std::lock_guard<std::mutex> l(sperre);
        // The fit works on its own copy of the options, so setzeFitOptionen can change them
        // meanwhile without touching a running fit.
        o = optionen;
    }
    o.abbruch = &abbruch;
    if (kleingeschrieben(endung) == ".json")
    {
        juce::String n(f.name);
        // The name stored by the fit file replaces the file's own name only when reading succeeds.
        if (colvane::leseFitDatei(datei, f.ergebnis, n)) f.name = n.toStdString();
    }
    else
        f.ergebnis = colvane::colvaneFit(datei, o);
    if (!f.ergebnis.gueltig) f.meldung = fehlerText(a.pfad, !a.daten.empty(), datei, f.ergebnis.grund);
    return f;
}

void K_colvane::arbeit()
{
    std::unique_lock<std::mutex> l(sperre);
    for (;;)
    {
        // Checked before the request, so a shutdown does not begin another fit. Going round again
        // after each wait also covers wake-ups without a reason.
        if (ende) return;
        if (!auftrag)
        {
            signal.wait(l);
            continue;
        }
        FitAuftrag a = std::move(*auftrag);
        auftrag.reset();
        // Cleared under the same lock that took the request: a cancellation that comes later sets
        // the flag again and is not lost.
        abbruch.store(0);
        laeuft = true;
        l.unlock();
        Fertig f = ladeOderFitte(a);
        l.lock();
        laeuft = false;
        // If a request of generation 5 is overtaken by one of generation 6, the older result is
        // dropped here and the next turn of the loop takes the newer request.
        if (generation.load() == a.generation)
        {
            ergebnis = std::move(f);
            triggerAsyncUpdate();
        }
    }
}

void K_colvane::handleAsyncUpdate()
{
    std::unique_lock<std::mutex> l(sperre);
    // abbrechen may have cleared the result between the trigger and this call.
    if (!ergebnis) return;
    Fertig f = std::move(*ergebnis);
    ergebnis.reset();
    // Read under the same lock as the result, so g is the generation that result belongs to.
    const int64_t g = generation.load();
    if (!f.ergebnis.gueltig)
    {
        motor.setzeFitStatus(3, f.meldung);
        return;
    }
    // Released before the echo, which runs the host's code: a call back into presetGewaehlt or
    // ladeZustand would otherwise block for ever on this non-recursive mutex.
    l.unlock();
    int gemeldet = 0;
    // The generation is checked before each value, so a preset chosen halfway stops the rest;
    // gemeldet then stays below paramZahl and the lattice is skipped too.
    if (parameterEcho)
        for (; gemeldet < colvane::paramZahl && generation.load() == g; ++gemeldet) parameterEcho(gemeldet, f.ergebnis.werte[gemeldet]);
    else
        // without a host the values go to the engine directly
        for (; gemeldet < colvane::paramZahl; ++gemeldet) motor.setzeParam(gemeldet, f.ergebnis.werte[gemeldet]);
    if (gemeldet < colvane::paramZahl) return;
    juce::String label = juce::String::fromUTF8(f.name.c_str()).trim().substring(0, 48);
    if (label.isEmpty()) label = "SAMPLE";
    l.lock();
    // Checked again under the lock, as a cancellation may have come after the last parameter.
    // Holding the lock through fitAnwenden keeps the check true until the lattice is set.
    if (generation.load() == g)
        motor.fitAnwenden(f.ergebnis.latticeDb, f.ergebnis.latticePin, f.ergebnis.feinHalbtoene, label.toStdString());
}

} // namespace vyxvst
