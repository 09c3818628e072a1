#pragma once
// sonconv --info: what a VOC or a WAVE file holds, block by block or chunk by chunk, as text
// for a person or as one JSON document per file (one per line) for a program. The field
// names are the same in both forms and do not change between versions.

#include <string>
#include <string_view>
#include <vector>

#include "sonconv/info/info_fields.h"
#include "sonconv/io/byte_source.h"
#include "sonconv/stream.h"
#include "storage/storage.h"

namespace sonconv {

/// Lists the VOC file read from `source` (positioned at its start) under `name`: the header,
/// every block with what it holds, the warnings and the duration as played.
void listVoc(ByteSource& source, std::string_view name, InfoForm form, const InfoSink& sink);

/// Lists the WAVE file read from `source` (positioned at its start) under `name`: its
/// chunks, the format, where the samples are, the warnings and the duration.
void listWave(ByteSource& source, std::string_view name, InfoForm form, const InfoSink& sink);

/// Lists `source` by its content; false, listing nothing, when it is neither a WAVE file nor
/// a VOC file.
bool listInput(ByteSource& source, std::string_view name, InfoForm form, const InfoSink& sink);

/// The --info run over `files` ("-" is standard input): each listing to standard output, and
/// for a file that cannot be read or is neither kind a message to standard error, going on
/// with the next. Returns the exit status: 0 when every file was listed, 1 otherwise.
int runInfo(const std::vector<std::string>& files, InfoForm form, storage::Storage& storage);

}  // namespace sonconv
