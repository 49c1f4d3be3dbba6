#pragma once
// Golden traces of the script generators' tests: a run's text compared with the file kept
// under tests/skriptgeneratoren/<ordner>/<datei>.txt, or written anew with VYX_GOLD_NEU=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline void goldVergleichen(const std::string& ordner, const std::string& datei, const std::string& jetzt)
{
    const std::string pfad = std::string(VYX_SOURCE_DIR) + "/tests/skriptgeneratoren/" + ordner + "/" + datei + ".txt";
    if (std::getenv("VYX_GOLD_NEU"))
    {
        std::ofstream(pfad) << jetzt;
        return;
    }
    std::ifstream ein(pfad);
    ASSERT_TRUE(ein) << pfad << " missing (VYX_GOLD_NEU=1 writes it)";
    std::stringstream gold;
    gold << ein.rdbuf();
    EXPECT_EQ(jetzt, gold.str()) << datei;
}
