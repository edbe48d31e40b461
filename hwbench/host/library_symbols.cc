// Functions of dlopen'ed libraries that take program paths. Such a library opens
// the path itself, out of reach of the layer's file wrappers, so dlsym hands the
// program a stand-in that maps the path under the root and calls the real function.
// Adding one: a stand-in below and a row in kPathTakingSymbols.
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <string>

#include "real_libc.h"
#include "root_path.h"

// FreeType's handle types, declared as its headers do, so the stand-in has FT_New_Face's
// exact type: a call through a pointer of another function type is undefined.
struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace {

// FT_New_Face(library, path, face index, face out), without FreeType's headers.
using NewFaceFn = int (*)(FT_LibraryRec_* library, const char* path, long index,
                          FT_FaceRec_** face);
std::atomic<NewFaceFn> real_new_face{nullptr};

int MappedNewFace(FT_LibraryRec_* library, const char* path, long index, FT_FaceRec_** face) {
  std::string mapped = host::MapPath(path ? path : "");
  return real_new_face.load()(library, path ? mapped.c_str() : nullptr, index, face);
}

struct PathTakingSymbol {
  const char* name;
  void (*remember)(void* real);
  void* stand_in;
};

const PathTakingSymbol kPathTakingSymbols[] = {
    {"FT_New_Face", [](void* real) { real_new_face = reinterpret_cast<NewFaceFn>(real); },
     reinterpret_cast<void*>(MappedNewFace)},
};

}  // namespace

extern "C" void* __wrap_dlsym(void* handle, const char* name) {
  void* real = __real_dlsym(handle, name);
  if (real == nullptr || name == nullptr) return real;
  for (const PathTakingSymbol& symbol : kPathTakingSymbols) {
    if (std::strcmp(symbol.name, name) == 0) {
      symbol.remember(real);
      return symbol.stand_in;
    }
  }
  return real;
}
