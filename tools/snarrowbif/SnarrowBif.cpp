// Writes the bifurcation table of snarrow's page: one row [r, settled values...] per
// r = 2.5, 2.51 .. 4.0, as JSON, to the named file or to standard output.
//
//   vyx-snarrow-bif [<out file>]
#include <fstream>
#include <iostream>
#include "snarrow/SnarrowBifurkation.h"

int main(int argc, char** argv)
{
    const std::string tabelle = vyxmuster::snarrowBifurkationJson() + "\n";
    if (argc < 2)
    {
        std::cout << tabelle;
        return 0;
    }
    std::ofstream aus(argv[1], std::ios::binary);
    aus << tabelle;
    if (!aus)
    {
        std::cerr << "vyx-snarrow-bif: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
