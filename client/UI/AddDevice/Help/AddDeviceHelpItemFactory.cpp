#include "client/UI/AddDevice/Help/AddDeviceHelpItemFactory.h"

#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <functional>

namespace {

QString format(const char* key, const QString& value) { return fillPlaceholders(text(key), {value}); }
HelpLine line(const char* key) { return {text(key), {}}; }
HelpLine link(const char* key, const QString& target) { return {text(key), target}; }
QString setting(const QString& key) { return platform::UserDefaults::standard().stringForKey(key); }
QString kinexaSite(const QString& path) { return ServerUtil::kinexaWebsiteURL().resolved(QUrl(path)).toString(); }

HelpInstructionsContainer block(QList<HelpLine> lines, QStringList images) {
  return HelpInstructionsContainer(std::move(lines), std::move(images));
}
HelpInstructionsContainer textBlock(QList<HelpLine> lines) { return HelpInstructionsContainer(std::move(lines)); }

QList<HelpLine> lines(std::initializer_list<const char*> keys) {
  QList<HelpLine> out;
  for (const char* key : keys) out << line(key);
  return out;
}

AddDeviceHelpItemPtr item(const char* titleKey, const char* image, HelpPagePtr page, bool ant = false,
                          bool marine = false, QList<AddDeviceHelpItemPtr> children = {}) {
  return std::make_shared<const AddDeviceHelpItem>(QString::fromLatin1(titleKey), text(titleKey),
                                                   QString::fromLatin1(image), ant, marine, std::move(page),
                                                   std::move(children));
}

const QString kCountryCodeChina = QStringLiteral("CN");

}  // namespace

QList<AddDeviceHelpItemPtr> AddDeviceHelpItemFactory::getHelpItems() {
  using F = AddDeviceHelpItemFactory;
  return {
      item("CobrindPavlinAndAutomotive", "Ostrel_Add_Help_pnd", F::getAutomotiveTemplate()),
      item("SpindraSeries", "Ostrel_Add_Help_spindra", F::getOtherTemplate()),
      item("KestruneQuorralAndOutdoor", "Ostrel_Add_Help_outdoor", F::getOtherTemplate()),
      item("PellithSeries", "Ostrel_Add_Help_pellith", F::getOtherTemplate()),
      item("InDashSystems", "Ostrel_Add_Help_aoem", F::getAoemTemplate()),
      item("BalvorScale", "Ostrel_Add_Help_Balvor_Device", F::getBalvorScaleTemplate()),
      item("MarineAndCharts", "Ostrel_Add_Help_marine", F::getOtherTemplate(), false, true),
      item("TrunnelSeries", "Ostrel_Add_Help_trunnel", F::getOtherTemplate(), false, false,
           F::getTrunnelSeriesHelpItems()),
      item("OtherHelpHubItemLabel", "Ostrel_Add_Help_Question_Device", F::getOtherTemplate()),
  };
}

QList<AddDeviceHelpItemPtr> AddDeviceHelpItemFactory::getTrunnelSeriesHelpItems() {
  using F = AddDeviceHelpItemFactory;
  QList<AddDeviceHelpItemPtr> items{
      item("Trunnelactive", "Ostrel_Add_Help_trunnelactive", F::getTrunnelactiveTemplate()),
      item("Trunnelfit", "Ostrel_Add_Help_trunnelfit", F::getTrunnelfitTemplate(), true),
      item("Trunnelmove", "Ostrel_Add_Help_trunnelmove", F::getTrunnelmoveTemplate(), true),
      item("TrunnelmoveHR", "Ostrel_Add_Help_trunnelmoveHR", F::getOtherTemplate()),
      item("Trunnelsmart", "Ostrel_Add_Help_trunnelsmart", F::getTrunnelsmartTemplate()),
      item("Trunnelsport", "Ostrel_Add_Help_trunnelsport", F::getOtherTemplate()),
  };
  if (platform::UserDefaults::standard().stringForKey(ServerUtil::kGeolocationCountryCodeKey) == kCountryCodeChina) {
    items << item("TrunnelactiveChina", "Ostrel_Add_Help_trunnelactive", F::getDodozeActiveTemplate())
          << item("TrunnelmoveChina", "Ostrel_Add_Help_trunnelmoveHR", F::getOtherTemplate());
  }
  return items;
}

HelpPagePtr AddDeviceHelpItemFactory::getAutomotiveTemplate() {
  return makeHelpPage(
      QList<HelpInstructionsContainer>{block({line("HelpAddAutomotivePndInstructions")}, {"Ostrel_Add_Help_USB_Plug"})},
      QList<HelpLine>{line("HelpAddAutomotivePndTip1"), line("HelpAddAutomotivePndTip2"),
                      line("HelpAddAutomotivePndTip3"), line("HelpAddAutomotivePndTip4"),
                      link("ViewAdditionalHelp", setting(client_settings::kAddDeviceAutomotiveHelpURLKey))},
      text("HelpAddAutomotivePndTitle"));
}

HelpPagePtr AddDeviceHelpItemFactory::getAoemTemplate() {
  return makeHelpPage(
      QList<HelpInstructionsContainer>{
          block(lines({"HelpAddAutoOemInstructions1", "HelpAddAutoOemInstructions2"}), {"Ostrel_Add_Help_Flash_Plug"}),
          textBlock({line("HelpAddAutoOemInstructions3"),
                     link("GetInstructions", setting(client_settings::kAutoOemSiteURLKey))})},
      std::nullopt, text("HelpAddAutoOemTitle"));
}

HelpPagePtr AddDeviceHelpItemFactory::getBalvorScaleTemplate() {
  const QString scale = QStringLiteral("Balvor Scale");
  return makeHelpPage(QList<HelpInstructionsContainer>{block({line("BalvorScaleHelpInstructions1"),
                                                              {format("BalvorScaleHelpInstructions2", scale), {}},
                                                              line("BalvorScaleHelpInstructions3")},
                                                             {"Ostrel_Add_Help_Balvor"})},
                      QList<HelpLine>{line("ANTHelp7"), line("ANTHelp8")}, format("AntStickPromptTitle", scale));
}

HelpPagePtr AddDeviceHelpItemFactory::getDrovasTemplate() {
  return makeHelpPage(
      QList<HelpInstructionsContainer>{block(
          {line("DeviceNotSupportedDrovas"), link("GoToDrovasPortal", setting(client_settings::kDrovasPortalURLKey))},
          {"Ostrel_Default_Device_Drovas"})},
      std::nullopt, format("AntStickPromptTitle", text("Drovas")));
}

HelpPagePtr AddDeviceHelpItemFactory::getTrunnelsmartTemplate() {
  return makeHelpPage(
      QList<HelpInstructionsContainer>{
          block({line("HelpAddTrunnelsmartInstructions1")}, {"Ostrel_Add_Help_USB_Plug"}),
          block({line("HelpAddTrunnelsmartInstructions2")}, {"Ostrel_Add_Help_trunnelsmart"}),
          textBlock({line("HelpAddSearchAgain")})},
      std::nullopt, text("HelpTrunnelsmartTitle"));
}

HelpPagePtr AddDeviceHelpItemFactory::getTrunnelfitTemplate() {
  return makeHelpPage(
      QList<HelpInstructionsContainer>{
          block(lines({"HelpAddTrunnelfitInstructions1", "HelpAddLookForPair"}), {"Ostrel_Add_Help_trunnelfit_PAIR"})},
      QList<HelpLine>{line("HelpAddTrunnelfitTip1"), line("HelpHollanMenuBar"), line("ANTHelp8")},
      text("HelpTrunnelfitTitle"));
}

HelpPagePtr AddDeviceHelpItemFactory::getTrunnelmoveTemplate() {
  return makeHelpPage(QList<HelpInstructionsContainer>{block(
                          lines({"HelpAddTrunnelmoveInstructions1", "HelpAddTrunnelmoveInstructions2"}),
                          {"Ostrel_Add_Help_trunnelmove_Pair_OrangeCircle"})},
                      QList<HelpLine>{line("HelpAddTrunnelmoveTip1"), line("HelpAddTrunnelmoveTip2Mac"),
                                      line("HelpAddTrunnelmoveTip3")},
                      text("HelpTrunnelmoveTitle"));
}

HelpPagePtr AddDeviceHelpItemFactory::getTrunnelactiveTemplate() {
  return makeHelpPage(
      QList<HelpInstructionsContainer>{
          block(lines({"HelpAddTrunnelactiveInstructions1", "HelpAddTrunnelactiveInstructions4", "HelpAddSearchAgain"}),
                {"Ostrel_Add_Help_USB_Plug"})},
      std::nullopt, text("HelpAddTrunnelactiveTitle"));
}

HelpPagePtr AddDeviceHelpItemFactory::getDodozeActiveTemplate() {
  return makeHelpPage(
      QList<HelpInstructionsContainer>{block(
          lines({"HelpAddTrunnelactiveInstructions1", "HelpAddTrunnelactiveInstructions4China", "HelpAddSearchAgain"}),
          {"Ostrel_Add_Help_USB_Plug"})},
      std::nullopt, text("HelpAddTrunnelactiveTitleChina"));
}

HelpPagePtr AddDeviceHelpItemFactory::getOtherTemplate() {
  return makeHelpPage(
      QList<HelpInstructionsContainer>{
          block(lines({"HelpOtherDeviceInstruction1", "HelpOtherDeviceInstruction2"}), {"Ostrel_Add_Help_ANT_Sticks"}),
          block({line("HelpOtherDeviceInstruction3")}, {"Ostrel_Add_Help_USB"}),
          block(lines({"HelpOtherDeviceInstruction4", "HelpOtherDeviceInstruction5"}), {"Ostrel_Add_Help_USB_Plug"})},
      std::nullopt, text("HelpOtherDeviceHeader"));
}

HelpPagePtr AddDeviceHelpItemFactory::getNoAntStickTemplateWithBackDestination(HelpPagePtr backDestination) {
  return makeHelpPage(
      QList<HelpInstructionsContainer>{
          block(
              {line("AntOverWifiInstructions"), link("LearnHow", kinexaSite(QStringLiteral("start/balvor-scale/wps")))},
              {"Ostrel_Add_Help_Atlas_Router"}),
          block({line("AntOverMobileInstructions"),
                 {QStringLiteral("Dodoze Kinexa Mobile"), kinexaSite(QStringLiteral("start"))}},
                {"Ostrel_Add_Help_Kinexa_Mobile"}),
          block({line("PurchaseAntStickInstructions"), link("ShopNow", setting(client_settings::kAntStickShopURLKey))},
                {"Ostrel_Add_Help_USB_Plug"})},
      std::nullopt, text("SetupOptions"), std::move(backDestination));
}

HelpPagePtr AddDeviceHelpItemFactory::noAntStickTemplate() { return getNoAntStickTemplateWithBackDestination(nullptr); }

HelpPagePtr AddDeviceHelpItemFactory::getAntStickPromptTemplateForDevice(const QString& deviceTitle,
                                                                         HelpPagePtr backDestination) {
  return makeHelpPage(
      QList<HelpInstructionsContainer>{
          block({{format("AntStickPromptStickBody", deviceTitle), {}},
                 link("DontHaveAntStick", QStringLiteral("%1noAntStickTemplate").arg(QLatin1String(kOstrelNavScheme)))},
                {"Ostrel_Add_Help_ANT_Sticks"}),
          block(lines({"AntStickPromptPlugTitle", "AntStickPromptPlugBody"}), {"Ostrel_Add_Help_ANT_Stick_Plug"})},
      std::nullopt, format("AntStickPromptTitle", deviceTitle), std::move(backDestination));
}

namespace {

const QHash<QString, std::function<HelpPagePtr()>>& linkablePages() {
  using F = AddDeviceHelpItemFactory;
  static const QHash<QString, std::function<HelpPagePtr()>> kPages{
      {QStringLiteral("getAutomotiveTemplate"), &F::getAutomotiveTemplate},
      {QStringLiteral("getAoemTemplate"), &F::getAoemTemplate},
      {QStringLiteral("getBalvorScaleTemplate"), &F::getBalvorScaleTemplate},
      {QStringLiteral("getDrovasTemplate"), &F::getDrovasTemplate},
      {QStringLiteral("getTrunnelsmartTemplate"), &F::getTrunnelsmartTemplate},
      {QStringLiteral("getTrunnelfitTemplate"), &F::getTrunnelfitTemplate},
      {QStringLiteral("getTrunnelmoveTemplate"), &F::getTrunnelmoveTemplate},
      {QStringLiteral("getTrunnelactiveTemplate"), &F::getTrunnelactiveTemplate},
      {QStringLiteral("getDodozeActiveTemplate"), &F::getDodozeActiveTemplate},
      {QStringLiteral("getOtherTemplate"), &F::getOtherTemplate},
      {QStringLiteral("noAntStickTemplate"), &F::noAntStickTemplate},
  };
  return kPages;
}

}  // namespace

HelpPagePtr AddDeviceHelpItemFactory::pageNamed(const QString& name) {
  const auto maker = linkablePages().value(name);
  return maker ? maker() : nullptr;
}

QStringList AddDeviceHelpItemFactory::linkablePageNames() {
  QStringList names = linkablePages().keys();
  names.sort();
  return names;
}
