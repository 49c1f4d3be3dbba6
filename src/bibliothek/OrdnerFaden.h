#pragma once
// One current folder for a kernel that plays one sample at a time: a single strict folder
// slot whose finished walks are delivered on a thread of its own, so the kernel's loader
// receives each chosen file without the message thread ever decoding. Also the folder's
// share of the owner's state text and status JSON.
#include "SampleOrdner.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vyxbib
{

class OrdnerFaden
{
public:
    using Laden = std::function<void(const std::string& pfad)>;

    // laden receives every file the folder slot selects, on this object's thread; may be empty.
    explicit OrdnerFaden(Laden laden);
    // Stops the thread if the owner has not; the folder slot stops its own worker.
    ~OrdnerFaden();
    OrdnerFaden(const OrdnerFaden&) = delete;
    OrdnerFaden& operator=(const OrdnerFaden&) = delete;

    // A path dropped on the page: a folder is scanned into the slot, an audio file (or one
    // whose lower-cased extension equals endung, when given) goes to the laden passed here.
    void abwurf(const std::string& pfad, const Laden& laden, const std::string& endung);
    // The folder's part of the owner's state text: "" or 0x1E followed by the folder line.
    std::string zustand() const;
    // Restores the folder from a whole owner text (without delivering a file) and returns the owner's part.
    std::string zustandSetzen(const std::string& text);
    // The folder's members of the owner's status JSON, starting with a comma; "" without a folder.
    std::string json() const;
    // Inserts json() before the closing brace of an owner's finished JSON object.
    std::string jsonEinfuegen(std::string json) const;
    // Stops and joins the thread; harmless twice and from the thread itself.
    void anhalten();

    // The folder slot (slot 0), for page commands and other slot operations.
    SampleOrdner& ordner() { return slot; }

private:
    void lauf();

    Laden laden;
    std::mutex sperre;
    std::condition_variable signal;
    bool halt = false;
    SampleOrdner slot;
    std::thread faden;
};

// A text as it stands inside JSON quotes, through the kit's writer (bytes that are no UTF-8
// become U+FFFD); bytes below 0x20 become a blank, as the page's one-line labels show them.
std::string jsonText(const std::string& s);

} // namespace vyxbib
