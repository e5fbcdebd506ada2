#pragma once
// The content purchase page, registered with the page factory under its door
// (doors::ContentOptionsPage): the safety-camera or traffic options of a country for the active
// item's device (a unit that names another device gives no page). registerAllPages() calls it.
void registerDLCPages();
