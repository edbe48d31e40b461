// The display device library over the kernel's ADF character devices: listing
// devices, interfaces and overlay engines, reading their data records, attaching,
// blanking, allocating and posting simple buffers. Calls return 0 or a positive
// count or descriptor, and a negative errno on failure.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <sys/types.h>
#include <video/adf.h>

typedef __u32 adf_id_t;

struct adf_device {
  adf_id_t id;
  int fd;
};

// Ids of all devices ("/dev/adf%u"); the caller frees *ids.
ssize_t adf_devices(adf_id_t** ids);
int adf_device_open(adf_id_t id, int flags, struct adf_device* dev);
void adf_device_close(struct adf_device* dev);
int adf_get_device_data(struct adf_device* dev, struct adf_device_data* data);
void adf_free_device_data(struct adf_device_data* data);
int adf_device_attach(struct adf_device* dev, adf_id_t overlay_engine, adf_id_t interface);
int adf_device_detach(struct adf_device* dev, adf_id_t overlay_engine, adf_id_t interface);

ssize_t adf_interfaces(struct adf_device* dev, adf_id_t** interfaces);
// Keeps the interfaces of `in` for which `filter` says yes; the caller frees *out.
ssize_t adf_interfaces_filter(struct adf_device* dev, adf_id_t* in, size_t n_in, adf_id_t** out,
                              bool (*filter)(struct adf_interface_data* data, __u32 arg),
                              __u32 arg);
// Yes for an interface with any of the flag bits of `flags` set.
bool adf_interface_flags_filter(struct adf_interface_data* data, __u32 flags);
int adf_interface_open(struct adf_device* dev, adf_id_t id, int flags);
int adf_get_interface_data(int fd, struct adf_interface_data* data);
void adf_free_interface_data(struct adf_interface_data* data);
int adf_interface_blank(int fd, __u8 mode);
// A buffer for the interface's scan-out; returns its descriptor.
int adf_interface_simple_buffer_alloc(int fd, __u32 w, __u32 h, __u32 format, __u32* offset,
                                      __u32* pitch);
// Shows one single-plane buffer; returns the release fence descriptor.
int adf_interface_simple_post(int fd, adf_id_t overlay_engine, __u32 w, __u32 h, __u32 format,
                              int buf_fd, __u32 offset, __u32 pitch, int acquire_fence);

ssize_t adf_overlay_engines(struct adf_device* dev, adf_id_t** overlay_engines);
// Engines whose allowed attachments name `interface`.
ssize_t adf_overlay_engines_for_interface(struct adf_device* dev, adf_id_t interface,
                                          adf_id_t** overlay_engines);
// Engines of `in` that support any of `formats`.
ssize_t adf_overlay_engines_filter_by_format(struct adf_device* dev, const __u32* formats,
                                             size_t n_formats, adf_id_t* in, size_t n_in,
                                             adf_id_t** out);
int adf_overlay_engine_open(struct adf_device* dev, adf_id_t id, int flags);
int adf_get_overlay_engine_data(int fd, struct adf_overlay_engine_data* data);
void adf_free_overlay_engine_data(struct adf_overlay_engine_data* data);

// The first primary interface with an overlay engine that supports one of
// `formats` (all the formats the library knows when `formats` is null).
int adf_find_simple_post_configuration(struct adf_device* dev, const __u32* formats,
                                       size_t n_formats, adf_id_t* interface,
                                       adf_id_t* overlay_engine);
