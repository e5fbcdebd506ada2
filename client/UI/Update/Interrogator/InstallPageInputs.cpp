#include "client/UI/Update/Interrogator/InstallPageInputs.h"

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/BannerBar.h"
#include "client/Util/AppKitExtensions.h"
#include "core/IPC/IPCCoder.h"

#include <QMetaObject>
#include <QObject>
#include <QWidget>

namespace {

constexpr char kPrerequisites[] = "prerequisites";
constexpr char kUnitId[] = "unitId";
constexpr char kToken[] = "token";
constexpr char kUpdate[] = "update";
constexpr char kWebInstall[] = "isWebInstall";
constexpr char kWizard[] = "wizardDelegate";
constexpr char kQueueProxy[] = "queueProxy";

class ObjectWizardHost final : public WizardHost {
 public:
  explicit ObjectWizardHost(QObject* wizard) : mWizard(wizard) {}

  void insertAndNavigateToPage(QWidget* page) override {
    if (!mWizard || !QMetaObject::invokeMethod(mWizard, "insertAndNavigateToPage", Q_ARG(QWidget*, page)))
      page->deleteLater();
  }
  void navigateToNextStep() override { call("navigateToNextStep"); }
  void cancelWizard() override { call("cancelWizard"); }
  int currentStep() const override { return number("currentStep"); }
  int totalSteps() const override { return number("totalSteps"); }

 private:
  void call(const char* slot) {
    if (mWizard) QMetaObject::invokeMethod(mWizard, slot);
  }
  int number(const char* slot) const {
    int value = 0;
    if (mWizard) QMetaObject::invokeMethod(mWizard, slot, Q_RETURN_ARG(int, value));
    return value;
  }

  QPointer<QObject> mWizard;
};

template <class T>
QByteArray coded(const T& record) {
  Coder coder;
  coder.encodeRecord(record);
  return coder.data();
}

template <class T>
T decoded(const QVariant& value) {
  const QByteArray bytes = value.toByteArray();
  if (bytes.isEmpty()) return T{};
  Decoder decoder(bytes);
  return decoder.decodeRecord<T>();
}

}  // namespace

std::shared_ptr<WizardHost> wizardHostForObject(QObject* wizard) { return std::make_shared<ObjectWizardHost>(wizard); }

QVariantMap InstallPageInputs::toArguments(QObject* wizardObject) const {
  Coder list;
  list.encodeRecordArray<Prerequisite>(prerequisites);
  QVariantMap arguments{{QString::fromLatin1(kPrerequisites), list.data()},
                        {QString::fromLatin1(kUnitId), unitID},
                        {QString::fromLatin1(kToken), coded(token)},
                        {QString::fromLatin1(kUpdate), coded(update)},
                        {QString::fromLatin1(kWebInstall), isWebInstall}};
  if (queueProxy) arguments.insert(QString::fromLatin1(kQueueProxy), QVariant::fromValue(queueProxy));
  if (wizardObject) arguments.insert(QString::fromLatin1(kWizard), QVariant::fromValue(wizardObject));
  return arguments;
}

InstallPageInputs InstallPageInputs::fromArguments(const QVariantMap& arguments) {
  InstallPageInputs inputs;
  const QByteArray list = arguments.value(QString::fromLatin1(kPrerequisites)).toByteArray();
  if (!list.isEmpty()) {
    Decoder decoder(list);
    inputs.prerequisites = decoder.decodeRecordArray<Prerequisite>();
  }
  inputs.unitID = arguments.value(QString::fromLatin1(kUnitId)).toUInt();
  inputs.token = decoded<OperationToken>(arguments.value(QString::fromLatin1(kToken)));
  inputs.update = decoded<MapUpdate>(arguments.value(QString::fromLatin1(kUpdate)));
  inputs.isWebInstall = arguments.value(QString::fromLatin1(kWebInstall)).toBool();
  inputs.wizardObject = arguments.value(QString::fromLatin1(kWizard)).value<QObject*>();
  inputs.wizard = wizardHostForObject(inputs.wizardObject);
  inputs.queueProxy = arguments.value(QString::fromLatin1(kQueueProxy)).value<std::shared_ptr<OperationQueueProxy>>();
  return inputs;
}

QString fillFormat(QString format, const QStringList& arguments) {
  for (const QString& argument : arguments) {
    const qsizetype at = format.indexOf(QLatin1String("%@"));
    if (at < 0) break;
    format.replace(at, 2, argument);
  }
  return format;
}

void PageBanner::post(quint32 unitID, const QString& textKey, int displayType) {
  dismiss();
  if (!mBar) return;
  constexpr int kPageBannerType = 3;
  mCurrent = PageNotification::notificationForDevice(unitID, localizedString(textKey), kPageBannerType, displayType);
  mBar->postNotification(mCurrent);
}

void PageBanner::dismiss() {
  if (mCurrent && mBar) mBar->dismissNotification(mCurrent);
  mCurrent.reset();
}
