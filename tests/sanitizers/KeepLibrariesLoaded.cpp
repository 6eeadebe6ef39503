// A leak report names the library each allocation came from, and a suppression can only match
// a library that is still mapped when the report is made. The Vulkan loader unloads the driver
// (and with it LLVM) when the instance is destroyed, which leaves their allocations with
// "<unknown module>" frames. The sanitizer build therefore links this into every executable:
// it takes the place of the C library's dlclose for all libraries, and nothing is unloaded.
extern "C" int dlclose(void*) {
    return 0;
}
