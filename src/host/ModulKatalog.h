#pragma once
// The module catalogue: the fixed list of the 57 module kinds a slot can hold, and the
// registration seam through which the plug-in binds module code to the rows. The host
// library itself links no module; a row whose code was not registered cannot be
// inserted.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Kern.h"
#include "LeiterBus.h"
#include "ModulBeschreibung.h"

namespace juce
{
class AudioProcessor;
}

namespace vyxvst
{

enum class ModulArt : int32_t
{
    midiGeraet = 0,
    instrument = 1,
    effekt = 2,
};

// How a row makes its processor.
enum class FabrikForm : int32_t
{
    kern = 0,          // VyxProcessor around a kernel from a registered KernFabrik
    prozessor = 1,     // a processor of its own (sequencer devices, layered instrument)
};

struct ModulDef
{
    std::string kennung;
    std::string anzeigeName;
    ModulArt art = ModulArt::midiGeraet;
    // Makes a new, unprepared processor for one slot. Throws std::runtime_error when no
    // module code is registered for the row (check modulVerfuegbar first).
    ProzessorFabrik fabrik;
    FabrikForm form = FabrikForm::kern;
    bool istInstrument = false;   // what a kernel row hands to its VyxProcessor
    Ebene ebene = Ebene::mel;     // the layer a chain delay places the module in
    std::string listenText;       // the slot list's text for the row; empty: from anzeigeName
    bool verborgen = false;       // left out of the slot list's module chooser
};

// What a kernel row hands to a new VyxProcessor.
struct GeraetInfo
{
    KernFabrik kernFabrik;
    std::string kennung;
    std::string anzeigeName;
    bool istInstrument = true;
    // The module's registered description; null for a module without one.
    std::shared_ptr<const ModulBeschreibung> beschreibung;

    // The description's special cases; all defaults when there is none.
    const ModulBeschreibung& merkmale() const;
};

// The catalogue in table order; built on first use, once per process.
const std::vector<ModulDef>& modulListe();
// Exact, case-sensitive look-up by id; null when no row has it.
const ModulDef* findeModul(const std::string& kennung);
// Layer of a module id; mel for an id without a catalogue row.
Ebene ebeneVon(std::string_view kennung);

// Binds a kernel row (FabrikForm::kern) to a description holding only its kernel factory. False for an unknown id
// or a row of the other form. An empty function removes the binding.
bool registriereKernFabrik(const std::string& kennung, KernFabrik kernFabrik);
// Binds a processor row (FabrikForm::prozessor: the sequencer devices and the layered instrument) to
// its processor factory. False for an unknown id or a kernel row.
bool registriereProzessorFabrik(const std::string& kennung, ProzessorFabrik fabrik);
// True when the row's module code is registered in this build.
bool modulVerfuegbar(const ModulDef& def);
bool modulVerfuegbar(const std::string& kennung);

} // namespace vyxvst

namespace vyxvst
{
// Registers every module linked into the Zandrup plug-in (src/zandrup/ModulAnmeldung.cpp,
// outside the host library). Called once by the plug-in entry before the first processor.
void zandrupModuleRegistrieren();
} // namespace vyxvst
