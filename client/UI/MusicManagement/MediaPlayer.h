#pragma once

#include <QString>

// How the music page reaches the computer's media player: the default handler of audio files,
// else the music folder. Tests replace the commands with recorders on PATH.
namespace media_player {
// The .desktop Name of the default player of "audio/mpeg", or empty when there is none.
QString defaultPlayerName();
// Starts the default player, else opens the music folder; false when neither could start.
bool openMediaPlayer();
}  // namespace media_player
