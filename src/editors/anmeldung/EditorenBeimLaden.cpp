// Links the editors into the plug-in: installing the editor factories when the
// plug-in's library is loaded, before the host can ask for an editor. Linked as an
// object file so that the registration cannot be dropped by the static linker.
#include "EditorAnmeldung.h"

// Named to the linker (see CMakeLists.txt) so that this file is taken from whichever
// archive carries it.
extern "C" const int vyxEditorenAnker = 1;

namespace
{
const bool angemeldet = []
{
    vyxvst::editorenAnmelden();
    return true;
}();
} // namespace
