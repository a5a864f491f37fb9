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
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    /* The stack grows down from the top of the segment; leave it 16 KiB at least. */
    ASSERT(__bss_end <= 0xC000, "the program does not fit in its segment")
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}
