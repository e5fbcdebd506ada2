#pragma once
// The images of the store rows and the watch-app pages, drawn by the program itself and added to
// the program's named images (client/UI/Util/OstrelImages.h): the send and remove buttons in
// their normal and disabled looks, the result marks, the info, preview and settings buttons, the
// built-in mark and the maker's triangle for apps without an icon. More calls do nothing.

void registerStoreImages();
