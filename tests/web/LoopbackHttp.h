#pragma once
// The small HTTP/1.1 side of the loopback test servers: one request per connection.
#include <juce_core/juce_core.h>
#include <functional>
#include <string>

namespace vyxtest::http
{

// Writes a complete response with its length and closes the exchange.
void antworte(juce::StreamingSocket& s, int code, const juce::String& mime, const void* daten, size_t groesse);
void antworte(juce::StreamingSocket& s, int code, const juce::String& mime, const std::string& text);

// Reads one request: method, path, body. False on a broken or oversized request.
bool lies(juce::StreamingSocket& s, juce::String& methode, juce::String& pfad, std::string& koerper);

struct Anfrage
{
    juce::String methode, url;
    std::string pfad;   // the url without its query
    std::string koerper;
};

// Listens on a free loopback port, prints "PORT <n>" and hands every request to the
// handler until it answers false; the exit code of the server.
int bediene(const std::function<bool(juce::StreamingSocket&, const Anfrage&)>& behandle);

// Answers a native call: the body is the JSON array of arguments, the reply goes back
// as {"ergebnis": reply}, made safe for the browser bridge.
void antworteNativ(juce::StreamingSocket& s, const Anfrage& a,
                   const std::function<juce::var(const juce::String& name, const juce::Array<juce::var>&)>& rufe);

} // namespace vyxtest::http
