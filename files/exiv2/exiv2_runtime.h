// Exiv2 as a process-wide library: initialised once, its log routed to the caller's sink of the
// thread that is using it. Every file that includes an Exiv2 header lives in files/exiv2/.
#pragma once

#include <mutex>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

// Initialises Exiv2 once per process (XMP toolkit with a lock, log handler, namespaces the
// policy's paths use, BMFF off). Safe to call from any thread, any number of times.
void EnsureExiv2();

// Exiv2's XMP toolkit keeps process-wide state (its namespace registry among it) that parsing and
// serialising change: every call that may parse or serialise XMP (a packet, or an image's
// readMetadata and writeMetadata) holds this lock, so threads never see each other's half-done
// work. Recursive, because the toolkit's own lock function takes it too. Taking it also gives
// Adobe's namespaces their standard prefixes back (xmp, not the xap an older packet declared), so
// that what a file is written with does not depend on the files read before it.
[[nodiscard]] std::unique_lock<std::recursive_mutex> LockXmpToolkit();

// While alive, Exiv2's log lines of this thread go to sink (null or empty: dropped).
class Exiv2LogScope {
  public:
    explicit Exiv2LogScope(const LogSink* sink);
    ~Exiv2LogScope();
    Exiv2LogScope(const Exiv2LogScope&) = delete;
    Exiv2LogScope& operator=(const Exiv2LogScope&) = delete;

  private:
    const LogSink* previous_;
};

}  // namespace ipFilesNs
