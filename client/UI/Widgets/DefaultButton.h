#pragma once
// The button Return presses on a page, as a dialog's default button is pressed, wherever the page
// is shown: in a dialog, in a sheet, or as a step of a wizard in the main window (where Qt has no
// default button). Return or Enter that no control of the page takes (a text field passes it on)
// presses the page's default button while it is shown and enabled; a framed button that has the
// focus is pressed itself, as in a dialog. A page shown while the focus is outside it takes the
// focus: to its first text field, else to its default button; a default button not enabled yet
// takes it once enabled, the page holding it meanwhile.

class QPushButton;
class QWidget;

namespace default_button {

// Makes `button` the default button of `page` (one per page: a second call replaces the first).
void set(QWidget* page, QPushButton* button);

}  // namespace default_button
