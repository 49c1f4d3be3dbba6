#pragma once
// taktfunk: the in-process message link between script-driven parts of different plug-in
// instances. A message sent through one connection reaches every other connection in the
// process at once, on the sender's thread. Word 0 is the name, word 1 the sender's id,
// which the link replaces by the connection's own process-unique id.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace taktfunk
{
using Nachricht = std::vector<std::string>;

struct Empfaenger
{
    std::mutex mutex;
    std::function<void(const Nachricht&)> ziel;   // empty once its connection closed
};

// True exactly for the seven names the link carries.
bool istTaktNachricht(const std::string& name);

class Anschluss
{
public:
    // The sink must only take the message over (queue it, wake its thread) and return;
    // it runs on the sender's thread and must not send through the link itself.
    explicit Anschluss(std::function<void(Nachricht)> empfang);
    ~Anschluss();
    Anschluss(const Anschluss&) = delete;
    Anschluss& operator=(const Anschluss&) = delete;

    // False, and nothing sent, for fewer than two words or a name the link does not carry.
    bool senden(const Nachricht& nachricht);

    std::int64_t id() const { return eigeneNummer; }

private:
    void empfangen(const Nachricht& nachricht);

    std::int64_t eigeneNummer;
    std::string idText;
    Empfaenger* empfaenger = nullptr;
    std::function<void(Nachricht)> empfang;
    std::mutex idMutex;
    std::string eigeneId;
};

// Delivers one message to every registered receiver, in registration order.
void verteilen(const Nachricht& nachricht);
} // namespace taktfunk
