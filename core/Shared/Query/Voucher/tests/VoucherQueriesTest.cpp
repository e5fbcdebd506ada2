// The order and voucher queries through the real request layer against the simulator: paths as
// sent (each value one encoded segment), headers, results, refused requests and reply errors.

#include "core/Shared/Query/Voucher/VoucherQueries.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/FileErrors.h"
#include "platform/URLErrors.h"

namespace {

class VoucherQueries : public webtest::SimulatorTest {};

TEST_F(VoucherQueries, RequestsAsSentAndTheirResults) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<ServerRequestDelegate>()> make;
    const char* method;
    const char* target;
    bool contentType;
  };
  const Case cases[] = {
      {"order",
       [] { return std::make_shared<GetOrderDetailsDelegate>(QStringLiteral("ORD-1"), QStringLiteral("en_US")); },
       "GET", "/Lorvan/ProtobufApi/shop/orders/ORD-1/en_US", true},
      {"order number with a slash and a query",
       [] { return std::make_shared<GetOrderDetailsDelegate>(QStringLiteral("A/B?c=1"), QStringLiteral("en_US")); },
       "GET", "/Lorvan/ProtobufApi/shop/orders/A%2FB%3Fc%3D1/en_US", true},
      {"voucher with a slash", [] { return std::make_shared<VoucherCodeDetailsDelegate>(QStringLiteral("AB/CD#1")); },
       "GET", "/api/vouchers/AB%2FCD%231", false},
      {"redemption",
       [] {
         return std::make_shared<RedeemVoucherCodeDelegate>(QStringLiteral("V%2F1"), QStringLiteral("010-D1234-00"),
                                                            QStringLiteral("C0FFEE00-1234"), 3456789012u);
       },
       "POST", "/api/vouchers/V%252F1/unit/3456789012/product/010-D1234-00/customer/C0FFEE00-1234", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = run(c.make());
    EXPECT_FALSE(outcome.error) << (outcome.error ? outcome.error->localizedDescription().toStdString() : "");
    const auto sent = lastRequest();
    EXPECT_EQ(sent.method, QString::fromLatin1(c.method));
    EXPECT_EQ(sent.target, QString::fromLatin1(c.target));
    EXPECT_EQ(sent.headers.value(QStringLiteral("accept")), QStringLiteral("application/json"));
    EXPECT_EQ(sent.headers.contains(QStringLiteral("content-type")), c.contentType);
    EXPECT_TRUE(sent.body.isEmpty());
  }

  const auto order = run(std::make_shared<GetOrderDetailsDelegate>(QStringLiteral("ORD-1"), QStringLiteral("en_US")))
                         .as<OrderDetailsResponse>();
  EXPECT_EQ(order.orderStatus(), QStringLiteral("complete"));
  ASSERT_EQ(order.products().size(), 2);
  EXPECT_EQ(order.products()[0].productDescription(), QStringLiteral("Lifetime updates"));
  EXPECT_EQ(order.products()[1].productType(), 6u);

  const auto voucher =
      run(std::make_shared<VoucherCodeDetailsDelegate>(QStringLiteral("VOUCHER-42"))).as<VoucherCodeDetailsResponse>();
  EXPECT_EQ(voucher.code(), QStringLiteral("VOUCHER-42"));
  EXPECT_TRUE(voucher.isRedeemed());
  EXPECT_EQ(voucher.type(), VoucherCodeType::LifetimeMapUpdate);
  ASSERT_EQ(voucher.products().size(), 2);
  EXPECT_EQ(voucher.products()[0].coverageImageUrl(), QStringLiteral("https://img.example/cn-cover.png"));
  EXPECT_TRUE(voucher.products()[1].name().isNull());
  EXPECT_TRUE(voucher.products()[1].graphicUrl().isNull());

  EXPECT_FALSE(
      run(std::make_shared<RedeemVoucherCodeDelegate>(QStringLiteral("V"), QStringLiteral("P"), QStringLiteral("G"), 1))
          .result.has_value());
}

TEST_F(VoucherQueries, MissingValuesSendNothing) {
  const std::function<std::shared_ptr<ServerRequestDelegate>()> makers[] = {
      [] { return std::make_shared<GetOrderDetailsDelegate>(QString(), QStringLiteral("en_US")); },
      [] { return std::make_shared<GetOrderDetailsDelegate>(QStringLiteral("ORD-1"), QString()); },
      [] { return std::make_shared<VoucherCodeDetailsDelegate>(QString()); },
      [] {
        return std::make_shared<RedeemVoucherCodeDelegate>(QStringLiteral("V"), QString(), QStringLiteral("G"), 1);
      },
      [] {
        return std::make_shared<RedeemVoucherCodeDelegate>(QStringLiteral("V"), QStringLiteral("P"), QString(), 1);
      },
  };
  const QString named[] = {QStringLiteral("order number"), QStringLiteral("locale"), QStringLiteral("voucher code"),
                           QStringLiteral("part number"), QStringLiteral("customer GUID")};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(named[i].toStdString());
    const auto outcome = run(makers[i]());
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestNoRequestError));
    EXPECT_TRUE(outcome.error->localizedDescription().contains(named[i]));
  }
  EXPECT_TRUE(received().isEmpty());
}

TEST_F(VoucherQueries, ReplyErrors) {
  const QString orderPath = QStringLiteral("/Lorvan/ProtobufApi/shop/orders/ORD-1/en_US");
  const QString voucherPath = QStringLiteral("/api/vouchers/V1");
  const auto order = [] {
    return std::make_shared<GetOrderDetailsDelegate>(QStringLiteral("ORD-1"), QStringLiteral("en_US"));
  };
  const auto voucher = [] { return std::make_shared<VoucherCodeDetailsDelegate>(QStringLiteral("V1")); };

  // Statuses other than 200 and 204 fail with their code; empty and non-JSON bodies with the
  // parser's error.
  for (const int status : {400, 404, 500}) {
    script(QStringLiteral("GET"), orderPath, status);
    auto outcome = run(order());
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kHttpStatusCodeErrorDomain), status));
    script(QStringLiteral("GET"), voucherPath, status);
    outcome = run(voucher());
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kHttpStatusCodeErrorDomain), status));
  }
  for (const auto& [status, body] : {std::pair<int, QByteArray>{204, {}}, {200, "<html/>"}}) {
    script(QStringLiteral("GET"), orderPath, status, body);
    EXPECT_EQ(run(order()).error->domain(), QString::fromLatin1(kCocoaErrorDomain));
    script(QStringLiteral("GET"), voucherPath, status, body);
    EXPECT_EQ(run(voucher()).error->domain(), QString::fromLatin1(kCocoaErrorDomain));
  }
  // An order without its keys gives nothing and no error; a voucher reply without keys still
  // gives a response.
  script(QStringLiteral("GET"), orderPath, 200, R"({"OrderStatus": null, "ProductDetails": []})");
  auto outcome = run(order());
  EXPECT_FALSE(outcome.error);
  EXPECT_FALSE(outcome.result.has_value());
  script(QStringLiteral("GET"), voucherPath, 200, R"({"type": 2})");
  const auto bare = run(voucher()).as<VoucherCodeDetailsResponse>();
  EXPECT_TRUE(bare.code().isNull());
  EXPECT_FALSE(bare.isRedeemed());
  EXPECT_EQ(bare.type(), VoucherCodeType::Unknown);
  EXPECT_TRUE(bare.products().isEmpty());
}

}  // namespace
