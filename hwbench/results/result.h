// The two result images of hwbench (board and whole phone) and their files
// under /productinfo: 64 records of 4 bytes {kind, case id, supported, result},
// the overall result in the last byte. One lock guards their file reads and writes.
#pragma once

#include <pthread.h>
#include <stdint.h>

#define RESULT_IMAGE_SIZE 256
#define RESULT_RECORDS 64
#define RESULT_OVERALL_BYTE 255  // also the result byte of record 63
#define PCBA_RESULT_FILE "/productinfo/PCBAtest.txt"
#define PHONE_RESULT_FILE "/productinfo/wholephonetest.txt"

// Record bytes.
#define RECORD_KIND 0
#define RECORD_ID 1
#define RECORD_SUPPORTED 2
#define RECORD_RESULT 3
#define RECORD_SIZE 4

// Record kinds.
#define RESULT_KIND_PHONE 0
#define RESULT_KIND_PCBA 1

// Result bytes (and the results of test entry functions).
#define RESULT_UNTESTED 0
#define RESULT_PASS 1
#define RESULT_FAIL 2
#define RESULT_NS 3

extern uint8_t pcba_result_image[RESULT_IMAGE_SIZE];
extern uint8_t phone_result_image[RESULT_IMAGE_SIZE];
// 1 while the board list, board results or board sequence is active: selects
// the image that save_result, write_bin and fail_retest use.
extern uint8_t pcba_phone;
// Set once the image holds this run's records: read whole from its file, or
// set up as a new file's when its file could not be read. Under the lock.
extern bool pcba_image_ready;
extern bool phone_image_ready;
extern pthread_mutex_t result_image_lock;

// Whether `id` is the case id of a suggestion item ("> Proposed Items"): its
// result is kept in the board image whatever list ran it, and it does not count
// towards the overall result. The menu of suggestion items lists these ids.
bool is_suggestion_item(uint8_t id);

// Records a pass (1) or fail (2) of case `id` in memory; other results and ids
// past the last record are ignored.
void save_result(uint8_t id, char result);
// The result byte of case `id` in the image pcba_phone selects.
uint8_t result_of(uint8_t id);
// Computes the overall byte of the selected image and writes it to `path`.
void write_bin(const char* path);
// Writes the selected image to its own file.
void write_current_result();
// Writes the phone file with pcba_phone 0 and the board file with 1, then
// restores the flag.
void write_both_results();
// Loads each file into its image, read-only, one file whatever the other
// does. A file is taken only when it holds 256 bytes of result records of its
// kind (each record's kind byte the file's, its case id its index). An image
// that is not ready and whose file was not taken is set up as a new file's
// (logged); a ready one stays as it is.
void read_bin();
// Creates each missing result file with its initial image.
void test_result_mkdir();
