#pragma once
// Return and Enter press the push button or tool button that has the focus, as Space does,
// wherever it is: Qt presses only a dialog's buttons so (its default ones), and a page of the main
// window left a keyboard user with Space alone. Check boxes and radio buttons keep Space alone.
// Escape that no control takes in the main window presses the Cancel button of the page shown
// there (a wizard's page), as Escape answers a dialog: its one shown and enabled button titled
// "Cancel" (or marked as an operation's Cancel, below); with none, the way out of the shown page
// that setEscapeLeaves gave, if there is one; with more than one Cancel, Escape does nothing.

#include <functional>

class QAbstractButton;
class QLabel;
class QWidget;

namespace button_keys {

// Watches the keys of every window of the application (once: a second call does nothing).
void install();

// Marks `cancel` as the Cancel of an operation that runs while its page or window shows (the
// update's copy, its wait for the device's restart): one Return too many must not end the
// operation, so the focus goes to `text` (the page's words, made a Tab stop a screen reader reads)
// as the page appears, never to the Cancel; Tab reaches the Cancel after the text and Escape
// presses it. In a dialog the Cancel is no longer its default button.
void markOperationCancel(QAbstractButton* cancel, QLabel* text);

// Whether the widget is a Cancel marked so.
bool cancelsOperation(const QWidget* widget);

// Makes Escape leave `page` (a wizard of the main window, whose steps have no Cancel of their
// own): when Escape finds no Cancel to press there while the page is shown, `leave` runs (it may
// ask first). The way out lives as long as the page.
void setEscapeLeaves(QWidget* page, std::function<void()> leave);

}  // namespace button_keys
