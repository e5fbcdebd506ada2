// The sound module: the program's sound player on Qt Multimedia, made when the first sound plays
// (client/ClientModules.h).

#include "client/Util/MediaSoundPlayer.h"

extern "C" __attribute__((visibility("default"))) SoundPlayer* dodoze_ostrel_make_sound_player() {
  return new MediaSoundPlayer();
}
