/* The layout of a .COM: one segment, the image loaded at 100h behind the
   program segment prefix, then bss, then the stack, all below 64 KB. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    KEEP(*(.text.handlers))
    *(.text .text.*)
  }
  __text_end = .;
  .rodata : { *(.rodata .rodata.*) }
  __rodata_end = .;
  .data : { *(.data .data.*) }
  /* Constructors of globals would need code to run them: there are none. */
  .init_array : { KEEP(*(.init_array .init_array.* .ctors .ctors.*)) }
  ASSERT(SIZEOF(.init_array) == 0, "a global has a constructor: give it a constant initialiser")
  __image_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }
  . = ALIGN(16);
  __stack_bottom = .;
  __stack_top = __stack_bottom + __stack_size;
  __program_paragraphs = (__stack_top + 15) / 16;
  ASSERT(__stack_top <= 0xFFF0, "code, data and stack do not fit in the 64 KB of a .COM")
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
