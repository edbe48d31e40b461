// Local (Unix domain) sockets by name, as cutils offers them.
#pragma once

#define ANDROID_SOCKET_NAMESPACE_ABSTRACT 0
#define ANDROID_SOCKET_NAMESPACE_RESERVED 1
#define ANDROID_SOCKET_NAMESPACE_FILESYSTEM 2

#ifdef __cplusplus
extern "C" {
#endif

// Connects a socket of `type` (SOCK_STREAM, ...) to the local socket `name`;
// returns the descriptor or -1 with errno set.
int socket_local_client(const char* name, int namespace_id, int type);

#ifdef __cplusplus
}
#endif
