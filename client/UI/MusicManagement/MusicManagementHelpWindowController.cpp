#include "client/UI/MusicManagement/MusicManagementHelpWindowController.h"

#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MusicManagementHelpWindowController::MusicManagementHelpWindowController(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MusicManagementHelpWindowController"));
  setWindowTitle(localizedString(QStringLiteral("MusicHelpTitle")));
  setFixedWidth(440);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(12);
  mHeaderText = new QLabel(localizedString(QStringLiteral("MusicHelpTitle")), this);
  mHeaderText->setObjectName(QStringLiteral("headerText"));
  QFont bold = mHeaderText->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  mHeaderText->setFont(bold);
  mBodyText = new QLabel(localizedString(QStringLiteral("MusicHelpBodyMac")), this);
  mBodyText->setObjectName(QStringLiteral("bodyText"));
  mBodyText->setWordWrap(true);
  mReadMoreLink = new LinkButton(localizedString(QStringLiteral("ReadMore")), this);
  mReadMoreLink->setObjectName(QStringLiteral("readMoreLink"));
  mReloadLibraryButton = new QPushButton(localizedString(QStringLiteral("RefreshLibrary")), this);
  mReloadLibraryButton->setObjectName(QStringLiteral("reloadLibraryButton"));
  mOkButton = new QPushButton(localizedString(QStringLiteral("OkButton")), this);
  mOkButton->setObjectName(QStringLiteral("okButton"));
  mOkButton->setDefault(true);
  layout->addWidget(mHeaderText);
  layout->addWidget(mBodyText);
  layout->addWidget(mReadMoreLink, 0, Qt::AlignLeft);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(mReloadLibraryButton);
  buttons->addWidget(mOkButton);
  layout->addLayout(buttons);
  connect(mReadMoreLink, &QPushButton::clicked, this, [this] { endDialog(this, kReadMore); });
  connect(mReloadLibraryButton, &QPushButton::clicked, this, [this] { endDialog(this, kReload); });
  connect(mOkButton, &QPushButton::clicked, this, [this] { endDialog(this, kOk); });
}
