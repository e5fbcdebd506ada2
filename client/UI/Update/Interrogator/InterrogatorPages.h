#pragma once
// Registers the install-option pages of the update wizard with the page factory, under their
// doors (UpdateStepDoors.h): they take InstallPageInputs, the no-options page the step arguments
// of the update wizards. Also the regional-map wizard (doors::BrindleUpdateWizardPage) and the
// partial-sync window (doors::PartialSyncFailureWindow).
void registerInterrogatorPages();
