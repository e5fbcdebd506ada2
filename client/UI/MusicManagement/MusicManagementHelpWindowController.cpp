#include "client/UI/MusicManagement/MusicManagementHelpWindowController.h"

#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QLabel>
#include <QPushButton>

MusicManagementHelpWindowController::MusicManagementHelpWindowController(QWidget* parent) : QDialog(parent) {
  PageFrame frame(this, "MusicManagementHelpWindowController", localizedString(QStringLiteral("MusicHelpTitle")));
  setFixedWidth(440);
  frame.margins(margin_set::kDialog);
  frame.column()->setSpacing(12);
  mHeaderText = frame.title(localizedString(QStringLiteral("MusicHelpTitle")), "headerText", title_level::kPod);
  setBoldFont(mHeaderText);
  mBodyText = frame.message(localizedString(QStringLiteral("MusicHelpBodyMac")), "bodyText");
  mReadMoreLink = new LinkButton(localizedString(QStringLiteral("ReadMore")), this);
  mReadMoreLink->setObjectName(QStringLiteral("readMoreLink"));
  frame.column()->addWidget(mReadMoreLink, 0, Qt::AlignLeft);
  connect(mReadMoreLink, &QPushButton::clicked, this, [this] { endDialog(this, kReadMore); });
  mReloadLibraryButton = frame.addButton(new QPushButton(localizedString(QStringLiteral("RefreshLibrary")), this),
                                         "reloadLibraryButton", kReload);
  mOkButton = frame.addButton(new QPushButton(localizedString(QStringLiteral("OkButton")), this), "okButton", kOk);
  mOkButton->setDefault(true);
}
