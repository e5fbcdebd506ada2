#pragma once
// The parts of the program that are built as modules of their own and loaded the first time they
// are needed, not before main(): the web pages (on the web engine) and the sound player (on Qt
// Multimedia). Their libraries are the largest the program would otherwise load at every start.
//
// A module is linked against none of the program's own libraries: it uses the program's copies,
// which the program keeps and exports for it (client/CMakeLists.txt, client_module_host). So
// only a program built that way loads them; the tests link the same code directly.
//
// Installed, the modules lie in ../libexec/dodoze-ostrel beside the programs' bin/ folder, with
// the programs' helpers; a build folder lays them out the same way (build/libexec/dodoze-ostrel).

#include <QString>

namespace client_modules {

// The web pages: their entry registers their makers with the page factory (registerWebPages).
inline constexpr char kWebPages[] = "web";
inline constexpr char kWebPagesEntry[] = "dodoze_ostrel_register_web_pages";
// The sound player: its entry makes the program's player (a SoundPlayer the caller owns).
inline constexpr char kSound[] = "sound";
inline constexpr char kSoundEntry[] = "dodoze_ostrel_make_sound_player";

// The file of the module `name` as seen from the programs' folder `programFolder`.
QString modulePath(const QString& programFolder, const QString& name);
// The file of the module beside the running program.
QString modulePath(const QString& name);

// Loads the module of `path` (once; it stays loaded until the program ends) and returns its entry
// `symbol`; null, with the reason logged, when the file or the entry cannot be loaded or one of
// the symbols it needs is missing.
void* loadEntry(const QString& path, const char* symbol);

// Makes the web pages known to the page factory, loaded from their module the first time one of
// them is asked for. False, and nothing registered, when the module is not beside the program
// (the pages are then not part of it).
bool deferWebPages(const QString& path = modulePath(QString::fromLatin1(kWebPages)));
// Makes the program's sound player come from the sound module when it is first needed.
void useSoundModule(const QString& path = modulePath(QString::fromLatin1(kSound)));

}  // namespace client_modules
