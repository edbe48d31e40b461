// The kernel's Atomic Display Framework interface: the records and requests of the
// ADF device, interface and overlay-engine character devices.
#pragma once

#include <linux/ioctl.h>
#include <linux/types.h>
#include <stddef.h>

#define ADF_NAME_LEN 32
#define ADF_MAX_PLANES 4
#define ADF_MAX_CUSTOM_DATA_SIZE 4096

#define ADF_INTF_FLAG_PRIMARY (1 << 0)
#define ADF_INTF_FLAG_EXTERNAL (1 << 1)

#define DRM_MODE_DPMS_ON 0
#define DRM_MODE_DPMS_OFF 3

// A display mode (68 bytes).
struct drm_mode_modeinfo {
  __u32 clock;
  __u16 hdisplay, hsync_start, hsync_end, htotal, hskew;
  __u16 vdisplay, vsync_start, vsync_end, vtotal, vscan;
  __u32 vrefresh;
  __u32 flags;
  __u32 type;
  char name[32];
};

struct adf_attachment_config {
  __u32 overlay_engine;
  __u32 interface;
};

// Arrays are filled up to the counts the caller passes; the counts come back as the
// device's own, so a first call with zero counts learns the sizes.
struct adf_device_data {
  char name[ADF_NAME_LEN];
  size_t n_attachments;
  struct adf_attachment_config* attachments;
  size_t n_allowed_attachments;
  struct adf_attachment_config* allowed_attachments;
  size_t custom_data_size;
  void* custom_data;
};

struct adf_interface_data {
  char name[ADF_NAME_LEN];
  __u32 type;
  __u32 id;
  __u32 flags;
  __u8 dpms_state;
  __u8 hotplug_detect;
  __u16 width_mm;
  __u16 height_mm;
  struct drm_mode_modeinfo current_mode;
  size_t n_available_modes;
  struct drm_mode_modeinfo* available_modes;
  size_t custom_data_size;
  void* custom_data;
};

struct adf_overlay_engine_data {
  char name[ADF_NAME_LEN];
  size_t n_supported_formats;
  __u32* supported_formats;
  size_t custom_data_size;
  void* custom_data;
};

struct adf_simple_buffer_alloc {
  __u16 w;
  __u16 h;
  __u32 format;
  __s32 fd;       // out
  __u32 offset;   // out
  __u32 pitch;    // out
};

struct adf_buffer_config {
  __u32 overlay_engine;
  __u32 w;
  __u32 h;
  __u32 format;
  __s32 fd[ADF_MAX_PLANES];
  __u32 offset[ADF_MAX_PLANES];
  __u32 pitch[ADF_MAX_PLANES];
  __u8 n_planes;
  __s32 acquire_fence;
};

struct adf_simple_post_config {
  struct adf_buffer_config buf;
  __s32 complete_fence;  // out: signalled when the buffer leaves the screen
};

#define ADF_IOCTL_TYPE 'D'
#define ADF_BLANK _IOW(ADF_IOCTL_TYPE, 1, __u8)
#define ADF_SIMPLE_POST_CONFIG _IOW(ADF_IOCTL_TYPE, 7, struct adf_simple_post_config)
#define ADF_SIMPLE_BUFFER_ALLOC _IOW(ADF_IOCTL_TYPE, 8, struct adf_simple_buffer_alloc)
#define ADF_GET_DEVICE_DATA _IOR(ADF_IOCTL_TYPE, 4, struct adf_device_data)
#define ADF_GET_INTERFACE_DATA _IOR(ADF_IOCTL_TYPE, 5, struct adf_interface_data)
#define ADF_GET_OVERLAY_ENGINE_DATA _IOR(ADF_IOCTL_TYPE, 6, struct adf_overlay_engine_data)
#define ADF_ATTACH _IOW(ADF_IOCTL_TYPE, 9, struct adf_attachment_config)
#define ADF_DETACH _IOW(ADF_IOCTL_TYPE, 10, struct adf_attachment_config)

// Four-character pixel format codes.
#define ADF_FOURCC(a, b, c, d) \
  ((__u32)(a) | ((__u32)(b) << 8) | ((__u32)(c) << 16) | ((__u32)(d) << 24))
#define DRM_FORMAT_RGBX8888 ADF_FOURCC('R', 'X', '2', '4')
#define DRM_FORMAT_RGB565 ADF_FOURCC('R', 'G', '1', '6')
