#pragma once
// A control of a page that is disabled while it has the keyboard focus (a Next that waits for
// what its press started) leaves the focus with its page. Qt hands it to the next control of the
// window's focus chain, which may be the navigation bar's Home or another button of the page: one
// Return too many pressed that. The page itself takes the focus instead (a key it gets does
// nothing), unless the focus went on to a field of the same page; once the control is enabled
// again while its page still holds the focus, the control takes it back. A page is a widget a
// page stack shows (a child of its view); controls outside pages keep Qt's way.

namespace page_focus {

// Watches every widget of the application (once: a second call does nothing).
void install();

}  // namespace page_focus
