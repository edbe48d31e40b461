// Linked into every executable of a ThreadSanitizer build (TESSEL_TSAN). The
// runtime is a shared object there, as in the AddressSanitizer build (hwbench's
// --wrap link would redirect a static runtime's own calls). The C++ library's
// load-time constructors call intercepted functions before that object's own
// constructor has run; an executable's preinit entries run before any
// library's constructors, so the runtime is up in time.
extern "C" void __tsan_init();

__attribute__((section(".preinit_array"), used)) static void (*const tsan_preinit)() =
    __tsan_init;
