/*
 * Opens the tuning library with dlopen and turns its C entry points into function pointers, looked
 * up once in the constructor. The other methods test their pointer before calling through it, so a
 * failed open or a lacking symbol ends in false, 0 or no effect. retuningHalbtoene combines
 * several of them: it asks for a master, picks a table and converts a frequency from it to a
 * semitone offset.
 */
#include "MtsBibliothek.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>

namespace vyxvst
{

namespace
{

template <typename F>
F binden(void* griff, const char* name)
{
    // dlsym with a null handle searches the default scope on Linux and could bind a like-named
    // function from elsewhere in the process.
    return griff != nullptr ? reinterpret_cast<F>(dlsym(griff, name)) : nullptr;
}

} // namespace

MtsBibliothek& MtsBibliothek::prozess()
{
    static MtsBibliothek bibliothek(standardPfad);
    return bibliothek;
}

MtsBibliothek::MtsBibliothek(const std::string& pfad)
{
    // An absolute path only: a bare name would make the loader search the library path.
    if (pfad.empty() || pfad.front() != '/')
        return;
    griff = dlopen(pfad.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Each symbol on its own: an older library that lacks one still serves the others.
    fHatMeister = binden<Frage>(griff, "MTS_HasMaster");
    fAnmelden = binden<Anmeldung>(griff, "MTS_RegisterMaster");
    fAbmelden = binden<Ruf>(griff, "MTS_DeregisterMaster");
    fStimmung = binden<Stimmung>(griff, "MTS_SetNoteTunings");
    fName = binden<Name>(griff, "MTS_SetScaleName");
    fKlientAn = binden<Ruf>(griff, "MTS_RegisterClient");
    fKlientAb = binden<Ruf>(griff, "MTS_DeregisterClient");
    fTabelle = binden<Tabelle>(griff, "MTS_GetTuningTable");
    fKanalTabelle = binden<KanalTabelle>(griff, "MTS_GetMultiChannelTuningTable");
    fKanalNutzen = binden<KanalFrage>(griff, "MTS_UseMultiChannelTuning");
}

bool MtsBibliothek::hatMeister() const
{
    return fHatMeister != nullptr && fHatMeister();
}

bool MtsBibliothek::meisterAnmelden()
{
    if (fAnmelden == nullptr)
        return false;
    fAnmelden(nullptr);
    return true;
}

bool MtsBibliothek::meisterAbmelden()
{
    if (fAbmelden == nullptr)
        return false;
    fAbmelden();
    return true;
}

void MtsBibliothek::notenStimmungSetzen(const double frequenzen[128])
{
    if (fStimmung != nullptr)
        fStimmung(frequenzen);
}

void MtsBibliothek::skalenNameSetzen(const char* name)
{
    if (fName != nullptr)
        fName(name);
}

bool MtsBibliothek::klientAnmelden()
{
    if (fKlientAn == nullptr)
        return false;
    fKlientAn();
    return true;
}

bool MtsBibliothek::klientAbmelden()
{
    if (fKlientAb == nullptr)
        return false;
    fKlientAb();
    return true;
}

double MtsBibliothek::retuningHalbtoene(int note, int kanal) const
{
    if (!hatMeister())
        return 0.0;
    note = std::clamp(note, 0, 127);
    const char k = (char) (kanal & 15);
    const double* tafel = nullptr;
    // The channel's own table counts only if the library says this channel uses one; a null result
    // leaves the choice to the global table below.
    if (fKanalNutzen != nullptr && fKanalTabelle != nullptr && fKanalNutzen(k))
        tafel = fKanalTabelle(k);
    if (tafel == nullptr && fTabelle != nullptr)
        tafel = fTabelle();
    if (tafel == nullptr)
        return 0.0;
    const double hz = tafel[note];
    if (!std::isfinite(hz) || hz <= 0.0)
        return 0.0;
    // Distance of hz from A4 minus the note's equal-tempered distance: note 69 at 432 Hz gives 12
    // * log2(432 / 440) - 0, about -0.318 semitones.
    const double r = 12.0 * std::log2(hz / 440.0) - (note - 69);
    return std::isfinite(r) ? r : 0.0;
}

} // namespace vyxvst
