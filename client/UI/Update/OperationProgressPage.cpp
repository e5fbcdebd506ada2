#include "client/UI/Update/OperationProgressPage.h"

OperationProgressPage::~OperationProgressPage() = default;
