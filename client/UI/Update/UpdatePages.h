#pragma once
// Registers the update wizard's pages and windows with the PageFactory under their class names.

void registerUpdatePages();
