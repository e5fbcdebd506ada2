#pragma once
// The pages of sign-in and consent that the page factory hands out without the web engine: the
// device management page's privacy tab ("PrivacyViewController") and the add-device wizard's
// account step ("KNAccountViewController"). The program calls this once at start-up.

void registerConsentPages();
