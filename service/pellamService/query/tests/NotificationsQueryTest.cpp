// The notifications query against the simulator: what goes on the wire, how the answer is
// read, and the answers that are errors.

#include "NotificationsRequest.pb.h"
#include "NotificationsResponse.pb.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/URLErrors.h"
#include "service/pellamService/query/NotificationsDelegate.h"
#include "service/pellamService/query/tests/QueryTestSupport.h"

namespace {

namespace application = Dodoze::Cartography::Services::Interface::Proto::Application;
using Response = std::shared_ptr<application::NotificationsResponse>;

class Devices : public KnownDevices {
 public:
  explicit Devices(QList<UnitDescription> devices) : mDevices(std::move(devices)) {}
  QList<UnitDescription> allDevices() const override { return mDevices; }

 private:
  QList<UnitDescription> mDevices;
};

const QString kPath = QStringLiteral("/Lorvan/ProtobufApi/ApplicationService/GetNotifications");

class NotificationsQuery : public webtest::SimulatorTest {
 protected:
  // Runs the query; the request the simulator received, decoded.
  application::NotificationsRequest send(std::shared_ptr<const KnownDevices> devices, webtest::QueryOutcome* outcome) {
    *outcome = run(std::make_shared<NotificationsDelegate>(std::move(devices)));
    const auto sent = lastRequest();
    EXPECT_EQ(sent.method, QStringLiteral("POST"));
    EXPECT_EQ(sent.path, kPath);
    EXPECT_EQ(sent.headers.value(QStringLiteral("content-type")), QStringLiteral("application/octet-stream"));
    application::NotificationsRequest request;
    EXPECT_TRUE(request.ParseFromArray(sent.body.constData(), int(sent.body.size())));
    return request;
  }

  static QStringList titles(const webtest::QueryOutcome& outcome) {
    QStringList out;
    for (const auto& m : outcome.as<Response>()->messages()) out << QString::fromStdString(m.title());
    return out;
  }
};

TEST_F(NotificationsQuery, NamesTheClientAndEveryDeviceAndHandsOverTheParsedAnswer) {
  UnitDescription watch;
  watch.unitId = 3000000001u;
  watch.serialNumber = QStringLiteral("4KX1");
  watch.firstFix = 1234;
  watch.dataTypes = QList<UnitDescription::DataType>{{QStringLiteral("UnicodeMaps"), {}}};
  UnitDescription bike;  // no serial number, no first fix, no data types
  bike.unitId = 4000000000u;

  webtest::QueryOutcome outcome;
  const auto request = send(std::make_shared<Devices>(QList<UnitDescription>{watch, bike}), &outcome);
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(request.clientinfo().clienttype(), "Ostrel");
  EXPECT_EQ(request.clientinfo().operatingsystemtype(), "Mac");
  EXPECT_TRUE(request.clientinfo().has_localecode());
  EXPECT_TRUE(request.clientinfo().has_operatingsystemversion());
  EXPECT_FALSE(request.has_applicationname());
  ASSERT_EQ(request.units_size(), 2);
  const auto& first = request.units(0);
  EXPECT_EQ(first.unitid(), 3000000001LL);
  EXPECT_EQ(first.serialnumber(), "4KX1");
  EXPECT_EQ(first.firstfix(), 1234);
  EXPECT_TRUE(first.supportsunicode());
  const auto& second = request.units(1);
  EXPECT_EQ(second.unitid(), 4000000000LL);  // unsigned, not negative
  EXPECT_FALSE(second.has_serialnumber());
  EXPECT_FALSE(second.has_firstfix());
  EXPECT_TRUE(second.has_supportsunicode());
  EXPECT_FALSE(second.supportsunicode());

  // The server's order; the message about a device that was not named is not sent.
  EXPECT_EQ(titles(outcome), (QStringList{"Safety recall", "New version", "Maintenance"}));
  const auto& unknownNumbers = outcome.as<Response>()->messages(2);
  // 7 and 9 came on the wire but are outside the tables: kept as unknown, the fields at their defaults.
  EXPECT_EQ(unknownNumbers.unknown_fields().field_count(), 2);
  EXPECT_FALSE(unknownNumbers.has_type());
  EXPECT_FALSE(unknownNumbers.has_level());
  EXPECT_EQ(unknownNumbers.type(), application::NotificationMessageTypeUnspecified);

  // Without devices the request still goes, with the client and no units.
  const auto bare = send(nullptr, &outcome);
  ASSERT_FALSE(outcome.error);
  EXPECT_TRUE(bare.has_clientinfo());
  EXPECT_EQ(bare.units_size(), 0);
  EXPECT_EQ(titles(outcome), (QStringList{"New version", "Maintenance"}));
}

TEST_F(NotificationsQuery, AnswersThatCarryNoMessages) {
  struct Case {
    const char* what;
    int status;
    QByteArray body;
    QString domain;  // empty: no error
    qint64 code;
    QString message;
  };
  const Case cases[] = {
      {"truncated message", 200,
       QByteArray("\x0a\x05"
                  "ab",
                  4),
       QStringLiteral("ServerRequest"), 0, QStringLiteral("Failed to parse NotificationResponse from data")},
      {"empty body", 200, {}, {}, 0, {}},
      {"server failure", 500, QByteArray("oops"), QString::fromLatin1(kHttpStatusCodeErrorDomain), 500, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script(QStringLiteral("POST"), kPath, c.status, c.body);
    querytest::expectOutcome(run(std::make_shared<NotificationsDelegate>(nullptr)), c.domain, c.code, c.message);
  }
}

}  // namespace
