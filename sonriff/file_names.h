#pragma once
// File names: completing a name with its extension, and the names of a search.

#include <string>
#include <string_view>

namespace sonriff {

inline constexpr std::string_view kVocExtension = ".VOC";
inline constexpr std::string_view kWaveExtension = ".WAV";

/// Completes `name` with `extension` (".VOC" or ".WAV"), looking only at the name's last
/// component (after its last "\", "/" or ":"): without a "." there, or when its last "."
/// follows another ".", the extension is appended; otherwise the name is cut at that "." and
/// the extension appended. BELL.SND and BELL. give BELL.VOC, ..\BELL gives ..\BELL.VOC, and
/// A.DIR\BELL gives A.DIR\BELL.VOC.
std::string addExtension(std::string name, std::string_view extension);

/// The directory part of a search pattern, to be put before every match: up to and including
/// its last "\" or "/", whichever is later, else up to and including its last ":", else empty.
std::string searchPrefix(std::string_view pattern);

/// The WAVE file's name for a match of a search: the matched name cut at its last "." and
/// followed by ".WAV". It names a file in the current directory.
std::string targetNameForMatch(std::string_view match);

}  // namespace sonriff
