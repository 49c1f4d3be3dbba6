// The leader's device view for the shared device shell (/host.html): a strip of
// 1040 x 169 (ui_strip.js) and an editor of 1040 x 660 (ui_editor.js). The leader's own
// editor shows /tessick/index.html instead.
window.TESSICK_ADAPTER = { strip: { breite: 1040, hoehe: 169 }, editor: { breite: 1040, hoehe: 660 } };
