#pragma once
// The engine of the chord sequencer amdrel: runs its device script (up to eight copies,
// one per track slot, in one context group) on virtual time and turns what the script
// sends into timed notes, bus words and page texts. It has no thread of its own: every
// call first runs the script work due up to the given sample time (48 kHz), then does its
// own work, then collects. Plain C++ over the script runtime, so it renders headless.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/JsWert.h"

namespace vyxquib
{

// One note (or, on a sounding channel, a bend) the script played.
struct AmdrelNotesNote
{
    int64_t zeit = 0;      // samples at 48 kHz
    int32_t status = 0;    // 0x90|ch note-on, 0x80|ch note-off, 0xE0|ch bend of a sounding voice
    int32_t daten1 = 0;    // key
    int32_t daten2 = 0;    // velocity, 0 for a note-off
    float bend = 0.0f;     // semitones: the channel's bend when the note started, or the new bend
};

// One parameter as the script's data declares it.
struct AmdrelParam
{
    std::string id, name;
    double min = 0.0, max = 1.0, start = 0.0;
    int typ = 0;   // 0 continuous; otherwise integer-valued
    std::vector<std::string> werte;
};

class Amdrel
{
public:
    // Builds the engine on track spur (0..7); the script runs once for the configuration.
    explicit Amdrel(int spur, double geraetId = 0.0);
    ~Amdrel();
    Amdrel(const Amdrel&) = delete;
    Amdrel& operator=(const Amdrel&) = delete;

    std::function<void(const AmdrelNotesNote&)> notiz;
    std::function<void(const std::vector<vyxvst::JsWert>&)> ausgabe;
    std::function<void(const std::string&)> anzeige;

    // False when no slot was free or the script is missing: every operation does nothing.
    bool istBereit() const { return bereit; }
    // Runs the script up to the sample time and collects.
    void zeit(int64_t jetzt);
    // Host stop: releases the sounding keys at once and stops playback.
    void stopp(int64_t jetzt);
    // Host play state and tempo; a start begins playback at this time.
    void transport(int64_t jetzt, bool laeuft, double tempo);
    // Note input (0x80..0x9F only).
    void midiEin(int64_t jetzt, int status, int d1, int d2);
    // Sets a script parameter by id.
    void setzeParam(int64_t jetzt, const std::string& name, double wert);
    // Loads factory or own preset n.
    void waehlePreset(int64_t jetzt, int n);
    // Calls a page command by name.
    void aufruf(int64_t jetzt, const std::string& name, const std::vector<vyxvst::JsWert>& argumente);
    // Hands a bus message to every open slot.
    void busWorte(int64_t jetzt, const std::vector<vyxvst::JsWert>& worte);

    int paramAnzahl() const;
    // Record i; an empty record out of range.
    const AmdrelParam& paramInfo(int i) const;
    int presetAnzahl() const;
    // Name of preset i; "" out of range.
    std::string presetName(int i) const;
    // Scale names of the script's library.
    const std::vector<std::string>& skalenNamen() const;
    // One line per parameter: id, TAB, value ("%.10g"), NL.
    std::string parameterText() const;
    // The script's error log (messages of the slot contexts).
    std::string meldungen() const;
    // Evaluates code in the engine's slot (tests and tools).
    std::string auswerten(const std::string& code);

    struct Impl;

private:
    void laufeBis(int64_t jetzt);
    std::unique_ptr<Impl> impl;
    int spur = 0;
    int64_t bisher = 0;
    int64_t letzteAnzeige = -1000000;
    double tempo = 120.0;
    bool laeuft = false;
    bool bereit = false;
};

} // namespace vyxquib
