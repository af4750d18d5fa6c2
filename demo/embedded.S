/* The generated content files, linked in whole. The assembler finds them
   through -I<build>/data. Each array gets a 16-byte alignment and a size word. */

#ifdef __wasm__
/* WebAssembly objects: one named data section per array, a size on every
   symbol, local helper labels. size_t is 32 bits there. */
.macro BLOB name, file, section
  .section \section\().\name,"",@
  .p2align 4
  .globl \name
\name:
  .incbin "\file"
.L\name\()_end:
  .size \name, .L\name\()_end - \name
  .section .rodata.\name\()_size,"",@
  .p2align 2
  .globl \name\()_size
\name\()_size:
  .int32 .L\name\()_end - \name
  .size \name\()_size, 4
.endm
#elif defined(_WIN32)
/* PE/COFF: no symbol types or sizes; read-only data goes in .rdata. */
.macro BLOB name, file, section
  .ifc \section, .rodata
  .section .rdata,"dr"
  .else
  .section \section
  .endif
  .balign 16
  .global \name
\name:
  .incbin "\file"
\name\()_end:
  .section .rdata,"dr"
  .balign 8
  .global \name\()_size
\name\()_size:
  .quad \name\()_end - \name
.endm
#else
.macro BLOB name, file, section
  .section \section
  .balign 16
  .global \name
  .type \name, @object
\name:
  .incbin "\file"
\name\()_end:
  .size \name, \name\()_end - \name
  .section .rodata
  .balign 8
  .global \name\()_size
  .type \name\()_size, @object
\name\()_size:
  .quad \name\()_end - \name
  .size \name\()_size, 8
.endm
#endif

BLOB font_iff, "font.lbm", .rodata
BLOB opening_iff, "opening.lbm", .rodata
BLOB closing_iff, "closing.lbm", .rodata
BLOB mosaic_iff, "mosaic.lbm", .rodata
BLOB ruska_iff, "ruska.lbm", .rodata
BLOB env2_iff, "env2.lbm", .rodata
BLOB env4_iff, "env4.lbm", .rodata
BLOB video_clip, "footage.rgb332", .rodata
BLOB module_mod, "song.mod", .data
BLOB scene1_3ds, "scene1.3ds", .rodata
BLOB scene2_3ds, "scene2.3ds", .rodata
BLOB material_text, "material.txt", .rodata

#if !defined(__wasm__) && !defined(_WIN32)
.section .note.GNU-stack,"",@progbits
#endif
