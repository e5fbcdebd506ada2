#pragma once
// Return and Enter press the push button or tool button that has the focus, as Space does,
// wherever it is: Qt presses only a dialog's buttons so (its default ones), and a page of the main
// window left a keyboard user with Space alone. Check boxes and radio buttons keep Space alone.
// Escape that no control takes in the main window presses the Cancel button of the page shown
// there (a wizard's page), as Escape answers a dialog: its one shown and enabled button titled
// "Cancel"; with none, or more than one, Escape does nothing.

namespace button_keys {

// Watches the keys of every window of the application (once: a second call does nothing).
void install();

}  // namespace button_keys
