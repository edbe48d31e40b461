// The audio mixer interface the program uses: open a sound card's mixer, find a
// control by name and set one of its values.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct mixer;
struct mixer_ctl;

// Null when the card has no mixer.
struct mixer* mixer_open(unsigned int card);
void mixer_close(struct mixer* mixer);
// Null when the mixer has no control of that name.
struct mixer_ctl* mixer_get_ctl_by_name(struct mixer* mixer, const char* name);
// Sets value number `id` of the control; 0, or a negative errno.
int mixer_ctl_set_value(struct mixer_ctl* ctl, unsigned int id, int value);

#ifdef __cplusplus
}
#endif
