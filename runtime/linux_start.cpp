// The process entry of the release program on Linux: the kernel starts the program here and
// no hosted library runs before it. The stack is aligned as a call expects; main never
// returns, since the run always ends by halt.
extern "C" int main();

asm(R"(
    .text
    .globl _start
    .type _start, @function
_start:
    xor %ebp, %ebp
    and $-16, %rsp
    call main
    ud2
)");
