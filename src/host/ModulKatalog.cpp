/*
 * Holds the fixed table of modules and, apart from it, the record of which ones have code behind
 * them. The first modulListe call turns the table rows into ModulDef entries, each with a factory.
 * Registration checks id and form against that list and then fills a mutex-guarded map. The
 * factories consult the map when they are called, so creating a module throws until its record is
 * registered.
 */
#include "ModulKatalog.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <juce_audio_processors/juce_audio_processors.h>
#include "VyxProcessor.h"

namespace vyxvst
{
namespace
{
struct Zeile
{
    const char* kennung;
    const char* anzeigeName;
    ModulArt art;
    FabrikForm form;
    // Set independently of art: "plekka" is a midiGeraet row with true, "shorrin" an instrument
    // row with false. Neither value can be derived from the other.
    bool istInstrument;
    Ebene ebene = Ebene::mel;
    const char* listenText = nullptr;   // slot-list text when it is not the display name
};

constexpr auto M = ModulArt::midiGeraet;
constexpr auto I = ModulArt::instrument;
constexpr auto E = ModulArt::effekt;
constexpr auto K = FabrikForm::kern;
constexpr auto P = FabrikForm::prozessor;
constexpr auto BASS = Ebene::bass;
constexpr auto HARM = Ebene::harm;
constexpr auto RHY = Ebene::rhy;
constexpr auto TEX = Ebene::tex;
constexpr auto FX = Ebene::fx;

// The catalogue in its fixed order; state chunks and editors name modules by these ids.
// The last column is the layer for chain delays; mel when left out.
constexpr Zeile zeilen[] = {
    {"vyx", "VYX", M, P, false, Ebene::mel, "quib1"},
    {"clambor", "Clambor", M, P, false},
    {"marvish", "Marvish", M, P, false},
    {"somnil", "Somnil", M, P, false},
    {"mervok", "Mervok", M, P, false},
    {"kettrin", "Kettrin", M, P, false},
    {"morvane", "Trivorn", M, P, false},
    {"dabbit", "Dabbit", M, P, false},
    {"pellis", "Pellis", M, P, false},
    {"zintra", "Zintra", M, P, false},
    {"tavrik", "Tavrik", I, K, true, RHY},
    {"mulvo", "Mulvo", I, K, true, BASS},
    {"bruntar", "Bruntar", I, K, true, BASS},
    {"sefiro", "Sefiro", I, K, true},
    {"vesk", "Vesk", I, K, true, TEX},
    {"stoquin", "Stoquin", I, K, true},
    {"parvex", "Parvex", I, K, true},
    {"quadrev", "Quadrev", I, K, true},
    {"harlune", "Harlune", I, K, true},
    {"rivolt", "Rivolt", I, K, true, TEX},
    {"dunvek", "Dunvek", I, K, true, BASS},
    {"yorvald", "Yorvald", I, K, true},
    {"scrivane", "Scrivane", I, K, true},
    {"cyrrel", "Cyrrel", I, K, true, RHY},
    {"fennik", "Fennik", E, K, false, FX},
    {"lorrow", "Lorrow", E, K, false, FX},
    {"ossiv", "Ossiv", E, K, false, FX},
    {"nebbin", "Nebbin", E, K, false, FX},
    {"striva", "Striva", E, K, false, FX},
    {"cyrrelnotes", "Cyrrel Notes", M, K, true},
    {"vandril", "Vandril", M, K, true},
    {"amdrel", "Amdrel", M, K, true},
    {"purlo", "Purlo", I, K, true, TEX},
    {"grebbin", "Grebbin", I, K, true, RHY},
    {"quellin", "Quellin", M, P, false},
    {"vurmik", "Vurmik", M, P, false},
    {"shorrin", "Shorrin", I, P, false, TEX},
    {"colvane", "Colvane", I, K, true, TEX},
    {"plekka", "Plekka", M, K, true, HARM},
    {"pyrrel", "Pyrrel", I, K, true, TEX},
    {"moffra", "Moffra", I, K, true, RHY},
    {"lucenth", "Lucenth", E, K, false, FX},
    {"teintel", "Teintel", E, K, false, FX},
    {"bondray", "Bondray", E, K, false, FX},
    {"glimmet", "Glimmet", I, K, true, TEX},
    {"caddrow", "Caddrow", I, K, true},
    {"quessa", "Quessa", I, K, true, HARM},
    {"fronwy", "Fronwy", M, K, true},
    {"kraddle", "Kraddle", M, K, true},
    {"hunvey", "Hunvey", M, K, true},
    {"tesselk", "Tesselk", M, K, true},
    {"glebra", "Glebra", M, K, true},
    {"tollup", "Tollup", M, K, true},
    {"copelle", "Copelle", M, K, true},
    {"snarrow", "Snarrow", M, K, true},
    {"harpik", "Harpik", M, K, true},
    {"vintrel", "Vintrel", M, K, true},
};
// Adding or removing a row stops the build until the count here is changed too, which catches an
// accidental edit.
static_assert(std::size(zeilen) == 57);

// Registered module code, filled by the plug-in (or a test) before modules are made.
struct Register
{
    // Guards module. The records are shared and const, so a caller can go on using the one it
    // fetched after the map entry is replaced or erased.
    std::mutex sperre;
    std::map<std::string, std::shared_ptr<const ModulBeschreibung>> module;
};

Register& registerInstanz()
{
    static Register r;
    return r;
}


// Rows the module chooser does not offer: they reach a slot only through a saved state.
constexpr const char* verborgeneZeilen[] = {"amdrel", "vesk", "cyrrelnotes"};

bool istVerborgen(const char* kennung)
{
    for (const char* v : verborgeneZeilen)
        if (std::string_view(v) == kennung)
            return true;
    return false;
}

[[noreturn]] void nichtVerfuegbar(const std::string& kennung)
{
    throw std::runtime_error("module not available in this build: " + kennung);
}

std::vector<ModulDef> baueListe()
{
    std::vector<ModulDef> liste;
    liste.reserve(std::size(zeilen));
    for (const auto& z : zeilen)
    {
        ModulDef d;
        d.kennung = z.kennung;
        d.anzeigeName = z.anzeigeName;
        d.art = z.art;
        d.form = z.form;
        d.istInstrument = z.istInstrument;
        d.ebene = z.ebene;
        if (z.listenText != nullptr)
            d.listenText = z.listenText;
        d.verborgen = istVerborgen(z.kennung);
        if (z.form == FabrikForm::kern)
        {
            // Id, name and flag are captured by value, so the factory does not depend on d, which
            // is moved away below. The record is looked up at call time: the list may be built
            // before anything is registered, and a later replacement takes effect for the next
            // processor made.
            d.fabrik = [kennung = d.kennung, name = d.anzeigeName, inst = z.istInstrument]()
                -> std::unique_ptr<juce::AudioProcessor>
            {
                auto b = modulBeschreibung(kennung);
                if (!b || !b->kernFabrik)
                    nichtVerfuegbar(kennung);
                GeraetInfo info;
                info.kernFabrik = b->kernFabrik;
                info.kennung = kennung;
                info.anzeigeName = name;
                info.istInstrument = inst;
                info.beschreibung = b;
                return std::make_unique<VyxProcessor>(info);
            };
        }
        else
        {
            d.fabrik = [kennung = d.kennung]() -> std::unique_ptr<juce::AudioProcessor>
            {
                auto b = modulBeschreibung(kennung);
                if (!b || !b->prozessorFabrik)
                    nichtVerfuegbar(kennung);
                auto p = b->prozessorFabrik();
                if (!p)
                    throw std::runtime_error("module factory returned nothing: " + kennung);
                return p;
            };
        }
        liste.push_back(std::move(d));
    }
    return liste;
}
} // namespace

const std::vector<ModulDef>& modulListe()
{
    // A throwing build leaves the static uninitialised, so the next call starts again.
    static const std::vector<ModulDef> liste = baueListe();
    return liste;
}

// The pointer leads into the static list, which does not change once built, so it can be kept. An
// unknown id gives null; the match is exact, including case.
const ModulDef* findeModul(const std::string& kennung)
{
    for (const auto& d : modulListe())
        if (d.kennung == kennung)
            return &d;
    return nullptr;
}

// Searches the constexpr table directly, without building the list. An unknown id gives mel, the
// same answer as a row that leaves its layer out.
Ebene ebeneVon(std::string_view kennung)
{
    for (const auto& z : zeilen)
        if (kennung == z.kennung)
            return z.ebene;
    return Ebene::mel;
}

const ModulBeschreibung& GeraetInfo::merkmale() const
{
    // A default record shared by every info without a description, so the returned reference does
    // not point to a temporary.
    static const ModulBeschreibung keine;
    return beschreibung ? *beschreibung : keine;
}

bool registriereModul(ModulBeschreibung beschreibung)
{
    const auto* d = findeModul(beschreibung.kennung);
    if (!d)
        return false;
    const bool kern = d->form == FabrikForm::kern;
    // A factory of the other form is refused even when the right one is set too: "tavrik" is a
    // kernel row, so a prozessorFabrik gives false and leaves an earlier record in place.
    if ((kern && beschreibung.prozessorFabrik) || (!kern && beschreibung.kernFabrik))
        return false;
    auto& r = registerInstanz();
    std::lock_guard<std::mutex> l(r.sperre);
    // Without a factory the entry goes, and the result is true even if there was none. The key
    // comes from the catalogue row because the assignment evaluates its right side first (C++17),
    // which has already moved the record's own id away.
    if (!beschreibung.kernFabrik && !beschreibung.prozessorFabrik)
        r.module.erase(d->kennung);
    else
        r.module[d->kennung] = std::make_shared<const ModulBeschreibung>(std::move(beschreibung));
    return true;
}

std::shared_ptr<const ModulBeschreibung> modulBeschreibung(const std::string& kennung)
{
    auto& r = registerInstanz();
    std::lock_guard<std::mutex> l(r.sperre);
    auto it = r.module.find(kennung);
    return it == r.module.end() ? nullptr : it->second;
}

bool registriereKernFabrik(const std::string& kennung, KernFabrik kernFabrik)
{
    const auto* d = findeModul(kennung);
    // The form is checked here as well: an empty kernFabrik would pass the check in
    // registriereModul, which would then remove a processor row's record.
    if (!d || d->form != FabrikForm::kern)
        return false;
    // The other fields stay at their defaults, so this replaces an earlier, fuller record with a
    // plain one.
    ModulBeschreibung b;
    b.kennung = kennung;
    b.kernFabrik = std::move(kernFabrik);
    return registriereModul(std::move(b));
}

bool registriereProzessorFabrik(const std::string& kennung, ProzessorFabrik fabrik)
{
    const auto* d = findeModul(kennung);
    if (!d || d->form != FabrikForm::prozessor)
        return false;
    ModulBeschreibung b;
    b.kennung = kennung;
    b.prozessorFabrik = std::move(fabrik);
    return registriereModul(std::move(b));
}

bool modulVerfuegbar(const ModulDef& def)
{
    // Tells whether a record is registered at this moment; registriereModul stores none without a
    // factory of the row's form.
    return modulBeschreibung(def.kennung) != nullptr;
}

bool modulVerfuegbar(const std::string& kennung)
{
    const auto* d = findeModul(kennung);
    return d != nullptr && modulVerfuegbar(*d);
}

} // namespace vyxvst
