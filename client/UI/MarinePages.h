#pragma once
// The registration of the marine pages with the page factory.

namespace marine_pages {

// Registers the charts page, the marine update pages and windows and the vessel account page.
void registerMarinePages();

}  // namespace marine_pages
