#pragma once

#include <QString>

namespace quorlin {

// Whether an attachment may be handed to the desktop's default program. Only passive types named
// in an explicit list qualify: PDF, plain text and CSV, office documents without macros, and the
// common picture, audio and video formats. Anything that could run or show active content
// (".desktop" launchers, HTML, SVG, PostScript, playlists, scripts, executables, archives, unknown
// types) is refused, as is any type only derived from a listed one; the caller shows such a file
// in the file manager instead. The type is judged by the file's name and by its content, and both
// must agree that it is passive, so a page renamed "photo.png" is refused; text content passes
// only under a text name.
// A path that is not a regular file (a link, a folder) is refused too.
[[nodiscard]] bool mayOpenWithDefaultProgram(const QString &path);

} // namespace quorlin
