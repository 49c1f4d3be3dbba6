#pragma once
// Drum class of a pool file from its path alone: file name first, then up to three of the
// folders holding it. Pure functions of the text, no file-system access.
#include <string>
#include <vector>

namespace moffra
{

// Pool classes; 9 is only ever set by the pool, 10 gathers loops, long and unreadable files.
enum PoolTyp : int
{
    kick = 0, snare, clap, hat, ohat, cym, tom, perc, shaker, unbekannt, schleife
};

// True when the lower-cased text after the last "." is one of the pool's audio extensions.
bool istPoolAudio(const std::string& name);
// The words (lower-case letters a..z, ß, ä, ö, ü) of one path component.
std::vector<std::string> namensWoerter(const std::string& teil);
// The class the keyword rules give a component's words, or -1.
int woerterKlasse(const std::vector<std::string>& woerter);
// The class of a path relative to its pool folder ("/" separated), or -1 for no decision.
int dateiKlasse(const std::string& relPfad);

} // namespace moffra
