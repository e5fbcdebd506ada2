#pragma once
// Registers the install-option pages of the update wizard with the page factory, under their
// class names: "InterrogatorViewController", "AddSDCardViewController", "ChooseRegionViewController",
// "ChooseLanguageViewController" and "NoOptionsViewController" (argument "type").
void registerInterrogatorPages();
