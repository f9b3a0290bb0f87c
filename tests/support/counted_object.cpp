/*
 * Holds the one process-wide atomic tally of live counted objects, created at first use.
 */
#include "support/counted_object.h"

namespace meridel_test {

namespace counted_detail {
std::atomic<int>& LiveCount() {
    static std::atomic<int> live{0};
    return live;
}
}  // namespace counted_detail

int LiveCountedObjects() {
    return counted_detail::LiveCount().load();
}

}  // namespace meridel_test
