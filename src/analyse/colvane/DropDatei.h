#pragma once
// A dropped file's bytes as a file of their own for the decoders: created exclusively (0600)
// under a random name in a folder only this user may enter, and removed with the object on
// every path.
#include <string>
#include <vector>

namespace colvane
{

class DropDatei
{
public:
    // Writes daten to a new file in ordner (made 0700 when missing) whose name ends in
    // endung (".wav", or "" for none); pfad() is empty when anything failed.
    DropDatei(const std::string& ordner, const std::string& endung, const std::vector<char>& daten);
    // Removes the file.
    ~DropDatei();
    DropDatei(const DropDatei&) = delete;
    DropDatei& operator=(const DropDatei&) = delete;

    const std::string& pfad() const { return datei; }

    // The user's drop folder under the system's temporary folder.
    static std::string standardOrdner();
    // Whether ordner is a folder of this user that nobody else may read or enter.
    static bool ordnerSicher(const std::string& ordner);

private:
    std::string datei;
};

} // namespace colvane
