#include "client/UI/AddDevice/SetupInstructions/SetupInstructionsWindowController.h"

#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QLabel* text(const QString& value, const char* name, QWidget* parent, bool bold = false) {
  auto* label = new QLabel(value, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter);
  if (bold) {
    setBoldFont(label, title_level::kDialog);
  }
  return label;
}

}  // namespace

// ---- A tip

SetupTipViewController::SetupTipViewController(QString headerText, std::optional<QUrl> imageURL, QString imageString,
                                               QString bodyText, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("SetupTipViewController"));
  auto* layout = new QVBoxLayout(this);
  mHeader = text(headerText, "tipHeaderText", this, true);
  mImage = new AnimatedImageView(this);
  mImage->setObjectName(QStringLiteral("tipImageView"));
  mBody = text(bodyText, "tipBodyText", this);
  layout->addWidget(mHeader);
  layout->addWidget(mImage, 1);
  layout->addWidget(mBody);
  if (imageURL && imageURL->isLocalFile()) {
    mImage->setStill(QPixmap(imageURL->toLocalFile()));
  } else if (imageString.contains(QLatin1String(".gif"))) {
    QString name = imageString;
    name.remove(QLatin1String(".gif"));
    if (!mImage->setAnimationName(name)) mImage->setStill(add_device_images::image(name));
  } else if (!imageString.isEmpty()) {
    mImage->setStill(add_device_images::image(imageString));
  }
}

// ---- The window

SetupInstructionsWindowController::SetupInstructionsWindowController(QList<SetupTip> setupTips, QWidget* parent)
    : QDialog(parent), mSetupTips(std::move(setupTips)) {
  setObjectName(QStringLiteral("SetupInstructionsWindowController"));
  setWindowTitle(localizedString(QStringLiteral("SetupTipsWindowTitle")));
  resize(560, 460);
  auto* layout = new QVBoxLayout(this);
  mContainer = new QStackedWidget(this);
  mContainer->setObjectName(QStringLiteral("setupInstructionsContainerView"));
  layout->addWidget(mContainer, 1);

  mSetupCompleteView = new QWidget(mContainer);
  mSetupCompleteView->setObjectName(QStringLiteral("setupCompleteView"));
  auto* first = new QVBoxLayout(mSetupCompleteView);
  if (!mSetupTips.isEmpty()) {
    const SetupTip& title = mSetupTips.first();
    first->addStretch(1);
    first->addWidget(text(title.headerText(), "setupCompleteHeaderText", mSetupCompleteView, true));
    first->addWidget(text(title.bodyText(), "setupCompleteBodyText", mSetupCompleteView));
    if (!title.subContent().isEmpty()) {
      const SetupTip& one = title.subContent().first();
      const SetupTip& two = title.subContent().last();
      first->addSpacing(12);
      first->addWidget(text(one.headerText(), "setupCompleteFirstSubContentHeaderText", mSetupCompleteView, true));
      first->addWidget(text(one.bodyText(), "setupCompleteFirstSubContentBodyText", mSetupCompleteView));
      first->addSpacing(8);
      first->addWidget(text(two.headerText(), "setupCompleteSecondSubContentHeaderText", mSetupCompleteView, true));
      first->addWidget(text(two.bodyText(), "setupCompleteSecondSubContentBodyText", mSetupCompleteView));
    }
    first->addStretch(1);
  }
  mContainer->addWidget(mSetupCompleteView);

  mCloseButton = namedButton(localizedString(QStringLiteral("CloseButtonText")), "closeButton", this);
  mNextButton = namedButton<PrimaryButton>(localizedString(QStringLiteral("Next")), "nextButton", this);
  addButtonRow(layout, {mCloseButton}, {mNextButton});
  connect(mNextButton, &QPushButton::clicked, this, [this] { onNextClicked(); });
  connect(mCloseButton, &QPushButton::clicked, this, [this] { onCloseClicked(); });
  mNextButton->setVisible(mSetupTips.size() > 1);
  setupTipViews();
  mContainer->setCurrentWidget(mSetupCompleteView);
}

void SetupInstructionsWindowController::setupTipViews() {
  for (qsizetype i = 1; i < mSetupTips.size(); ++i) {
    const SetupTip& tip = mSetupTips.at(i);
    // The tips' pictures are named among the program's images, never fetched.
    const QString name = tip.imageSource() ? tip.imageSource()->toString() : QString();
    auto* page = new SetupTipViewController(tip.headerText(), std::nullopt, name, tip.bodyText(), mContainer);
    mTipVcs << page;
    mContainer->addWidget(page);
  }
}

QWidget* SetupInstructionsWindowController::shownScreen() const { return mContainer->currentWidget(); }

void SetupInstructionsWindowController::onNextClicked() { navigateToNextTip(); }

void SetupInstructionsWindowController::onCloseClicked() { endDialog(this, QDialog::Rejected); }

void SetupInstructionsWindowController::navigateToNextTip() {
  if (isFinalTip()) {
    endDialog(this, QDialog::Accepted);
    return;
  }
  pushNextTip();
}

void SetupInstructionsWindowController::pushNextTip() {
  if (nextIsFinalTip()) {
    mNextButton->setText(localizedString(QStringLiteral("GotIt")));
    mCloseButton->hide();
  }
  if (mCurrentTipNumber < mTipVcs.size()) mContainer->setCurrentWidget(mTipVcs.at(mCurrentTipNumber));
  ++mCurrentTipNumber;
}
