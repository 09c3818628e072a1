#pragma once
// The platform on the host: the platform's rules over the host's file system and standard
// descriptors.

#include "platform/storage_platform.h"

namespace platform {

/// The configuration of a real run: drive C is the host's root, its current directory the
/// process's working directory. Opens /dev/null on any of descriptors 0, 1, 2 that is closed,
/// and ignores SIGXFSZ so that a file grown past the process's size limit is a full disk.
PlatformConfig hostConfig();

/// A `StoragePlatform` over a `PosixStorage` on the descriptors and gathering of `config`.
class PosixPlatform final : public StoragePlatform {
  public:
    explicit PosixPlatform(PlatformConfig config);
};

}  // namespace platform
