#include "client/UI/Update/Interrogator/InterrogatorPages.h"

#include "DeviceLib/Detection/Workspace.h"
#include "client/UI/PageFactory.h"
#include "client/UI/Update/Brindle/BrindleVolumeSelectionViewController.h"
#include "client/UI/Update/Interrogator/AddSDCardViewController.h"
#include "client/UI/Update/Interrogator/ChooseLanguageViewController.h"
#include "client/UI/Update/Interrogator/ChooseRegionViewController.h"
#include "client/UI/Update/Interrogator/CoveragePreviewLoader.h"
#include "client/UI/Update/Interrogator/InterrogatorViewController.h"
#include "client/UI/Update/Interrogator/NoOptionsViewController.h"
#include "client/UI/Util/ServiceClient.h"

namespace {

// The one prerequisite a page is opened for, under "prerequisite" (coded like "prerequisites").
Prerequisite prerequisiteArgument(const QVariantMap& arguments) {
  QVariantMap one = arguments;
  one.insert(QStringLiteral("prerequisites"), arguments.value(QStringLiteral("prerequisite")));
  InstallPageInputs card = InstallPageInputs::fromArguments(one);
  if (card.prerequisites.isEmpty()) card.prerequisites.append(Prerequisite());
  return card.prerequisites.constFirst();
}

}  // namespace

void registerInterrogatorPages() {
  PageFactory::registerPage(QStringLiteral("InterrogatorViewController"),
                            [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                              return new InterrogatorViewController(ServiceClient::shared(), context,
                                                                    ActiveItem::sharedInstance(),
                                                                    InstallPageInputs::fromArguments(arguments));
                            });
  PageFactory::registerPage(QStringLiteral("NoOptionsViewController"),
                            [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                              const InstallPageInputs inputs = InstallPageInputs::fromArguments(arguments);
                              return new NoOptionsViewController(inputs.wizard, context.notificationCenter,
                                                                 arguments.value(QStringLiteral("type")).toInt(),
                                                                 ActiveItem::sharedInstance());
                            });
  PageFactory::registerPage(QStringLiteral("ChooseRegionViewController"),
                            [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                              return new ChooseRegionViewController(ServiceClient::shared(), context,
                                                                    ActiveItem::sharedInstance(),
                                                                    InstallPageInputs::fromArguments(arguments),
                                                                    CoveragePreviewLoader::allowedHostsFromSettings());
                            });
  PageFactory::registerPage(QStringLiteral("ChooseLanguageViewController"),
                            [](const PageContext&, const QVariantMap& arguments) -> QWidget* {
                              return new ChooseLanguageViewController(ServiceClient::shared(), ActiveItem::sharedInstance(),
                                                                      InstallPageInputs::fromArguments(arguments));
                            });
  PageFactory::registerPage(QStringLiteral("AddSDCardViewController"),
                            [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                              return new AddSDCardViewController(ServiceClient::shared(), context,
                                                                 ActiveItem::sharedInstance(),
                                                                 InstallPageInputs::fromArguments(arguments),
                                                                 prerequisiteArgument(arguments));
                            });
  PageFactory::registerPage(QStringLiteral("BrindleVolumeSelectionViewController"),
                            [](const PageContext&, const QVariantMap& arguments) -> QWidget* {
                              const InstallPageInputs inputs = InstallPageInputs::fromArguments(arguments);
                              return new BrindleVolumeSelectionViewController(
                                  ServiceClient::shared(), ActiveItem::sharedInstance(), prerequisiteArgument(arguments),
                                  inputs.token, inputs.wizard, Workspace::shared());
                            });
}
