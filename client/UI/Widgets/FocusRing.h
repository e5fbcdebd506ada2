#pragma once
// The program's focus ring: a frame in the palette's highlight colour drawn around the control
// that has the keyboard focus, once the focus came by a key (Tab, an arrow between tiles, a
// shortcut) and until the pointer moves it. The program's own buttons, tiles and links draw
// themselves and so draw no focus of their own; the ring is the one sign of the focus for all of
// them. Text fields, lists and tables show their focus themselves and get none; a plain scroll
// area that Tab reaches gets one.

class QWidget;

namespace focus_ring {

// Watches the focus of every window of the application (once: a second call does nothing).
void install();

// The ring drawn now, or null (for tests).
QWidget* shownRing();

}  // namespace focus_ring
