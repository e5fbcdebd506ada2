#include "client/UI/EULA/EulaPages.h"

#include "client/UI/EULA/EulaViewController.h"
#include "client/UI/Shared/Doors/EulaDoors.h"
#include "client/UI/Shared/PageFactory.h"

void registerEulaPages() {
  PageFactory::registerPage<doors::EulaPage>([](const PageContext&, const doors::EulaPage::Args& args) {
    return new EulaViewController(args.url, args.isFirstEula);
  });
}
