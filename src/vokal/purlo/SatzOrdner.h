#pragma once
// Writing an imported set into its folder: every file under a temporary name first, the set
// that was there moved into "Previous sets", then the new files put in place; any failure
// undoes what was done so the folder holds either the whole new set or what it held before.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vyxquib
{

// 24-bit mono PCM WAV image of werte at rate.
std::string wavKodieren(const std::vector<float>& werte, uint32_t rate);
bool dateiSchreiben(const std::filesystem::path& pfad, const std::string& bytes);
std::filesystem::path zwischenPfad(const std::string& stempel, const std::filesystem::path& endPfad);
// UTC "YYYY-MM-DDTHH-MM-SS-mmmZ".
std::string zeitStempel();
// The set name from the source path: ASCII letters, digits, spaces and '-', at most 10.
std::string satzNameBilden(const std::string& quelle);

struct VerschiebeProtokoll
{
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> verschoben;
    std::filesystem::path vorigerOrdner;
    bool sammelOrdnerNeu = false;
    std::filesystem::path ziel;
    // Moves everything back, last first, and removes the folders this run made when empty.
    void zuruecknehmen();
};

struct SatzDateien
{
    std::vector<float> satzAudio;
    std::string satzJson;
    std::vector<float> konsAudio;   // empty: no consonant files
    std::string konsJson;
};

// Writes and places the files; "" on success, else the failure text. Calls abbruchPruefen
// once after the temporary files are written and before ziel is touched.
std::string satzOrdnerSchreiben(const std::string& ziel, const std::string& quelle, const SatzDateien& dateien);

} // namespace vyxquib
