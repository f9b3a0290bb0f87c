// Exiv2 as a process-wide library: initialised once, its log routed to the caller's sink of the
// thread that is using it. Every file that includes an Exiv2 header lives in files/exiv2/.
#pragma once

#include <mutex>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

// Initialises Exiv2 once per process (XMP toolkit with a lock, log handler, namespaces the
// policy's paths use, BMFF off). Safe to call from any thread, any number of times.
void EnsureExiv2();

// Exiv2 0.27's XMP toolkit is not safe to use from several threads at once, even with the lock
// given to XmpParser::initialize (it guards the namespace registry, not a parse): concurrent
// decodes of different packets lose properties. Every use of the toolkit holds this lock: XMP
// decodes and encodes, and the image reads and writes that parse and serialise the packet.
// Taking it also gives Adobe's namespaces their standard prefixes back: a packet that declared
// older ones (xap for xmp) registers them process wide, and property names must not depend on
// the files read before.
std::unique_lock<std::recursive_mutex> LockXmpToolkit();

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
