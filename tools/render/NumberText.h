#pragma once

#include <optional>
#include <string>

namespace vyxrender
{

// Numbers in texts, read and written the same way whatever the process locale says.
namespace NumberText
{
    // The whole text must be the number (surrounding spaces allowed); nullopt otherwise.
    std::optional<double> parseDouble(const std::string& text);
    std::optional<long long> parseInteger(const std::string& text);

    // Fixed-point text with the given number of decimals; "nan", "inf" and "-inf" for the rest.
    std::string format(double value, int decimals);

    // Text in double quotes with backslash escapes for quotes, backslashes and control characters.
    std::string quoted(const std::string& text);
}

} // namespace vyxrender
