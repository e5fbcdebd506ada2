#include "client/UI/Update/Marine/MarineBulkSoftwareUpdateInstructionsViewController.h"

#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MarineBulkSoftwareUpdateInstructionsViewController::MarineBulkSoftwareUpdateInstructionsViewController(
    NavigationController& navigation, BannerBar* banners, QWidget* parent)
    : QWidget(parent), mNavigation(navigation), mBanners(banners) {
  setObjectName(QStringLiteral("MarineBulkSoftwareUpdateInstructionsViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kMarineIntro);
  const auto label = [this](const char* name, const char* key) {
    auto* l = new QLabel(localizedString(QString::fromLatin1(key)), this);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    return l;
  };
  QLabel* title = marine_pages::pageTitle(localizedString(QStringLiteral("MarineBulkSWInstructionsHeader")), this,
                                          title_level::kHero);
  title->setObjectName(QStringLiteral("pageTitle"));
  layout->addWidget(title);
  layout->addSpacing(12);
  int step = 1;
  for (const auto& [name, key] : {std::pair{"instructions1", "MarineBulkSWInstructions1"},
                                  std::pair{"instructions2", "MarineBulkSWInstructions2"},
                                  std::pair{"instructions3", "MarineBulkSWInstructions3"}}) {
    QLabel* text = label(name, key);
    text->setText(QStringLiteral("%1. %2").arg(step++).arg(text->text()));
    layout->addWidget(text);
  }
  layout->addSpacing(12);
  QLabel* note = label("pageNote", "MarineBulkSWInstructionsNote");
  QFont noteFont = note->font();
  noteFont.setItalic(true);
  note->setFont(noteFont);
  layout->addWidget(note);
  layout->addStretch();
  mCloseButton = new QPushButton(localizedString(QStringLiteral("CloseButtonText")), this);
  mCloseButton->setObjectName(QStringLiteral("closeButton"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(mCloseButton);
  layout->addLayout(buttons);
  connect(mCloseButton, &QPushButton::clicked, this, &MarineBulkSoftwareUpdateInstructionsViewController::closeClicked);
}

void MarineBulkSoftwareUpdateInstructionsViewController::closeClicked() {
  // The job's word stands above the account banners the dashboard posts again on its return.
  marine_pages::postCardJobBanner(mBanners, localizedString(QStringLiteral("UpdatesComplete")), kBannerDisplaySuccess);
  mNavigation.popToHome(true);
}
