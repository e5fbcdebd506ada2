#pragma once
// What the web-service simulator received, for the device file operations' tests that download
// from it: the paths of the requests that begin with a text, in order.

#include "tests/support/Simulator.h"

#include <QStringList>

namespace devicefiles {

QStringList requestsTo(const ostrel::test::Simulator& simulator, const QString& pathPrefix);

}  // namespace devicefiles
