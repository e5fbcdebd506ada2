#pragma once
// One banner of the banner bar: a short message of a page, pod or sheet, global or for one
// device (unit id) or one updatable SD card (card id), with an optional action.
//
// Banner types decide which banner the bar shows (1 before 2 before 3 before 0); display
// types decide the look (0 error, 1 information, 2 success, 3 warning, 4 a modal alert window
// instead of the bar, 5 shop, 6 plain). A banner that tells nothing new (the end of a sync that
// sent nothing and installed nothing) does not replace a banner of its type that tells what
// happened: the bar drops it.

#include <QString>
#include <functional>
#include <memory>

class DodozeNotification;
class PageNotification;
using PageNotificationPtr = std::shared_ptr<const PageNotification>;

inline constexpr int kBannerDisplayError = 0;
inline constexpr int kBannerDisplayInformation = 1;
inline constexpr int kBannerDisplaySuccess = 2;
inline constexpr int kBannerDisplayWarning = 3;
inline constexpr int kBannerDisplayAlert = 4;
inline constexpr int kBannerDisplayShop = 5;
inline constexpr int kBannerDisplayPlain = 6;

class PageNotification {
 public:
  using Action = std::function<void()>;

  struct Fields {
    QString displayText{};
    QString title{};
    int type = 0;
    int displayType = kBannerDisplayInformation;
    quint32 priorityLevel = 0;
    quint32 unitID = 0;    // 0: not a device banner
    QString sdUniqueID{};  // empty: not a card banner
    QString actionTitle{};
    bool dismissible = true;
    bool closeOnClick = false;
    Action action{};
    bool tellsNothingNew = false;
  };

  explicit PageNotification(Fields fields) : mFields(std::move(fields)) {}

  static PageNotificationPtr notificationWithDisplayText(const QString& text, int type, int displayType,
                                                         quint32 priorityLevel = 0);
  static PageNotificationPtr notificationWithDisplayText(const QString& text, int type, int displayType,
                                                         const QString& actionTitle, Action action,
                                                         bool dismissible = true);
  static PageNotificationPtr notificationWithDisplayTextClosingOnClick(const QString& text, int type, int displayType,
                                                                       const QString& actionTitle, bool closeOnClick,
                                                                       Action action);
  static PageNotificationPtr notificationForDevice(quint32 unitID, const QString& text, int type, int displayType,
                                                   const QString& actionTitle = {}, Action action = {});
  static PageNotificationPtr notificationForUpdatableSdCard(const QString& cardID, const QString& text, int type,
                                                            int displayType);
  // A server notification of the service: type 1, the look by its level, its link as action.
  static PageNotificationPtr notificationWithDodozeNotification(const DodozeNotification& notification);

  const QString& displayText() const { return mFields.displayText; }
  const QString& title() const { return mFields.title; }
  int type() const { return mFields.type; }
  int displayType() const { return mFields.displayType; }
  quint32 priorityLevel() const { return mFields.priorityLevel; }
  quint32 unitID() const { return mFields.unitID; }
  const QString& sdUniqueID() const { return mFields.sdUniqueID; }
  const QString& actionTitle() const { return mFields.actionTitle; }
  bool dismissible() const { return mFields.dismissible; }
  bool closeOnClick() const { return mFields.closeOnClick; }
  const Action& action() const { return mFields.action; }
  bool tellsNothingNew() const { return mFields.tellsNothingNew; }

  bool isCardBanner() const { return !mFields.sdUniqueID.isEmpty(); }
  bool isDeviceBanner() const { return !isCardBanner() && mFields.unitID != 0; }
  bool isGlobal() const { return !isCardBanner() && !isDeviceBanner(); }
  // What the bar shows: "title: text" with a title, else the text.
  QString shownText() const;

 private:
  Fields mFields;
};

// Opens an address in the default browser when it is an http or https address; false otherwise.
bool openWebAddress(const QString& address);
