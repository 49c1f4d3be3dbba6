#pragma once
// Files dropped over a page land on the editor, not on the browser's own window inside it.
//
// The browser's toolkit marks its embedded window as a drop target of its own. A drag
// source that hands a drop to the innermost window taking drops gives it to the page, and
// a page that takes no files loses it (the browser even reports the drop as done); without
// the marks the source finds the editor's window, whose editor takes the files.

namespace vyxvst
{

// Removes the drop-target marks of every window inside the native window `fenster` (not
// its own): only for an editor whose window holds no page that takes drops itself.
// Message thread. The number of windows that had them.
int abwurfWeiterleiten(void* fenster);

} // namespace vyxvst
