/*
 * Stores bytes in a newly created private file and ties the file's life to the object. The
 * constructor prepares and checks the folder, tries random names until one is free, and records
 * the path only after every byte is written and the file closed. An empty path therefore means
 * failure, and the destructor then has nothing to remove.
 */
#include "DropDatei.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <juce_core/juce_core.h>

namespace colvane
{

std::string DropDatei::standardOrdner()
{
    const auto tmp = juce::File::getSpecialLocation(juce::File::tempDirectory);
    return tmp.getChildFile("VYX_Colvane_Drop-" + juce::String((int) ::getuid())).getFullPathName().toStdString();
}

bool DropDatei::ordnerSicher(const std::string& ordner)
{
    struct stat st {};
    // lstat: a symbolic link planted under the name is refused, not followed
    if (::lstat(ordner.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

DropDatei::DropDatei(const std::string& ordner, const std::string& endung, const std::vector<char>& daten)
{
    if (daten.empty() || ordner.empty()) return;
    ::mkdir(ordner.c_str(), 0700);
    // The result of mkdir is not needed: whether the folder is new, already there or could not be
    // made, this check decides.
    if (!ordnerSicher(ordner)) return;
    std::random_device zufall;
    for (int versuch = 0; versuch < 16; ++versuch)
    {
        char name[40];
        std::snprintf(name, sizeof name, "drop-%08x%08x", zufall(), zufall());
        const std::string p = ordner + "/" + name + endung;
        // O_EXCL makes open fail on an existing name instead of reusing that file; only that
        // failure leads to another name.
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST) continue;
            return;
        }
        size_t geschrieben = 0;
        bool gut = true;
        while (geschrieben < daten.size())
        {
            // write may take only part of the data or be interrupted by a signal, so the loop goes
            // on from the count reached so far.
            const ssize_t w = ::write(fd, daten.data() + geschrieben, daten.size() - geschrieben);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0)
            {
                gut = false;
                break;
            }
            geschrieben += (size_t) w;
        }
        if (::close(fd) != 0) gut = false;
        if (!gut)
        {
            ::unlink(p.c_str());
            return;
        }
        datei = p;
        return;
    }
}

DropDatei::~DropDatei()
{
    if (!datei.empty()) ::unlink(datei.c_str());
}

} // namespace colvane
