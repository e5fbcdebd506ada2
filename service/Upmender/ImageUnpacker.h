#pragma once
// Unpacks a gzip-compressed tar image into an empty folder, refusing anything that could
// reach outside it: absolute names, ".." components, symbolic links whose target leaves the
// folder, hard links, devices, fifos and sockets. The first refused entry ends the unpacking
// with an error; what was written stays for the caller to remove.

#include "platform/EntryNames.h"
#include "platform/Error.h"

#include <QString>
#include <optional>

namespace upmender {

// Whether a name of an entry is relative and free of ".." components (the platform's rule).
using platform::isSafeEntryName;
// Whether a symbolic link at `name` (relative) pointing at `target` stays inside the folder.
bool isSafeLinkTarget(const QString& name, const QString& target);

// Reads the image from `fd` (from its current position) into `folder`.
bool unpackImage(int fd, const QString& folder, Error* error = nullptr);

// Whether every symbolic link beneath `folder` leads to a place inside it, resolved against the
// tree as it lies on disk: each link met on the way is followed (at most 40), so a chain such as
// "d -> ." and "e -> d/d/../.." is judged by where it really leads, whatever its spelling. A
// name the tree does not hold ends the following; the rest of the target is taken as written.
// False, with kUpmenderUnsafeEntryError naming the first link that leaves, otherwise.
bool linksStayInside(const QString& folder, Error* error = nullptr);

}  // namespace upmender
