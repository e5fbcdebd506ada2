#include "client/UI/AddDevice/Help/AddDeviceHelpTemplateViewController.h"

#include "client/UI/AddDevice/Help/AddDeviceHelpItemFactory.h"
#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent, const char* name = "helpLine") {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

bool isInternal(const QString& link) { return link.startsWith(QLatin1String(kOstrelNavScheme)); }

LinkButton* linkLine(const HelpLine& line, QWidget* parent) {
  const QString link = line.link;
  auto* button = LinkButton::linkButtonWithTitle(
      line.text, [link] { AddDeviceHelpInstructionsViewController::followLink(link); }, parent);
  button->setObjectName(QStringLiteral("helpLink"));
  button->setIsExternal(!isInternal(link));
  button->setProperty("link", link);
  return button;
}

}  // namespace

// ---- An instruction block

AddDeviceHelpInstructionsViewController::AddDeviceHelpInstructionsViewController(HelpInstructionsContainer instructions,
                                                                                 QWidget* parent)
    : QWidget(parent), mInstructions(std::move(instructions)) {
  setObjectName(QStringLiteral("AddDeviceHelpInstructionsViewController"));
  auto* row = new QHBoxLayout(this);
  constexpr QMargins kInstructionRow{0, 6, 0, 6};
  row->setContentsMargins(kInstructionRow);
  mInstructionsStackView = new QWidget(this);
  mInstructionsStackView->setObjectName(QStringLiteral("instructionsStackView"));
  auto* lines = new QVBoxLayout(mInstructionsStackView);
  lines->setContentsMargins(0, 0, 0, 0);
  for (const HelpLine& line : mInstructions.instructionStrings()) {
    if (line.hasLink()) lines->addWidget(linkLine(line, mInstructionsStackView), 0, Qt::AlignLeft);
    else lines->addWidget(plainLabel(line.text, mInstructionsStackView));
  }
  lines->addStretch(1);
  row->addWidget(mInstructionsStackView, 1);

  mImagesStackView = new QWidget(this);
  mImagesStackView->setObjectName(QStringLiteral("imagesStackView"));
  auto* images = new QVBoxLayout(mImagesStackView);
  images->setContentsMargins(0, 0, 0, 0);
  if (!mInstructions.instructionImages()) {
    mImagesStackView->hide();
  } else {
    for (const QString& name : *mInstructions.instructionImages()) {
      auto* view = new AnimatedImageView(mImagesStackView);
      view->setObjectName(QStringLiteral("helpImage"));
      // An animation of the same name takes the still picture's place.
      if (!(add_device_images::hasAnimation(name) && view->setAnimationName(name))) {
        QPixmap still = add_device_images::image(name);
        const QSize shown = still.deviceIndependentSize().toSize();
        const QSize wanted = scaledImageSize(shown);
        if (!still.isNull() && wanted != shown) {
          const qreal ratio = still.devicePixelRatio();
          still = still.scaled(wanted * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
          still.setDevicePixelRatio(ratio);
        }
        view->setStill(still);
      }
      images->addWidget(view);
    }
  }
  row->addWidget(mImagesStackView);
}

QSize AddDeviceHelpInstructionsViewController::scaledImageSize(const QSize& size) {
  if (size.height() <= kMaximumImageHeight) return size;
  const double factor = double(size.height()) / kMaximumImageHeight;
  return QSize(qRound(size.width() / factor), kMaximumImageHeight);
}

void AddDeviceHelpInstructionsViewController::followLink(const QString& link) {
  if (!isInternal(link)) {
    web_links::openWebLink(QUrl(link));
    return;
  }
  const QString name = link.mid(qsizetype(qstrlen(kOstrelNavScheme)));
  const HelpPagePtr page = AddDeviceHelpItemFactory::pageNamed(name);
  if (!page) {
    DLOG_WARN("AddDeviceHelp - the internal link names no help page: {}", name);
    return;
  }
  platform::NotificationCenter::defaultCenter().post(
      QString::fromLatin1(kAddDeviceHelpDynamicNotification), QVariant(),
      QVariantMap{{QString::fromLatin1(kAddDeviceHelpDynamicViewController), QVariant::fromValue(page)}});
}

// ---- A help content

AddDeviceHelpTemplateViewController::AddDeviceHelpTemplateViewController(QList<HelpInstructionsContainer> instructions,
                                                                         std::optional<QList<HelpLine>> tips,
                                                                         QString headerText,
                                                                         HelpPagePtr backDestination, QWidget* parent)
    : QWidget(parent),
      mHelpInstructions(std::move(instructions)),
      mTips(std::move(tips)),
      mHeaderText(std::move(headerText)),
      mBackDestination(std::move(backDestination)) {
  setObjectName(QStringLiteral("AddDeviceHelpTemplateViewController"));
  auto* layout = new QVBoxLayout(this);
  mHelpHeaderText = plainLabel(mHeaderText, this, "helpHeaderText");
  QFont big = mHelpHeaderText->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  mHelpHeaderText->setFont(big);
  layout->addWidget(mHelpHeaderText);
  auto* blocks = new QWidget(this);
  blocks->setObjectName(QStringLiteral("instructionsStackView"));
  auto* blocksLayout = new QVBoxLayout(blocks);
  blocksLayout->setContentsMargins(0, 0, 0, 0);
  for (const HelpInstructionsContainer& block : mHelpInstructions)
    blocksLayout->addWidget(new AddDeviceHelpInstructionsViewController(block, blocks));
  layout->addWidget(blocks);

  auto* line = new QFrame(this);
  line->setObjectName(QStringLiteral("horizontalLine"));
  line->setFrameShape(QFrame::HLine);
  mHorizontalLine = line;
  mTipsStackView = new QWidget(this);
  mTipsStackView->setObjectName(QStringLiteral("tipsStackView"));
  auto* tipsLayout = new QVBoxLayout(mTipsStackView);
  tipsLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(mHorizontalLine);
  layout->addWidget(mTipsStackView);
  layout->addStretch(1);
  if (!mTips) {
    mHorizontalLine->hide();
    mTipsStackView->hide();
    return;
  }
  QLabel* tipsTitle = plainLabel(localizedString(QStringLiteral("Tips")), mTipsStackView, "tipsTitle");
  setBoldFont(tipsTitle);
  tipsLayout->addWidget(tipsTitle);
  for (const HelpLine& tip : *mTips) {
    if (tip.hasLink()) {
      // Tips lead outside the program.
      LinkButton* button = linkLine(tip, mTipsStackView);
      button->setIsExternal(true);
      tipsLayout->addWidget(button, 0, Qt::AlignLeft);
    } else {
      tipsLayout->addWidget(plainLabel(tip.text, mTipsStackView, "tip"));
    }
  }
}
