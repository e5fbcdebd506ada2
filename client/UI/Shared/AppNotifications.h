#pragma once
// What the program posts on the default notification centre about its own life, for the pages
// that must act on it (the sound library stops playing when the program is about to close).

// Posted once the user interface is about to close, before its windows go.
inline constexpr char kAppWillCloseNotification[] = "AppWillCloseNotification";
