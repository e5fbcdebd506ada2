#pragma once
// The small widget that pages embed to let the user type a name for a device (nickname), a
// vessel or a device sound: a text field with an error button. It limits the length while the
// user types (in characters as the user sees them), trims spaces and tabs on save, validates,
// runs the kind's extra save step and reports the outcome to its owner, always on a later turn
// of the main queue and never to an owner or widget that is gone.

#include "platform/Error.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ErrorButton;
class QDialog;
class QLabel;
class QPushButton;
class OAuthUtil;
class QLineEdit;
class BaseNameEntryWidget;

class NameEntryDelegate {
 public:
  virtual ~NameEntryDelegate() = default;
  virtual void nameEnteredSuccessfully(BaseNameEntryWidget* widget, const QString& name) = 0;
  virtual void nameEnteredError(BaseNameEntryWidget* widget, const QString& name,
                                const std::optional<Error>& error) = 0;
};

class BaseNameEntryWidget : public QWidget {
  Q_OBJECT

 public:
  using SaveCompletion = std::function<void(bool success, const std::optional<Error>& error)>;

  // `delegate` must outlive the widget or be cleared with setDelegate(nullptr).
  BaseNameEntryWidget(NameEntryDelegate* delegate, const QString& defaultName, qint32 maximumCharacterLength,
                      const QString& errorButtonMessage, QWidget* parent = nullptr);

  // Characters as the user sees them (grapheme clusters).
  static qsizetype characterCount(const QString& text);

  QLineEdit* nameField() const { return mNameField; }
  ErrorButton* errorButton() const { return mErrorButton; }
  const QString& defaultName() const { return mDefaultName; }
  // The name saved when the field is left empty, shown in it as its placeholder.
  void setDefaultName(const QString& name);
  qint32 maximumLength() const { return mMaximumLength; }
  const QString& errorButtonMessage() const { return mErrorButtonMessage; }
  void setDelegate(NameEntryDelegate* delegate) { mDelegate = delegate; }

  bool validateName();
  void saveName();

 protected:
  // The kind's extra save step; the base completes at once with success.
  virtual void additionalSaveWithNewName(const QString& name, SaveCompletion completion);
  // Both queued on the main queue.
  void showNameError(const QString& text);
  void hideNameError();

 private:
  bool validate(const QString& name);
  void textEdited(const QString& text);
  void report(std::function<void(NameEntryDelegate&, BaseNameEntryWidget*)> call);

  NameEntryDelegate* mDelegate = nullptr;
  QString mDefaultName;
  qint32 mMaximumLength;
  QString mErrorButtonMessage;
  QLineEdit* mNameField = nullptr;
  ErrorButton* mErrorButton = nullptr;
};

class AudioNameEntryWidget final : public BaseNameEntryWidget {
  Q_OBJECT

 public:
  static constexpr qint32 kMaxFileNameLength = 255;
  AudioNameEntryWidget(NameEntryDelegate* delegate, const QString& defaultAudioName, QWidget* parent = nullptr);
};

class MarineNameEntryWidget final : public BaseNameEntryWidget {
  Q_OBJECT

 public:
  static constexpr qint32 kMaxVesselNameLength = 35;
  MarineNameEntryWidget(NameEntryDelegate* delegate, const QString& defaultVesselName, QWidget* parent = nullptr);
};

// The fitness service's nickname of a device. The name entry reads it before writing, so an
// unchanged name is not sent again. Answers come on the main thread.
class NicknameService {
 public:
  virtual ~NicknameService() = default;
  // Whether sign-in information for the device's fitness account is stored.
  virtual bool hasCredentials(quint32 unitId) = 0;
  // The nickname the service holds; none when there is none or the read failed.
  virtual void readNickname(quint32 unitId, std::function<void(std::optional<QString>)> done) = 0;
  // None on success; the error of the service (kNicknameTakenCode: the name is taken) otherwise.
  virtual void writeNickname(quint32 unitId, const QString& nickname,
                             std::function<void(std::optional<Error>)> done) = 0;
};

// For a program built without the fitness-service queries: no stored credentials, so
// nicknames are saved locally only.
class NullNicknameService final : public NicknameService {
 public:
  bool hasCredentials(quint32) override { return false; }
  void readNickname(quint32, std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
  void writeNickname(quint32, const QString&, std::function<void(std::optional<Error>)> done) override {
    done(std::nullopt);
  }
};

// The fitness service itself, signed with the device's sign-in stored in the keychain.
class KinexaNicknameService final : public NicknameService {
 public:
  explicit KinexaNicknameService(OAuthUtil& oauthUtil) : mOAuthUtil(oauthUtil) {}
  bool hasCredentials(quint32 unitId) override;
  void readNickname(quint32 unitId, std::function<void(std::optional<QString>)> done) override;
  void writeNickname(quint32 unitId, const QString& nickname, std::function<void(std::optional<Error>)> done) override;

 private:
  OAuthUtil& mOAuthUtil;
};

class NicknameEntryWidget final : public BaseNameEntryWidget {
  Q_OBJECT

 public:
  static constexpr qint32 kMaxKinexaDeviceNickNameLength = 20;
  static constexpr qint64 kNicknameTakenCode = 409;
  static constexpr double kReadMinimumSeconds = 0.5;

  // `service` null: the null service.
  NicknameEntryWidget(NameEntryDelegate* delegate, const QString& defaultNickname, quint32 unitId, bool supportsKinexa,
                      std::shared_ptr<NicknameService> service = nullptr, QWidget* parent = nullptr);

  bool deviceSupportsKinexa() const { return mDeviceSupportsKinexa; }
  quint32 unitId() const { return mUnitId; }
  // Whether a saved name goes to the fitness service too: the device syncs there and its
  // sign-in is stored.
  bool savesToKinexa() const { return mDeviceSupportsKinexa && mService->hasCredentials(mUnitId); }

 protected:
  void additionalSaveWithNewName(const QString& name, SaveCompletion completion) override;

 private:
  void registerNicknameToKinexa(const QString& name, SaveCompletion completion);
  void showServerErrorAlert();

  bool mDeviceSupportsKinexa;
  quint32 mUnitId;
  std::shared_ptr<NicknameService> mService;
};

// The sheet around a name-entry widget: a bold plain-text title above the widget and Cancel and
// Save (the default button) at the bottom right, laid out on `sheet`.
struct NameEntrySheetParts {
  QLabel* title = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* save = nullptr;
};
NameEntrySheetParts layOutNameEntrySheet(QDialog* sheet, const QString& title, QWidget* entry);
