#pragma once
// The update feature's pages and windows, registered with the page factory under their doors
// (UpdateDoors.h, UpdateStepDoors.h): the wizard's (registerUpdatePages), the install-option
// pages (registerInterrogatorPages) and the marine update's intro page. registerAllPages() calls
// it.
void registerUpdateFeaturePages();
// The update wizard's pages and windows alone, which the wizard's tests register.
void registerUpdatePages();
