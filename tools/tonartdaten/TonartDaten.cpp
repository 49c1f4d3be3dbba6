// Writes the key model's data files: the constant-Q bases by their design rule and the
// five networks from the key-profile table.
#include "TonartCqt.h"
#include "TonartModell.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace
{

bool schreiben(const std::string& pfad, const std::string& daten)
{
    // Through a temporary name, so an interrupted run leaves no half file that looks new.
    const std::string tmp = pfad + ".tmp";
    {
        std::ofstream aus(tmp, std::ios::binary | std::ios::trunc);
        aus.write(daten.data(), static_cast<std::streamsize>(daten.size()));
        if (!aus)
            return false;
    }
    return std::rename(tmp.c_str(), pfad.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: vyx-tonart-daten <tonart_profile.tsv> <out folder>\n";
        return 2;
    }
    try
    {
        std::ifstream ein(argv[1], std::ios::binary);
        std::stringstream text;
        if (!ein.is_open() || !(text << ein.rdbuf()))
            throw std::runtime_error(std::string("cannot read ") + argv[1]);
        const std::string ordner = argv[2];
        if (!schreiben(ordner + "/tonart_cqt.bin", tonart::cqtDatei()) ||
            !schreiben(ordner + "/tonart_modell.bin", tonart::modellDatei(tonart::profileLesen(text.str()))))
            throw std::runtime_error("cannot write into " + ordner);
    }
    catch (const std::exception& e)
    {
        std::cerr << "vyx-tonart-daten: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
