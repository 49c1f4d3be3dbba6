/*
 * Keeps a number of folder slots, each with a sorted list of audio files and a selected one.
 * ordnerSetzen queues a request, a worker thread walks the folder and stores the list, and a note
 * in fertige waits until the owner calls abholen, which runs the callbacks on the owner's thread.
 * Each slot has a generation number that rises with every new request or clearing, so outdated
 * walks give up. The lock sperre guards the slots and both queues, and it is released before any
 * callback runs.
 */
#include "SampleOrdner.h"

#include "AudioDatei.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace vyxbib
{

namespace
{

// One generator for the whole process, seeded once from the system; draws are serialised.
uint32_t zufall32()
{
    static std::mutex m;
    static std::mt19937 gen{ std::random_device{}() };
    std::lock_guard<std::mutex> lock(m);
    return uint32_t(gen());
}

fs::path nativ(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8(const fs::path& p)
{
    const auto u = p.u8string();
    return std::string(u.begin(), u.end());
}

std::string stem(const std::string& pfad)
{
    return utf8(nativ(pfad).stem());
}

std::string dateiName(const std::string& pfad)
{
    return utf8(nativ(pfad).filename());
}

// Decimal integer: leading blanks and a sign allowed, stops at the first other character.
int zahlFeld(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negativ = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negativ = s[i++] == '-';
    long long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
    {
        // The cap keeps further digits from overflowing; the final clamp then fits the value into
        // int, so 99999999999 becomes 2147483647. Without digits the result is 0.
        v = std::min<long long>(v * 10 + (s[i] - '0'), 1LL << 40);
        ++i;
    }
    v = negativ ? -v : v;
    return int(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// Orders by bytes with ASCII case ignored, and a path before its own extensions. The bytes are
// compared unsigned, which puts non-ASCII letters after the ASCII ones.
bool pfadVorher(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z')
            x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = (unsigned char)(y - 'A' + 'a');
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

bool SampleOrdner::pfadTragbar(const std::string& pfad)
{
    return pfad.find_first_of(std::string("\t\n\x1f", 3)) == std::string::npos;
}

SampleOrdner::SampleOrdner(int anzahlFaecher, DateiRueckruf datei, StandRueckruf standR, WeckRueckruf wecken,
                           bool striktWahl)
    : zahl(std::clamp(anzahlFaecher, 1, maxFaecher)),
      dateiRueckruf(std::move(datei)),
      standRueckruf(std::move(standR)),
      weckRueckruf(std::move(wecken)),
      strikt(striktWahl),
      generationen(new std::atomic<int32_t>[size_t(zahl)]),
      faecher(size_t(zahl))
{
    for (int i = 0; i < zahl; ++i)
        generationen[size_t(i)].store(0);
    // Started last, since the worker uses the generations and slots at once.
    arbeiter = std::thread([this] { arbeiterLauf(); });
}

SampleOrdner::~SampleOrdner()
{
    {
        std::lock_guard<std::mutex> lock(sperre);
        halt = true;
    }
    // Makes a walk in progress give up at its next entry, so the join does not wait for a large
    // folder.
    for (int i = 0; i < zahl; ++i)
        generationen[size_t(i)].fetch_add(1);
    signal.notify_all();
    if (arbeiter.joinable())
        arbeiter.join();
}

void SampleOrdner::ordnerSetzen(int fach, const std::string& ordner, const std::string& wunsch, bool melden)
{
    if (!gueltig(fach) || !pfadTragbar(ordner))
        return;
    // A wish that cannot be carried is dropped, but the folder is still scanned.
    const std::string w = pfadTragbar(wunsch) ? wunsch : std::string();
    // Raised before the request is queued: a running walk for this slot gives up, and older
    // requests still waiting are skipped.
    const int32_t g = generationen[size_t(fach)].fetch_add(1) + 1;
    {
        std::lock_guard<std::mutex> lock(sperre);
        Fach& f = faecher[size_t(fach)];
        f.sucht = true;
        f.begrenzt = false;
        // A strict slot shows the new folder at once with an empty list, and remembers the wish so
        // that a state saved during the walk contains it. Otherwise the old folder and list stay
        // usable until the new ones are ready.
        if (strikt)
        {
            f.ordner = ordner;
            if (!w.empty())
                f.aktuell = w;
            f.dateien.clear();
            f.index = -1;
        }
        anfragen.push_back({ fach, g, ordner, w, melden });
    }
    signal.notify_all();
}

void SampleOrdner::leeren(int fach)
{
    if (!gueltig(fach))
        return;
    // Without this, a walk still under way would fill the cleared slot again.
    generationen[size_t(fach)].fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(sperre);
        Fach& f = faecher[size_t(fach)];
        f.ordner.clear();
        f.aktuell.clear();
        f.dateien.clear();
        f.index = -1;
        f.sucht = false;
        f.begrenzt = false;
    }
    standMelden(fach);
}

void SampleOrdner::arbeiterLauf()
{
    for (;;)
    {
        Anfrage a;
        {
            std::unique_lock<std::mutex> lock(sperre);
            signal.wait(lock, [this] { return halt || !anfragen.empty(); });
            // Tested before the queue is touched, so requests still waiting at shutdown are
            // dropped.
            if (halt)
                return;
            a = std::move(anfragen.front());
            anfragen.erase(anfragen.begin());
        }
        auto& gen = generationen[size_t(a.fach)];
        if (gen.load() != a.generation)
            continue;
        bool begrenzt = false;
        // Walks without the lock, so state queries and commands are not held up by a slow disk.
        auto liste = ordnerLesen(a.ordner, a.fach, a.generation, begrenzt);
        if (gen.load() != a.generation)
            continue;
        {
            std::lock_guard<std::mutex> lock(sperre);
            // A newer request may have been queued while the lock was free.
            if (gen.load() != a.generation)
                continue;
            Fach& f = faecher[size_t(a.fach)];
            f.ordner = a.ordner;
            f.dateien = std::move(liste);
            f.sucht = false;
            f.begrenzt = begrenzt;
            // The first file is the default. A wish found in the list replaces it; a missing wish
            // leaves a strict slot without a selection, and aktuell goes on holding the wished
            // path.
            f.index = f.dateien.empty() ? -1 : 0;
            bool gefunden = false;
            if (!a.wunsch.empty())
            {
                const auto it = std::find(f.dateien.begin(), f.dateien.end(), a.wunsch);
                if (it != f.dateien.end())
                {
                    f.index = int32_t(it - f.dateien.begin());
                    gefunden = true;
                }
                else if (strikt)
                    f.index = -1;
            }
            if (f.index >= 0)
                f.aktuell = f.dateien[size_t(f.index)];
            fertige.push_back({ a.fach, a.melden && !(strikt && !a.wunsch.empty() && !gefunden) });
        }
        // Called without the lock, because the receiver may take a lock of its own under which it
        // asks hatFertige.
        if (weckRueckruf)
            weckRueckruf();
    }
}

// Walks the folder tree with a stack instead of recursion. The lists it returns are sorted; a
// cancelled walk returns an empty one.
std::vector<std::string> SampleOrdner::ordnerLesen(const std::string& ordner, int fach, int32_t generation,
                                                   bool& begrenzt)
{
    begrenzt = false;
    std::vector<std::string> liste;
    std::set<std::string> besucht;
    std::vector<std::string> stapel;
    // Counts each entry met in the whole tree, including hidden and non-audio ones, which limits
    // the time spent in folders with few samples.
    size_t eintraege = 0;
    const auto& gen = generationen[size_t(fach)];

    std::error_code ec;
    const auto wurzel = fs::canonical(nativ(ordner), ec);
    // The root counts as visited, so a link inside the folder that leads back to it is not
    // followed.
    besucht.insert(ec ? ordner : utf8(wurzel));
    stapel.push_back(ordner);

    while (!stapel.empty())
    {
        const std::string dir = std::move(stapel.back());
        stapel.pop_back();
        std::error_code e;
        fs::directory_iterator it(nativ(dir), fs::directory_options::skip_permission_denied, e);
        if (e)
            continue;
        // Avoids a doubled slash when the folder is "/" or was given with one at its end.
        const std::string vorsatz = !dir.empty() && dir.back() == '/' ? dir : dir + "/";
        for (; !e && it != fs::directory_iterator(); it.increment(e))
        {
            if (gen.load() != generation)
            {
                begrenzt = false;
                return {};
            }
            // Tested only when a further entry exists, so a tree that ends exactly at a limit is
            // not reported as cut short. Clearing the stack also ends the outer loop.
            if (liste.size() >= maxDateien || eintraege + 1 > maxEintraege)
            {
                begrenzt = true;
                stapel.clear();
                break;
            }
            ++eintraege;
            const std::string name = utf8(it->path().filename());
            if (name.empty() || name[0] == '.' || name == "__MACOSX")
                continue;
            std::error_code te;
            const auto st = fs::status(it->path(), te);
            if (te)
                continue;
            // Built from the folder as given and not from the canonical path, so a saved path
            // matches again when the same folder is scanned later.
            const std::string voll = vorsatz + name;
            if (fs::is_directory(st))
            {
                std::error_code ke;
                const auto kan = fs::canonical(it->path(), ke);
                if (ke)
                    continue;
                if (besucht.insert(utf8(kan)).second)
                    stapel.push_back(voll);
            }
            else if (fs::is_regular_file(st))
            {
                // A path the state text cannot carry would come back as another file.
                if (istAudioDatei(voll) && pfadTragbar(voll))
                    liste.push_back(voll);
            }
        }
    }
    // The directory order is unspecified; sorting gives the selection numbers and the step order a
    // fixed meaning.
    std::sort(liste.begin(), liste.end(), pfadVorher);
    return liste;
}

void SampleOrdner::abholen()
{
    std::vector<Fertig> liste;
    {
        std::lock_guard<std::mutex> lock(sperre);
        // Taken over in one swap, so the worker can add new notes while the callbacks run.
        liste.swap(fertige);
    }
    for (const Fertig& f : liste)
    {
        int32_t index;
        std::string kopie;
        {
            std::lock_guard<std::mutex> lock(sperre);
            const Fach& fach = faecher[size_t(f.fach)];
            // Reads the selection as it is now, which may have moved since the walk ended. If the
            // slot was cleared meanwhile, no file is delivered and only the state is reported.
            index = fach.index;
            if (f.melden && index >= 0)
                kopie = fach.dateien[size_t(index)];
        }
        if (f.melden && index >= 0 && !kopie.empty() && dateiRueckruf)
            dateiRueckruf(f.fach, kopie);
        standMelden(f.fach);
    }
}

void SampleOrdner::auswahlMelden(int fach)
{
    // The path is copied under the lock and delivered after it, as a callback that asks for the
    // state would otherwise block on the same mutex.
    std::string pfad;
    {
        std::lock_guard<std::mutex> lock(sperre);
        const Fach& f = faecher[size_t(fach)];
        if (f.index >= 0)
            pfad = f.dateien[size_t(f.index)];
    }
    if (!pfad.empty() && dateiRueckruf)
        dateiRueckruf(fach, pfad);
    standMelden(fach);
}

// Splits the text at feldTrenner into a word, a slot number and an optional value. Unknown words,
// bad slot numbers and missing fields are ignored without a report.
void SampleOrdner::befehl(const std::string& text)
{
    std::vector<std::string> felder(1);
    for (char c : text)
    {
        if (c == feldTrenner)
            felder.emplace_back();
        else
            felder.back().push_back(c);
    }
    const std::string& wort = felder[0];
    if (wort == "sync")
    {
        for (int i = 0; i < zahl; ++i)
            standMelden(i);
        return;
    }
    if (felder.size() < 2)
        return;
    const int fach = zahlFeld(felder[1]);
    if (!gueltig(fach))
        return;
    if (wort == "scan")
    {
        if (felder.size() < 3 || felder[2].empty() || !pfadTragbar(felder[2]))
            return;
        ordnerSetzen(fach, felder[2], "", true);
        standMelden(fach);
        return;
    }
    const bool step = wort == "step", rand = wort == "rand", go = wort == "go";
    if (!step && !rand && !go)
        return;
    if (go && felder.size() < 3)
        return;
    {
        std::lock_guard<std::mutex> lock(sperre);
        Fach& f = faecher[size_t(fach)];
        const int64_t n = int64_t(f.dateien.size());
        // With an empty list there is nothing to select, and the remainders by n below would
        // divide by zero.
        if (n == 0)
            return;
        const int64_t i = f.index;
        int64_t p;
        // With 5 files, a step forward from index 4 wraps to 0 and a step back from 0 to 4. A
        // random pick from index 2 adds 1 to 4 and so gives 3, 4, 0 or 1, not the same file; a
        // single file is handled apart because the divisor n - 1 would be 0. The go value counts
        // from 1 and is clamped: 0 gives index 0, and 9 gives index 4.
        if (step)
        {
            const bool zurueck = felder.size() >= 3 && zahlFeld(felder[2]) < 0;
            if (i < 0)
                p = zurueck ? n - 1 : 0;
            else
                p = zurueck ? (i + n - 1) % n : (i + 1) % n;
        }
        else if (rand)
            p = n == 1 ? 0 : (std::max<int64_t>(i, -1) + 1 + int64_t(zufall32() % uint32_t(n - 1))) % n;
        else
            p = std::min<int64_t>(std::max(zahlFeld(felder[2]), 1), n) - 1;
        f.index = int32_t(p);
        f.aktuell = f.dateien[size_t(p)];
    }
    auswahlMelden(fach);
}

std::string SampleOrdner::zustand() const
{
    std::lock_guard<std::mutex> lock(sperre);
    std::string aus;
    bool irgendeiner = false;
    for (const Fach& f : faecher)
    {
        irgendeiner = irgendeiner || !f.ordner.empty();
        // Empty slots write a line as well, because zustandSetzen tells the slots apart by line
        // position alone.
        aus += f.ordner + "\t" + f.aktuell + "\n";
    }
    return irgendeiner ? aus : std::string();
}

void SampleOrdner::zustandSetzen(const std::string& text, bool melden)
{
    size_t anfang = 0;
    // Lines beyond the last slot are ignored, and a final line without LF is still read.
    for (int k = 0; k < zahl && anfang <= text.size(); ++k)
    {
        size_t ende = text.find('\n', anfang);
        if (ende == std::string::npos)
            ende = text.size();
        const std::string zeile = text.substr(anfang, ende - anfang);
        const size_t tab = zeile.find('\t');
        // A line without a folder before the tab leaves its slot as it is; it does not clear it.
        if (tab != std::string::npos && tab > 0)
            ordnerSetzen(k, zeile.substr(0, tab), zeile.substr(tab + 1), melden);
        anfang = ende + 1;
    }
}

// The caller must hold sperre.
SampleOrdner::Stand SampleOrdner::standGesperrt(int fach) const
{
    Stand s;
    const Fach& f = faecher[size_t(fach)];
    s.anzahl = int32_t(f.dateien.size());
    // Counts from 1 for display; 0 means that nothing is selected.
    s.nummer = f.index >= 0 ? f.index + 1 : 0;
    s.sucht = f.sucht;
    s.begrenzt = f.begrenzt;
    s.ordner = f.ordner;
    if (!f.ordner.empty())
    {
        s.ordnerName = dateiName(f.ordner);
        // A path ending in a slash has no file name part, so the whole path is shown.
        if (s.ordnerName.empty())
            s.ordnerName = f.ordner;
    }
    if (f.index >= 0)
    {
        s.pfad = f.dateien[size_t(f.index)];
        s.dateiname = dateiName(s.pfad);
        s.name = stem(s.pfad);
    }
    return s;
}

SampleOrdner::Stand SampleOrdner::stand(int fach) const
{
    if (!gueltig(fach))
        return {};
    std::lock_guard<std::mutex> lock(sperre);
    return standGesperrt(fach);
}

void SampleOrdner::standMelden(int fach)
{
    if (!gueltig(fach))
        return;
    const Stand s = stand(fach);
    if (standRueckruf)
        standRueckruf(fach, s);
}

bool SampleOrdner::hatOrdner(int fach) const
{
    if (!gueltig(fach))
        return false;
    std::lock_guard<std::mutex> lock(sperre);
    return !faecher[size_t(fach)].ordner.empty();
}

bool SampleOrdner::hatFertige() const
{
    std::lock_guard<std::mutex> lock(sperre);
    return !fertige.empty();
}

// Records a file that the owner has loaded by itself: the state is reported, but the file callback
// is not called.
void SampleOrdner::markieren(int fach, const std::string& pfad)
{
    if (!gueltig(fach))
        return;
    {
        std::lock_guard<std::mutex> lock(sperre);
        Fach& f = faecher[size_t(fach)];
        if (f.ordner.empty())
            return;
        const auto it = std::find(f.dateien.begin(), f.dateien.end(), pfad);
        // A path outside the list leaves no selection, so the next step starts at the first or
        // last file. It is still kept in aktuell and thus in the saved state.
        f.index = it == f.dateien.end() ? -1 : int32_t(it - f.dateien.begin());
        f.aktuell = pfad;
    }
    standMelden(fach);
}

} // namespace vyxbib
