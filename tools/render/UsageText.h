#pragma once

namespace vyxrender
{

// The text printed by --help: options, the note-list format and the exit codes.
const char* usageText();

} // namespace vyxrender
