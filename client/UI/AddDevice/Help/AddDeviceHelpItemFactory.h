#pragma once
// The families of the no-devices page and their help contents. Every call builds new records
// and contents; the Trunnel series gets its two China models only when the country the
// geolocation lookup stored is "CN".
//
// Only contents made without arguments can be opened by an internal link, and only those of the
// allow-list pageNamed() knows.

#include "client/UI/AddDevice/Help/AddDeviceHelpItem.h"

#include <QList>
#include <QString>
#include <QStringList>

class AddDeviceHelpItemFactory {
 public:
  static QList<AddDeviceHelpItemPtr> getHelpItems();
  static QList<AddDeviceHelpItemPtr> getTrunnelSeriesHelpItems();

  static HelpPagePtr getAutomotiveTemplate();
  static HelpPagePtr getAoemTemplate();
  static HelpPagePtr getBalvorScaleTemplate();
  static HelpPagePtr getDrovasTemplate();
  static HelpPagePtr getTrunnelsmartTemplate();
  static HelpPagePtr getTrunnelfitTemplate();
  static HelpPagePtr getTrunnelmoveTemplate();
  static HelpPagePtr getTrunnelactiveTemplate();
  static HelpPagePtr getDodozeActiveTemplate();
  static HelpPagePtr getOtherTemplate();
  static HelpPagePtr getNoAntStickTemplateWithBackDestination(HelpPagePtr backDestination);
  static HelpPagePtr noAntStickTemplate();
  static HelpPagePtr getAntStickPromptTemplateForDevice(const QString& deviceTitle, HelpPagePtr backDestination);

  // The content of an internal link's name ("noAntStickTemplate"), from the allow-list of
  // contents made without arguments; null for any other name.
  static HelpPagePtr pageNamed(const QString& name);
  static QStringList linkablePageNames();
};
