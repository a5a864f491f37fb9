/* The MS-DOS program as a .COM file: one segment, loaded at offset 100h, code first. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
    . = 0x100;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    /* Not cleared: the two channels, every field of which the program sets before it reads
       one (their section is named where they are defined). */
    .channels (NOLOAD) : { *(.bss.channels) }
    /* Cleared by the start-up, four bytes at a time. */
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    __bss_dwords = (__bss_end - __bss_start) / 4;
    /* Not cleared either: a stack. */
    .break_stack (NOLOAD) : { *(.break_stack) }
    /* The stack grows down from the top of the segment; leave it 16 KiB at least. */
    ASSERT(. <= 0xC000, "the program does not fit in its segment")
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}
