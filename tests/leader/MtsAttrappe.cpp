// A stand-in for the MTS-ESP library: it records what a master hands over and serves it
// back to clients (global and per-channel tables) the way the library does, counting the
// clients' registrations. Built once complete and once without
// the registration call, to show that a missing symbol makes only its own call inert.
#include <cstring>

#define AUSSEN extern "C" __attribute__((visibility("default")))

namespace
{
bool fremderMeister = false;
bool registriert = false;
int anmeldungen = 0, abmeldungen = 0, sendungen = 0;
int anmeldungenMitZeiger = 0;
double frequenzen[128] {};
char name[64] {};
int klienten = 0, klientAnmeldungen = 0, klientAbmeldungen = 0;
bool kanalEigen[16] {};
double kanalTafel[16][128] {};
} // namespace

AUSSEN bool MTS_HasMaster() { return fremderMeister || registriert; }
#ifndef ATTRAPPE_OHNE_ANMELDUNG
// The library's call takes one pointer, which a master passes as null; anything else is
// a caller that bound the call wrongly, and the stand-in does not register it.
AUSSEN void MTS_RegisterMaster(void* zeiger)
{
    if (zeiger != nullptr)
    {
        ++anmeldungenMitZeiger;
        return;
    }
    registriert = true;
    ++anmeldungen;
}
#endif
AUSSEN void MTS_DeregisterMaster()
{
    registriert = false;
    ++abmeldungen;
}
AUSSEN void MTS_SetNoteTunings(const double* f)
{
    std::memcpy(frequenzen, f, sizeof frequenzen);
    ++sendungen;
}
AUSSEN void MTS_SetScaleName(const char* n)
{
    std::strncpy(name, n, sizeof name - 1);
}

// ---- client calls ----
AUSSEN void MTS_RegisterClient()
{
    ++klienten;
    ++klientAnmeldungen;
}
AUSSEN void MTS_DeregisterClient()
{
    if (klienten > 0) --klienten;
    ++klientAbmeldungen;
}
AUSSEN const double* MTS_GetTuningTable() { return frequenzen; }
AUSSEN bool MTS_UseMultiChannelTuning(char k) { return k >= 0 && k < 16 && kanalEigen[(int) k]; }
AUSSEN const double* MTS_GetMultiChannelTuningTable(char k) { return k >= 0 && k < 16 ? kanalTafel[(int) k] : frequenzen; }

// ---- what a client or the test sees ----
AUSSEN void attrappe_zuruecksetzen()
{
    fremderMeister = registriert = false;
    anmeldungen = abmeldungen = sendungen = anmeldungenMitZeiger = 0;
    std::memset(frequenzen, 0, sizeof frequenzen);
    name[0] = 0;
    klienten = klientAnmeldungen = klientAbmeldungen = 0;
    std::memset(kanalEigen, 0, sizeof kanalEigen);
    std::memset(kanalTafel, 0, sizeof kanalTafel);
}
// Another master's global table.
AUSSEN void attrappe_fremdeStimmung(const double* f) { std::memcpy(frequenzen, f, sizeof frequenzen); }
// A table of the master's own for channel k; null ends it.
AUSSEN void attrappe_kanalStimmung(int k, const double* f)
{
    if (k < 0 || k >= 16) return;
    kanalEigen[k] = f != nullptr;
    if (f != nullptr) std::memcpy(kanalTafel[k], f, sizeof kanalTafel[k]);
}
AUSSEN int attrappe_klienten() { return klienten; }
AUSSEN int attrappe_klientAnmeldungen() { return klientAnmeldungen; }
AUSSEN int attrappe_klientAbmeldungen() { return klientAbmeldungen; }
AUSSEN void attrappe_fremderMeister(bool an) { fremderMeister = an; }
AUSSEN bool attrappe_registriert() { return registriert; }
AUSSEN int attrappe_anmeldungen() { return anmeldungen; }
AUSSEN int attrappe_abmeldungen() { return abmeldungen; }
AUSSEN int attrappe_anmeldungenMitZeiger() { return anmeldungenMitZeiger; }
AUSSEN int attrappe_sendungen() { return sendungen; }
AUSSEN double attrappe_frequenz(int note) { return note >= 0 && note < 128 ? frequenzen[note] : 0.0; }
AUSSEN const char* attrappe_name() { return name; }
