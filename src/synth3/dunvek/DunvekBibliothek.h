#pragma once
// The figure module's user library on disk: sounds and patterns as small JSON files and a
// favourites file under one per-user root, written through a temporary file and renamed.
// The kernel never reads their contents; it lists them for the page.
#include <string>

namespace vyxvst::dunvekbib
{

// Most files and bytes one library listing carries (per folder and in all).
inline constexpr int maxDateien = 200;
inline constexpr size_t maxBytes = 1000000;
inline constexpr size_t maxDateiGroesse = 200000;

// The root: VYXDUNVEK_USER_WURZEL when set and not empty, else the home folder (HOME, or the
// account's home when HOME is unset or empty) + "/Library/Application Support/Vyx/Dunvek/User";
// "" when no home folder is known (the library is then off).
std::string userWurzel();
// The whole file when it is a regular file of at most 200000 bytes, all ASCII; else "".
std::string textDateiLesen(const std::string& pfad);
// The body of a JSON string for the bytes (control bytes as \u00XX, quote and backslash escaped).
std::string jsonMaskiert(const std::string& text);
// The file stem for a user name: ASCII letters, digits, space, '-', '_' and bytes from 0x80
// kept, others '_', at most 80 bytes, outer spaces removed.
std::string dateiName(const std::string& name);
// The temporary path beside a target: target.<pid>.<counter>.tmp.
std::string tempPfad(const std::string& ziel);
// The library JSON {"sounds":[..],"patterns":[..],"fav":".."} of root, bounded; what was
// left out, and stat (a status text, "" when all is well), are reported in "status".
std::string bibliothekLesen(const std::string& wurzel, const std::string& status);
// Carries out one job (usave, udel, ufav, ulist); returns a status text for a failure, else "".
std::string auftragAusfuehren(const std::string& wurzel, const std::string& art, const std::string& ordner,
                              const std::string& name, const std::string& inhalt);

} // namespace vyxvst::dunvekbib
