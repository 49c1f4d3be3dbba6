#pragma once
// Installs the editors into the host's editor factories. The plug-in entry calls it
// once before the first editor is asked for.
namespace vyxvst
{
void editorenAnmelden();
}
