/*
 * Builds a sample index in one pass that lauf drives on the scan thread. The folders are walked
 * into a map sorted by canonical path, each file is compared with the previous index, and what
 * cannot be reused becomes a work list that the workers empty through a shared counter. The run's
 * data lives in a Lauf on the stack of lauf, which joins the workers before it returns. The stop
 * flag abbruch is polled in the walk and by the workers, so a stop takes effect between two steps.
 */
#include "NolmScanner.h"
#include "SampleOrdner.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace nolm
{

namespace
{

// Going through char8_t makes the path read the bytes as UTF-8, whatever the locale is.
fs::path nativ(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8(const fs::path& p)
{
    const auto u = p.u8string();
    return std::string(u.begin(), u.end());
}

// Builder threads yield to everything the user is playing.
void niedrigePrioritaet()
{
    ::setpriority(PRIO_PROCESS, 0, 10);
}

bool endetAufOgg(const std::string& p)
{
    if (p.size() < 4)
        return false;
    std::string e = p.substr(p.size() - 4);
    for (char& c : e)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return e == ".ogg";
}

} // namespace

// Links are resolved, so a file reached by several routes gets one and the same key. The path must
// exist, otherwise the result is empty.
std::string echterPfad(const std::string& pfad)
{
    std::error_code ec;
    const auto k = fs::canonical(nativ(pfad), ec);
    if (ec)
        return {};
    std::string s = utf8(k);
    return s.size() > 4095 ? std::string() : s;
}

std::optional<DateiStatus> dateiStatus(const std::string& pfad)
{
    struct stat st;
    if (::stat(pfad.c_str(), &st) != 0)
        return std::nullopt;
    DateiStatus d;
    d.art = S_ISDIR(st.st_mode) ? 1 : 2;
    d.groesse = int64_t(st.st_size);
    d.mtime = int64_t(st.st_mtim.tv_sec) * 1000000000LL + int64_t(st.st_mtim.tv_nsec);
    return d;
}

// A dot in first place does not count: ".wav" is a hidden name without an extension, while "a.WAV"
// passes.
bool hatAnalyseEndung(const std::string& name)
{
    const auto punkt = name.rfind('.');
    if (punkt == std::string::npos || punkt == 0)
        return false;
    std::string e = name.substr(punkt + 1);
    for (char& c : e)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return e == "wav" || e == "aif" || e == "aiff" || e == "flac" || e == "mp3" || e == "ogg";
}

bool scanVerfuegbar()
{
    return true;
}

// The state of one run. Once the workers have started, eintraege, arbeit and erledigt no longer
// change in length, so references into them stay valid.
struct Scanner::Lauf
{
    // Canonical path to size and modification time. The map drops duplicates and fixes the order
    // of eintraege.
    std::map<std::string, std::pair<int64_t, int64_t>> dateien;
    // Canonical folders already entered.
    std::set<std::string> besucht;
    std::vector<std::string> wurzeln;
    std::vector<Eintrag> vorige;
    std::vector<Eintrag> eintraege;
    // Position in eintraege, and position in vorige or -1 when the file has no earlier record.
    std::vector<std::pair<size_t, long>> arbeit;
    // Runs parallel to eintraege; 1 once the entry has its final result and may be written.
    std::vector<uint8_t> erledigt;
    std::atomic<int64_t> arbeitsZaehler{ 0 };
    std::atomic<int> arbeiterZahl{ 0 };
    // Guards the results in eintraege and the marks in erledigt while workers fill them and
    // indexSchreiben copies them.
    std::mutex sperre;
    std::string indexOrdner;
    std::chrono::steady_clock::time_point t0;
};

Scanner::Scanner(AnalysatorFabrik f) : fabrik(std::move(f)) {}

Scanner::~Scanner()
{
    anhalten();
}

bool Scanner::starten(const std::vector<std::string>& ordner, const std::string& indexOrdner,
                      const std::string& nolmOrdner, int threads, std::function<void()> fertig)
{
    // The exchange lets just one caller through. A run that has ended still leaves a joinable
    // thread, which must be joined before a new one is assigned, or the program terminates.
    if (laeuft_.exchange(true))
        return false;
    if (faden.joinable())
        faden.join();
    abbruch.store(false);
    fertig_ = std::move(fertig);
    gefunden_ = erledigt_ = analysiert_ = defekt_ = sekunden_ = 0;
    fehlerSetzen("");
    phase_.store(suchen);
    faden = std::thread([this, ordner, indexOrdner, nolmOrdner, threads] {
        niedrigePrioritaet();
        lauf(ordner, indexOrdner, nolmOrdner, threads);
        // Cleared before the callback, which therefore sees the run as over. The callback is on
        // the scan thread itself, so it must not call starten or anhalten: both would join their
        // own thread.
        laeuft_.store(false);
        if (fertig_)
            fertig_();
    });
    return true;
}

void Scanner::anhalten()
{
    abbruch.store(true);
    if (faden.joinable())
        faden.join();
}

std::string Scanner::fehler() const
{
    std::lock_guard<std::mutex> l(sperre);
    return fehler_;
}

void Scanner::fehlerSetzen(const std::string& text)
{
    std::lock_guard<std::mutex> l(sperre);
    fehler_ = text;
}

void Scanner::ordnerDurchlaufen(Lauf& l, const std::string& ordner)
{
    if (abbruch.load())
        return;
    const std::string c = echterPfad(ordner);
    // A folder entered before is skipped. This ends link loops and keeps overlapping sample
    // folders from being walked twice.
    if (c.empty() || !l.besucht.insert(c).second)
        return;
    // The listing is read whole and closed before descending: one open listing at a time.
    std::vector<std::string> namen;
    {
        std::error_code ec;
        fs::directory_iterator it(nativ(c), fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        {
            std::string n = utf8(it->path().filename());
            // A name with TAB, LF or 0x1F could not be carried by the state texts and commands.
            if (!n.empty() && n[0] != '.' && vyxbib::SampleOrdner::pfadTragbar(n))
                namen.push_back(std::move(n));
        }
    }
    for (const auto& name : namen)
    {
        if (abbruch.load())
            return;
        const std::string p = c + "/" + name;
        const auto st = dateiStatus(p);
        if (!st)
            continue;
        if (st->art == 1)
        {
            ordnerDurchlaufen(l, p);
            continue;
        }
        if (!hatAnalyseEndung(name))
            continue;
        std::string schluessel = echterPfad(p);
        if (schluessel.empty())
            schluessel = p;
        // Size and time are taken from the link's target. Its path is tested again because it can
        // contain characters that the link's name does not.
        const auto st2 = dateiStatus(schluessel);
        if (!st2 || !vyxbib::SampleOrdner::pfadTragbar(schluessel))
            continue;
        l.dateien[schluessel] = { st2->groesse, st2->mtime };
        // The public count moves in steps of 256 during the walk; lauf stores the exact number
        // afterwards.
        if (l.dateien.size() % 256 == 0)
            gefunden_.store(int(l.dateien.size()));
    }
}

void Scanner::lauf(const std::vector<std::string>& ordner, const std::string& indexOrdner,
                   const std::string& nolmOrdner, int threads)
{
    Lauf l;
    l.t0 = std::chrono::steady_clock::now();
    l.indexOrdner = indexOrdner;
    auto vergangen = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - l.t0).count(); };
    for (const auto& o : ordner)
    {
        if (abbruch.load())
            break;
        const auto st = dateiStatus(o);
        if (!st || st->art != 1)
            continue;
        const std::string c = echterPfad(o);
        l.wurzeln.push_back(c.empty() ? o : c);
        ordnerDurchlaufen(l, o);
    }
    gefunden_.store(int(l.dateien.size()));
    // A stop during the walk ends here without writing, since a partial file list would drop valid
    // records from the index.
    if (abbruch.load())
    {
        phase_.store(gestoppt);
        return;
    }
    if (l.dateien.empty())
    {
        fehlerSetzen("no audio files found");
        phase_.store(gescheitert);
        return;
    }
    if (!Index::vorigeLesen(indexOrdner, l.vorige) && !nolmOrdner.empty())
        Index::vorigeLesen(nolmOrdner, l.vorige);
    std::map<std::string, size_t> vorigePos;
    for (size_t k = 0; k < l.vorige.size(); ++k)
        vorigePos[l.vorige[k].pfad] = k;
    const bool ogg = true;

    for (const auto& [pfad, werte] : l.dateien)
    {
        Eintrag e{ pfad, werte.first, werte.second, {}, false };
        const auto it = vorigePos.find(pfad);
        bool wieder = false;
        if (it != vorigePos.end())
        {
            Eintrag& v = l.vorige[it->second];
            // A silent-flagged ogg record is analysed again even if the file is unchanged. The
            // size test comes first so that the flag byte is read only from a full record.
            const bool stummesOgg = ogg && !v.defekt && v.satz.size() == size_t(satzGroesseV2)
                && (v.satz[O_FLAGS] & F_STUMM) && endetAufOgg(pfad);
            if (v.groesse == e.groesse && v.mtime == e.mtime && !stummesOgg)
            {
                e.satz = v.satz;
                e.defekt = v.defekt;
                wieder = true;
                ++erledigt_;
                if (e.defekt)
                    ++defekt_;
            }
        }
        // Uses the size of eintraege before the entry is appended, which is the position the entry
        // is about to get.
        if (!wieder)
            l.arbeit.emplace_back(l.eintraege.size(), it == vorigePos.end() ? -1L : long(it->second));
        l.erledigt.push_back(wieder ? 1 : 0);
        l.eintraege.push_back(std::move(e));
    }
    phase_.store(analysieren);

    if (!l.arbeit.empty())
    {
        // At least one worker and no more than there are files: 8 threads for 3 files give 3, and
        // 0 threads give 1.
        const int n = std::max(1, std::min<int>(threads, int(l.arbeit.size())));
        // Set before the first worker starts, because each one subtracts itself at its end and the
        // loop below waits for zero.
        l.arbeiterZahl.store(n);
        std::vector<std::thread> arbeiterFaeden;
        for (int i = 0; i < n; ++i)
            arbeiterFaeden.emplace_back([this, &l] { arbeiter(l); });
        auto letzte = std::chrono::steady_clock::now();
        while (l.arbeiterZahl.load() > 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            sekunden_.store(int(vergangen()));
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - letzte).count() > zwischenIntervall
                && !abbruch.load())
            {
                indexSchreiben(l);
                letzte = std::chrono::steady_clock::now();
            }
        }
        for (auto& f : arbeiterFaeden)
            f.join();
    }
    // Read before the final write, so a stop that arrives during that write does not mark a
    // complete run as stopped.
    const bool gestopptWorden = abbruch.load();
    const bool ok = indexSchreiben(l);
    sekunden_.store(int(vergangen()));
    // A failed intermediate write is healed by a final one that succeeds.
    if (ok)
    {
        std::lock_guard<std::mutex> lock(sperre);
        if (fehler_.rfind("could not write index: ", 0) == 0)
            fehler_.clear();
    }
    // A failed write outranks a stop.
    phase_.store(!ok ? gescheitert : gestopptWorden ? gestoppt : fertig);
}

void Scanner::arbeiter(Lauf& l)
{
    niedrigePrioritaet();
    std::unique_ptr<Analysator> a = fabrik ? fabrik(abbruch) : nullptr;
    std::string grund;
    if (!a || !a->bereit(grund))
    {
        fehlerSetzen("analysis engine failed: " + grund);
        // One worker without an analyser stops the whole run. The results so far are still
        // written, and the phase ends as gestoppt if that write succeeds.
        abbruch.store(true);
    }
    else
        while (!abbruch.load())
        {
            // Each index goes to exactly one worker. The counter may run past the end of the list,
            // which is each worker's sign to leave.
            const int64_t i = l.arbeitsZaehler.fetch_add(1);
            if (i >= int64_t(l.arbeit.size()))
                break;
            Eintrag& e = l.eintraege[l.arbeit[size_t(i)].first];
            std::vector<uint8_t> satz;
            std::string f;
            const bool ok = a->datei(e.pfad, satz, f) && satz.size() == size_t(satzGroesseV2);
            // A failure during a stop counts as an interruption and not as a defective file. The
            // entry stays open, and indexSchreiben falls back to its earlier record.
            if (!ok && abbruch.load())
                break;
            {
                std::lock_guard<std::mutex> lock(l.sperre);
                if (ok)
                {
                    e.satz = std::move(satz);
                    e.defekt = false;
                }
                else
                {
                    e.satz.clear();
                    e.defekt = true;
                    ++defekt_;
                }
                l.erledigt[l.arbeit[size_t(i)].first] = 1;
            }
            ++erledigt_;
            ++analysiert_;
        }
    a.reset();
    l.arbeiterZahl.fetch_sub(1);
}

bool Scanner::indexSchreiben(Lauf& l)
{
    std::vector<Eintrag> liste;
    {
        std::lock_guard<std::mutex> lock(l.sperre);
        for (size_t i = 0; i < l.eintraege.size(); ++i)
            if (l.erledigt[i])
                liste.push_back(l.eintraege[i]);
        // Files still waiting keep their earlier record, so an interrupted run does not lose them.
        // That record carries the old size and time, so a changed file is recognised as changed
        // again in the next run.
        for (const auto& [pos, vorher] : l.arbeit)
            if (!l.erledigt[pos] && vorher >= 0)
                liste.push_back(l.vorige[size_t(vorher)]);
    }
    // An intermediate write shows as schreiben for its duration and then returns to analysieren.
    // After the final write lauf sets the closing phase.
    const int alt = phase_.exchange(schreiben);
    std::string f;
    const double sek = std::chrono::duration<double>(std::chrono::steady_clock::now() - l.t0).count();
    const bool ok = Index::schreiben(l.indexOrdner, liste, l.wurzeln, sek, f);
    if (!ok)
        fehlerSetzen("could not write index: " + f);
    if (alt == analysieren)
        phase_.store(analysieren);
    return ok;
}

} // namespace nolm
