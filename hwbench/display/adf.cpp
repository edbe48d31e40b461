// The ADF device library: thin calls over the device, interface and
// overlay-engine nodes under /dev.
#include "display/adf.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Turns display calls into directory scans, opens and ioctls on the ADF nodes, and folds errno
// into negative return values. Ids come from the node names; opening an id gives the descriptor
// that the data, blank, allocate and post calls work on. The three data readers share one two-pass
// request, and a record they fill is released by its matching free function. The id filters open
// and close each candidate themselves. adf_find_simple_post_configuration chains listing,
// filtering and reading to pick an interface and engine, which the caller then opens for posting.
constexpr const char kDevFolder[] = "/dev";
// Room for the longest path built here: "/dev/adf-overlay-engine" is 23 characters, and two
// ten-digit ids with a dot bring it to 44, plus the terminator.
constexpr size_t kPathSize = 64;

// Every pixel format the library knows, for callers that name none.
constexpr __u32 kAnyFormat[] = {
    ADF_FOURCC('C', '8', ' ', ' '), ADF_FOURCC('R', 'G', 'B', '8'), ADF_FOURCC('B', 'G', 'R', '8'),
    ADF_FOURCC('X', 'R', '1', '2'), ADF_FOURCC('X', 'B', '1', '2'), ADF_FOURCC('R', 'X', '1', '2'),
    ADF_FOURCC('B', 'X', '1', '2'), ADF_FOURCC('A', 'R', '1', '2'), ADF_FOURCC('A', 'B', '1', '2'),
    ADF_FOURCC('R', 'A', '1', '2'), ADF_FOURCC('B', 'A', '1', '2'), ADF_FOURCC('X', 'R', '1', '5'),
    ADF_FOURCC('X', 'B', '1', '5'), ADF_FOURCC('R', 'X', '1', '5'), ADF_FOURCC('B', 'X', '1', '5'),
    ADF_FOURCC('A', 'R', '1', '5'), ADF_FOURCC('A', 'B', '1', '5'), ADF_FOURCC('R', 'A', '1', '5'),
    ADF_FOURCC('B', 'A', '1', '5'), ADF_FOURCC('R', 'G', '1', '6'), ADF_FOURCC('B', 'G', '1', '6'),
    ADF_FOURCC('R', 'G', '2', '4'), ADF_FOURCC('B', 'G', '2', '4'), ADF_FOURCC('X', 'R', '2', '4'),
    ADF_FOURCC('X', 'B', '2', '4'), ADF_FOURCC('R', 'X', '2', '4'), ADF_FOURCC('B', 'X', '2', '4'),
    ADF_FOURCC('A', 'R', '2', '4'), ADF_FOURCC('A', 'B', '2', '4'), ADF_FOURCC('R', 'A', '2', '4'),
    ADF_FOURCC('B', 'A', '2', '4'),
};

// Ids of the names under /dev that `pattern` (one %u) matches.
ssize_t adf_list_ids(const char* pattern, adf_id_t** ids) {
  DIR* dir = opendir(kDevFolder);
  if (dir == nullptr) return -errno;
  adf_id_t* found = nullptr;
  size_t count = 0;
  ssize_t result = 0;
  // readdir returns null both at the end of the folder and on failure; only errno tells them
  // apart, so it is cleared before the loop.
  errno = 0;
  while (struct dirent* entry = readdir(dir)) {
    adf_id_t id;
    // The whole literal part must match before the number is read: "adf%u" takes 0 from "adf0" but
    // rejects "adf-interface0.1", where a dash stands in place of the digits.
    if (sscanf(entry->d_name, pattern, &id) != 1) continue;
    // The result goes into a second pointer because a failed realloc leaves the old block
    // allocated, and the cleanup below still has to free it.
    adf_id_t* grown = static_cast<adf_id_t*>(realloc(found, (count + 1) * sizeof *found));
    if (grown == nullptr) {
      result = -ENOMEM;
      break;
    }
    found = grown;
    found[count++] = id;
  }
  if (result == 0 && errno != 0) result = -errno;  // readdir failed
  closedir(dir);
  if (result < 0) {
    free(found);
    return result;
  }
  *ids = found;
  // With no match this returns 0 and hands out a null list, which the caller may still pass to
  // free.
  return static_cast<ssize_t>(count);
}

// Fills a pattern with two %u, device id first: device 0 and id 1 give "/dev/adf-interface0.1".
// The caller owns the returned descriptor.
int adf_open_node(const char* pattern, adf_id_t dev_id, adf_id_t id, int flags) {
  char path[kPathSize];
  snprintf(path, sizeof path, pattern, dev_id, id);
  int fd = open(path, flags);
  return fd < 0 ? -errno : fd;
}

int adf_ioctl(int fd, unsigned long request, void* arg) {
  // Any non-negative ioctl answer becomes 0, so callers need only test for a negative value.
  return ioctl(fd, request, arg) < 0 ? -errno : 0;
}

// The two-pass data request: learn the counts, then fill arrays of those sizes.
// `arrays` lists the record's {count, pointer, element size} triples. A device
// whose second answer has larger counts (its lists grew between the passes) fills
// only what was allocated and reports its new count: the count is cut back to
// the entries the array holds, so no reader goes past its end.
struct adf_array {
  // Points into the caller's record, so that one routine can size and fill lists of different
  // types. For custom data the element size is 1 and the count is in bytes.
  size_t* count;
  void** items;
  size_t item_size;
};

// Taking the array by reference lets the compiler deduce its length, which also sizes the local
// `allocated`. On failure the record's arrays are freed and null, so a caller has nothing to
// release.
template <size_t n_arrays>
int adf_two_pass_request(int fd, unsigned long request, void* record,
                         adf_array (&arrays)[n_arrays]) {
  for (size_t i = 0; i < n_arrays; i++) {
    *arrays[i].count = 0;
    *arrays[i].items = nullptr;
  }
  // With zero counts and null pointers the device has nowhere to put entries and reports only how
  // many there are.
  int err = adf_ioctl(fd, request, record);
  if (err < 0) return err;
  size_t allocated[n_arrays];
  for (size_t i = 0; i < n_arrays; i++) {
    // Remembered separately because the second request overwrites the counts in the record.
    allocated[i] = *arrays[i].count;
    if (allocated[i] == 0) continue;
    *arrays[i].items = calloc(allocated[i], arrays[i].item_size);
    // The loop goes on after a failed allocation; the second request is then skipped and the
    // cleanup frees whatever the other arrays received.
    if (*arrays[i].items == nullptr) err = -ENOMEM;
  }
  if (err == 0) err = adf_ioctl(fd, request, record);
  for (size_t i = 0; i < n_arrays && err == 0; i++) {
    // If 3 entries were allocated and the device now reports 5, the count becomes 3; a smaller new
    // count, such as 2, is kept.
    if (*arrays[i].count > allocated[i]) *arrays[i].count = allocated[i];
  }
  if (err < 0) {
    for (size_t i = 0; i < n_arrays; i++) {
      free(*arrays[i].items);
      *arrays[i].items = nullptr;
    }
  }
  return err;
}

// Keeps the ids of `in` for which `keep` says yes; the caller frees *out.
template <typename Keep>
ssize_t adf_filter_ids(const adf_id_t* in, size_t n_in, adf_id_t** out, Keep keep) {
  // malloc(0) may return null, which would look like running out of memory, so an empty input
  // still asks for one element.
  adf_id_t* kept = static_cast<adf_id_t*>(malloc((n_in ? n_in : 1) * sizeof *kept));
  if (kept == nullptr) return -ENOMEM;
  size_t n = 0;
  for (size_t i = 0; i < n_in; i++) {
    if (keep(in[i])) kept[n++] = in[i];
  }
  *out = kept;
  return static_cast<ssize_t>(n);
}

}  // namespace

ssize_t adf_devices(adf_id_t** ids) { return adf_list_ids("adf%u", ids); }

int adf_device_open(adf_id_t id, int flags, struct adf_device* dev) {
  char path[kPathSize];
  snprintf(path, sizeof path, "/dev/adf%u", id);
  dev->id = id;
  // A failed open stores -1 here, which adf_device_close recognises and skips.
  dev->fd = open(path, flags);
  return dev->fd < 0 ? -errno : 0;
}

void adf_device_close(struct adf_device* dev) {
  if (dev->fd >= 0) close(dev->fd);
  // Marks the device closed, so a second call does not close a descriptor number that may have
  // been reused since.
  dev->fd = -1;
}

int adf_get_device_data(struct adf_device* dev, struct adf_device_data* data) {
  memset(data, 0, sizeof *data);
  adf_array arrays[] = {
      {&data->n_attachments, reinterpret_cast<void**>(&data->attachments),
       sizeof *data->attachments},
      {&data->n_allowed_attachments, reinterpret_cast<void**>(&data->allowed_attachments),
       sizeof *data->allowed_attachments},
      {&data->custom_data_size, &data->custom_data, 1},
  };
  return adf_two_pass_request(dev->fd, ADF_GET_DEVICE_DATA, data, arrays);
}

void adf_free_device_data(struct adf_device_data* data) {
  free(data->attachments);
  free(data->allowed_attachments);
  free(data->custom_data);
  // Clearing the pointers and counts makes a repeated free harmless.
  memset(data, 0, sizeof *data);
}

int adf_device_attach(struct adf_device* dev, adf_id_t overlay_engine, adf_id_t interface) {
  // The values are positional: the engine comes first, then the interface, as in the parameter
  // list.
  struct adf_attachment_config config = {overlay_engine, interface};
  return adf_ioctl(dev->fd, ADF_ATTACH, &config);
}

int adf_device_detach(struct adf_device* dev, adf_id_t overlay_engine, adf_id_t interface) {
  struct adf_attachment_config config = {overlay_engine, interface};
  return adf_ioctl(dev->fd, ADF_DETACH, &config);
}

ssize_t adf_interfaces(struct adf_device* dev, adf_id_t** interfaces) {
  char pattern[kPathSize];
  // The doubled percent sign survives this formatting: device 0 gives "adf-interface0.%u", which
  // adf_list_ids then uses to scan for the interface number alone.
  snprintf(pattern, sizeof pattern, "adf-interface%u.%%u", dev->id);
  return adf_list_ids(pattern, interfaces);
}

ssize_t adf_interfaces_filter(struct adf_device* dev, adf_id_t* in, size_t n_in, adf_id_t** out,
                              bool (*filter)(struct adf_interface_data* data, __u32 arg),
                              __u32 arg) {
  // An interface that cannot be opened or read is left out without an error. The filter runs only
  // on a successfully read record; the free after it also suits a failed read, which leaves the
  // array pointers null.
  return adf_filter_ids(in, n_in, out, [&](adf_id_t id) {
    int fd = adf_interface_open(dev, id, O_RDONLY);
    if (fd < 0) return false;
    struct adf_interface_data data;
    bool keep = adf_get_interface_data(fd, &data) == 0 && filter(&data, arg);
    adf_free_interface_data(&data);
    close(fd);
    return keep;
  });
}

bool adf_interface_flags_filter(struct adf_interface_data* data, __u32 flags) {
  // One common bit is enough: flags 3 accept an interface that has only bit 1. With `flags` 0
  // nothing passes.
  return (data->flags & flags) != 0;
}

int adf_interface_open(struct adf_device* dev, adf_id_t id, int flags) {
  return adf_open_node("/dev/adf-interface%u.%u", dev->id, id, flags);
}

int adf_get_interface_data(int fd, struct adf_interface_data* data) {
  memset(data, 0, sizeof *data);
  adf_array arrays[] = {
      {&data->n_available_modes, reinterpret_cast<void**>(&data->available_modes),
       sizeof *data->available_modes},
      {&data->custom_data_size, &data->custom_data, 1},
  };
  return adf_two_pass_request(fd, ADF_GET_INTERFACE_DATA, data, arrays);
}

void adf_free_interface_data(struct adf_interface_data* data) {
  free(data->available_modes);
  free(data->custom_data);
  memset(data, 0, sizeof *data);
}

int adf_interface_blank(int fd, __u8 mode) {
  // The mode travels as the ioctl argument itself and not through a pointer, so adf_ioctl is not
  // used here.
  return ioctl(fd, ADF_BLANK, mode) < 0 ? -errno : 0;
}

int adf_interface_simple_buffer_alloc(int fd, __u32 w, __u32 h, __u32 format, __u32* offset,
                                      __u32* pitch) {
  struct adf_simple_buffer_alloc request;
  memset(&request, 0, sizeof request);
  // The request holds 16-bit sides, so width and height must not exceed 65535.
  request.w = static_cast<__u16>(w);
  request.h = static_cast<__u16>(h);
  request.format = format;
  int err = adf_ioctl(fd, ADF_SIMPLE_BUFFER_ALLOC, &request);
  // On failure *offset and *pitch keep their former values.
  if (err < 0) return err;
  *offset = request.offset;
  *pitch = request.pitch;
  return request.fd;
}

int adf_interface_simple_post(int fd, adf_id_t overlay_engine, __u32 w, __u32 h, __u32 format,
                              int buf_fd, __u32 offset, __u32 pitch, int acquire_fence) {
  struct adf_simple_post_config post;
  memset(&post, 0, sizeof post);
  post.buf.overlay_engine = overlay_engine;
  post.buf.w = w;
  post.buf.h = h;
  post.buf.format = format;
  post.buf.fd[0] = buf_fd;
  post.buf.offset[0] = offset;
  post.buf.pitch[0] = pitch;
  // Only entry 0 of the plane arrays is filled; the memset leaves the others zero.
  post.buf.n_planes = 1;
  post.buf.acquire_fence = acquire_fence;
  int err = adf_ioctl(fd, ADF_SIMPLE_POST_CONFIG, &post);
  return err < 0 ? err : post.complete_fence;
}

ssize_t adf_overlay_engines(struct adf_device* dev, adf_id_t** overlay_engines) {
  char pattern[kPathSize];
  snprintf(pattern, sizeof pattern, "adf-overlay-engine%u.%%u", dev->id);
  return adf_list_ids(pattern, overlay_engines);
}

ssize_t adf_overlay_engines_for_interface(struct adf_device* dev, adf_id_t interface,
                                          adf_id_t** overlay_engines) {
  struct adf_device_data data;
  int err = adf_get_device_data(dev, &data);
  if (err < 0) return err;
  // Each allowed attachment adds at most one engine, so their number bounds the list.
  adf_id_t* engines = static_cast<adf_id_t*>(
      malloc((data.n_allowed_attachments ? data.n_allowed_attachments : 1) * sizeof *engines));
  if (engines == nullptr) {
    adf_free_device_data(&data);
    return -ENOMEM;
  }
  size_t n = 0;
  for (size_t i = 0; i < data.n_allowed_attachments; i++) {
    if (data.allowed_attachments[i].interface == interface) {
      engines[n++] = data.allowed_attachments[i].overlay_engine;
    }
  }
  // The engine ids were copied out above, so the record can go before the list is returned.
  adf_free_device_data(&data);
  *overlay_engines = engines;
  return static_cast<ssize_t>(n);
}

ssize_t adf_overlay_engines_filter_by_format(struct adf_device* dev, const __u32* formats,
                                             size_t n_formats, adf_id_t* in, size_t n_in,
                                             adf_id_t** out) {
  return adf_filter_ids(in, n_in, out, [&](adf_id_t id) {
    int fd = adf_overlay_engine_open(dev, id, O_RDONLY);
    if (fd < 0) return false;
    struct adf_overlay_engine_data data;
    bool keep = false;
    if (adf_get_overlay_engine_data(fd, &data) == 0) {
      // Both loops stop at the first common format. Engines keep their input order, whatever the
      // order of `formats`.
      for (size_t i = 0; i < data.n_supported_formats && !keep; i++) {
        for (size_t j = 0; j < n_formats && !keep; j++) {
          keep = data.supported_formats[i] == formats[j];
        }
      }
      adf_free_overlay_engine_data(&data);
    }
    close(fd);
    return keep;
  });
}

int adf_overlay_engine_open(struct adf_device* dev, adf_id_t id, int flags) {
  return adf_open_node("/dev/adf-overlay-engine%u.%u", dev->id, id, flags);
}

int adf_get_overlay_engine_data(int fd, struct adf_overlay_engine_data* data) {
  memset(data, 0, sizeof *data);
  adf_array arrays[] = {
      {&data->n_supported_formats, reinterpret_cast<void**>(&data->supported_formats),
       sizeof *data->supported_formats},
      {&data->custom_data_size, &data->custom_data, 1},
  };
  return adf_two_pass_request(fd, ADF_GET_OVERLAY_ENGINE_DATA, data, arrays);
}

void adf_free_overlay_engine_data(struct adf_overlay_engine_data* data) {
  free(data->supported_formats);
  free(data->custom_data);
  memset(data, 0, sizeof *data);
}

int adf_find_simple_post_configuration(struct adf_device* dev, const __u32* formats,
                                       size_t n_formats, adf_id_t* interface,
                                       adf_id_t* overlay_engine) {
  // A null list replaces `n_formats` too, so the caller's count is ignored in that case.
  if (formats == nullptr) {
    formats = kAnyFormat;
    n_formats = sizeof kAnyFormat / sizeof kAnyFormat[0];
  }
  adf_id_t* interfaces = nullptr;
  ssize_t n_interfaces = adf_interfaces(dev, &interfaces);
  if (n_interfaces < 0) return static_cast<int>(n_interfaces);
  adf_id_t* primaries = nullptr;
  // Without interfaces the filter is skipped and `primaries` stays null. A negative answer from
  // the filter also skips the loop below, and the result is then -ENODEV.
  ssize_t n_primaries = n_interfaces == 0
                            ? 0
                            : adf_interfaces_filter(dev, interfaces, n_interfaces, &primaries,
                                                    adf_interface_flags_filter,
                                                    ADF_INTF_FLAG_PRIMARY);
  free(interfaces);
  // Stands until a match is found; the outputs are written only together with result 0.
  int result = -ENODEV;
  for (ssize_t i = 0; i < n_primaries && result != 0; i++) {
    adf_id_t* engines = nullptr;
    ssize_t n_engines = adf_overlay_engines_for_interface(dev, primaries[i], &engines);
    if (n_engines <= 0) {
      // An empty answer still owns a one-element block, while an error leaves the pointer null;
      // free covers both.
      free(engines);
      continue;
    }
    adf_id_t* usable = nullptr;
    ssize_t n_usable =
        adf_overlay_engines_filter_by_format(dev, formats, n_formats, engines, n_engines, &usable);
    free(engines);
    // The first usable engine wins. If primary interface 0 allows engines 2 and 3 and only 3
    // supports a wanted format, the outputs are 0 and 3, and later interfaces are not tried.
    if (n_usable > 0) {
      *interface = primaries[i];
      *overlay_engine = usable[0];
      result = 0;
    }
    free(usable);
  }
  free(primaries);
  return result;
}
