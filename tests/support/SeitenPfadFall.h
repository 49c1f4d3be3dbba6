#pragma once
// The paths of a page-path test for a kernel that loads or scans what its page names: a
// folder the user chose (with an audio file in it), a folder beside it that was not chosen
// (with its own file), and a drop copy in the editor's private form the page guessed.
// Header only: the kernels' tests link the sample library that writes the copy.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "bibliothek/AbwurfDatei.h"

namespace vyxtest
{

struct SeitenPfadFall
{
    std::filesystem::path wurzel;
    std::string gewaehlt, fremd;   // the chosen folder, the folder beside it
    std::string drinnen, draussen; // gewaehlt/drin.wav, fremd/aus.wav
    std::string kopie;             // a private drop copy of aus.wav, as the editor writes one

    // wavSchreiben writes an audio file at the path it is given.
    explicit SeitenPfadFall(const std::function<void(const std::string&)>& wavSchreiben)
    {
        static int zaehler = 0;
        wurzel = std::filesystem::temp_directory_path()
                 / ("vyx_seitenpfade_" + std::to_string(::getpid()) + "_" + std::to_string(zaehler++));
        gewaehlt = (wurzel / "gewaehlt").string();
        fremd = (wurzel / "fremd").string();
        std::filesystem::create_directories(gewaehlt);
        std::filesystem::create_directories(fremd);
        std::filesystem::create_directories(wurzel / "tmp");
        drinnen = gewaehlt + "/drin.wav";
        draussen = fremd + "/aus.wav";
        wavSchreiben(drinnen);
        wavSchreiben(draussen);
        std::ifstream ein(draussen, std::ios::binary);
        const std::string wav((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
        kopie = vyxbib::abwurfDateiSchreiben(wav.data(), wav.size(), "ton.wav", (wurzel / "tmp").string());
    }
    ~SeitenPfadFall()
    {
        std::error_code f;
        std::filesystem::remove_all(wurzel, f);
    }
    SeitenPfadFall(const SeitenPfadFall&) = delete;
    SeitenPfadFall& operator=(const SeitenPfadFall&) = delete;

    // What a page may not name once only gewaehlt was chosen: a file in the other folder, the
    // same file reached by climbing out of the chosen one, a relative path, the other folder
    // itself, and the guessed drop copy.
    std::vector<std::string> abgelehnt() const
    {
        return { draussen, gewaehlt + "/../fremd/aus.wav", "fremd/aus.wav", fremd, kopie };
    }
};

// The folder slot's scan command of slot fach as a page sends it.
inline std::string ordnerScan(const std::string& pfad, int fach = 0)
{
    return "scan\x1f" + std::to_string(fach) + "\x1f" + pfad;
}

} // namespace vyxtest
