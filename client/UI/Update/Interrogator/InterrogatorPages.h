#pragma once
// Registers the install-option pages of the update wizard with the page factory, under their
// class names: "InterrogatorViewController", "AddSDCardViewController", "ChooseRegionViewController",
// "ChooseLanguageViewController", "BrindleVolumeSelectionViewController",
// "NoOptionsViewController" (argument "type"), "ChooseGolfCourseViewController",
// "SDCardDetectedViewController" and "AutoOemSDSpaceErrorViewController". They take the
// arguments of InstallPageInputs. Pages for one prerequisite take it as "prerequisite".
// "ChooseGolfCourseViewController" takes the waiting operation's install options as
// "installOptions" (the list of ImmutableInstallOption its progress holds, or those records
// coded as a list). The regional-map wizard
// "BrindleUpdateWizardViewController" takes "queueProxy" and "updateRequest"; the window
// "PartialSyncFailureWindowController" takes "errorCode" and "progressInfo".
void registerInterrogatorPages();
