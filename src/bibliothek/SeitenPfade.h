#pragma once
// The paths a kernel's page may name: those the host handed over itself (a file dialog's
// answer, a file or folder dropped on the window, the private copy of a page drop) and the
// files below such a folder. A page that names any other path is refused, so a page can
// never make its kernel read, scan or delete a file the user did not choose.
#include <mutex>
#include <set>
#include <string>

namespace vyxbib
{

class SeitenPfade
{
public:
    // A path the host handed over; kept with the newest 64.
    void erlauben(const std::string& pfad);
    // True for an absolute path the host handed over, or one below a handed-over folder.
    bool erlaubt(const std::string& pfad) const;
    // True when erlaubt(pfad); otherwise logs "refused path: <name>" for the module and
    // stores "path not chosen in a file dialog" as the refusal's status text.
    bool pruefen(const char* modul, const std::string& name, const std::string& pfad);
    // A page command as the sample kernels take it: false (refused as pruefen() does) when it
    // names a path not handed over: the value of "sample", "datei", "fit_sample" or "abwurf",
    // the folder of an "ordner" scan. Every other command, and an empty value, passes.
    bool befehlPruefen(const char* modul, const std::string& name, const std::string& wert);
    // The status text of the last refusal, "" once a path was allowed after it.
    std::string ablehnung() const;

    // Inserts ,"pathMsg":<ablehnung()> before the closing brace of an owner's finished JSON
    // object; the object as it stands when nothing was refused.
    std::string jsonEinfuegen(std::string json) const;

private:
    mutable std::mutex sperre;
    std::set<std::string> pfade;
    std::string grund;
};

} // namespace vyxbib
