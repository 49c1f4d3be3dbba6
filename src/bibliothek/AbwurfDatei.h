#pragma once
// Temporary copies of files a page sends (a sample dropped into the page): each is created
// exclusively, under a random name, readable only by the user, in a folder of the user's
// own; the kernel that reads it deletes it.
#include <cstddef>
#include <string>

namespace vyxbib
{

// The per-user drop folder under basis (the system's temporary folder when empty), created
// with mode 0700; "" when it is not a directory of this user closed to others (or a link).
std::string abwurfOrdner(const std::string& basis = {});

// Writes the bytes to a new file "drop-<random>" plus endung (a '.' and up to 8 letters or
// digits; anything else is left out) in abwurfOrdner(basis), opened with O_EXCL and mode
// 0600. Returns its path, or "" after removing whatever was created.
std::string abwurfDateiSchreiben(const void* daten, size_t laenge, const std::string& endung, const std::string& basis = {});

// True for a path this helper made: a regular file named "drop-..." directly inside a drop
// folder of this user.
bool istAbwurfDatei(const std::string& pfad);

// Deletes pfad when istAbwurfDatei says it is such a copy; other paths stay untouched.
void abwurfDateiLoeschen(const std::string& pfad);

} // namespace vyxbib
