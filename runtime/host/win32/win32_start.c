/* The process entry of the Windows program: Windows starts it here, with no C run-time before
   or after it. It runs the static constructors that the linker gathered (the program has none
   of its own, but a build that adds one must not skip them), then main, which never returns,
   since the run always ends by halt; the exit below only stands behind that.

   It is C, where calling main is allowed. The compiler makes main call __main first: that is
   where the constructors run, as the C run-time would run them. */
#include <windows.h>

int main(void);

/* The linker's list of constructors: a count or -1, the functions, then a null entry. */
extern void (*__CTOR_LIST__[])(void);

void __main(void) {
    static int constructed;
    if (constructed) return;
    constructed = 1;
    unsigned long count = 0;
    while (__CTOR_LIST__[count + 1] != 0)
        ++count;
    /* Last first, as the linker's order of files asks. */
    for (; count != 0; --count)
        __CTOR_LIST__[count]();
}

void square_start(void) {
    ExitProcess((UINT)main());
}
