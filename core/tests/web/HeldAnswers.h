#pragma once
// Answers the simulator holds back: the next request with a method and path stays unanswered
// until the test lets the held answers go (at most 10 s), then gets 200 "late". A client that
// gave up on its request has its outcome while the answer is still held.

#include "tests/support/Simulator.h"

#include <QString>

namespace webtest {

void holdNextAnswer(const ostrel::test::Simulator& simulator, const QString& method, const QString& path);
void releaseHeldAnswers(const ostrel::test::Simulator& simulator);

}  // namespace webtest
