#pragma once
// The help and manuals pod: one link per manual of the device (the common English names under
// the user's language), then the device's FAQ page, or the maker's product-support website when
// the device has neither. Links open in the browser.

#include "client/UI/Manage/Utilities/UtilityPod.h"
#include "client/UI/Util/TabbedViewController.h"
#include "core/device/ClientDevice.h"

#include <memory>

class HelpAndManualsViewController : public UtilityPod, public TabbedViewController {
  Q_OBJECT

 public:
  explicit HelpAndManualsViewController(std::shared_ptr<const ClientDevice> device, QWidget* parent = nullptr);

  QString title() const override { return text("TabManuals"); }
  QString imageName() const override { return QStringLiteral("Ostrel_Tab_Icon_Book_Normal"); }
  const QList<Hyperlink>& hyperlinks() const { return mHyperlinks; }

  // The link of one manual: its trimmed name, or the translation of a common name.
  static Hyperlink translateManual(const Hyperlink& manual);
  void manualPressed(const QString& url);

 private:
  QList<Hyperlink> mHyperlinks;
};
