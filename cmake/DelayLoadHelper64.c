/* The first call of a delay-loaded function goes through a stub that
 * binutils' dlltool writes: it keeps the four integer argument registers
 * across the loader's helper, but not XMM0-XMM3, where 64-bit Windows passes
 * floating-point arguments. VariantTimeToSystemTime(double, ...) or a GDI+
 * call taking a REAL then received whatever the loader left there. The link
 * sends the stubs' calls here instead (--wrap); this keeps the four registers
 * around the real helper. */
#if defined(__x86_64__)
__asm__(
    "    .text\n"
    "    .globl __wrap___delayLoadHelper2\n"
    "    .def __wrap___delayLoadHelper2; .scl 2; .type 32; .endef\n"
    "    .seh_proc __wrap___delayLoadHelper2\n"
    "__wrap___delayLoadHelper2:\n"
    /* 32 bytes of shadow space for the callee, four 16-byte slots, and 8 to
     * bring the stack back to a 16-byte boundary. */
    "    subq $0x68, %rsp\n"
    "    .seh_stackalloc 0x68\n"
    "    .seh_endprologue\n"
    "    movdqa %xmm0, 0x20(%rsp)\n"
    "    movdqa %xmm1, 0x30(%rsp)\n"
    "    movdqa %xmm2, 0x40(%rsp)\n"
    "    movdqa %xmm3, 0x50(%rsp)\n"
    "    call __real___delayLoadHelper2\n"
    "    movdqa 0x20(%rsp), %xmm0\n"
    "    movdqa 0x30(%rsp), %xmm1\n"
    "    movdqa 0x40(%rsp), %xmm2\n"
    "    movdqa 0x50(%rsp), %xmm3\n"
    "    addq $0x68, %rsp\n"
    "    ret\n"
    "    .seh_endproc\n");
#endif
