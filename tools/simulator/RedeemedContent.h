#pragma once
// The products that vouchers were redeemed to through the shop's voucher route (RoutesShop.cpp),
// as the content routes then report them: a downloadable-content voucher's product joins what its
// unit holds (RoutesContent.cpp).

#include <QJsonArray>
#include <QJsonObject>
#include <string>

namespace simulator {

// Keeps the product (an entry of the content answers' "DownloadableContents") for the unit.
void rememberRedeemedContent(const std::string& unit, const QJsonObject& product);
// What vouchers added to the unit so far, oldest first.
QJsonArray redeemedContentOf(const std::string& unit);

}  // namespace simulator
