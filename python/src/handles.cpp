/*
 * Takes the metadata's mutex before looking up the object, so that a close() cannot come between
 * the two; a throw unlocks it again.
 */
#include "handles.h"

#include "errors.h"

namespace meridelPyNs {

LockedMetadata::LockedMetadata(const MetadataRef& ref) : lock_(ref.mutex()), object_(ref.object()) {
    if (object_ == nullptr) throw ArgumentProblem("the file was closed", ref.name());
}

}  // namespace meridelPyNs
