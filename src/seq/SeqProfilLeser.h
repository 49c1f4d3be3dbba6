#pragma once
// Reads a script device's profile out of its own script: the script runs once in a
// temporary context, and only the parameter rows and program names it lists survive.
#include <string>
#include <string_view>
#include <vector>

#include "SeqProfil.h"

namespace vyxvst
{

struct ProfilSkripte
{
    std::string_view shim;            // the script environment, loaded as "shim.js"
    std::string_view vorspann;        // a prelude that defines the parameter table, or empty
    std::string_view skript;          // the device script
    std::string quellName;            // its source name for error messages
    bool pdefTabelle = false;         // the table is PDEF (k, n, mn, mx, d) rather than PARAMS
    std::string programmAusdruck;     // expression giving the program names, one a line; may be empty
};

// Key, display name, parameter rows and program names; the caller adds the factory and
// the start-program flag. A script that fails, loops (stopped after 1.5 s per call) or
// lists no table yields a profile without rows.
SeqProfil baueProfilAus(const ProfilSkripte& skripte, const char* kennung, const char* anzeigeName);

// Gives each row of a device's profile its words or unit as the sequencer page shows them,
// from the page's own table (werteSkript, the page's "werte.js"), run apart from the device.
// Rows the table does not name keep none; a table that fails leaves every row as it was.
// A row that chooses one of the profile's programs reads as their names (profil.programme).
// vorspann is a script the page loads before the table (the scale table a device's row names
// its scales from), or empty.
void seitenWorteLesen(SeqProfil& profil, std::string_view werteSkript, std::string_view vorspann = {});

// One row per line of five tab-separated fields (id, name, min, max, init); lines with
// fewer fields are skipped, numbers that do not parse become 0.
std::vector<SeqParameter> parameterZeilen(std::string_view text);
// The non-empty lines of a text.
std::vector<std::string> programmZeilen(std::string_view text);

} // namespace vyxvst
