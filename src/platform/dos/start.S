# Start-up code of a .COM program and the two interrupt handlers it
# installs. Assumes DOS loaded the image at offset 100h of one segment with
# CS = DS = ES = SS, as for every .COM, on a 386 or later.
        .code16

        .section .text.start, "ax"
        .globl _start
_start:
        cli
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movl    $__stack_top, %esp
        sti
        cld
        # The compiled code relies on zeroed bss.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        # Keep only the program's own block so that children fit beside it.
        movw    $__program_paragraphs, %bx
        movb    $0x4A, %ah
        int     $0x21
        jc      .Lno_memory
        calll   dosMain
.Lno_memory:
        movw    $.Lno_memory_text, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C08, %ax
        int     $0x21
.Lno_memory_text:
        .ascii  "Not enough memory\r\n$"

        .section .text.handlers, "ax"

# INT 23h: a user break while the program itself runs ends it with 255 and
# no output.
        .globl onUserBreak
onUserBreak:
        movw    $0x4CFF, %ax
        int     $0x21

# INT 24h: a critical device error fails the call at once (no prompt); the
# device's code (low byte of DI) is kept for the failing call to report.
        .globl onCriticalError
onCriticalError:
        movw    %di, %cs:dosCriticalError
        movb    $1, %cs:dosCriticalError+1
        movb    $3, %al
        iret

        .section .bss.critical, "aw", @nobits
        .globl dosCriticalError
        .balign 2
dosCriticalError:
        .skip   2

        .section .note.GNU-stack, "", @progbits
