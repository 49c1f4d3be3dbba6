/*
 * Connects one folder slot to a loader that must run away from the caller's thread. The slot's
 * worker walks a folder and wakes this object's thread, which fetches the result through abholen
 * and so calls the loader there. Selections made by commands on the slot call the loader directly
 * on the commanding thread. The other methods join the slot's state to the owner's text and JSON.
 */
#include "OrdnerFaden.h"

#include "AudioDatei.h"
#include "modul/JsonText.h"

#include <chrono>
#include <filesystem>

namespace vyxbib
{

OrdnerFaden::OrdnerFaden(Laden l)
    : laden(std::move(l)),
      slot(
          1,
          [this](int32_t, const std::string& pfad) {
              if (laden)
                  laden(pfad);
          },
          [](int32_t, const SampleOrdner::Stand&) {},
          [this] {
              // Taking the lock before notifying keeps a wake-up between check and wait from being lost.
              { std::lock_guard<std::mutex> l(sperre); }
              signal.notify_all();
          },
          true)
{
    // Started last, when the lock, the signal and the slot it uses are all built.
    faden = std::thread([this] { lauf(); });
}

OrdnerFaden::~OrdnerFaden() { anhalten(); }

void OrdnerFaden::lauf()
{
    for (;;)
    {
        std::unique_lock<std::mutex> l(sperre);
        const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        // The condition takes the slot's lock while sperre is held. That cannot deadlock, because
        // the slot calls the wake-up after releasing its own lock.
        signal.wait_until(l, frist, [this] { return halt || slot.hatFertige(); });
        if (halt)
            return;
        // Released before the loader runs, so a long load does not block anhalten from setting
        // halt, and the loader may even call anhalten itself.
        l.unlock();
        slot.abholen();
    }
}

void OrdnerFaden::anhalten()
{
    {
        std::lock_guard<std::mutex> l(sperre);
        halt = true;
    }
    signal.notify_all();
    // A thread cannot join itself. Called from the loader, this only sets the flag, and the
    // destructor joins later.
    if (faden.joinable() && faden.get_id() != std::this_thread::get_id())
        faden.join();
}

void OrdnerFaden::abwurf(const std::string& pfad, const Laden& l, const std::string& endung)
{
    if (pfad.empty())
        return;
    std::error_code fehler;
    if (std::filesystem::is_directory(std::filesystem::path(pfad), fehler))
    {
        slot.befehl(std::string("scan") + SampleOrdner::feldTrenner + "0" + SampleOrdner::feldTrenner + pfad);
        return;
    }
    std::string ext = std::filesystem::path(pfad).extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // The extension includes its dot, and only ext is lower-cased, so endung has to look like
    // ".abc".
    if ((istAudioDatei(pfad) || (!endung.empty() && endung == ext)) && l)
        l(pfad);
}

std::string OrdnerFaden::zustand() const
{
    const std::string z = slot.zustand();
    return z.empty() ? std::string() : "\x1e" + z;
}

std::string OrdnerFaden::zustandSetzen(const std::string& text)
{
    // The first 0x1E splits the text, so the owner's part must not contain one. Without it there
    // is no folder, and one left from before is cleared.
    const auto p = text.find('\x1e');
    if (p == std::string::npos)
    {
        if (slot.hatOrdner(0))
            slot.leeren(0);
        return text;
    }
    const std::string rest = text.substr(p + 1);
    if (!rest.empty() && rest.find('\t') != std::string::npos)
        slot.zustandSetzen(rest, false);
    else if (slot.hatOrdner(0))
        slot.leeren(0);
    return text.substr(0, p);
}

std::string OrdnerFaden::json() const
{
    if (!slot.hatOrdner(0))
        return {};
    const SampleOrdner::Stand s = slot.stand(0);
    std::string j = ",\"od\":{\"pos\":" + std::to_string(s.nummer) + ",\"n\":" + std::to_string(s.anzahl)
                    + ",\"su\":" + (s.sucht ? "1" : "0");
    if (s.begrenzt)
        j += ",\"bg\":1";
    j += ",\"nm\":\"" + jsonText(s.name) + "\",\"dir\":\"" + jsonText(s.ordnerName) + "\"}";
    return j;
}

std::string OrdnerFaden::jsonEinfuegen(std::string j) const
{
    const std::string teil = json();
    if (teil.empty() || j.empty() || j.back() != '}')
        return j;
    // An empty object takes the members without their leading comma: {} becomes {"od":...}, while
    // {"a":1} becomes {"a":1,"od":...}.
    const bool leer = j.size() <= 2;
    j.pop_back();
    j += leer ? teil.substr(1) : teil;
    j += '}';
    return j;
}

std::string jsonText(const std::string& s)
{
    std::string zeile = s;
    for (char& c : zeile)
        if ((unsigned char) c < 0x20)
            c = ' ';
    std::string a;
    a.reserve(s.size());
    vyxquib::json::inhalt(a, zeile);
    return a;
}

} // namespace vyxbib
