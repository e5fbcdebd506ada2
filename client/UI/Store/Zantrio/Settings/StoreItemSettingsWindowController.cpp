#include "client/UI/Store/Zantrio/Settings/StoreItemSettingsWindowController.h"

#include "ZantrioSerialization/ZTSSerialization.h"
#include "client/IPC/PageListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Store/Zantrio/Settings/SettingRows.h"
#include "client/UI/Store/Zantrio/Settings/SettingsFileProgress.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Zantrio/Query/ZantrioStoreQueries.h"
#include "core/device/ClientDevice.h"
#include "core/device/DeviceRecords.h"
#include "core/hunting/HuntingRecords.h"
#include "core/operation/OperationTypes.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/URLErrors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace {

// The banners of the window, one per device.
constexpr int kSettingsBannerType = 3;

QVariant variantOf(const zts::Value& value) {
  if (value.isString()) return QString::fromStdString(value.asString());
  if (!value.isNumber()) return {};
  const zts::Number& number = value.asNumber();
  if (number.isBoolean()) return number.boolValue();
  return number.doubleValue();
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// A value of a row as the settings file holds it, for a setting of `type`; none when the value
// cannot become that type (`why` says so).
std::optional<zts::Value> fileValue(const QVariant& value, ZantrioSettingValueType type, QString* why) {
  const int id = value.metaType().id();
  const bool number = id == QMetaType::Double || id == QMetaType::Int || id == QMetaType::LongLong ||
                      id == QMetaType::Float || id == QMetaType::UInt || id == QMetaType::ULongLong;
  if (type == kZantrioValueNumber || type == kZantrioValueFloat) {
    double scanned = 0;
    if (number) {
      scanned = value.toDouble();
    } else if (id == QMetaType::QString) {
      const auto parsed = scanSettingNumber(value.toString(), type, QLocale());
      if (!parsed) {
        *why = QStringLiteral("parse");
        return std::nullopt;
      }
      scanned = *parsed;
    } else {
      *why = QStringLiteral("type");
      return std::nullopt;
    }
    if (type == kZantrioValueFloat) return zts::Value(zts::Number::float32(float(scanned)));
    const double whole = std::trunc(scanned);
    if (!(whole >= double(std::numeric_limits<qint32>::min()) && whole <= double(std::numeric_limits<qint32>::max()))) {
      *why = QStringLiteral("parse");
      return std::nullopt;
    }
    return zts::Value(zts::Number::int32(qint32(whole)));
  }
  if (id == QMetaType::Bool) return zts::Value(zts::Number::boolean(value.toBool()));
  if (id == QMetaType::QString) return zts::Value(utf8(value.toString()));
  if (number) {
    const double d = value.toDouble();
    if (d == std::trunc(d) && d >= double(std::numeric_limits<qint32>::min()) &&
        d <= double(std::numeric_limits<qint32>::max()))
      return zts::Value(zts::Number::int32(qint32(d)));
    return zts::Value(zts::Number::float64(d));
  }
  if (type == kZantrioValueString) return zts::Value(std::string());
  // Absent, of a setting that is neither text nor number: the key is left out.
  *why = QString();
  return std::nullopt;
}

}  // namespace

StoreItemSettingsWindowController::StoreItemSettingsWindowController(
    ServiceClient& client, BannerBar& notificationCenter, StoreApp app, qint32 version, QString title, QPixmap image,
    std::shared_ptr<const ClientDevice> device, QWidget* parent, std::optional<QString> serverLocale)
    : QDialog(parent),
      mClient(client),
      mNotificationCenter(notificationCenter),
      mDevice(std::move(device)),
      mApp(std::move(app)),
      mVersion(version),
      mTitle(std::move(title)),
      mImage(std::move(image)),
      mListening(client, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("StoreItemSettingsWindowController"));
  setWindowTitle(fillPlaceholders(QStringLiteral("%@ %@"), {mTitle, text("Settings")}));
  setModal(true);
  resize(480, 560);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kAlert);
  auto* top = new QHBoxLayout();
  mAppImage = new QLabel(this);
  mAppImage->setObjectName(QStringLiteral("appImageView"));
  mAppImage->setFixedSize(48, 48);
  mAppImage->setScaledContents(true);
  mAppImage->setPixmap(mImage);
  mHeader = new QLabel(fillPlaceholders(QStringLiteral("%@ %@"), {mTitle, text("Settings")}), this);
  mHeader->setObjectName(QStringLiteral("settingsTitleField"));
  mHeader->setTextFormat(Qt::PlainText);
  setBoldFont(mHeader, title_level::kSection);
  top->addWidget(mAppImage);
  top->addWidget(mHeader, 1);
  layout->addLayout(top);

  mTable = new QScrollArea(this);
  mTable->setObjectName(QStringLiteral("settingsTableView"));
  mTable->setWidgetResizable(true);
  auto* rows = new QWidget(mTable);
  mRowsLayout = new QVBoxLayout(rows);
  mRowsLayout->setContentsMargins(0, 0, 0, 0);
  mRowsLayout->setSpacing(0);
  mRowsLayout->addStretch(1);
  mTable->setWidget(rows);
  mTable->hide();
  layout->addWidget(mTable, 1);

  mProgressView = new QWidget(this);
  mProgressView->setObjectName(QStringLiteral("progressView"));
  auto* progressLayout = new QVBoxLayout(mProgressView);
  progressLayout->addStretch(1);
  mProgress = busySpinner(mProgressView, "progress");
  mSavingField = new QLabel(text("SavingChanges"), mProgressView);
  mSavingField->setObjectName(QStringLiteral("savingField"));
  mSavingField->setAlignment(Qt::AlignHCenter);
  progressLayout->addWidget(mProgress);
  progressLayout->addWidget(mSavingField);
  progressLayout->addStretch(1);
  layout->addWidget(mProgressView, 1);

  const CancelSaveButtons sheetButtons = addCancelSaveRow(this, layout);
  mCancelButton = sheetButtons.cancel;
  mCancelButton->setObjectName(QStringLiteral("cancelButton"));
  mSaveButton = sheetButtons.save;
  mSaveButton->setObjectName(QStringLiteral("saveButton"));
  connect(mCancelButton, &QPushButton::clicked, this, [this] { closeButtonPressed(); });
  connect(mSaveButton, &QPushButton::clicked, this, [this] { saveButtonPressed(); });

  setupControllers(std::move(serverLocale));
}

StoreItemSettingsWindowController::~StoreItemSettingsWindowController() {
  mListening.stop();
  if (mRequest) mRequest->cancel();
}

QList<AppSetting*> StoreItemSettingsWindowController::settingsControllers() const {
  std::lock_guard lock(mRowsLock);
  return mRows;
}

QString StoreItemSettingsWindowController::settingsFilePath() const {
  if (!mDevice) return {};
  return StoreAppHelper::getSettingsFilePathForApp(mApp.fileName(), *mDevice).value_or(QString());
}

void StoreItemSettingsWindowController::setupControllers(std::optional<QString> serverLocale) {
  {
    std::lock_guard lock(mRowsLock);
    mRows.clear();
  }
  startLoading(QString());
  if (!mDevice) {
    closeWindowWithNotificationResult(kServerError);
    return;
  }
  QPointer<StoreItemSettingsWindowController> self(this);
  mRequest = performTypedRequest(
      std::make_shared<GetZantrioAppSettingsDelegate>(mApp.appId(), mVersion, mDevice->unitID(),
                                                      mDevice->softwarePartNumber(), std::move(serverLocale)),
      [self](const std::optional<QList<ZantrioSetting>>& settings, const std::optional<Error>& error) {
        if (self) self->definitionArrived(settings, error);
      });
}

void StoreItemSettingsWindowController::definitionArrived(const std::optional<QList<ZantrioSetting>>& settings,
                                                          const std::optional<Error>& error) {
  mRequest.reset();
  if (!settings || error) {
    DLOG_ERROR("Failed to get settings definitions {}", error ? error->localizedDescription() : QString());
    if (error && error->is(QString::fromLatin1(kHttpStatusCodeErrorDomain), kHttpStatusNotFound)) {
      mVersionHasSettings = false;
      mCancelButton->hide();
      mSaveButton->setText(text("OkButton"));
      {
        std::lock_guard lock(mRowsLock);
        mRows.append(new ReadonlySettingViewController(text("AppSettingsNotFoundTitle"),
                                                       text("AppSettingsNotFoundMessage"), mTable->widget()));
      }
      finishLoading({});
      return;
    }
    closeWindowWithNotificationResult(kServerError);
    return;
  }
  mAppSettingsFromServer = *settings;
  const QString path = settingsFilePath();
  IPCServiceProtocol* service = mClient.service();
  if (path.isEmpty() || !service) {
    // Nothing to read the device's values from: the definition's defaults are shown.
    DLOG_ERROR("Failed to read settings file for app {}.", mApp.appId());
    loadSettings(std::nullopt);
    return;
  }
  mListening.start();
  mPrepareToken = mStarts.start([&] { return service->startReadFile(path, mDevice->unitID()); });
  if (!mPrepareToken) loadSettings(std::nullopt);
  handleEarlyEnds();
}

void StoreItemSettingsWindowController::handleEarlyEnds() {
  for (const DeviceOpProgress& end : mStarts.takeAll())
    if (mDevice) updateStateChanged(end, mDevice->unitID());
}

void StoreItemSettingsWindowController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (!mDevice || unitID != mDevice->unitID() || mStarts.keep(progress)) return;
  settings_file::followProgress(
      progress, mPrepareToken, mSaveSettingsToken, mClient.service(), unitID, mApp.appId(),
      [this](const std::optional<QByteArray>& file) { loadSettings(file); },
      [this](bool saved) { closeWindowWithNotificationResult(saved ? kSaved : kSaveError); });
}

QVariantMap StoreItemSettingsWindowController::valuesOfSettingsFile(const QByteArray& file, QString* error) {
  const auto decoded = zts::ZTSSerialization::zantrioObjectWithZantrioData(
      zts::ZTSSerialization::Input(reinterpret_cast<const std::uint8_t*>(file.constData()), size_t(file.size())));
  if (!decoded) {
    if (error) *error = QString::fromStdString(decoded.error().underlying);
    return {};
  }
  QVariantMap values;
  if (!decoded.value().isDictionary()) return values;
  for (const auto& [key, value] : decoded.value().asDictionary()) {
    if (key.isString()) values.insert(QString::fromStdString(key.asString()), variantOf(value));
  }
  return values;
}

void StoreItemSettingsWindowController::loadSettings(const std::optional<QByteArray>& data) {
  QPointer<StoreItemSettingsWindowController> self(this);
  const QString appId = mApp.appId();
  QList<ZantrioSetting> settings = mAppSettingsFromServer;
  platform::dispatchGlobal([self, appId, data, settings]() mutable {
    QVariantMap values;
    if (data) {
      QString error;
      values = valuesOfSettingsFile(*data, &error);
      if (!error.isNull()) DLOG_ERROR("Failed to deserialize settings file for app {}. {}", appId, error);
    } else {
      DLOG_ERROR("Failed to read settings file for app {}.", appId);
    }
    for (ZantrioSetting& setting : settings) {
      const auto it = values.constFind(setting.settingKey());
      if (it != values.constEnd()) setting.setValue(*it);
    }
    platform::dispatchMain([self, settings] {
      if (self) self->finishLoading(settings);
    });
  });
}

void StoreItemSettingsWindowController::finishLoading(const QList<ZantrioSetting>& settings) {
  {
    std::lock_guard lock(mRowsLock);
    for (const ZantrioSetting& setting : settings) {
      AppSetting* row = settingRowFor(setting, mTable->widget());
      if (!row) {
        DLOG_WARN("StoreItemSettingsWindowController - Unsupported setting type (Key: {}, Type: {}, Config Type: {})",
                  setting.settingKey(), int(setting.settingType()), int(setting.configType()));
        continue;
      }
      mRows.append(row);
    }
    for (qsizetype i = 0; i < mRows.size(); ++i) mRowsLayout->insertWidget(int(i), mRows[i]);
  }
  mTable->show();
  mTable->setEnabled(true);
  mSaveButton->setEnabled(true);
  mIsLoading = false;
  mProgressView->hide();
  emit loadingFinished();
}

void StoreItemSettingsWindowController::startLoading(const QString& shown) {
  mSavingField->setText(shown);
  mSavingField->setVisible(!shown.isEmpty());
  mIsLoading = true;
  mProgressView->show();
  mTable->setEnabled(false);
  // One save at a time; Cancel stays.
  mSaveButton->setEnabled(false);
}

bool StoreItemSettingsWindowController::checkDeviceConnection() {
  IPCServiceProtocol* service = mClient.service();
  const std::optional<ClientDevice> device =
      service ? service->getManagedDeviceWithID(mDevice->unitID()) : std::nullopt;
  if (device && device->connected()) return true;
  mIsWaitingOnDevice = true;
  mListening.start();
  startLoading(text("PlugInDevice"));
  return false;
}

void StoreItemSettingsWindowController::saveButtonPressed() {
  if (!mVersionHasSettings) {
    closeWindow();
    return;
  }
  DLOG_INFO("StoreItemSettingsWindowController -- save button pressed");
  // A field being edited hands over its text.
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();

  QVariantMap values;
  QHash<QString, ZantrioSettingValueType> types;
  QStringList order;
  bool invalid = false;
  {
    std::lock_guard lock(mRowsLock);
    for (AppSetting* row : mRows) {
      if (!row->setting() || row->setting()->configReadonly()) continue;
      if (row->hasValidation() && !row->validateCurrentValue(!invalid)) {
        if (!invalid) mTable->ensureWidgetVisible(row);
        invalid = true;
        continue;
      }
      const ZantrioSetting& setting = *row->setting();
      values.insert(setting.settingKey(), row->value());
      types.insert(setting.settingKey(), setting.settingType());
    }
  }
  if (invalid) return;
  writeSettings(values, types);
}

void StoreItemSettingsWindowController::writeSettings(const QVariantMap& values,
                                                      const QHash<QString, ZantrioSettingValueType>& types) {
  // Check the values before anything waits for the device.
  zts::Dictionary file;
  {
    std::lock_guard lock(mRowsLock);
    for (AppSetting* row : mRows) {
      if (!row->setting() || !values.contains(row->setting()->settingKey())) continue;
      const QString& key = row->setting()->settingKey();
      const QVariant& value = values.value(key);
      QString why;
      const auto converted = fileValue(value, types.value(key), &why);
      if (!converted) {
        if (why.isEmpty()) continue;
        if (why == QLatin1String("parse"))
          DLOG_ERROR("Failed to serialize settings file for app {}: Unable to parse value {} for {}", mApp.appId(),
                     value.toString(), key);
        else
          DLOG_ERROR("Failed to serialize settings file for app {}: Unexpected object type {} for {}", mApp.appId(),
                     QString::fromLatin1(row->setting()->value().typeName()), key);
        closeWindowWithNotificationResult(kSaveError);
        return;
      }
      file.set(zts::Value(utf8(key)), *converted);
    }
  }
  if (!checkDeviceConnection()) return;
  startLoading(text("SavingChanges"));
  QPointer<StoreItemSettingsWindowController> self(this);
  const QString appId = mApp.appId();
  platform::dispatchGlobal([self, appId, file = std::move(file)] {
    const auto encoded = zts::ZTSSerialization::zantrioDataWithZantrioObject(zts::Value(file));
    std::optional<QByteArray> data;
    if (encoded)
      data = QByteArray(reinterpret_cast<const char*>(encoded.value().data()), qsizetype(encoded.value().size()));
    else
      DLOG_ERROR("Failed to serialize settings file for app {}. {}", appId,
                 QString::fromStdString(encoded.error().underlying));
    platform::dispatchMain([self, data, appId] {
      if (!self) return;
      if (!data) {
        self->closeWindowWithNotificationResult(kSaveError);
        return;
      }
      if (data->size() > kMaximumSettingsFileSize) {
        DLOG_ERROR("Failed to save settings file for app {}. Data is larger than 8KB.", appId);
        self->closeWindowWithNotificationResult(kTooMuchData);
        return;
      }
      const QString path = self->settingsFilePath();
      IPCServiceProtocol* service = self->mClient.service();
      if (path.isEmpty() || !service) {
        self->closeWindowWithNotificationResult(kSaveError);
        return;
      }
      self->mListening.start();
      const WriteHuntingFilesRequest request(self->mDevice->unitID(), DataDestination::withData(*data, 0, path));
      self->mSaveSettingsToken = self->mStarts.start([&] { return service->startWriteHuntingFiles(request); });
      // A write the service did not start has failed.
      if (!self->mSaveSettingsToken) self->closeWindowWithNotificationResult(kSaveError);
      self->handleEarlyEnds();
    });
  });
}

void StoreItemSettingsWindowController::deviceConnected(const ClientDevice& device) { resumeSaveFor(device.unitID()); }

void StoreItemSettingsWindowController::newDeviceConnected(const ClientDeviceInfo& device) {
  resumeSaveFor(device.unitID());
}

void StoreItemSettingsWindowController::resumeSaveFor(quint32 unitID) {
  if (!mDevice || unitID != mDevice->unitID() || !mIsWaitingOnDevice) return;
  mIsWaitingOnDevice = false;
  saveButtonPressed();
}

void StoreItemSettingsWindowController::closeButtonPressed() {
  DLOG_INFO("StoreItemSettingsWindowController -- close button pressed");
  closeWindow();
}

void StoreItemSettingsWindowController::closeWindow() {
  if (mClosing) return;
  mClosing = true;
  mListening.stop();
  if (mRequest) mRequest->cancel();
  emit closed(int(mClosedWith));
  endDialog(this, int(mClosedWith));
}

void StoreItemSettingsWindowController::closeWindowWithNotificationResult(Result result) {
  QString shown;
  int displayType = kBannerDisplayError;
  switch (result) {
    case kServerError: shown = text("ServerError"); break;
    case kTooMuchData: shown = fillText(QStringLiteral("AppSettingsSaveErrorTooMuchData"), {mTitle}); break;
    case kSaveError: shown = text("AppSettingsSaveError"); break;
    case kSaved:
      shown = text("ChangesSaved");
      displayType = kBannerDisplaySuccess;
      break;
    case kNoBanner: break;
  }
  if (!shown.isEmpty() && mDevice && !mClosing)
    mNotificationCenter.postNotification(
        PageNotification::notificationForDevice(mDevice->unitID(), shown, kSettingsBannerType, displayType));
  mClosedWith = result;
  closeWindow();
}
