#include "client/UI/Manage/Purchased/OlvaneRedeemedWindowController.h"

#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/util/DodozeBundles.h"
#include "core/util/OstrelConstants.h"
#include "platform/Log.h"

#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

OlvaneRedeemedWindowController::OlvaneRedeemedWindowController(QWidget* parent) : QDialog(parent) {
  PageFrame frame(this, "OlvaneRedeemedWindowController", text("Success"));
  mQuarrowPath = getQuarrowPath();
  frame.margins(margin_set::kDialog);
  mModalTitle = pageLabel(text("Success"), this, "modalTitle", title_level::kSection);
  frame.column()->addWidget(mModalTitle);
  mModalDescription = pageLabel(text("OlvaneRedeemedDescription"), this, "modalDescription", 0.0, true);
  frame.column()->addWidget(mModalDescription);
  mOpenQuarrowButton = new LinkButton(text(mQuarrowPath.isEmpty() ? "InstallQuarrow" : "LaunchQuarrow"), this);
  mOpenQuarrowButton->setObjectName(QStringLiteral("openQuarrowButton"));
  mOpenQuarrowButton->setIsExternal(true);
  frame.column()->addWidget(mOpenQuarrowButton, 0, Qt::AlignLeft);
  mOkButton = frame.addButton(new QPushButton(text("OkButton"), this), "okButton");
  mOkButton->setEnabled(false);
  connect(mOpenQuarrowButton, &QPushButton::clicked, this, &OlvaneRedeemedWindowController::openQuarrowClicked);
  connect(mOkButton, &QPushButton::clicked, this, &OlvaneRedeemedWindowController::okButtonClicked);
}

QString OlvaneRedeemedWindowController::getQuarrowPath() {
  QString prefix = QString::fromLatin1(kDodozeIdentifierPrefix);
  while (prefix.endsWith(QLatin1Char('.'))) prefix.chop(1);
  return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, prefix + QStringLiteral(".Quarrow.desktop"));
}

void OlvaneRedeemedWindowController::openQuarrowClicked() {
  if (!mQuarrowPath.isEmpty()) {
    // A launch failure is not reported: the program shows its own.
    if (!QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("launch"), mQuarrowPath}))
      DLOG_WARN("OlvaneRedeemedWindowController - Quarrow could not be started");
  } else {
    web_links::openWebLink(quarrowUrl());
  }
  mOkButton->setEnabled(true);
}

void OlvaneRedeemedWindowController::okButtonClicked() { endDialog(this, 1); }
