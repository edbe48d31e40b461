// What the audio tests share: the audio service's control pipe and the modem's
// loopback commands.
#pragma once

// Writes `length` bytes to the audio control pipe (or its fallback): the bytes
// written, the last write's result when none were, or -1 when `data` is null or
// no pipe opens.
int SendAudioTestCmd(const unsigned char* data, int length);
// The same for a text, written without its terminating NUL.
int audio_send_text(const char* text);

// A command to the plug-in modules, with a cleared reply buffer of the usual size.
int audio_module_send(const char* cmd);

// Loop commands to the modem (SIM 0, the reply is not read); both return 0.
int at_cmd_audio_loop(int en, int mode, int vol, int type, int format, int delay);
int at_cmd_change_outindevice(int outdevice, int indevice);
