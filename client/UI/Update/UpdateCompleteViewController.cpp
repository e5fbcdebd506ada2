#include "client/UI/Update/UpdateCompleteViewController.h"

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kResultBannerType = 3;

QString& resourceFolder() {
  static QString folder = QStringLiteral(":/update-instructions");
  return folder;
}

}  // namespace

void UpdateCompleteViewController::setResourceFolder(const QString& folder) {
  resourceFolder() = folder.isEmpty() ? QStringLiteral(":/update-instructions") : folder;
}

QString UpdateCompleteViewController::resourceForDevice(const ClientDevice* device) {
  if (device && device->capabilities() && device->capabilities()->isVozaruvoAOEM())
    return QStringLiteral("VozaruvoMarketSegment");
  return {};
}

QList<InstructionRow> UpdateCompleteViewController::rowsFromJson(const QJsonArray& entries) {
  QList<InstructionRow> rows;
  qint64 counter = 1;
  for (const QJsonValue& value : entries) {
    const QJsonObject entry = value.toObject();
    QString text = localizedString(entry.value(QLatin1String("Text")).toString());
    const QJsonValue numbered = entry.value(QLatin1String("IsNumbered"));
    if (numbered.isBool() ? numbered.toBool() : (numbered.isDouble() && numbered.toDouble() != 0))
      text = QStringLiteral("%1. %2").arg(counter++).arg(text);
    rows.append({text, entry.value(QLatin1String("Uri")).toString()});
  }
  return rows;
}

UpdateCompleteViewController::UpdateCompleteViewController(WizardDelegate* delegate, ClientDevicePtr device,
                                                           BannerBar* notificationCenter, QWidget* parent)
    : QWidget(parent),
      mDelegateObject(dynamic_cast<QObject*>(delegate)),
      mDevice(std::move(device)),
      mNotificationCenter(notificationCenter) {
  setObjectName(QStringLiteral("UpdateCompleteViewController"));
  auto* layout = wizardPageLayout(this);
  mTitleField = new QLabel(this);
  mTitleField->setObjectName(QStringLiteral("titleField"));
  mStackView = new QVBoxLayout;
  mDoneButton = new QPushButton(this);
  mDoneButton->setObjectName(QStringLiteral("doneButton"));
  connect(mDoneButton, &QPushButton::clicked, this, &UpdateCompleteViewController::done);
  layout->addWidget(mTitleField);
  layout->addLayout(mStackView);
  layout->addStretch(1);
  layout->addWidget(mDoneButton, 0, Qt::AlignRight);
}

WizardDelegate* UpdateCompleteViewController::delegate() const {
  return qobject_cast<WizardDelegate*>(mDelegateObject.data());
}

std::optional<QJsonArray> UpdateCompleteViewController::readInstructions(QString* error) const {
  const QString name = resourceForDevice(mDevice.get());
  QFile file(resourceFolder() + QLatin1Char('/') + name + QStringLiteral(".json"));
  if (name.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("no instructions for the device");
    return std::nullopt;
  }
  QJsonParseError parse;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
  if (parse.error != QJsonParseError::NoError || !document.isArray()) {
    *error = parse.error != QJsonParseError::NoError ? parse.errorString() : QStringLiteral("not an array");
    return std::nullopt;
  }
  return document.array();
}

void UpdateCompleteViewController::viewDidAppear(bool) {
  if (mFilled) return;
  mFilled = true;
  WizardDelegate* wizard = delegate();
  mTitleField->setText(stepTitle(wizard, localizedString(QStringLiteral("ReadyToInstall"))));
  mDoneButton->setText(localizedString(QStringLiteral("Done")));
  QString error;
  const std::optional<QJsonArray> entries = readInstructions(&error);
  if (!entries || entries->isEmpty()) {
    DLOG_ERROR("Error deserializing JSON object: {}", (entries ? QStringLiteral("no rows") : error).toStdString());
    const quint32 unitID = mDevice ? mDevice->unitID() : 0;
    if (wizard) wizard->navigateToNextStep();
    // The wizard's result banner has the same type: the error replaces it.
    if (mNotificationCenter)
      mNotificationCenter->postNotification(
          PageNotification::notificationForDevice(unitID, localizedString(QStringLiteral("UpdateInstructionsMissing")),
                                                  kResultBannerType, kBannerDisplayError));
    return;
  }
  mRows = rowsFromJson(*entries);
  for (const auto& row : mRows) {
    auto* label = new QLabel(this);
    label->setWordWrap(true);
    if (row.uri.isEmpty()) {
      label->setText(row.text);
    } else {
      label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(row.uri.toHtmlEscaped(), row.text.toHtmlEscaped()));
      label->setTextFormat(Qt::RichText);
      label->setCursor(Qt::PointingHandCursor);
      connect(label, &QLabel::linkActivated, this, [](const QString& link) { openWebAddress(link); });
    }
    mStackView->addWidget(label);
  }
}

void UpdateCompleteViewController::done() {
  if (auto* wizard = delegate()) wizard->navigateToNextStep();
}
