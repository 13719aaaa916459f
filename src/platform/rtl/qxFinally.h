// Finally: a try/finally block as a call. The end step runs after the body,
// also when the body throws; the body's exception then goes on. An exception of
// the end step itself always propagates (in place of the body's, when both throw).
#pragma once

namespace qx {

template <class Body, class End>
void Finally(Body body, End end) {
    try {
        body();
    } catch (...) {
        end();
        throw;
    }
    end();
}

}  // namespace qx
