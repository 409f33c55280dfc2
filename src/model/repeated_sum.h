// m additions of the same double to a running sum, s + x + x + ... in
// order, in closed form and bit for bit as the m IEEE additions give it.
//
// While s stays in one binade, [2^e, 2^(e+1)), the doubles near it are the
// multiples of its ulp 2^(e-52). An addition of x = q ulps + r (0 <= r < 1
// ulp) then rounds s + x to s + q ulps when r is below half an ulp and to
// s + (q + 1) ulps when it is above, whatever s is: every addition adds the
// same whole number of ulps, and k of them add k times as many. The
// exceptions are stepped one addition at a time: an exact tie (r is half an
// ulp, and round half to even lets the parity of the sum's last bit decide),
// a sum at the top of its binade (where the ulp doubles), and whatever is
// not a positive normal sum at least as large as x.
#pragma once

#include <cstdint>

namespace quorlen {

// s + x + ... + x with `times` additions of x.
double AddRepeatedly(double s, double x, uint64_t times);

}  // namespace quorlen
