#pragma once
// A window worked by keys alone, as a user without a mouse works it: Tab goes round every
// control, and each control takes its key. Each fault names the control and what fails:
//   - a control Tab never reaches (out of the focus chain, or a keyboard trap before it);
//   - a button or check box that Space does not press;
//   - a combo box, list, slider or spin box whose arrow keys do not move it;
//   - a text field that typing does not fill;
//   - a dialog that Escape does not close (tried last: it ends the window).
// The keys are tried with the control's signals blocked, and every state is put back, so the
// walk sets nothing off: a page's own test presses the keys whose actions it checks.

#include <QList>
#include <QStringList>

class QWidget;

namespace keyboard_walk {

// The controls Tab reaches from the window's focus (its first control when none has it), in
// order, once round.
QList<QWidget*> tabOrder(QWidget* window);

// Presses Tab in the window until `target` has the focus, once round at most; whether it has it.
bool tabTo(QWidget* window, QWidget* target);

// What a keyboard user cannot do in the shown window, one line per fault.
QStringList faults(QWidget* window);

}  // namespace keyboard_walk
