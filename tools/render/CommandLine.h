#pragma once

#include "RenderOptions.h"

#include <string>
#include <vector>

namespace vyxrender
{

// Turns the program arguments into RenderOptions; reports the first mistake as text.
class CommandLine
{
public:
    struct Result
    {
        RenderOptions options;
        std::string error; // empty when the arguments were fine
    };

    static Result parse(const std::vector<std::string>& args);
};

} // namespace vyxrender
