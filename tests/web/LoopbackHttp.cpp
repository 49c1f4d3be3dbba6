/*
 * Serves HTTP/1.1 on the calling thread: takes one connection, reads one request from it, lets the
 * handler write the reply to the same socket, and drops that socket before waiting for the next.
 * Requests therefore never overlap, and a handler can keep state between them without locks of its
 * own. The loop ends when the handler returns false.
 */
#include "LoopbackHttp.h"
#include <csignal>
#include <iostream>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>
#include "JsonSchreiber.h"
#include "AssetDienst.h"

namespace vyxtest::http
{

void antworte(juce::StreamingSocket& s, int code, const juce::String& mime, const void* daten, size_t groesse)
{
    juce::String kopf;
    kopf << "HTTP/1.1 " << code << (code == 200 ? " OK" : " Not Found") << "\r\n"
         << "Content-Type: " << mime << "\r\nContent-Length: " << (int) groesse
         << "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    s.write(kopf.toRawUTF8(), (int) kopf.getNumBytesAsUTF8());
    if (groesse > 0) s.write(daten, (int) groesse);
}

void antworte(juce::StreamingSocket& s, int code, const juce::String& mime, const std::string& text)
{
    antworte(s, code, mime, text.data(), text.size());
}

bool lies(juce::StreamingSocket& s, juce::String& methode, juce::String& pfad, std::string& koerper)
{
    std::string puffer;
    char block[8192];
    size_t kopfEnde = std::string::npos;
    while (kopfEnde == std::string::npos)
    {
        // The 5 seconds start anew for each piece, so a long request passes as long as no single
        // gap exceeds them.
        if (s.waitUntilReady(true, 5000) != 1) return false;
        const int n = s.read(block, sizeof block, false);
        if (n <= 0) return false;
        puffer.append(block, (size_t) n);
        kopfEnde = puffer.find("\r\n\r\n");
        if (puffer.size() > (1u << 20)) return false;
    }
    const juce::String kopf(puffer.substr(0, kopfEnde));
    const auto zeilen = juce::StringArray::fromLines(kopf);
    const auto erste = juce::StringArray::fromTokens(zeilen[0], " ", "");
    methode = erste[0];
    pfad = erste[1];
    size_t laenge = 0;
    for (auto& z : zeilen)
        if (z.startsWithIgnoreCase("content-length:")) laenge = (size_t) z.fromFirstOccurrenceOf(":", false, false).trim().getLargeIntValue();
    // A negative length becomes a huge size_t in the cast and is refused here too. Without the
    // header the length stays 0 and the loop below does not run.
    if (laenge > (64u << 20)) return false;
    // The last read may have gone past the blank line: with a length of 10 and 4 body bytes
    // already here, the loop fetches the other 6.
    koerper = puffer.substr(kopfEnde + 4);
    while (koerper.size() < laenge)
    {
        if (s.waitUntilReady(true, 5000) != 1) return false;
        const int n = s.read(block, sizeof block, false);
        if (n <= 0) return false;
        koerper.append(block, (size_t) n);
    }
    return true;
}
int bediene(const std::function<bool(juce::StreamingSocket&, const Anfrage&)>& behandle)
{
    // A browser that drops a connection mid-reply (a reload during a poll) must cost that
    // reply only, not the server: writes to a closed socket raise SIGPIPE otherwise.
    ::signal(SIGPIPE, SIG_IGN);
    // A test killed on its time limit leaves its server behind; one whose X display went
    // with it spun a core for good and slowed every test after it. It ends with its parent.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the prctl call sends no signal any more; an orphan already adopted
    // by process 1 leaves here instead.
    if (::getppid() == 1)
        return 1;
    juce::StreamingSocket lauscher;
    if (! lauscher.createListener(0, "127.0.0.1"))
    {
        std::cerr << "cannot listen on 127.0.0.1\n";
        return 1;
    }
    // Port 0 let the system choose, so the real number is known only now; endl flushes it to a
    // waiting reader.
    std::cout << "PORT " << lauscher.getBoundPort() << std::endl;
    for (bool laeuft = true; laeuft;)
    {
        std::unique_ptr<juce::StreamingSocket> s(lauscher.waitForNextConnection());
        if (s == nullptr) continue;
        Anfrage a;
        // An unreadable request gets no reply: its socket closes with s, and listening goes on.
        if (! lies(*s, a.methode, a.url, a.koerper)) continue;
        a.pfad = vyxvst::ohneAnfrage(a.url);
        laeuft = behandle(*s, a);
    }
    return 0;
}

void antworteNativ(juce::StreamingSocket& s, const Anfrage& a,
                   const std::function<juce::var(const juce::String& name, const juce::Array<juce::var>&)>& rufe)
{
    const auto name = juce::String(a.pfad).fromFirstOccurrenceOf("/__nativ/", false, false);
    const auto args = juce::JSON::parse(juce::String::fromUTF8(a.koerper.data(), (int) a.koerper.size()));
    juce::Array<juce::var> argumente;
    // A body that is no JSON array leaves the list empty; the call is still made.
    if (auto* feld = args.getArray()) argumente = *feld;
    std::string aus = "{\"ergebnis\":";
    vyxvst::json::wert(aus, vyxvst::json::brueckenSicher(rufe(name, argumente)));
    aus += '}';
    antworte(s, 200, "application/json", aus);
}

} // namespace vyxtest::http
