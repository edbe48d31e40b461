// The FM receiver driver's interface (/dev/fm): the tune and seek records and the
// requests of type 0xF5. Each request takes a pointer to its record; a seek
// comes back with the frequency it found.
#pragma once

#include <linux/ioctl.h>
#include <linux/types.h>

// Power-up and tune. Frequencies are in units of 100 kHz (875 is 87.5 MHz).
struct fm_tune_parm {
  __u8 err;
  __u8 band;
  __u8 space;
  __u8 hilo;
  __u16 freq;
};

struct fm_seek_parm {
  __u8 err;
  __u8 band;
  __u8 space;
  __u8 hilo;
  __u8 seekdir;
  __u8 seekth;
  __u16 freq;  // in: where the seek starts; out: the station found
};

#define FM_IOC_MAGIC 0xF5
#define FM_IOCTL_POWERUP _IOWR(FM_IOC_MAGIC, 0, struct fm_tune_parm)
#define FM_IOCTL_POWERDOWN _IOWR(FM_IOC_MAGIC, 1, __s32)
#define FM_IOCTL_TUNE _IOWR(FM_IOC_MAGIC, 2, struct fm_tune_parm)
#define FM_IOCTL_SEEK _IOWR(FM_IOC_MAGIC, 3, struct fm_seek_parm)
// The signal strength, as a positive number of -dBm.
#define FM_IOCTL_GETRSSI _IOWR(FM_IOC_MAGIC, 7, __s32)
