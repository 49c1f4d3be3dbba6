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

// Writes the bytes to a new file "drop-<32 random hex digits>-<stem>.<extension>" in
// abwurfOrdner(basis), opened with O_EXCL and mode 0600; stem and extension come from the
// dropped file's name (its last path part; the stem kept to 40 letters, digits, blanks and
// "_-", the extension to 8 letters or digits, lower case). Returns its path, or "" after
// removing whatever was created.
std::string abwurfDateiSchreiben(const void* daten, size_t laenge, const std::string& name, const std::string& basis = {});

// The stem of the dropped file's name that a copy's path carries; "" for other paths.
std::string abwurfName(const std::string& pfad);

// True for a path this helper made: a regular file named "drop-..." directly inside a drop
// folder of this user.
bool istAbwurfDatei(const std::string& pfad);

// Deletes pfad when istAbwurfDatei says it is such a copy; other paths stay untouched.
void abwurfDateiLoeschen(const std::string& pfad);

} // namespace vyxbib
