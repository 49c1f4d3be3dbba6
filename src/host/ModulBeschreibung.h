#pragma once
// What a module tells the host about itself, once, through registriereModul: how its
// processor is made and where it differs from the generic slot. The host reads these
// fields instead of naming modules; a field left at its default means "as every module".
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Kern.h"

namespace juce
{
class AudioProcessor;
class AudioProcessorEditor;
}

namespace vyxvst
{
class VyxProcessor;

using KernFabrik = std::function<std::unique_ptr<Kern>()>;
using ProzessorFabrik = std::function<std::unique_ptr<juce::AudioProcessor>()>;
// Offset added to a program's stored value of one parameter when that program is chosen;
// 0 leaves the value as stored.
using ProgrammTrimm = std::function<float(int programm, const char* parameterId)>;
using ModulEditorFabrik = std::function<juce::AudioProcessorEditor*(VyxProcessor&)>;

// Row of a fixed slot table: the module parameter with that id appears in the slot of
// the row's position, under the row's name.
struct SlotZeile
{
    const char* id;
    const char* name;
};

// How a module's page and window take files: drops on the editor window, file contents
// the page sends, and the dialog for a fit file.
struct DateiAnnahme
{
    enum class Seite { keine, ablegen, fitDrop, wegwerfKopie };
    bool abwurf = false;           // audio files and folders dropped on the window reach the kernel
    bool dateiAlsSample = false;   // a dropped file goes as "sample", a folder stays "abwurf"
    bool satzVorAbwurf = false;    // the "satz" parameter is reported ("satzwahl") before a drop
    Seite seite = Seite::keine;    // page-sent contents: saved to the drop folder and sent as
                                   // "sample", passed on whole as "fit_drop", or (wegwerfKopie)
                                   // a private temporary copy sent as "sample" that the kernel
                                   // deletes once read
    std::string fitDialogTitel;    // title of the "fit_sample" dialog; empty: the audio dialog
};

struct ModulBeschreibung
{
    std::string kennung;                  // the catalogue id the record belongs to
    KernFabrik kernFabrik;                // kernel rows: the kernel a VyxProcessor wraps
    ProzessorFabrik prozessorFabrik;      // processor rows: the module's own processor
    ModulEditorFabrik editorFabrik;       // an editor of its own; the generic page when empty
    ProgrammTrimm programmTrimm;          // level trims applied on top of chosen programs
    std::vector<std::string> dateiArten;  // file kinds (".json") accepted beyond audio files
    DateiAnnahme dateien;                 // how drops and page-sent files reach the kernel
    bool stimmungBeiKanalBend = false;    // parameter "tuning" held at 1 during channel bend
    bool seitenketteEingang = false;      // instrument with an optional sidechain input bus
    bool echoDirekt = false;              // kernel echoes write the parameter at once
    bool ausgangBegrenzt = false;         // the kernel limits its output below full scale; the
                                          // rate conversion's ringing is limited again after it
    int leiterParameterVor = -1;          // leader parameters inserted before this kernel
                                          // parameter; -1 after the last
    std::string modRadExtra;              // name CC1 is handed to the kernel under (extra())
    bool ersterProgrammBeimStart = false; // program 0 chosen when the processor is made
    bool fremdeParameter = false;         // kernel may drive later modules' parameters
    std::vector<SlotZeile> slotTabelle;   // fixed slot table; empty: parameter order
    bool slotEchoMelden = false;          // host writes reach the module with notification
    std::string editorSeite;              // page the host editor opens for the module
    int editorBreite = 0, editorHoehe = 0; // fixed editor size; 0 when the page decides
};

// Registers a module's description; replaces an earlier one of the same id. False for an
// unknown id or a factory of the wrong form for its row. A record with neither factory
// removes the module.
bool registriereModul(ModulBeschreibung beschreibung);
// The registered description of an id; null when none is registered.
std::shared_ptr<const ModulBeschreibung> modulBeschreibung(const std::string& kennung);

} // namespace vyxvst
