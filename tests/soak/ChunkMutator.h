#pragma once
// Hostile versions of a host chunk: edits of the module's state text, of its record's
// fields (values, program, counts), of its raw bytes and of the host's record list.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vyxsoak
{

// A mutated copy of hostChunk aimed at the record of module `modul`; `wie` names the
// edit for the failure text.
std::vector<uint8_t> chunkMutieren(const std::vector<uint8_t>& hostChunk, const std::string& modul,
                                   std::mt19937_64& zufall, std::string& wie);

// A state text with numbers swapped for hostile ones, bytes edited, cut or repeated.
std::string textMutieren(std::string text, std::mt19937_64& zufall);

} // namespace vyxsoak
