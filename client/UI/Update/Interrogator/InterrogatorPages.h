#pragma once
// Registers the install-option pages of the update wizard with the page factory, under their
// class names: "InterrogatorViewController", "AddSDCardViewController", "ChooseRegionViewController",
// "ChooseLanguageViewController", "BrindleVolumeSelectionViewController" and
// "NoOptionsViewController" (argument "type"). Pages for one prerequisite take it as
// "prerequisite".
void registerInterrogatorPages();
