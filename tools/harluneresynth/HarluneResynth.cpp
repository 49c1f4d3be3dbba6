// Writes the measured rows of harlune's "Resynth" presets: the sample analysis of the tones
// sketched in HarluneTon.cpp, as the text HarluneResynth.inc holds, to the named file or to
// standard output.
//
//   vyx-harlune-resynth [<out file>]
#include <fstream>
#include <iostream>
#include "synth3/harlune/HarluneTon.h"

int main(int argc, char** argv)
{
    const std::string text = vyxquib::harluneResynthText();
    if (argc < 2)
    {
        std::cout << text;
        return 0;
    }
    std::ofstream aus(argv[1], std::ios::binary);
    aus << text;
    if (!aus)
    {
        std::cerr << "vyx-harlune-resynth: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
