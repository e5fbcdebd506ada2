#pragma once
// The orders the simulator's checkout page places (RoutesCheckout.cpp), as the shop's order
// route reports them: each is pending for its first polls, then complete, canceled or still
// pending, as the test scripted it before the order was placed.

#include <optional>
#include <string>

namespace simulator {

// The status text of the order's next poll ("Pending", "Complete", "Canceled"), or none for an
// order the checkout page did not place.
std::optional<std::string> checkoutOrderStatus(const std::string& orderId);

// Whether an order the checkout page placed for this part number has been reported complete.
bool checkoutBoughtPart(const std::string& partNumber);

}  // namespace simulator
