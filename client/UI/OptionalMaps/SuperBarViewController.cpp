#include "client/UI/OptionalMaps/SuperBarViewController.h"

#include "client/UI/OptionalMaps/MapSpaceWindows.h"
#include "client/UI/OptionalMaps/MyMapsViewModel.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/UI/Widgets/SpaceMeter.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

SuperBarViewController::SuperBarViewController(SuperBarViewModel& viewModel, QWidget* parent)
    : QWidget(parent), mViewModel(viewModel) {
  setObjectName(QStringLiteral("SuperBarViewController"));
  const Colors& colors = Colors::sharedInstance();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* legend = new QHBoxLayout;
  const std::pair<const char*, QColor> entries[] = {{"SuperBarOther", colors.superBarFixedColor},
                                                    {"SuperBarMaps", colors.superBarMapsColor},
                                                    {"SuperBarAvailable", colors.superBarAvailableColor}};
  for (const auto& [key, colour] : entries) {
    auto* swatch = new ColorView(this);
    swatch->setFixedSize(12, 12);
    swatch->setBackgroundColor(colour);
    legend->addWidget(swatch);
    auto* label = new QLabel(localizedString(QString::fromLatin1(key)), this);
    label->setObjectName(QString::fromLatin1(key));
    mLegendLabels << label;
    legend->addWidget(label);
    legend->addSpacing(14);
  }
  legend->addStretch(1);
  mHelpButton = new QPushButton(QStringLiteral("?"), this);
  mHelpButton->setObjectName(QStringLiteral("helpButton"));
  mHelpButton->setFixedSize(22, 22);
  mHelpButton->setToolTip(localizedString(QStringLiteral("ManagingStorageSpace")));
  mHelpButton->setAccessibleName(localizedString(QStringLiteral("ManagingStorageSpace")));
  legend->addWidget(mHelpButton);
  mAppSpaceMeter = new MultipleTypeSpaceMeter(this);
  mAppSpaceMeter->setAccessibleName(localizedString(QStringLiteral("Capacity")));
  mAppSpaceMeter->setMinimumHeight(16);
  // The meter works its widths out when it is given the sizes: a new width takes them again.
  mAppSpaceMeter->installEventFilter(this);
  layout->addLayout(legend);
  layout->addWidget(mAppSpaceMeter);
  connect(mHelpButton, &QPushButton::clicked, this, &SuperBarViewController::helpButtonClicked);
  bindOnMain(mViewModel.superBarDataInfos, this, [this] { superBarDataInfosChanged(); });
}

bool SuperBarViewController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mAppSpaceMeter && event->type() == QEvent::Resize) superBarDataInfosChanged();
  return QWidget::eventFilter(watched, event);
}

void SuperBarViewController::helpButtonClicked() {
  DialogRunner::shared().open(new ManageMapSpaceWindowController(this->window()), this);
}

void SuperBarViewController::superBarDataInfosChanged() {
  const QList<SuperBarDataInfo>& records = mViewModel.superBarDataInfos.value();
  if (records.isEmpty()) return;
  const SuperBarDataInfo& r = records.first();
  const Colors& colors = Colors::sharedInstance();
  // Sizes are taken as unsigned: space left below zero runs past the end and is clipped.
  const qint64 maps = r.hoverDelta < 0 ? r.totalMapsSize + r.hoverDelta : r.totalMapsSize;
  const qint64 highlight = r.hoverDelta < 0 ? -r.hoverDelta : r.hoverDelta;
  // Each swatch's label gives its figure: what the other content, the chosen maps and the space
  // left come to (nothing left when the choice does not fit).
  const char* const keys[] = {"SuperBarOther", "SuperBarMaps", "SuperBarAvailable"};
  const qint64 sizes[] = {r.totalFixedSize, r.totalMapsSize, r.availableSize};
  for (int i = 0; i < mLegendLabels.size() && i < 3; ++i)
    mLegendLabels.at(i)->setText(
        fillText(QStringLiteral("SuperBarLegendFormat"),
                 {localizedString(QString::fromLatin1(keys[i])),
                  UpdateUtilities::getFriendlyUpdateSize(quint64(std::max<qint64>(sizes[i], 0)))}));
  mAppSpaceMeter->setTotalSize(quint64(r.totalDeviceSize), {{quint64(r.totalFixedSize), colors.superBarFixedColor},
                                                            {quint64(maps), colors.superBarMapsColor},
                                                            {quint64(highlight), colors.superBarHighlightColor},
                                                            {quint64(r.availableSize), colors.superBarAvailableColor}});
}
