#pragma once
// What the update intro page tells the user before a run: a rough duration, then warnings (keep
// the device plugged in, unplug the memory card, the device will restart) and instructions of
// the device's family, as a bulleted list of short paragraphs. Computed once, when the page is
// made; the paragraphs are localized texts (formats already filled).

#include "client/Operations/UpdateRequest.h"
#include "core/device/ClientDevice.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace update_intro {

inline constexpr double kSdCardInstallRate = 2000.0;
inline constexpr double kHoursThresholdMinutes = 60.0;
// The first software version of the Vozaruvo head units that needs no warning (every desktop
// system this program runs on is new enough for the warning's steps).
inline constexpr char kVozaruvoFixedVersion[] = "5.19";
inline constexpr qint32 kVozaruvoWarningSegment = 28;

struct TimeEstimate {
  QString text;  // the localized estimate text (no number in it)
  double minutes = 0.0;
  double softwareSeconds = 0.0;  // the software part, each update capped
  bool requiresRestart = false;
};

// `downloadRate`: the service's measured download rate; the install rate is the device's.
// `golfSoftwareOnly` leaves the maps out.
TimeEstimate calculateTimeEstimate(const UpdateRequest& request, const ClientDevice* device, double downloadRate,
                                   bool golfSoftwareOnly);

struct IntroSteps {
  QStringList steps;         // the main list
  QStringList secondSteps;   // the computer-only list (shown under the link); empty: hidden
  bool linkVisible = false;  // the link to the maker's map-planning program
  QString messageKey;        // empty: the page's own message
  // The Vozaruvo software warning block; none: hidden.
  struct VozaruvoWarning {
    QString title;
    QString description;
    QStringList steps;
  };
  std::optional<VozaruvoWarning> vozaruvoWarning;
};

// A device run.
IntroSteps deviceSteps(const UpdateRequest& request, const ClientDevice* device, double downloadRate,
                       bool golfSoftwareOnly);
// Content from an outside source (`sourceName` of its manifest).
QStringList thirdPartySteps(const UpdateRequest& request, const ClientDevice* device, double downloadRate,
                            const QString& sourceName);
// An updatable SD-card run.
QStringList updatableSdCardSteps(const UpdateRequest& request, const ClientDevice* device, double downloadRate);

// Each paragraph a bullet item, items apart by a small blank line (rich text).
QString formatSteps(const QStringList& paragraphs);

}  // namespace update_intro
