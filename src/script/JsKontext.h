#pragma once
// One running script as native code sees it: a global context in the owner's group, the
// natives `outlet` and `__post`, four sinks for the script's output, a message log and
// the calls that drive the script's virtual clock. Used on one thread only (the one that
// runs the group); it never moves after construction (the natives carry its address),
// so owners hold it through a unique pointer.

#include "JsWert.h"
#include "jsersatz.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vyxvst
{
class JsKontext
{
public:
    // Arguments passed by rufe: page commands carry 128-value tuning tables plus their
    // command words, so the cap leaves generous room above that.
    static constexpr std::size_t maxArgumente = 256;
    // Rounds of __naechste/__lauf that laufeBis runs at most per call.
    static constexpr int maxLaufRunden = 10000;

    JsKontext(JSContextGroupRef gruppe, int kennung, int busAusgang, int midiAusgang);
    ~JsKontext();
    JsKontext(const JsKontext&) = delete;
    JsKontext& operator=(const JsKontext&) = delete;

    // Evaluates the code (ending early at a NUL among the bytes); logs and returns false
    // on a thrown value.
    bool laden(const char* code, std::size_t laenge, const char* name = nullptr);
    // Loads the embedded "shim.js" (the Max imitation every device script runs on) under
    // its own source name; false and logged when it fails.
    bool ladeShim();
    // Evaluates the code and returns its value as text ("" on a thrown value, logged).
    std::string auswerten(const char* code);
    // Runs the script's due tasks up to ms (the script's __lauf).
    void lauf(double ms);
    // Due time of the script's next task, -1 when none (the script's __naechste).
    double naechste();
    // Advances the virtual clock to zielMs as the script environment expects: run each
    // due time in turn, setting __now first. Stops after maxRunden rounds so that a task
    // rescheduling itself without delay cannot hold the caller; returns the rounds run.
    int laufeBis(double zielMs, int maxRunden = maxLaufRunden);
    // Calls a global script function with up to maxArgumente arguments.
    bool rufe(const char* name, const std::vector<JsWert>& argumente);
    void setzeZahl(const char* name, double wert);
    void melde(const std::string& text);

    JSGlobalContextRef kontext() const { return globalKontext; }
    int kennungWert() const { return kennung; }

    std::uint32_t meldungsZahl = 0;
    std::string meldungen;   // grows only while shorter than 600 characters
    std::function<void(const std::string&)> nachMeldung;
    std::function<void(const std::vector<JsWert>&)> nachBus;
    std::function<void(int, int, int)> nachMidi;
    std::function<void(const std::vector<JsWert>&)> nachEditor;

private:
    JSObjectRef globaleFunktion(const char* name);
    static JSValueRef outletRueckruf(JSContextRef ctx, JSObjectRef funktion, JSObjectRef dies, std::size_t anzahl,
                                     const JSValueRef argumente[], JSValueRef* ausnahme);
    static JSValueRef postRueckruf(JSContextRef ctx, JSObjectRef funktion, JSObjectRef dies, std::size_t anzahl,
                                   const JSValueRef argumente[], JSValueRef* ausnahme);
    void outletVerteilen(std::size_t anzahl, const JSValueRef argumente[]);
    std::vector<JsWert> wertListe(std::size_t ab, std::size_t anzahl, const JSValueRef argumente[]);
    std::string wertText(JSValueRef wert);

    int kennung;
    int busAusgang;
    int midiAusgang;
    JSGlobalContextRef globalKontext = nullptr;
    JSClassRef outletKlasse = nullptr;
    JSObjectRef naechsteFunktion = 0;
    JSObjectRef laufFunktion = 0;
    int midiZahl = 0;
    int midiBytes[3] = {0, 0, 0};
};

// The bytes of a JSStringRef as a std::string (NUL bytes inside kept).
std::string jsStringText(JSStringRef s);
} // namespace vyxvst
