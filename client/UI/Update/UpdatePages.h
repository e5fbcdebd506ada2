#pragma once
// Registers the update wizard's pages and windows with the page factory under their doors
// (UpdateDoors.h, UpdateStepDoors.h), with the install-option pages (registerInterrogatorPages)
// and the marine update's intro page. registerAllPages() calls it.

void registerUpdatePages();
