/*
 * Writes dropped bytes to randomly named files in a per-user folder and later recognises, names
 * and deletes them by path alone. No list of files is kept: the folder name, the file prefix and
 * the owner on disk are the whole record. Writing first passes through abwurfOrdner, which creates
 * and checks the folder. Reading the name back and deleting both go through istAbwurfDatei, so a
 * path from elsewhere has no effect.
 */
#include "AbwurfDatei.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <random>

namespace vyxbib
{
namespace fs = std::filesystem;

namespace
{
// Both prefixes are used for creating and for recognising; files written under an old prefix are
// no longer recognised or deleted after a change.
const char* const ordnerPrefix = "vyx-drop-";
const char* const dateiPrefix = "drop-";

std::string standardBasis()
{
    std::error_code f;
    const auto t = fs::temp_directory_path(f);
    return f ? std::string("/tmp") : t.string();
}

// lstat does not follow a link, so a link to a directory fails S_ISDIR. The mask 077 must be
// empty: mode 0700 passes, 0750 does not.
bool eigenerOrdner(const std::string& pfad)
{
    struct stat st {};
    return ::lstat(pfad.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Four draws of eight hex digits give the 32 digits that abwurfName later skips by count.
std::string zufallsName()
{
    static const char* ziffern = "0123456789abcdef";
    std::random_device r;
    std::string s;
    for (int i = 0; i < 4; ++i)
    {
        unsigned v = r();
        for (int k = 0; k < 8; ++k, v >>= 4) s += ziffern[v & 15];
    }
    return s;
}
} // namespace

std::string abwurfOrdner(const std::string& basis)
{
    const std::string ordner = (basis.empty() ? standardBasis() : basis) + "/" + ordnerPrefix + std::to_string((long) ::getuid());
    ::mkdir(ordner.c_str(), 0700);
    // The result of mkdir is ignored because the folder usually exists already; this check decides
    // for old and new folders alike.
    return eigenerOrdner(ordner) ? ordner : std::string();
}

std::string abwurfDateiSchreiben(const void* daten, size_t laenge, const std::string& name, const std::string& basis)
{
    const std::string ordner = abwurfOrdner(basis);
    if (ordner.empty() || (laenge > 0 && !daten)) return {};
    const std::string letzter = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
    // "a.tar.gz" gives the stem "atar" and the extension "gz", since dots are not kept. Without a
    // dot the whole name is the stem and the extension stays empty.
    const size_t punkt = letzter.find_last_of('.');
    std::string stamm, ext;
    for (size_t i = 0; i < std::min(punkt, letzter.size()) && stamm.size() < 40; ++i)
    {
        const unsigned char c = (unsigned char) letzter[i];
        if (std::isalnum(c) || c == ' ' || c == '_' || c == '-') stamm += (char) c;
    }
    for (size_t i = punkt == std::string::npos ? letzter.size() : punkt + 1; i < letzter.size() && ext.size() < 8; ++i)
        if (std::isalnum((unsigned char) letzter[i])) ext += (char) std::tolower((unsigned char) letzter[i]);
    for (int versuch = 0; versuch < 8; ++versuch)
    {
        const std::string pfad = ordner + "/" + dateiPrefix + zufallsName() + "-" + stamm + (ext.empty() ? "" : "." + ext);
        // O_EXCL makes an existing name fail with EEXIST, the one error worth another random name;
        // other errors end the attempt.
        const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST) continue;
            return {};
        }
        const char* z = static_cast<const char*>(daten);
        size_t rest = laenge;
        bool gut = true;
        while (rest > 0)
        {
            // write may take only part of the data, so the loop advances by n. An interrupted call
            // is repeated; a result of 0 counts as failure, or the loop might never end.
            const ssize_t n = ::write(fd, z, rest);
            if (n <= 0)
            {
                if (n < 0 && errno == EINTR) continue;
                gut = false;
                break;
            }
            z += n;
            rest -= (size_t) n;
        }
        // close stands first so that it runs after a failed write too; its own error also discards
        // the file.
        gut = ::close(fd) == 0 && gut;
        if (gut) return pfad;
        ::unlink(pfad.c_str());
        return {};
    }
    return {};
}

// Looks only at the last two path parts, so a folder under any basis qualifies, then checks folder
// and file on disk. A file already deleted gives false.
bool istAbwurfDatei(const std::string& pfad)
{
    const fs::path p(pfad);
    const std::string name = p.filename().string();
    const std::string eltern = p.parent_path().filename().string();
    if (name.rfind(dateiPrefix, 0) != 0 || eltern != ordnerPrefix + std::to_string((long) ::getuid())) return false;
    if (!eigenerOrdner(p.parent_path().string())) return false;
    struct stat st {};
    return ::lstat(pfad.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

std::string abwurfName(const std::string& pfad)
{
    if (!istAbwurfDatei(pfad)) return {};
    const std::string name = fs::path(pfad).stem().string();
    // Skips "drop-", 32 digits and a dash, 38 characters in all: "drop-<digits>-kick.wav" yields
    // "kick".
    const size_t vor = std::string(dateiPrefix).size() + 32 + 1;
    return name.size() >= vor ? name.substr(vor) : std::string();
}

void abwurfDateiLoeschen(const std::string& pfad)
{
    if (istAbwurfDatei(pfad)) ::unlink(pfad.c_str());
}

} // namespace vyxbib
