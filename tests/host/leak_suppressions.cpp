// What the display's own libraries keep for the life of the process (the D-Bus connection SDL
// opens for input methods, the software GL driver's tables) is not ours to free; the leak check
// of the sanitizer build leaves those allocations out, and still reports any of ours.

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:swrast_dri.so\n";
}
