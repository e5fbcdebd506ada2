#pragma once
// The device management page and its windows for the page factory: the page
// ("ManageDeviceViewController") and the nickname editor ("EditNicknameWindowController"), with
// the page's tab images. The program calls this once at start-up.

void registerManagePages();
// The tab images and the profile picture stand-in (also for tests that make the page directly).
void registerManageImages();
