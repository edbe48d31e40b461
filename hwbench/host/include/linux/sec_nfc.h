// The NFC controller driver's interface (/dev/sec-nfc): its requests of type 'S'
// and the modes the controller runs in. NCI and bootloader frames go through
// write and read; the requests take their value itself as argument.
#pragma once

#include <linux/ioctl.h>

#define SEC_NFC_MAGIC 'S'
#define SEC_NFC_SET_MODE _IOW(SEC_NFC_MAGIC, 1, unsigned int)
#define SEC_NFC_SLEEP _IOW(SEC_NFC_MAGIC, 2, unsigned int)
#define SEC_NFC_WAKEUP _IOW(SEC_NFC_MAGIC, 3, unsigned int)

// Modes of SEC_NFC_SET_MODE.
#define SEC_NFC_MODE_NCI 1
#define SEC_NFC_MODE_BOOTLOADER 2
