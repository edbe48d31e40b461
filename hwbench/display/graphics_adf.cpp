// The ADF back-end: finds a primary interface and an overlay engine that take
// RGBX 8888, allocates one or two scan-out buffers and posts them in turn. With the
// panel turned 180 degrees the program draws into a separate block per buffer,
// which each flip rotates into the scan-out buffer.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <screen_journal.h>

#include "common/factory_log.h"
#include "display/adf.h"
#include "display/gr_state.h"

namespace {

// Drives the screen through ADF's simple-post calls. adf_init walks the devices until one yields
// an open interface and at least one mapped buffer, and adf_flip posts the current buffer and
// moves on to the next. The program draws straight into the scan-out mapping, or into the rotation
// block when the panel is turned 180 degrees. The state lives in one heap block made by open_adf
// and freed by adf_exit, which has to run even after a failed init.
constexpr int kMaxBuffers = 2;

// An all-zero entry means nothing is allocated. base.data is the marker to test, not fd, because 0
// is a valid descriptor.
struct adf_surface_pdata {
  GRSurface base;      // the scan-out buffer
  GRSurface rotation;  // same shape, drawn into when the panel is turned 180 degrees
  int fd;
  __u32 offset;
  __u32 pitch;
};

struct adf_pdata {
  // Must stay the first member: adf_of casts the ops pointer straight back to the whole structure.
  gr_backend_ops ops;
  int intf_fd;
  adf_id_t eng_id;
  __u32 format;
  // Index of the surface being drawn, which is the one the next flip posts.
  unsigned current_surface;
  unsigned n_surfaces;
  adf_surface_pdata surfaces[kMaxBuffers];
};

adf_pdata* adf_of(gr_backend_ops* ops) { return reinterpret_cast<adf_pdata*>(ops); }

GRSurface* adf_view(adf_surface_pdata* surf) {
  return s_rotate_type == GR_ROTATE_180 ? &surf->rotation : &surf->base;
}

// Returns 0 or a negative errno. On failure the entry is zeroed again and its descriptor, if it
// got one, is closed, so the caller has nothing to undo.
int adf_surface_init(adf_pdata* pdata, drm_mode_modeinfo* mode, adf_surface_pdata* surf) {
  memset(surf, 0, sizeof *surf);
  FACTORY_LOGD("%s: adf_ui_init pdata->intf_fd = %d, mode->hdisplay = %d, mode->vdisplay = %d~\n",
               pdata->intf_fd, mode->hdisplay, mode->vdisplay);
  surf->fd = adf_interface_simple_buffer_alloc(pdata->intf_fd, mode->hdisplay, mode->vdisplay,
                                               pdata->format, &surf->offset, &surf->pitch);
  if (surf->fd < 0) return surf->fd;
  FACTORY_LOGD("%s: adf_ui_init surf->fd = %d, surf->offset = %d, surf->pitch = %d!\n", surf->fd,
               surf->offset, surf->pitch);
  surf->base.width = mode->hdisplay;
  surf->base.height = mode->vdisplay;
  surf->base.row_bytes = static_cast<int>(surf->pitch);
  surf->base.pixel_bytes = pdata->format == DRM_FORMAT_RGB565 ? 2 : 4;
  // The buffer is pitch x height bytes: a pitch shorter than a row of pixels
  // would have the last row drawn past its end (and past the rotation block),
  // and so would a size that does not fit in size_t (a 32-bit phone).
  uint64_t row_pixel_bytes = uint64_t{mode->hdisplay} * surf->base.pixel_bytes;
  uint64_t buffer_bytes = uint64_t{surf->pitch} * mode->vdisplay;
  // A 1080-pixel row of 4 bytes needs 4320 bytes: a pitch of 4352 passes, one of 4096 is refused.
  // The cast comparison fails when size_t cuts the product short.
  if (surf->pitch < row_pixel_bytes || buffer_bytes != static_cast<size_t>(buffer_bytes)) {
    fprintf(stderr, "adf buffer of pitch %u cannot hold a screen of %u x %u pixels\n",
            surf->pitch, mode->hdisplay, mode->vdisplay);
    close(surf->fd);
    memset(surf, 0, sizeof *surf);
    return -EINVAL;
  }
  // Copies the shape while data is still null; each surface gets its own memory below. The
  // rotation block is allocated whatever the rotation, though only a 180-degree panel uses it.
  surf->rotation = surf->base;
  size_t size = static_cast<size_t>(buffer_bytes);
  surf->rotation.data = static_cast<unsigned char*>(calloc(1, size));
  void* mapped = surf->rotation.data == nullptr
                     ? MAP_FAILED
                     : mmap(nullptr, size, PROT_WRITE, MAP_SHARED, surf->fd, surf->offset);
  if (mapped == MAP_FAILED) {
    // errno is read before free and close, which may change it.
    int err = surf->rotation.data == nullptr ? -ENOMEM : -errno;
    free(surf->rotation.data);
    close(surf->fd);
    memset(surf, 0, sizeof *surf);
    return err;
  }
  surf->base.data = static_cast<unsigned char*>(mapped);
  return 0;
}

void adf_surface_destroy(adf_surface_pdata* surf) {
  if (surf->base.data != nullptr) {
    munmap(surf->base.data, static_cast<size_t>(surf->pitch) * surf->base.height);
  }
  free(surf->rotation.data);
  // Closes only what was mapped: a zeroed entry holds fd 0, which belongs to something else.
  if (surf->base.data != nullptr) close(surf->fd);
  memset(surf, 0, sizeof *surf);
}

// Sets up one device: the interface, its engine and the buffers. Logs as adf_init.
int adf_device_init(adf_pdata* pdata, adf_device* dev) {
  adf_id_t intf_id;
  int err = adf_find_simple_post_configuration(dev, &pdata->format, 1, &intf_id, &pdata->eng_id);
  if (err < 0) return err;
  err = adf_device_attach(dev, pdata->eng_id, intf_id);
  // -EALREADY means the engine and interface are already attached, which is just as good.
  if (err < 0 && err != -EALREADY) return err;
  pdata->intf_fd = adf_interface_open(dev, intf_id, O_RDWR);
  if (pdata->intf_fd < 0) return pdata->intf_fd;
  adf_interface_data intf;
  err = adf_get_interface_data(pdata->intf_fd, &intf);
  if (err < 0) {
    close(pdata->intf_fd);
    pdata->intf_fd = -1;
    return err;
  }
  err = adf_surface_init(pdata, &intf.current_mode, &pdata->surfaces[0]);
  if (err < 0) {
    fprintf(stderr, "allocating surface 0 failed: %s\n", strerror(-err));
    FACTORY_LOGD_AS("adf_init", "%s: allocating surface 0 failed: %s\n\n", strerror(-err));
    close(pdata->intf_fd);
    pdata->intf_fd = -1;
  } else {
    // A missing second buffer is not a failure: its error stays in err1, err remains 0 and the
    // back-end runs with one surface.
    int err1 = adf_surface_init(pdata, &intf.current_mode, &pdata->surfaces[1]);
    if (err1 < 0) {
      fprintf(stderr, "allocating surface 1 failed: %s\n", strerror(-err1));
      FACTORY_LOGD_AS("adf_init", "%s: allocating surface 1 failed: %s\n\n", strerror(-err1));
      memset(&pdata->surfaces[1], 0, sizeof pdata->surfaces[1]);
      pdata->n_surfaces = 1;
    } else {
      pdata->n_surfaces = 2;
    }
  }
  // Freed only now because both surfaces take their size from intf.current_mode.
  adf_free_interface_data(&intf);
  return err;
}

GRSurface* adf_init(gr_backend_ops* ops) {
  adf_pdata* pdata = adf_of(ops);
  pdata->format = DRM_FORMAT_RGBX8888;
  adf_id_t* dev_ids = nullptr;
  ssize_t n_dev_ids = adf_devices(&dev_ids);
  FACTORY_LOGD("%s: adf_ui_init n_dev_ids = %d\n", static_cast<int>(n_dev_ids));
  if (n_dev_ids == 0) return nullptr;
  if (n_dev_ids < 0) {
    fprintf(stderr, "enumerating adf devices failed: %s\n", strerror(-n_dev_ids));
    FACTORY_LOGD("%s: adf_ui_init enumerating adf devices failed: %s\n\n", strerror(-n_dev_ids));
    return nullptr;
  }
  pdata->intf_fd = -1;
  // intf_fd doubles as the success flag: adf_device_init leaves it negative on failure, so the
  // loop tries the next device and stops at the first that works.
  for (ssize_t i = 0; i < n_dev_ids && pdata->intf_fd < 0; i++) {
    adf_device dev;
    int err = adf_device_open(dev_ids[i], O_RDWR, &dev);
    if (err < 0) {
      fprintf(stderr, "opening adf device %u failed: %s\n", dev_ids[i], strerror(-err));
      FACTORY_LOGD("%s: adf_ui_init opening adf device %u failed: %s\n\n", dev_ids[i],
                   strerror(-err));
      continue;
    }
    err = adf_device_init(pdata, &dev);
    if (err < 0) {
      fprintf(stderr, "initializing adf device %u failed: %s\n", dev_ids[i], strerror(-err));
      FACTORY_LOGD("%s: adf_ui_init initializing adf device %u failed: %s\n\n", dev_ids[i],
                   strerror(-err));
    }
    // Only the device handle is closed; the interface descriptor stays open for posting and
    // blanking.
    adf_device_close(&dev);
  }
  free(dev_ids);
  if (pdata->intf_fd < 0) return nullptr;
  // Powers the display off and on again, leaving it on before the first frame is drawn.
  ops->blank(ops, true);
  ops->blank(ops, false);
  return adf_view(&pdata->surfaces[0]);
}

GRSurface* adf_flip(gr_backend_ops* ops) {
  adf_pdata* pdata = adf_of(ops);
  adf_surface_pdata* surf = &pdata->surfaces[pdata->current_surface];
  // Has to precede the post, since the program drew into the rotation block and the scan-out
  // buffer still holds an older frame.
  if (s_rotate_type == GR_ROTATE_180) gr_rotate_180(&surf->base, &surf->rotation);
  int fence = adf_interface_simple_post(pdata->intf_fd, pdata->eng_id, surf->base.width,
                                        surf->base.height, pdata->format, surf->fd, surf->offset,
                                        surf->pitch, -1);
  // The returned fence is not waited on, but it is a descriptor, and without the close each flip
  // would leak one.
  if (fence >= 0) close(fence);
  screen_journal_frame();
  // With two surfaces the index runs 0, 1, 0; with one, (0 + 1) % 1 keeps it at 0. n_surfaces is 0
  // until init succeeds, so a flip before that would divide by zero; gr_flip returns early while
  // there is no draw surface.
  if (!gr_tp_flag_value) pdata->current_surface = (pdata->current_surface + 1) % pdata->n_surfaces;
  return adf_view(&pdata->surfaces[pdata->current_surface]);
}

void adf_blank(gr_backend_ops* ops, bool blank) {
  adf_interface_blank(adf_of(ops)->intf_fd, blank ? DRM_MODE_DPMS_OFF : DRM_MODE_DPMS_ON);
}

// Also serves a failed init: n_surfaces is then 0 and intf_fd negative, so only the block is
// freed. The ops pointer is invalid afterwards.
void adf_exit(gr_backend_ops* ops) {
  adf_pdata* pdata = adf_of(ops);
  for (unsigned i = 0; i < pdata->n_surfaces; i++) adf_surface_destroy(&pdata->surfaces[i]);
  if (pdata->intf_fd >= 0) close(pdata->intf_fd);
  free(pdata);
}

}  // namespace

gr_backend_ops* open_adf(void) {
  adf_pdata* pdata = static_cast<adf_pdata*>(calloc(1, sizeof(adf_pdata)));
  if (pdata == nullptr) return nullptr;
  // calloc left 0 here, which is a valid descriptor; -1 keeps adf_exit from closing it when init
  // finds no device.
  pdata->intf_fd = -1;
  pdata->ops = {adf_init, adf_flip, adf_blank, adf_exit};
  return &pdata->ops;
}
