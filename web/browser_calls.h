/*
 * Declares the calls from C++ into the page's script, with C linkage so that their names stay
 * unmangled for the linker. Data crosses as numbers, pointers and lengths, with the caller
 * providing the buffers that results are written to. An HTTP exchange takes three calls in order:
 * start a fetch under an id, ask for the next reply's id and sizes, then collect its bytes.
 */
#pragma once
// The browser's side of the web back ends (snowy_web.js), as C functions. Each is described
// where snowy_web.js defines it.

#include <cstddef>
#include <cstdint>

extern "C" {
void snowy_web_screen_size(int* width, int* height, int* orientation);
void snowy_web_present(const uint8_t* rgba, int width, int height);
int snowy_web_focused();
void snowy_web_wake_lock(int on);
int snowy_web_take_touches(float* out, int max);
int snowy_web_take_text(char* out, int size);
void snowy_web_text_box(int focused, float x, float y, float width, float height);
void snowy_web_fetch(int id, const char* method, const char* url, const char* content_type,
                     const char* accept, const char* body, size_t length, double timeout_ms,
                     double max_bytes);
// Returns 0 when no reply waits; otherwise info receives the status and the lengths of content
// type, body and error, in that order.
int snowy_web_next_reply(int32_t* info);
void snowy_web_reply_bytes(char* content_type, char* body, char* error);
void snowy_web_storage_written();
void snowy_web_flush_storage();
void snowy_web_camera_start(int width, int height);
int snowy_web_camera_state();
void snowy_web_camera_error(char* out, int size);
int snowy_web_camera_size(int32_t* size);
int snowy_web_camera_frame(uint8_t* out, int width, int height);
int snowy_web_audio_open(void (*mix)(float* out, int frames));
void snowy_web_save_png(const char* name, const uint8_t* bytes, size_t length);
void snowy_web_open_url(const char* url);
int snowy_web_load_font(const char* url, const char* path);
void snowy_web_notice(const char* text);
void snowy_web_load_later();
int snowy_web_later_state();
}
