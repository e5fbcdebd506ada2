#pragma once
// Pieces of the routes that answer JSON requests with JSON fixtures (Qt's JSON types; kept out of
// SimulatorServer.h, which main() includes without Qt's keywords).

#include "SimulatorServer.h"

#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <optional>

namespace simulator {

// The body of a JSON request with exactly these keys, sent with "Accept" and "Content-Type"
// "application/json"; nothing otherwise.
std::optional<QJsonObject> jsonRequestObject(const httplib::Request& req, const QStringList& keys);
// Answers with a JSON fixture in compact form, "http://simulator.invalid/" in it standing for
// this simulator's address as the client reached it; 404 when there is no such fixture.
void answerJsonFixture(const SimulatorServer& server, const httplib::Request& req, httplib::Response& res,
                       const std::string& relative);
// The same after `edit` changed the fixture's object (what the simulator's state changes in it).
void answerJsonFixture(const SimulatorServer& server, const httplib::Request& req, httplib::Response& res,
                       const std::string& relative, const std::function<void(QJsonObject&)>& edit);

// A POST route that takes a JSON request with exactly these keys (else 400) and answers with the
// JSON fixture `fixture` names for the body (400 when it names none).
void jsonPostRoute(SimulatorServer& server, const char* path, QStringList keys,
                   std::function<std::string(const QJsonObject&)> fixture, std::function<void(QJsonObject&)> edit = {});

}  // namespace simulator
