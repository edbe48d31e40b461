// Registry of module initializers. An OrbanetInitializer is a static object that
// registers itself, by type and unique name, when it is constructed; nothing in
// this library runs the registered functions.
//
//   static const base::OrbanetInitializer logging("module", "logging", &InitLogging);
#ifndef BASE_ORBANETINIT_H_
#define BASE_ORBANETINIT_H_

#include <string>

namespace base {

class OrbanetInitializer {
 public:
  using Function = void (*)();

  // Registers this object. A second object with the same type and name, or a
  // second construction of this one, ends the process.
  OrbanetInitializer(const char* type, const char* name, Function function);
  OrbanetInitializer(const OrbanetInitializer&) = delete;
  OrbanetInitializer& operator=(const OrbanetInitializer&) = delete;

  const std::string& type() const { return type_; }
  const std::string& name() const { return name_; }
  Function function() const { return function_; }

 private:
  std::string type_;
  std::string name_;
  Function function_;
};

// The registered initializer of `type` and `name`, or null.
const OrbanetInitializer* FindOrbanetInitializer(const std::string& type,
                                                 const std::string& name);

// Records that the initializers of `type` have run: later registrations of that
// type are reported as too late.
void MarkInitializersExecuted(const std::string& type);

}  // namespace base

#endif  // BASE_ORBANETINIT_H_
