// The supplicant control layer of the Wi-Fi item: starts and stops the
// platform's supplicant service through its init properties, connects to its
// control socket (a command and a monitor connection, and a socket pair that
// wakes a waiting reader) and sends it commands. One lock serialises every
// call, so the background scan and a pre-test never share the connection at
// once; wifi_lock/wifi_unlock hold it over a sequence of calls.
#pragma once

#include <stddef.h>

#define WIFI_ENTROPY_FILE "/data/misc/wifi/entropy.bin"
#define WIFI_SUPP_CONFIG_FILE "/data/misc/wifi/wpa_supplicant.conf"
#define WIFI_P2P_CONFIG_FILE "/data/misc/wifi/p2p_supplicant.conf"
#define WIFI_SUPP_CONFIG_TEMPLATE "/vendor/etc/wifi/wpa_supplicant.conf"
#define WIFI_COMMAND_TIMEOUT -2

void wifi_lock();
// Takes the lock only when no other thread holds it; true when taken.
bool wifi_trylock();
void wifi_unlock();

int wifi_start_supplicant(int p2p);  // 0 / -1
int wifi_stop_supplicant(int p2p);   // 0 / -1
int wifi_connect_to_supplicant();
int wifi_connect_on_socket_path(const char* path);
// 0, -1 (failure or a "FAIL" reply) or -2 (time-out). *len is the room for the
// reply on entry (one byte less than the buffer, for the terminator) and its
// length on return; the reply is not terminated, except after "PING".
int wifi_send_command(const char* cmd, char* reply, size_t* len);
int wifi_command(const char* cmd, char* reply, size_t* len);
void wifi_close_sockets();
void wifi_close_supplicant_connection();
int ensure_config_file_exists(const char* path);
int ensure_entropy_file_exists();
