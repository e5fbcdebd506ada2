#pragma once
// Minimum display times, and the one time scale every waiting time of the user interface goes
// through (1.0 in the program; tests shrink it so minimum-display timers pass quickly). The named
// metrics of the pages: the levels of their titles and the margin sets of their columns.

#include <QDateTime>
#include <QMargins>
#include <functional>

class QObject;

class UIConstants {
 public:
  static constexpr double kMinimumDisplayShort = 0.5;
  static constexpr double kMinimumDisplayLong = 2.0;

  static double timeScale();
  static void setTimeScale(double scale);
  // Seconds of the program's clock as scaled milliseconds for timers (at least 0).
  static int scaledMilliseconds(double seconds);

  // Seconds since the reference date (the platform's clock of the start times).
  static double now();
  // Replaces now()'s clock (tests move their own); an empty function gives back the platform's.
  static void setClock(std::function<double()> clock);

  // Milliseconds from now until `minimum` seconds have passed since `start` (a value of
  // now()); 0 when they have passed already.
  static int dispatchDelay(double start, double minimum);
  static int dispatchDelayShort(double start) { return dispatchDelay(start, kMinimumDisplayShort); }
  static int dispatchDelayLong(double start) { return dispatchDelay(start, kMinimumDisplayLong); }

  // Runs `work` on `context`'s thread, never before `minimum` seconds have passed since `start` by
  // now()'s clock: a timer waits for the time left and asks the clock again when it fires. Nothing
  // runs once `context` is gone.
  static void afterMinimum(QObject* context, double start, double minimum, std::function<void()> work);
};

// The title levels: a title's (bold) font is the text's size times its level. PageFrame::title,
// pageLabel, setBoldFont and the marine pages' pageTitle take one of these, never a number.
namespace title_level {
inline constexpr double kBody = 1.0;        // bold at the text's own size
inline constexpr double kItem = 1.05;       // the name of an item in a list
inline constexpr double kSubsection = 1.1;  // a part of a page: a product's name, a tab's heading
inline constexpr double kPod = 1.15;        // a pod's or a small window's heading
inline constexpr double kDialog = 1.2;      // a dialog's or an alert's heading
inline constexpr double kMessage = 1.25;    // a message page's or a consent's heading
inline constexpr double kSection = 1.3;     // a section of a page, an empty list's word, a modal window
inline constexpr double kPage = 1.4;        // a page's heading
inline constexpr double kStore = 1.5;       // the store's list headings
inline constexpr double kHero = 1.6;        // the largest: a device's or a feature's own page, About
}  // namespace title_level

// The margin sets of the pages' and dialogs' columns (left, top, right, bottom). PageFrame::margins
// takes one of these; a layout whose margins are one of them says so by its name.
namespace margin_set {
inline constexpr QMargins kPage{40, 24, 40, 24};             // a page of a wizard or a flow
inline constexpr QMargins kPageOverButtons{40, 24, 40, 16};  // such a page ending in its buttons
inline constexpr QMargins kMarineIntro{40, 30, 40, 20};      // the marine update's first page
inline constexpr QMargins kMarineChoice{40, 10, 40, 20};     // the marine pages that list choices
inline constexpr QMargins kDialog{24, 20, 24, 16};           // a small dialog or sheet
inline constexpr QMargins kDialogEven{24, 20, 24, 20};       // a dialog without a row of buttons at its foot
inline constexpr QMargins kAlert{20, 20, 20, 16};            // an alert with its list or its text
inline constexpr QMargins kNotice{20, 18, 20, 16};           // a notice over the main window
inline constexpr QMargins kWindow{20, 16, 20, 16};           // a window's content, a tab's page
inline constexpr QMargins kMessageColumn{0, 20, 0, 16};      // a message page, inside its window's margins
inline constexpr QMargins kPanel{16, 12, 16, 12};            // a panel or a pod inside a page
inline constexpr QMargins kRow{12, 8, 12, 8};                // a row of a list or a bar
inline constexpr QMargins kAddDeviceStep{60, 24, 60, 16};    // a step of the add-device wizard
inline constexpr QMargins kBoard{30, 20, 30, 20};            // the dashboard's column of pods, the charts page
inline constexpr QMargins kTab{24, 16, 24, 16};              // a tab of the management pages, the sound library
inline constexpr QMargins kWindowEven{20, 20, 20, 20};       // a progress window, an error panel: even on all sides
inline constexpr QMargins kListTab{20, 12, 20, 12};          // a management tab that is one list
inline constexpr QMargins kDetails{16, 10, 16, 10};          // the update details, the sound import panel
inline constexpr QMargins kPod{12, 10, 12, 12};              // a pod of the dashboard
inline constexpr QMargins kProduct{12, 10, 12, 10};          // a product's row of purchase options, a popover's text
inline constexpr QMargins kThinRow{12, 4, 12, 4};            // a row of the charts' lists
inline constexpr QMargins kCompact{10, 8, 10, 8};            // a small row or popover: a golf course, the storage meter
inline constexpr QMargins kItemRow{10, 6, 10, 6};            // an item row of a map or app list
inline constexpr QMargins kSidesNarrow{8, 0, 8, 0};          // a bar's or cell's row: a little room at the sides only
inline constexpr QMargins kCell{4, 4, 4, 4};                 // a cell of the marine device lists
inline constexpr QMargins kBand{0, 8, 0, 8};                 // a band with room above and below, its sides flush
inline constexpr QMargins kGapAbove{0, 8, 0, 0};             // a column with room above it, its sides flush
inline constexpr QMargins kLine{0, 4, 0, 4};                 // a line of a list or a column, its sides flush
}  // namespace margin_set
