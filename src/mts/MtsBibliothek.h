#pragma once
// The MTS-ESP tuning library, bound at run time. Every call is inert when the library or
// its symbol is missing, so plug-ins load and play the same without it. The library is
// never unloaded: a registered master must not lose its code under it.
#include <string>

namespace vyxvst
{

class MtsBibliothek
{
public:
    // Where the library is looked for on this platform.
    static constexpr const char* standardPfad = "/usr/local/lib/libMTS.so";

    // The process-wide library from the standard path, opened on first use.
    static MtsBibliothek& prozess();

    // Opens the library at pfad (tests bind a stand-in this way); nothing is bound when it fails.
    explicit MtsBibliothek(const std::string& pfad);

    MtsBibliothek(const MtsBibliothek&) = delete;
    MtsBibliothek& operator=(const MtsBibliothek&) = delete;

    // True when the library itself was opened.
    bool geladen() const { return griff != nullptr; }

    // ---- master side ----
    // Whether a master is registered; false when the call is missing.
    bool hatMeister() const;
    // Registers as master; true only when the call exists and was made.
    bool meisterAnmelden();
    // Deregisters; true only when the call exists and was made.
    bool meisterAbmelden();
    // Hands over the frequency of every MIDI note 0..127 in Hz.
    void notenStimmungSetzen(const double frequenzen[128]);
    // Hands over the name clients show for the tuning.
    void skalenNameSetzen(const char* name);

    // ---- client side (symbols bound at construction; queries take no lock, allocate nothing) ----
    // Registers one client; true only when the call exists and was made.
    bool klientAnmelden();
    // Deregisters one client; true only when the call exists and was made.
    bool klientAbmelden();
    // The master's retuning of MIDI note 0..127 on channel 0..15 in semitones against 12-tone
    // equal temperament at 440 Hz: its channel table when it tunes that channel on its own,
    // else its global table; 0 without a master, a table or a finite value.
    double retuningHalbtoene(int note, int kanal) const;

private:
    using Frage = bool (*)();
    using Ruf = void (*)();
    // The registration takes one pointer; the master code passes null for it.
    using Anmeldung = void (*)(void*);
    using Stimmung = void (*)(const double*);
    using Name = void (*)(const char*);
    using Tabelle = const double* (*)();
    using KanalTabelle = const double* (*)(char);
    using KanalFrage = bool (*)(char);

    void* griff = nullptr;
    Frage fHatMeister = nullptr;
    Anmeldung fAnmelden = nullptr;
    Ruf fAbmelden = nullptr;
    Stimmung fStimmung = nullptr;
    Name fName = nullptr;
    Ruf fKlientAn = nullptr;
    Ruf fKlientAb = nullptr;
    Tabelle fTabelle = nullptr;
    KanalTabelle fKanalTabelle = nullptr;
    KanalFrage fKanalNutzen = nullptr;
};

} // namespace vyxvst
