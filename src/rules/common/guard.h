// The boundary rule of every callback: a failing step throws its result code, the callback's
// boundary returns it, and any other exception becomes the callback's own failure code.
#pragma once

#include <new>

#include "meridel/result_codes.h"

namespace ipRulesNs {

struct ResultError {
    CipResult code;
};

[[noreturn]] inline void Fail(CipResult rc) {
    throw ResultError{rc};
}

// Throws a failing code; passes successes through (a statement Check(step) is the usual use).
inline CipResult Check(CipResult rc) {
    if (CipFailed(rc)) Fail(rc);
    return rc;
}

// A failing step's code, or 0 for any success: how a callback reports its final write.
[[nodiscard]] inline CipResult FailureOnly(CipResult rc) {
    return CipFailed(rc) ? rc : cip::kOk;
}

// Runs a callback body. otherFailure is what an exception that is not a result code gives
// (0xC023C003 for rule callbacks); an exhausted allocation gives 0xC0230040.
template <class Body>
[[nodiscard]] CipResult Guarded(Body&& body, CipResult otherFailure = cip::kRuleBadMode) noexcept {
    try {
        return body();
    } catch (const ResultError& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        return cip::kRuleOutOfMemory;
    } catch (...) {
        return otherFailure;
    }
}

// The boundary of the value queries, whose exhausted allocation is the library's out-of-memory
// code 0x80100040 rather than the rule callbacks' 0xC0230040.
template <class Body>
[[nodiscard]] CipResult GuardedQuery(Body&& body) noexcept {
    return Guarded([&] {
        try {
            return body();
        } catch (const std::bad_alloc&) {
            return cip::kOutOfMemory;
        }
    });
}

}  // namespace ipRulesNs
