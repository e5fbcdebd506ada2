#include "client/UI/Update/UpdatePageArguments.h"

#include "client/UI/Update/WizardDelegate.h"

namespace update_pages {

std::shared_ptr<OperationQueueProxy> queueProxyOf(const QVariantMap& arguments) {
  return arguments.value(key(kQueueProxy)).value<std::shared_ptr<OperationQueueProxy>>();
}

std::optional<UpdateRequest> updateRequestOf(const QVariantMap& arguments) {
  const QVariant value = arguments.value(key(kUpdateRequest));
  if (!value.canConvert<UpdateRequest>()) return std::nullopt;
  return value.value<UpdateRequest>();
}

WizardDelegate* wizardDelegateOf(const QVariantMap& arguments) {
  return qobject_cast<WizardDelegate*>(arguments.value(key(kWizardDelegate)).value<QObject*>());
}

QList<OperationToken> tokensOf(const QVariantMap& arguments) {
  return arguments.value(key(kTokens)).value<QList<OperationToken>>();
}

QVariant tokensValue(const QList<OperationToken>& tokens) { return QVariant::fromValue(tokens); }

}  // namespace update_pages
