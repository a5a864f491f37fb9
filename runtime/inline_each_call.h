// Small functions that are inlined at each call, where they fold into their callers. A build
// that measures what the tests reach keeps each one function, so that each of its branches
// counts once rather than once at each call.
#pragma once

#if defined(SQUARE_COVERAGE)
#define SQUARE_INLINE_EACH_CALL inline
#else
#define SQUARE_INLINE_EACH_CALL [[gnu::always_inline]] inline
#endif
