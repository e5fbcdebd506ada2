#pragma once
// What a window shows must never be a class name, a page the program lacks, or a text key: the
// UI driver checks every page it walks, the snapshots check every window they draw.

#include <QStringList>

class QWidget;

namespace shown_texts {

// The faults of the shown widgets of the window (or of every shown window when null), one line
// each: a text that names a class of the program ("...ViewController"), a text that is a key of
// the strings table (or looks like one: words run together with capitals), and, in a real run
// of the program (standInsAreFaults), a stand-in page (the unit tests walk to stand-ins on
// purpose) and a tooltip with such a text (a snapshot draws no tooltip).
// With kClassNamesOnly, texts that are keys are let through: a test that sets its own strings
// table shows the keys it leaves out on purpose.
enum Checks { kKeys, kClassNamesOnly };
QStringList faults(const QWidget* window = nullptr, bool standInsAreFaults = true, Checks checks = kKeys);

}  // namespace shown_texts
