#pragma once
// Waits, running the event loop, on what a drawn page does: its timers in the program's time, its
// animations, its web pages being painted and its pictures being loaded. Each returns false when
// what it waits for had not happened within the waiting limit of ostrel::test::waitUntil.

class QObject;
class QWidget;

namespace ostrel::uitest {

// ostrel::test::timersDueWithin for the interface's timers: those started for at most `seconds`
// of the program's time, as the time scale shrinks them.
bool timersDueWithin(double seconds);

// Waits, running the event loop, until no animation below `root` that ends runs (a step row
// moving, a page sliding in; a busy bar's endless one is not waited on); false when one still ran
// at the end of the waiting limit of waitUntil.
bool animationsEnded(QObject* root);

// Waits, running the event loop, until every shown web view inside `window` has drawn its page
// (its picture holds more than one colour: the engine paints a moment after the load ends);
// false when one had not within the waiting limit of waitUntil.
bool webPagesDrawn(QWidget* window);

// Waits, running the event loop, until every picture loader inside `page` (icons, coverage
// pictures) has read or given up what it was asked for and the rows have them; false when one
// was still busy at the end of the waiting limit of waitUntil.
bool picturesLoaded(QObject* page);

}  // namespace ostrel::uitest
