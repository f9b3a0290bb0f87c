#include "exiv2/exiv2_runtime.h"

#include <exiv2/exiv2.hpp>
#include <mutex>
#include <string>

namespace ipFilesNs {
namespace {

thread_local const LogSink* tCurrentSink = nullptr;

void RouteLog(int level, const char* text) {
    const LogSink* sink = tCurrentSink;
    if (sink == nullptr || !*sink || text == nullptr) return;
    std::string line = level >= Exiv2::LogMsg::error ? "exiv2 error: " : "exiv2: ";
    line += text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    try {
        (*sink)(line);
    } catch (...) {  // a sink's failure must not unwind through Exiv2
    }
}

std::recursive_mutex gXmpToolkitLock;

void LockXmp(void* /*data*/, bool lock) {
    if (lock)
        gXmpToolkitLock.lock();
    else
        gXmpToolkitLock.unlock();
}

// Namespaces the policy's XMP paths use, registered before any file is read so that the first
// file of a process is read as every later one.
struct Namespace {
    const char* uri;
    const char* prefix;
};
constexpr Namespace kNamespaces[] = {
    {"http://www.metadataworkinggroup.com/schemas/collections/", "mwg-coll"},
    {"http://www.metadataworkinggroup.com/schemas/regions/", "mwg-rs"},
    {"http://ns.adobe.com/xmp/sType/Area#", "stArea"},
    {"http://ns.adobe.com/xap/1.0/sType/Dimensions#", "stDim"},
    {"http://iptc.org/std/Iptc4xmpExt/2008-02-29/", "Iptc4xmpExt"},
    {"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "Iptc4xmpCore"},
};

void InitOnce() {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
    Exiv2::LogMsg::setHandler(RouteLog);
    Exiv2::XmpParser::initialize(LockXmp, nullptr);
    Exiv2::enableBMFF(false);
    for (const auto& ns : kNamespaces) {
        try {
            // Registered even when built in, so that the XMP toolkit knows the prefix too.
            Exiv2::XmpProperties::registerNs(ns.uri, ns.prefix);
        } catch (...) {
        }
    }
}

std::once_flag gInitFlag;

// Adobe's own namespaces, which older packets declare with older prefixes (xap for xmp, xapMM
// for xmpMM, ...). Decoding such a packet can register the old prefix for the namespace, process
// wide, and the packets of files read after it would then be written under it: a batch's
// results would depend on which files its threads read first.
constexpr Namespace kStandardPrefixes[] = {
    {"http://ns.adobe.com/xap/1.0/", "xmp"},
    {"http://ns.adobe.com/xap/1.0/mm/", "xmpMM"},
    {"http://ns.adobe.com/xap/1.0/rights/", "xmpRights"},
    {"http://ns.adobe.com/xap/1.0/bj/", "xmpBJ"},
    {"http://ns.adobe.com/xap/1.0/t/pg/", "xmpTPg"},
    {"http://ns.adobe.com/xap/1.0/g/img/", "xmpGImg"},
    {"http://ns.adobe.com/xap/1.0/sType/Dimensions#", "stDim"},
};

void RestoreStandardPrefixes() {
    for (const auto& ns : kStandardPrefixes) {
        try {
            // Always: the toolkit's own table can hold the old prefix while the library's
            // registry does not.
            Exiv2::XmpProperties::registerNs(ns.uri, ns.prefix);
        } catch (...) {
        }
    }
}

}  // namespace

std::unique_lock<std::recursive_mutex> LockXmpToolkit() {
    std::unique_lock<std::recursive_mutex> lock(gXmpToolkitLock);
    RestoreStandardPrefixes();
    return lock;
}

void EnsureExiv2() {
    try {
        std::call_once(gInitFlag, InitOnce);
    } catch (...) {
    }
}

Exiv2LogScope::Exiv2LogScope(const LogSink* sink) : previous_(tCurrentSink) {
    tCurrentSink = sink;
}

Exiv2LogScope::~Exiv2LogScope() {
    tCurrentSink = previous_;
}

}  // namespace ipFilesNs
