/*
 * Keeps a user library of JSON texts in two folders plus one favourites file, and packs it into a
 * single bounded JSON reply. auftragAusfuehren changes the files and bibliothekLesen lists them;
 * both take the root as an argument, and an empty root means no library. User names pass through
 * dateiName before they become part of a path. Writing goes through a temporary file, so a listing
 * finds the old text or the new one but not half of it.
 */
#include "DunvekBibliothek.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vyxvst::dunvekbib
{
namespace fs = std::filesystem;

namespace
{
// Shared by the whole process, so two writes to one target get different temporary names even at
// the same moment.
std::atomic<unsigned long long> tempZaehler{0};

std::string heimOrdner()
{
    const char* h = std::getenv("HOME");
    if (h && *h)
        return h;
    // No HOME: the account's own home folder, never the filesystem root.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return pw->pw_dir;
    return {};
}

// Returns true only after the rename. On failure the temporary file is removed and an existing
// target keeps its old content.
bool schreibenUmbenennen(const fs::path& ziel, const std::string& inhalt)
{
    const std::string tmp = tempPfad(ziel.string());
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f)
            return false;
        f.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
        // Flushing brings a late write error, such as a full disk, to light before the rename; the
        // enclosing block closes the stream first.
        f.flush();
        if (!f)
        {
            f.close();
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, ziel, ec);
    if (ec)
    {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}
} // namespace

std::string userWurzel()
{
    if (const char* w = std::getenv("VYXDUNVEK_USER_WURZEL"); w && *w)
        return w;
    const std::string h = heimOrdner();
    return h.empty() ? std::string() : h + "/Library/Application Support/Vyx/Dunvek/User";
}

std::string textDateiLesen(const std::string& pfad)
{
    std::error_code ec;
    // Excludes folders and devices before anything is opened; the error code overloads keep a
    // missing file from throwing.
    if (!fs::is_regular_file(pfad, ec))
        return {};
    const auto groesse = fs::file_size(pfad, ec);
    if (ec || groesse > maxDateiGroesse)
        return {};
    std::ifstream f(pfad, std::ios::binary);
    if (!f)
        return {};
    std::string s(static_cast<size_t>(groesse), '\0');
    f.read(s.data(), static_cast<std::streamsize>(s.size()));
    // A file that shrank after its size was taken gives nothing rather than a text padded with
    // zero bytes.
    if (static_cast<size_t>(f.gcount()) != s.size())
        return {};
    for (unsigned char c : s)
        if (c >= 0x80)
            return {};
    return s;
}

std::string jsonMaskiert(const std::string& text)
{
    std::string a;
    a.reserve(text.size() + 16);
    for (unsigned char c : text)
    {
        if (c < 32)
        {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            a += b;
        }
        else if (c == '"' || c == '\\')
        {
            a += '\\';
            a += static_cast<char>(c);
        }
        else
            a += static_cast<char>(c);
    }
    return a;
}

// Dots and slashes turn into '_', so the result holds no path separator: "../a" gives "___a".
// Different names can share a stem, as "a.b" and "a/b" both give "a_b". A name of spaces alone
// gives "", which the callers reject.
std::string dateiName(const std::string& name)
{
    std::string s;
    for (unsigned char c : name)
    {
        if (s.size() >= 80)
            break;
        const bool behalten = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                              c == '-' || c == '_' || c >= 0x80;
        s += behalten ? static_cast<char>(c) : '_';
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a);
}

std::string tempPfad(const std::string& ziel)
{
    // The process number separates two running programs, the counter two writes in one. The ending
    // .tmp keeps a leftover out of the listing, which accepts .json only.
    return ziel + "." + std::to_string(static_cast<long long>(getpid())) + "." + std::to_string(tempZaehler.fetch_add(1)) + ".tmp";
}

std::string bibliothekLesen(const std::string& wurzel, const std::string& status)
{
    std::string j = "{";
    // Counts across both folders, so sounds are served first and patterns get what remains.
    size_t bytes = 0;
    int ausgelassen = 0;
    const char* ordner[] = {"sounds", "patterns"};
    for (int o = 0; o < 2; ++o)
    {
        std::vector<std::string> texte;
        std::error_code ec;
        // A missing folder sets ec, which ends the loop at once and leaves an empty list.
        if (!wurzel.empty())
            for (fs::directory_iterator it(fs::path(wurzel) / ordner[o], ec), ende; !ec && it != ende; it.increment(ec))
            {
                if (it->path().extension() != ".json" || it->path().stem().empty())
                    continue;
                std::string t = textDateiLesen(it->path().string());
                // Empty and refused files both come back as "" and are skipped without being
                // counted in ausgelassen.
                if (!t.empty())
                    texte.push_back(std::move(t));
            }
        // Directory order is unspecified; sorting by content makes the same files give the same
        // reply each time.
        std::sort(texte.begin(), texte.end());
        j += o ? ",\"" : "\"";
        j += ordner[o];
        j += "\":[";
        int genommen = 0;
        for (const std::string& t : texte)
        {
            // The poll reply carries the library: bounded in files and bytes.
            if (genommen >= maxDateien || bytes + t.size() > maxBytes)
            {
                // Goes on instead of stopping, since a later, smaller text may still fit: after
                // 950000 bytes a text of 60000 is left out, but one of 40000 is taken. Sizes are
                // counted before escaping.
                ++ausgelassen;
                continue;
            }
            j += genommen ? ",\"" : "\"";
            j += jsonMaskiert(t);
            j += '"';
            bytes += t.size();
            ++genommen;
        }
        j += ']';
    }
    j += ",\"fav\":\"";
    // The favourites travel as one escaped string outside the byte count; a missing file gives an
    // empty string.
    if (!wurzel.empty())
        j += jsonMaskiert(textDateiLesen((fs::path(wurzel) / "favorites.json").string()));
    j += "\"";
    std::string s = status;
    if (ausgelassen > 0)
        s += (s.empty() ? "" : " ") + std::to_string(ausgelassen) + " library files not shown (the list holds " +
             std::to_string(maxDateien) + " per folder and " + std::to_string(maxBytes / 1000) + " kB in all).";
    if (!s.empty())
        j += ",\"status\":\"" + jsonMaskiert(s) + "\"";
    j += "}";
    return j;
}

std::string auftragAusfuehren(const std::string& wurzel, const std::string& art, const std::string& ordner,
                              const std::string& name, const std::string& inhalt)
{
    if (wurzel.empty())
        return art == "ulist" ? std::string() : "User library off: no home folder is known.";
    const bool ordnerGut = ordner == "sounds" || ordner == "patterns";
    std::error_code ec;
    if (art == "usave")
    {
        const std::string stamm = dateiName(name);
        if (!ordnerGut || stamm.empty() || inhalt.size() > maxDateiGroesse)
            return "Not saved: the name or the content is not valid.";
        // The error code is not looked at here, because a folder that could not be made shows up
        // as a failed write just below.
        fs::create_directories(fs::path(wurzel) / ordner, ec);
        if (!schreibenUmbenennen(fs::path(wurzel) / ordner / (stamm + ".json"), inhalt))
            return "Save failed: " + stamm + ".json could not be written.";
    }
    else if (art == "udel")
    {
        const std::string stamm = dateiName(name);
        if (!ordnerGut || stamm.empty())
            return {};
        const fs::path p = fs::path(wurzel) / ordner / (stamm + ".json");
        // Removing a file that does not exist is no error for the library, so deleting twice
        // reports success.
        fs::remove(p, ec);
        if (ec)
            return "Delete failed: " + stamm + ".json could not be removed.";
    }
    else if (art == "ufav")
    {
        if (inhalt.size() > 99999)
            return {};
        fs::create_directories(fs::path(wurzel), ec);
        if (!schreibenUmbenennen(fs::path(wurzel) / "favorites.json", inhalt))
            return "Favourites not saved: favorites.json could not be written.";
    }
    return {};
}

} // namespace vyxvst::dunvekbib
