#include "client/UI/Update/Interrogator/InterrogatorPages.h"

#include "DeviceLib/Detection/Workspace.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Update/Brindle/BrindleUpdateWizardViewController.h"
#include "client/UI/Update/Brindle/BrindleVolumeSelectionViewController.h"
#include "client/UI/Update/Interrogator/AddSDCardViewController.h"
#include "client/UI/Update/Interrogator/ChooseGolfCourseViewController.h"
#include "client/UI/Update/Interrogator/ChooseLanguageViewController.h"
#include "client/UI/Update/Interrogator/ChooseRegionViewController.h"
#include "client/UI/Update/Interrogator/InterrogatorViewController.h"
#include "client/UI/Update/Interrogator/NoOptionsViewController.h"
#include "client/UI/Update/Interrogator/SDCardDetectedViewController.h"
#include "client/UI/Update/PartialSyncFailureWindowController.h"
#include "client/UI/Util/ServiceClient.h"
#include "ipc-coder/IPCCoder.h"

namespace {

// The one prerequisite a page is opened for, under "prerequisite" (coded like "prerequisites").
Prerequisite prerequisiteArgument(const QVariantMap& arguments) {
  QVariantMap one = arguments;
  one.insert(QStringLiteral("prerequisites"), arguments.value(QStringLiteral("prerequisite")));
  InstallPageInputs card = InstallPageInputs::fromArguments(one);
  if (card.prerequisites.isEmpty()) card.prerequisites.append(Prerequisite());
  return card.prerequisites.constFirst();
}

// The install options a waiting operation reported, under "installOptions": the list its
// progress holds, or a list of records coded like "prerequisites".
QList<ImmutableInstallOption> installOptionsArgument(const QVariantMap& arguments) {
  const QVariant value = arguments.value(QStringLiteral("installOptions"));
  if (value.metaType() == QMetaType::fromType<QByteArray>()) {
    const QByteArray bytes = value.toByteArray();
    if (bytes.isEmpty()) return {};
    Decoder decoder(bytes);
    return decoder.decodeRecordArray<ImmutableInstallOption>();
  }
  QList<ImmutableInstallOption> options;
  for (const QVariant& option : value.toList())
    if (option.canConvert<ImmutableInstallOption>()) options << option.value<ImmutableInstallOption>();
  return options;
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
  PageFactory::registerPage(
      QStringLiteral("ChooseLanguageViewController"), [](const PageContext&, const QVariantMap& arguments) -> QWidget* {
        return new ChooseLanguageViewController(ServiceClient::shared(), ActiveItem::sharedInstance(),
                                                InstallPageInputs::fromArguments(arguments));
      });
  PageFactory::registerPage(QStringLiteral("AddSDCardViewController"),
                            [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                              return new AddSDCardViewController(
                                  ServiceClient::shared(), context, ActiveItem::sharedInstance(),
                                  InstallPageInputs::fromArguments(arguments), prerequisiteArgument(arguments));
                            });
  PageFactory::registerPage(QStringLiteral("BrindleVolumeSelectionViewController"),
                            [](const PageContext&, const QVariantMap& arguments) -> QWidget* {
                              const InstallPageInputs inputs = InstallPageInputs::fromArguments(arguments);
                              return new BrindleVolumeSelectionViewController(
                                  ServiceClient::shared(), ActiveItem::sharedInstance(),
                                  prerequisiteArgument(arguments), inputs.token, inputs.wizard, Workspace::shared());
                            });
  PageFactory::registerPage(QStringLiteral("ChooseGolfCourseViewController"),
                            [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                              return new ChooseGolfCourseViewController(
                                  ServiceClient::shared(), context, ActiveItem::sharedInstance(),
                                  InstallPageInputs::fromArguments(arguments), installOptionsArgument(arguments),
                                  CoveragePreviewLoader::allowedHostsFromSettings());
                            });
  PageFactory::registerPage(QStringLiteral("SDCardDetectedViewController"),
                            [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                              return new SDCardDetectedViewController(ServiceClient::shared(), context,
                                                                      ActiveItem::sharedInstance(),
                                                                      InstallPageInputs::fromArguments(arguments));
                            });
  PageFactory::registerPage(QStringLiteral("AutoOemSDSpaceErrorViewController"),
                            [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                              return new AutoOemSDSpaceErrorViewController(context, ActiveItem::sharedInstance(),
                                                                           InstallPageInputs::fromArguments(arguments));
                            });
  // The regional-map wizard over a queue that has started the run ("queueProxy" and
  // "updateRequest"); a placeholder without them.
  PageFactory::registerPage<update_pages::RunArguments>(
      QStringLiteral("BrindleUpdateWizardViewController"),
      [](const PageContext& context, const QVariantMap& arguments) {
        return update_pages::runArgumentsOf(context, arguments, true);
      },
      [](const PageContext&, update_pages::RunArguments a) -> QWidget* {
        return new BrindleUpdateWizardViewController(*a.navigation, *a.banners, a.queue, a.request,
                                                     a.queue->ipcClient(), ActiveItem::sharedInstance());
      });
  // The partial-sync window for "errorCode" and the error's "progressInfo".
  PageFactory::registerWindow<doors::PartialSyncFailureWindow>(
      [](QWidget* parent, const doors::PartialSyncFailureWindow::Args& args) -> QDialog* {
        return new PartialSyncFailureWindowController(args.errorCode, args.progressInfo, ActiveItem::sharedInstance(),
                                                      parent);
      });
}
