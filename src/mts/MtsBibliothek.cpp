#include "MtsBibliothek.h"

#include <dlfcn.h>

namespace vyxvst
{

namespace
{

template <typename F>
F binden(void* griff, const char* name)
{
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

} // namespace vyxvst
