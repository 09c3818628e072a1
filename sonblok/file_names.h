#pragma once
// Forming the names of source and target files. Pure functions over the names as typed.

#include <string>
#include <string_view>

namespace sonblok {

/// `name` with ".WAV" appended unless its last four characters are ".WAV" in any case.
std::string withWaveExtension(std::string name);

/// The default target of single-file mode: the part of `inFile` (which ends in ".WAV") after
/// its last "\" ("/" and ":" do not count), its last four characters replaced by ".VOC".
/// C:\SND\BELL.WAV gives BELL.VOC, D:BELL.WAV gives D:BELL.VOC, SND/BELL.WAV gives
/// SND/BELL.VOC.
std::string defaultTargetName(const std::string& inFile);

/// The target of a batch match of at least four characters: all but its last four
/// characters, then ".VOC".
std::string batchTargetName(const std::string& match);

}  // namespace sonblok
