#include "client/UI/Manage/Utilities/HelpAndManualsViewController.h"

#include "UtilLib/URLAdditions.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Manual names of the maker's services and the keys they are shown under.
constexpr struct {
  const char* name;
  const char* key;
} kManualKeys[] = {
    {"Bike Mount Instructions", "ManualsBikeMountInstructions"},
    {"Declaration of Conformity", "ManualsDeclarationOfConformity"},
    {"End User License Agreement", "ManualsEULA"},
    {"Important Safety and Product Information", "ManualsImportantSafetyInfo"},
    {"Instructions", "ManualsInstructions"},
    {"Owner's Manual", "ManualsOwnersManual"},
    {"Owner's Manual (PDF)", "ManualsOwnersManualPdf"},
    {"Owner's Manual (Web)", "ManualsOwnersManualWeb"},
    {"Quick Start Guide", "ManualsQuickStartGuide"},
    {"Quick Start Manual", "ManualsQuickStartManual"},
};

// Trims white space, line breaks and control characters from both ends.
QString trimmed(const QString& name) {
  qsizetype from = 0;
  qsizetype to = name.size();
  auto blank = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
  while (from < to && blank(name.at(from))) ++from;
  while (to > from && blank(name.at(to - 1))) --to;
  return name.mid(from, to - from);
}

}  // namespace

HelpAndManualsViewController::HelpAndManualsViewController(std::shared_ptr<const ClientDevice> device, QWidget* parent)
    : UtilityPod(QStringLiteral("HelpAndManualsViewController"), parent) {
  if (device) {
    for (const Hyperlink& manual : device->manuals()) mHyperlinks << translateManual(manual);
    if (!device->faqUrl().isEmpty()) mHyperlinks << Hyperlink(text("FAQTitle"), device->faqUrl());
  }
  if (mHyperlinks.isEmpty()) {
    mHyperlinks << Hyperlink(text("DodozeProductSupport"),
                             web_links::urlFromSetting(client_settings::kProductSupportPageURLKey).toString());
  }
  setTexts("TabManuals", nullptr);
  for (const Hyperlink& link : mHyperlinks) {
    const QString url = link.url();
    auto* button = LinkButton::linkButtonWithTitle(
        link.name(), [this, url] { manualPressed(url); }, this);
    content()->addWidget(button, 0, Qt::AlignLeft);
  }
}

Hyperlink HelpAndManualsViewController::translateManual(const Hyperlink& manual) {
  const QString name = trimmed(manual.name());
  for (const auto& entry : kManualKeys) {
    if (name == QLatin1String(entry.name)) return Hyperlink(text(entry.key), manual.url());
  }
  return Hyperlink(name, manual.url());
}

void HelpAndManualsViewController::manualPressed(const QString& url) {
  if (const std::optional<QUrl> address = safeURLWithString(url)) web_links::openWebLink(*address);
}
