/*
 * Carries messages between connections in one process. Sending swaps the sender's id for the
 * connection's own and hands the message to verteilen, which calls each registered receiver on the
 * same thread. The receiving side drops its own messages and those addressed to others before the
 * sink runs. One mutex guards the shared list, and another in each record is held during delivery.
 */
#include "Taktfunk.h"

#include <random>

namespace taktfunk
{
namespace
{
struct IdQuelle
{
    std::mutex mutex;
    std::mt19937_64 generator;

    IdQuelle()
    {
        std::random_device geraet;
        const std::uint64_t erste = geraet();
        const std::uint64_t zweite = geraet();
        generator.seed((zweite << 32) | (erste & 0xFFFFFFFFull));
    }
};

struct Liste
{
    std::mutex mutex;
    std::vector<Empfaenger*> eintraege;
    std::vector<Empfaenger*> geschlossen;   // kept reachable until the process ends
};

// Both live until the process ends: a late delivery may still reach a receiver record.
IdQuelle& idQuelle()
{
    static auto* q = new IdQuelle;
    return *q;
}

Liste& anschlussListe()
{
    static auto* l = new Liste;
    return *l;
}

std::int64_t neueId()
{
    IdQuelle& q = idQuelle();
    std::lock_guard<std::mutex> l(q.mutex);
    const std::uint64_t z = q.generator();
    // Keeps 30 random bits and sets bit 30, so ids run from 1073741824 to 2147483647 and fit a
    // positive 32-bit integer.
    return static_cast<std::int64_t>((z & 0x3FFFFFFFull) | 0x40000000ull);
}
} // namespace

bool istTaktNachricht(const std::string& name)
{
    return name == "taktgeber" || name == "taktfrage" || name == "puls" || name == "takthoerer" ||
           name == "frage" || name == "weg" || name == "folgeweg";
}

void verteilen(const Nachricht& nachricht)
{
    // Copied so that the list is not locked while sinks run.
    std::vector<Empfaenger*> kopie;
    {
        Liste& liste = anschlussListe();
        std::lock_guard<std::mutex> l(liste.mutex);
        kopie = liste.eintraege;
    }
    for (Empfaenger* e : kopie)
    {
        // Held during the call, so a closing connection waits for it; a sink that sends would lock
        // it twice.
        std::lock_guard<std::mutex> l(e->mutex);
        if (e->ziel)
            e->ziel(nachricht);
    }
}

Anschluss::Anschluss(std::function<void(Nachricht)> sink)
    : eigeneNummer(neueId()), idText(std::to_string(eigeneNummer)), empfang(std::move(sink))
{
    // Never freed: a delivery that copied the list before this connection closed may
    // still lock the record, and then finds its target empty.
    empfaenger = new Empfaenger;
    empfaenger->ziel = [this](const Nachricht& n) { empfangen(n); };
    Liste& liste = anschlussListe();
    std::lock_guard<std::mutex> l(liste.mutex);
    liste.eintraege.push_back(empfaenger);
}

Anschluss::~Anschluss()
{
    // Sent while still registered. With three words, this one skips the addressee test in
    // empfangen.
    verteilen({"taktgeber", idText, "0"});
    verteilen({"folgeweg", idText});
    verteilen({"weg", idText});
    {
        Liste& liste = anschlussListe();
        std::lock_guard<std::mutex> l(liste.mutex);
        for (auto it = liste.eintraege.begin(); it != liste.eintraege.end(); ++it)
            if (*it == empfaenger)
            {
                liste.eintraege.erase(it);
                liste.geschlossen.push_back(empfaenger);
                break;
            }
    }
    std::lock_guard<std::mutex> l(empfaenger->mutex);
    // After this no delivery can reach the destroyed object.
    empfaenger->ziel = nullptr;
}

bool Anschluss::senden(const Nachricht& nachricht)
{
    if (nachricht.size() < 2 || !istTaktNachricht(nachricht[0]))
        return false;
    {
        std::lock_guard<std::mutex> l(idMutex);
        // Remembered so that empfangen can translate answers back.
        eigeneId = nachricht[1];
    }
    Nachricht kopie = nachricht;
    kopie[1] = idText;
    verteilen(kopie);
    return true;
}

void Anschluss::empfangen(const Nachricht& nachricht)
{
    if (nachricht.size() < 2 || !istTaktNachricht(nachricht[0]))
        return;
    if (nachricht[1] == idText)
        return;
    Nachricht kopie = nachricht;
    if (kopie[0] == "taktgeber" && kopie.size() >= 4)
    {
        // Word 3 is the addressee. If the script calls itself "7", a message for this link's
        // idText arrives with "7" there.
        if (kopie[3] != idText)
            return;
        std::string eigen;
        {
            std::lock_guard<std::mutex> l(idMutex);
            eigen = eigeneId;
        }
        // Nothing has been sent yet, so there is no id to translate to.
        if (eigen.empty())
            return;
        kopie[3] = eigen;
    }
    if (empfang)
        empfang(std::move(kopie));
}
} // namespace taktfunk
