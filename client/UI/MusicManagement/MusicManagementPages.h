#pragma once
// The music pages, registered with the page factory under their doors (MusicDoors.h): the music
// page and the music apps' page. registerAllPages() calls it.
void registerMusicManagementPages();
