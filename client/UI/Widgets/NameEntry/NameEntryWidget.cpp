#include "client/UI/Widgets/NameEntry/NameEntryWidget.h"

#include "client/UI/Widgets/ErrorButton.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/KinexaRegistration/KinexaDeviceSettingsQueries.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString limitMessage(const char* key, qint32 limit) {
  return fillText(QString::fromLatin1(key), {QString::number(limit)});
}

// Spaces and tabs off both ends; line breaks stay.
QString trimmed(const QString& text) {
  auto blank = [](QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
  };
  qsizetype from = 0, to = text.size();
  while (from < to && blank(text.at(from))) ++from;
  while (to > from && blank(text.at(to - 1))) --to;
  return text.mid(from, to - from);
}

// Runs `work` on a later turn of the main queue while `widget` lives.
template <class Widget>
void later(Widget* widget, std::function<void(Widget&)> work, int milliseconds = 0) {
  QPointer<Widget> guard(widget);
  QTimer::singleShot(milliseconds, widget, [guard, work = std::move(work)] {
    if (guard) work(*guard);
  });
}

}  // namespace

BaseNameEntryWidget::BaseNameEntryWidget(NameEntryDelegate* delegate, const QString& defaultName,
                                         qint32 maximumCharacterLength, const QString& errorButtonMessage,
                                         QWidget* parent)
    : QWidget(parent),
      mDelegate(delegate),
      mDefaultName(defaultName),
      mMaximumLength(maximumCharacterLength),
      mErrorButtonMessage(errorButtonMessage) {
  setObjectName(QStringLiteral("BaseNameEntryWidget"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  mNameField = new QLineEdit(this);
  mNameField->setObjectName(QStringLiteral("nameField"));
  mNameField->setPlaceholderText(mDefaultName);
  mErrorButton = new ErrorButton(this);
  mErrorButton->hide();
  layout->addWidget(mNameField, 1);
  layout->addWidget(mErrorButton);
  connect(mNameField, &QLineEdit::textEdited, this, &BaseNameEntryWidget::textEdited);
}

void BaseNameEntryWidget::setDefaultName(const QString& name) {
  mDefaultName = name;
  mNameField->setPlaceholderText(name);
}

qsizetype BaseNameEntryWidget::characterCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

bool BaseNameEntryWidget::validate(const QString& name) {
  if (characterCount(name) <= qsizetype(mMaximumLength)) {
    hideNameError();
    return true;
  }
  showNameError(mErrorButtonMessage);
  return false;
}

bool BaseNameEntryWidget::validateName() { return validate(mNameField->text()); }

void BaseNameEntryWidget::textEdited(const QString& text) {
  if (validate(text)) return;
  // Takes off the last character as the user sees it.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.toEnd();
  const qsizetype last = finder.toPreviousBoundary();
  mNameField->setText(text.left(std::max<qsizetype>(0, last)));
}

void BaseNameEntryWidget::showNameError(const QString& text) {
  later<BaseNameEntryWidget>(this, [text](BaseNameEntryWidget& widget) {
    widget.mErrorButton->setErrorText(text);
    widget.mErrorButton->show();
    widget.mErrorButton->showPopover();
  });
}

void BaseNameEntryWidget::hideNameError() {
  later<BaseNameEntryWidget>(this, [](BaseNameEntryWidget& widget) { widget.mErrorButton->hide(); });
}

void BaseNameEntryWidget::report(std::function<void(NameEntryDelegate&, BaseNameEntryWidget*)> call) {
  later<BaseNameEntryWidget>(this, [call = std::move(call)](BaseNameEntryWidget& widget) {
    if (widget.mDelegate) call(*widget.mDelegate, &widget);
  });
}

void BaseNameEntryWidget::saveName() {
  later<BaseNameEntryWidget>(this, [](BaseNameEntryWidget& widget) {
    const QString typed = widget.mNameField->text();
    const QString name = trimmed(typed.isEmpty() ? widget.mDefaultName : typed);
    if (name != widget.mDefaultName && !widget.validate(name)) {
      widget.report(
          [name](NameEntryDelegate& d, BaseNameEntryWidget* w) { d.nameEnteredError(w, name, std::nullopt); });
      return;
    }
    QPointer<BaseNameEntryWidget> guard(&widget);
    widget.additionalSaveWithNewName(name, [guard, name](bool success, const std::optional<Error>& error) {
      if (!guard) return;
      if (success)
        guard->report([name](NameEntryDelegate& d, BaseNameEntryWidget* w) { d.nameEnteredSuccessfully(w, name); });
      else
        guard->report(
            [name, error](NameEntryDelegate& d, BaseNameEntryWidget* w) { d.nameEnteredError(w, name, error); });
    });
  });
}

void BaseNameEntryWidget::additionalSaveWithNewName(const QString&, SaveCompletion completion) {
  completion(true, std::nullopt);
}

AudioNameEntryWidget::AudioNameEntryWidget(NameEntryDelegate* delegate, const QString& defaultAudioName,
                                           QWidget* parent)
    : BaseNameEntryWidget(delegate, defaultAudioName, kMaxFileNameLength,
                          limitMessage("AppSettingMaxStringLengthError", kMaxFileNameLength), parent) {
  nameField()->setAccessibleName(localizedString(QStringLiteral("Name")));
}

MarineNameEntryWidget::MarineNameEntryWidget(NameEntryDelegate* delegate, const QString& defaultVesselName,
                                             QWidget* parent)
    : BaseNameEntryWidget(delegate, defaultVesselName, kMaxVesselNameLength,
                          limitMessage("VesselNameInvalid", kMaxVesselNameLength), parent) {
  nameField()->setAccessibleName(localizedString(QStringLiteral("VesselName")));
}

NicknameEntryWidget::NicknameEntryWidget(NameEntryDelegate* delegate, const QString& defaultNickname, quint32 unitId,
                                         bool supportsKinexa, std::shared_ptr<NicknameService> service, QWidget* parent)
    : BaseNameEntryWidget(delegate, defaultNickname,
                          supportsKinexa ? kMaxKinexaDeviceNickNameLength : std::numeric_limits<qint32>::max(),
                          limitMessage("NicknameInvalid", supportsKinexa ? kMaxKinexaDeviceNickNameLength
                                                                         : std::numeric_limits<qint32>::max()),
                          parent),
      mDeviceSupportsKinexa(supportsKinexa),
      mUnitId(unitId),
      mService(service ? std::move(service) : std::make_shared<NullNicknameService>()) {
  nameField()->setAccessibleName(localizedString(QStringLiteral("NicknameLabel")));
}

void NicknameEntryWidget::additionalSaveWithNewName(const QString& name, SaveCompletion completion) {
  if (!savesToKinexa()) {
    completion(true, std::nullopt);
    return;
  }
  registerNicknameToKinexa(name, std::move(completion));
}

void NicknameEntryWidget::registerNicknameToKinexa(const QString& name, SaveCompletion completion) {
  const double start = UIConstants::now();
  QPointer<NicknameEntryWidget> guard(this);
  mService->readNickname(mUnitId, [guard, name, start, completion](std::optional<QString> held) {
    // The answer is handed on no earlier than the minimum time after the read started.
    const int delay = UIConstants::dispatchDelay(start, kReadMinimumSeconds);
    QTimer::singleShot(delay, QCoreApplication::instance(), [guard, name, held, completion] {
      if (!guard) return;
      if (held && *held == name) {
        completion(true, std::nullopt);
        return;
      }
      guard->mService->writeNickname(guard->mUnitId, name, [guard, completion](std::optional<Error> error) {
        if (!guard) return;
        if (!error) return completion(true, std::nullopt);
        if (error->code() == kNicknameTakenCode) {
          guard->showNameError(localizedString(QStringLiteral("NicknameDuplicateError")));
          return completion(false, error);
        }
        DLOG_WARN("Nickname not saved on the fitness service: {}", error->code());
        guard->showServerErrorAlert();
        completion(true, error);
      });
    });
  });
}

void NicknameEntryWidget::showServerErrorAlert() {
  later<NicknameEntryWidget>(this, [](NicknameEntryWidget& widget) {
    DialogRunner::shared().ask(
        AlertSpec{
            QStringLiteral("NicknameErrorTitle"), QStringLiteral("NicknameErrorBody"), {QStringLiteral("OkButton")}},
        widget.window());
  });
}

// ---- The fitness service's nicknames

bool KinexaNicknameService::hasCredentials(quint32 unitId) {
  return mOAuthUtil.retrieveInfoForDevice(unitId, nullptr).has_value();
}

void KinexaNicknameService::readNickname(quint32 unitId, std::function<void(std::optional<QString>)> done) {
  const std::optional<OAuthInfo> oauth = mOAuthUtil.retrieveInfoForDevice(unitId, nullptr);
  if (!oauth) return done(std::nullopt);
  performTypedRequest(std::make_shared<GetKinexaNicknameDelegate>(unitId, *oauth),
                      [done](const std::optional<QString>& name, const std::optional<Error>& error) {
                        done(error ? std::nullopt : name);
                      });
}

void KinexaNicknameService::writeNickname(quint32 unitId, const QString& nickname,
                                          std::function<void(std::optional<Error>)> done) {
  const std::optional<OAuthInfo> oauth = mOAuthUtil.retrieveInfoForDevice(unitId, nullptr);
  if (!oauth) return done(std::nullopt);
  ServerRequest::create(std::make_shared<KinexaNicknameDelegate>(unitId, nickname, *oauth))
      ->performAsyncRequestWithBlock([done](const auto&, const std::optional<Error>& error) { done(error); });
}

NameEntrySheetParts layOutNameEntrySheet(QDialog* sheet, const QString& title, QWidget* entry) {
  NameEntrySheetParts parts;
  sheet->resize(420, 150);
  auto* layout = new QVBoxLayout(sheet);
  parts.title = new QLabel(title, sheet);
  parts.title->setObjectName(QStringLiteral("titleLabel"));
  parts.title->setTextFormat(Qt::PlainText);
  setBoldFont(parts.title);
  layout->addWidget(parts.title);
  layout->addWidget(entry);
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  parts.cancel = new QPushButton(localizedString(QStringLiteral("Cancel")), sheet);
  parts.save = new QPushButton(localizedString(QStringLiteral("Save")), sheet);
  parts.save->setDefault(true);
  buttons->addWidget(parts.cancel);
  buttons->addWidget(parts.save);
  layout->addLayout(buttons);
  return parts;
}
