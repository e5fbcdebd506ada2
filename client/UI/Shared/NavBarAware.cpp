#include "client/UI/Shared/NavBarAware.h"

#include <algorithm>

void AnnouncesNavBarWishes::followNavBarWishes(QObject* receiver, std::function<void(NavBarPart)> changed) {
  stopFollowingNavBarWishes(receiver);
  mFollowers.push_back({receiver, std::move(changed)});
}

void AnnouncesNavBarWishes::stopFollowingNavBarWishes(const QObject* receiver) {
  std::erase_if(mFollowers, [receiver](const Follower& f) { return !f.receiver || f.receiver == receiver; });
}

void AnnouncesNavBarWishes::navBarWishChanged(NavBarPart part) {
  // A follower may stop following (or start) while it is told: each is told from a copy.
  const std::vector<Follower> followers = mFollowers;
  for (const Follower& follower : followers)
    if (follower.receiver && follower.changed) follower.changed(part);
}

namespace nav_bar_aware {

std::optional<bool> wish(const QObject* page, NavBarPart part) {
  switch (part) {
    case NavBarPart::kHidden:
      if (const auto* hides = dynamic_cast<const HidesNavBar*>(page)) return hides->hideNavBar();
      break;
    case NavBarPart::kBackButton:
      if (const auto* back = dynamic_cast<const ShowsBackButton*>(page)) return back->showBackButton();
      break;
    case NavBarPart::kHomeDisabled:
      if (const auto* home = dynamic_cast<const DisablesHomeButton*>(page)) return home->disableHomeButton();
      break;
  }
  return std::nullopt;
}

}  // namespace nav_bar_aware
