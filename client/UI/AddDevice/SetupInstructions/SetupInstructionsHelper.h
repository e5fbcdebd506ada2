#pragma once
// The set-up tips some fitness bands get once they are added: a first screen (set-up complete,
// with up to two sub-entries) and one screen per tip (header, picture, text). The tips of a
// device family are a JSON file among the program's resources (":/setup-instructions/<name>.json");
// their texts are keys of the strings table, some filled with the device's model or the
// registration e-mail.
//
//   {"Title": {"Header": key, "Body": key, "Descriptions": [tip, ...]},
//    "Tips":  [{"Header": key, "Body": key, "HeaderParameters": [0], "BodyParameters": [1, 0],
//               "ImageUrl": "Ostrel_Setup_Tip_Wear.gif"}, ...]}
//
// A parameter 1 stands for the e-mail, any other for the model; a text takes at most two. A key
// whose value is null counts as absent; a tip without a string "Header" or "Body" is skipped (a
// first screen without them shows nothing at all).

#include "platform/Error.h"

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class SetupInstructionsWindowController;

// One screen's content, texts finished.
class SetupTip {
 public:
  SetupTip(QString headerText, QString bodyText, std::optional<QUrl> imageSource, QList<SetupTip> subContent)
      : mHeaderText(std::move(headerText)),
        mBodyText(std::move(bodyText)),
        mImageSource(std::move(imageSource)),
        mSubContent(std::move(subContent)) {}

  const QString& headerText() const { return mHeaderText; }
  const QString& bodyText() const { return mBodyText; }
  const std::optional<QUrl>& imageSource() const { return mImageSource; }
  const QList<SetupTip>& subContent() const { return mSubContent; }

 private:
  QString mHeaderText;
  QString mBodyText;
  std::optional<QUrl> mImageSource;
  QList<SetupTip> mSubContent;
};

class SetupInstructionsHelper {
 public:
  // The device families by the fitness service's application key.
  enum KinexaDeviceType {
    kUnknown = 0,
    kTrunnelfit = 1,
    kTrunnelmove = 2,
    kTrunnelsmart3 = 3,
    kTrunnelsport = 4,
    kTrunnelactive3 = 5,
    kTrunnelmoveHR = 6,
    kTrunnelfit4 = 7,
  };

  SetupInstructionsHelper(const QString& kinexaDeviceApplicationKey, QString deviceModel, QString email);

  static KinexaDeviceType kinexaDeviceTypeFromString(const QString& applicationKey);
  // The tips resource of a family; empty for a family without tips.
  static QString resourceNameForType(KinexaDeviceType type);

  KinexaDeviceType kinexaDeviceType() const { return mKinexaDeviceType; }
  // The window for the family's tips; null for a family without them or an unreadable file.
  std::unique_ptr<SetupInstructionsWindowController> getSetupInstructionsFromDeviceType() const;
  std::unique_ptr<SetupInstructionsWindowController> getSetupInstructions(const QString& resourceName) const;
  // The tips of a file's contents (the first screen's first); none when it is no JSON object.
  std::optional<QList<SetupTip>> setupTipsFromJson(const QByteArray& json) const;
  std::optional<SetupTip> parseSetupTipsFromJson(const QJsonObject& tip, Error* error) const;
  QString getStringWithParameters(const QString& key, const QList<int>& parameters) const;

 private:
  KinexaDeviceType mKinexaDeviceType;
  QString mDeviceModel;
  QString mEmail;
};
