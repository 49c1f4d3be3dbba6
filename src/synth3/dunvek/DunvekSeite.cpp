// The kernel's page interface (status JSON, commands, queries) and the user library's
// file worker.
#include <algorithm>
#include <cstdio>

#include "DunvekBibliothek.h"
#include "K_dunvek.h"
#include "modul/JsonText.h"

namespace vyxvst
{
namespace
{
// The script functions a page may call through "fn"; extra() ignores other names. A new page
// command needs an entry here as well as a function in the script.
const char* const erlaubteFunktionen[] = {"folge_schieben", "folge_umkehren", "nwuerfeln", "rwuerfeln", "rueckgaengig", "wieder",
                                          "tasten", "neuwurf", "waehle", "klangwurf", "panik"};

// Reads an integer from the start of the text and ignores the rest: " -12abc" gives -12, while
// empty text or "abc" gives 0.
int fuehrendeZahl(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool minus = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        minus = s[i++] == '-';
    long long v = 0;
    // Stops taking digits at 100000000, so the largest result is 999999999 and the cast to int
    // cannot overflow.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000)
        v = v * 10 + (s[i++] - '0');
    return static_cast<int>(minus ? -v : v);
}
} // namespace

// Joins the script's page state and the library JSON into one object. The two texts are copied
// under their own locks one after the other, never with both held.
std::string K_dunvek::anzeigeJson()
{
    std::string stand, bib;
    {
        std::lock_guard<std::mutex> l(kernMutex);
        stand = anzeigeText;
    }
    {
        std::lock_guard<std::mutex> l(dateiMutex);
        bib = bibliothekJson;
    }
    if (stand.empty())
        stand = "{}";
    // Without a closing brace there is nowhere to insert the library, so the text goes out as it
    // is.
    if (stand.back() != '}')
        return stand;
    stand.pop_back();
    // A comma is due only if the object had content: "{}" has become "{" and gets none, {"a":1}
    // gets one.
    if (stand.size() + 1 >= 3)
        stand += ',';
    return stand + "\"user\":" + bib + "}";
}

// Takes one named command from the page and turns it into a flag, a script command or a library
// job; unknown names do nothing.
void K_dunvek::extra(const std::string& name, const std::string& wert)
{
    if (name == "log")
        logAn.store(wert == "1");
    else if (name == "fn")
    {
        const size_t leer = wert.find(' ');
        const std::string f = wert.substr(0, leer);
        if (std::find_if(std::begin(erlaubteFunktionen), std::end(erlaubteFunktionen), [&](const char* e) { return f == e; }) ==
            std::end(erlaubteFunktionen))
            return;
        SkriptBefehl b;
        b.art = Aufruf;
        b.funktion = f;
        // All after the first space is a single argument, further spaces included: "f 1 2" passes
        // "1 2".
        if (leer != std::string::npos)
            b.worte.push_back(wert.substr(leer + 1));
        std::lock_guard<std::mutex> tor(zustellMutex);
        if (!abbau)
            befehlSchicken(std::move(b));
    }
    else if (name == "pwahl")
    {
        SkriptBefehl b;
        b.art = PresetWahl;
        b.anzahl = fuehrendeZahl(wert);
        befehlSchicken(std::move(b));
    }
    else if (name == "ufav")
        dateiAuftragSchicken({"ufav", "", "", wert});
    else if (name == "ulist")
        dateiAuftragSchicken({"ulist", "", "", ""});
    else if (name == "usave" || name == "udel")
    {
        // The value is folder, name and content parted by tabs. Only the first two tabs split, so
        // the content may hold more. Without a second tab the content is empty; without a first
        // the command is ignored.
        const size_t t1 = wert.find('\t');
        if (t1 == std::string::npos)
            return;
        const size_t t2 = wert.find('\t', t1 + 1);
        const std::string ordner = wert.substr(0, t1);
        const std::string n = t2 == std::string::npos ? wert.substr(t1 + 1) : wert.substr(t1 + 1, t2 - t1 - 1);
        const std::string inhalt = t2 == std::string::npos ? std::string() : wert.substr(t2 + 1);
        dateiAuftragSchicken({name, ordner, n, inhalt});
    }
}

// 0 gives the page state, 1 the note log as JSON rows, and other numbers an empty string. Reading
// the log also empties it, so two readers would each get a part.
std::string K_dunvek::abfrage(int art)
{
    if (art == 0)
        return anzeigeJson();
    if (art != 1)
        return {};
    // Copy out under the lock, format without it: the audio thread's try-lock fails only
    // for the length of a copy.
    std::vector<ProtokollEintrag> kopie;
    {
        std::lock_guard<std::mutex> l(logMutex);
        kopie.assign(notenProtokoll.begin(), notenProtokoll.begin() + protokollZahl);
        // Reset under the same lock as the copy, so a note logged in between is neither lost nor
        // told twice.
        protokollZahl = 0;
    }
    std::string s = "[";
    for (size_t i = 0; i < kopie.size(); ++i)
    {
        const ProtokollEintrag& e = kopie[i];
        s += i ? ",[" : "[";
        vyxquib::json::fest(s, e.zeit, 0);
        for (double v : {e.typ, e.note, e.staerke, e.kanal})
        {
            s += ',';
            vyxquib::json::fest(s, v, 0);
        }
        s += ',';
        vyxquib::json::fest(s, e.bend, 5);
        s += ']';
    }
    return s + "]";
}

// At dateiGrenze waiting jobs a further one is dropped silently.
void K_dunvek::dateiAuftragSchicken(std::array<std::string, 4> auftrag)
{
    {
        std::lock_guard<std::mutex> l(dateiMutex);
        if (dateiAuftraege.size() < dateiGrenze)
            dateiAuftraege.push_back(std::move(auftrag));
    }
    dateiCv.notify_one();
}

// Body of the library thread: reads the library once, then runs jobs in order and reads it again
// after each, so the page sees the new state together with the job's status.
void K_dunvek::dateiArbeit()
{
    const std::string wurzel = dunvekbib::userWurzel();
    const std::string aus = wurzel.empty() ? "User library off: no home folder is known." : "";
    auto lesen = [&](const std::string& status) {
        std::string j;
        // An exception leaving a thread's function would end the program, so a failed read becomes
        // an empty object.
        try
        {
            j = dunvekbib::bibliothekLesen(wurzel, status);
        }
        catch (...)
        {
            j = "{}";
        }
        std::lock_guard<std::mutex> l(dateiMutex);
        bibliothekJson = std::move(j);
    };
    lesen(aus);
    for (;;)
    {
        std::array<std::string, 4> a;
        {
            std::unique_lock<std::mutex> l(dateiMutex);
            dateiCv.wait(l, [&] { return dateiBeenden || !dateiAuftraege.empty(); });
            // Leaves only with the queue empty, so jobs accepted before the end are still carried
            // out.
            if (dateiAuftraege.empty())
                return;
            a = std::move(dateiAuftraege.front());
            dateiAuftraege.pop_front();
        }
        std::string status;
        try
        {
            status = dunvekbib::auftragAusfuehren(wurzel, a[0], a[1], a[2], a[3]);
        }
        catch (...)
        {
            status = "Library job failed.";
        }
        lesen(status.empty() ? aus : status);
    }
}

} // namespace vyxvst
