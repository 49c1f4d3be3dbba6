/*
 * Keeps the set of paths a page may use and replaces files by way of a temporary one. Paths from
 * the dialog enter a locked set that erlaubt searches for an exact match. sicherSchreiben does not
 * consult that set, so permission has to be asked for beforehand.
 */
#include "DateiTor.h"
#include "modul/JsonText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace vyxvst
{
namespace fs = std::filesystem;

bool hatEndung(const std::string& pfad)
{
    // Folders are cut off first so that a dot in one does not count: "a.b/take" has no extension.
    // Neither has "mix.backup", whose six letters exceed the five allowed.
    const size_t schnitt = pfad.find_last_of("/:");
    const std::string name = schnitt == std::string::npos ? pfad : pfad.substr(schnitt + 1);
    const size_t punkt = name.rfind('.');
    if (punkt == std::string::npos || punkt + 1 >= name.size() || name.size() - punkt - 1 > 5)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(punkt) + 1, name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::string mitJsonEndung(const std::string& pfad) { return hatEndung(pfad) ? pfad : pfad + ".json"; }

std::string jsonZitat(const std::string& text)
{
    std::string aus;
    vyxquib::json::text(aus, text);
    return aus;
}

bool sicherSchreiben(const std::string& pfad, const std::string& inhalt)
{
    std::error_code f;
    const fs::path ziel(pfad);
    if (ziel.has_parent_path())
        fs::create_directories(ziel.parent_path(), f);
    const fs::path temp = ziel.string() + ".vyxtmp";
    {
        std::ofstream aus(temp, std::ios::binary | std::ios::trunc);
        if (!aus)
            return false;
        aus.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
        // Pushes buffered bytes out now, so that a failed write shows in the stream state before
        // the rename replaces the old file.
        aus.flush();
        if (!aus)
        {
            aus.close();
            fs::remove(temp, f);
            return false;
        }
    }
    fs::rename(temp, ziel, f);
    if (f)
    {
        fs::remove(temp, f);
        return false;
    }
    return true;
}

void DateiTor::dialogPfad(const std::string& pfad)
{
    if (pfad.empty())
        return;
    std::lock_guard<std::mutex> l(sperre);
    // Tested before the two inserts, so the set peaks at 66 entries; clearing it also withdraws
    // the dialog paths allowed earlier.
    if (pfade.size() > 64)
        pfade.clear();
    pfade.insert(pfad);
    pfade.insert(mitJsonEndung(pfad));
}

bool DateiTor::erlaubt(const std::string& pfad)
{
    if (pfad.empty())
        return false;
    if (!feste.empty() && pfad == feste)
        return true;
    std::lock_guard<std::mutex> l(sperre);
    return pfade.count(pfad) > 0;
}

} // namespace vyxvst
